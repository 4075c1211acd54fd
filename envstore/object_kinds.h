// Object kinds of an environment and the catalog entry type that holds the saved list of each
// kind (RSKCATENTRIES: 41 rows by kind).
#pragma once

namespace qor {

constexpr int kObjectKinds = 41;
constexpr int kObjEnvironmentInfo = 11;  // entry INHERIT of an environment's catalog

// The entry types, 8 characters blank padded and a NUL, by kind.
extern const char RSKCATENTRIES[kObjectKinds][9];

// The entry type of a kind into type (8 bytes, not terminated): 0, or 1 with eight blanks for a
// kind outside 0..40.
int rssobex(int kind, char* type);

}  // namespace qor
