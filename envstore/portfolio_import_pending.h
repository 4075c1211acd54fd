// Stand-in for the import of a portfolio file's members, which the run's portfolio files
// replace.
#pragma once

#include "host/lists.h"

namespace qor {

struct RSKCON;
struct RSKENV;

// Copies the two utility members of a portfolio file (the FILENAME and INFONAME items of its
// TFILE list) from the output directory of source to that of target, each written beside its
// target and renamed into place; a member that was never written is not copied. With from_v6
// the information member takes the file's name followed by "Info" (replacing characters 29 to
// 32 of a longer name) and the list's INFONAME says so. The stand-in copies the members as
// they are: records of the version-6 format are rewritten once the portfolio files land.
// 0, or 1 when a name is not a member name or a copy fails.
int import_portfolio_files(RSKCON* con, RSKENV* source, RSKENV* target, SLIST* list, int from_v6);

}  // namespace qor
