// A sounding's field data, as a table with a header: the spacing (AB/2, or a
// for Wenner), optionally MN/2 (each row its own), the apparent resistivity,
// optionally its relative error; or, where the apparent resistivity is empty
// or missing, the readings V and I from which rhoa = K V / I,
// K = pi (L^2 - b^2) / (2 b).
//
// The table is a CSV file as an instrument or a spreadsheet writes it (the
// delimiter found from the header line: a comma, a semicolon, a tab or runs
// of blanks; a decimal comma where the delimiter is no comma; a byte-order
// mark and CR LF passed over), or the first sheet of an .xlsx workbook (or
// FILE.xlsx:SHEET). Header names are matched without regard to case, blanks,
// "_" and ".": "AB/2 (m)", "ab_2", "Rho_a (Ohm.m)", "Ra", "app. res.", "MN/2",
// "V (mV)", "I (mA)"; a unit in () or [] after a name is used, and one the
// program does not know is an error. Other columns are passed over.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "forward/response.hpp"

namespace vc::io {

struct FieldReading {
    forward::Electrodes electrodes;
    double rhoa = 0.0;
    double error = 0.0;  // relative (0.03 for 3 %); 0 when not given
    std::string where;   // where it stands: "line 6", or a workbook's "sheet 'Data', cell A7"
};

struct FieldData {
    bool wenner = false;  // the spacing was a (electrodes hold L = 1.5 a, b = 0.5 a)
    std::string unit;     // of the spacings, "M" or "FT" as the header says, or empty
    std::vector<FieldReading> readings;
};

// What is wrong with field data, naming where it lies: "line 6: the ...", a
// workbook's "sheet 'Data', cell B7: ...", or the whole file ("no readings
// below the header").
struct FieldDataError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The bounds of a field-data file: a sounding has at most a few hundred
// readings.
constexpr std::size_t kFieldDataLimit = std::size_t{1} << 20;  // bytes of a CSV file
constexpr std::size_t kFieldReadingLimit = 10000;

// Every number of a reading lies within these in magnitude (0 aside, where 0
// means something): beyond them no instrument reads, and inside them every
// ratio and square the misfit and the inversion take stays finite.
constexpr double kSmallestReading = 1e-30, kLargestReading = 1e30;

// The field data as a table is read: the header, then each row, each with
// the place of a field for messages ("line 6", "cell B7"); false once the
// table is found wrong (finish then says why).
class FieldTable {
  public:
    using Place = std::function<std::string(std::size_t column)>;

    explicit FieldTable(bool decimal_comma = false) : decimal_comma_(decimal_comma) {}
    bool header(const std::vector<std::string>& names, const Place& where);
    bool row(const std::vector<std::string>& fields, const Place& where);
    // The readings; throws FieldDataError with the first fault (an empty
    // table is one).
    FieldData finish();

  private:
    struct Column {
        int at = -1;
        double per = 1.0;  // of the header's unit in the program's own
    };
    // A row being read: its fields and the place of each.
    struct Row {
        const std::vector<std::string>& fields;
        const Place& where;
    };
    bool fail(std::string error);
    // Whether the header's columns make a table of readings.
    bool columns_fit(const Place& where, const std::string (&spacing_unit)[2]);
    static const std::string& field(const Row& r, const Column& c);
    // Whether the row gives the column (its field not blank).
    static bool given(const Row& r, const Column& c);
    // The number of a field the row must give, as written (in the header's unit).
    bool value(const Row& r, const Column& c, std::optional<double>& v);
    // The reading's apparent resistivity: the row's rhoa, or K V / I.
    bool resistivity(const Row& r, FieldReading& reading);

    bool decimal_comma_;
    bool seen_header_ = false;
    std::vector<std::string> names_;
    Column ab2_, a_, mn2_, rhoa_, error_, v_, i_;
    FieldData out_;
    std::string fault_;  // the first, once the table is found wrong
};

// A CSV file's field data; throws FieldDataError where it is none.
FieldData parse_field_data(std::string_view bytes);

}  // namespace vc::io
