// Transformation sets: elements of each kind checked against the environment's methods,
// parameter matrices and sets, kept whatever the checks find, and printed by kind; emptying
// and redefinition give the elements back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/parameter_matrices.h"
#include "engine/transformation_sets.h"
#include "platform/kernel/log_sink.h"
#include "tests/unit/engine/environment_objects.h"
#include "tests/unit/engine/market_data.h"

namespace qor {
namespace {

using testing::text;

// An environment with transformation set Inner, methods Trans (T), Pricer (P) and Both (T), a
// ready matrix Ready (and Both) whose source is registered and a matrix Unready whose is not.
class TransformationSets : public testing::MarketDataTest {
 protected:
  void SetUp() override {
    MarketDataTest::SetUp();
    source("Src", kMdParameters, "PARMS");
    inner = define_set("Inner");
    method("Trans", 'T');
    method("Pricer", 'P');
    method("Both", 'T');
    matrix("Ready", "Src");
    matrix("Both", "Src");
    matrix("Unready", "NoSuchSource");
    platform::clear_message_events();
  }
  RSKPRS* define_set(const char* name, RSKOBJF* existing = nullptr) {
    return testing::define_record<RSKPRS>(con, &rskprsd, name, existing);
  }
  void method(const char* name, char kind) { testing::define_method(con, name, kind); }
  void matrix(const char* name, const char* source_name) {
    NameHead n = text(name), s = text(source_name);
    RSKOBJF* entry = nullptr;
    ASSERT_EQ(rskpmxd(con, &entry, &n, nullptr, &s, 0, nullptr), 0);
  }
  static std::vector<std::pair<int, std::string>> elements(const RSKPRS* set) {
    std::vector<std::pair<int, std::string>> out;
    for (const TransformationElement* e = set->head; e; e = e->next)
      out.emplace_back(e->kind, std::string(e->name.text, e->name.length));
    return out;
  }
  RSKPRS* inner = nullptr;
};

TEST_F(TransformationSets, ElementsAreCheckedByKindAndKept) {
  struct Case {
    int kind;
    const char* name;
    int rc;
    int message;  // 0: none
    int resolved;
  } cases[] = {
      {kElementSet, "Inner", 0, 0, kElementSet},
      {kElementSet, "Nowhere", 0, 1221, kElementSet},
      {kElementMethod, "Trans", 0, 0, kElementMethod},
      {kElementMethod, "Pricer", 9, 1228, kElementMethod},
      {kElementMethod, "Nowhere", 0, 1222, kElementMethod},
      {kElementMatrix, "Ready", 0, 0, kElementMatrix},
      {kElementMatrix, "Unready", 9, 1281, kElementMatrix},
      {kElementMatrix, "Nowhere", 0, 1280, kElementMatrix},
      {kElementAny, "Both", 0, 0, kElementMethod},  // a method before a matrix
      {kElementAny, "Pricer", 9, 1228, kElementMethod},
      {kElementAny, "ready", 0, 0, kElementMatrix},
      {kElementAny, "Unready", 9, 1281, kElementMatrix},
      {kElementAny, "Inner", 0, 0, kElementSet},
      {kElementAny, "Nowhere", 8, 3129, kElementAny},
      {7, "Inner", 0, 0, kElementSet},  // any other kind asks for whatever exists
  };
  RSKPRS* set = define_set("Outer");
  ASSERT_NE(set, nullptr);
  int count = 0;
  for (const auto& c : cases) {
    platform::clear_message_events();
    NameHead n = text(c.name);
    EXPECT_EQ(rskprsa(con, set, c.kind, &n), c.rc) << c.kind << " " << c.name;
    std::vector<std::pair<int, int>> expected;
    if (c.message) expected.emplace_back(598, c.message);
    EXPECT_EQ(testing::message_ids(), expected) << c.kind << " " << c.name;
    if (c.message) {
      auto args = platform::message_events().front().args;
      ASSERT_EQ(args.size(), 2u);
      EXPECT_EQ(args[0], "Outer");
      EXPECT_EQ(args[1], c.name);
    }
    ASSERT_EQ(set->count, ++count);
    EXPECT_EQ(set->tail->kind, c.resolved) << c.kind << " " << c.name;
  }
  testing::compare_golden("transformation_set.lst",
                          testing::capture_listing([&] { rskprsp(con, set); }));
}

TEST_F(TransformationSets, ANullNameIsRefused) {
  RSKPRS* set = define_set("Outer");
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(rskprsa(con, set, kElementSet, nullptr), 1);
  EXPECT_EQ(set->count, 0);
}

TEST_F(TransformationSets, EmptyingAndRedefinitionGiveTheElementsBack) {
  RSKPRS* set = define_set("Outer");
  ASSERT_NE(set, nullptr);
  for (const char* name : {"Trans", "Ready", "Inner"}) {
    NameHead n = text(name);
    ASSERT_EQ(rskprsa(con, set, kElementAny, &n), 0);
  }
  NameHead name = text("outer");
  RSKOBJF* entry = rskprs(con, &name);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(define_set("Outer", entry), set);  // the same record, emptied
  EXPECT_EQ(set->count, 0);
  EXPECT_EQ(set->head, nullptr);
  // The next element reuses a node given back.
  NameHead trans = text("Trans");
  ASSERT_EQ(rskprsa(con, set, kElementMethod, &trans), 0);
  EXPECT_EQ(elements(set), (std::vector<std::pair<int, std::string>>{{kElementMethod, "Trans"}}));
  EXPECT_NE(con->free->transformation_elements, nullptr);
  rskprsf(con, set);
  EXPECT_EQ(con->free->transformation_sets, set);
  EXPECT_EQ(rskprsr(), 0);
}

TEST_F(TransformationSets, LoadingAndStoringOnTheirOwnReportThatTheyAreNotProvided) {
  platform::clear_message_events();
  EXPECT_EQ(rskprsl(), 1);
  EXPECT_EQ(rskprss(), 1);
  std::vector<std::string> texts;
  for (const auto& e : platform::message_events())
    if (!e.args.empty()) texts.push_back(e.args[0]);
  EXPECT_EQ(texts, (std::vector<std::string>{"rskprsl: prs loading function not written yet.",
                                             "rskprss: prs store function not written yet."}));
}

TEST_F(TransformationSets, AMatrixIsReadyOnceItsSourceIsRegistered) {
  NameHead n = text("Unready");
  auto* m = static_cast<RSKPMX*>(rskpmx(con, &n)->record);
  EXPECT_FALSE(parameter_matrix_ready(con, m));
  source("NoSuchSource", kMdParameters, "LATE");
  EXPECT_TRUE(parameter_matrix_ready(con, m));
  NameHead none = text("NoSource"), empty = text("");
  RSKOBJF* entry = nullptr;
  ASSERT_EQ(rskpmxd(con, &entry, &none, nullptr, &empty, 0, nullptr), 0);
  EXPECT_FALSE(parameter_matrix_ready(con, static_cast<RSKPMX*>(entry->record)));
}

}  // namespace
}  // namespace qor
