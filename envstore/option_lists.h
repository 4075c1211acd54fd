// Option lists: an option record as a named list with the sublists ANALYSIS, OUTPUT and
// SYSTEM (one item per row of each group's option code table, named by its keyword), the
// environment's saved OPTIONS entry, and the run-trace and static-trace lists of the TRACE
// settings of a run context.
#pragma once

#include "engine/code_tables.h"
#include "engine/options.h"
#include "host/lists.h"

namespace qor {

struct RSKCON;
struct OptionRecord;
struct RSKENV;

// Option groups as the one-group services number them.
constexpr int kOptionGroupAnalysis = 1;
constexpr int kOptionGroupOutput = 2;
constexpr int kOptionGroupSystem = 3;

// Writes one group (rows 1 to n-1 of table) into list: reals as their value, integers and
// flags as their integer value, texts as their text; the largest insertion code.
[[nodiscard]] int get_options(RSKCON* con, const OptionRecord* record, SLIST* list,
                              const CodeTable<OptionEntry>& table, int rows);
// Applies the items of list that name a row of table through the option setter (absent
// items leave the option as it is); kOptionSet, or kOptionRefused when the setter refused one
// (reported; it keeps its value and the others are applied).
[[nodiscard]] int set_options(RSKCON* con, OptionRecord* record, const SLIST* list,
                              const CodeTable<OptionEntry>& table, int rows);

// One group (1 analysis, 2 output, 3 system) written into or applied from list; other group
// numbers do nothing. 0 or the insertion code; an apply answers set_options' result.
[[nodiscard]] int rssopsg(RSKCON* con, SLIST* list, const OptionRecord* record, int group);
[[nodiscard]] int rssopss(RSKCON* con, const SLIST* list, OptionRecord* record, int group);
// Appends ANALYSIS, OUTPUT and SYSTEM to list; 0, 1 when a sublist cannot be made, else the
// largest insertion code.
[[nodiscard]] int rssoptg(RSKCON* con, SLIST* list, const OptionRecord* record);
// What rssopts answers for a list that lacks one of its three groups (a refusal answers
// kOptionRefused, as the option setter does).
constexpr int kOptionGroupMissing = 2;
// Applies ANALYSIS, OUTPUT and SYSTEM of list in this order, as one change. 0 when every option
// was applied; kOptionRefused when the setter refused one (reported; it keeps its value, and
// every other option of the three groups is applied); kOptionGroupMissing when a sublist is
// missing, and then nothing is applied.
[[nodiscard]] int rssopts(RSKCON* con, SLIST* list, OptionRecord* record);
// Saves the environment's option record as the current environment's entry OPTIONS; the sum
// of the codes of building and storing the list.
[[nodiscard]] int rssopta(RSKCON* con);
// Restores the environment's option record from env's entry OPTIONS: the session record first,
// then the saved items over it. kOptionSet when applied or when env has no such entry (the
// session's options hold); else rssopts' result, or, with *unreadable set, the code of reading
// an entry that is there but cannot be read (nothing is applied then).
[[nodiscard]] int restore_options(RSKCON* con, RSKENV* env, bool* unreadable);
// Restores the environment's option record from the current environment's entry OPTIONS, as
// restore_options does; 1 without a list pool.
[[nodiscard]] int rssoptr(RSKCON* con);

// The run-trace list (EXECLST, VARLST, EXEC, ELEVEL, ITERFROM, ITERTO, RUNONLY, THREADS,
// THREADN) and the static-trace list (RFS ... LISTMODEL) of the run context.
[[nodiscard]] int rsstrcg(RSKCON* con, SLIST* list);
[[nodiscard]] int rsstrcs(RSKCON* con, SLIST* list);
[[nodiscard]] int rsstrsg(RSKCON* con, SLIST* list);
[[nodiscard]] int rsstrss(RSKCON* con, SLIST* list);

}  // namespace qor
