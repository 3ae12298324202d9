// The records of a CSV file (RFC 4180, libcsv in strict mode), one at a time,
// each with the line of the file it begins on; a spreadsheet's byte-order
// mark is skipped. Besides the comma, the delimiter may be a semicolon, a
// tab or a run of blanks (what spreadsheets and instruments export).
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vc::io {

// A run of blanks between fields, as the delimiter.
constexpr char kBlankRuns = ' ';

// The delimiter of a table whose header is the first line of bytes: a tab
// where the line holds one outside quotes, else a semicolon, else a comma,
// else a run of blanks where it has one, else a comma.
char csv_delimiter_of(std::string_view bytes);

// The bytes with a leading UTF-8 byte-order mark taken off.
std::string_view without_byte_order_mark(std::string_view bytes);

// Called for each record with its fields and the line (from 1) where it
// begins; returning false stops the reading there. Blank lines are no
// records.
using CsvRow = std::function<bool(std::vector<std::string>& fields, int line)>;

// What stops the reading of bytes that are not good CSV: the line (from 1)
// where the fault lies, and what() as "line N: a stray quote (...)".
struct CsvError : std::runtime_error {
    int line;
    CsvError(int at, const std::string& reason)
        : std::runtime_error("line " + std::to_string(at) + ": " + reason), line(at) {}
};

// Reads the records of bytes in turn; throws CsvError where the text is not
// good CSV (the records before the fault have been handed to row).
void read_csv_rows(std::string_view bytes, char delimiter, const CsvRow& row);

}  // namespace vc::io
