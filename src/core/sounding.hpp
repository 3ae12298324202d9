// One sounding from its file to its picks, as every command sees it.
#pragma once

#include <cstdint>
#include <string>

#include "core/byte_source.hpp"
#include "core/contours.hpp"
#include "core/layer_model.hpp"
#include "core/profile.hpp"
#include "core/read_notes.hpp"

namespace vc::core {

// The records of one sounding. A run keeps one and each sounding overwrites
// the one before (entries above a count keep an earlier, longer record's
// values, as the reader and the walk rely on).
struct Sounding {
    LayerModel model;
    Profile profile;
    PickList picks;

    // The depth of the profile's last point, printed at the foot of the report.
    float last_depth() const { return profile.depth(profile.count); }
};

// Reads the file open under number into s.model (closing it), builds the
// profile and picks it against the levels. Failures are raised. With notes,
// what the reading noticed is appended there (also when a failure follows).
void process_sounding(OpenFiles& files, std::int16_t number, const ContourLevels& levels,
                      Sounding& s, ReadNotes* notes = nullptr);

// The bytes the printer receives for the sounding's report.
std::string report_bytes(const Sounding& s);

}  // namespace vc::core
