#include "app/batch.hpp"

#include "core/error.hpp"
#include "core/report.hpp"
#include "core/sounding.hpp"
#include "host/file_table.hpp"

namespace vc {

namespace {

// The report goes through the stream's buffer as it is made, so that a
// sounding of many picks never holds its whole report in memory. Nothing can
// fail once the picks are made, so a failing file still writes nothing.
struct StreamPort : PrinterPort {
    std::FILE* out;
    explicit StreamPort(std::FILE* f) : out(f) {}
    void open() override {}
    void write(std::uint8_t b) override { std::putc(b, out); }
    void close() override {}
};

}  // namespace

int run_report(const std::vector<std::string>& paths, std::FILE* out, std::FILE* err) {
    ContourLevels levels;
    load_contour_levels(levels);
    Sounding s;
    int status = 0;
    for (const std::string& path : paths) {
        FileTable files;
        try {
            files.open_host(1, path);
            process_sounding(files, 1, levels, s);
            StreamPort port(out);
            PrinterChannel printer(port);
            write_report(printer, s.model.title, s.model.unit, s.picks, s.profile);
            if (std::fflush(out) != 0 || std::ferror(out)) {
                std::fprintf(err, "vescontour: cannot write the report of %s\n", path.c_str());
                return 1;
            }
        } catch (const RunTimeError& e) {
            std::fprintf(err, "vescontour: %s: %s (error %d)\n", path.c_str(),
                         std::string(error_text(e.number())).c_str(), e.number());
            status = 1;
        }
    }
    return status;
}

}  // namespace vc
