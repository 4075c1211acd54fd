// The model editor's entry and catalog operations: the fit of mode F end to end (a fresh qor
// process fits a stored model; its estimates against numpy's least squares and its results
// against the model procedure's on the same data; a RESTRICT checked by mdlests reaches the
// fit), the check of mode C, and the catalog operations on a model's five members as one table.
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/library/fault_hooks.h"
#include "platform/library/librefs.h"
#include "platform/models/model_entry.h"
#include "platform/program/driver.h"
#include "tests/unit/editors/model_fixture.h"

namespace qor::test {
namespace {

namespace fs = std::filesystem;

// Maps the first column of each row to the two numbers after it. If the file can't be opened the
// map is empty, and ref["free"] then yields a pair of zeros, so the comparisons fail instead of
// the lookup.
std::map<std::string, std::pair<double, double>> reference() {
  std::ifstream in(std::string(QOR_SOURCE_DIR) + "/tests/reference/editors/model_editor_fit.csv");
  std::map<std::string, std::pair<double, double>> out;
  std::string line;
  // The heading line is dropped here because std::stod throws on text that is no number.
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::stringstream ss(line);
    std::string c, a, b;
    std::getline(ss, c, ',');
    std::getline(ss, a, ',');
    std::getline(ss, b, ',');
    out[c] = {std::stod(a), std::stod(b)};
  }
  return out;
}

// y = 2 + 0.5 x + e with the fixed errors of the reference script.
constexpr const char* kData = R"(
data qoruser.mdata;
  do x = 1 to 20;
    e = (mod(37 * x, 11) - 5) / 10;
    y = 2 + 0.5 * x + e;
    output;
  end;
  keep x y;
run;
proc qmodel outmodel=qoruser.models.ref data=qoruser.mdata;
  endogenous y;
  exogenous x;
  parms a b;
  y = a + b * x;
  fit;
run;
)";

// Names are compared exactly, so callers ask for "A" although the model was specified with a. A
// missing parameter gives NaN, which fails every EXPECT_NEAR.
double estimate(const platform::models::FittedModel& f, const std::string& parm) {
  for (const auto& p : f.parms)
    if (p.parameter == parm) return p.estimate;
  return std::nan("");
}

// QORUSER names the test's own directory both in this process and in the qor process started by
// qor_edit, so each reads what the other stored.
struct ModelFit : ModelTest {
  void SetUp() override {
    ModelTest::SetUp();
    ASSERT_EQ(platform::assign_libref("QORUSER", dir.string()), 0);
  }
  void TearDown() override {
    platform::clear_libref("QORUSER");
    ModelTest::TearDown();
  }
  // The shell first changes to the test directory, so the log, output and error files land where
  // file() looks for them. Each run writes edit.out and edit.err anew. The result is the status
  // from std::system, so callers only compare it with zero.
  int qor_edit(const std::string& args) {
    std::string cmd = "cd " + dir.string() + " && " + QOR_BINARY_DIR +
                      "/bin/qor --generic -set QORUSER " + dir.string() +
                      " -log edit.log edit model " + args + " > edit.out 2> edit.err";
    return std::system(cmd.c_str());
  }
  // Gives an empty string when the file is not there, so a search in it finds nothing and the
  // expectation fails.
  std::string file(const char* name) {
    std::ifstream in(dir / name);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
};

TEST_F(ModelFit, AFreshProcessFitsAStoredModelAsNumpyAndTheModelProcedureDo) {
  // Makes the 20 observations and the stored model REF that serves as the second reference. For x
  // = 1, mod(37, 11) is 4, so e is -0.1 and y is 2.4.
  ASSERT_EQ(platform::run_program_text(kData), 0);
  auto ref = reference();
  // A model never compiled: SOURCE and MODPARMS only.
  put_lines("QORUSER", "MODELS", "M1", {"/* the line */", "y = a + b*x;"});
  ASSERT_EQ(put_model_spec("QORUSER", "MODELS", "M1", kModparmsType,
                           model_spec({"y"}, {"x"}, {"a", "b"}, "QORUSER.MDATA")),
            0);
  ASSERT_FALSE(has_in("QORUSER", "MODELS", "M1", kModelType));
  // The fit runs in another process, so the checks below can rely only on what it stored in the
  // library and wrote to its files.
  ASSERT_EQ(qor_edit("QORUSER.MODELS.M1 --mode F"), 0) << file("edit.log") << file("edit.err");
  EXPECT_TRUE(has_in("QORUSER", "MODELS", "M1", kModelType));  // compiled first
  SLIST* fitted = get_spec("QORUSER", "MODELS", "M1", kModparmsType);
  ASSERT_NE(fitted, nullptr);
  platform::models::FittedModel mine, theirs;
  ASSERT_EQ(platform::models::read_results(fitted, &mine), 0);
  EXPECT_NEAR(estimate(mine, "A"), ref["free"].first, 1e-10);
  EXPECT_NEAR(estimate(mine, "B"), ref["free"].second, 1e-10);
  // The model procedure's results on the same data: the same numbers.
  SLIST* proc = get_spec("QORUSER", "MODELS", "REF", kModparmsType);
  ASSERT_NE(proc, nullptr);
  ASSERT_EQ(platform::models::read_results(proc, &theirs), 0);
  EXPECT_EQ(mine.nobs, theirs.nobs);
  // The loop below indexes both vectors by the size of the first, so unequal sizes must end the
  // test here. It also requires the parameters to be in the same order.
  ASSERT_EQ(mine.parms.size(), theirs.parms.size());
  for (std::size_t i = 0; i < mine.parms.size(); ++i) {
    EXPECT_EQ(mine.parms[i].parameter, theirs.parms[i].parameter);
    EXPECT_NEAR(mine.parms[i].estimate, theirs.parms[i].estimate, 1e-12);
    EXPECT_NEAR(mine.parms[i].stderr_, theirs.parms[i].stderr_, 1e-12);
  }
  ASSERT_EQ(mine.equations.size(), 1u);
  EXPECT_NEAR(mine.equations[0].sse, theirs.equations[0].sse, 1e-12);
  EXPECT_NE(file("edit.err").find("was fitted"), std::string::npos) << file("edit.err");

  // A RESTRICT checked through mdlests and kept as the dialogs keep it reaches the fit.
  FMCOM fm{};
  SLIST* lines = list();
  EXPECT_EQ(slinsc(lines, "b = 0.5", -1, "", 0, kSlAppend), 0);
  SLIST* parms = list();
  char msg[kMdleText], err[kMdleText];
  // Each text is given as capacity, current length and buffer. The messages are read back by
  // length and not by a terminator.
  CMPTEXT m{kMdleText, 0, msg}, e{kMdleText, 0, err};
  std::int32_t pos = 0;
  ASSERT_EQ(mdlests(&fm, 'R', "", 0, lines, 0, parms, &pos, &m, &e), 0)
      << std::string(msg, m.length) << std::string(err, e.length);
  // The specification is built anew and stored over the fitted one. The restriction is one unnamed
  // sublist of RESTRICT with its NAME, its TEXT and the PARAMETERS it uses, written by hand with
  // the text that mdlests has just accepted.
  SLIST* root = model_spec({"y"}, {"x"}, {"a", "b"}, "QORUSER.MDATA");
  SLIST* restrict_list = sub(find(root, "MODSPEC"), "RESTRICT");
  SLIST* statement = sub(restrict_list, "");
  EXPECT_EQ(slinsc(statement, "R1", -1, "NAME", -1, kSlAppend), 0);
  EXPECT_EQ(slinsc(statement, "b = 0.5", -1, "TEXT", -1, kSlAppend), 0);
  SLIST* used = sub(statement, "PARAMETERS");
  EXPECT_EQ(slinsc(used, "B", -1, "", 0, kSlAppend), 0);
  ASSERT_EQ(put_model_spec("QORUSER", "MODELS", "M1", kModparmsType, root), 0);
  EDITPARM b = model_block('F', "QORUSER", "MODELS", "M1");
  // Unlike the first fit, this one runs in the test's own process through mdledp.
  ASSERT_EQ(mdledp(&b, &fm, nullptr, nullptr, nullptr), 0) << trimmed_line(fm);
  SLIST* restricted = get_spec("QORUSER", "MODELS", "M1", kModparmsType);
  platform::models::FittedModel r;
  ASSERT_EQ(platform::models::read_results(restricted, &r), 0);
  EXPECT_NEAR(estimate(r, "B"), 0.5, 1e-12);
  // With b held at 0.5, least squares makes a the mean of y - 0.5 x. The 20 errors add up to 0.3,
  // so that is 2 + 0.015 = 2.015.
  EXPECT_NEAR(estimate(r, "A"), ref["restricted"].first, 1e-10);
}

// The stored line "y = a + b*;" lacks an operand after the asterisk. Check and fit must both
// return the compile result, and the fit must leave neither a MODEL entry nor results behind.
TEST_F(ModelFit, ACompileFailureStopsTheFitAndTheCheckGivesThePosition) {
  ASSERT_EQ(platform::run_program_text(kData), 0);
  put_lines("QORUSER", "MODELS", "BAD", {"y = a + b*;"});
  ASSERT_EQ(put_model_spec("QORUSER", "MODELS", "BAD", kModparmsType,
                           model_spec({"y"}, {"x"}, {"a", "b"}, "QORUSER.MDATA")),
            0);
  FMCOM fm{};
  EDITPARM check = model_block('C', "QORUSER", "MODELS", "BAD");
  EXPECT_EQ(mdledp(&check, &fm, nullptr, nullptr, nullptr), kMdleCompile);
  EXPECT_NE(trimmed_line(fm).find("position"), std::string::npos) << trimmed_line(fm);
  EDITPARM f = model_block('F', "QORUSER", "MODELS", "BAD");
  EXPECT_EQ(mdledp(&f, &fm, nullptr, nullptr, nullptr), kMdleCompile);
  EXPECT_FALSE(has_in("QORUSER", "MODELS", "BAD", kModelType));
  platform::models::FittedModel none;
  EXPECT_NE(
      platform::models::read_results(get_spec("QORUSER", "MODELS", "BAD", kModparmsType), &none),
      0);  // not fitted
  // Through the command: -996, status 1, the position in the message line.
  EXPECT_NE(qor_edit("QORUSER.MODELS.BAD --mode C"), 0);
  // The numeric result is looked for in the log, while the message with the position goes to
  // standard error.
  EXPECT_NE(file("edit.log").find("result -996"), std::string::npos) << file("edit.log");
  EXPECT_NE(file("edit.err").find("position"), std::string::npos) << file("edit.err");
  // The failures of the fit before the model services start, in the order the fit checks them.
  put_lines("QORUSER", "MODELS", "NODATA", {"y = a + b*x;"});
  // The empty last argument leaves the specification without an input data set.
  ASSERT_EQ(put_model_spec("QORUSER", "MODELS", "NODATA", kModparmsType,
                           model_spec({"y"}, {"x"}, {"a", "b"}, "")),
            0);
  put_lines("QORUSER", "MODELS", "NOSPEC", {"y = a + b*x;"});
  // Each entry lacks one thing: NODATA its data set name, NOSPEC its specification and NOTHING
  // every member, as it is never stored. The last row shows that a check needs no data set, since
  // NODATA passes in mode C.
  struct Case {
    const char* entry;
    char mode;
    int rc;
  } cases[] = {{"NODATA", 'F', kMdleBadData},
               {"NOSPEC", 'F', kMdleNoSpec},
               {"NOTHING", 'F', kMdleNoModel},
               {"NODATA", 'C', 0}};
  for (const Case& c : cases) {
    EDITPARM blk = model_block(c.mode, "QORUSER", "MODELS", c.entry);
    EXPECT_EQ(mdledp(&blk, &fm, nullptr, nullptr, nullptr), c.rc) << c.entry << " " << c.mode;
  }
}

struct ModelCatalog : ModelTest {
  // The order of these types is the order of the letters in "MPSOR". put() and members() both go
  // by position, so the array, the letters and the strings in the cases must change together.
  const char* types[5] = {kModelType, kModparmsType, kModspecType, kModoutType, kModSourceType};
  // which needs five characters, one for each type, with '-' for a member to leave out. The same
  // list goes into every member, and its WHO item names the entry, so a copied list shows where it
  // came from.
  void put(const char* catalog, const char* entry, const std::string& which) {
    SLIST* l = list();
    EXPECT_EQ(slinsc(l, entry, -1, "WHO", -1, kSlAppend), 0);
    for (int i = 0; i < 5; ++i)
      if (which[static_cast<std::size_t>(i)] != '-')
        put_model_spec(kLib, catalog, entry, types[i], l);
  }
  // The members present, as "MPSOR" letters (MODEL, MODPARMS, MODSPEC, MODOUT, SOURCE).
  std::string members(const char* catalog, const char* entry) {
    std::string s;
    const char letters[] = "MPSOR";
    for (int i = 0; i < 5; ++i) s += has_in(kLib, catalog, entry, types[i]) ? letters[i] : '-';
    return s;
  }
};

// The cases run in order on one catalog and build on each other: COPY1 is made by a copy and later
// replaced, and COPY3 is copied, renamed to RENAMED and then deleted. Moving a row changes what
// later rows find.
TEST_F(ModelCatalog, OperationsActOnTheFiveMembersTogether) {
  enum Op { Exists, Valid, ValidSpec, Copy, CopyReplace, Delete, Rename };
  struct Case {
    const char* what;
    Op op;
    const char* from;
    const char* to_cat;
    const char* to;
    // The meaning depends on the operation: 1 or 0 for existence, a sum of bits for validity, and
    // for the others 0 on success or a negative number for the reason of the failure.
    int rc;
    const char* after_from;  // members of the source after the operation
    const char* after_to;    // members of the target
  } cases[] = {
      {"exists", Exists, "FULL", "", "", 1, "MPSOR", ""},
      {"exists on MODOUT alone", Exists, "OUTONLY", "", "", 1, "---O-", ""},
      {"exists: none", Exists, "NONE", "", "", 0, "-----", ""},
      {"bits", Valid, "FULL", "", "", 7, "MPSOR", ""},
      {"MODSPEC bit clear without MODSPEC", ValidSpec, "NOSPEC", "", "", 3, "MP--R", ""},
      {"copy", Copy, "FULL", "MODELS", "COPY1", 0, "MPSOR", "MPSOR"},
      {"copy onto an existing MODOUT", Copy, "FULL", "MODELS", "OUTONLY", -6, "MPSOR", "---O-"},
      {"replace drops the target's own members", CopyReplace, "NOSPEC", "MODELS", "COPY1", 0,
       "MP--R", "MP--R"},
      {"copy of nothing", Copy, "NONE", "MODELS", "COPY2", -3, "-----", "-----"},
      {"same catalog, other case", Copy, "FULL", "models", "COPY3", 0, "MPSOR", "MPSOR"},
      {"into another catalog", Copy, "FULL", "OTHER", "FULL", 0, "MPSOR", "MPSOR"},
      {"rename onto a SOURCE-only name", Rename, "FULL", "MODELS", "SRCONLY", -4, "MPSOR", "----R"},
      {"rename", Rename, "COPY3", "MODELS", "RENAMED", 0, "-----", "MPSOR"},
      {"rename of nothing", Rename, "NONE", "MODELS", "X", -3, "-----", "-----"},
      {"delete", Delete, "RENAMED", "", "", 0, "-----", ""},
      {"delete of nothing", Delete, "RENAMED", "", "", -3, "-----", ""},
      {"bad name", Exists, "1BAD", "", "", kMdleBadName, "-----", ""},
  };
  put("MODELS", "FULL", "MPSOR");
  put("MODELS", "OUTONLY", "---O-");
  put("MODELS", "NOSPEC", "MP--R");
  put("MODELS", "SRCONLY", "----R");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EditName cat = name("MODELS"), from = name(c.from), to_cat = name(c.to_cat), to = name(c.to);
    int rc = 0;
    switch (c.op) {
      case Exists:
        rc = mdlexst(kLib, &cat, &from);
        break;
      // FULL gives 7, which is 1 + 2 + 4. NOSPEC, asked about MODSPEC below, gives 3, so the bit
      // with value 4 is the one that depends on the requested member.
      case Valid:
        rc = mdlevld(kLib, &cat, &from, kModparmsType);
        break;
      case ValidSpec:
        rc = mdlevld(kLib, &cat, &from, kModspecType);
        break;
      case Copy:
        // A first argument of 0 refuses a target that has any of the tested members, even MODOUT
        // alone, with -6 and leaves it as it was.
        rc = mdledup(0, kLib, &cat, &from, kLib, &to_cat, &to);
        break;
      case CopyReplace:
        // With 1 the target ends up with exactly the source's members: COPY1 had all five, and its
        // MODSPEC and MODOUT disappear because NOSPEC has neither.
        rc = mdledup(1, kLib, &cat, &from, kLib, &to_cat, &to);
        break;
      case Delete:
        rc = mdledel(kLib, &cat, &from);
        break;
      case Rename:
        // A rename stays within one catalog, so to_cat is not passed and only tells the check
        // below where to look. A SOURCE member alone is enough to make the new name taken.
        rc = mdlernm(kLib, &cat, &from, &to);
        break;
    }
    EXPECT_EQ(rc, c.rc);
    // 1BAD is not a valid entry name, so its members are not looked up.
    if (c.from[0] != '1') {
      EXPECT_EQ(members("MODELS", c.from), c.after_from);
    }
    // An empty string marks an operation without a target.
    if (c.after_to[0]) {
      EXPECT_EQ(members(c.to_cat, c.to), c.after_to);
    }
  }
  // The copy brought the source's lists, not the target's old ones.
  SLIST* copied = get_spec(kLib, "OTHER", "FULL", kModparmsType);
  char who[33];
  int n = 0;
  ASSERT_EQ(slgnc(copied, "WHO", -1, who, sizeof who, &n), 0);
  EXPECT_EQ(std::string(who, n), "FULL");
  // Unassigned library and names that are not names.
  EditName cat = name("MODELS"), ent = name("FULL");
  EXPECT_EQ(mdlexst("NOLIB", &cat, &ent), -1);
  EditName bad = name("MO DELS");
  // The blank in the catalog name is enough for a refusal, before the existing entry name FULL can
  // matter.
  EXPECT_EQ(mdledel(kLib, &bad, &ent), kMdleBadName);
}

TEST_F(ModelCatalog, AFailedMemberCopyLeavesTheTargetAsItWas) {
  put("MODELS", "FROM", "MP--R");
  // The target holds just the members that the source lacks, so a half-done replacement would show
  // up in the letters, either as an M, P or R that arrived or as an S or O that went.
  put("MODELS", "TO", "--SO-");
  EditName cat = name("MODELS"), from = name("FROM"), to = name("TO");
  // One write is made to fail during an operation that has three members to store. The replacement
  // must then return -7 with the old target intact.
  platform::library::fail_next(platform::library::Fault::Write, 1);
  EXPECT_EQ(mdledup(1, kLib, &cat, &from, kLib, &cat, &to), -7);
  // Cleared before the second attempt, so that no fault still pending can disturb the call that
  // has to succeed.
  platform::library::clear_faults();
  EXPECT_EQ(members("MODELS", "TO"), "--SO-");
  EXPECT_EQ(mdledup(1, kLib, &cat, &from, kLib, &cat, &to), 0);
  EXPECT_EQ(members("MODELS", "TO"), "MP--R");
}

TEST_F(ModelCatalog, TheSpecificationRoundTripsAndReadsReportTheirFailures) {
  SLIST* root = model_spec({"Y"}, {"X"}, {"A", "B"}, "WORK.D");
  // Stored as MODSPEC only, so the reads of MODPARMS below find no such member.
  ASSERT_EQ(put_model_spec(kLib, "MODELS", "S1", kModspecType, root), 0);
  FMCOM fm{};
  EditName cat = name("MODELS"), ent = name("S1");
  SLIST* target = list();
  char description[kMdleDescription + 1];
  EXPECT_EQ(mdlerds(&fm, kLib, &cat, &ent, kModspecType, target, description), 0);
  // The target receives the items inside MODSPEC directly, without the MODSPEC level that root has
  // around them.
  EXPECT_EQ(names(target), (std::vector<std::string>{"ESTIMATES", "ENDO", "EXOG"}));
  // The same missing member is reported differently by the two readers: mdlerds answers
  // kMdleUnreadable, while read_spec below answers kMdleNoSpec. The description pointer may be
  // null.
  EXPECT_EQ(mdlerds(&fm, kLib, &cat, &ent, kModparmsType, target, nullptr), kMdleUnreadable);
  // SOURCE is not a specification type, so it is refused like a bad name.
  EXPECT_EQ(mdlerds(&fm, kLib, &cat, &ent, "SOURCE  ", target, nullptr), kMdleBadName);
  XLHANDLE* h = nullptr;
  ASSERT_EQ(xlopen(kLib, "MODELS", -1, kXlInput, &h), 0);
  SLIST* out = nullptr;
  EXPECT_EQ(read_spec(&fm, h, &ent, kModparmsType, &out, nullptr), kMdleNoSpec);
  // A failed read must leave no list for the caller to use.
  EXPECT_EQ(out, nullptr);
  xlclose(h);
  // The skeleton: found where it is, made where it is not, WEEKDAY for a new interval.
  SLIST* bare = list();
  SLIST *ms = nullptr, *est = nullptr, *opts = nullptr, *outv = nullptr, *intv = nullptr;
  // The call fills in the missing levels of an empty list and hands back pointers to the sublists.
  // Only MODSPEC is added at the top, and the others hang below it.
  ASSERT_EQ(mdlesmk(&fm, bare, 1, &ms, &est, &opts, &outv, &intv), 0);
  EXPECT_EQ(names(bare), std::vector<std::string>{"MODSPEC"});
  EXPECT_EQ(names(est), (std::vector<std::string>{"DATA_OPTIONS", "PARM", "INTERVAL"}));
  char interval[33];
  int n = 0;
  ASSERT_EQ(slgnc(intv, "INTERVAL", -1, interval, sizeof interval, &n), 0);
  EXPECT_EQ(std::string(interval, n), "WEEKDAY");
  SLIST* data = list();
  EXPECT_EQ(slinsc(data, "LIB.NEW", -1, "DATA=", -1, kSlAppend), 0);
  EXPECT_EQ(slinsc(data, "OUT.X", -1, "OUT=", -1, kSlAppend), 0);
  // The item names include the equals sign. LIB.NEW has to replace the WORK.D that root was built
  // with, under ESTIMATES and DATA_OPTIONS.
  ASSERT_EQ(data_info(&fm, data, root), 0);
  SLIST* ropts = find(find(find(root, "MODSPEC"), "ESTIMATES"), "DATA_OPTIONS");
  char v[64];
  ASSERT_EQ(slgnc(ropts, "DATA=", -1, v, sizeof v, &n), 0);
  EXPECT_EQ(std::string(v, n), "LIB.NEW");
  ASSERT_EQ(slgnc(ropts, "SDATAPATH", -1, v, sizeof v, &n), 0);
  // The call above returned 0, so the SDATAPATH item exists and its text is empty, which differs
  // from the item being absent.
  EXPECT_EQ(n, 0);
}

}  // namespace
}  // namespace qor::test
