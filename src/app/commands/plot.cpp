#include "app/commands/plot.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "app/commands/batch.hpp"
#include "app/commands/inputs.hpp"
#include "app/commands/picture_output.hpp"
#include "app/commands/usage_error.hpp"
#include "core/text.hpp"
#include "forward/misfit.hpp"
#include "host/output_files.hpp"
#include "io/ranges_file.hpp"
#include "section/section.hpp"

namespace vc::app {

using namespace vc::core;
using namespace vc::forward;
using namespace vc::section;
using namespace vc::io;
using namespace vc::host;
using namespace vc::draw;

namespace {

// How far a branch reaches beyond its first and last reading: one step of 20
// a decade, but never down to MN/2.
constexpr double kBeyond = 1.1220184543019633;  // 10^(1/20)
constexpr double kLeastAB2OverMN2 = 1.0 / 0.999;

}  // namespace

// The curve panel of the sounding: the model's curve at 20 spacings a decade,
// the data and the misfit. With Schlumberger data, one branch for each MN/2
// over its readings' AB/2, so that each datum lies beside the curve of its
// own geometry; else one curve over the usual range and the data's.
// False, with the reason on err where the curve was asked for, when the model
// gives none.
bool make_curve_panel(const std::string& path, const Sounding& s, const PlotCurveOptions& options,
                      const FieldData* data, CurvePanel& panel, std::FILE* err) {
    try {
        const EarthLayers earth = earth_layers_of(s.model);
        if (data) {
            if (const auto clash = unit_clash(*data, options.data, s.model.unit))
                throw std::invalid_argument(*clash);
        }
        panel.wenner = data ? data->wenner : options.array.wenner;
        std::vector<Electrodes> spreads;
        if (data && !panel.wenner) {
            // The MN/2 of the readings in their order, each once, with its AB/2 span.
            struct Branch {
                double mn2, lo, hi;
            };
            std::vector<Branch> branches;
            for (const FieldReading& r : data->readings) {
                const Electrodes& e = r.electrodes;
                auto same = std::find_if(branches.begin(), branches.end(),
                                         [&](const Branch& b) { return b.mn2 == e.mn2; });
                if (same == branches.end()) {
                    branches.push_back({e.mn2, e.ab2, e.ab2});
                } else {
                    same->lo = std::min(same->lo, e.ab2);
                    same->hi = std::max(same->hi, e.ab2);
                }
            }
            for (const Branch& b : branches) {
                const double lo = std::max(b.lo / kBeyond, b.mn2 * kLeastAB2OverMN2);
                panel.branch_starts.push_back(panel.spacing.size());
                for (double v : curve_spacings(lo, b.hi * kBeyond)) {
                    panel.spacing.push_back(v);
                    spreads.push_back({v, b.mn2});
                }
            }
        } else {
            const double mn2 = data ? 0.0 : options.array.mn2;
            std::vector<double> range = usual_spacings(earth, mn2);
            if (data) {
                for (const FieldReading& r : data->readings)
                    range.push_back(2.0 * r.electrodes.mn2);
            }
            if (range.empty()) throw std::invalid_argument("no spacing is above MN/2");
            const double lo = *std::min_element(range.begin(), range.end());
            const double hi = *std::max_element(range.begin(), range.end());
            for (double v : curve_spacings(lo, hi)) {
                if (!panel.wenner && !(v > mn2 * kLeastAB2OverMN2)) continue;
                panel.spacing.push_back(v);
                spreads.push_back(panel.wenner ? wenner_electrodes(v) : Electrodes{v, mn2});
            }
        }
        panel.rhoa = apparent_resistivity(earth, spreads);
        if (data) {
            std::vector<Electrodes> at;
            for (const FieldReading& r : data->readings) {
                at.push_back(r.electrodes);
                panel.data_spacing.push_back(panel.wenner ? 2.0 * r.electrodes.mn2
                                                          : r.electrodes.ab2);
                panel.data_rhoa.push_back(r.rhoa);
                panel.data_error.push_back(r.error);
            }
            panel.rms_percent =
                misfit_of(apparent_resistivity(earth, at), panel.data_rhoa, panel.data_error)
                    .rms_percent;
        }
        return true;
    } catch (const std::invalid_argument& e) {
        // Asked for, its absence is said; else the plot is today's, whose
        // warnings say what is wrong with the model.
        if (data || options.array_given || options.array.mn2 != 0.0) {
            std::fprintf(err, "vescontour: %s: warning: no sounding curve: %s\n",
                         shown_name(path).c_str(), shown_text(e.what()).c_str());
        }
        return false;
    }
}

namespace {

// Draws the sounding read from path into output; returns the exit status.
int draw_and_write(const std::string& path, const Sounding& s, ImageFormat format,
                   PictureOutput& picture, const std::string& output, const PlotCurveOptions& curve,
                   const FieldData* data, std::FILE* err, const RangesOverlay* ranges = nullptr) {
    if (!profile_depths_increase(s.profile)) {
        std::fprintf(err,
                     "vescontour: %s: warning: the profile's depths do not increase; its picks "
                     "may be missing\n",
                     shown_name(path).c_str());
    }
    ContourLevels levels;
    load_contour_levels(levels);
    const DrawFunctions* draw = picture.drawing();
    if (!draw) return 1;
    CurvePanel panel;
    const bool with_curve = make_curve_panel(path, s, curve, data, panel, err);
    const bool drawn = picture.produce([&] {
        picture.add(output, collect_drawing([&](const DrawSink& sink) {
                        if (ranges) {
                            draw->sounding_ranges(s, levels, with_curve ? &panel : nullptr, *ranges,
                                                  format, sink);
                        } else if (with_curve) {
                            draw->sounding_curve(s, levels, panel, format, sink);
                        } else {
                            draw->sounding(s, levels, format, sink);
                        }
                    }));
    });
    return drawn && picture.write() ? 0 : 1;
}

}  // namespace

int run_plot(const PlotOptions& options, std::FILE* err, const PlotCurveOptions& curve,
             const std::string& ranges_file) {
    const std::optional<ImageFormat> format = picture_format(options.output);
    if (!format) return usage_error(err, "plot", picture_format_error(options.output));
    PictureOutput picture("plot", "", err);
    picture.name_output("-o", options.output);
    std::vector<NamedFile> inputs = {{"the sounding", options.file}};
    if (!curve.data.empty()) inputs.push_back({"the field data", curve.data});
    if (!ranges_file.empty()) inputs.push_back({"the ranges", ranges_file});
    if (const auto e = picture.clash(inputs)) return usage_error(err, "plot", *e);
    if (!picture.check()) return 1;
    FieldData data;
    if (!curve.data.empty()) {
        if (!read_field_data_file(curve.data, data, err)) return 1;
        if (curve.array_given && curve.array.wenner != data.wenner) {
            std::fprintf(err, "vescontour: %s: holds %s\n", shown_name(curve.data).c_str(),
                         data.wenner ? "Wenner spacings (a); give --array wenner"
                                     : "Schlumberger spacings (ab2); give --array schlumberger");
            return 1;
        }
    }
    RangesOverlay ranges;
    if (!ranges_file.empty() && !read_ranges_file(ranges_file, ranges, err)) return 1;
    // Read as report reads it: its notes and its failure named the same way.
    const std::optional<Sounding> s = read_sounding(options.file, err);
    if (!s) return 1;
    return draw_and_write(options.file, *s, *format, picture, options.output, curve,
                          curve.data.empty() ? nullptr : &data, err,
                          ranges_file.empty() ? nullptr : &ranges);
}

}  // namespace vc::app
