// The list pairs of the smaller object kinds: time grids, calendars, filters,
// cross-classifications, statistics sets, parameter matrices, transformation sets, market data
// sources, portfolio sources and portfolio files. Each get service appends OBJTYPE, NAME and
// the kind's items of an engine record to a list (sublists made in the pool); each set service
// reads NAME, defines the object for its owner (the object record, or null to register it),
// hands the object record out in *result when result is given and reads the kind's items.
// caller names the service in the list-access messages. All return 0 or 1.
#pragma once

#include "host/lists.h"

namespace qor {

struct RSKCON;
struct RSKOBJF;
struct RSKTGD;
struct RSKCAL;
struct RSKWHR;
struct RSKCCS;
struct RSKTSG;
struct RSKPMX;
struct RSKPRS;
struct RSKIDS;
struct RSKPOS;
struct RSKTDF;
struct ZINTERVAL;

// TIMEGRID: GRID, one sublist per element with NUMBER and UNIT (the time unit's label).
[[nodiscard]] int rsstgdg(RSKCON* con, RSKTGD* grid, SLIST* list, SLPOOL* pool, const char* caller);
[[nodiscard]] int rsstgds(RSKCON* con, SLIST* list, SLPOOL* pool, const char* caller,
                          RSKOBJF** result, RSKOBJF* owner);

// CALENDAR: DSNAMES, the holiday data set names. The reader refuses more than 16 names or a
// name longer than 1024 characters before it defines anything.
[[nodiscard]] int rsscalg(RSKCON* con, RSKCAL* calendar, SLIST* list, SLPOOL* pool,
                          const char* caller);
[[nodiscard]] int rsscals(RSKCON* con, SLIST* list, SLPOOL* pool, const char* caller,
                          RSKOBJF** result, RSKOBJF* owner);

// FILTER: FILTERS, the WHERE text in pieces of at most 200 characters named "1", "2", ...;
// the reader takes the whole text from FILTER when FILTERS is absent.
[[nodiscard]] int rsswhrg(RSKCON* con, RSKWHR* filter, SLIST* list, SLPOOL* pool,
                          const char* caller);
[[nodiscard]] int rsswhrs(RSKCON* con, SLIST* list, SLPOOL* pool, const char* caller,
                          RSKOBJF** result, RSKOBJF* owner);

// CROSSCLASS: HIERARCHIES, one sublist per hierarchy holding one sublist per class variable
// with NAME and CROSS.
[[nodiscard]] int rssccsg(RSKCON* con, RSKCCS* ccs, SLIST* list, SLPOOL* pool, const char* caller);
[[nodiscard]] int rssccss(RSKCON* con, SLIST* list, SLPOOL* pool, const char* caller,
                          RSKOBJF** result, RSKOBJF* owner);

// TRANSTATS: STATISTICS, one sublist per statistic with STATNAME, NAME and OUTNAME.
[[nodiscard]] int rsstsgg(RSKCON* con, RSKTSG* set, SLIST* list, SLPOOL* pool, const char* caller);
[[nodiscard]] int rsstsgs(RSKCON* con, SLIST* list, SLPOOL* pool, const char* caller,
                          RSKOBJF** result, RSKOBJF* owner);

// PARAMETER: INPUTDS, TRANSFORM, and COLUMNS and ROWS (the names when given, else empty).
[[nodiscard]] int rsspmxg(RSKCON* con, RSKPMX* matrix, SLIST* list, SLPOOL* pool,
                          const char* caller);
[[nodiscard]] int rsspmxs(RSKCON* con, SLIST* list, SLPOOL* pool, const char* caller,
                          RSKOBJF** result, RSKOBJF* owner);

// PRATESET: PRS, one text item per element named by its type (PRS, GTRANSF, LINEARTRANS or
// "*unknown type*"). The reader adds an element of any other type with kind 0, which takes
// whatever exists by that name.
[[nodiscard]] int rssprsg(RSKCON* con, RSKPRS* set, SLIST* list, SLPOOL* pool, const char* caller);
[[nodiscard]] int rssprss(RSKCON* con, SLIST* list, SLPOOL* pool, const char* caller,
                          RSKOBJF** result, RSKOBJF* owner);

// INPUTDS: TYPE, MEMNAME, INTERVAL, ROWNAME, CHOLESKY_TOLERANCE and PSD_VERIFIED (each when
// set), and VARIABLES, one sublist per risk-factor mapping with NAME and VARNAME.
[[nodiscard]] int rssidsg(RSKCON* con, RSKIDS* source, SLIST* list, SLPOOL* pool,
                          const char* caller);
[[nodiscard]] int rssidss(RSKCON* con, SLIST* list, SLPOOL* pool, const char* caller,
                          RSKOBJF** result, RSKOBJF* owner);
// The interval named by INTERVAL into *interval: 0 when it names one; 1 when the item is absent
// or empty, or is no interval name (an internal error then).
[[nodiscard]] int get_interval(const SLIST* list, ZINTERVAL* interval);

// TSOURCE: DATASETS, the instrument data sources by name. The reader fails with 598/231 at the
// first one that does not exist, keeping those before it.
[[nodiscard]] int rssposg(RSKCON* con, RSKPOS* source, SLIST* list, SLPOOL* pool,
                          const char* caller);
[[nodiscard]] int rssposs(RSKCON* con, SLIST* list, SLPOOL* pool, const char* caller,
                          RSKOBJF** result, RSKOBJF* owner);

// TFILE: FILENAME, INFONAME, FILTERS, STORE_FLAT_RESULTS, N, NTYPES, NVALLIST, POSNAME and
// PATH. The reader refuses a FILTERS item longer than 32 characters.
[[nodiscard]] int rsstdfg(RSKCON* con, RSKTDF* file, SLIST* list, SLPOOL* pool, const char* caller);
[[nodiscard]] int rsstdfs(RSKCON* con, SLIST* list, SLPOOL* pool, const char* caller,
                          RSKOBJF** result, RSKOBJF* owner);

}  // namespace qor
