// How long the batch road takes for a typical sounding and for a long one.
#include <benchmark/benchmark.h>

#include <string>

#include "core/memory_files.hpp"
#include "core/sounding.hpp"

namespace {

std::string model(int layers) {
    std::string s = "BENCH LINE 1 STATION 1\r\nM\r\n" + std::to_string(layers) + "\r\n";
    for (int i = 1; i <= layers; ++i) {
        s += std::to_string(i * 1.5) + "," + (i % 2 ? "0.5" : "10000") + "\r\n";
    }
    return s;
}

void report_of(benchmark::State& state) {
    const std::string bytes = model(static_cast<int>(state.range(0)));
    vc::ContourLevels levels;
    vc::load_contour_levels(levels);
    vc::Sounding s;
    std::size_t out = 0;
    for (auto _ : state) {
        vc::MemoryFiles files;
        files.open(1, bytes);
        vc::process_sounding(files, 1, levels, s);
        out = vc::report_bytes(s).size();
        benchmark::DoNotOptimize(out);
    }
    state.counters["report_bytes"] = static_cast<double>(out);
}
BENCHMARK(report_of)->Arg(5)->Arg(40)->Arg(400);

}  // namespace

BENCHMARK_MAIN();
