// Method lists: a method (RSKTRN) to and from its saved list (entry type RISK24, label
// GENTRANS). The source goes through the host compiler's stored-program services; this file
// adds the kind letter and the source blocks, lists a method's variables for the editors and
// gives the display text of a method-variable type code.
#pragma once

#include "engine/environment_routines.h"

#include <cstdint>

namespace qor {

struct RSKCON;
struct RSKTRN;
struct RSKOBJF;
struct SLIST;
struct SLPOOL;
struct QORPOOL;
struct CMPPGM;

// One source block of a method: its type and its first and last statement.
struct RSKTRNBLK {
  std::int32_t type;
  std::int32_t start;
  std::int32_t end;
};

// Method record to list: KIND, METHODBLOCK and the source; 0, or the host list code when KIND
// cannot be added.
[[nodiscard]] int rsstrng(RSKCON* con, RSKTRN* method, SLIST* list, SLPOOL* pool);
// List to method record: defines the method and stores its source and blocks; 0 or 1. The
// record goes to *result when result is given.
[[nodiscard]] int rsstrns(RSKCON* con, SLIST* list, SLPOOL* pool, const char* caller, void** result,
                          RSKOBJF* owner);
// The method's variables into list (emptied first), one sublist per variable; their count, or
// -1 when a sublist or an item cannot be added.
[[nodiscard]] int rsstrna(RSKTRN* method, SLPOOL* pool, const char* caller, SLIST* list);

// METHODBLOCK of the method's blocks; 0, or the last failing host code.
[[nodiscard]] int write_blocks(CMPPGM* program, SLPOOL* pool, SLIST* list, RSKTRN* method);
// The blocks of METHODBLOCK into a new array from pool (*blocks); their number (a count, not a
// status), 0 when there are none or they cannot be read.
int read_blocks(CMPPGM* program, SLIST* list, RSKTRNBLK** blocks, QORPOOL* pool);

}  // namespace qor
