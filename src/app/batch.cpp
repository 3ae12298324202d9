#include "app/batch.hpp"

#include "core/error.hpp"
#include "core/printer_channel.hpp"
#include "core/report.hpp"
#include "host/file_table.hpp"

namespace vc {

namespace {

struct StringPort : PrinterPort {
    std::string bytes;
    void open() override {}
    void write(std::uint8_t b) override { bytes += static_cast<char>(b); }
    void write_run(std::span<const std::uint8_t> run) override {
        bytes.append(reinterpret_cast<const char*>(run.data()), run.size());
    }
    void close() override {}
};

}  // namespace

std::string sounding_report(OpenFiles& files, std::int16_t number, Sounding& s) {
    read_layer_model(files, number, s.model);
    build_profile(s.model, s.profile);
    pick_contours(s.profile, s.levels, s.picks);
    StringPort port;
    PrinterChannel printer(port);
    write_report(printer, s.model.title, s.model.unit, s.picks, s.profile);
    return std::move(port.bytes);
}

int run_report(const std::vector<std::string>& paths, std::FILE* out, std::FILE* err) {
    Sounding s;
    int status = 0;
    for (const std::string& path : paths) {
        FileTable files;
        try {
            files.open_host(1, path);
            const std::string bytes = sounding_report(files, 1, s);
            if (std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() ||
                std::fflush(out) != 0) {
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
