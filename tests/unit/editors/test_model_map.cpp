// The model work area (loading, data set states, residual name, packets, interval) and the
// mapping of a model onto new variable names.
#include <cstring>

#include "platform/program/driver.h"
#include "tests/unit/editors/model_fixture.h"

namespace qor::test {
namespace {

// Tests of loading share one zero-filled MODWORK and one catalog handle. A test stores a
// specification member, load builds an EDITPARM for it and runs mdleint, and the test then reads
// the fields of area. The handle is opened by the first load and kept for later ones, so a test
// may load several entries in turn.
struct ModelWork : ModelTest {
  MODWORK* area = static_cast<MODWORK*>(std::calloc(1, sizeof(MODWORK)));
  XLHANDLE* handle = nullptr;
  EditCatalogLink link{nullptr, nullptr};
  void TearDown() override {
    // mdlerst must see the area before free, which gives back the block alone and nothing it
    // points to. The handle belongs to the fixture, so it is closed here, and before the base
    // class tears down.
    mdlerst(nullptr, area);
    std::free(area);
    if (handle) xlclose(handle);
    ModelTest::TearDown();
  }
  int load(const std::string& entry, SLIST* packets = nullptr) {
    if (!handle) {
      EXPECT_EQ(xlopen(kLib, "MODELS", -1, kXlUpdate, &handle), 0);
    }
    // The link is a member and so outlives this call, while the block b is gone when load returns.
    link.catalog = handle;
    EDITPARM b = model_block('F', kLib, "MODELS", entry);
    b.catchain = &link;
    return mdleint(nullptr, nullptr, &b, packets, area);
  }
  // A missing item gives "(none)" and not an empty string, so the NODATA case, which expects "",
  // also checks that OUT= is there with an empty text.
  std::string data_option(const char* item) {
    char buf[256];
    int n = 0;
    if (slgnc(area->dataopts, item, -1, buf, sizeof buf, &n) != 0) return "(none)";
    return std::string(buf, n);
  }
};

TEST_F(ModelWork, LoadingResolvesTheDataSetsAndNamesTheResiduals) {
  // GOOD and NOOUT need this data set to exist before they are loaded. No test here creates
  // NOSUCH.
  ASSERT_EQ(platform::run_program_text(std::string("data ") + kLib + ".d; x = 1; run;"), 0);
  // An empty name and the name of a missing data set both count as invalid input, and both leave
  // dataname empty. For the output, outstate is 0 only in the case where the data set exists, but
  // the OUT= text is kept either way, as NOOUT shows.
  struct Case {
    const char* entry;
    const char* data;
    const char* out;
    bool datainvalid;
    int outstate;
    const char* out_item;
  } cases[] = {
      {"NODATA", "", "", true, 1, ""},
      {"GOOD", "EDLIB123.D", "EDLIB123.D", false, 0, "EDLIB123.D"},
      {"NOOUT", "EDLIB123.D", "EDLIB123.NOSUCH", false, 1, "EDLIB123.NOSUCH"},
      {"MISSING", "EDLIB123.NOSUCH", "", true, 1, ""},
  };
  // The area is not reset between cases, so each load must replace what the last one left: GOOD
  // has to clear the datainvalid of NODATA, and MISSING has to empty the name set by NOOUT.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    SLIST* root = model_spec({"Y"}, {"X"}, {"A"}, c.data);
    SLIST* opts = find(find(find(root, "MODSPEC"), "ESTIMATES"), "DATA_OPTIONS");
    // OUT= has to go in before the specification is stored, because the load reads the stored
    // member and not this list.
    EXPECT_EQ(slinsc(opts, c.out, -1, "OUT=", -1, kSlAppend), 0);
    ASSERT_EQ(put_model_spec(kLib, "MODELS", c.entry, kModparmsType, root), 0);
    ASSERT_EQ(load(c.entry), 0);
    EXPECT_EQ(area->datainvalid, c.datainvalid);
    EXPECT_EQ(std::string(area->dataname.text, area->dataname.length), c.datainvalid ? "" : c.data);
    EXPECT_EQ(area->outstate, c.outstate);
    EXPECT_EQ(data_option("OUT="), c.out_item);
    EXPECT_TRUE(area->specmem.exists);
    EXPECT_FALSE(area->modelmem.exists);
    // The model file is named although no MODEL member exists yet: GOOD gives
    // EDLIB123.MODELS.GOOD.MODEL while modelmem.exists is false.
    std::string model_file = std::string(kLib) + ".MODELS." + c.entry + ".MODEL";
    char mf[100];
    int n = 0;
    ASSERT_EQ(slgnc(area->modspec, "MODELFILE", -1, mf, sizeof mf, &n), 0);
    EXPECT_EQ(std::string(mf, n), model_file);
    // Library, dot, entry, underscore, catalog: GOOD gives EDLIB123.GOOD_MODELS. The load also
    // writes this name into RESID_DATA, and noresid is true because the test made no such data
    // set.
    std::string resid = std::string(kLib) + "." + c.entry + "_MODELS";
    EXPECT_EQ(std::string(area->residname.text, area->residname.length), resid);
    EXPECT_EQ(data_option("RESID_DATA"), resid);
    EXPECT_TRUE(area->noresid);
  }
}

TEST_F(ModelWork, PacketsAndIntervalsAreCutToTheirFields) {
  SLIST* root = model_spec({"Y"}, {"X"}, {"A"}, "");
  SLIST* est = find(find(root, "MODSPEC"), "ESTIMATES");
  SLIST* intv = sub(est, "INTERVAL");
  std::string interval21 = "WEEKDAY17W.2.3.4.5.6";  // 20
  // The X is character 21 and must be missing from the loaded interval, whose field takes 20.
  interval21 += "X";
  EXPECT_EQ(slinsc(intv, interval21.c_str(), -1, "INTERVAL", -1, kSlAppend), 0);
  ASSERT_EQ(put_model_spec(kLib, "MODELS", "P", kModparmsType, root), 0);
  SLIST* packet_list = list();
  SLIST* packets = sub(packet_list, "PACKETS");
  std::string long_text(250, 'p');
  // Index 199 is the last character of a 200-character packet. Finding L there shows that the cut
  // falls after it and that the text was not shifted.
  long_text[199] = 'L';
  EXPECT_EQ(slinsc(packets, long_text.c_str(), -1, "", 0, kSlAppend), 0);
  // A numeric item is not skipped: it becomes a packet of length 0, so the count stays 2 and
  // packets keep the positions of their list items.
  EXPECT_EQ(slinsd(packets, 1.0, "", 0, kSlAppend), 0);
  ASSERT_EQ(load("P", packet_list), 0);
  ASSERT_EQ(area->packet_count, 2);
  EXPECT_EQ(area->packet_array[0]->length, 200);
  EXPECT_EQ(area->packet_array[0]->text[199], 'L');
  EXPECT_EQ(area->packet_array[1]->length, 0);
  EXPECT_EQ(std::string(area->intervaltext.text, area->intervaltext.length),
            interval21.substr(0, 20));
}

TEST_F(ModelWork, WithoutAnOpenCatalogOnlyTheNamesAreLoaded) {
  // Unlike load, this test hands over no catalog handle. The load still returns 0 and builds the
  // member names from the block, but there is no specification list.
  EDITPARM b = model_block('C', kLib, "MODELS", "M");
  ASSERT_EQ(mdleint(nullptr, nullptr, &b, nullptr, area), 0);
  EXPECT_EQ(area->cathandle, nullptr);
  EXPECT_STREQ(area->srcmem.fullname, "EDLIB123.MODELS.M.SOURCE");
  EXPECT_EQ(area->speclist, nullptr);
}

// Tests of mapping store a source model, run mdlemap through map and read the target's members
// back from the catalog. After a failure, fm holds the message line.
struct ModelMap : ModelTest {
  FMCOM fm{};
  // Builds the form mdlemap takes: a list of unnamed sublists, one for each pair, with the items
  // OLD and NEW.
  SLIST* map_of(const std::vector<std::pair<const char*, const char*>>& pairs) {
    SLIST* m = list();
    for (const auto& [o, n] : pairs) {
      SLIST* p = sub(m, "");
      EXPECT_EQ(slinsc(p, o, -1, "OLD", -1, kSlAppend), 0);
      EXPECT_EQ(slinsc(p, n, -1, "NEW", -1, kSlAppend), 0);
    }
    return m;
  }
  int map(const char* from, const char* to, SLIST* m, SLIST* data = nullptr) {
    EDITPARM src = model_block('B', kLib, "MODELS", from);
    EditName cat = name("MODELS"), ent = name(to);
    return mdlemap(&fm, &src, kLib, &cat, &ent, kModparmsType, "mapped", m, data);
  }
  // Stores source text and specification but no compiled model, so a MODEL member found later was
  // made by the code under test.
  void source_model(const char* entry) {
    put_lines(kLib, "MODELS", entry, {"/* A is the intercept */", "Y = A + B*X;"});
    put_model_spec(kLib, "MODELS", entry, kModparmsType,
                   model_spec({"Y"}, {"X"}, {"A", "B"}, "WORK.D"));
  }
};

TEST_F(ModelMap, ANewModelUnderNewNamesWithCommentsUntouched) {
  source_model("M");
  // The result 1 fits the count of mdlepvm: X is the one role variable renamed, with x matching it
  // in any case. Renaming the parameter A adds nothing, as the T4 call with A alone gives 0, and B
  // to b changes only the case, so B stays in the text.
  EXPECT_EQ(map("M", "T1", map_of({{"A", "ALPHA"}, {"x", "XNEW"}, {"B", "b"}})), 1)
      << trimmed_line(fm);
  EXPECT_EQ(lines_of(kLib, "MODELS", "T1"),
            (std::vector<std::string>{"/* A is the intercept */", "Y = ALPHA + B*XNEW;"}));
  EXPECT_TRUE(has_in(kLib, "MODELS", "T1", kModelType));
  SLIST* spec_t1 = get_spec(kLib, "MODELS", "T1", kModparmsType);
  SLIST* ms = find(spec_t1, "MODSPEC");
  char mf[100];
  int n = 0;
  ASSERT_EQ(slgnc(ms, "MODELFILE", -1, mf, sizeof mf, &n), 0);
  EXPECT_EQ(std::string(mf, n), "EDLIB123.MODELS.T1.MODEL");
  // The text now says XNEW while EXOG still says X, so a caller that gets a result above 0 has
  // roles left to settle.
  EXPECT_EQ(names(find(ms, "EXOG")), std::vector<std::string>{"X"});  // roles kept
  // The source model is unchanged.
  EXPECT_EQ(lines_of(kLib, "MODELS", "M"),
            (std::vector<std::string>{"/* A is the intercept */", "Y = A + B*X;"}));
  // A pair that changes nothing but the case writes the model unchanged.
  EXPECT_EQ(map("M", "T3", map_of({{"A", "a"}})), 0);
  EXPECT_EQ(lines_of(kLib, "MODELS", "T3"), lines_of(kLib, "MODELS", "M"));
  // New data set names go into the target's DATA_OPTIONS.
  SLIST* data = list();
  // The item name includes the equals sign, as in DATA_OPTIONS. The source specification named
  // WORK.D, which this name must replace in the target.
  EXPECT_EQ(slinsc(data, "LIB.NEWDATA", -1, "DATA=", -1, kSlAppend), 0);
  EXPECT_EQ(map("M", "T4", map_of({{"A", "ALPHA"}}), data), 0);
  SLIST* opts =
      find(find(find(get_spec(kLib, "MODELS", "T4", kModparmsType), "MODSPEC"), "ESTIMATES"),
           "DATA_OPTIONS");
  ASSERT_EQ(slgnc(opts, "DATA=", -1, mf, sizeof mf, &n), 0);
  EXPECT_EQ(std::string(mf, n), "LIB.NEWDATA");
}

TEST_F(ModelMap, AModelWithoutSourceMapsFromItsCompiledProgram) {
  source_model("M");
  EDITPARM b = model_block('C', kLib, "MODELS", "M");
  ASSERT_EQ(mdlesyn(&b, &fm, 1), 0) << trimmed_line(fm);
  EditName cat = name("MODELS"), m = name("M"), m2 = name("M2");
  // M is compiled first so that the copy M2 has a compiled program; deleting the copy's SOURCE
  // then leaves that program as the sole origin of the text.
  ASSERT_EQ(mdledup(0, kLib, &cat, &m, kLib, &cat, &m2), 0);
  XLHANDLE* h = nullptr;
  ASSERT_EQ(xlopen(kLib, "MODELS", -1, kXlUpdate, &h), 0);
  ASSERT_EQ(xlmdel(h, "M2", -1, kModSourceType), 0);
  xlclose(h);
  EXPECT_EQ(map("M2", "T2", map_of({{"A", "ALPHA"}})), 0) << trimmed_line(fm);
  std::vector<std::string> got = lines_of(kLib, "MODELS", "T2");
  ASSERT_EQ(got.size(), 2u);
  // The text is written out from the compiled program, so the statement starts with a blank that
  // the source line did not have. The first line is counted but its content is left open.
  EXPECT_EQ(got[1], " Y = ALPHA + B*X;");
  EXPECT_TRUE(has_in(kLib, "MODELS", "T2", kModelType));
}

TEST_F(ModelMap, FailuresAreTold) {
  source_model("M");
  // A map item that is not a sublist.
  SLIST* bad = list();
  // The text item sits directly in the outer list, where a sublist with OLD and NEW is expected.
  // The map is refused before any source is written to the target.
  EXPECT_EQ(slinsc(bad, "A", -1, "OLD", -1, kSlAppend), 0);
  EXPECT_EQ(map("M", "TB", bad), kMdleBadName);
  EXPECT_FALSE(has_in(kLib, "MODELS", "TB", kModSourceType));
  // A source whose text does not compile.
  put_lines(kLib, "MODELS", "E", {"Y = A + ;"});
  EXPECT_EQ(map("E", "TE", map_of({{"A", "ALPHA"}})), kMdleCompile);
  // No specification member: the model still maps.
  put_lines(kLib, "MODELS", "NOSPEC", {"Y = A*X;"});
  EXPECT_EQ(map("NOSPEC", "TN", map_of({{"A", "ALPHA"}})), 0);
  EXPECT_TRUE(has_in(kLib, "MODELS", "TN", kModelType));
  EXPECT_FALSE(has_in(kLib, "MODELS", "TN", kModparmsType));
  // A specification member that cannot be read is a failure, not a success.
  put_lines(kLib, "MODELS", "JUNK", {"Y = A*X;"});
  // Plain lines are stored under the specification's type, so the member exists but holds no list.
  // That sets this case apart from NOSPEC, where a missing member is accepted.
  put_lines(kLib, "MODELS", "JUNK", {"not a list"}, kModparmsType);
  EXPECT_EQ(map("JUNK", "TJ", map_of({{"A", "ALPHA"}})), kMdleUnreadable);
  // Nothing to map from at all.
  EXPECT_LT(map("NOTHERE", "TX", map_of({{"A", "ALPHA"}})), 0);
}

}  // namespace
}  // namespace qor::test
