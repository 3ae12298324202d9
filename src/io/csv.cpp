#include "io/csv.hpp"

#include <csv.h>

#include <cstring>
#include <memory>
#include <new>

namespace vc::io {

namespace {

struct Collect {
    const CsvRow* row;
    bool blank_runs;  // empty unquoted fields are the blanks between fields
    std::vector<std::string> fields;
    int line = 1;      // the line being fed to the parser
    int row_line = 0;  // where the record being read began, or 0 before its first character
    bool stopped = false;
};

void on_field(void* text, std::size_t length, void* data) {
    Collect& c = *static_cast<Collect*>(data);
    if (c.stopped) return;
    if (text == nullptr) {
        if (c.blank_runs) return;
        c.fields.emplace_back();
        return;
    }
    c.fields.emplace_back(static_cast<const char*>(text), length);
}

void on_row(int, void* data) {
    Collect& c = *static_cast<Collect*>(data);
    const int line = c.row_line != 0 ? c.row_line : c.line;
    c.row_line = 0;
    if (c.stopped) return;
    // A line of blanks between runs-of-blank fields holds no field.
    if (!c.fields.empty() && !(*c.row)(c.fields, line)) c.stopped = true;
    c.fields.clear();
}

bool blank(std::string_view chunk) {
    return chunk.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

}  // namespace

std::string_view without_byte_order_mark(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    return bytes;
}

char csv_delimiter_of(std::string_view bytes) {
    bytes = without_byte_order_mark(bytes);
    bool quoted = false, tab = false, semicolon = false, comma = false, blanks = false;
    bool text = false;  // a character of a field before the blank
    for (const char c : bytes) {
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        if (c == '\r' || c == '\n') break;
        tab = tab || c == '\t';
        semicolon = semicolon || c == ';';
        comma = comma || c == ',';
        blanks = blanks || (c == ' ' && text);
        text = c != ' ';
    }
    return tab ? '\t' : semicolon ? ';' : comma ? ',' : blanks ? kBlankRuns : ',';
}

void read_csv_rows(std::string_view bytes, char delimiter, const CsvRow& row) {
    bytes = without_byte_order_mark(bytes);
    Collect c{&row, delimiter == kBlankRuns, {}};
    csv_parser parser;
    if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI | CSV_EMPTY_IS_NULL) != 0) {
        throw std::bad_alloc();
    }
    // Freed however the reading ends, a row's own exception among them.
    const std::unique_ptr<csv_parser, void (*)(csv_parser*)> freed(&parser, csv_free);
    csv_set_delim(&parser, static_cast<unsigned char>(delimiter));
    bool whole = true;
    // Fed a line at a time, so that each record knows its line.
    while (!bytes.empty() && !c.stopped) {
        std::size_t end = bytes.find_first_of("\r\n");
        end = end == std::string_view::npos ? bytes.size()
              : bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n' ? end + 2
                                                                                       : end + 1;
        const std::string_view chunk = bytes.substr(0, end);
        if (c.row_line == 0 && !blank(chunk)) c.row_line = c.line;
        if (csv_parse(&parser, chunk.data(), chunk.size(), on_field, on_row, &c) != chunk.size()) {
            whole = false;
            break;
        }
        bytes.remove_prefix(end);
        const char last = chunk.back();
        if (last == '\n' || last == '\r') ++c.line;
    }
    if (c.stopped || (whole && csv_fini(&parser, on_field, on_row, &c) == 0)) return;
    // A stray quote is on the line being read; a quote not closed, on the
    // line where its record began.
    const int line = whole && c.row_line != 0 ? c.row_line : c.line;
    if (csv_error(&parser) != CSV_EPARSE) throw CsvError(line, csv_strerror(csv_error(&parser)));
    if (whole) throw CsvError(line, "a quote is not closed");
    throw CsvError(line,
                   "a stray quote (a field with a quote in it is quoted, its quotes doubled)");
}

}  // namespace vc::io
