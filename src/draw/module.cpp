#include "draw/picture.hpp"

extern "C" __attribute__((visibility("default"))) const vc::DrawFunctions*
vescontour_draw_functions() {
    static const vc::DrawFunctions functions{vc::kDrawVersion, vc::draw_sounding, vc::draw_section};
    return &functions;
}
