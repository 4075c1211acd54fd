// Routine vector 247 as the built-in appendage QORMODLA, the editor's compile run, and the
// failures that reach a caller's message line.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "host/compiler.h"
#include "host/lists.h"
#include "host/model_services.h"
#include "host/module.h"
#include "platform/kernel/log_sink.h"
#include "platform/models/model_entry.h"
#include "tests/unit/models/model_programs.h"

namespace qor::platform::models {
namespace {

TEST(ModelServices, InstalledAsBuiltInAppendage) {
  ASSERT_EQ(wiinstl(kModelServicesKey, "QORMODLA", 1), 0u);
  auto** table = static_cast<void**>(hivector(kModelServicesVector));
  ASSERT_NE(table, nullptr);
  struct Slot {
    int slot;
    void* routine;
  };
  const Slot slots[] = {{model_slot::moddprn, reinterpret_cast<void*>(&moddprn)},
                        {model_slot::modfsl, reinterpret_cast<void*>(&modfsl)},
                        {model_slot::modcholp, reinterpret_cast<void*>(&modcholp)},
                        {model_slot::modintl, reinterpret_cast<void*>(&modintl)},
                        {model_slot::modmung, reinterpret_cast<void*>(&modmung)},
                        {model_slot::modsolv, reinterpret_cast<void*>(&modsolv)},
                        {model_slot::modmemp, reinterpret_cast<void*>(&modmemp)},
                        {model_slot::modlgrs, reinterpret_cast<void*>(&modlgrs)}};
  for (const Slot& s : slots) EXPECT_EQ(table[3 + s.slot], s.routine) << s.slot;
}

TEST(ModelServices, EditorCompileRun) {
  CMPSESS block{};
  char text[kModelMessageLine];
  ASSERT_EQ(modintl(&block, text), 0);
  EXPECT_EQ(cmpprss(&block, "y = a + b * x;", 0, nullptr, nullptr), 0);
  ASSERT_EQ(modresl(&block, text), 0);
  ASSERT_EQ(modendl(&block, text), 0);
  clear_message_events();
  EXPECT_NE(modendl(&block, text), 0) << "ended twice";
  EXPECT_TRUE(has_event(kMessageSet, 379));
  EXPECT_EQ(std::string(text, 6), "ERROR:");
  EXPECT_NE(modintl(nullptr, nullptr), 0);
}

// The compile run takes the four model statements after the equations and refuses a broken
// one at its column with the check message; a variable named like a keyword stays a variable.
TEST(ModelServices, EditorCompileRunTakesModelStatements) {
  struct Case {
    const char* statement;
    int result;  // 0 taken, else the failing column
  };
  const Case cases[] = {
      {"restrict a + b = 2.5;", 0},
      {"RESTRICT a = 2 * b, b = 1;", 0},
      {"test 'slope' b = 0;", 0},
      {"estimate 'sum' a + b;", 0},
      {"bounds 0 <= b <= 1, a > -5;", 0},
      {"test = a + 1;", 0},
      {"restrict a * b = 1;", 10},
      {"estimate 'level' y + a;", 18},
      {"bounds b + a < 3;", 8},
      {"test a = log(b);", 10},
  };
  for (const Case& c : cases) {
    CMPSESS block{};
    char text[kModelMessageLine];
    ASSERT_EQ(modintl(&block, text), 0);
    ASSERT_EQ(cmpprss(&block, "y = a + b * x;", 0, nullptr, nullptr), 0);
    clear_message_events();
    int rc = cmpprss(&block, c.statement, 0, nullptr, nullptr);
    if (c.result == 0) {
      EXPECT_EQ(rc, 0) << c.statement;
      EXPECT_EQ(cmpinf2(&block, 115), 2) << c.statement;
      EXPECT_FALSE(has_event(kMessageSet, 318)) << c.statement;
    } else {
      EXPECT_GT(rc, 0) << c.statement;
      EXPECT_EQ(rc, c.result) << c.statement;
      EXPECT_TRUE(has_event(kMessageSet, 318)) << c.statement;
    }
    // A reset run keeps taking them.
    ASSERT_EQ(modresl(&block, text), 0);
    EXPECT_EQ(cmpprss(&block, "test 'again' a = 1;", 0, nullptr, nullptr), 0) << c.statement;
    ASSERT_EQ(modendl(&block, text), 0);
  }
  // A plain compile session does not know the statements.
  CMPSESS plain{};
  ASSERT_EQ(cmpints(&plain), 0);
  EXPECT_GT(cmpprss(&plain, "restrict a + b = 2.5;", 0, nullptr, nullptr), 0);
  cmpends(&plain);
}

// Once a PARMS statement names the model's parameters, the model statements take only those:
// a variable the equations read but do not assign is refused at its column.
TEST(ModelServices, EditorCompileRunUsesTheModelsParms) {
  struct Case {
    const char* statement;
    int result;  // 0 taken, else the failing column
  };
  const Case cases[] = {
      {"restrict a + b = 2.5;", 0},
      {"test b + x = 0;", 10},
      {"bounds 0 <= c <= 1;", 13},
      {"estimate 'sum' a + b;", 0},
      {"parms d, 1e;", 10},
  };
  for (const Case& c : cases) {
    CMPSESS block{};
    char text[kModelMessageLine];
    ASSERT_EQ(modintl(&block, text), 0);
    ASSERT_EQ(cmpprss(&block, "parms a b;", 0, nullptr, nullptr), 0);
    ASSERT_EQ(cmpprss(&block, "y = a + b * x;", 0, nullptr, nullptr), 0);
    clear_message_events();
    int rc = cmpprss(&block, c.statement, 0, nullptr, nullptr);
    EXPECT_EQ(rc, c.result) << c.statement;
    EXPECT_EQ(has_event(kMessageSet, 318), c.result != 0) << c.statement;
    ASSERT_EQ(modendl(&block, text), 0);
  }
}

TEST(ModelServices, FitFailuresReachTheMessageLine) {
  std::unique_ptr<SLPOOL, void (*)(SLPOOL*)> pool(slpool_new(4), slpool_free);
  SLIST* root = nullptr;
  SLIST* modspec = nullptr;
  slnewl(pool.get(), 0, &root);
  int id = slnewl(pool.get(), 0, &modspec);
  EXPECT_EQ(slinsl(root, id, "MODSPEC", -1, kSlAppend), 0);
  EXPECT_EQ(slinsc(modspec, "not a name", -1, "MODELFILE", -1, kSlAppend), 0);
  struct Case {
    const char* what;
    SLIST* list;
    int message;
  };
  SLIST* empty = nullptr;
  slnewl(pool.get(), 0, &empty);
  const Case cases[] = {{"no MODSPEC", empty, 303}, {"bad model file", root, 304},
                        {"no list", nullptr, 303}};
  for (const Case& c : cases) {
    clear_message_events();
    char line[kModelMessageLine];
    EXPECT_NE(modfsl(c.list, line, nullptr, 0, 192), 0) << c.what;
    EXPECT_TRUE(has_event(kMessageSet, c.message)) << c.what;
    EXPECT_EQ(std::string(line, 6), "ERROR:") << c.what;
  }
}

}  // namespace
}  // namespace qor::platform::models
