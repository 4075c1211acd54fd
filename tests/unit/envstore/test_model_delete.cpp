// Model deletion and copying: every member type of the model goes (or is copied), other models
// and entries stay, a model or catalog that does not exist is told apart from a failure, and a
// failed copy leaves the target as it was.
#include <gtest/gtest.h>

#include <cstring>

#include "envstore/model_delete.h"
#include "platform/library/fault_hooks.h"
#include "tests/unit/envstore/store_fixture.h"

namespace qor {
namespace {

using testing::Lists;
using testing::save_entry;
using testing::TempLibrary;

// Whether entry name.type exists in a catalog of the library.
bool has_entry(const TempLibrary& lib, const char* name, const char* type,
               const char* catalog = "MODELS") {
  XLHANDLE* h = nullptr;
  int length = static_cast<int>(std::strlen(catalog));
  if (xlopen(lib.libref().c_str(), catalog, length, kXlInput, &h) != 0) return false;
  bool found = xlmfind(h, name, -1, type) == 0;
  xlclose(h);
  return found;
}

TEST(ModelDelete, EveryMemberOfTheModelGoesAndNothingElse) {
  TempLibrary lib;
  Lists lists;
  SLIST* list = lists.make();
  const char* model_types[] = {"MODEL   ", "MODPARMS", "MODSPEC ", "MODOUT  ", "SOURCE  "};
  for (const char* type : model_types) ASSERT_EQ(save_entry(lib, "MODELS", "M1", type, list), 0);
  ASSERT_EQ(save_entry(lib, "MODELS", "M2", "MODEL   ", list), 0);
  ASSERT_EQ(save_entry(lib, "MODELS", "M1", "RISK19  ", list), 0);
  EXPECT_EQ(mdledel(lib.libref().c_str(), "MODELS", -1, "m1", -1), 0);
  for (const char* type : model_types) EXPECT_FALSE(has_entry(lib, "M1", type)) << type;
  EXPECT_TRUE(has_entry(lib, "M2", "MODEL   "));
  EXPECT_TRUE(has_entry(lib, "M1", "RISK19  "));
  EXPECT_EQ(mdledel(lib.libref().c_str(), "MODELS", 6, "M1", 2), -3);  // none left
  // A model with only some of its members.
  ASSERT_EQ(save_entry(lib, "MODELS", "M3", "SOURCE  ", list), 0);
  EXPECT_EQ(mdledel(lib.libref().c_str(), "MODELS", 6, "M3", 2), 0);
  EXPECT_FALSE(has_entry(lib, "M3", "SOURCE  "));
}

TEST(ModelDelete, MissingCatalogsAndBadNamesAreTold) {
  TempLibrary lib;
  EXPECT_EQ(mdledel(lib.libref().c_str(), "NOCAT", -1, "M1", -1), -3);
  EXPECT_EQ(mdledel("NOLIB", "MODELS", -1, "M1", -1), -1);
  Lists lists;
  ASSERT_EQ(save_entry(lib, "MODELS", "M1", "MODEL   ", lists.make()), 0);
  EXPECT_EQ(mdledel(lib.libref().c_str(), "MODELS", -1, "not a name", -1), -1);
  EXPECT_EQ(mdledel(lib.libref().c_str(), "MODELS", -1, nullptr, -1), -1);
  EXPECT_TRUE(has_entry(lib, "M1", "MODEL   "));
}

TEST(ModelCopy, EveryMemberIsCopiedAndAReplacedModelGoesWhole) {
  TempLibrary lib;
  Lists lists;
  SLIST* list = lists.make();
  slinsc(list, "payload", -1, "TEXT", -1, kSlAppend);
  const char* lib_name = lib.libref().c_str();
  for (const char* type : {"MODEL   ", "MODPARMS", "SOURCE  "})
    ASSERT_EQ(save_entry(lib, "FROM", "M1", type, list), 0);
  ASSERT_EQ(save_entry(lib, "TO", "M1", "MODSPEC ", lists.make()), 0);
  ASSERT_EQ(save_entry(lib, "TO", "M1", "MODEL   ", lists.make()), 0);
  struct Case {
    int replace;
    const char* model;
    int rc;
  } cases[] = {
      {0, "M1", -4},      // the target has a model of that name and it stays
      {1, "M1", 0},       // replaced whole
      {1, "NONE", -3},    // the source has no such model
      {1, "no way", -1},  // not a name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    EXPECT_EQ(
        mdledup(c.replace, lib_name, "FROM", -1, c.model, -1, lib_name, "TO", -1, c.model, -1),
        c.rc);
  }
  for (const char* type : {"MODEL   ", "MODPARMS", "SOURCE  "})
    EXPECT_TRUE(has_entry(lib, "M1", type, "TO"));
  EXPECT_FALSE(has_entry(lib, "M1", "MODSPEC ", "TO"));
  Lists read;
  SLIST* copied = read.make();
  ASSERT_EQ(testing::load_entry(lib, "TO", "M1", "MODEL   ", copied), 0);
  EXPECT_EQ(slnitm(copied), 1);
  // Under a new name, and into a catalog that does not exist yet.
  EXPECT_EQ(mdledup(0, lib_name, "FROM", -1, "M1", -1, lib_name, "NEWCAT", -1, "M2", -1), 0);
  EXPECT_TRUE(has_entry(lib, "M2", "MODPARMS", "NEWCAT"));
  EXPECT_EQ(mdledup(1, lib_name, "NOCAT", -1, "M1", -1, lib_name, "TO", -1, "M1", -1), -3);
}

TEST(ModelCopy, AFailedCopyLeavesTheTargetAsItWas) {
  TempLibrary lib;
  Lists lists;
  const char* lib_name = lib.libref().c_str();
  for (const char* type : {"MODEL   ", "MODPARMS"})
    ASSERT_EQ(save_entry(lib, "FROM", "M1", type, lists.make()), 0);
  ASSERT_EQ(save_entry(lib, "TO", "M1", "MODSPEC ", lists.make()), 0);
  platform::library::fail_next(platform::library::Fault::Write, 1);
  EXPECT_EQ(mdledup(1, lib_name, "FROM", -1, "M1", -1, lib_name, "TO", -1, "M1", -1), -2);
  platform::library::clear_faults();
  EXPECT_TRUE(has_entry(lib, "M1", "MODSPEC ", "TO"));
  EXPECT_FALSE(has_entry(lib, "M1", "MODEL   ", "TO"));
}

}  // namespace
}  // namespace qor
