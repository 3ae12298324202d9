// The loop of the batch commands: each layer-model file read as a sounding,
// what the reading noticed and a failure named on standard error, and the run
// going on with the next file.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/sounding.hpp"

namespace vc::app {

// Called for each file that reads; returns false when the output failed, which
// ends the run.
using SoundingRead = std::function<bool(const std::string& path, const core::Sounding& s)>;
// Called for each file that fails, after it is named on standard error.
using SoundingFailed = std::function<void(const std::string& path, int number)>;

// Reads each file in turn. Its notes go to err, one line "FILE:LINE: note"
// each; a failure, a run-time error or running out of memory (14, Out of
// string space), is named there as "vescontour: FILE: TEXT (error N)".
// Returns 0 when every file was read, 1 otherwise.
int run_batch(const std::vector<std::string>& paths, std::FILE* err, const SoundingRead& read,
              const SoundingFailed& failed = {});

// One file read as run_batch reads each, its notes and its failure named on
// err the same way (then failed called): the sounding, or nothing when it
// failed.
std::optional<core::Sounding> read_sounding(const std::string& path, std::FILE* err,
                                            const SoundingFailed& failed = {});

// Whether out, the standard output of command ("report"), is one of the
// files (`report a.lyr >> a.lyr` would add the report to it): if so, the
// usage error naming both is on err.
bool output_on_a_file(const char* command, const std::vector<std::string>& paths, std::FILE* out,
                      std::FILE* err);

}  // namespace vc::app
