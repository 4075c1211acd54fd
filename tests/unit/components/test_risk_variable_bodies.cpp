// The Risk bodies whose effect lies inside the run context or which no slot reaches: the debug
// settings that SetDebugOptions stores, the data sets of a help library that stands twice in the
// search path, the labels of the analysis types, and the label column of the variable lists.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "components/risk_bodies.h"
#include "components/risk_component.h"
#include "components/variable_lists.h"
#include "engine/rskcon.h"
#include "engine/search_path.h"
#include "host/library.h"
#include "host/lists.h"
#include "host/slist_documents.h"
#include "tests/unit/components/risk_state_fixture.h"

namespace qor {
namespace {

namespace fs = std::filesystem;

// Checks label padding on its own, then Risk bodies whose results must be read from the run
// context or from the request list. The fixture creates an environment next to two help
// directories; its helpers turn numeric settings into a request document and read the top-level
// texts of the answer. The search path tests replace the path in the run context before they call
// the listing method, because its answer depends on the entries and their order of setup.
TEST(LabelColumn, TheLabelStartsAtColumn21OrTwoBlanksAfterALongName) {
  struct Case {
    std::string name, label, text;
  };
  // Names up to 18 characters are padded to 20, as in 4 + 16 for rate. With 19 and 20 characters
  // the two blanks push the label to columns 22 and 23. Without a label no padding is added.
  const Case cases[] = {
      {"rate", "Coupon rate", "rate" + std::string(16, ' ') + "Coupon rate"},
      {"rate", "", "rate"},
      {std::string(18, 'a'), "L", std::string(18, 'a') + "  L"},
      {std::string(19, 'b'), "L", std::string(19, 'b') + "  L"},
      {std::string(20, 'c'), "L", std::string(20, 'c') + "  L"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(label_column_text(c.name, c.label), c.text);
  }
}

constexpr const char* kSetup = R"(libname envlib '.';
libname helpa 'helpa';
data helpa.manual; x = 1; run;
data helpa.index; x = 1; run;
data envlib.own; x = 1; run;
proc rada;
  environment new=envlib.dbg;
  setoptions noenvcopy;
  environment save;
run;
)";

struct RiskVariableBodies : RiskStateFixture {
  // The setup program assigns a library to helpa, and the tests below use both directories without
  // creating them.
  void SetUp() override { start("qor_riskvarbodies", kSetup, "DBG", {"helpa", "helpb"}); }

  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (int i = 1; i <= slnitm(s->request); ++i) {
      char buf[256];
      int n = 0;
      slitmc(s->request, i, buf, sizeof buf, &n);
      // Built from the returned length, so the text does not depend on a terminator.
      out.emplace_back(buf, static_cast<std::size_t>(n));
    }
    return out;
  }
  // A request document of numeric items.
  std::string numbers(const std::vector<std::pair<const char*, double>>& items) {
    SLXMLDOC doc;
    SLIST* list = nullptr;
    int id = slnewl(rsk_list_pool(s), 0, &list);
    for (const auto& [name, value] : items) EXPECT_EQ(slinsd(list, value, name, -1, kSlAppend), 0);
    EXPECT_EQ(createXMLrequest(doc, id), 0);
    // The list is given back once the document holds its text.
    slfree(rsk_list_pool(s), id, kSlWithSublists);
    return doc.text;
  }
};

TEST_F(RiskVariableBodies, DebugSettingsAreTruncatedTowardZeroAndStoredInOrderUntilOneIsMissing) {
  RSKCON* con = s->con;
  // Names and words are paired by index, and the order is also the order of storing, on which the
  // second call below relies.
  const char* names[] = {"DEBUG",  "DEBUGD", "DEBUGA", "DEBUGC", "DEBUGF", "DEBUGG",
                         "DEBUGM", "DEBUGO", "DEBUGP", "DEBUGR", "DEBUGX", "DEBUGAF",
                         "DEBUGE", "DEBUGT", "DEBUGV", "TIMER"};
  int* words[] = {&con->debug,
                  &con->debug_detailed,
                  &con->debug_analysis,
                  &con->debug_codegen,
                  &con->debug_files,
                  &con->debug_groups,
                  &con->debug_memory,
                  &con->debug_output,
                  &con->debug_project,
                  &con->debug_resolution,
                  &con->debug_execution,
                  &con->debug_af,
                  &con->debug_environment,
                  &con->debug_instruments,
                  &con->debug_vardefs,
                  &con->timer};
  std::vector<std::pair<const char*, double>> all;
  // The fraction .75 tells truncation from rounding: 15.75 must be stored as 15, not 16.
  for (int i = 0; i < 16; ++i) all.emplace_back(names[i], i + 0.75);
  ASSERT_EQ(call(28, {numbers(all)}).status, 0) << message();
  for (int i = 0; i < 16; ++i) EXPECT_EQ(*words[i], i) << names[i];

  // DEBUGA is the first setting missing, so storing stops after two: 2.9 becomes 2, and -1.5
  // becomes -1 where rounding down would give -2. The values checked after these, 2 and 15, are
  // still those of the first call.
  ASSERT_EQ(call(28, {numbers({{"DEBUG", 2.9}, {"DEBUGD", -1.5}})}).status, 1);
  EXPECT_EQ(message(), "ERROR: Cannot get debugd options");
  EXPECT_EQ(con->debug, 2);
  EXPECT_EQ(con->debug_detailed, -1);
  EXPECT_EQ(con->debug_analysis, 2);  // the settings after the missing one stay
  EXPECT_EQ(con->timer, 15);
}

TEST_F(RiskVariableBodies, AHelpLibraryTwiceOnTheSearchPathIsListedOnce) {
  RSKCON* con = s->con;
  std::string a = (dir / "helpa").string(), b = (dir / "helpb").string();
  ASSERT_EQ(xhlasn2("QORHELP ", a.data(), static_cast<int>(a.size()), nullptr), 0);
  // The old path has to go first, as the exact list expected below leaves no room for its entries.
  rskpthf(con);
  // Both directories are entered under the one libref QORHELP, which is assigned to helpa. Reading
  // the library once for each entry would list INDEX and MANUAL twice.
  ASSERT_EQ(rskpthd(con, a.data(), static_cast<int>(a.size()), 1, "QORHELP "), 0);
  ASSERT_EQ(rskpthd(con, b.data(), static_cast<int>(b.size()), 1, "QORHELP "), 0);
  std::string here = dir.string();
  // The environment's own directory, entered without a libref, contributes OWN.
  ASSERT_EQ(rskpthd(con, here.data(), static_cast<int>(here.size()), 1, nullptr), 0);
  ASSERT_EQ(call(6, {"D", ""}).status, 0) << message();
  // Names come in upper case, and INDEX precedes MANUAL although manual was created first.
  EXPECT_EQ(texts(), (std::vector<std::string>{"INDEX", "MANUAL", "OWN"}));
}

TEST_F(RiskVariableBodies, ADirectoryThatCannotBeOpenedFailsTheFileListAfterTheWalk) {
  RSKCON* con = s->con;
  // The directory exists while it is put on the path and is removed later, so the entry outlives
  // it.
  fs::create_directories(dir / "gone");
  // The temporary stream closes at the end of the statement, so the program is on disk before the
  // first call.
  std::ofstream(dir / "helpb" / "prog.qor") << "/* a program */\n";
  std::string gone = (dir / "gone").string(), b = (dir / "helpb").string();
  rskpthf(con);
  ASSERT_EQ(rskpthd(con, gone.data(), static_cast<int>(gone.size()), 1, nullptr), 0);
  ASSERT_EQ(rskpthd(con, b.data(), static_cast<int>(b.size()), 1, nullptr), 0);
  // An empty directory is no error; it just adds no names.
  ASSERT_EQ(call(6, {"S", ""}).status, 0) << message();
  EXPECT_EQ(texts(), (std::vector<std::string>{"prog.qor"}));
  fs::remove(dir / "gone");
  // prog.qor is still in helpb, yet one directory that cannot be opened fails the whole call.
  EXPECT_EQ(call(6, {"S", ""}).status, 1);
  EXPECT_EQ(message(), "ERROR: The file was not found on the search paths: check its name, or add its directory with SetSearchPaths.");
}

TEST_F(RiskVariableBodies, TheAnalysisTypesAreListedByLabel) {
  CLSCALL c;
  int length = 0;
  // Called directly, with a call block that has no arguments; the labels are left in the request
  // list.
  const std::string* answer = rskdox_GetAnalysisType(s, &c, &length);
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(s->status, 0);
  std::vector<std::string> labels = texts();
  ASSERT_EQ(labels.size(), 16u);
  EXPECT_NE(std::find(labels.begin(), labels.end(), "Historical Simulation"), labels.end());
  // The placeholder must be absent, so no type in the list is without a label of its own.
  EXPECT_EQ(std::find(labels.begin(), labels.end(), "*unknown*"), labels.end());
}

}  // namespace
}  // namespace qor
