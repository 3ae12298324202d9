// The layered-earth model of one sounding, the reader of its .lyr file and
// the writer of one.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "core/byte_source.hpp"
#include "core/read_notes.hpp"
#include "core/real_array.hpp"

namespace vc::core {

class LayerModel {
  public:
    std::string title;
    std::string unit;
    std::int16_t layer_count = 0;

    // Bottom depth and resistivity of layer i. Entry 0 and entries never
    // written are 0; entries above the count keep an earlier model's values.
    float bottom_depth(int i) const { return depths_(i); }
    float resistivity(int i) const { return resistivities_(i); }
    void set_bottom_depth(int i, float v) { depths_.set(i, v); }
    void set_resistivity(int i, float v) { resistivities_.set(i, v); }

  private:
    RealArray depths_;
    RealArray resistivities_;
};

// The conversion of one numeric field's characters (tabs and stray line feeds
// already removed) as the reader stores them. Raises 6 where the value does
// not fit.
float field_to_single(std::string_view field);
std::int16_t field_to_count(std::string_view field);

// Runs one read group: the title, the unit, the count, or one layer's pair.
// The driver passes a runner that can repeat a group after a recoverable
// failure; the default runs it once.
using GroupRunner = std::function<void(const std::function<void()>& group)>;

// Reads the file open under file_number into model and closes it. Every group
// looks the file up anew: no open file under the number raises 52. Numeric
// fields are converted as they stream in; a title or unit longer than 1 MiB
// raises 14, so that no input takes more memory than that. A UTF-8
// byte-order mark at the first byte (an editor's) is no part of the title.
// With notes, what the format lets pass without an error is noted there, by
// line (also when a failure follows); to find lines after the last counted
// layer the reader then looks past it, which changes nothing that it reads.
void read_layer_model(OpenFiles& files, std::int16_t file_number, LayerModel& model,
                      const GroupRunner& run = {}, ReadNotes* notes = nullptr);

// The bytes of a model file: the title and the unit, each quoted where the
// reader would otherwise cut or trim it (a double quote, which no field can
// hold, becomes '), the count of layers, then each layer's bottom depth and
// resistivity at nine significant digits, every line ended by CR LF. The
// title and unit are given as the file holds them (PC bytes).
std::string write_layer_model(std::span<const double> depths, std::span<const double> resistivity,
                              std::string_view title, std::string_view unit);

}  // namespace vc::core
