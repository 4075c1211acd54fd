// The graph kinds of result data sets and the variable descriptions that a graph of each kind
// shows or leaves out, one table per list, and the reporting currency of a result library.
#include "components/graph_dataset_lists.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "host/screen.h"

namespace qor {
namespace {

// Kind 1 gives 2 and kind 6 gives 64; bit 0 stays unused. Kinds are tested by masking, so one
// table row can serve several graph kinds.
constexpr unsigned kind_bit(int kind) { return 1u << kind; }
constexpr unsigned kPl = kind_bit(1) | kind_bit(2);
constexpr unsigned kDensity = kind_bit(3) | kind_bit(4) | kind_bit(5);
// Kinds 3 to 6: 8 + 16 + 32 + 64 = 120.
constexpr unsigned kSimulation = kDensity | kind_bit(6);
constexpr unsigned kOverTime = kind_bit(6);

// One variable description and the graph kinds whose list holds it.
struct GraphVar {
  const char* name;
  const char* label;
  const char* type;
  const char* format;
  unsigned kinds;
};

constexpr const char* kNum = "numeric";
constexpr const char* kChar = "character";

// Variables that identify a curve rather than a value.
const GraphVar kExclude[] = {
    {"NAME", "Analysis with-respect-to Variable", kChar, "", kPl},
    {"RESULTNAME", "Analysis Result Name", kChar, "", kPl | kDensity},
    {"NAME2", "Analysis w.r.t. Variable 2", kChar, "", kind_bit(2)},
    {"ANALYSISNUMBER", "Analysis Number", kNum, "F5.", kOverTime},
    {"SIMULATIONCASE", "Simulation Case", kNum, "F5.", kOverTime},
};

// The plotted variables of the profit-and-loss kinds.
const GraphVar kProfitLoss[] = {
    {"FACTOR1", "", kNum, "D8.", kPl}, {"FACTOR2", "", kNum, "D8.", kind_bit(2)},
    {"PL", "", kNum, "D8.", kPl},      {"PLPCT", "", kNum, "D8.", kPl},
    {"VALUE", "", kNum, "D8.", kPl},
};

const GraphVar kSimdens[] = {
    {"PROFIT", "", kNum, "D8.", kDensity},
    {"PLPCT", "", kNum, "D8.", kDensity},
    {"PDF", "", kNum, "D12.", kDensity},
    {"CDF", "", kNum, "D8.", kDensity},
};

// RESULTNAME is shown here for kind 6 only; for kinds 1 to 5 it stands in kExclude instead. A
// change to one row's kinds needs a look at the other, or the variable lands in both lists or in
// neither.
const GraphVar kSimstat[] = {
    {"SIMULATIONPART", "", kChar, "", kSimulation},
    {"RESULTNAME", "", kChar, "", kOverTime},
    {"SIMULATIONTIME", "", kNum, "F4.", kOverTime},
    {"_DATE_", "", kNum, "DATE9.", kOverTime},
    {"VAR", "", kNum, "D8.", kSimulation},
    {"VAR_L", "", kNum, "D8.", kSimulation},
    {"VAR_U", "", kNum, "D8.", kSimulation},
    {"VARPCT", "", kNum, "D8.", kSimulation},
    {"VARPCT_L", "", kNum, "D8.", kSimulation},
    {"VARPCT_U", "", kNum, "D8.", kSimulation},
    {"NINST", "", kNum, "F8.", kSimulation},
    {"NREP", "", kNum, "F7.", kSimulation},
    {"N", "", kNum, "F7.", kSimulation},
    {"NMISS", "", kNum, "F7.", kSimulation},
    {"NADJUST", "", kNum, "F7.", kSimulation},
    {"MEAN", "", kNum, "D8.", kSimulation},
    {"STD", "", kNum, "D10.", kSimulation},
    {"SKEWNESS", "", kNum, "D10.", kSimulation},
    {"KURTOSIS", "", kNum, "D10.", kSimulation},
    {"MIN", "", kNum, "D10.", kSimulation},
    {"MEDIAN", "", kNum, "D10.", kSimulation},
    {"MAX", "", kNum, "D10.", kSimulation},
    {"P_20", "", kNum, "D10.", kSimulation},
    {"P_40", "", kNum, "D10.", kSimulation},
    {"P_60", "", kNum, "D10.", kSimulation},
    {"P_80", "", kNum, "D10.", kSimulation},
    {"SIMULATIONPARTLABEL", "", kChar, "", kSimulation},
};

// NAME's default format is D8. for the density kinds and $8. over time; either gives way to the
// data set's own format when the graph opens.
const GraphVar kSimrfim[] = {
    {"SIMULATIONPART", "", kChar, "", kOverTime},   {"RESULTNAME", "", kChar, "", kOverTime},
    {"SIMULATIONTIME", "", kNum, "F4.", kOverTime}, {"_DATE_", "", kNum, "DATE9.", kOverTime},
    {"RI", "", kNum, "D8.", kSimulation},           {"NAME", "", kChar, "D8.", kDensity},
    {"NAME", "", kChar, "$8.", kOverTime},
};

// The descriptions of a table that belong to the kind; the number of failures.
template <std::size_t N>
int add_vars(SLPOOL* pool, SLIST* list, const GraphVar (&table)[N], int kind) {
  // A failed row is counted and the loop goes on, so one failure does not keep the remaining
  // descriptions out of the list.
  int failed = 0;
  for (const GraphVar& v : table)
    if (v.kinds & kind_bit(kind))
      failed += add_var_list(pool, list, v.name, v.label, v.type, v.format);
  return failed;
}

// The group's kinds decide whether its sublist is made at all; the kinds of each row then decide
// what goes into it. Kinds 3 to 5 get all three groups, kind 6 gets SIMSTAT and SIMRFIM, and kinds
// 1 and 2 get none.
struct Group {
  const char* name;
  const GraphVar* table;
  std::size_t size;
  unsigned kinds;
};
const Group kGroups[] = {
    {"SIMDENS", kSimdens, std::size(kSimdens), kDensity},
    {"SIMSTAT", kSimstat, std::size(kSimstat), kSimulation},
    {"SIMRFIM", kSimrfim, std::size(kSimrfim), kSimulation},
};

}  // namespace

int gettype(const RSKGNAME* member) {
  if (!member) return kGraphNoKind;
  int n = std::clamp<int>(member->length, 0, static_cast<int>(sizeof member->name));
  while (n > 0 && member->name[n - 1] == ' ') --n;
  std::string name(member->name, static_cast<std::size_t>(n));
  for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  static const char* const kinds[] = {"PLCURVE", "PLSURF",  "SIMDENS",
                                      "SIMSTAT", "SIMRFIM", "SIMTIME"};
  // The position in the table is the kind less one, so the order of the names must not change:
  // SIMSTAT at index 3 gives 4. The whole name has to match; "PLCURVE2" has no kind.
  for (int k = 0; k < 6; ++k)
    if (name == kinds[k]) return k + 1;
  return kGraphNoKind;
}

int add_var_list(SLPOOL* pool, SLIST* parent, const char* name, const char* label, const char* type,
                 const char* format) {
  // The description is filled completely before it is linked into parent. On a failure it still
  // belongs to nobody else and can be freed without leaving a broken entry in parent.
  SLIST* desc = nullptr;
  int id = slnewl(pool, 0, &desc);
  if (id == 0 || !desc) return 1;
  const char* items[][2] = {{"NAME", name}, {"LABEL", label}, {"TYPE", type}, {"FORMAT", format}};
  int failed = 0;
  for (const auto& [item, text] : items)
    failed += slinsc(desc, text ? text : "", text ? static_cast<int>(std::strlen(text)) : 0, item,
                     -1, kSlAppend) != 0;
  if (failed || slinsl(parent, id, name ? name : "", -1, kSlAppend) != 0) {
    slfree(pool, id, kSlWithSublists);
    return 1;
  }
  return 0;
}

int propers_general(SLPOOL* pool, const char* libref, int libref_length, char* currency) {
  std::memset(currency, ' ', 8);
  // A null libref counts as length 0, and trailing blanks are dropped so that none end up inside
  // the entry name: "MYLIB   " leads to "MYLIB.PROPERS.GENERAL.SLIST".
  int n = libref ? std::clamp(libref_length, 0, 8) : 0;
  while (n > 0 && libref[n - 1] == ' ') --n;
  SLIST* general = nullptr;
  int id = slnewl(pool, 0, &general);
  if (id == 0 || !general) return -1;
  std::string entry =
      std::string(libref ? libref : "", static_cast<std::size_t>(n)) + ".PROPERS.GENERAL.SLIST";
  int rc = slfile('R', entry.data(), static_cast<int>(entry.size()), id, nullptr);
  if (rc == 0) {
    char text[9] = {};
    int length = 0;
    // The reported length is limited to 8 before the copy, because currency has room for 8
    // characters. A shorter code keeps the blanks set at the start.
    if (slgnc(general, "CURRENCY", -1, text, sizeof text, &length) == 0)
      std::memcpy(currency, text, static_cast<std::size_t>(std::clamp(length, 0, 8)));
  }
  // Reached whether or not the entry was read, so the working list does not outlive the call.
  slfree(pool, id, kSlWithSublists);
  return rc == 0 ? 0 : -1;
}

bool rskg_dataset_name(const std::string& given, char* libref, RSKGNAME* member) {
  // Each part has room for 32 characters and a terminating NUL.
  char parts[2][33] = {};
  int count = 0;
  if (given.empty() ||
      znamdiv(given.data(), static_cast<int>(given.size()), 2, parts, &count) != 0 || count < 1)
    return false;
  const char* lib = count == 2 ? parts[0] : "WORK";
  const char* mem = count == 2 ? parts[1] : parts[0];
  int lib_length = static_cast<int>(std::strlen(lib));
  int mem_length = static_cast<int>(std::strlen(mem));
  // Both parts name a library and a member: no path may come through them.
  if (lib_length > 8 || znamver(lib, lib_length, 8) != 0 || znamver(mem, mem_length, 32) != 0)
    return false;
  // Writing starts only after both names have passed, so libref and member keep their old content
  // when false is returned. For "mylib.plcurve" the libref becomes "MYLIB   " and the member stays
  // "plcurve"; gettype ignores case when it reads it.
  std::memset(libref, ' ', 8);
  for (int i = 0; i < lib_length; ++i)
    libref[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(lib[i])));
  std::memset(member->name, ' ', sizeof member->name);
  std::memcpy(member->name, mem, static_cast<std::size_t>(mem_length));
  member->length = static_cast<short>(mem_length);
  return true;
}

// A list that cannot be made is not counted, so the caller must check complete() before using the
// three pointers.
GraphOpenLists::GraphOpenLists(SLPOOL* p) : pool(p) {
  for (SLIST** l : {&display, &classes, &by})
    if (slnewl(pool, 0, l) != 0 && *l) ++made;
}

// Each pointer is tested on its own, so a partly made set is released correctly too.
GraphOpenLists::~GraphOpenLists() {
  for (SLIST* l : {display, classes, by})
    if (l) sldel(l, kSlWithSublists);
}

int rskg_kind_lists(SLPOOL* pool, int kind, SLIST* exclude, SLIST* display) {
  // The range check comes first because kind is used as a shift count in the calls below.
  if (kind < 1 || kind > 6) return kGraphListsInsertFailed;
  // Kind 2, for example, puts NAME, RESULTNAME and NAME2 into exclude and all five profit-and-loss
  // variables into display. For kinds 3 to 6 the kProfitLoss call adds nothing.
  int failed = add_vars(pool, exclude, kExclude, kind);
  failed += add_vars(pool, display, kProfitLoss, kind);
  for (const Group& g : kGroups) {
    if (!(g.kinds & kind_bit(kind))) continue;
    SLIST* sub = nullptr;
    int id = slnewl(pool, 0, &sub);
    // This return leaves what was already inserted in exclude and display; undoing that is up to
    // the owner of the lists. Insert failures, by contrast, are counted and reported only at the
    // end.
    if (id == 0 || !sub) return kGraphListsNoSublist;
    for (std::size_t i = 0; i < g.size; ++i)
      if (g.table[i].kinds & kind_bit(kind))
        failed += add_var_list(pool, sub, g.table[i].name, g.table[i].label, g.table[i].type,
                               g.table[i].format);
    if (slinsl(display, id, g.name, -1, kSlAppend) != 0) {
      // Without the link, display does not own the sublist, so it is freed here.
      slfree(pool, id, kSlWithSublists);
      ++failed;
    }
  }
  return failed ? kGraphListsInsertFailed : kGraphListsDone;
}

}  // namespace qor
