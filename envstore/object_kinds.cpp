// The entry type, list name, catalogue table, display name and routines of every object kind.
#include "envstore/object_kinds.h"

#include <cstring>

#include "engine/higher_routines.h"
#include "engine/calendars.h"
#include "engine/cross_classes.h"
#include "engine/data_sources.h"
#include "engine/environment_routines.h"
#include "engine/filters.h"
#include "engine/market_data_registry.h"
#include "engine/methods.h"
#include "engine/parameter_matrices.h"
#include "engine/portfolio_objects.h"
#include "engine/projects.h"
#include "engine/statistics_sets.h"
#include "engine/symbol_table.h"
#include "engine/time_grids.h"
#include "engine/transformation_sets.h"
#include "envstore/analysis_lists.h"
#include "envstore/counterparty_lists.h"
#include "envstore/instrument_data_lists.h"
#include "envstore/instrument_type_lists.h"
#include "envstore/method_lists.h"
#include "envstore/object_lists.h"
#include "envstore/output_lists.h"
#include "envstore/project_lists.h"
#include "envstore/report_lists.h"
#include "envstore/variable_lists.h"
#include "host/log.h"
#include "records/analysis_define.h"
#include "records/object_kinds.h"

namespace qor {

// The position in this table is the kind number, and kKinds uses the same positions, so a row
// inserted or moved here must be moved there too. The order is mostly that of the text, not of the
// numbers: RISK10 is kind 9, RISK2 is kind 19 and RISK3 is kind 30.
const char RSKCATENTRIES[kObjectKinds][9] = {
    "CMPSUB  ", "BVR     ", "FUNDCL  ", "MODEL   ", "MODPARMS", "MODOUT  ", "MODSPEC ",
    "MODSRC  ", "RISK1   ", "RISK10  ", "RISK11  ", "RISK12  ", "RISK13  ", "RISK14  ",
    "RISK15  ", "RISK16  ", "RISK17  ", "RISK18  ", "RISK19  ", "RISK2   ", "RISK20  ",
    "RISK21  ", "RISK22  ", "RISK23  ", "RISK24  ", "RISK25  ", "RISK26  ", "RISK27  ",
    "RISK28  ", "RISK29  ", "RISK3   ", "RISK30  ", "RISK31  ", "RISK32  ", "RISK4   ",
    "RISK5   ", "RISK6   ", "RISK7   ", "RISK8   ", "RISK9   ", "SOURCE  "};

namespace {

// The engine's free routine of a record type, as the store calls it.
template <class T, auto Free>
void free_as(RSKCON* con, void* record) {
  // The cast is unchecked, so the record must be of the type named in its kind's row. Because Free
  // is a template argument, each row gets its own plain function with the common signature, and a
  // routine that does not take a T fails to compile.
  Free(con, static_cast<T*>(record));
}

// An analysis is freed through its slot (the analyses lie above the store).
void free_analysis(RSKCON* con, RSKANL* analysis) { higher.rskanlf(con, analysis); }

// The variable pair as the object store calls it.
int variable_get(RSKCON* con, void* record, SLIST* list, SLPOOL* pool, const char* caller) {
  return rssvarg(con, static_cast<RSKVAR*>(record), list, pool, caller);
}
int variable_set(RSKCON* con, SLIST* list, SLPOOL* pool, const char* caller, void** result,
                 RSKOBJF* owner) {
  // A typed local is needed because the address of a RSKVAR pointer cannot be passed as void**. It
  // starts null, so the caller gets null when rssvars stores nothing.
  RSKVAR* var = nullptr;
  int rc = rssvars(con, list, pool, caller, &var, owner);
  // The record is handed over whatever the return code is, so the caller has to look at rc as
  // well; result itself may be null.
  if (result) *result = var;
  return rc;
}

// The method pair as the object store calls it.
int method_get(RSKCON* con, void* record, SLIST* list, SLPOOL* pool, const char*) {
  // rsstrng takes no caller name, so that argument is dropped here. The other direction needs no
  // adapter: rsstrns already has the table's signature and stands in its row directly.
  return rsstrng(con, static_cast<RSKTRN*>(record), list, pool);
}

// A row gives the list name, the catalogue table (-1 for none), the display text number (0 for
// none) and the get, set and free routines. The parts are independent: VARIABLE has get and set
// but no table and no free routine, while FUNDCL has a table and a display text but no routines,
// so a pointer must be tested before it is called. The numbers in the row comments are not checked
// by the compiler; only the order counts. Kinds 32 and 33 share display text 3721, so a display
// name does not identify a kind.
const ObjectKind kKinds[kObjectKinds] = {
    /* 0 CMPSUB   */ {nullptr, -1, 0, nullptr, nullptr, nullptr},
    /* 1 BVR      */ {nullptr, -1, 3723, nullptr, nullptr, nullptr},
    /* 2 FUNDCL   */ {nullptr, kCatFunctionPackages, 3722, nullptr, nullptr, nullptr},
    /* 3 MODEL    */ {nullptr, -1, 0, nullptr, nullptr, nullptr},
    /* 4 MODPARMS */ {nullptr, kCatModels, 3718, nullptr, nullptr, nullptr},
    /* 5 MODOUT   */ {nullptr, -1, 0, nullptr, nullptr, nullptr},
    /* 6 MODSPEC  */ {nullptr, kCatModelSpecs, 3719, nullptr, nullptr, nullptr},
    /* 7 MODSRC   */ {nullptr, -1, 0, nullptr, nullptr, nullptr},
    /* 8 RISK1    */
    {"TRANSACTION_TYPE", -1, 3703, &instrument_type_list_get, &instrument_type_list_set, nullptr},
    /* 9 RISK10   */
    {"TSOURCE", kCatPortfolioSources, 3704, &typed_list_get<RSKPOS, rssposg>,
     &defining_list_set<rssposs>, &free_as<RSKPOS, rskposf>},
    /* 10 RISK11  */
    {"FILTER", kCatFilters, 3711, &typed_list_get<RSKWHR, rsswhrg>, &defining_list_set<rsswhrs>,
     &free_as<RSKWHR, rskwhrf>},
    /* 11 RISK12  */ {nullptr, -1, 3720, nullptr, nullptr, nullptr},
    /* 12 RISK13  */ {"VARIABLE", -1, 3702, &variable_get, &variable_set, nullptr},
    /* 13 RISK14  */
    {"TDATA", kCatInstrumentSources, 3708, &typed_list_get<RSKDAT, rssdatg>,
     &defining_list_set<rssdats>, &free_as<RSKDAT, rskdatf>},
    /* 14 RISK15  */ {nullptr, -1, 0, nullptr, nullptr, nullptr},
    /* 15 RISK16  */ {nullptr, -1, 0, nullptr, nullptr, nullptr},
    /* 16 RISK17  */ {nullptr, -1, 0, nullptr, nullptr, nullptr},
    /* 17 RISK18  */
    {"RISKREPORT", kCatBatchReports, 3713, &typed_list_get<RSKREP, rssrepg>,
     &defining_list_set<rssreps>, &free_as<RSKREP, rskrepf>},
    /* 18 RISK19  */
    {"TIMEGRID", kCatTimeGrids, 3714, &typed_list_get<RSKTGD, rsstgdg>, &defining_list_set<rsstgds>,
     &free_as<RSKTGD, rsktgdf>},
    /* 19 RISK2   */ {nullptr, -1, 0, nullptr, nullptr, nullptr},
    /* 20 RISK20  */ {nullptr, -1, 0, nullptr, nullptr, nullptr},
    /* 21 RISK21  */
    {"PARAMETER", kCatParameterMatrices, 3716, &typed_list_get<RSKPMX, rsspmxg>,
     &defining_list_set<rsspmxs>, &free_as<RSKPMX, rskpmxf>},
    /* 22 RISK22  */
    {"CALENDAR", kCatCalendars, 3724, &typed_list_get<RSKCAL, rsscalg>, &defining_list_set<rsscals>,
     &free_as<RSKCAL, rskcalf>},
    /* 23 RISK23  */
    {"TRANSTATS", kCatStatisticsSets, 3717, &typed_list_get<RSKTSG, rsstsgg>,
     &defining_list_set<rsstsgs>, &free_as<RSKTSG, rsktsgf>},
    /* 24 RISK24  */
    {"GENTRANS", kCatMethods, 3715, &method_get, &rsstrns, &free_as<RSKTRN, rsktrnf>},
    /* 25 RISK25  */
    {"RISKWEBREP", kCatWebReports, 3725, &typed_list_get<RSKWEB, rsswebg>,
     &defining_list_set<rsswebs>, &free_as<RSKWEB, rskwebf>},
    /* 26 RISK26  */
    {"COUNTERPARTY", -1, 0, &counterparty_list_get, &counterparty_list_set, nullptr},
    /* 27 RISK27  */
    {"MITIGATION", -1, 0, &mitigation_list_get, &mitigation_list_set, nullptr},
    /* 28 RISK28  */ {nullptr, -1, 0, nullptr, nullptr, nullptr},
    /* 29 RISK29  */ {nullptr, -1, 0, nullptr, nullptr, nullptr},
    /* 30 RISK3   */
    {"PROJECT", kCatProjects, 3705, &typed_list_get<RSKPRJ, rssprjg>, &defining_list_set<rssprjs>,
     &free_as<RSKPRJ, rskprjf>},
    /* 31 RISK30  */ {nullptr, -1, 0, nullptr, nullptr, nullptr},
    /* 32 RISK31  */ {nullptr, kCatRisk31Packages, 3721, nullptr, nullptr, nullptr},
    /* 33 RISK32  */ {nullptr, kCatRisk32Packages, 3721, nullptr, nullptr, nullptr},
    /* 34 RISK4   */
    {"ANALYSIS", kCatAnalyses, 3706, &typed_list_get<RSKANL, rssanlg>, &defining_list_set<rssanls>,
     &free_as<RSKANL, free_analysis>},
    /* 35 RISK5   */
    {"CROSSCLASS", kCatCrossClasses, 3709, &typed_list_get<RSKCCS, rssccsg>,
     &defining_list_set<rssccss>, &free_as<RSKCCS, rskccsf>},
    /* 36 RISK6   */
    {"PRATESET", kCatTransformationSets, 3710, &typed_list_get<RSKPRS, rssprsg>,
     &defining_list_set<rssprss>, &free_as<RSKPRS, rskprsf>},
    /* 37 RISK7   */
    {"TFILE", kCatPortfolioFiles, 3700, &typed_list_get<RSKTDF, rsstdfg>,
     &defining_list_set<rsstdfs>, &free_as<RSKTDF, rsktdff>},
    /* 38 RISK8   */
    {"INPUTDS", kCatMarketSources, 3712, &typed_list_get<RSKIDS, rssidsg>,
     &defining_list_set<rssidss>, &free_as<RSKIDS, rskidsf>},
    /* 39 RISK9   */
    {"OUTPUT", kCatOutputs, 3701, &typed_list_get<RSKOUT, rssoutg>, &defining_list_set<rssouts>,
     &free_as<RSKOUT, rskoutf>},
    /* 40 SOURCE  */ {nullptr, -1, 0, nullptr, nullptr, nullptr},
};

}  // namespace

const ObjectKind* object_kind(int kind) {
  // The pointer refers to the constant table and is never freed. Any number outside 0 to 40 gives
  // null, so the -1 that rssobfx returns for an unknown type can be passed straight in.
  return kind >= 0 && kind < kObjectKinds ? &kKinds[kind] : nullptr;
}

int object_table_of_kind(int kind) {
  const ObjectKind* k = object_kind(kind);
  // The -1 has two meanings: the kind is out of range, or it is a valid kind without a catalogue
  // table, such as RISK13.
  return k ? k->table : -1;
}

int rssobex(int kind, char* type) {
  if (kind < 0 || kind >= kObjectKinds) {
    // The eight bytes are filled even for a bad kind, so the caller's buffer never keeps old
    // content.
    std::memset(type, ' ', 8);
    return 1;
  }
  // Only the eight padded characters are copied, not the table's ninth byte. The caller gets no
  // terminator and must treat the type as a fixed-length field.
  std::memcpy(type, RSKCATENTRIES[kind], 8);
  return 0;
}

int rssobfx(const char* type) {
  // Upper case, blank padded after a terminating NUL.
  char upper[8];
  // A null type counts as ended from the start and becomes eight blanks, which match no row.
  bool ended = !type;
  for (int i = 0; i < 8; ++i) {
    char c = ended ? ' ' : type[i];
    // Once the NUL is seen, type is not read again, so a short string is enough: "risk4" becomes
    // "RISK4   " and gives kind 34. A type without a NUL must have eight readable bytes.
    if (c == '\0') ended = true, c = ' ';
    upper[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  // Two rows stand out of byte order (BVR after CMPSUB, MODOUT after MODPARMS), so a search
  // by halves would miss them: every row is compared.
  for (int kind = 0; kind < kObjectKinds; ++kind)
    if (std::memcmp(upper, RSKCATENTRIES[kind], 8) == 0) return kind;
  // Kind 0 is CMPSUB, a valid answer, so callers must test for a negative result and not for zero.
  return -1;
}

int rssobds(int kind, char* out) {
  const ObjectKind* k = object_kind(kind);
  char text[256];
  // A kind out of range and a kind without a display text both take the path of a failed read.
  // COUNTERPARTY, for example, has list routines but display number 0, so it ends in the message
  // below.
  int n = k && k->display ? wkread(598, k->display, text, sizeof text) : -1;
  if (n < 0) {
    // Nothing has been written to out at this point; after -1 the caller must not use it as text.
    xpmlog(598, 3100, kind);
    return -1;
  }
  // The text is cut to 40 characters, so out needs room for 41 bytes with the terminator. The
  // length returned is the one after the cut: a text of 52 characters gives 40.
  if (n > 40) n = 40;
  std::memcpy(out, text, n);
  out[n] = '\0';
  return n;
}

}  // namespace qor
