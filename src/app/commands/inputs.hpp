// The files a command reads beside the layer models, read whole within their
// bounds and parsed by io: field data, a line file, a ranges file.
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>

#include "forward/ranges.hpp"
#include "io/field_data.hpp"
#include "io/line_file.hpp"

namespace vc::app {

// The field data of path (a CSV file, FILE.xlsx or FILE.xlsx:SHEET), or false
// with the failure named on err as "vescontour: PATH: TEXT" (and TEXT in
// *fault, where given).
bool read_field_data_file(const std::string& path, io::FieldData& out, std::FILE* err,
                          std::string* fault = nullptr);

// Why field data cannot stand beside a model: their spacings in M and the
// model's depths in FT, or the other way round ("PATH gives its spacings in
// FT, the model its depths in M"); none where they agree or either names no
// unit.
std::optional<std::string> unit_clash(const io::FieldData& data, const std::string& data_path,
                                      const std::string& model_unit);

// Reads and parses the line file at a host path, reading at most limit bytes
// and one more; throws LineFileError where it is none: a failed read as
// report names it ("File not found (error 53)"), a file above the limit
// naming its size, or the parser's fault.
io::LineFile read_line_file(const std::string& path, std::size_t limit = io::kLineFileLimit);

// The overlay of the ranges file at path, or false with the failure named on
// err as "vescontour: PATH: TEXT".
bool read_ranges_file(const std::string& path, forward::RangesOverlay& out, std::FILE* err);

}  // namespace vc::app
