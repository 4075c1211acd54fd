// What the conversion of environments shares with the import: the test of the version-6
// library engine.
#pragma once

namespace qor {

// Whether a library engine (8 characters) is the version-6 one: "V6" in any case.
inline bool is_v6_engine(const char* engine) {
  return (engine[0] == 'V' || engine[0] == 'v') && engine[1] == '6';
}

}  // namespace qor
