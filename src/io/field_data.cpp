#include "io/field_data.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

#include "core/text.hpp"
#include "io/csv.hpp"

namespace vc::io {

using namespace vc::core;
using namespace vc::forward;

namespace {

// A field's number, blanks around it passed over; with decimal_comma, one
// comma and no point reads as the point. Nothing for any other text; a number
// beyond the range of double is the largest double (outside every reading).
std::optional<double> number(std::string_view field, bool decimal_comma) {
    const std::size_t first = field.find_first_not_of(" \t");
    if (first == std::string_view::npos) return std::nullopt;
    field = field.substr(first, field.find_last_not_of(" \t") - first + 1);
    std::string text(field);
    if (decimal_comma && std::count(text.begin(), text.end(), ',') == 1 &&
        text.find('.') == std::string::npos) {
        text[text.find(',')] = '.';
    }
    double v = 0.0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, v);
    if (ptr != end) return std::nullopt;
    if (ec == std::errc::result_out_of_range) return std::numeric_limits<double>::max();
    if (ec != std::errc() || !std::isfinite(v)) return std::nullopt;
    return v;
}

bool within_readings(double v) {
    return std::fabs(v) >= kSmallestReading && std::fabs(v) <= kLargestReading;
}

// A header name as it is matched: in lower case, without blanks, "_" and
// ".", and without a unit in () or [] at its end, which is given apart.
struct Heading {
    std::string key;
    std::string unit;  // as written, blanks around it dropped; empty when none
};

Heading heading_of(std::string_view name) {
    Heading h;
    std::size_t end = name.find_last_not_of(" \t");
    if (end != std::string_view::npos && (name[end] == ')' || name[end] == ']')) {
        const char open = name[end] == ')' ? '(' : '[';
        const std::size_t at = name.rfind(open, end);
        if (at != std::string_view::npos && at != 0) {
            std::string_view unit = name.substr(at + 1, end - at - 1);
            const std::size_t b = unit.find_first_not_of(" \t");
            h.unit = b == std::string_view::npos
                         ? std::string()
                         : std::string(unit.substr(b, unit.find_last_not_of(" \t") - b + 1));
            name = name.substr(0, at);
        }
    }
    for (const char c : name) {
        if (c == ' ' || c == '\t' || c == '_' || c == '.') continue;
        h.key += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return h;
}

// A unit as it is matched: in lower case, the ohm sign as "ohm" and the micro
// sign as "u", without blanks, points, dots, hyphens and stars.
std::string unit_key(std::string_view unit) {
    std::string out;
    for (std::size_t i = 0; i < unit.size(); ++i) {
        const std::string_view rest = unit.substr(i);
        if (rest.starts_with("\xCE\xA9") || rest.starts_with("\xE2\x84\xA6")) {  // Ω, Ω (ohm sign)
            out += "ohm";
            i += rest.starts_with("\xCE\xA9") ? 1 : 2;
        } else if (rest.starts_with("\xC2\xB5") || rest.starts_with("\xCE\xBC")) {  // µ, μ
            out += 'u';
            ++i;
        } else if (rest.starts_with("\xC2\xB7")) {  // the middle dot
            ++i;
        } else if (rest.starts_with("\xE2\x8B\x85")) {  // the dot operator
            i += 2;
        } else if (const char c = unit[i]; c != ' ' && c != '.' && c != '-' && c != '*') {
            out += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        }
    }
    return out;
}

struct Unit {
    const char* key;
    double per;        // how many of the unit make the program's own (1000 mV a volt)
    const char* name;  // the program's name of it, where it keeps one
};

// The units each kind of column takes.
constexpr Unit kSpacingUnits[] = {{"m", 1, "M"},      {"metre", 1, "M"},  {"meter", 1, "M"},
                                  {"metres", 1, "M"}, {"meters", 1, "M"}, {"ft", 1, "FT"},
                                  {"feet", 1, "FT"}};
constexpr Unit kResistivityUnits[] = {{"ohmm", 1, ""}, {"ohmmetre", 1, ""}, {"ohmmeter", 1, ""}};
constexpr Unit kVoltageUnits[] = {{"v", 1, ""}, {"mv", 1e3, ""}, {"uv", 1e6, ""}};
constexpr Unit kCurrentUnits[] = {{"a", 1, ""}, {"ma", 1e3, ""}, {"ua", 1e6, ""}};
constexpr Unit kErrorUnits[] = {{"%", 100, ""}};

// The names of the columns, as matched; the first of each is how messages call it.
struct Known {
    const char* names[6];
    const char* shown;            // in messages
    std::span<const Unit> units;  // empty: no unit
    const char* taken;            // the units, as messages list them
};

std::string quoted(std::string_view text) {
    return "'" + shown_text(text_prefix(text)) + "'";
}

// The names a header has, as messages list them: the first ten of them.
std::string names_listed(const std::vector<std::string>& names) {
    std::string found;
    std::size_t listed = 0, more = 0;
    for (const std::string& n : names) {
        if (n.find_first_not_of(" \t") == std::string::npos) continue;
        if (listed == 10) {
            ++more;
            continue;
        }
        found += (found.empty() ? "" : ", ") + quoted(n);
        ++listed;
    }
    if (more != 0) found += " and " + std::to_string(more) + " more";
    if (found.empty()) found = "none";
    return found;
}

}  // namespace

bool FieldTable::fail(std::string error) {
    if (fault_.empty()) fault_ = std::move(error);
    return false;
}

bool FieldTable::header(const std::vector<std::string>& names, const Place& where) {
    seen_header_ = true;
    names_ = names;
    const Known spacing{{"ab2", "ab/2"}, "AB/2", kSpacingUnits, "m or ft"};
    const Known wenner{{"a"}, "a", kSpacingUnits, "m or ft"};
    const Known mn2{{"mn2", "mn/2"}, "MN/2", kSpacingUnits, "m or ft"};
    const Known rhoa{{"rhoa", "ra", "appres", "rhoapp", "apparentresistivity",
                      "\xCF\x81"
                      "a"},
                     "rhoa",
                     kResistivityUnits,
                     "ohm.m"};
    const Known error{{"error", "err"}, "error", kErrorUnits, "% (or none, for a fraction)"};
    const Known v{{"v", "voltage", "dv", "deltav"}, "V", kVoltageUnits, "V, mV or uV"};
    const Known i{{"i", "current"}, "I", kCurrentUnits, "A, mA or uA"};
    const std::pair<const Known*, Column*> columns[] = {
        {&spacing, &ab2_}, {&wenner, &a_}, {&mn2, &mn2_}, {&rhoa, &rhoa_},
        {&error, &error_}, {&v, &v_},      {&i, &i_}};
    std::string spacing_unit[2];  // of AB/2 or a, and of MN/2
    for (std::size_t k = 0; k < names.size(); ++k) {
        const Heading h = heading_of(names[k]);
        for (const auto& [known, column] : columns) {
            if (std::find_if(std::begin(known->names), std::end(known->names), [&](const char* n) {
                    return n != nullptr && h.key == n;
                }) == std::end(known->names)) {
                continue;
            }
            if (column->at >= 0) {
                return fail(where(k) + ": the header names " + known->shown + " twice, as " +
                            quoted(names[static_cast<std::size_t>(column->at)]) + " and " +
                            quoted(names[k]));
            }
            column->at = static_cast<int>(k);
            if (h.unit.empty()) break;
            const std::string key = unit_key(h.unit);
            const auto unit = std::find_if(known->units.begin(), known->units.end(),
                                           [&](const Unit& u) { return key == u.key; });
            if (unit == known->units.end()) {
                return fail(where(k) + ": the unit " + quoted(h.unit) + " of " + known->shown +
                            " is not one this program knows; it takes " + known->taken);
            }
            column->per = unit->per;
            if (column == &mn2_) {
                spacing_unit[1] = unit->name;
            } else if (column == &ab2_ || column == &a_) {
                spacing_unit[0] = unit->name;
            }
            break;
        }
    }
    out_.wenner = a_.at >= 0;
    return columns_fit(where, spacing_unit);
}

bool FieldTable::columns_fit(const Place& where, const std::string (&spacing_unit)[2]) {
    const std::vector<std::string>& names = names_;
    const std::string found = names_listed(names);
    if (ab2_.at >= 0 && a_.at >= 0) {
        return fail(where(0) + ": the header names both AB/2 (Schlumberger), as " +
                    quoted(names[static_cast<std::size_t>(ab2_.at)]) + ", and a (Wenner), as " +
                    quoted(names[static_cast<std::size_t>(a_.at)]) +
                    "; keep the one the readings were taken with");
    }
    if (ab2_.at < 0 && a_.at < 0) {
        return fail(where(0) + ": the header has no column of the spacing; it names " + found +
                    ", and the spacing is ab2 or AB/2 (Schlumberger) or a (Wenner)");
    }
    if (rhoa_.at < 0 && (v_.at < 0 || i_.at < 0)) {
        return fail(where(0) + ": the header has no column of the apparent resistivity; it names " +
                    found +
                    ", and the apparent resistivity is rhoa, Rho_a, Ra or app. res., or V and I "
                    "for the readings");
    }
    if (out_.wenner && mn2_.at >= 0) {
        return fail(where(0) +
                    ": the header names both a (Wenner) and MN/2; Wenner's MN/2 is a / 2");
    }
    if (!spacing_unit[0].empty() && !spacing_unit[1].empty() &&
        spacing_unit[0] != spacing_unit[1]) {
        return fail(where(0) + ": the header gives AB/2 in " + spacing_unit[0] + " and MN/2 in " +
                    spacing_unit[1] + "; give both in one unit");
    }
    out_.unit = !spacing_unit[0].empty() ? spacing_unit[0] : spacing_unit[1];
    return true;
}

const std::string& FieldTable::field(const Row& r, const Column& c) {
    return r.fields[static_cast<std::size_t>(c.at)];
}

bool FieldTable::given(const Row& r, const Column& c) {
    return c.at >= 0 && field(r, c).find_first_not_of(" \t") != std::string::npos;
}

bool FieldTable::value(const Row& r, const Column& c, std::optional<double>& v) {
    v = number(field(r, c), decimal_comma_);
    const std::size_t k = static_cast<std::size_t>(c.at);
    const std::string shown =
        "the " + shown_text(text_prefix(names_[k])) + " " + quoted(field(r, c));
    if (!v) return fail(r.where(k) + ": " + shown + " is not a number");
    if (*v != 0 && !within_readings(*v)) {
        return fail(r.where(k) + ": " + shown +
                    " is outside the range of a reading, 1e-30 to 1e30 in size");
    }
    return true;
}

bool FieldTable::row(const std::vector<std::string>& fields, const Place& where) {
    if (!fault_.empty()) return false;
    if (fields.size() != names_.size()) {
        return fail(where(0) + ": wants " + std::to_string(names_.size()) + " fields, not " +
                    std::to_string(fields.size()));
    }
    if (out_.readings.size() == kFieldReadingLimit) {
        return fail(where(0) + ": more than " + std::to_string(kFieldReadingLimit) +
                    " readings, more than a sounding may have");
    }
    const Row r{fields, where};
    FieldReading reading;
    const Column& spacing_column = out_.wenner ? a_ : ab2_;
    const std::size_t spacing_at = static_cast<std::size_t>(spacing_column.at);
    std::optional<double> spacing;
    if (!value(r, spacing_column, spacing)) return false;
    reading.where = where(spacing_at);
    if (!(*spacing > 0.0)) {
        return fail(where(spacing_at) + ": the spacing " + quoted(field(r, spacing_column)) +
                    " is not above 0");
    }
    reading.electrodes = out_.wenner ? wenner_electrodes(*spacing) : Electrodes{*spacing, 0.0};
    if (given(r, mn2_)) {
        std::optional<double> mn2;
        if (!value(r, mn2_, mn2)) return false;
        if (!(*mn2 >= 0.0 && *mn2 < *spacing)) {
            return fail(where(static_cast<std::size_t>(mn2_.at)) + ": MN/2 " +
                        quoted(field(r, mn2_)) + " is not from 0 up to below AB/2 " +
                        quoted(field(r, ab2_)));
        }
        reading.electrodes.mn2 = *mn2;
    }
    if (!resistivity(r, reading)) return false;
    if (given(r, error_)) {
        std::optional<double> error;
        if (!value(r, error_, error)) return false;
        if (!(*error >= 0.0)) {
            return fail(where(static_cast<std::size_t>(error_.at)) + ": the error " +
                        quoted(field(r, error_)) + " is below 0");
        }
        reading.error = *error / error_.per;
    }
    out_.readings.push_back(reading);
    return true;
}

bool FieldTable::resistivity(const Row& r, FieldReading& reading) {
    const Place& where = r.where;
    if (given(r, rhoa_)) {
        std::optional<double> rhoa;
        if (!value(r, rhoa_, rhoa)) return false;
        reading.rhoa = *rhoa;
    } else if (v_.at >= 0 && i_.at >= 0) {
        std::optional<double> v, i;
        if (!value(r, v_, v) || !value(r, i_, i)) return false;
        const double L = reading.electrodes.ab2;
        const double b = reading.electrodes.mn2;
        if (b == 0.0) return fail(where(0) + ": V and I need the row's MN/2");
        if (*i == 0.0) return fail(where(static_cast<std::size_t>(i_.at)) + ": the current I is 0");
        reading.rhoa = std::numbers::pi * (L - b) * (L + b) / (2.0 * b) * *v / *i;
        // V in mV over I in mA is V over I as it stands.
        if (v_.per != i_.per) reading.rhoa *= i_.per / v_.per;
    } else {
        return fail(where(0) + ": gives neither rhoa nor V and I");
    }
    if (!(std::isfinite(reading.rhoa) && reading.rhoa > 0.0)) {
        return fail(where(given(r, rhoa_) ? static_cast<std::size_t>(rhoa_.at) : 0) +
                    ": the apparent resistivity is not above 0");
    }
    if (!within_readings(reading.rhoa)) {
        return fail(where(0) +
                    ": the apparent resistivity from V and I is outside the range of a "
                    "reading, 1e-30 to 1e30");
    }
    return true;
}

FieldData FieldTable::finish() {
    if (!fault_.empty()) throw FieldDataError(fault_);
    if (!seen_header_) {
        throw FieldDataError(
            "empty; it needs a header with ab2 (or a, for Wenner) and rhoa (or V and I)");
    }
    if (out_.readings.empty()) throw FieldDataError("no readings below the header");
    return std::move(out_);
}

FieldData parse_field_data(std::string_view bytes) {
    const char delimiter = csv_delimiter_of(bytes);
    FieldTable table(delimiter != ',');
    bool first = true;
    try {
        read_csv_rows(bytes, delimiter, [&](std::vector<std::string>& fields, int line) {
            const auto where = [line](std::size_t) { return "line " + std::to_string(line); };
            if (first) {
                first = false;
                // "AB/2 (m)" in a table of blank runs: the unit joins its name.
                if (delimiter == kBlankRuns) {
                    std::vector<std::string> joined;
                    for (std::string& f : fields) {
                        if (!joined.empty() && (f.starts_with('(') || f.starts_with('['))) {
                            joined.back() += " " + f;
                        } else {
                            joined.push_back(std::move(f));
                        }
                    }
                    fields = std::move(joined);
                }
                return table.header(fields, where);
            }
            return table.row(fields, where);
        });
    } catch (const CsvError& e) {
        throw FieldDataError(std::string("not a CSV file: ") + e.what());
    }
    return table.finish();
}

}  // namespace vc::io
