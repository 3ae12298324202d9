/*
 * Unpacks one sheet of an xlsx workbook from memory and hands its rows, as arrays of text cells,
 * to a callback. read_xlsx_sheet calls read_sheet, which opens the zip through Book and follows
 * the relations: package to workbook, workbook to sheet and shared strings. The shared strings are
 * loaded before the sheet, since its cells refer to them by index. Errors travel inside as Failure
 * exceptions, which the entry function turns into a return code and a message. XML names are
 * compared without their namespace prefix throughout.
 */
#include "xlsx/xlsx_book.hpp"

#include <zip.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace vc::xlsx {

namespace {

// Columns beyond XFD are none of a sheet's.
constexpr std::size_t kColumns = 16384;

// Thrown by the helpers and by Book, and caught in read_xlsx_sheet, which copies the text into the
// caller's error buffer; the text is therefore worded for the user.
struct Failure {
    std::string text;
};

// The name of an element without its namespace prefix: producers write
// "row" or "x:row" alike.
std::string_view local(const pugi::xml_node& node) {
    const std::string_view name = node.name();
    // For "x:row" the colon is at 1 and the view starts at 2, giving "row". The view points into
    // the document's own memory, so it lives no longer than the document.
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The children of node whose local name is name.
std::vector<pugi::xml_node> children(const pugi::xml_node& node, std::string_view name) {
    // Direct children only, in document order. The nodes are handles into the document, which must
    // outlive the vector.
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node c : node.children()) {
        if (c.type() == pugi::node_element && local(c) == name) out.push_back(c);
    }
    return out;
}

pugi::xml_node child(const pugi::xml_node& node, std::string_view name) {
    for (pugi::xml_node c : node.children()) {
        if (c.type() == pugi::node_element && local(c) == name) return c;
    }
    // A null node, which pugixml lets callers query like any other: it has no children and no
    // text. Chained lookups therefore need no checks, and a missing element ends up as an empty
    // list or an empty string.
    return {};
}

// An attribute by its local name (r:id and id alike).
const char* attribute(const pugi::xml_node& node, std::string_view name) {
    for (pugi::xml_attribute a : node.attributes()) {
        std::string_view n = a.name();
        const std::size_t colon = n.find(':');
        if (colon != std::string_view::npos) n = n.substr(colon + 1);
        if (n == name) return a.value();
    }
    // An absent attribute and an empty one look alike to the callers, which test for emptiness
    // only.
    return "";
}

// Owns the open archive and unpacks its parts one at a time, each held to the same size limit. It
// cannot be copied, since both copies would discard the same archive.
class Book {
  public:
    Book(const char* bytes, std::size_t size, std::size_t limit) : limit_(limit) {
        zip_error_t error;
        zip_error_init(&error);
        // The 0 leaves ownership of the bytes with the caller: libzip reads them in place, so they
        // must outlive the Book.
        zip_source_t* source = zip_source_buffer_create(bytes, size, 0, &error);
        if (source) {
            zip_ = zip_open_from_source(source, ZIP_RDONLY, &error);
            // Opening takes over the source only when it succeeds; after a failure it is still
            // ours to free.
            if (!zip_) zip_source_free(source);
        }
        if (!zip_) {
            // The message belongs to the error object, so it is copied before zip_error_fini
            // releases it.
            const std::string why = zip_error_strerror(&error);
            zip_error_fini(&error);
            throw Failure{"not a workbook (a zip file of XML parts): " + why};
        }
        zip_error_fini(&error);
    }
    ~Book() { zip_discard(zip_); }
    Book(const Book&) = delete;
    Book& operator=(const Book&) = delete;

    // The part's XML, or an empty document when an optional part is absent.
    pugi::xml_document part(const std::string& name, bool needed) {
        pugi::xml_document doc;
        const zip_int64_t index = zip_name_locate(zip_, name.c_str(), 0);
        if (index < 0) {
            if (needed) throw Failure{"not a workbook: it has no part " + name};
            return doc;
        }
        const std::string too_large = "the part " + name + " unpacks to more than " +
                                      std::to_string(limit_) + " bytes, more than a part may";
        zip_stat_t st;
        // An early refusal that saves unpacking. The stated size counts only if libzip marks it
        // valid, and the loop below keeps the bound in either case.
        if (zip_stat_index(zip_, static_cast<zip_uint64_t>(index), 0, &st) == 0 &&
            (st.valid & ZIP_STAT_SIZE) && st.size > limit_) {
            throw Failure{too_large};
        }
        zip_file_t* f = zip_fopen_index(zip_, static_cast<zip_uint64_t>(index), 0);
        if (!f) throw Failure{"the part " + name + " cannot be read: " + zip_strerror(zip_)};
        // Read up to the bound whatever the header says its size is.
        std::string bytes;
        char buffer[65536];
        for (;;) {
            const zip_int64_t n = zip_fread(f, buffer, sizeof buffer);
            if (n < 0) {
                // Copied before closing, because the text belongs to the file handle.
                const std::string why = zip_file_strerror(f);
                zip_fclose(f);
                throw Failure{"the part " + name + " cannot be read: " + why};
            }
            if (n == 0) break;
            // A part of exactly the limit passes. With a limit of 100000, a chunk of 65536 and
            // then one of 34464 fit, and one byte more throws. The test comes before the append,
            // so the string never outgrows the limit.
            if (bytes.size() + static_cast<std::size_t>(n) > limit_) {
                zip_fclose(f);
                throw Failure{too_large};
            }
            bytes.append(buffer, static_cast<std::size_t>(n));
        }
        zip_fclose(f);
        // load_buffer copies the bytes, so the document stays valid once the local string is gone.
        const pugi::xml_parse_result parsed =
            doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_utf8);
        if (!parsed) {
            throw Failure{"the part " + name + " is not XML: " + parsed.description() +
                          " at byte " + std::to_string(parsed.offset)};
        }
        return doc;
    }

  private:
    zip_t* zip_ = nullptr;
    std::size_t limit_;
};

// A part named by a relation's target, which is relative to the folder of
// the part whose relation it is (dir, "xl/" say) or absolute.
std::string part_of(std::string_view target, const std::string& dir) {
    // Entries in the zip have no leading slash. With dir "xl/", both "/xl/worksheets/sheet1.xml"
    // and "worksheets/sheet1.xml" give "xl/worksheets/sheet1.xml".
    if (target.starts_with('/')) return std::string(target.substr(1));
    return dir + std::string(target);
}

// The text of a string item (<si> or <is>): its <t>, or its runs' <t>, but
// not its phonetic runs.
std::string string_item(const pugi::xml_node& si) {
    std::string out;
    for (pugi::xml_node c : si.children()) {
        if (c.type() != pugi::node_element) continue;
        if (local(c) == "t") {
            out += c.text().get();
        } else if (local(c) == "r") {
            for (const pugi::xml_node& t : children(c, "t")) out += t.text().get();
        }
    }
    return out;
}

// The column (0 for A) and row of a cell reference such as "B7"; false when
// it is none.
bool cell_place(std::string_view ref, std::size_t& column, long& row) {
    std::size_t i = 0, c = 0;
    while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z' && i < 3) {
        // Base 26 with digits from 1 to 26: "B" gives 2, "AA" gives 27, "XFD" gives 16384. Three
        // letters can reach 18278, hence the check against kColumns below; a fourth letter fails
        // as a digit.
        c = c * 26 + static_cast<std::size_t>(ref[i] - 'A' + 1);
        ++i;
    }
    if (i == 0 || c > kColumns || i == ref.size()) return false;
    long r = 0;
    for (; i < ref.size(); ++i) {
        // Testing r before it grows keeps it below 10485770, so a long run of digits cannot
        // overflow. The exact range is checked after the loop.
        if (ref[i] < '0' || ref[i] > '9' || r > 1048576) return false;
        r = r * 10 + (ref[i] - '0');
    }
    if (r < 1 || r > 1048576) return false;
    // The results are written only on success: "B7" gives column 1 and row 7.
    column = c - 1;
    row = r;
    return true;
}

// Cuts the text to fit and always ends it with a zero byte: with room for 8, "Soundings" becomes
// "Soundin". A room of 0 returns first, as room - 1 would wrap around.
void copy(const std::string& from, char* to, std::size_t room) {
    if (room == 0) return;
    const std::size_t n = std::min(from.size(), room - 1);
    std::memcpy(to, from.data(), n);
    to[n] = '\0';
}

// Reads as read_xlsx_sheet says; the sheet's name is written before the
// first row is handed over.
void read_sheet(const char* bytes, std::size_t size, const std::string& wanted, std::size_t limit,
                void* context, XlsxRow take, char* name_out, std::size_t name_size) {
    std::string name;
    Book book(bytes, size, limit);
    // The package's relations name the workbook's part (xl/workbook.xml
    // where Excel writes it); its own relations lie beside it in _rels.
    std::string workbook_part = "xl/workbook.xml";
    const pugi::xml_document package = book.part("_rels/.rels", false);
    for (const pugi::xml_node& r : children(child(package, "Relationships"), "Relationship")) {
        // Only the end of the type is compared, because the transitional and strict forms of the
        // format use different URIs before it.
        if (std::string_view(attribute(r, "Type")).ends_with("/officeDocument")) {
            workbook_part = part_of(attribute(r, "Target"), "");
            break;
        }
    }
    // For "xl/workbook.xml" dir is "xl/" and the relations are in "xl/_rels/workbook.xml.rels";
    // without a slash dir is empty.
    const std::size_t slash = workbook_part.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : workbook_part.substr(0, slash + 1);
    const pugi::xml_document workbook = book.part(workbook_part, true);
    const pugi::xml_document relations =
        book.part(dir + "_rels/" + workbook_part.substr(dir.size()) + ".rels", true);

    std::string id, names;
    const pugi::xml_node sheets = child(child(workbook, "workbook"), "sheets");
    for (const pugi::xml_node& s : children(sheets, "sheet")) {
        const std::string n = attribute(s, "name");
        names += (names.empty() ? "'" : ", '") + n + "'";
        // The first match wins, and an empty wanted takes the first sheet. The loop still runs on,
        // so that names lists every sheet for the message below.
        if (id.empty() && (wanted.empty() || n == wanted)) {
            id = attribute(s, "id");
            name = n;
            if (id.empty()) throw Failure{"the sheet '" + n + "' has no relation to its part"};
        }
    }
    if (id.empty()) {
        if (names.empty()) throw Failure{"the workbook has no sheet"};
        throw Failure{"the workbook has no sheet '" + wanted + "'; its sheets are " + names};
    }
    std::string sheet_part, strings_part;
    for (const pugi::xml_node& r : children(child(relations, "Relationships"), "Relationship")) {
        const std::string_view type = attribute(r, "Type");
        if (attribute(r, "Id") == id) sheet_part = part_of(attribute(r, "Target"), dir);
        // Found by type, not by id, since no sheet entry refers to it. A workbook without shared
        // strings leaves strings_part empty.
        if (type.ends_with("/sharedStrings")) strings_part = part_of(attribute(r, "Target"), dir);
    }
    if (sheet_part.empty()) throw Failure{"the sheet '" + name + "' has no part"};
    copy(name, name_out, name_size);

    std::vector<std::string> strings;
    if (!strings_part.empty()) {
        const pugi::xml_document sst = book.part(strings_part, false);
        for (const pugi::xml_node& si : children(child(sst, "sst"), "si")) {
            strings.push_back(string_item(si));
        }
    }

    // The whole sheet is parsed before the first row goes out, so malformed XML yields no rows,
    // while a bad row or cell is reported after the rows above it were handed over.
    const pugi::xml_document sheet = book.part(sheet_part, true);
    const pugi::xml_node data = child(child(sheet, "worksheet"), "sheetData");
    long row_number = 0;
    std::vector<std::string> texts;
    std::vector<XlsxCell> cells;
    for (const pugi::xml_node& row : children(data, "row")) {
        const std::string_view r = attribute(row, "r");
        // A row without a number follows the one before it.
        long at = row_number + 1;
        if (!r.empty()) {
            std::size_t column;
            // The "A" turns a bare row number into a cell reference, so "7" is read as "A7" with
            // the same range check; the column is not used.
            if (!cell_place("A" + std::string(r), column, at)) {
                throw Failure{"the sheet '" + name + "' has a row numbered '" + std::string(r) +
                              "'"};
            }
        }
        // Row numbers must strictly increase, so a repeated row is refused as well.
        if (at <= row_number) {
            throw Failure{"the sheet '" + name + "' has row " + std::to_string(at) + " after row " +
                          std::to_string(row_number)};
        }
        row_number = at;
        texts.clear();
        std::size_t next = 0;  // the column of a cell without a reference
        bool any = false;
        for (const pugi::xml_node& c : children(row, "c")) {
            std::size_t column = next;
            long cell_row = row_number;
            if (const std::string_view ref = attribute(c, "r"); !ref.empty()) {
                if (!cell_place(ref, column, cell_row) || cell_row != row_number) {
                    throw Failure{"the sheet '" + name + "' has a cell '" + std::string(ref) +
                                  "' in row " + std::to_string(row_number)};
                }
            }
            // cell_place already bounds a column that was given; this catches cells without a
            // reference that run on past the last column.
            if (column >= kColumns) throw Failure{"the sheet '" + name + "' is too wide"};
            next = column + 1;
            const std::string_view type = attribute(c, "t");
            std::string text;
            if (type == "inlineStr") {
                text = string_item(child(c, "is"));
            } else {
                // Types other than inline and shared strings keep the text of <v> as stored, so a
                // formula gives its saved result.
                text = child(c, "v").text().get();
                if (type == "s") {
                    char* end = nullptr;
                    const unsigned long k = std::strtoul(text.c_str(), &end, 10);
                    // Refuses an empty index, trailing characters and anything past the table;
                    // "-1" wraps to a huge value and fails the last test.
                    if (text.empty() || *end != '\0' || k >= strings.size()) {
                        throw Failure{"the sheet '" + name + "' refers to a shared string " + text +
                                      " that the workbook does not have"};
                    }
                    text = strings[k];
                }
            }
            // Skipped columns become empty texts: cells in B and D only give four texts, with A
            // and C empty.
            if (texts.size() <= column) texts.resize(column + 1);
            any = any || !text.empty();
            texts[column] = std::move(text);
        }
        // A row with no text is not handed over, but row_number has moved on, so later rows keep
        // their numbers.
        if (!any) continue;
        cells.clear();
        // Built only once texts is complete, since a resize can move the strings. The pointers
        // hold during the call to take and no longer, as the next row clears texts.
        for (const std::string& t : texts) cells.push_back({t.data(), t.size()});
        // A callback that returns 0 ends the reading early, which counts as success.
        if (take(context, row_number, cells.data(), cells.size()) == 0) return;
    }
}

}  // namespace

// Returns 0 on success and 1 on failure, with error filled only on failure. A null sheet means the
// first one. The name starts out empty and stays so if the sheet is not found; rows handed over
// before a failure are not taken back.
int read_xlsx_sheet(const char* bytes, std::size_t size, const char* sheet, std::size_t part_limit,
                    void* context, XlsxRow row, char* name, std::size_t name_size,
                    XlsxError* error) {
    if (name_size != 0) name[0] = '\0';
    try {
        read_sheet(bytes, size, sheet ? sheet : "", part_limit, context, row, name, name_size);
        return 0;
    } catch (const Failure& f) {
        copy(f.text, error->text, sizeof error->text);
    } catch (const std::bad_alloc&) {
        copy("out of memory", error->text, sizeof error->text);
    }
    return 1;
}

}  // namespace vc::xlsx
