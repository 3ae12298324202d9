/*
 * Hands out a table of drawing functions through one exported C symbol. Each function in the table
 * wraps its drawing call in a lambda and gives it to into, which runs it at once and reports
 * through the caller's sink: the finished bytes by append, or a message by fail.
 */
#include <exception>
#include <new>

#include "draw/picture.hpp"

namespace {

// Runs a drawing and hands its bytes, or why it failed, to the sink; nothing
// thrown leaves the module.
template <class Draw>
void into(const vc::draw::DrawSink& sink, Draw draw) {
    try {
        const std::string bytes = draw();
        // bytes lives only until this block ends, so the sink has to use or copy the data during
        // the call. An exception from append itself also ends in fail.
        sink.append(sink.context, bytes.data(), bytes.size());
    } catch (const std::bad_alloc&) {
        // std::bad_alloc derives from std::exception, so its handler has to stand before the
        // general one to be reached.
        sink.fail(sink.context, "out of memory");
    } catch (const std::exception& e) {
        sink.fail(sink.context, e.what());
    } catch (...) {
        sink.fail(sink.context, "the drawing failed");
    }
}

void sounding(const vc::core::Sounding& s, const vc::core::ContourLevels& levels,
              vc::draw::ImageFormat format, const vc::draw::DrawSink& sink) {
    into(sink, [&] { return vc::draw::draw_sounding(s, levels, format); });
}

void section(const std::vector<vc::section::Station>& stations,
             const vc::section::SectionGrid& grid,
             const std::vector<vc::section::SectionLine>& lines,
             const vc::core::ContourLevels& levels, const vc::draw::SectionStyle& style,
             vc::draw::ImageFormat format, const vc::draw::DrawSink& sink) {
    into(sink,
         [&] { return vc::draw::draw_section(stations, grid, lines, levels, style, format); });
}

void sounding_curve(const vc::core::Sounding& s, const vc::core::ContourLevels& levels,
                    const vc::draw::CurvePanel& curve, vc::draw::ImageFormat format,
                    const vc::draw::DrawSink& sink) {
    into(sink, [&] { return vc::draw::draw_sounding_with_curve(s, levels, curve, format); });
}

void sounding_ranges(const vc::core::Sounding& s, const vc::core::ContourLevels& levels,
                     const vc::draw::CurvePanel* curve, const vc::forward::RangesOverlay& ranges,
                     vc::draw::ImageFormat format, const vc::draw::DrawSink& sink) {
    into(sink, [&] {
        // A null curve selects the sounding's plot alone; the ranges are drawn either way.
        return curve ? vc::draw::draw_sounding_with_curve(s, levels, *curve, format, &ranges)
                     : vc::draw::draw_sounding(s, levels, format, &ranges);
    });
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const vc::draw::DrawFunctions*
vescontour_draw_functions() {
    // Static, so that the returned pointer stays valid after the call. The entries have to keep
    // the order DrawFunctions expects.
    static const vc::draw::DrawFunctions functions{vc::draw::kDrawVersion, sounding, section,
                                                   sounding_curve, sounding_ranges};
    return &functions;
}
