#include "app/commands/check.hpp"

#include <cstring>
#include <new>
#include <string>

#include "app/commands/batch.hpp"
#include "app/commands/stdout_sink.hpp"
#include "core/error.hpp"
#include "core/sounding.hpp"
#include "core/text.hpp"
#include "host/file_table.hpp"

namespace vc::app {

using namespace vc::core;
using namespace vc::host;

int run_check(const std::vector<std::string>& paths, std::FILE* out, std::FILE* err) {
    if (output_on_a_file("check", paths, out, err)) return 2;
    ContourLevels levels;
    load_contour_levels(levels);
    Sounding s;
    StdoutSink sink(out);
    bool said = false;
    for (const std::string& path : paths) {
        // The same road as a report, so that what is said is what report meets.
        FileTable files;
        ReadNotes notes;
        int failure = 0;
        try {
            files.open_host(1, path);
            process_sounding(files, 1, levels, s, &notes);
        } catch (const RunTimeError& e) {
            failure = e.number();
        } catch (const std::bad_alloc&) {
            failure = err::out_of_string_space;
        }
        const std::string shown = shown_name(path);
        for (const ReadNote& note : notes) {
            sink.write(shown + ":" + std::to_string(note.line) + ": " + shown_text(note.text) +
                       "\n");
        }
        if (failure != 0) {
            sink.write(shown + ": " + std::string(error_text(failure)) + " (error " +
                       std::to_string(failure) + ")\n");
        }
        said = said || failure != 0 || !notes.empty();
    }
    if (const int e = sink.flush(); e != 0) {
        std::fprintf(err, "vescontour: cannot write what check found: %s\n", std::strerror(e));
        return 1;
    }
    return said ? 1 : 0;
}

}  // namespace vc::app
