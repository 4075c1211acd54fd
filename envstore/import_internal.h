// What the conversion of environments shares with the import: the test of the version-6
// library engine and the builds its portfolio files need.
#pragma once

namespace qor {

struct RSKCON;

// The variable and instrument-type builds of an open import's source, which the records of
// its version-6 portfolio files need to be read; run once per import. 0, or 1 when no import
// is open or a build fails.
[[nodiscard]] int build_v6_source(RSKCON* con);

// Whether a library engine (8 characters) is the version-6 one: "V6" in any case.
inline bool is_v6_engine(const char* engine) {
  return (engine[0] == 'V' || engine[0] == 'v') && engine[1] == '6';
}

}  // namespace qor
