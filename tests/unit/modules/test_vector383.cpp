// Routine vector 383: the order of its slot names, the typed slots that this build fills,
// and the store loaded as an appendage through the host with key 0xE017F.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "modules/vectors/vector383.h"
#include "host/module.h"
#include "platform/kernel/modules.h"
#include "tests/unit/envstore/store_fixture.h"

namespace qor {
namespace {

// The slot list is one table (vector383_rows.h) expanded into the members, the names and the
// layout checks; these cases pin a few places the table must keep, and every name is one slot's
// own.
TEST(Vector383, SlotNamesAreInTheirOrder) {
  // Slots count from 1 and the array from 0, so slot 129 is element 128. The rows pin the start,
  // the middle and a late place of the table; an entry inserted or lost between two of them moves
  // the later name and fails there.
  struct Case {
    int slot;
    const char* name;
  } cases[] = {
      {1, "rskctrm"},
      {65, "rssoutl"},
      {129, "create_im_publish_info"},
  };
  for (const auto& c : cases) EXPECT_STREQ(kRskctblNames[c.slot - 1], c.name) << "slot " << c.slot;
  std::set<std::string> seen;
  for (int s = 1; s <= kEnvironmentSlots; ++s) {
    // Stops before a null pointer reaches the std::string made from it on the next line.
    ASSERT_NE(kRskctblNames[s - 1], nullptr) << "slot " << s;
    seen.insert(kRskctblNames[s - 1]);
  }
  // Vector 383 has no twin slots, so the number of distinct names equals the number of slots. A
  // single repeated name would make the set one smaller.
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kEnvironmentSlots));
}

// Treats the table as an array of pointers in which slot 1 is word 4; slot 48 is word 51 and s = 0
// is word 3, in front of the first service. The caller answers for the range of s and for casting
// the result to the right signature.
void* slot(const void* table, int s) { return static_cast<void* const*>(table)[3 + s]; }

// Compares the linked rskctbl with the routines' own addresses, and needs no loaded module. Rows
// may stand in any order, because each names its slot. A slot without a row is not looked at, so a
// new service should bring its row.
TEST(Vector383, FilledSlotsHoldTheirServices) {
  struct Case {
    int slot;
    void* routine;
  } cases[] = {
      {1, reinterpret_cast<void*>(&rskctrm)},  {16, reinterpret_cast<void*>(&rssenla)},
      {17, reinterpret_cast<void*>(&rssenlt)}, {20, reinterpret_cast<void*>(&rssenve)},
      {21, reinterpret_cast<void*>(&rssenvf)}, {22, reinterpret_cast<void*>(&rssenvl)},
      {23, reinterpret_cast<void*>(&rssenvp)}, {24, reinterpret_cast<void*>(&rssenvs)},
      {25, reinterpret_cast<void*>(&rssenvt)}, {26, reinterpret_cast<void*>(&rssenvv)},
      {28, reinterpret_cast<void*>(&rssenvy)}, {30, reinterpret_cast<void*>(&rssensm)},
      {31, reinterpret_cast<void*>(&rssenvi)}, {32, reinterpret_cast<void*>(&rssenvz)},
      {33, reinterpret_cast<void*>(&rssench)}, {34, reinterpret_cast<void*>(&rsseopg)},
      {35, reinterpret_cast<void*>(&rsseops)}, {48, reinterpret_cast<void*>(&rssobex)},
      {49, reinterpret_cast<void*>(&rssobds)}, {50, reinterpret_cast<void*>(&rssoflf)},
      {51, reinterpret_cast<void*>(&rssoflo)}, {52, reinterpret_cast<void*>(&rssofli)},
      {53, reinterpret_cast<void*>(&rssofid)}, {54, reinterpret_cast<void*>(&rssofis)},
      {55, reinterpret_cast<void*>(&rssofif)}, {56, reinterpret_cast<void*>(&rssofil)},
      {57, reinterpret_cast<void*>(&rssofiq)}, {86, reinterpret_cast<void*>(&rssptya)},
      {87, reinterpret_cast<void*>(&rssptyd)}, {88, reinterpret_cast<void*>(&rssptyg)},
      {97, reinterpret_cast<void*>(&rsssec)},  {98, reinterpret_cast<void*>(&rssseca)},
      {99, reinterpret_cast<void*>(&rsssecs)}, {122, reinterpret_cast<void*>(&rssoflr)},
      {18, reinterpret_cast<void*>(&rssenva)}, {19, reinterpret_cast<void*>(&rssenvc)},
      {27, reinterpret_cast<void*>(&rssenvx)}, {29, reinterpret_cast<void*>(&rssensa)},
      {84, reinterpret_cast<void*>(&rsspthl)}, {85, reinterpret_cast<void*>(&rsspths)},
      {123, reinterpret_cast<void*>(&rsswebr)},
      {4, reinterpret_cast<void*>(&rsscalg)},  {5, reinterpret_cast<void*>(&rsscals)},
      {6, reinterpret_cast<void*>(&rssccss)},  {7, reinterpret_cast<void*>(&rssccsg)},
      {38, reinterpret_cast<void*>(&rssidss)}, {39, reinterpret_cast<void*>(&rssidsg)},
      {70, reinterpret_cast<void*>(&rsspmxg)}, {71, reinterpret_cast<void*>(&rsspmxs)},
      {72, reinterpret_cast<void*>(&rssposg)}, {73, reinterpret_cast<void*>(&rssposs)},
      {74, reinterpret_cast<void*>(&rssprsg)}, {75, reinterpret_cast<void*>(&rssprss)},
      {100, reinterpret_cast<void*>(&rsstdfg)}, {101, reinterpret_cast<void*>(&rsstdfs)},
      {102, reinterpret_cast<void*>(&rsstgdg)}, {103, reinterpret_cast<void*>(&rsstgds)},
      {112, reinterpret_cast<void*>(&rsstsgg)}, {113, reinterpret_cast<void*>(&rsstsgs)},
      {120, reinterpret_cast<void*>(&rsswhrg)}, {121, reinterpret_cast<void*>(&rsswhrs)},
      {36, reinterpret_cast<void*>(&rssfdc)},  {37, reinterpret_cast<void*>(&rssfud)},
      {68, reinterpret_cast<void*>(&rsspkg)},  {69, reinterpret_cast<void*>(&rsspkgp)},
      {93, reinterpret_cast<void*>(&rssrmbs)},
      {106, reinterpret_cast<void*>(&rsstrna)}, {107, reinterpret_cast<void*>(&rsstrng)},
      {108, reinterpret_cast<void*>(&rsstrns)}, {109, reinterpret_cast<void*>(&rsstrnt)},
      {128, reinterpret_cast<void*>(&create_information_map)},
      {129, reinterpret_cast<void*>(&create_im_publish_info)},
  };
  for (const auto& c : cases) EXPECT_EQ(slot(&rskctbl, c.slot), c.routine) << "slot " << c.slot;
  // The word in front of slot 1 stays null; finding a routine there would mean the offset in
  // slot() no longer fits the layout.
  EXPECT_EQ(slot(&rskctbl, 0), nullptr);
}

// Works on the table that the load exports, then withdraws it, loads it again and withdraws it
// once more, so the vector is gone when the test ends. Since the module has its own table, its
// slots are judged by what the routines answer and not by comparing addresses.
TEST(Vector383, TheStoreLoadsByKeyAndItsSlotsWork) {
  ASSERT_EQ(wiinstl(kEnvironmentKey, "QORENVSV", 1), 0u) << platform::last_module_error();
  void* table = hivector(383);
  ASSERT_NE(table, nullptr);
  EXPECT_NE(table, static_cast<void*>(&rskctbl));  // the module's own table
  auto entry_type = reinterpret_cast<decltype(&rssobex)>(slot(table, 48));
  // The answer is exactly eight characters padded with blanks and has no terminating zero, which
  // is why the strings below are built with a length of 8.
  char type[8];
  EXPECT_EQ(entry_type(11, type), 0);
  EXPECT_EQ(std::string(type, 8), "RISK12  ");
  // A kind outside the table returns 1 and still fills the field, with eight blanks. Kind 40 is
  // the last one that the test further down finds.
  EXPECT_EQ(entry_type(41, type), 1);
  EXPECT_EQ(std::string(type, 8), std::string(8, ' '));
  auto check = reinterpret_cast<decltype(&rsssec)>(slot(table, 97));
  testing::Session s("zed", "other");
  RSKSEC sec = testing::block("alice", "risk", 0x204);
  // The two checks differ in nothing but the access asked for, so the answers 1 for reading and 0
  // for writing come from how the block treats this session's user, who is not its owner "alice".
  EXPECT_EQ(check(s.get(), &sec, kAccessRead, nullptr, "X", 1, 18, kSecCheckBlock), 1);
  EXPECT_EQ(check(s.get(), &sec, kAccessWrite, nullptr, "X", 1, 18, kSecCheckBlock), 0);
  // Slot 1 withdraws the vector; loading again exports it again through the entry.
  auto term = reinterpret_cast<decltype(&rskctrm)>(slot(table, 1));
  EXPECT_EQ(term(), 0u);
  EXPECT_EQ(hivector(383), nullptr);
  ASSERT_EQ(wiinstl(kEnvironmentKey, "QORENVSV", 1), 0u) << platform::last_module_error();
  // The second load exports the table at the same address as the first, so the module's table was
  // not replaced by a new one.
  EXPECT_EQ(hivector(383), table);
  // The table is looked up afresh and its slot 1 is called at once. Withdrawing again leaves
  // nothing exported, and wideprt then answers kVectorNotExported.
  EXPECT_EQ(reinterpret_cast<decltype(&rskctrm)>(slot(hivector(383), 1))(), 0u);
  EXPECT_EQ(wideprt(kEnvironmentKey), kVectorNotExported);
}

// Kinds follow the text order of the entry types, not their numbers: RISK1 is kind 8, RISK19 is
// kind 18 and RISK2 comes only after it, as kind 19. The rows pick the places where that order is
// easiest to get wrong, plus both ends, 0 and 40.
TEST(Vector383, EveryKindHasItsEntryType) {
  struct Case {
    int kind;
    const char* type;
  } cases[] = {{0, "CMPSUB  "},  {4, "MODPARMS"},  {8, "RISK1   "},  {18, "RISK19  "},
               {19, "RISK2   "}, {30, "RISK3   "}, {39, "RISK9   "}, {40, "SOURCE  "}};
  char type[8];
  for (const auto& c : cases) {
    EXPECT_EQ(rssobex(c.kind, type), 0);
    EXPECT_EQ(std::string(type, 8), c.type) << c.kind;
  }
  EXPECT_EQ(rssobex(-1, type), 1);
}

}  // namespace
}  // namespace qor
