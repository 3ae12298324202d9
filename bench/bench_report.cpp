// The core of the batch road (read from memory, profile, picks, report bytes)
// per pick, for models of alternating layers and for the bundled 5-layer
// soundings. The target is 100 ns a pick.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/memory_files.hpp"
#include "core/sounding.hpp"

using namespace vc::core;

namespace {

// Layers alternating between 0.5 and 10000 ohm-m, 1.5 m thick each.
std::string alternating(int layers) {
    std::string s = "BENCH LINE 1 STATION 1\r\nM\r\n" + std::to_string(layers) + "\r\n";
    for (int i = 1; i <= layers; ++i) {
        s += std::to_string(i * 1.5) + "," + (i % 2 ? "0.5" : "10000") + "\r\n";
    }
    return s;
}

// The bundled soundings of five layers.
std::vector<std::string> realistic() {
    std::vector<std::string> models;
    for (const char* line : {"LINE4", "RIVER"}) {
        for (const auto& entry : std::filesystem::directory_iterator(
                 std::filesystem::path(VC_SOURCE_DIR) / "examples/drive_c" / line)) {
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream bytes;
            bytes << in.rdbuf();
            const std::string s = bytes.str();
            if (s.find("\r\n5\r\n") != std::string::npos) models.push_back(s);
        }
    }
    return models;
}

// One report per iteration, the models taken in turn; the counter is the
// time per pick.
void run(benchmark::State& state, const std::vector<std::string>& models) {
    vc::core::ContourLevels levels;
    vc::core::load_contour_levels(levels);
    vc::core::Sounding s;
    std::size_t picks = 0, reports = 0, next = 0;
    for (auto _ : state) {
        vc::core::MemoryFiles files;
        files.open(1, models[next]);
        vc::core::process_sounding(files, 1, levels, s);
        const std::string bytes = vc::core::report_bytes(s);
        benchmark::DoNotOptimize(bytes.data());
        picks += static_cast<std::size_t>(s.picks.count);
        ++reports;
        if (++next == models.size()) next = 0;
    }
    state.counters["picks"] = static_cast<double>(picks) / static_cast<double>(reports);
    state.counters["per_pick"] = benchmark::Counter(
        static_cast<double>(picks), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void alternating_layers(benchmark::State& state) {
    run(state, {alternating(static_cast<int>(state.range(0)))});
}
BENCHMARK(alternating_layers)->Arg(3)->Arg(5)->Arg(10)->Arg(40)->Arg(400);

void realistic_five_layers(benchmark::State& state) {
    static const std::vector<std::string> models = realistic();
    if (models.empty()) {
        state.SkipWithError("no 5-layer soundings under examples/drive_c");
        return;
    }
    run(state, models);
}
BENCHMARK(realistic_five_layers);

// The console's lines, each with whether its time a pick meets the target.
class VerdictReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        std::vector<Run> judged = runs;
        for (Run& run : judged) {
            const auto it = run.counters.find("per_pick");
            // A spread (stddev, cv) is no time a pick.
            const bool time = run.aggregate_name.empty() || run.aggregate_name == "mean" ||
                              run.aggregate_name == "median";
            if (it == run.counters.end() || !time) continue;
            run.report_label = std::string(it->second.value <= 100 ? "meets" : "MISSES") +
                               " the target of 100 ns per pick";
        }
        ConsoleReporter::ReportRuns(judged);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    VerdictReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
