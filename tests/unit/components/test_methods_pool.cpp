// The Methods component gives back the source text and line table that an earlier check made
// when a later check replaces them: the environment pool of a long-lived instance does not grow
// with every check.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "components/methods_component.h"
#include "engine/rskcon.h"
#include "host/pool.h"
#include "tests/unit/components/risk_state_fixture.h"

namespace qor {
namespace {

constexpr const char* kSetup = R"(libname envlib '.';
proc rada;
  environment new=envlib.mp;
  setoptions noenvcopy;
  declare rfvars=(spot num var);
  environment save;
run;
)";

// A pool in front of the environment pool that counts the bytes it handed out and that are
// not given back yet.
struct CountingPool : QORPOOL {
  QORPOOL* inner = nullptr;
  std::map<void*, std::size_t> held;
  std::size_t outstanding() const {
    std::size_t n = 0;
    for (const auto& [block, size] : held) n += size;
    return n;
  }
  static void* take(QORPOOL* p, std::size_t size, int flags) {
    auto* self = static_cast<CountingPool*>(p);
    void* block = self->inner->allocate(self->inner, size, flags);
    if (block) self->held[block] = size;
    return block;
  }
  static void give(QORPOOL* p, void* block, std::size_t size, int flags) {
    auto* self = static_cast<CountingPool*>(p);
    self->held.erase(block);
    self->inner->free(self->inner, block, size, flags);
  }
};

struct MethodsPool : RiskStateFixture {
  void SetUp() override { start("qor_methodspool", kSetup, "MP"); }
};

TEST_F(MethodsPool, ReplacedSourcesAreGivenBack) {
  trndox_state* m = trndox_init(s);
  ASSERT_NE(m, nullptr);
  ASSERT_NE(trndox_newMethod(m, "M1", "P", "d"), nullptr);
  CountingPool counting;
  counting.allocate = &CountingPool::take;
  counting.free = &CountingPool::give;
  counting.inner = s->con->env_pool;
  s->con->env_pool = &counting;
  std::string source(2000, ' ');
  source += "_value_ = spot * 2;\nx = 1;\n";
  std::string doc = "<method name=\"M1\"><qorcode><![CDATA[" + source + "]]></qorcode></method>";
  std::size_t after[4] = {};
  for (std::size_t& held : after) {
    const std::string* answer = trndox_checkMethod(m, doc);
    ASSERT_NE(answer, nullptr);
    EXPECT_NE(answer->find("<syntax valid=\"true\"/>"), std::string::npos) << *answer;
    held = counting.outstanding();
  }
  s->con->env_pool = counting.inner;
  EXPECT_GE(after[0], source.size());
  EXPECT_EQ(after[1], after[0]);
  EXPECT_EQ(after[3], after[0]);
  trndox_term(m);
}

}  // namespace
}  // namespace qor
