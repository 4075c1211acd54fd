// The Risk package methods over packages of each kind written into an environment's catalog:
// the package names of every kind, and a package's entries filed by group with their labels in
// the text column and the groups sorted in TYPES.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "components/risk_bodies.h"
#include "components/risk_component.h"
#include "engine/rskcon.h"
#include "host/library.h"
#include "host/lists.h"
#include "records/env_record.h"
#include "tests/unit/components/risk_state_fixture.h"

namespace qor {
namespace {

// Writes packages of three kinds into the catalog of a new environment, reopens it, and checks how
// calls 82 and 83 list them. The fixture's write builds a nested list of functions in a pool of
// its own and stores it as a catalog member; this must happen before the environment is opened
// again. Both methods leave their answer in s->request, which items flattens to name=value texts
// for comparison.
constexpr const char* kSetup = R"(libname envlib '.';
proc rada;
  environment new=envlib.pk desc='Packages';
  setoptions noenvcopy;
  environment save;
run;
)";

// An empty fncname, group or label means that the item is left out of the stored list, not stored
// as blank text.
struct Entry {
  std::string item;  // the FUNCS item's name
  std::string fncname, group, label;
};

struct RiskPackages : RiskStateFixture {
  std::string libref;

  void SetUp() override {
    start("qor_riskpackages", kSetup, "PK");
    // The libref is taken as eight characters padded with blanks, then trimmed. If all were blank,
    // npos + 1 would wrap to 0 and the text would become empty.
    libref.assign(s->con->environment->libref, 8);
    libref.erase(libref.find_last_not_of(' ') + 1);
    write("RATES", "RISK32  ", "Rate functions",
          {{"F1", "discount", "price", "\"Discount factor\""},
           {"F2", "averylongfunctionname", "Input", "Long one"},
           {"F3", "plain", "", ""},
           {"F4", "spread", "custom", "Spread"}});
    write("OLDPKG", "RISK31  ", "OldPkg", {{"F1", "old", "TRANS", ""}});
    write("SHIFTS", "FUNDCL  ", "", {{"MYFUNC", "", "PRICING", "Shift it"}});
    ASSERT_EQ(call(2, {"PK"}).status, 0) << message();  // the tables fill at open
  }

  void write(const std::string& name, const char* type, const std::string& description,
             const std::vector<Entry>& entries) {
    // A private pool holds the lists, so one slpool_free at the end releases them all; it may run
    // only after afwrlst has written them.
    SLPOOL* pool = slpool_new(4);
    SLIST* list = nullptr;
    SLIST* funcs = nullptr;
    slnewl(pool, 0, &list);
    slnewl(pool, 0, &funcs);
    for (const Entry& e : entries) {
      SLIST* f = nullptr;
      slnewl(pool, 0, &f);
      if (!e.fncname.empty()) {
        EXPECT_EQ(slinsc(f, e.fncname.data(), -1, "FNCNAME", -1, kSlAppend), 0);
      }
      if (!e.group.empty()) {
        EXPECT_EQ(slinsc(f, e.group.data(), -1, "FNCGROUP", -1, kSlAppend), 0);
      }
      if (!e.label.empty()) {
        EXPECT_EQ(slinsc(f, e.label.data(), -1, "LABEL", -1, kSlAppend), 0);
      }
      EXPECT_EQ(slinsl(funcs, slid(f), e.item.data(), -1, kSlAppend), 0);
    }
    EXPECT_EQ(slinsl(list, slid(funcs), "FUNCS", -1, kSlAppend), 0);
    XLHANDLE* h = nullptr;
    ASSERT_EQ(xlopen(libref.c_str(), "PK", 2, kXlUpdate, &h), 0);
    XLMEMBER* m = nullptr;
    ASSERT_EQ(xlmopen(h, name.data(), static_cast<int>(name.size()), type, kXlOutput,
                      description.c_str(), &m), 0);
    ASSERT_EQ(afwrlst(m, list, description.c_str()), 0);
    // The member is closed before the catalog handle it was opened through.
    ASSERT_EQ(xlmclos(m, 0), 0);
    xlclose(h);
    slpool_free(pool);
  }

  // The items of a sublist of the request list (or of the request list itself) as name=value.
  std::vector<std::string> items(const char* name) const {
    SLIST* list = s->request;
    int id = 0;
    // A null name selects the request list itself; a sublist that is not found gives a null list,
    // which the loop condition turns into an empty result.
    if (name) list = slgnl(s->request, name, -1, &id) == 0 ? slistp(nullptr, id) : nullptr;
    std::vector<std::string> out;
    for (int i = 1; list && i <= slnitm(list); ++i) {
      char n[128] = {}, v[128] = {};
      int length = 0;
      slitmn(list, i, n, sizeof n);
      // A negative length marks an item without text, shown as "<list>"; the zeroed buffers keep
      // an unset name empty.
      slitmc(list, i, v, sizeof v, &length);
      out.push_back(std::string(n) + "=" + (length >= 0 ? v : "<list>"));
    }
    return out;
  }
};

TEST_F(RiskPackages, EveryKindIsListedByNameOrCatalogEntry) {
  // With "Y" each kind gets its own sublist, keyed by package name.
  ASSERT_EQ(call(82, {"all", "Y"}).status, 0) << message();
  EXPECT_EQ(items(nullptr), (std::vector<std::string>{"RISK32=<list>", "RISK31=<list>",
                                                      "FUNDCL=<list>"}));
  EXPECT_EQ(items("RISK32"),
            (std::vector<std::string>{"RATES=RATES               Rate functions"}));
  // The name shown is the description OldPkg, not the member name OLDPKG, and no description
  // column follows it.
  EXPECT_EQ(items("RISK31"), (std::vector<std::string>{"OldPkg=OldPkg"}));
  // With an empty second argument the one kind is listed flat, keyed by its full catalog entry.
  ASSERT_EQ(call(82, {"RISK32", ""}).status, 0);
  EXPECT_EQ(items(nullptr), (std::vector<std::string>{libref + ".PK.RATES.RISK32=RATES"}));
}

TEST_F(RiskPackages, EntriesAreFiledUnderTheirGroups) {
  // Lower case names and types find the package too.
  ASSERT_EQ(call(83, {"rates", "risk32"}).status, 0) << message();
  // The stored words price and Input become full group names, an empty group becomes
  // _UNSPECIFIED_, and the unknown word custom is kept. After TYPES the groups stand in the order
  // of their first entries, F1 to F4.
  EXPECT_EQ(items(nullptr),
            (std::vector<std::string>{"TYPES=<list>", "Pricing function=<list>",
                                      "Input function=<list>", "_UNSPECIFIED_=<list>",
                                      "custom=<list>"}));
  // Sorted by character code: capitals come before the underscore, and the underscore before small
  // letters.
  EXPECT_EQ(items("TYPES"),
            (std::vector<std::string>{"Input function=Input function",
                                      "Pricing function=Pricing function",
                                      "_UNSPECIFIED_=_UNSPECIFIED_", "custom=custom"}));
  // A quoted label loses its quotes and starts in column 21; a name over 18 characters is
  // followed by two blanks.
  EXPECT_EQ(items("Pricing function"),
            (std::vector<std::string>{"discount=discount            Discount factor"}));
  // The name has 21 characters, so its label starts in column 24.
  EXPECT_EQ(items("Input function"),
            (std::vector<std::string>{"averylongfunctionname=averylongfunctionname  Long one"}));
  EXPECT_EQ(items("_UNSPECIFIED_"), (std::vector<std::string>{"plain=plain"}));

  ASSERT_EQ(call(83, {"OldPkg", "RISK31"}).status, 0) << message();
  EXPECT_EQ(items("Transformation function"), (std::vector<std::string>{"old=old"}));
  ASSERT_EQ(call(83, {"SHIFTS", "FUNDCL"}).status, 0) << message();
  // MYFUNC was stored without FNCNAME, so the name comes from the item itself, shown as Myfunc.
  EXPECT_EQ(items("Pricing function"),
            (std::vector<std::string>{"Myfunc=Myfunc              Shift it"}));
  // Any other type counts as RISK32.
  EXPECT_EQ(call(83, {"RATES", "OTHER"}).status, 0);
  // SHIFTS exists only as FUNDCL, so looking it up as RISK32 fails, while RATES above is found.
  EXPECT_EQ(call(83, {"SHIFTS", "OTHER"}).status, 1);
  EXPECT_EQ(message(), "ERROR: Package SHIFTS cannot be found.");
}

}  // namespace
}  // namespace qor
