// Writes the synthetic line of the joint inversion's tests (stations 50 m
// apart over a thin conductive layer, 25 readings, 3 % noise of a fixed seed)
// as field-data files and a line file: make_synthetic_line COUNT DIR.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "forward/synthetic_line.hpp"

using namespace vc::core;
using namespace vc::forward;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_synthetic_line COUNT DIR\n");
        return 2;
    }
    const int count = std::atoi(argv[1]);
    const std::filesystem::path dir = argv[2];
    std::filesystem::create_directories(dir / "field");
    const vc::test::SyntheticLine line = vc::test::synthetic_line(count);
    std::ofstream index(dir / "line.csv", std::ios::binary);
    index << "file,position,data\n";
    for (int s = 0; s < count; ++s) {
        char name[32];
        std::snprintf(name, sizeof name, "S%03d", s + 1);
        index << name << ".lyr," << line.stations[s].position << ",field/" << name << ".csv\n";
        std::ofstream f(dir / "field" / (std::string(name) + ".csv"), std::ios::binary);
        f << "ab2,rhoa,error\n";
        const vc::forward::SoundingData& d = line.stations[s].data;
        for (std::size_t i = 0; i < d.rhoa.size(); ++i) {
            char row[96];
            std::snprintf(row, sizeof row, "%.17g,%.17g,0.03\n", d.spreads[i].ab2, d.rhoa[i]);
            f << row;
        }
    }
    return 0;
}
