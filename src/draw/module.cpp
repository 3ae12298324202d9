#include <exception>
#include <new>

#include "draw/picture.hpp"

namespace {

// Runs a drawing and hands its bytes, or why it failed, to the sink; nothing
// thrown leaves the module.
template <class Draw>
void into(const vc::DrawSink& sink, Draw draw) {
    try {
        const std::string bytes = draw();
        sink.append(sink.context, bytes.data(), bytes.size());
    } catch (const std::bad_alloc&) {
        sink.fail(sink.context, "out of memory");
    } catch (const std::exception& e) {
        sink.fail(sink.context, e.what());
    } catch (...) {
        sink.fail(sink.context, "the drawing failed");
    }
}

void sounding(const vc::Sounding& s, const vc::ContourLevels& levels, vc::ImageFormat format,
              const vc::DrawSink& sink) {
    into(sink, [&] { return vc::draw_sounding(s, levels, format); });
}

void section(const std::vector<vc::Station>& stations, const vc::SectionGrid& grid,
             const std::vector<vc::SectionLine>& lines, const vc::ContourLevels& levels,
             const vc::SectionStyle& style, vc::ImageFormat format, const vc::DrawSink& sink) {
    into(sink, [&] { return vc::draw_section(stations, grid, lines, levels, style, format); });
}

void sounding_curve(const vc::Sounding& s, const vc::ContourLevels& levels,
                    const vc::CurvePanel& curve, vc::ImageFormat format, const vc::DrawSink& sink) {
    into(sink, [&] { return vc::draw_sounding_with_curve(s, levels, curve, format); });
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const vc::DrawFunctions*
vescontour_draw_functions() {
    static const vc::DrawFunctions functions{vc::kDrawVersion, sounding, section, sounding_curve};
    return &functions;
}
