#include "app/commands/invert_line.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "app/commands/inputs.hpp"
#include "app/commands/map_line.hpp"
#include "app/commands/usage_error.hpp"
#include "core/cp437.hpp"
#include "core/layer_model.hpp"
#include "core/text.hpp"
#include "forward/inversion.hpp"
#include "forward/lateral.hpp"
#include "host/output_files.hpp"
#include "io/field_data.hpp"
#include "io/line_file.hpp"
#include "io/ranges_json.hpp"
#include "io/table_text.hpp"

namespace vc::app {

using namespace vc::core;
using namespace vc::forward;
using namespace vc::section;
using namespace vc::io;
using namespace vc::host;
using namespace vc::map;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kAssumedError = 0.03;

// stations done of all and the time left, on one line of a terminal,
// redrawn at most ten times a second; nothing on a pipe or a file.
class Progress {
  public:
    explicit Progress(std::FILE* err) : err_(err), shown_(::isatty(::fileno(err)) == 1) {}
    ~Progress() { clear(); }

    void start(const std::string& what, std::size_t total) {
        what_ = what;
        total_ = total;
        began_ = Clock::now();
        last_ = {};
    }
    void draw(std::size_t done) {
        if (!shown_ || total_ == 0) return;
        const Clock::time_point now = Clock::now();
        if (done < total_ && now - last_ < std::chrono::milliseconds(100)) return;
        last_ = now;
        constexpr int kWidth = 30;
        const int filled = static_cast<int>(kWidth * done / total_);
        std::string bar(static_cast<std::size_t>(filled), '#');
        bar.append(static_cast<std::size_t>(kWidth - filled), '.');
        std::string left;
        if (done > 0 && done < total_) {
            const double seconds = std::chrono::duration<double>(now - began_).count();
            const double rest =
                seconds / static_cast<double>(done) * static_cast<double>(total_ - done);
            left = ", " + std::to_string(static_cast<long>(std::ceil(rest))) + " s left";
        }
        const std::string text =
            what_ + " [" + bar + "] " + std::to_string(done) + "/" + std::to_string(total_) + left;
        if (drawn_ && text == text_) return;
        text_ = text;
        std::fprintf(err_, "\r\033[K%s", text.c_str());
        std::fflush(err_);
        drawn_ = true;
    }
    void clear() {
        if (drawn_) {
            std::fputs("\r\033[K", err_);
            std::fflush(err_);
            drawn_ = false;
        }
    }

  private:
    std::FILE* err_;
    bool shown_;
    bool drawn_ = false;
    std::string what_, text_;
    std::size_t total_ = 0;
    Clock::time_point began_, last_;
};

// Runs job(i) for i below n on up to jobs threads; each result lands in its
// own place, so the outcome does not depend on the threads. With a progress
// line, the calling thread draws it while it waits.
void run_jobs(std::size_t n, int jobs, const std::function<void(std::size_t)>& job,
              Progress* progress = nullptr) {
    const std::size_t threads =
        std::min<std::size_t>(static_cast<std::size_t>(std::max(jobs, 1)), n);
    if (threads <= 1 && !progress) {
        for (std::size_t i = 0; i < n; ++i) job(i);
        return;
    }
    std::atomic<std::size_t> next{0}, done{0};
    std::mutex m;
    std::condition_variable finished;
    std::exception_ptr failure;
    auto work = [&] {
        for (std::size_t i; (i = next++) < n;) {
            try {
                job(i);
            } catch (...) {
                const std::lock_guard<std::mutex> lock(m);
                if (!failure) failure = std::current_exception();
            }
            if (++done == n) {
                const std::lock_guard<std::mutex> lock(m);
                finished.notify_all();
            }
        }
    };
    std::vector<std::thread> pool;
    for (std::size_t t = 0; t < std::max<std::size_t>(threads, 1); ++t) pool.emplace_back(work);
    {
        std::unique_lock<std::mutex> lock(m);
        while (done < n) {
            if (progress) progress->draw(done);
            finished.wait_for(lock, std::chrono::milliseconds(100));
        }
    }
    for (std::thread& t : pool) t.join();
    if (progress) progress->draw(n);
    if (failure) std::rethrow_exception(failure);
}

// One row of the line file and what became of it.
struct LineStation {
    std::size_t row = 0;  // in the line file, the header being row 1
    std::string name;     // the file column's name without directory and extension
    LineEntry entry;
    std::string data_path;
    std::string unit;  // of the model: --unit, else the data's spacings', else M
    SoundingData data;
    std::vector<LineFix> fixes;
    std::string failure;  // why it is not written; empty while it goes on
    EarthLayers earth;
    WeightedMisfit misfit;
    int iterations = 0;
    std::optional<Ranges> ranges;
    double doi = 0.0;  // the depth of investigation of its own data
};

std::string row_name(const LineStation& s) {
    return "line " + std::to_string(s.row) + " (" + shown_text(s.name) + ")";
}

// The readings of field data, 3 % where they give no error.
SoundingData sounding_data_of(const FieldData& field, std::size_t& assumed) {
    SoundingData data;
    assumed = 0;
    for (const FieldReading& r : field.readings) {
        data.spreads.push_back(r.electrodes);
        data.rhoa.push_back(r.rhoa);
        data.error.push_back(r.error > 0 ? r.error : kAssumedError);
        assumed += r.error > 0 ? 0 : 1;
    }
    return data;
}

// The readings of the station from the field data at path, and the unit of
// its model (unit, --unit as given, else the data's); false when the data
// cannot be read (said on err). Readings without an error are counted there.
bool read_readings(LineStation& s, const std::string& path, const std::string& unit,
                   std::FILE* err) {
    FieldData field;
    if (!read_field_data_file(path, field, err)) return false;
    s.unit = model_unit(unit, field.unit);
    std::size_t assumed = 0;
    s.data = sounding_data_of(field, assumed);
    if (assumed > 0) {
        std::fprintf(err, "vescontour: %s: %zu readings without an error; 3 %% assumed\n",
                     shown_name(path).c_str(), assumed);
    }
    return true;
}

// One station alone, as invert fits one sounding: the count, the fit and its
// ranges, a held depth held as a prior.
void fit_alone(LineStation& s, const InvertOptions& options) {
    Fit fit;
    if (options.smooth) {
        fit = fit_smooth(s.data);
    } else if (options.layers != 0) {
        fit = fit_layers(s.data, options.layers, fixes_within(s.fixes, 12));
    } else {
        fit = fit_layer_count(s.data, fixes_within(s.fixes, 12));
    }
    s.earth = fit.earth;
    s.misfit = fit.misfit;
    s.iterations = fit.iterations;
    if (!options.smooth) s.ranges = explore_ranges(s.data, fit, fixes_within(s.fixes, 12));
}

// Whether a line's chi2 per reading takes this count: as for one sounding,
// the fewest layers that fit the data to their errors.
bool count_fits(double chi2) {
    return chi2 <= 1.0;
}

// The relative path from directory dir to path, or path made absolute where
// there is none.
std::string relative_to(const fs::path& path, const fs::path& dir) {
    std::error_code ec;
    const fs::path p = fs::weakly_canonical(fs::absolute(path), ec);
    const fs::path d = fs::weakly_canonical(fs::absolute(dir), ec);
    // Through the root alone, the absolute path says it better.
    auto pi = p.begin(), di = d.begin();
    int shared = 0;
    for (; pi != p.end() && di != d.end() && *pi == *di; ++pi, ++di) ++shared;
    const fs::path r = p.lexically_relative(d);
    return r.empty() || shared <= 1 ? p.string() : r.string();
}

// The path of the file a path stands for, its links followed (as far as it
// exists): two paths of one file give one name.
std::string canonical_name(const std::string& path) {
    std::error_code ec;
    const fs::path p = fs::weakly_canonical(fs::absolute(path), ec);
    return ec ? fs::absolute(path).lexically_normal().string() : p.string();
}

// The line file of the stations written, for section --line.
std::string line_bytes(const LineFile& line, const std::vector<LineStation>& stations,
                       const fs::path& dir, bool ranges) {
    std::string out = "file";
    if (line.positions) out += ",position";
    if (line.coordinates == LineCoordinates::projected) out += ",x,y";
    if (line.coordinates == LineCoordinates::lon_lat) out += ",lon,lat";
    out += ",elevation,data";
    if (ranges) out += ",ranges";
    out += "\r\n";
    for (const LineStation& s : stations) {
        if (!s.failure.empty()) continue;
        append_csv(out, s.name + ".lyr");
        if (line.positions) out += "," + shortest_text(s.entry.position);
        if (line.coordinates != LineCoordinates::none) {
            out += "," + shortest_text(s.entry.x) + "," + shortest_text(s.entry.y);
        }
        out += "," + shortest_text(s.entry.elevation) + ",";
        append_csv(out, relative_to(s.data_path, dir));
        if (ranges) {
            out += ",";
            append_csv(out, s.name + ".ranges.json");
        }
        out += "\r\n";
    }
    return out;
}

void say_fit(std::FILE* err, const LineStation& s) {
    std::fprintf(err, "vescontour: %s: %zu layers, chi2 %.3g, RMS %.3g %%, %d iterations%s\n",
                 row_name(s).c_str(), s.earth.resistivity.size(), s.misfit.chi2,
                 s.misfit.rms_percent, s.iterations, s.misfit.chi2 > 1.0 ? " (chi2 above 1)" : "");
    std::fprintf(err,
                 "vescontour: %s: depth of investigation %s %s (Oldenburg & Li index 0.1 of its "
                 "own data)\n",
                 row_name(s).c_str(), shown_value(s.doi).c_str(), shown_text(s.unit).c_str());
}

// The depth of investigation of a station fitted, from its own data as for
// one sounding: under --lateral the neighbours' pull decides nothing below
// the depth the station's readings reach, so the veil holds for the joint
// model too (it is, if anything, shallow where the neighbours see deeper).
void find_depth_of_investigation(LineStation& s) {
    s.doi = depth_of_investigation(s.data).depth;
    if (s.ranges) set_depth_of_investigation(*s.ranges, s.doi);
}

// Each station's own fit of n layers, its start in the joint fit; returns
// the reasons of the stations whose readings do not take n layers (empty
// where they do).
std::vector<std::string> starting_models(const std::vector<LateralStation>& problem, int n,
                                         int jobs, Progress& progress,
                                         std::vector<EarthLayers>& starts) {
    starts.assign(problem.size(), {});
    std::vector<std::string> failed(problem.size());
    progress.start("starting models, " + std::to_string(n) + " layers", problem.size());
    run_jobs(
        problem.size(), jobs,
        [&](std::size_t k) {
            try {
                starts[k] = fit_layers(problem[k].data, n, fixes_within(problem[k].fixes, n)).earth;
            } catch (const std::invalid_argument& e) {
                failed[k] = e.what();
            }
        },
        &progress);
    progress.clear();
    return failed;
}

// The joint fit of every station still going, over the counts the options
// allow; the stations a count cannot take fail with the reason.
void fit_line(std::vector<LineStation>& stations, const InvertOptions& options,
              const InvertLineOptions& line, int jobs, Progress& progress, std::FILE* err) {
    std::vector<std::size_t> going;
    for (std::size_t i = 0; i < stations.size(); ++i) {
        if (stations[i].failure.empty()) going.push_back(i);
    }
    if (going.empty()) return;
    LateralOptions lateral;
    lateral.factor = line.lateral_factor > 0 ? line.lateral_factor : kLateralFactor;
    lateral.reference_distance = kLateralDistance;
    const ForEach for_each = [jobs](std::size_t n, const std::function<void(std::size_t)>& job) {
        run_jobs(n, jobs, job);
    };
    std::vector<LateralStation> problem;
    for (const std::size_t i : going) {
        problem.push_back({stations[i].data, stations[i].entry.position, stations[i].fixes});
    }
    const int first = options.layers != 0 ? options.layers : 2;
    const int last = options.layers != 0 ? options.layers : 8;
    std::optional<LateralFit> best;
    for (int n = first; n <= last; ++n) {
        std::vector<EarthLayers> starts;
        const std::vector<std::string> failed = starting_models(problem, n, jobs, progress, starts);
        const bool any_failed = std::any_of(failed.begin(), failed.end(),
                                            [](const std::string& f) { return !f.empty(); });
        if (any_failed && best) break;  // more layers than some station's readings carry
        if (any_failed) {
            for (std::size_t k = 0; k < going.size(); ++k) {
                if (!failed[k].empty()) stations[going[k]].failure = failed[k];
            }
            fit_line(stations, options, line, jobs, progress, err);
            return;
        }
        LateralFit fit;
        try {
            fit = fit_lateral(problem, starts, lateral, for_each);
        } catch (const std::invalid_argument& e) {
            // A fix outside n layers: a longer model may take it.
            if (options.layers != 0) {
                for (const std::size_t i : going) stations[i].failure = e.what();
                return;
            }
            continue;
        }
        std::fprintf(err,
                     "vescontour: --lateral: %d layers, chi2 %.3g per reading over %zu "
                     "stations, %d iterations\n",
                     n, fit.chi2, going.size(), fit.iterations);
        const bool fits = count_fits(fit.chi2);
        if (!best || fit.chi2 < best->chi2) best = std::move(fit);
        if (fits) break;
    }
    if (!best) {
        for (const std::size_t i : going) {
            stations[i].failure = "no count of layers fits with the stations' fixes";
        }
        return;
    }
    std::vector<Ranges> ranges;
    if (!options.smooth) ranges = lateral_ranges(problem, *best, lateral, 1000, 1, for_each);
    for (std::size_t k = 0; k < going.size(); ++k) {
        LineStation& s = stations[going[k]];
        s.earth = best->earth[k];
        s.misfit = best->misfit[k];
        s.iterations = best->iterations;
        if (!ranges.empty()) s.ranges = ranges[k];
    }
}

// job on each station still going, on up to jobs threads under a progress
// line of what; an invalid_argument it throws is the station's failure.
void each_going(std::vector<LineStation>& stations, int jobs, Progress& progress,
                const std::string& what, const std::function<void(LineStation&)>& job) {
    progress.start(what, stations.size());
    run_jobs(
        stations.size(), jobs,
        [&](std::size_t i) {
            LineStation& s = stations[i];
            if (!s.failure.empty()) return;
            try {
                job(s);
            } catch (const std::invalid_argument& e) {
                s.failure = e.what();
            }
        },
        &progress);
    progress.clear();
}

// The options --line takes: a usage error, said on err, or 0 with the fixes
// every station holds in common.
int check_line_options(const InvertOptions& options, const InvertLineOptions& line_options,
                       std::vector<LineFix>& common, std::FILE* err) {
    if (!options.title.empty())
        return usage_error(err, "invert", "--line titles each model by its station");
    if (!options.ranges.empty()) {
        return usage_error(err, "invert",
                           "--line writes each station's ranges in the directory of -o; "
                           "--ranges names one file");
    }
    if (options.smooth && options.layers != 0)
        return usage_error(err, "invert", "--smooth takes no --layers");
    if (const auto e = layer_count_error(options.layers)) return usage_error(err, "invert", *e);
    if (options.smooth && line_options.lateral) {
        return usage_error(err, "invert", "--lateral goes with a layered fit, not --smooth");
    }
    if (options.smooth && !options.fixes.empty()) {
        return usage_error(err, "invert", "--fix goes with a layered fit, not --smooth");
    }
    try {
        for (const std::string& f : options.fixes) common.push_back(parse_fix(f, FixDepths::taken));
    } catch (const InversionError& e) {
        return usage_error(err, "invert", e.what());
    }
    return 0;
}

// The stations of the line file's rows, in row order; 0, or the exit status
// with the failure on err.
int read_line_stations(const InvertLineOptions& line_options, LineFile& line,
                       std::vector<LineStation>& stations, std::FILE* err) {
    const std::string shown_line = shown_name(line_options.line);
    Placed placed;
    if (const int status =
            read_line_on_map(line_options.line, line_options.crs, "invert", line, placed, err))
        return status == 2 ? usage_error(err, "invert", placed.error) : status;
    const fs::path line_dir = fs::path(line_options.line).parent_path();
    std::map<std::string, std::size_t> rows_of;  // name -> row
    for (std::size_t i = 0; i < line.entries.size(); ++i) {
        LineStation s;
        s.row = static_cast<std::size_t>(line.entries[i].line);
        s.entry = line.entries[i];
        s.name = fs::path(s.entry.file).stem().string();
        if (const auto [at, fresh] = rows_of.emplace(ascii_upper(s.name), s.row); !fresh) {
            return usage_error(err, "invert",
                               shown_line + ": lines " + std::to_string(at->second) + " and " +
                                   std::to_string(s.row) + " are both station " +
                                   quoted_name(s.name) + ", whose files would be one");
        }
        if (!s.entry.data.empty()) s.data_path = (line_dir / s.entry.data).string();
        stations.push_back(std::move(s));
    }
    if (stations.empty()) {
        std::fprintf(err, "vescontour: %s: no stations\n", shown_line.c_str());
        return 1;
    }
    return 0;
}

// The outputs, checked against the inputs and tried before the work; 0, or
// the exit status with the failure on err.
int check_line_outputs(const InvertOptions& options, const InvertLineOptions& line_options,
                       const std::vector<LineStation>& stations, std::FILE* err) {
    const fs::path out_dir = options.output;
    std::error_code ec;
    if (!fs::exists(out_dir, ec)) fs::create_directory(out_dir, ec);
    if (!fs::is_directory(out_dir, ec)) {
        std::fprintf(err,
                     "vescontour: %s: not a directory that can be made (-o names the "
                     "directory of the line's models)\n",
                     shown_name(options.output).c_str());
        return 1;
    }
    std::vector<std::string> outputs;
    for (const LineStation& s : stations) {
        outputs.push_back((out_dir / (s.name + ".lyr")).string());
        if (!options.smooth) outputs.push_back((out_dir / (s.name + ".ranges.json")).string());
    }
    outputs.push_back((out_dir / "line.csv").string());
    // An output on an input: the inputs by the file they stand for, links
    // followed, once each (a pair at a time would grow with the square of
    // the stations).
    std::map<std::string, std::string> inputs;  // canonical path -> what it is
    inputs.emplace(canonical_name(line_options.line), "the line file");
    for (const LineStation& s : stations) {
        if (!s.data_path.empty()) {
            inputs.emplace(canonical_name(s.data_path), "the field data of " + row_name(s));
        }
    }
    for (const std::string& o : outputs) {
        if (const auto at = inputs.find(canonical_name(o)); at != inputs.end()) {
            return usage_error(err, "invert", quoted_name(o) + " would overwrite " + at->second);
        }
    }
    if (const auto e = check_outputs(outputs)) {
        std::fprintf(err, "vescontour: cannot write %s\n", e->text.c_str());
        return 1;
    }
    return 0;
}

// The data and the fixes of each station, in row order; a station whose data
// or fixes fail is given the reason.
void read_station_data(std::vector<LineStation>& stations, const InvertOptions& options,
                       const std::vector<LineFix>& common, std::FILE* err) {
    for (LineStation& s : stations) {
        if (s.data_path.empty()) {
            s.failure = "no field data (the line file's data column names none)";
            continue;
        }
        if (!read_readings(s, s.data_path, options.unit, err)) {
            s.failure = "its field data could not be read";
            continue;
        }
        s.fixes = common;
        try {
            for (const LineFix& f : parse_line_fixes(s.entry.fix)) s.fixes.push_back(f);
        } catch (const InversionError& e) {
            s.failure = std::string("the fix column: ") + e.what();
            continue;
        }
        if (options.smooth && !s.fixes.empty()) {
            s.failure = "a fix goes with a layered fit, not --smooth";
        }
    }
}

// The model and the ranges of each station fitted, and the line file of them,
// written whole; each station not inverted is named with the reason. The exit
// status.
int write_line(const InvertOptions& options, const InvertLineOptions& line_options,
               const LineFile& line, const std::vector<LineStation>& stations, std::FILE* err) {
    const std::string shown_line = shown_name(line_options.line);
    const fs::path out_dir = options.output;
    std::vector<OutputFile> files;
    std::size_t written = 0;
    for (const LineStation& s : stations) {
        if (!s.failure.empty()) {
            std::fprintf(err, "vescontour: %s: %s; not inverted\n", row_name(s).c_str(),
                         shown_text(s.failure).c_str());
            continue;
        }
        say_fit(err, s);
        files.push_back({(out_dir / (s.name + ".lyr")).string(),
                         write_layer_model(bottom_depths(s.earth), s.earth.resistivity,
                                           utf8_to_cp437(s.name), utf8_to_cp437(s.unit))});
        if (s.ranges)
            files.push_back(
                {(out_dir / (s.name + ".ranges.json")).string(), ranges_json(*s.ranges)});
        ++written;
    }
    if (written == 0) {
        std::fprintf(err, "vescontour: %s: no station could be inverted; nothing written\n",
                     shown_line.c_str());
        return 1;
    }
    files.push_back(
        {(out_dir / "line.csv").string(), line_bytes(line, stations, out_dir, !options.smooth)});
    if (const auto failed = write_files_whole(files)) {
        std::fprintf(err, "vescontour: cannot write %s\n", failed->text.c_str());
        return 1;
    }
    if (written < stations.size()) {
        std::fprintf(err, "vescontour: %s: %zu of %zu stations written\n", shown_line.c_str(),
                     written, stations.size());
        return 1;
    }
    return 0;
}

}  // namespace

int run_invert_line(const InvertOptions& options, const InvertLineOptions& line_options,
                    std::FILE* err) {
    std::vector<LineFix> common;
    if (const int status = check_line_options(options, line_options, common, err)) return status;
    const int jobs = line_options.jobs > 0
                         ? line_options.jobs
                         : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    LineFile line;
    std::vector<LineStation> stations;
    if (const int status = read_line_stations(line_options, line, stations, err)) return status;
    if (const int status = check_line_outputs(options, line_options, stations, err)) return status;
    read_station_data(stations, options, common, err);

    Progress progress(err);
    if (line_options.lateral) {
        fit_line(stations, options, line_options, jobs, progress, err);
    } else {
        each_going(stations, jobs, progress, "stations",
                   [&](LineStation& s) { fit_alone(s, options); });
    }
    each_going(stations, jobs, progress, "depths of investigation", find_depth_of_investigation);
    return write_line(options, line_options, line, stations, err);
}

}  // namespace vc::app
