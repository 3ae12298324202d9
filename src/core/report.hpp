// The printed contour report and the picture formatting of its numbers.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "core/contours.hpp"
#include "core/printer_channel.hpp"
#include "core/profile.hpp"

namespace vc::core {

// Fills the numeric fields of picture ("#####.#": five integer positions, one
// decimal place) with the numbers in order; other characters are copied. A
// number too wide for its field is marked with '%'. Output stops at a field
// left without a number.
std::string format_picture(std::string_view picture, std::span<const float> numbers);

// One number in a field of integer_positions and decimals, with or without a
// decimal point. The numbers are finite, as every stored value is.
std::string format_field(float x, int integer_positions, int decimals, bool point = true);

inline constexpr std::string_view kPickPicture = "   #####.#     #####.#";
inline constexpr std::string_view kLastDepthPicture = "   LAST DEPTH = #####.#";

// Sends the report of one sounding through the channel: title, header, one
// line per pick, the depth of the profile's last point.
void write_report(PrinterChannel& printer, std::string_view title, std::string_view unit,
                  const PickList& picks, const Profile& profile);

}  // namespace vc::core
