// What a reading of a layer-model file noticed that the file format lets pass
// without an error, for the writer of the file to see.
#pragma once

#include <string>
#include <vector>

namespace vc::core {

struct ReadNote {
    int line;          // 1-based line of the file the note is about
    std::string text;  // what was read, and what the writer probably meant
};

using ReadNotes = std::vector<ReadNote>;

}  // namespace vc::core
