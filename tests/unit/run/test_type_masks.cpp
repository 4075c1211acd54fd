// The change masks a pricing pass keeps a type: each instrument gets the mask its type's method
// gives, whatever the instruments before it left in the mask, in any order of types; a type
// whose method does not resolve is resolved (and reported) again for every instrument.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "compiler/resolution.h"
#include "engine/instrument_types.h"
#include "run/pricing/instrument_dependencies.h"
#include "tests/unit/compiler/resolution_fixture.h"

namespace qor {
namespace {

class TypeMasksTest : public testing::ResolutionTest {
 protected:
  void SetUp() override {
    ResolutionTest::SetUp();
    factors({"A", "B", "C", "D"});
    int bit = 0;
    for (VariableListNode* n = con->lists.risk_factors.head; n; n = n->next)
      n->var->change_bit = bit++;
    for (RSKCLS* t : {&reads_a, &reads_cd, &broken})
      std::memset(static_cast<void*>(t), 0, sizeof *t);
    rskname(con, &reads_a.name, "Bond", -1);
    rskname(con, &reads_cd.name, "Swap", -1);
    rskname(con, &broken.name, "Odd", -1);
    reads_a.next = &reads_cd;
    reads_cd.next = &broken;
    con->instrument_block->types_head = &reads_a;
    transformation("PriceA", {{"A", true, false}}, 'P');
    transformation("PriceCD", {{"C", true, false}, {"D", true, false}, {"B", false, true}}, 'P');
    price_with(&reads_a, "PriceA");
    price_with(&reads_cd, "PriceCD");
    price_with(&broken, "Nowhere");
    EXPECT_EQ(resolve_sets({}), 0);
    platform::clear_message_events();
  }
  void TearDown() override {
    con->instrument_block->types_head = nullptr;
    ResolutionTest::TearDown();
  }
  void price_with(RSKCLS* type, const char* method) {
    type->price.set = 1;
    type->in_use = 1;
    rskname(con, &type->price.method, method, -1);
  }
  RSKCLS reads_a, reads_cd, broken;
};

TEST_F(TypeMasksTest, EachInstrumentGetsItsTypesMaskInAnyOrder) {
  struct Step {
    RSKCLS* type;
    int rc;
    unsigned char mask;
  };
  const std::vector<Step> steps = {
      {&reads_a, 0, 0x80}, {&reads_cd, 0, 0x30}, {&reads_a, 0, 0x80}, {&reads_a, 0, 0x80},
      {&broken, 1, 0x00},  {&reads_cd, 0, 0x30}, {&broken, 1, 0x00},  {&reads_a, 0, 0x80},
  };
  TypeMasks masks;
  int failures = 0;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& s = steps[i];
    // What the instrument before set besides its type's bits (its currency's rate, say).
    unsigned char mask[2] = {0x0F, 0xFF};
    EXPECT_EQ(masks.resolve(con, s.type, mask, sizeof mask), s.rc) << "step " << i;
    failures += s.rc;
    // As the method itself gives it, every time.
    unsigned char own[2] = {0x55, 0x55};
    EXPECT_EQ(rskrsvm(con, s.type, own, sizeof own), s.rc) << "step " << i;
    if (s.rc == 0) {
      EXPECT_EQ(mask[0], s.mask) << "step " << i;
      EXPECT_EQ(mask[1], 0) << "step " << i;
      EXPECT_EQ(std::memcmp(mask, own, sizeof mask), 0) << "step " << i;
    }
  }
  // The method that is not defined is reported each time it is asked for, by the pass and by
  // the method's own resolution alike.
  EXPECT_EQ(testing::count_message(598, 1201), 2 * failures);
}

TEST_F(TypeMasksTest, AMaskElsewhereOrOfAnotherSizeIsResolvedAfresh) {
  TypeMasks masks;
  unsigned char first[2] = {}, second[1] = {0xFF};
  ASSERT_EQ(masks.resolve(con, &reads_cd, first, sizeof first), 0);
  EXPECT_EQ(first[0], 0x30);
  ASSERT_EQ(masks.resolve(con, &reads_cd, second, sizeof second), 0);
  EXPECT_EQ(second[0], 0x30);
  // Without a mask the method still resolves; the kept mask of another place is not written.
  EXPECT_EQ(masks.resolve(con, &reads_a, nullptr, 0), 0);
  EXPECT_EQ(masks.resolve(con, &reads_a, nullptr, 0), 0);
}

}  // namespace
}  // namespace qor
