// The import of a portfolio file's members from one environment into another.
#pragma once

#include "host/lists.h"

namespace qor {

struct RSKCON;
struct RSKENV;

// Brings the two members of a portfolio file (the FILENAME and INFONAME items of its TFILE
// list) from the output directory of source to that of target. With from_v6 the information
// member takes the file's name followed by "Info" (replacing characters 29 to 32 of a longer
// name), the list's INFONAME says so, and the members are rewritten from the older form into
// the current one; otherwise each member is copied as it is, written beside its target and
// renamed into place. A member that was never written is not brought over. 0, or 1 when a
// name is not a member name or a copy or rewrite fails.
[[nodiscard]] int import_portfolio_files(RSKCON* con, RSKENV* source, RSKENV* target, SLIST* list,
                                         int from_v6);

}  // namespace qor
