#include "core/sounding.hpp"

#include "core/printer_channel.hpp"
#include "core/report.hpp"

namespace vc {

namespace {

struct StringPort : PrinterPort {
    std::string bytes;
    void open() override {}
    void write(std::uint8_t b) override { bytes += static_cast<char>(b); }
    void close() override {}
};

}  // namespace

void process_sounding(OpenFiles& files, std::int16_t number, const ContourLevels& levels,
                      Sounding& s, ReadNotes* notes) {
    (void)notes;  // the reader does not take notes yet
    read_layer_model(files, number, s.model);
    build_profile(s.model, s.profile);
    pick_contours(s.profile, levels, s.picks);
}

std::string report_bytes(const Sounding& s) {
    StringPort port;
    PrinterChannel printer(port);
    write_report(printer, s.model.title, s.model.unit, s.picks, s.profile);
    return std::move(port.bytes);
}

}  // namespace vc
