// Compiled position filters: a WHERE text over instrument input variables compiled once by
// the host's WHERE services, each name bound to its variable's place in the run's instrument
// buffer, then evaluated once per instrument.
#pragma once
#include <cstdint>

#include "engine/names.h"
#include "engine/rskvar.h"

namespace qor {

struct RSKCON;
struct XOWTREE;

// The result of every failure of memory or parsing.
constexpr int kPositionFilterFailed = 8686;

// One compiled filter, from task memory; the caller frees the block (sizeof) after rskpsfc.
struct RSKPSF {
  RSKCON* con;
  NameHead text;  // a NUL-terminated copy of the text (task memory); capacity length + 1
  XOWTREE* tree;
  // One node per name of the condition, in resolution order (task memory).
  VariableListNode* bound_head;
  VariableListNode* bound_tail;
  std::int32_t bound_count;
  void* area;  // the run's instrument buffer, captured when compiled
};

// Compiles a counted WHERE text: 0 with *out set; 8686 when memory or parsing fails; the
// resolver's code (0x8001D022) when a name is not an input variable.
[[nodiscard]] int rskpsfo(RSKCON* con, const NameHead* text, RSKPSF** out);
// Nonzero when the instrument in the evaluation area passes.
int rskpsfe(RSKPSF* filter);
// Frees the text, the parse tree and the binding nodes (not the block itself).
void rskpsfc(RSKPSF* filter);
// 0 when the NUL-terminated text is a valid filter, else 8686.
[[nodiscard]] int rskpsfv(RSKCON* con, const char* text);

}  // namespace qor
