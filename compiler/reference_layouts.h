// The reference structures by link letter: which engine record a reference's structure is laid
// over, its members at fixed offsets of that record, and its by-reference members (each a
// symbol per copy that binding points at the record's field).
#pragma once

namespace qor {

struct RSKVAR;
struct RSKFX;

// Where a by-reference member's storage comes from when the reference is bound.
enum ReferenceSource {
  kSourceValues,             // an array's current values
  kSourceFirstDerivatives,   // an array's first derivatives (built on first use)
  kSourceSecondDerivatives,  // an array's second derivatives (built on first use)
  kSourceMaturities,         // an array's maturities
  kSourceValue,              // a number's current value
  kSourceFirstDerivative,    // a number's first derivative
  kSourceSecondDerivative,   // a number's second derivative
  kSourceVolatility,         // a number's volatility slot
  kSourceLagValues,          // a lagged variable's lag values
  kSourceLagGrid,            // the points of a lagged variable's lag time grid
  kSourceMatrix,             // a parameter matrix's values
  kSourceRate,               // an FX rate entry's rate
};

// A member at a fixed offset of the record (a number).
struct ReferencePlain {
  const char* suffix;
  int offset;
};

// A by-reference member. suffix: null for the full reference text, "" for the reference's
// name without suffix, else the suffix word.
struct ReferenceField {
  const char* suffix;
  unsigned char matrix;
  unsigned char is_base;  // the member named like the reference itself
  ReferenceSource source;
};

constexpr int kReferencePlainMax = 2;

struct ReferenceLayout {
  char letter;
  const char* structure_prefix;
  const char* instance_prefix;
  int size;  // bytes of the record laid over
  ReferencePlain plain[kReferencePlainMax];
  int plain_count;
  ReferenceField by_reference[4];
  int by_reference_count;
  // In structure-layout mode: the member named like the reference lives in the reference run
  // structure instead ('a', 'l', 'n'); and whether the reference still gets a structure of its
  // own ('f' and 'v' do not).
  unsigned char base_in_run_structure;
  unsigned char own_structure_in_layout;
};

// The layout of a link letter, or null for a letter that has none.
const ReferenceLayout* reference_layout(char letter);

}  // namespace qor
