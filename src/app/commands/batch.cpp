#include "app/commands/batch.hpp"

#include <new>
#include <optional>
#include <stdexcept>

#include "app/commands/usage_error.hpp"
#include "core/error.hpp"
#include "core/text.hpp"
#include "host/file_table.hpp"
#include "host/output_files.hpp"

namespace vc::app {

using namespace vc::core;
using namespace vc::host;

namespace {

void print_notes(std::FILE* err, const std::string& path, const ReadNotes& notes) {
    const std::string shown = shown_name(path);
    for (const ReadNote& n : notes) {
        std::fprintf(err, "%s:%d: %s\n", shown.c_str(), n.line, shown_text(n.text).c_str());
    }
}

}  // namespace

int run_batch(const std::vector<std::string>& paths, std::FILE* err, const SoundingRead& read,
              const SoundingFailed& failed) {
    ContourLevels levels;
    load_contour_levels(levels);
    Sounding s;
    int status = 0;
    for (const std::string& path : paths) {
        int number = 0;
        ReadNotes notes;
        try {
            FileTable files;
            files.open_host(1, path);
            process_sounding(files, 1, levels, s, &notes);
            print_notes(err, path, notes);
            notes.clear();
            if (!read(path, s)) return 1;
        } catch (const RunTimeError& e) {
            number = e.number();
        } catch (const std::bad_alloc&) {
            number = err::out_of_string_space;
        } catch (const std::length_error&) {
            number = err::out_of_string_space;  // a text longer than a string can hold
        }
        if (number == 0) continue;
        print_notes(err, path, notes);
        std::fprintf(err, "vescontour: %s: %s (error %d)\n", shown_name(path).c_str(),
                     std::string(error_text(number)).c_str(), number);
        if (failed) failed(path, number);
        status = 1;
    }
    return status;
}

std::optional<Sounding> read_sounding(const std::string& path, std::FILE* err,
                                      const SoundingFailed& failed) {
    std::optional<Sounding> read;
    run_batch(
        {path}, err,
        [&](const std::string&, const Sounding& s) {
            read = s;
            return true;
        },
        failed);
    return read;
}

bool output_on_a_file(const char* command, const std::vector<std::string>& paths, std::FILE* out,
                      std::FILE* err) {
    std::vector<NamedFile> inputs;
    for (const std::string& p : paths) inputs.push_back({"the sounding", p});
    const std::optional<std::string> e =
        output_clash({{kStandardOutput, "-"}}, inputs, fileno(out));
    if (!e) return false;
    usage_error(err, command, *e);
    return true;
}

}  // namespace vc::app
