// The curves of a yield-curve object: RSKGYLD (BONDS, VARLIST, LABEL and, after a data set read,
// LIBNAME, MEMNAME and DSLABEL) built from a data set of (maturity, yield) variable pairs or from
// a bond list, shown by the yield-curve display and written back into the bond list once edited.
#pragma once

#include <cstddef>

#include "graphs/graph_actions.h"
#include "graphs/graph_instance.h"
#include "host/lists.h"

namespace qor {

constexpr int kYieldEmptyList = -1;
constexpr int kYieldBadDataset = -998;
constexpr int kYieldListFailed = -999;
constexpr int kYieldMaxBonds = 999;

struct RSKGYSTATE {
  double* maturities;       // curve after curve, points values each
  double* yields;
  std::size_t values;       // values held by each array
  int points;               // points per curve
  int curves;               // curves of the arrays (data set read)
  int bond_curves;          // curves in BONDS
  SLIST* bond_list;         // the state's copy of the bond list of the last list read
  SLIST* master;            // RSKGYLD
  SLIST* bonds;             // BONDS
  SLIST* varlist;           // VARLIST
  int debug;
};

// Makes the state with an empty RSKGYLD: 0 or -999.
[[nodiscard]] int rskgyi(SLPOOL* pool, RSKGYSTATE** state);
// Frees the lists, the arrays and the state; nothing for no state.
void rskgyt(SLPOOL* pool, RSKGYSTATE* state);
// Shows the yield-curve display and waits for it: the launch's result (the display's RC); the
// display's RC_MSG into message when one is given.
[[nodiscard]] int rskgyo(SLPOOL* pool, int frame, int owner, RSKGYSTATE* state,
                         RSKGMSG* message = nullptr);
// Reads the curves of libref.member (libref 8 characters): the number built, -998 or -999.
[[nodiscard]] int rskgyrd(SLPOOL* pool, int owner, RSKGYSTATE* state, const char* libref,
                          const RSKGNAME* member, const RSKGLABEL* label, const SLIST* variables);
// Reads the data set into the state's arrays and the working variable list: 0, -998 or -999.
[[nodiscard]] int rskgyr(SLPOOL* pool, RSKGYSTATE* state, const char* libref,
                         const RSKGNAME* member, const RSKGLABEL* label, SLIST* work);
// Builds BONDS from the arrays and VARLIST: the number of curves, or -999.
[[nodiscard]] int set_bonds(SLPOOL* pool, RSKGYSTATE* state);
// Adds the bonds of a bond list to BONDS: 0, -1 (empty list) or -999. The state keeps a copy of
// the list for the write-back.
[[nodiscard]] int rskgyrl(SLPOOL* pool, int owner, RSKGYSTATE* state, const SLIST* bond_list,
                          const RSKGLABEL* label);
// Writes edited curves into the kept bond list: the number written, or -999.
[[nodiscard]] int rskgywl(SLPOOL* pool, RSKGYSTATE* state);
// The colour of the curve at position p (from 0) of its input list.
const char* rskgy_color(int position);

}  // namespace qor
