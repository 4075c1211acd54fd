// A Risk method lends the format-component entries of the task that made the instance to the
// calling task and gives them back when it answers; entries of other tasks stay where they are.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "components/risk_component.h"
#include "host/named_objects.h"

namespace qor {
namespace {

namespace fs = std::filesystem;

constexpr char kRoot[] = "__DPD_ROOT";
constexpr int kMaker = 7;  // the task that made the instance
constexpr int kOther = 9;  // a task whose entries are none of the instance's business

struct Fixture {
  fs::path dir = fs::temp_directory_path() / ("qor_fmcomp_" + std::to_string(::getpid()));
  fs::path old = fs::current_path();
  rskdox_state* s = nullptr;
  Fixture() {
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::current_path(dir);
    s = rskdox_init();
  }
  ~Fixture() {
    (void)xnamdel(xtaskno(), kNamedPointer, kRoot, 10);  // cleanup
    rskdox_term(s);
    fs::current_path(old);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

std::vector<int> owners(const std::vector<QORNENT>& entries) {
  std::vector<int> out;
  for (const QORNENT& e : entries) out.push_back(e.owner_task);
  return out;
}

TEST(FormatEntries, WithoutEntriesNothingMoves) {
  Fixture f;
  ASSERT_NE(f.s, nullptr);
  f.s->owner_task = kMaker;
  EXPECT_EQ(setfmcomp(f.s), 1);
  EXPECT_EQ(f.s->owner_task, kMaker);
  EXPECT_EQ(unsetfmcomp(f.s), 1);
  EXPECT_EQ(f.s->owner_task, kMaker);
}

TEST(FormatEntries, LentForAMethodAndGivenBack) {
  Fixture f;
  ASSERT_NE(f.s, nullptr);
  const int caller = xtaskno();
  f.s->owner_task = kMaker;
  f.s->previous_task = 0;
  std::vector<QORNENT> entries(3);
  entries[0].owner_task = kMaker;
  entries[1].owner_task = kOther;
  entries[2].owner_task = kMaker;
  for (QORNENT& e : entries) ASSERT_EQ(xnamadd(caller, kNamedPointer, kRoot, 10, &e), 0);

  ASSERT_EQ(setfmcomp(f.s), 0);
  EXPECT_EQ(owners(entries), (std::vector<int>{caller, kOther, caller}));
  EXPECT_EQ(entries[0].previous_task, kMaker);
  EXPECT_EQ(f.s->owner_task, caller);
  EXPECT_EQ(f.s->previous_task, kMaker);

  ASSERT_EQ(unsetfmcomp(f.s), 0);
  EXPECT_EQ(owners(entries), (std::vector<int>{kMaker, kOther, kMaker}));
  EXPECT_EQ(entries[2].previous_task, caller);
  EXPECT_EQ(f.s->owner_task, kMaker);

  // A whole method, good or failing, answers with the entries back at the maker.
  for (const char* method : {"GetEnvInfo", "NoSuchMethod"}) {
    CLSCALL c;
    c.method = method;
    (void)risk_implementation(f.s, &c);  // good or failing, the entries come back alike
    EXPECT_EQ(owners(entries), (std::vector<int>{kMaker, kOther, kMaker})) << method;
    EXPECT_EQ(f.s->owner_task, kMaker) << method;
  }

  // A method that ended without giving them back: the next one returns them first.
  ASSERT_EQ(setfmcomp(f.s), 0);
  ASSERT_EQ(setfmcomp(f.s), 0);
  EXPECT_EQ(f.s->previous_task, kMaker);
  ASSERT_EQ(unsetfmcomp(f.s), 0);
  EXPECT_EQ(owners(entries), (std::vector<int>{kMaker, kOther, kMaker}));
}

}  // namespace
}  // namespace qor
