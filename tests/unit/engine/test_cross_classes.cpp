// Cross-classifications: which variables may group results, the asset-liability flag,
// redefinition emptying the hierarchies, the free lists taking the nodes back, and printing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/cross_classes.h"
#include "tests/unit/engine/filter_variables.h"

namespace qor {
namespace {

using testing::text;

// The base fixture supplies the context and the variables that the names in these tests refer to.
class CrossClasses : public testing::FilterVariablesTest {
 protected:
  // Defines a classification through rskccsd and returns the record behind its object entry. The
  // expectation does not stop the test, so the result can be null and callers assert on it before
  // use.
  RSKCCS* define_ccs(const char* name) {
    NameHead n = text(name);
    RSKOBJF* entry = nullptr;
    EXPECT_EQ(rskccsd(con, &entry, &n, nullptr, nullptr), 0);
    return entry ? static_cast<RSKCCS*>(entry->record) : nullptr;
  }
  // Flattens a hierarchy, from head to tail, into names with a leading "*" for crossed variables,
  // so one comparison covers order, spelling and flags: Rating followed by a crossed InstID gives
  // "Rating", "*InstID".
  static std::vector<std::string> members(const HierarchyNode* h) {
    std::vector<std::string> out;
    for (const ClassVariableNode* v = h->head; v; v = v->next)
      out.push_back((v->crossed ? "*" : "") + std::string(v->name.text, v->name.length));
    return out;
  }
};

// Acceptance and messages are separate results. Message 1164 is only a warning: the call returns 0
// and the variable is added. With 1162 and 1163 the call returns 1 and the hierarchy stays empty.
TEST_F(CrossClasses, ClassVariablesAreCheckedAgainstTheVariableTable) {
  struct Case {
    const char* name;
    int rc;
    int message;  // 0: none
  } cases[] = {
      {"InstID", 0, 0},        // a system variable without the class attribute
      {"instid", 0, 0},        // names ignore case
      {"Rating", 0, 0},        // a character instrument variable is a class variable
      {"ALtype", 0, 0},        // a system class variable
      {"Notional", 0, 1164},   // a numeric instrument variable: accepted with a warning
      {"EUR_1Y", 1, 1163},     // a risk factor
      {"Npv", 1, 1163},        // an output variable
      {"NoSuchVar", 1, 1162},  // not defined
  };
  for (const auto& c : cases) {
    RSKCCS* ccs = define_ccs("ByClass");
    ASSERT_NE(ccs, nullptr);
    // Each row adds to a new hierarchy, so its count can only be 0 or 1, whatever earlier rows
    // did.
    HierarchyNode* h = nullptr;
    ASSERT_EQ(rskccsa(con, ccs, &h), 0);
    // Cleared after the set-up, so the comparison below sees only what rskhier itself issues.
    platform::clear_message_events();
    NameHead n = text(c.name);
    EXPECT_EQ(rskhier(con, ccs, h, &n, 1), c.rc) << c.name;
    EXPECT_EQ(h->count, c.rc == 0 ? 1 : 0) << c.name;
    // The whole message list is compared, so an unexpected extra message fails the row just as a
    // missing one does.
    std::vector<std::pair<int, int>> expected;
    if (c.message) expected.emplace_back(598, c.message);
    EXPECT_EQ(testing::message_ids(), expected) << c.name;
    if (c.message) {
      // The events are held in a local variable because args refers into them.
      auto events = platform::message_events();
      const auto& args = events.front().args;
      ASSERT_GE(args.size(), 2u);
      // The message carries the variable name as the caller spelled it, followed by the name of
      // the classification.
      EXPECT_EQ(args[0], c.name);
      EXPECT_EQ(args[1], "ByClass");
    }
  }
}

// Variables are appended, so each hierarchy keeps the order of the calls. The asset-liability flag
// belongs to the whole classification: it stays 0 after Rating and InstID and turns 1 once ALtype
// joins the second hierarchy.
TEST_F(CrossClasses, HierarchiesKeepTheirOrderAndCrossedFlags) {
  RSKCCS* ccs = define_ccs("Book");
  ASSERT_NE(ccs, nullptr);
  HierarchyNode* first = nullptr;
  HierarchyNode* second = nullptr;
  ASSERT_EQ(rskccsa(con, ccs, &first), 0);
  ASSERT_EQ(rskccsa(con, ccs, &second), 0);
  NameHead rating = text("Rating"), id = text("InstID"), al = text("ALtype");
  ASSERT_EQ(rskhier(con, ccs, first, &rating, 0), 0);
  ASSERT_EQ(rskhier(con, ccs, first, &id, 7), 0);  // any nonzero flag is stored as 1
  EXPECT_EQ(ccs->uses_altype, 0);
  ASSERT_EQ(rskhier(con, ccs, second, &al, 0), 0);
  EXPECT_EQ(ccs->uses_altype, 1);
  EXPECT_EQ(ccs->count, 2);
  EXPECT_EQ(members(first), (std::vector<std::string>{"Rating", "*InstID"}));
  EXPECT_EQ(members(second), (std::vector<std::string>{"ALtype"}));
  // The lookup ignores case: "BOOK" finds the classification defined as "Book".
  NameHead book = text("BOOK");
  RSKOBJF* entry = rskccs(con, &book);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->record, ccs);
}

TEST_F(CrossClasses, RedefiningEmptiesTheHierarchiesAndTheNodesAreReused) {
  RSKCCS* ccs = define_ccs("Book");
  ASSERT_NE(ccs, nullptr);
  NameHead rating = text("Rating"), al = text("ALtype");
  // Collects the addresses of six nodes: two hierarchies, each with a head node for Rating and a
  // tail node for ALtype.
  std::vector<const void*> given;
  for (int i = 0; i < 2; ++i) {
    HierarchyNode* h = nullptr;
    ASSERT_EQ(rskccsa(con, ccs, &h), 0);
    ASSERT_EQ(rskhier(con, ccs, h, &rating, 0), 0);
    ASSERT_EQ(rskhier(con, ccs, h, &al, 1), 0);
    given.push_back(h);
    given.push_back(h->head);
    given.push_back(h->tail);
  }
  NameHead name = text("book");
  RSKOBJF* entry = rskccs(con, &name);
  ASSERT_NE(entry, nullptr);
  RSKOBJF* again = nullptr;
  // Passing the existing entry redefines it in place. The record keeps its address, so pointers to
  // it stay valid, while its hierarchies are removed and its name takes the new spelling.
  ASSERT_EQ(rskccsd(con, &again, &name, nullptr, entry), 0);
  EXPECT_EQ(again->record, ccs);
  EXPECT_EQ(ccs->count, 0);
  EXPECT_EQ(ccs->head, nullptr);
  EXPECT_EQ(ccs->uses_altype, 1);  // flags stay
  EXPECT_EQ(std::string(ccs->name.text, ccs->name.length), "book");
  HierarchyNode* h = nullptr;
  ASSERT_EQ(rskccsa(con, ccs, &h), 0);
  ASSERT_EQ(rskhier(con, ccs, h, &rating, 0), 0);
  // Only membership is checked: the new nodes must be among the released ones, but the order in
  // which the free list hands them out is left open.
  EXPECT_NE(std::find(given.begin(), given.end(), h), given.end());
  EXPECT_NE(std::find(given.begin(), given.end(), h->head), given.end());
  std::string listing = testing::capture_listing([&] { rskccsp(con, ccs); });
  EXPECT_NE(listing.find("Number of hierarchies: 1"), std::string::npos) << listing;
  // After this call the record is on the free list, so only its address is compared and its
  // contents are no longer read.
  rskccsf(con, ccs);
  EXPECT_EQ(con->free->cross_classifications, static_cast<void*>(ccs));
}

TEST_F(CrossClasses, PrintingListsEachHierarchyOnOneLine) {
  RSKCCS* ccs = define_ccs("Book");
  ASSERT_NE(ccs, nullptr);
  HierarchyNode* h = nullptr;
  NameHead rating = text("Rating"), id = text("InstID"), al = text("ALtype");
  ASSERT_EQ(rskccsa(con, ccs, &h), 0);
  ASSERT_EQ(rskhier(con, ccs, h, &rating, 0), 0);
  ASSERT_EQ(rskhier(con, ccs, h, &id, 1), 0);
  // The same pointer now receives the second hierarchy; the first stays reachable through the
  // classification, which is what the printout walks.
  ASSERT_EQ(rskccsa(con, ccs, &h), 0);
  ASSERT_EQ(rskhier(con, ccs, h, &al, 0), 0);
  testing::compare_golden("cross_class.lst", testing::capture_listing([&] { rskccsp(con, ccs); }));
}

}  // namespace
}  // namespace qor
