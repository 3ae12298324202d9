/*
 * Takes one sounding from its open file to its contour picks, each step filling the part of the
 * Sounding that the next one reads, and renders its report in memory by giving the printer channel
 * a port that only collects the bytes.
 */
#include "core/sounding.hpp"

#include <new>

#include "core/error.hpp"
#include "core/printer_channel.hpp"
#include "core/report.hpp"

namespace vc::core {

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

void process_sounding(OpenFiles& files, std::int16_t number, const ContourLevels& levels,
                      Sounding& s, ReadNotes* notes) {
    read_layer_model(files, number, s.model, {}, notes);
    // The reader stays outside this try, so only memory running out while the profile is built or
    // picked is converted here.
    try {
        build_profile(s.model, s.profile);
        pick_contours(s.profile, levels, s.picks);
    } catch (const std::bad_alloc&) {
        raise(err::out_of_string_space);  // the file's error, as in the reader
    }
}

std::string report_bytes(const Sounding& s) {
    StringPort port;
    // About what the report takes: its header and title, a line a pick.
    port.bytes.reserve(128 + s.model.title.size() + s.model.unit.size() +
                       24 * static_cast<std::size_t>(s.picks.count));
    PrinterChannel printer(port);
    write_report(printer, s.model.title, s.model.unit, s.picks, s.profile);
    // port.bytes is a member of a local, which a plain return would copy.
    return std::move(port.bytes);
}

}  // namespace vc::core
