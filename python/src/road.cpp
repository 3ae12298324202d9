// The module's road over the program's libraries: the only file of the
// bindings that includes them or names what they define.
#include "road.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>

#include "app/commands/invert.hpp"
#include "core/contours.hpp"
#include "core/cp437.hpp"
#include "core/error.hpp"
#include "core/layer_model.hpp"
#include "core/memory_files.hpp"
#include "core/profile.hpp"
#include "core/sounding.hpp"
#include "core/text.hpp"
#include "forward/inversion.hpp"
#include "forward/misfit.hpp"
#include "forward/response.hpp"
#include "forward/spacings.hpp"
#include "host/file_table.hpp"
#include "io/field_data.hpp"
#include "section/section.hpp"

namespace vcpy {

// What a Model points at. The functions here fill one completely and then hand it to a Model
// through a shared pointer; after that they only read it, so a new way to make a model should
// finish its ModelData first.
struct ModelData {
    vc::core::LayerModel model;
    vc::core::ReadNotes notes;
};

namespace {

// The table is loaded at the first call and kept for the life of the process; C++ guards the first
// use against two threads. Should the load throw, nothing is kept and the next call tries again,
// so the callers ask for it inside their own error handling.
const vc::core::ContourLevels& levels() {
    static const vc::core::ContourLevels made = [] {
        vc::core::ContourLevels l;
        vc::core::load_contour_levels(l);
        return l;
    }();
    return made;
}

// Being noreturn lets the catch arms of on_road end here without giving back a value of the step's
// type.
[[noreturn]] void raise_road(int number, const std::string& file) {
    throw RoadError(number, std::string(vc::core::error_text(number)), file);
}

// Runs a step of the sounding road; its run-time error, or running out of
// memory (14, as the batch commands count it), comes out as a RoadError of
// the file.
template <class Step>
auto on_road(const std::string& file, Step&& step) {
    // Only these three kinds of error are turned. Any other, an InputError or
    // std::invalid_argument for one, passes through as it was thrown, so a step that can raise
    // those needs its own handling.
    try {
        return step();
    } catch (const vc::core::RunTimeError& e) {
        raise_road(e.number(), file);
    } catch (const std::bad_alloc&) {
        raise_road(vc::core::err::out_of_string_space, file);
    } catch (const std::length_error&) {
        // A string or vector asked to grow past its max_size throws length_error and not
        // bad_alloc; both count as running out of memory.
        raise_road(vc::core::err::out_of_string_space, file);
    }
}

// Reads from file number 1, so the caller must have opened that number in the table first. The
// file name serves for messages and is kept in the Model; no file is opened by it here. If the
// read throws, the half-filled data is dropped and no Model comes out.
Model read_from(vc::core::OpenFiles& files, const std::string& file) {
    auto data = std::make_shared<ModelData>();
    on_road(file, [&] {
        vc::core::read_layer_model(files, 1, data->model, {}, &data->notes);
        return 0;
    });
    return {std::move(data), file};
}

// Up to nine significant digits without trailing zeros, whatever the locale: 0.5 gives "0.5" and
// 123456789012 gives "1.23456789e+11". The longest such text is well below 32 characters, so the
// result code needs no check. NaN and infinity come out as words, which the messages of
// model_of_layers need.
std::string number9(double v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 9);
    return std::string(buf, r.ptr);
}

// A sounding's profile and picks, as process_sounding makes them.
vc::core::Sounding sounding_of(const Model& m) {
    vc::core::Sounding s;
    // The sounding gets its own copy of the model, so the data shared through the Model stays
    // untouched by the steps below.
    s.model = m.data->model;
    on_road(m.file, [&] {
        // The profile comes first because the picks are taken from it.
        vc::core::build_profile(s.model, s.profile);
        vc::core::pick_contours(s.profile, levels(), s.picks);
        return 0;
    });
    return s;
}

std::vector<vc::forward::Electrodes> spreads(const std::vector<double>& spacings,
                                             const ArrayOut& array) {
    // mn2 may be empty, hold one value for all spacings, or hold one for each. Two values for
    // three spacings are refused here, which keeps the index further down in range. The check
    // holds for a Wenner array too, though its mn2 is not used.
    if (!array.mn2.empty() && array.mn2.size() != 1 && array.mn2.size() != spacings.size()) {
        throw InputError("mn2 holds " + std::to_string(array.mn2.size()) + " values for " +
                         std::to_string(spacings.size()) + " spacings");
    }
    std::vector<vc::forward::Electrodes> out;
    out.reserve(spacings.size());
    for (std::size_t i = 0; i < spacings.size(); ++i) {
        if (array.wenner) {
            out.push_back(vc::forward::wenner_electrodes(spacings[i]));
        } else {
            // With spacings 10 and 20, an mn2 of {0.5} gives the pairs (10, 0.5) and (20, 0.5),
            // {0.5, 1} gives (10, 0.5) and (20, 1), and an empty one gives 0 for both.
            const double b = array.mn2.empty() ? 0.0 : array.mn2[array.mn2.size() == 1 ? 0 : i];
            out.push_back({spacings[i], b});
        }
    }
    return out;
}

// Turns the stored layers into the form the forward calculation takes. A model it refuses is the
// user's input at fault, so the error becomes an InputError led by the model's file, if it has
// one.
vc::forward::EarthLayers earth_of(const Model& m) {
    try {
        return vc::forward::earth_layers_of(m.data->model);
    } catch (const std::invalid_argument& e) {
        throw InputError((m.file.empty() ? "" : m.file + ": ") + e.what());
    }
}

// One value for each spread, in the order of the spreads. The message carries no file name, since
// the earth no longer knows where it came from.
std::vector<double> response(const vc::forward::EarthLayers& earth,
                             const std::vector<vc::forward::Electrodes>& spreads) {
    try {
        return vc::forward::apparent_resistivity(earth, spreads);
    } catch (const std::invalid_argument& e) {
        throw InputError(e.what());
    }
}

// Lays the readings out as parallel arrays: index i of ab2, mn2, rhoa and error is one reading.
// misfit_of and invert rely on this when they put the readings together again.
FieldOut field_out(const vc::io::FieldData& d, const std::string& file) {
    FieldOut out;
    out.wenner = d.wenner;
    out.file = file;
    out.unit = d.unit;
    for (const vc::io::FieldReading& r : d.readings) {
        out.ab2.push_back(r.electrodes.ab2);
        out.mn2.push_back(r.electrodes.mn2);
        out.rhoa.push_back(r.rhoa);
        out.error.push_back(r.error);
    }
    return out;
}

// A range's end for Python: NaN where the data leave it open.
double end_of(double v, bool open) {
    return open ? std::numeric_limits<double>::quiet_NaN() : v;
}

// An open end becomes NaN, but the best value is passed on whichever ends are open.
RangeOut range_of(const vc::forward::Range& r) {
    return {end_of(r.lo, r.open_lo), r.best, end_of(r.hi, r.open_hi)};
}

}  // namespace

// The message is built from text and file before either is moved into its member, because a base
// class is initialised ahead of the members. The message shows the name through shown_name, while
// file_ keeps it as given.
RoadError::RoadError(int number, std::string text, std::string file)
    : std::runtime_error((file.empty() ? "" : vc::core::shown_name(file) + ": ") + text +
                         " (error " + std::to_string(number) + ")"),
      number_(number),
      text_(std::move(text)),
      file_(std::move(file)) {}

// The bytes as the model holds them, in code page 437; title() gives the same text as UTF-8.
// Writing a file or saving a state must use the bytes, so that nothing is converted twice.
std::string Model::title_bytes() const {
    return data->model.title;
}
std::string Model::unit_bytes() const {
    return data->model.unit;
}
std::string Model::title() const {
    return vc::core::cp437_to_utf8(data->model.title);
}
std::string Model::unit() const {
    return vc::core::cp437_to_utf8(data->model.unit);
}
int Model::layer_count() const {
    return data->model.layer_count;
}
std::vector<float> Model::bottom_depths() const {
    std::vector<float> out;
    // Layers are numbered from 1 in the model, so layer i lands at index i - 1 of the list.
    for (int i = 1; i <= data->model.layer_count; ++i) out.push_back(data->model.bottom_depth(i));
    return out;
}
std::vector<float> Model::resistivities() const {
    std::vector<float> out;
    for (int i = 1; i <= data->model.layer_count; ++i) out.push_back(data->model.resistivity(i));
    return out;
}
std::vector<ReadNoteOut> Model::notes() const {
    std::vector<ReadNoteOut> out;
    // As check shows them: bytes of the file that are no text, escaped.
    for (const vc::core::ReadNote& n : data->notes)
        out.push_back({n.line, vc::core::shown_text(n.text)});
    return out;
}

Model read_model(const std::string& path) {
    vc::host::FileTable files;
    on_road(path, [&] {
        // Opened under number 1, the number read_from reads. A failure to open comes out as a
        // RoadError of this path, just as a failure to read does.
        files.open_host(1, path);
        return 0;
    });
    return read_from(files, path);
}

// Takes the same reader as read_model, with the bytes held in memory, so the same content gives
// the same layers, notes and errors. The name is only a label and may be empty.
Model parse_model(std::string bytes, const std::string& name) {
    vc::core::MemoryFiles files;
    files.open(1, std::move(bytes));
    return read_from(files, name);
}

// Checks the layers, writes them as a model file in memory and reads that back. The Model
// therefore holds what a file of these layers would give, with any rounding of the written form,
// and not the doubles passed in.
Model model_of_layers(const std::vector<double>& resistivity, const std::vector<double>& thickness,
                      const std::string& title_utf8, const std::string& unit_utf8) {
    if (resistivity.empty()) throw InputError("a model needs one layer or more");
    // The last layer has no bottom: three resistivities go with two thicknesses. Adding 1 on this
    // side avoids an unsigned wrap, and the check for an empty list above keeps the subtraction in
    // the message from wrapping.
    if (thickness.size() + 1 != resistivity.size()) {
        throw InputError(std::to_string(resistivity.size()) + " resistivities want " +
                         std::to_string(resistivity.size() - 1) + " thicknesses, not " +
                         std::to_string(thickness.size()));
    }
    for (std::size_t i = 0; i < resistivity.size(); ++i) {
        // The comparison alone would let infinity through; isfinite stops it, and NaN as well.
        // Layers are counted from 1 in the message.
        if (!(std::isfinite(resistivity[i]) && resistivity[i] > 0)) {
            throw InputError("the resistivity of layer " + std::to_string(i + 1) + ", " +
                             number9(resistivity[i]) + ", is not a number above 0");
        }
    }
    for (std::size_t i = 0; i < thickness.size(); ++i) {
        if (!(std::isfinite(thickness[i]) && thickness[i] > 0)) {
            throw InputError("the thickness of layer " + std::to_string(i + 1) + ", " +
                             number9(thickness[i]) + ", is not a number above 0");
        }
    }
    const vc::forward::EarthLayers earth{resistivity, thickness};
    return parse_model(vc::core::write_layer_model(
                           vc::forward::bottom_depths(earth), earth.resistivity,
                           vc::core::utf8_to_cp437(title_utf8), vc::core::utf8_to_cp437(unit_utf8)),
                       "");
}

// Floats widen to double without loss, so the writer gets the stored values exactly. Title and
// unit are already in the file's code page and go in unconverted.
std::string model_file_bytes(const Model& model) {
    const std::vector<float> d = model.bottom_depths(), r = model.resistivities();
    return vc::core::write_layer_model(std::vector<double>(d.begin(), d.end()),
                                       std::vector<double>(r.begin(), r.end()),
                                       model.data->model.title, model.data->model.unit);
}

// Everything model_of_state needs to build the model again without its file. Title and unit are
// the raw bytes, not the UTF-8 text.
ModelState state_of(const Model& model) {
    return {model.data->model.title, model.data->model.unit, model.file,
            model.bottom_depths(),   model.resistivities(),  model.notes()};
}

Model model_of_state(const ModelState& state) {
    // 32767 is the largest value of the 16-bit layer count. The test must stand before the cast
    // below: 40000 layers would otherwise turn into a count of -25536.
    if (state.depth.size() != state.resistivity.size() || state.depth.size() > 32767) {
        throw InputError("a model's state holds depths and resistivities of other lengths");
    }
    auto data = std::make_shared<ModelData>();
    data->model.title = state.title;
    data->model.unit = state.unit;
    data->model.layer_count = static_cast<std::int16_t>(state.depth.size());
    for (std::size_t i = 0; i < state.depth.size(); ++i) {
        data->model.set_bottom_depth(static_cast<int>(i + 1), state.depth[i]);
        data->model.set_resistivity(static_cast<int>(i + 1), state.resistivity[i]);
    }
    for (const ReadNoteOut& n : state.notes) data->notes.push_back({n.line, n.text});
    return {std::move(data), state.file};
}

std::string report_bytes(const Model& model) {
    const vc::core::Sounding s = sounding_of(model);
    return vc::core::report_bytes(s);
}

Picks picks_of(const Model& model) {
    const vc::core::Sounding s = sounding_of(model);
    Picks out;
    for (int p = 1; p <= s.picks.count; ++p) {
        const vc::core::Pick& pick = s.picks.pick(p);
        std::int32_t crossing = 1;
        // Counts the earlier picks of the same level, each adding 1, and starts from 1. Picks at
        // levels 10, 20, 10 get the crossings 1, 1, 2. The current level must be pushed after this
        // loop, or it would count itself.
        for (std::size_t q = 0; q < out.level.size(); ++q) crossing += out.level[q] == pick.value;
        out.level.push_back(pick.value);
        out.depth.push_back(pick.depth);
        out.crossing.push_back(crossing);
    }
    out.last_depth = s.last_depth();
    return out;
}

// Builds the profile alone, without picks, so the contour levels are not needed here.
ProfileOut profile_of(const Model& model) {
    vc::core::Profile profile;
    on_road(model.file, [&] {
        vc::core::build_profile(model.data->model, profile);
        return 0;
    });
    ProfileOut out;
    for (int i = 1; i <= profile.count; ++i) {
        out.depth.push_back(profile.depth(i));
        out.resistivity.push_back(profile.resistivity(i));
    }
    return out;
}

std::vector<double> usual_spacings_of(const Model& model, bool wenner, double mn2) {
    // A Wenner array takes no mn2 of its own, so the caller's value is set aside and 0 passed.
    return vc::forward::usual_spacings(earth_of(model), wenner ? 0.0 : mn2);
}

std::vector<double> curve_of(const Model& model, const std::vector<double>& spacings,
                             const ArrayOut& array) {
    return response(earth_of(model), spreads(spacings, array));
}

// The models lie one after another in flat arrays: rho holds layers values for each, thickness one
// fewer. The caller must pass layers of at least 1 and arrays long enough for all models, as the
// slices are cut by these counts alone. The result is flat too, one run of spacings.size() values
// for each model.
std::vector<double> curves_of_layers(const std::vector<double>& rho,
                                     const std::vector<double>& thickness, std::size_t models,
                                     std::size_t layers, const std::vector<double>& spacings,
                                     const ArrayOut& array) {
    const std::vector<vc::forward::Electrodes> s = spreads(spacings, array);
    std::vector<double> out;
    out.reserve(models * spacings.size());
    vc::forward::EarthLayers earth;
    for (std::size_t m = 0; m < models; ++m) {
        // With 3 layers, model 1 takes rho[3] to rho[5] and thickness[2] to thickness[3]. The
        // earth stands outside the loop so that its vectors can reuse their storage from model to
        // model.
        earth.resistivity.assign(rho.begin() + m * layers, rho.begin() + (m + 1) * layers);
        earth.thickness.assign(thickness.begin() + m * (layers - 1),
                               thickness.begin() + (m + 1) * (layers - 1));
        try {
            const std::vector<double> c = vc::forward::apparent_resistivity(earth, s);
            out.insert(out.end(), c.begin(), c.end());
        } catch (const std::invalid_argument& e) {
            // Models are counted from 0 here, matching their index in the caller's arrays. The
            // first one refused ends the call, and the curves already made are dropped.
            throw InputError("model " + std::to_string(m) + ": " + e.what());
        }
    }
    return out;
}

std::vector<double> curves_of_models(const std::vector<Model>& models,
                                     const std::vector<double>& spacings, const ArrayOut& array) {
    // The spreads are the same for all models, so they are checked and built once, before any
    // curve is calculated.
    const std::vector<vc::forward::Electrodes> s = spreads(spacings, array);
    std::vector<double> out;
    out.reserve(models.size() * spacings.size());
    for (const Model& m : models) {
        const std::vector<double> c = response(earth_of(m), s);
        out.insert(out.end(), c.begin(), c.end());
    }
    return out;
}

FieldOut read_field_data(const std::string& path) {
    std::string bytes;
    on_road(path, [&] {
        vc::host::FileTable files;
        files.open_host(1, path);
        vc::core::ByteSource* in = files.file(1);
        // An empty window marks the end of the file. Each window is copied out before skip moves
        // past it; without the skip the loop would meet the same bytes again and never end.
        for (auto w = in->window(); !w.empty(); w = in->window()) {
            bytes.append(reinterpret_cast<const char*>(w.data()), w.size());
            in->skip(w.size());
        }
        return 0;
    });
    return parse_field_data(bytes, path);
}

FieldOut parse_field_data(const std::string& bytes, const std::string& name) {
    try {
        return field_out(vc::io::parse_field_data(bytes), name);
    } catch (const vc::io::FieldDataError& e) {
        // Unreadable field data is an InputError and not a RoadError: it has a message of its own
        // and no error number.
        throw InputError((name.empty() ? "" : vc::core::shown_name(name) + ": ") + e.what());
    }
}

// The four arrays of the data must be equally long, as field_out makes them. The electrodes are
// taken straight from ab2 and mn2, so the wenner flag plays no part, and curve value i is set
// against reading i.
MisfitOut misfit_of(const Model& model, const FieldOut& data) {
    std::vector<vc::forward::Electrodes> s;
    for (std::size_t i = 0; i < data.ab2.size(); ++i) s.push_back({data.ab2[i], data.mn2[i]});
    const std::vector<double> curve = response(earth_of(model), s);
    const vc::forward::Misfit m = vc::forward::misfit_of(curve, data.rhoa, data.error);
    return {m.rms_percent, m.chi2};
}

InvertOut invert(const FieldOut& field, const InvertIn& options) {
    const std::string where = field.file.empty() ? "" : vc::core::shown_name(field.file) + ": ";
    vc::app::InvertOptions o;
    o.file = field.file;
    o.layers = options.layers;
    o.smooth = options.smooth;
    o.fixes = options.fixes;
    o.title = options.title ? *options.title : "";
    o.unit = options.unit;
    o.explore = options.ranges;
    o.range_options.seed = options.seed;
    o.range_options.models = options.models;
    vc::io::FieldData data;
    data.wenner = field.wenner;
    data.unit = field.unit;
    for (std::size_t i = 0; i < field.rhoa.size(); ++i) {
        // The inversion wants readings and not arrays, so they are put together again by index.
        // Their place in the file is no longer known, hence labels counted from 1, such as
        // "reading 1".
        data.readings.push_back({{field.ab2[i], field.mn2[i]},
                                 field.rhoa[i],
                                 field.error[i],
                                 "reading " + std::to_string(i + 1)});
    }
    vc::app::InvertResult r;
    try {
        r = vc::app::invert_sounding(data, o);
    } catch (const vc::app::InvertUsageError& e) {
        // A usage error concerns the options, so it goes out without the file name; an error in
        // the data is led by it.
        throw InputError(e.what());
    } catch (const vc::app::InvertDataError& e) {
        throw InputError(where + e.what());
    }
    // This failure comes back in the result and not as an exception, so it must be looked at
    // before any of the fit is used.
    if (r.unreadable) throw InputError(where + *r.unreadable);
    InvertOut out;
    out.resistivity = r.fit.earth.resistivity;
    out.thickness = r.fit.earth.thickness;
    out.chi2 = r.fit.misfit.chi2;
    out.rms_percent = r.fit.misfit.rms_percent;
    out.roughness = r.fit.roughness;
    out.iterations = r.fit.iterations;
    out.assumed_errors = r.assumed;
    // A depth of 0 or less stands for no depth found, which Python sees as NaN.
    out.doi = r.doi.depth > 0 ? r.doi.depth : std::numeric_limits<double>::quiet_NaN();
    out.model_file = r.model_bytes;
    // Parsed from the very bytes handed out as model_file, so the Model and the file agree to the
    // last stored digit.
    out.model = parse_model(out.model_file, "");
    if (r.ranges) {
        RangesOut ranges;
        ranges.models = r.ranges->models;
        ranges.chi2_best = r.ranges->chi2_best;
        ranges.chi2_limit = r.ranges->chi2_limit;
        for (std::size_t k = 0; k < r.ranges->layers.size(); ++k) {
            const vc::forward::LayerRanges& l = r.ranges->layers[k];
            LayerRangeOut lo{range_of(l.rho), {}, {}, {}};
            // The last layer has no bottom, so only its resistivity gets a range; the other three
            // keep their defaults. With three layers, k = 0 and 1 are filled and k = 2 is not.
            if (k + 1 < r.ranges->layers.size()) {
                lo.thickness = range_of(l.thickness);
                lo.conductance = range_of(l.conductance);
                lo.transverse_resistance = range_of(l.transverse_resistance);
            }
            ranges.layers.push_back(lo);
        }
        // The depths as the ranges file holds them: stored floats.
        for (const vc::forward::PickRange& p : r.ranges->picks) {
            // Open ends are turned to NaN first, and NaN stays NaN through the cast to float.
            const RangeOut d = range_of(p.depth);
            ranges.picks.push_back({static_cast<float>(p.contour), p.crossing,
                                    static_cast<float>(d.lo), static_cast<float>(d.best),
                                    static_cast<float>(d.hi), p.share, p.below_doi});
        }
        for (const vc::forward::EnvelopePoint& e : r.ranges->envelope) {
            ranges.envelope_depth.push_back(e.depth);
            ranges.envelope_lo.push_back(end_of(e.lo, e.open_lo));
            ranges.envelope_hi.push_back(end_of(e.hi, e.open_hi));
        }
        out.ranges = std::move(ranges);
    }
    return out;
}

// Makes a profile for each station, sorts the stations along the line, grids them and draws the
// contours through the grid. The stations may come in any order, but no two may share a position.
std::vector<ContourPiece> section_contours(const std::vector<StationIn>& stations) {
    std::vector<vc::section::Station> line;
    for (const StationIn& s : stations) {
        vc::core::Profile profile;
        on_road(s.model.file, [&] {
            vc::core::build_profile(s.model.data->model, profile);
            return 0;
        });
        const std::string name =
            s.model.file.empty() ? "a model" : vc::core::shown_name(s.model.file);
        // Checked station by station, before the profile goes into the line, so that the message
        // can name the model at fault.
        if (!vc::section::profile_depths_increase(profile)) {
            throw InputError(name + ": the profile's depths do not increase");
        }
        line.push_back(vc::section::station_of(profile, name, s.position, s.elevation));
    }
    // Sorting brings equal positions side by side, so the loop below need only compare neighbours:
    // 30, 10, 30 becomes 10, 30, 30 and the last two clash. A stable sort keeps such a pair in the
    // order given, and the message names them in that order.
    std::stable_sort(line.begin(), line.end(),
                     [](const vc::section::Station& a, const vc::section::Station& b) {
                         return a.position < b.position;
                     });
    for (std::size_t i = 1; i < line.size(); ++i) {
        if (line[i].position == line[i - 1].position) {
            throw InputError(line[i - 1].name + " and " + line[i].name +
                             " stand at the same position");
        }
    }
    if (line.size() < 2) throw InputError("a section needs two stations or more");
    std::vector<ContourPiece> out;
    try {
        const vc::section::SectionGrid grid = vc::section::build_section_grid(line);
        for (const vc::section::SectionLine& l : vc::section::contour_section(grid, levels())) {
            ContourPiece piece;
            piece.level = l.value;
            for (const vc::section::SectionPoint& p : l.points) {
                piece.position.push_back(static_cast<double>(p.position));
                piece.depth.push_back(static_cast<double>(p.depth));
            }
            out.push_back(std::move(piece));
        }
    } catch (const vc::core::RunTimeError& e) {
        // The grid and its contours come from all the stations together, so there is no single
        // file to name.
        raise_road(e.number(), "");
    } catch (const std::invalid_argument& e) {
        throw InputError(e.what());
    }
    return out;
}

std::vector<float> contour_levels() {
    const vc::core::ContourLevels& l = levels();
    // Slot 0 of the table is not a level; the levels stand in slots 1 to count. With a count of 3,
    // the list holds slots 1, 2 and 3.
    return std::vector<float>(l.value.begin() + 1, l.value.begin() + 1 + l.count);
}

std::string error_text_of(int number) {
    return std::string(vc::core::error_text(number));
}

}  // namespace vcpy
