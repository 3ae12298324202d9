// The text of the tables the batch commands write: numbers as the shortest
// decimal that reads back to them, CSV fields as RFC 4180 quotes them, and
// JSON numbers and strings.
#pragma once

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "core/number_text.hpp"

namespace vc::io {

// A number of JSON, which has no infinity and no NaN: the shortest decimal
// that reads back to v, or null where v is not finite. Every JSON document the
// program writes takes its numbers from here (or from nlohmann's writer, which
// writes null for them too).
template <class Number>
std::string json_number(Number v) {
    return std::isfinite(v) ? core::shortest_text(v) : "null";
}

// One field of a CSV row, quoted where it holds a comma, a quote or a line end.
inline void append_csv(std::string& row, std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        row += text;
        return;
    }
    row += '"';
    for (const char c : text) {
        if (c == '"') row += '"';
        row += c;
    }
    row += '"';
}

// A JSON string of UTF-8 text.
inline std::string json_string(const std::string& utf8) {
    return nlohmann::json(utf8).dump();
}

}  // namespace vc::io
