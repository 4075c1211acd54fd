// The reference structures' layouts: the members of each link letter over the variable
// (RSKVAR), the parameter matrix (RSKPMX) or the FX rate entry (RSKFX).
#include "compiler/reference_layouts.h"

#include "engine/currencies.h"
#include "engine/parameter_matrices.h"
#include "engine/rskvar.h"

namespace qor {
namespace {

// The byte offset of a member in its record.
template <class R, class F>
int offset_of(F R::*member) {
  // A pointer to member has no portable conversion to a number, so a value-initialised static
  // record lends its addresses for the subtraction. Each pair of record type R and member type F
  // gets one probe, built on first use.
  static const R probe{};
  return static_cast<int>(reinterpret_cast<const char*>(&(probe.*member)) -
                          reinterpret_cast<const char*>(&probe));
}

const ReferenceLayout* layouts(int* count) {
  static const int kDimension = offset_of(&RSKVAR::dimension);
  static const int kMaturity = offset_of(&RSKVAR::maturity);
  // The row count sits inside the nested rows description, so two offsets add up: with rows at
  // byte 40 of the matrix and countd at byte 8 of rows, NROWS would lie at byte 48.
  static const int kRows = offset_of(&RSKPMX::rows) + offset_of(&RSKPID::countd);
  static const int kColumns = offset_of(&RSKPMX::cols) + offset_of(&RSKPID::countd);
  constexpr int kVariable = static_cast<int>(sizeof(RSKVAR));
  // The table is static, so the pointers handed out stay valid for the whole program. Unused plain
  // and by_reference slots are zero-filled, which is why readers must stop at the two counts. The
  // order of by_reference matters: rskrpdv finds the symbol of entry k in copy c at members[c *
  // kReferenceMembers + k].
  static const ReferenceLayout kLayouts[] = {
      {'a',
       "_STR_",
       "_INST_",
       kVariable,
       {{"DIM", kDimension}},
       1,
       {{"", 1, 1, kSourceValues},
        {"DER", 1, 0, kSourceFirstDerivatives},
        {"DER2", 1, 0, kSourceSecondDerivatives},
        {"MAT", 1, 0, kSourceMaturities}},
       4,
       1,
       1},
      {'f',
       "_STR_",
       "_INST_",
       static_cast<int>(sizeof(RSKFX)),
       {},
       0,
       {{"", 0, 1, kSourceRate}},
       1,
       0,
       0},
      {'l',
       "_STRL_",
       "_INSTL_",
       kVariable,
       {{"NLAG", kDimension}},
       1,
       {{nullptr, 1, 1, kSourceLagValues}, {"LGRID", 1, 0, kSourceLagGrid}},
       2,
       1,
       1},
      {'m',
       "_STR_",
       "_INST_",
       static_cast<int>(sizeof(RSKPMX)),
       {{"NROWS", kRows}, {"NCOLS", kColumns}},
       2,
       {{"", 1, 1, kSourceMatrix}},
       1,
       0,
       1},
      {'n',
       "_STR_",
       "_INST_",
       kVariable,
       {{"MAT", kMaturity}},
       1,
       {{"", 0, 1, kSourceValue},
        {"DER", 0, 0, kSourceFirstDerivative},
        {"DER2", 0, 0, kSourceSecondDerivative},
        {"SVOL", 0, 0, kSourceVolatility}},
       4,
       1,
       1},
      {'v', "_STRV_", "_INSTV_", kVariable, {}, 0, {{"VOL", 0, 1, kSourceValue}}, 1, 0, 0},
  };
  *count = static_cast<int>(sizeof kLayouts / sizeof kLayouts[0]);
  return kLayouts;
}

}  // namespace

// A linear, case-sensitive search: 'a' finds its entry, 'A' finds none. rskrpdv binds nothing for
// a letter that gets null here.
const ReferenceLayout* reference_layout(char letter) {
  int count = 0;
  const ReferenceLayout* all = layouts(&count);
  for (int i = 0; i < count; ++i)
    if (all[i].letter == letter) return &all[i];
  return nullptr;
}

}  // namespace qor
