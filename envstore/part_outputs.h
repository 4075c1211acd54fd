// The outputs of a run split into parts, saved one part at a time: every part of a run (each
// run in a process of its own, say) writes its members under the same output name, and each
// part's save adds its members to those the other parts saved before.
#pragma once
#include <string>
#include <vector>

namespace qor {

struct RSKCON;

// Decides how a save puts the output directory origin over destination, the directory of
// that output in the saved environment (output is the output's name, environment the saved
// environment's two-level name, for messages). When origin holds parts of a split run and
// destination holds other parts of the same run, kept gets the files of destination that the
// save keeps (those origin does not hold); otherwise kept stays empty and origin replaces
// destination whole. 0; 2 after 598/3277 when destination holds every part of origin already
// (the part is saved: destination stays as it is); or 1 after 598/3273 (destination holds
// parts of another run) or 598/3274 (destination holds another saving of one of origin's
// parts beside parts it does not hold).
[[nodiscard]] int part_output_files(RSKCON* con, const std::string& origin,
                                    const std::string& destination, const std::string& output,
                                    const std::string& environment, std::vector<std::string>* kept);

// True when the directory holds the members of a part of a split run.
bool holds_parts(const std::string& directory);
// True when both files can be read and hold the same bytes.
bool same_bytes(const std::string& one, const std::string& two);

}  // namespace qor
