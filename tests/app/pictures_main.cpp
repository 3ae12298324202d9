// Draws the README's pictures through the commands' entry points:
//   vescontour_pictures plot FILE OUT
//   vescontour_pictures section LINE.csv OUT
#include <cstdio>
#include <string>

#include "app/plot_command.hpp"
#include "app/section_command.hpp"

int main(int argc, char** argv) {
    const std::string what = argc == 4 ? argv[1] : "";
    if (what == "plot") return vc::run_plot({argv[2], argv[3]}, stderr);
    if (what == "section") {
        vc::SectionOptions o;
        o.line = argv[2];
        o.output = argv[3];
        return vc::run_section(o, stderr);
    }
    std::fputs("usage: vescontour_pictures plot FILE OUT | section LINE.csv OUT\n", stderr);
    return 2;
}
