#include "app/commands/report.hpp"

#include <cstring>
#include <string_view>

#include "app/commands/batch.hpp"
#include "app/commands/stdout_sink.hpp"
#include "core/printer_channel.hpp"
#include "core/report.hpp"
#include "core/text.hpp"

namespace vc::app {

using namespace vc::core;

namespace {

// The printer's bytes into standard output.
class StreamPort : public PrinterPort {
  public:
    explicit StreamPort(StdoutSink& out) : out_(out) {}
    void open() override {}
    void write(std::uint8_t byte) override { out_.write_byte(byte); }
    void write_run(std::span<const std::uint8_t> run) override {
        out_.write(std::string_view(reinterpret_cast<const char*>(run.data()), run.size()));
    }
    void close() override {}

  private:
    StdoutSink& out_;
};

}  // namespace

int run_report(const std::vector<std::string>& paths, std::FILE* out, std::FILE* err) {
    if (output_on_a_file("report", paths, out, err)) return 2;
    StdoutSink sink(out);
    StreamPort port(sink);
    return run_batch(paths, err, [&](const std::string& path, const Sounding& s) {
        {
            PrinterChannel printer(port);
            write_report(printer, s.model.title, s.model.unit, s.picks, s.profile);
        }
        if (const int e = sink.flush(); e != 0) {
            std::fprintf(err, "vescontour: cannot write the report of %s: %s\n",
                         shown_name(path).c_str(), std::strerror(e));
            return false;
        }
        return true;
    });
}

}  // namespace vc::app
