// The descriptor table of the list-method class: per slot its method, family, no-instance
// status, the counts and kinds that posargs reads and the labels of required arguments. The
// slots of families not built yet run the not-implemented method.
#include <algorithm>
#include <cctype>

#include "frontend/listmethods/list_methods.h"
#include "frontend/listmethods/run_families.h"

namespace qor {

namespace {

// Builds the one table that maps slot numbers and method names to entry points and argument rules.
// Two sources feed it: a compact row for every slot, and a detail row for each method that is
// built. The first use of the table turns all rows into slots that run rsombir, then lays the
// details over them by slot number. Lookup by name and the plain list of entry points both read
// that finished table, which does not change afterwards.
struct Row {
  // Must equal the row's position in kRows plus one. The details are laid over the table by slot
  // number, so a missing or misplaced row would shift them onto other methods.
  int slot;
  const char* name;
  // In these rows kFamLater goes exactly with the slots that have no detail row. Building such a
  // method therefore takes two edits: its family here and a new row in details().
  RsoFamily family;
  // Set row by row, since the family does not settle it: slots 13 and 14 are both kFamLater but
  // hold 1 and 0, and kFamFrame holds both -1 and 0.
  int no_instance;
};

// Every slot in order; no-instance status -1 where the method does not use rsoself.
constexpr Row kRows[] = {
    {1, "rsoinit", kFamFrame, -1},
    {2, "rsoterm", kFamFrame, -1},
    {3, "rsodebg", kFamFrame, -1},
    {4, "rsoclbd", kFamLater, 1},
    {5, "rsoclbg", kFamLater, 1},
    {6, "rsoerr", kFamFrame, -1},
    {7, "rsoclbf", kFamLater, 1},
    {8, "rsoclbp", kFamLater, 1},
    {9, "rsoclsd", kFamLater, 1},
    {10, "rsoclsg", kFamLater, 1},
    {11, "rsoclsf", kFamLater, 1},
    {12, "rsoclsp", kFamLater, 1},
    {13, "rsovrtv", kFamLater, 1},
    {14, "rsotrne", kFamLater, 0},
    {15, "rsotrny", kFamLater, 0},
    {16, "rsoidsy", kFamLater, 0},
    {17, "rsoaryd", kFamLater, 1},
    {18, "rsopmxd", kFamLater, 0},
    {19, "rsoanlf", kFamAnalysis, 0},
    {20, "rsoanll", kFamAnalysis, 0},
    {21, "rsoanls", kFamAnalysis, 0},
    {22, "rsoanlg", kFamAnalysis, 0},
    {23, "rsoposf", kFamLater, 0},
    {24, "rsoposg", kFamLater, 0},
    {25, "rsoposl", kFamLater, 0},
    {26, "rsoposs", kFamLater, 0},
    {27, "rsoposn", kFamLater, 0},
    {28, "rsopost", kFamEmpty, -1},
    {29, "rsoprjg", kFamProject, 0},
    {30, "rsoprjs", kFamProject, 0},
    {31, "rsoprjl", kFamProject, 0},
    {32, "rsoprjn", kFamProject, 0},
    {33, "rsoprjf", kFamProject, 0},
    {34, "rsoanln", kFamAnalysis, 0},
    {35, "rsoaryp", kFamLater, 1},
    {36, "rsoarya", kFamLater, 1},
    {37, "rsocurd", kFamLater, 1},
    {38, "rsocurs", kFamLater, 1},
    {39, "rsoclgv", kFamLater, 1},
    {40, "rsoenvn", kFamEnvironment, 0},
    {41, "rsoenvo", kFamEnvironment, 0},
    {42, "rsotrnf", kFamLater, 0},
    {43, "rsotrnn", kFamLater, 0},
    {44, "rsoaryg", kFamLater, 1},
    {45, "rsoaryn", kFamLater, 1},
    {46, "rsodats", kFamLater, 0},
    {47, "rsodatn", kFamLater, 0},
    {48, "rsocatn", kFamLater, 1},
    {49, "rsocatd", kFamLater, 1},
    {50, "rsocats", kFamLater, 1},
    {51, "rsocatf", kFamLater, 1},
    {52, "rsocmpn", kFamLater, 0},
    {53, "rsoprsm", kFamPricingSet, 0},
    {54, "rsoprlv", kFamPricingSet, 0},
    {55, "rsoprrv", kFamPricingSet, 0},
    {56, "rsotsgs", kFamLater, 1},
    {57, "rsoprje", kFamEmpty, -1},
    {58, "rsoprjc", kFamEmpty, -1},
    {59, "rsoanpt", kFamAnalysis, 0},
    {60, "rsomdrn", kFamLater, 0},
    {61, "rsomddp", kFamLater, 0},
    {62, "rsoclbv", kFamLater, 1},
    {63, "rsoclvd", kFamLater, 1},
    {64, "rsotrns", kFamLater, 0},
    {65, "rsoccsn", kFamLater, 0},
    {66, "rsoccsf", kFamLater, 0},
    {67, "rsoccsg", kFamLater, 0},
    {68, "rsoccss", kFamLater, 1},
    {69, "rsoccsl", kFamLater, 0},
    {70, "rsodatg", kFamLater, 0},
    {71, "rsodatl", kFamLater, 0},
    {72, "rsoanlt", kFamAnalysis, 0},
    {73, "rsoclcv", kFamLater, 1},
    {74, "rsoanrf", kFamAnalysis, 0},
    {75, "rsoclvv", kFamLater, 1},
    {76, "rsoprsg", kFamPricingSet, 0},
    {77, "rsoprsn", kFamPricingSet, 0},
    {78, "rsoprsl", kFamPricingSet, 0},
    {79, "rsoprss", kFamPricingSet, 0},
    {80, "rsoprsf", kFamPricingSet, 0},
    {81, "rsosfch", kFamLater, 0},
    {82, "rsodatf", kFamLater, 0},
    {83, "rsoenla", kFamLater, 0},
    {84, "rsopwth", kFamFrame, 0},
    {85, "rsoenvc", kFamEnvironment, 0},
    {86, "rsomodg", kFamLater, 0},
    {87, "rsotgdu", kFamLater, 0},
    {88, "rsotdfc", kFamTfile, 0},
    {89, "rsotdft", kFamTfile, 0},
    {90, "rsotdff", kFamTfile, 0},
    {91, "rsotdfl", kFamTfile, 0},
    {92, "rsotdfg", kFamTfile, 0},
    {93, "rsotdfn", kFamTfile, 0},
    {94, "rsoprer", kFamPricingSet, 0},
    {95, "rsoprep", kFamPricingSet, 0},
    {96, "rsoprjx", kFamProject, 0},
    {97, "rsoidsf", kFamLater, 0},
    {98, "rsoidsl", kFamLater, 0},
    {99, "rsoidsg", kFamLater, 0},
    {100, "rsoidss", kFamLater, 0},
    {101, "rsoidsn", kFamLater, 0},
    {102, "rsombir", kFamLater, 0},
    {103, "rsopthe", kFamLater, 0},
    {104, "rsowhrf", kFamLater, 0},
    {105, "rsowhrs", kFamLater, 0},
    {106, "rsowhrg", kFamLater, 0},
    {107, "rsowhrl", kFamLater, 0},
    {108, "rsowhrn", kFamLater, 0},
    {109, "rsowhrv", kFamLater, 0},
    {110, "rsoclsn", kFamLater, 1},
    {111, "rsoclsl", kFamLater, 1},
    {112, "rsoenvl", kFamEnvironment, 0},
    {113, "rsoenvp", kFamEnvironment, 0},
    {114, "rsopcrl", kFamProject, 0},
    {115, "rsoppir", kFamProject, 0},
    {116, "rsotrnl", kFamLater, 0},
    {117, "rsotrng", kFamLater, 0},
    {118, "rsovabg", kFamLater, 1},
    {119, "rsovard", kFamLater, 1},
    {120, "rsovarg", kFamLater, 1},
    {121, "rsovarf", kFamLater, 0},
    {122, "rsovarl", kFamLater, 1},
    {123, "rsovarn", kFamLater, 1},
    {124, "rsoench", kFamEnvironment, 0},
    {125, "rsopthm", kFamLater, 0},
    {126, "rsotdfs", kFamTfile, 0},
    {127, "rsofile", kFamLater, 0},
    {128, "rsomoda", kFamLater, 0},
    {129, "rsoencw", kFamEnvironment, 0},
    {130, "rsovart", kFamLater, 1},
    {131, "rsovara", kFamLater, 1},
    {132, "rsovark", kFamLater, 1},
    {133, "rsoglib", kFamLater, 0},
    {134, "rsoclsc", kFamLater, 1},
    {135, "rsoclsv", kFamLater, 1},
    {136, "rsomodn", kFamLater, 0},
    {137, "rsomodf", kFamLater, 0},
    {138, "rsomodv", kFamLater, 0},
    {139, "rsomodu", kFamLater, 0},
    {140, "rsomode", kFamLater, 0},
    {141, "rsomodl", kFamLater, 0},
    {142, "rsooutf", kFamLater, 0},
    {143, "rsooutl", kFamLater, 0},
    {144, "rsooutg", kFamLater, 0},
    {145, "rsoouts", kFamLater, 0},
    {146, "rsooutn", kFamLater, 0},
    {147, "rsoopto", kFamLater, 1},
    {148, "rsoopta", kFamLater, 1},
    {149, "rsoopeg", kFamLater, 1},
    {150, "rsoopes", kFamLater, 1},
    {151, "rsoopar", kFamLater, 1},
    {152, "rsoopor", kFamLater, 1},
    {153, "rsocurl", kFamLater, 1},
    {154, "rsooppg", kFamLater, 1},
    {155, "rsooprs", kFamLater, 1},
    {156, "rsooutt", kFamLater, 0},
    {157, "rsomopr", kFamLater, 0},
    {158, "rsorptl", kFamLater, 0},
    {159, "rsopkgf", kFamLater, 0},
    {160, "rsopkga", kFamLater, 0},
    {161, "rsoenvw", kFamEnvironment, 0},
    {162, "rsoxyif", kFamLater, 0},
    {163, "rsoenvg", kFamEnvironment, 0},
    {164, "rsoenvs", kFamEnvironment, 0},
    {165, "rsovarr", kFamLater, 1},
    {166, "rsovaro", kFamLater, 1},
    {167, "rsotsgl", kFamLater, 0},
    {168, "rsotsgt", kFamLater, 0},
    {169, "rsoopdg", kFamLater, 1},
    {170, "rsoopds", kFamLater, 1},
    {171, "rsoensa", kFamEnvironment, 0},
    {172, "rsocurg", kFamLater, 1},
    {173, "rsocurt", kFamLater, 1},
    {174, "rsofxmt", kFamLater, 1},
    {175, "rsofxcp", kFamLater, 1},
    {176, "rsopkgl", kFamLater, 0},
    {177, "rsofill", kFamLater, 0},
    {178, "rsosavl", kFamLater, 0},
    {179, "rsopken", kFamLater, 0},
    {180, "rsocmpo", kFamLater, 0},
    {181, "rsoptyg", kFamLater, 0},
    {182, "rsoptys", kFamLater, 0},
    {183, "rsoshpg", kFamLater, 0},
    {184, "rsoshps", kFamLater, 0},
    {185, "rsogcds", kFamLater, 0},
    {186, "rsocatl", kFamLater, 1},
    {187, "rsocatg", kFamLater, 1},
    {188, "rsorptt", kFamLater, 0},
    {189, "rsorpty", kFamLater, 0},
    {190, "rsoopss", kFamLater, 1},
    {191, "rsorepo", kFamLater, 0},
    {192, "rsoopsr", kFamLater, 1},
    {193, "rsovrol", kFamLater, 1},
    {194, "rsoenvv", kFamEnvironment, 0},
    {195, "rsofsrh", kFamLater, 0},
    {196, "rsoprlb", kFamLater, 1},
    {197, "rsoprlr", kFamLater, 1},
    {198, "rsoprlp", kFamLater, 1},
    {199, "rsoprlg", kFamLater, 1},
    {200, "rsodsft", kFamLater, 1},
    {201, "rsorepl", kFamLater, 0},
    {202, "rsorepg", kFamLater, 0},
    {203, "rsoreps", kFamLater, 0},
    {204, "rsorepn", kFamLater, 0},
    {205, "rsorepf", kFamLater, 0},
    {206, "rsomods", kFamLater, 0},
    {207, "rsovarc", kFamLater, 1},
    {208, "rsoopss", kFamLater, 1},
    {209, "rsoidst", kFamLater, 1},
    {210, "rsotgdn", kFamLater, 0},
    {211, "rsotgdl", kFamLater, 0},
    {212, "rsotgdg", kFamLater, 0},
    {213, "rsotgds", kFamLater, 0},
    {214, "rsotgdf", kFamLater, 0},
    {215, "rsotsgf", kFamLater, 0},
    {216, "rsotsgg", kFamLater, 0},
    {217, "rsoaryu", kFamLater, 1},
    {218, "rsovrof", kFamLater, 1},
    {219, "rsovrov", kFamLater, 1},
    {220, "rsorepb", kFamLater, 0},
    {221, "rsorepr", kFamLater, 0},
    {222, "rsorptg", kFamLater, 0},
    {223, "rsomodi", kFamLater, 0},
    {224, "rsopmxl", kFamLater, 0},
    {225, "rsopmxg", kFamLater, 0},
    {226, "rsopmxs", kFamLater, 0},
    {227, "rsopmxf", kFamLater, 0},
    {228, "rsopmxn", kFamLater, 0},
    {229, "rsotsgn", kFamLater, 0},
    {230, "rsoange", kFamAnalysis, 0},
    {231, "rsootrs", kFamLater, 1},
    {232, "rsootrg", kFamLater, 1},
    {233, "rsootss", kFamLater, 1},
    {234, "rsootsg", kFamLater, 1},
    {235, "rsovtyf", kFamLater, 1},
    {236, "rsovanl", kFamLater, 1},
    {237, "rsosbst", kFamLater, 0},
    {238, "rsovntd", kFamLater, 1},
    {239, "rsovndl", kFamLater, 1},
    {240, "rsotrnt", kFamLater, 0},
    {241, "rsodatv", kFamLater, 1},
    {242, "rsolgin", kFamFrame, 0},
    {243, "rsowebs", kFamLater, 0},
    {244, "rsowebn", kFamLater, 0},
    {245, "rsovars", kFamLater, 1},
    {246, "rsovarx", kFamLater, 1},
    {247, "rsombir", kFamLater, 0},  // no method of its own: the not-implemented one
    {248, "rsoanem", kFamAnalysis, 0},
    {249, "rsovgrl", kFamLater, 1},
    {250, "rsoaryc", kFamLater, 1},
};

// What the built methods read: counts (with status and message), kinds from argument 3, the
// labels of the required arguments, and the entry point.
struct Detail {
  // Picks the row to complete, so it must be the number of a row in kRows. If two details had the
  // same number, the later one would win.
  int slot;
  // The counts include two leading arguments that have no letter in kinds. Slot 22 with 4, 4 and
  // "SL" thus has S for argument 3 and L for argument 4, while slot 41 with 3, 4 and "SI" can go
  // without argument 4. Where max is not 0 it is 2 plus the number of letters. The rows with 0, 0
  // are those whose no-instance status is -1.
  int min, max;
  const char* kinds;
  // Runs parallel to kinds, one label per letter. Optional arguments have a null label here, but
  // null does not mean optional: slot 242 requires both of its arguments and labels neither. Code
  // that prints a label must therefore expect null.
  std::vector<const char*> labels;
  RsoEntry entry;
};

// Returns the rows by value for build() to consume. Their order is free because each is placed by
// its slot number; slot 171, for example, stands between 41 and 85. An entry point named here must
// be declared in one of the included headers.
std::vector<Detail> details() {
  return {
      {1, 0, 0, "", {}, &rsoinit},
      {2, 0, 0, "", {}, &rsoterm},
      {3, 0, 0, "", {}, &rsodebg},
      {6, 0, 0, "", {}, &rsoerr},
      {28, 0, 0, "", {}, &rsoempty},
      {57, 0, 0, "", {}, &rsoempty},
      {58, 0, 0, "", {}, &rsoempty},
      {84, 2, 2, "", {}, &rsopwth},
      {242, 4, 4, "SS", {nullptr, nullptr}, &rsolgin},
      // Environments.
      {40, 3, 3, "L", {nullptr}, &rsoenvn},
      {41, 3, 4, "SI", {nullptr, nullptr}, &rsoenvo},
      {171, 2, 3, "S", {nullptr}, &rsoensa},
      {85, 3, 3, "S", {nullptr}, &rsoenvc},
      {112, 3, 4, "LC", {"Two-level list", nullptr}, &rsoenvl},
      {113, 3, 3, "L", {"Two-level list"}, &rsoenvp},
      {161, 2, 3, "S", {nullptr}, &rsoenvw},
      {163, 3, 3, "L", {"Return list"}, &rsoenvg},
      {164, 3, 3, "L", {"Input list"}, &rsoenvs},
      {194, 4, 4, "LL", {"Input list", "Return list"}, &rsoenvv},
      {129, 3, 3, "L", {"Return list"}, &rsoencw},
      {124, 2, 3, "C", {nullptr}, &rsoench},
      // Analyses.
      {19, 3, 3, "S", {"analysis name"}, &rsoanlf},
      {20, 3, 4, "LI", {"analysis name list", nullptr}, &rsoanll},
      {21, 4, 4, "IL", {nullptr, nullptr}, &rsoanls},
      {22, 4, 4, "SL", {"analysis name", "analysis list"}, &rsoanlg},
      {34, 3, 3, "L", {"analysis list"}, &rsoanln},
      {59, 3, 3, "L", {"scenario type list"}, &rsoanpt},
      {72, 3, 3, "L", {"analysis type list"}, &rsoanlt},
      {74, 3, 3, "L", {"risk factor list"}, &rsoanrf},
      {230, 3, 3, "L", {"generators list"}, &rsoange},
      {248, 3, 3, "L", {"error model list"}, &rsoanem},
      // Projects and the project run, pricing sets and the pricing runs, transaction files.
      {29, 4, 4, "SL", {"project name", "project list"}, &rsoprjg},
      {30, 4, 4, "IL", {nullptr, nullptr}, &rsoprjs},
      {31, 3, 3, "L", {"projects name list"}, &rsoprjl},
      {32, 3, 3, "L", {nullptr}, &rsoprjn},
      {33, 3, 3, "S", {"Project name"}, &rsoprjf},
      {96, 3, 4, "LL", {nullptr, nullptr}, &rsoprjx},
      {114, 4, 4, "LL", {nullptr, "return list"}, &rsopcrl},
      {115, 5, 5, "SSL", {nullptr, nullptr, "return list"}, &rsoppir},
      {53, 3, 3, "L", {"source list"}, &rsoprsm},
      {54, 3, 3, "L", {"variables list"}, &rsoprlv},
      {55, 4, 4, "SL", {nullptr, "variables list"}, &rsoprrv},
      {76, 4, 4, "SL", {"pricing set name", "pricing set list"}, &rsoprsg},
      {77, 3, 3, "L", {"pricing set list"}, &rsoprsn},
      {78, 3, 3, "L", {"prs name list"}, &rsoprsl},
      {79, 4, 4, "IL", {nullptr, nullptr}, &rsoprss},
      {80, 3, 3, "S", {"pricing set name"}, &rsoprsf},
      {94, 3, 3, "L", {"run list"}, &rsoprer},
      {95, 3, 3, "L", {"run list"}, &rsoprep},
      {88, 3, 5, "ILL", {nullptr, nullptr, nullptr}, &rsotdfc},
      {89, 5, 5, "SLL", {"tfile name", nullptr, nullptr}, &rsotdft},
      {90, 3, 3, "S", {"Tfile name"}, &rsotdff},
      {91, 3, 3, "L", {"tfile name list"}, &rsotdfl},
      {92, 4, 4, "SL", {"tfile name", nullptr}, &rsotdfg},
      {93, 3, 3, "L", {"tfile list"}, &rsotdfn},
      {126, 4, 4, "IL", {nullptr, nullptr}, &rsotdfs},
  };
}

std::vector<RsoSlot> build() {
  std::vector<RsoSlot> slots;
  // Every slot starts with zero counts, no kinds, no labels and rsombir as its entry. A slot that
  // gets no detail below keeps these values, so no entry point is left null.
  for (const Row& r : kRows)
    slots.push_back(RsoSlot{r.slot, r.name, r.family, r.no_instance, 0, 0, "", {}, &rsombir});
  for (Detail& d : details()) {
    // Slot n sits at index n - 1, so slot 22 is slots[21]. The index is not range-checked: 0 would
    // wrap to a huge value and a number beyond the last row would run past the end.
    RsoSlot& s = slots[static_cast<std::size_t>(d.slot - 1)];
    // Only the argument rules and the entry are replaced; the number, name, family and no-instance
    // status stay as kRows gave them.
    s.min = d.min;
    s.max = d.max;
    s.kinds = d.kinds;
    // Moving is fine because the detail rows are a temporary that ends with this loop.
    s.labels = std::move(d.labels);
    s.entry = d.entry;
  }
  return slots;
}

// Compares without regard to case, but over the full length: "RSOINIT" matches "rsoinit", while
// "rsoinit" with a trailing blank does not. A caller with a padded name has to trim it first.
bool same_name(const char* a, const std::string& b) {
  std::size_t n = std::char_traits<char>::length(a);
  // Equal lengths are settled first, so the loop can index both texts with the same counter and a
  // mere prefix never matches.
  if (n != b.size()) return false;
  // The casts to unsigned char are needed because std::tower functions such as std::tolower are
  // undefined for negative values other than EOF, which a plain char can hold.
  for (std::size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

const std::vector<RsoSlot>& rso_slots() {
  // Built once, on the first call, with initialisation that C++ makes safe for concurrent callers.
  // The vector is never changed after that, so references and pointers into it stay valid while
  // the program runs.
  static const std::vector<RsoSlot> slots = build();
  return slots;
}

const RsoSlot* rso_slot_named(const std::string& name) {
  const RsoSlot* found = nullptr;
  // The scan goes on after a match, so the last slot of a repeated name wins: "rsoopss" stands at
  // 190 and 208 and gives 208, and "rsombir" gives 247 rather than 102. Stopping at the first
  // match would change those results. An unknown name gives null.
  for (const RsoSlot& s : rso_slots())
    if (same_name(s.name, name)) found = &s;
  return found;
}

// Gives a fresh copy on each call, in slot order, so the entry of slot n is at index n - 1. The
// same function can appear more than once, as rsoempty does for slots 28, 57 and 58, so an entry
// point does not identify its slot.
std::vector<RsoEntry> rso_entries() {
  std::vector<RsoEntry> out;
  for (const RsoSlot& s : rso_slots()) out.push_back(s.entry);
  return out;
}

}  // namespace qor
