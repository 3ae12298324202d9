#include "app/commands/picks.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string_view>

#include "app/commands/batch.hpp"
#include "app/commands/stdout_sink.hpp"
#include "core/cp437.hpp"
#include "core/error.hpp"
#include "core/text.hpp"
#include "io/table_text.hpp"

namespace vc::app {

using namespace vc::core;
using namespace vc::io;

namespace {

using Output = StdoutSink;

// Hands the bytes of a file on; false, and a message, when that failed.
bool written(Output& out, std::FILE* err, const std::string& path) {
    const int e = out.flush();
    if (e != 0) {
        std::fprintf(err, "vescontour: cannot write the picks of %s: %s\n",
                     shown_name(path).c_str(), std::strerror(e));
    }
    return e == 0;
}

// The end of the output, after the last file: the status of the run.
int finished(Output& out, std::FILE* err, int status) {
    if (const int e = out.flush(); e != 0) {
        std::fprintf(err, "vescontour: cannot write the picks: %s\n", std::strerror(e));
        return 1;
    }
    return status;
}

// Each sounding's records are made whole before they are written, so that a
// failure while they are made leaves nothing of them in the output.
int run_csv(const std::vector<std::string>& paths, Output& out, std::FILE* err) {
    out.write("file,title,unit,pick,depth,contour,last_depth\r\n");
    bool broken = false;
    const int status = run_batch(paths, err, [&](const std::string& path, const Sounding& s) {
        std::string head;
        append_csv(head, utf8_text(path));
        head += ',';
        append_csv(head, cp437_to_utf8(s.model.title));
        head += ',';
        append_csv(head, cp437_to_utf8(s.model.unit));
        head += ',';
        const std::string tail = "," + shortest_text(s.last_depth()) + "\r\n";
        std::string rows;
        if (s.picks.count <= 0) rows = head + ",," + tail;
        for (int p = 1; p <= s.picks.count; ++p) {
            const Pick& pick = s.picks.pick(p);
            rows += head + std::to_string(p) + ',' + shortest_text(pick.depth) + ',' +
                    shortest_text(pick.value) + tail;
        }
        out.write(rows);
        broken = !written(out, err, path);
        return !broken;
    });
    return broken ? 1 : finished(out, err, status);
}

// The document is written as the soundings are read, so that a long run is
// never held whole; nlohmann writes every string.
int run_json(const std::vector<std::string>& paths, Output& out, std::FILE* err) {
    nlohmann::ordered_json errors = nlohmann::ordered_json::array();
    bool first = true;
    bool broken = false;
    out.write("{\"soundings\": [");
    const int status = run_batch(
        paths, err,
        [&](const std::string& path, const Sounding& s) {
            std::string record = first ? "\n" : ",\n";
            record += "{\"file\": " + json_string(utf8_text(path)) +
                      ", \"title\": " + json_string(cp437_to_utf8(s.model.title)) +
                      ", \"unit\": " + json_string(cp437_to_utf8(s.model.unit)) +
                      ", \"last_depth\": " + json_number(s.last_depth()) + ", \"picks\": [";
            for (int p = 1; p <= s.picks.count; ++p) {
                const Pick& pick = s.picks.pick(p);
                record += (p == 1 ? "\n{\"depth\": " : ",\n{\"depth\": ") +
                          json_number(pick.depth) + ", \"contour\": " + json_number(pick.value) +
                          "}";
            }
            record += "]}";
            out.write(record);
            first = false;
            broken = !written(out, err, path);
            return !broken;
        },
        [&](const std::string& path, int number) {
            errors.push_back({{"file", utf8_text(path)},
                              {"error", number},
                              {"message", std::string(error_text(number))}});
        });
    if (broken) return 1;
    out.write("\n],\n\"errors\": " + errors.dump() + "}\n");
    return finished(out, err, status);
}

}  // namespace

int run_picks(const std::vector<std::string>& paths, PicksFormat format, std::FILE* out,
              std::FILE* err) {
    if (output_on_a_file("picks", paths, out, err)) return 2;
    Output output(out);
    return format == PicksFormat::Csv ? run_csv(paths, output, err) : run_json(paths, output, err);
}

}  // namespace vc::app
