// The descriptor table of the list-method class: per slot its method, family, no-instance
// status, the counts and kinds that posargs reads and the labels of required arguments. The
// slots of families not built yet run the not-implemented method.
#include <algorithm>
#include <cctype>

#include "frontend/listmethods/list_methods.h"
#include "frontend/listmethods/stored_families.h"

namespace qor {

namespace {

struct Row {
  int slot;
  const char* name;
  RsoFamily family;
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
    {16, "rsoidsy", kFamDataSources, 0},
    {17, "rsoaryd", kFamLater, 1},
    {18, "rsopmxd", kFamMatrices, 0},
    {19, "rsoanlf", kFamAnalysis, 0},
    {20, "rsoanll", kFamAnalysis, 0},
    {21, "rsoanls", kFamAnalysis, 0},
    {22, "rsoanlg", kFamAnalysis, 0},
    {23, "rsoposf", kFamDataSources, 0},
    {24, "rsoposg", kFamDataSources, 0},
    {25, "rsoposl", kFamDataSources, 0},
    {26, "rsoposs", kFamDataSources, 0},
    {27, "rsoposn", kFamDataSources, 0},
    {28, "rsopost", kFamEmpty, -1},
    {29, "rsoprjg", kFamLater, 0},
    {30, "rsoprjs", kFamLater, 0},
    {31, "rsoprjl", kFamLater, 0},
    {32, "rsoprjn", kFamLater, 0},
    {33, "rsoprjf", kFamLater, 0},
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
    {46, "rsodats", kFamDataSources, 0},
    {47, "rsodatn", kFamDataSources, 0},
    {48, "rsocatn", kFamCrossClass, 1},
    {49, "rsocatd", kFamCrossClass, 1},
    {50, "rsocats", kFamCrossClass, 1},
    {51, "rsocatf", kFamCrossClass, 1},
    {52, "rsocmpn", kFamLater, 0},
    {53, "rsoprsm", kFamLater, 0},
    {54, "rsoprlv", kFamLater, 0},
    {55, "rsoprrv", kFamLater, 0},
    {56, "rsotsgs", kFamTimeGrids, 1},
    {57, "rsoprje", kFamEmpty, -1},
    {58, "rsoprjc", kFamEmpty, -1},
    {59, "rsoanpt", kFamAnalysis, 0},
    {60, "rsomdrn", kFamLater, 0},
    {61, "rsomddp", kFamLater, 0},
    {62, "rsoclbv", kFamLater, 1},
    {63, "rsoclvd", kFamLater, 1},
    {64, "rsotrns", kFamLater, 0},
    {65, "rsoccsn", kFamCrossClass, 0},
    {66, "rsoccsf", kFamCrossClass, 0},
    {67, "rsoccsg", kFamCrossClass, 0},
    {68, "rsoccss", kFamCrossClass, 1},
    {69, "rsoccsl", kFamCrossClass, 0},
    {70, "rsodatg", kFamDataSources, 0},
    {71, "rsodatl", kFamDataSources, 0},
    {72, "rsoanlt", kFamAnalysis, 0},
    {73, "rsoclcv", kFamLater, 1},
    {74, "rsoanrf", kFamAnalysis, 0},
    {75, "rsoclvv", kFamLater, 1},
    {76, "rsoprsg", kFamLater, 0},
    {77, "rsoprsn", kFamLater, 0},
    {78, "rsoprsl", kFamLater, 0},
    {79, "rsoprss", kFamLater, 0},
    {80, "rsoprsf", kFamLater, 0},
    {81, "rsosfch", kFamLater, 0},
    {82, "rsodatf", kFamDataSources, 0},
    {83, "rsoenla", kFamLater, 0},
    {84, "rsopwth", kFamFrame, 0},
    {85, "rsoenvc", kFamEnvironment, 0},
    {86, "rsomodg", kFamLater, 0},
    {87, "rsotgdu", kFamTimeGrids, 0},
    {88, "rsotdfc", kFamLater, 0},
    {89, "rsotdft", kFamLater, 0},
    {90, "rsotdff", kFamLater, 0},
    {91, "rsotdfl", kFamLater, 0},
    {92, "rsotdfg", kFamLater, 0},
    {93, "rsotdfn", kFamLater, 0},
    {94, "rsoprer", kFamLater, 0},
    {95, "rsoprep", kFamLater, 0},
    {96, "rsoprjx", kFamLater, 0},
    {97, "rsoidsf", kFamDataSources, 0},
    {98, "rsoidsl", kFamDataSources, 0},
    {99, "rsoidsg", kFamDataSources, 0},
    {100, "rsoidss", kFamDataSources, 0},
    {101, "rsoidsn", kFamDataSources, 0},
    {102, "rsombir", kFamLater, 0},
    {103, "rsopthe", kFamLater, 0},
    {104, "rsowhrf", kFamTimeGrids, 0},
    {105, "rsowhrs", kFamTimeGrids, 0},
    {106, "rsowhrg", kFamTimeGrids, 0},
    {107, "rsowhrl", kFamTimeGrids, 0},
    {108, "rsowhrn", kFamTimeGrids, 0},
    {109, "rsowhrv", kFamTimeGrids, 0},
    {110, "rsoclsn", kFamLater, 1},
    {111, "rsoclsl", kFamLater, 1},
    {112, "rsoenvl", kFamEnvironment, 0},
    {113, "rsoenvp", kFamEnvironment, 0},
    {114, "rsopcrl", kFamLater, 0},
    {115, "rsoppir", kFamLater, 0},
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
    {126, "rsotdfs", kFamLater, 0},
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
    {167, "rsotsgl", kFamTimeGrids, 0},
    {168, "rsotsgt", kFamTimeGrids, 0},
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
    {186, "rsocatl", kFamCrossClass, 1},
    {187, "rsocatg", kFamCrossClass, 1},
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
    {200, "rsodsft", kFamDataSources, 1},
    {201, "rsorepl", kFamLater, 0},
    {202, "rsorepg", kFamLater, 0},
    {203, "rsoreps", kFamLater, 0},
    {204, "rsorepn", kFamLater, 0},
    {205, "rsorepf", kFamLater, 0},
    {206, "rsomods", kFamLater, 0},
    {207, "rsovarc", kFamLater, 1},
    {208, "rsoopss", kFamLater, 1},
    {209, "rsoidst", kFamDataSources, 1},
    {210, "rsotgdn", kFamTimeGrids, 0},
    {211, "rsotgdl", kFamTimeGrids, 0},
    {212, "rsotgdg", kFamTimeGrids, 0},
    {213, "rsotgds", kFamTimeGrids, 0},
    {214, "rsotgdf", kFamTimeGrids, 0},
    {215, "rsotsgf", kFamTimeGrids, 0},
    {216, "rsotsgg", kFamTimeGrids, 0},
    {217, "rsoaryu", kFamLater, 1},
    {218, "rsovrof", kFamLater, 1},
    {219, "rsovrov", kFamLater, 1},
    {220, "rsorepb", kFamLater, 0},
    {221, "rsorepr", kFamLater, 0},
    {222, "rsorptg", kFamLater, 0},
    {223, "rsomodi", kFamLater, 0},
    {224, "rsopmxl", kFamMatrices, 0},
    {225, "rsopmxg", kFamMatrices, 0},
    {226, "rsopmxs", kFamMatrices, 0},
    {227, "rsopmxf", kFamMatrices, 0},
    {228, "rsopmxn", kFamMatrices, 0},
    {229, "rsotsgn", kFamTimeGrids, 0},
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
    {241, "rsodatv", kFamDataSources, 1},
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
  int slot;
  int min, max;
  const char* kinds;
  std::vector<const char*> labels;
  RsoEntry entry;
};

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
      // Cross-classifications and risk-factor categories.
      {65, 3, 3, "L", {"cross class list"}, &rsoccsn},
      {66, 3, 3, "S", {"crossclass name"}, &rsoccsf},
      {67, 4, 4, "SL", {"cross class name", "cross class list"}, &rsoccsg},
      {68, 4, 4, "IL", {nullptr, nullptr}, &rsoccss},
      {69, 3, 3, "L", {"cross classs name list"}, &rsoccsl},
      {48, 3, 3, "L", {"rf category list"}, &rsocatn},
      {49, 3, 3, "L", {nullptr}, &rsocatd},
      {50, 3, 3, "L", {"rf categories list"}, &rsocats},
      {51, 3, 3, "S", {nullptr}, &rsocatf},
      {186, 3, 3, "L", {"rf categories list"}, &rsocatl},
      {187, 4, 4, "SL", {nullptr, "rf category variable list"}, &rsocatg},
      // Instrument data, market data and portfolio sources (the gets check their list after
      // the lookup).
      {82, 3, 3, "S", {"tdata name"}, &rsodatf},
      {71, 3, 3, "L", {"tdata name list"}, &rsodatl},
      {70, 4, 4, "SL", {"tdata name", nullptr}, &rsodatg},
      {46, 4, 4, "IL", {nullptr, nullptr}, &rsodats},
      {47, 3, 3, "L", {"tdata list"}, &rsodatn},
      {200, 3, 3, "L", {"ds formats list"}, &rsodsft},
      {241, 4, 6, "SLSS", {nullptr, "ds vars list"}, &rsodatv},
      {97, 3, 3, "S", {"InputDS name"}, &rsoidsf},
      {98, 3, 3, "L", {"Input data name list"}, &rsoidsl},
      {99, 4, 4, "SL", {"idata name", nullptr}, &rsoidsg},
      {100, 4, 4, "IL", {nullptr, nullptr}, &rsoidss},
      {101, 3, 3, "L", {"input data list"}, &rsoidsn},
      {209, 3, 3, "L", {"market data types list"}, &rsoidst},
      {16, 3, 4, "LS", {"Input data name list", nullptr}, &rsoidsy},
      {23, 3, 3, "S", {"TSource name"}, &rsoposf},
      {25, 3, 3, "L", {"tsource name list"}, &rsoposl},
      {24, 4, 4, "SL", {"tsource name", nullptr}, &rsoposg},
      {26, 4, 4, "IL", {nullptr, nullptr}, &rsoposs},
      {27, 3, 3, "L", {"tsource list"}, &rsoposn},
      // Parameter matrices.
      {224, 3, 4, "LS", {"pmx name list", nullptr}, &rsopmxl},
      {225, 4, 4, "SL", {"pmx name", "pmx list"}, &rsopmxg},
      {226, 3, 3, "L", {nullptr}, &rsopmxs},
      {227, 3, 3, "S", {"parameter name"}, &rsopmxf},
      {228, 3, 3, "L", {"pmx list"}, &rsopmxn},
      {18, 4, 4, "LL", {"input list", "return list"}, &rsopmxd},
      // Time grids, portfolio statistics sets and position filters.
      {210, 3, 3, "L", {"time grid list"}, &rsotgdn},
      {87, 3, 3, "L", {"tgd name list"}, &rsotgdu},
      {211, 3, 3, "L", {"tgd name list"}, &rsotgdl},
      {212, 4, 4, "SL", {"time grid name", "time grid list"}, &rsotgdg},
      {213, 3, 3, "L", {nullptr}, &rsotgds},
      {214, 3, 3, "S", {"time grid name"}, &rsotgdf},
      {229, 3, 3, "L", {"portfolio stats list"}, &rsotsgn},
      {167, 3, 3, "L", {"portfolio stats list"}, &rsotsgl},
      {216, 4, 4, "SL", {"name", "portfolio stats list"}, &rsotsgg},
      {56, 3, 3, "L", {nullptr}, &rsotsgs},
      {215, 3, 3, "S", {"name"}, &rsotsgf},
      {168, 3, 3, "L", {"portfolio stats list"}, &rsotsgt},
      {108, 3, 3, "L", {"filter list"}, &rsowhrn},
      {107, 3, 3, "L", {"filter name list"}, &rsowhrl},
      {106, 4, 4, "SL", {"filter name", nullptr}, &rsowhrg},
      {105, 4, 4, "IL", {nullptr, nullptr}, &rsowhrs},
      {104, 3, 3, "S", {"Filter name"}, &rsowhrf},
      {109, 3, 3, "L", {nullptr}, &rsowhrv},
  };
}

std::vector<RsoSlot> build() {
  std::vector<RsoSlot> slots;
  for (const Row& r : kRows)
    slots.push_back(RsoSlot{r.slot, r.name, r.family, r.no_instance, 0, 0, "", {}, &rsombir});
  for (Detail& d : details()) {
    RsoSlot& s = slots[static_cast<std::size_t>(d.slot - 1)];
    s.min = d.min;
    s.max = d.max;
    s.kinds = d.kinds;
    s.labels = std::move(d.labels);
    s.entry = d.entry;
  }
  return slots;
}

bool same_name(const char* a, const std::string& b) {
  std::size_t n = std::char_traits<char>::length(a);
  if (n != b.size()) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

const std::vector<RsoSlot>& rso_slots() {
  static const std::vector<RsoSlot> slots = build();
  return slots;
}

const RsoSlot* rso_slot_named(const std::string& name) {
  const RsoSlot* found = nullptr;
  for (const RsoSlot& s : rso_slots())
    if (same_name(s.name, name)) found = &s;
  return found;
}

std::vector<RsoEntry> rso_entries() {
  std::vector<RsoEntry> out;
  for (const RsoSlot& s : rso_slots()) out.push_back(s.entry);
  return out;
}

}  // namespace qor
