// The report registry: the executive-information reports that the open environments list in
// their report index data sets, the report type names of all reports, and the global host
// symbols that publish an output to a report run.
#pragma once

#include "engine/environment_routines.h"
#include "engine/names.h"
#include "results/generated_views.h"
#include "results/output_objects.h"

namespace qor {

struct RSKCON;
struct RSKENV;
struct RSKOBJF;

// Sets RESLIB1, REPCURR and, from the output library's BYVARS entry, CCVAR1.., CCVARS and
// CCNVAR. BY-variable names that together do not fit 1024 characters are refused (598/1427)
// before CCVAR1.. are set. 0, or 1.
[[nodiscard]] int rssrepi(RSKCON* con, RSKOUT* output);
// Rebuilds the report type names and the registry from every open environment, then gives
// every batch and web report its type code; 0, or 1 when one of them cannot be loaded.
[[nodiscard]] int rssrptl(RSKCON* con);
// Empties the registry, returning its records to the free list; 0.
int rssrptc(RSKCON* con);
// Registers the reports of env's report index data set (a data set named like its catalog,
// read only when the library holds an index member of that name).
void load_report(RSKCON* con, RSKENV* env);

// The room of the BY-variable names joined by blanks.
constexpr int kByVariablesRoom = 1024;

}  // namespace qor
