// Model deletion: every member type of the model goes, other models and entries stay, and a
// model or catalog that does not exist is told apart from a failure.
#include <gtest/gtest.h>

#include "envstore/model_delete.h"
#include "tests/unit/envstore/store_fixture.h"

namespace qor {
namespace {

using testing::Lists;
using testing::save_entry;
using testing::TempLibrary;

bool has_entry(const TempLibrary& lib, const char* name, const char* type) {
  XLHANDLE* h = nullptr;
  if (xlopen(lib.libref().c_str(), "MODELS", 6, kXlInput, &h) != 0) return false;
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

}  // namespace
}  // namespace qor
