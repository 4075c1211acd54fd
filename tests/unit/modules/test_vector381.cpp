// Routine vector 381: the order of its slot names, the typed slots that this build fills,
// and the engine loaded as an appendage through the host with key 0xE017D.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "modules/vectors/vector381.h"
#include "host/module.h"
#include "platform/kernel/modules.h"
#include "tests/unit/engine/engine_context.h"

namespace qor {
namespace {

// The slot list is one table (vector381_rows.h) expanded into the members, the names and the
// layout checks; these cases pin a few places the table must keep, and every name is one slot's
// own apart from the twins: two pairs of slots (74 and 94, 239 and 319) lead to one service each.
TEST(Vector381, SlotNamesAreInTheirOrder) {
  // Slots are numbered from 1 but kRskatblNames is indexed from 0, so slot 74 is element 73 and
  // slot 94 is element 93, and both must hold "rskcsac". A row added to or dropped from the table
  // ahead of one of these slots shifts the names behind it and fails the comparison.
  struct Case {
    int slot;
    const char* name;
  } cases[] = {
      {1, "rskatrm"},
      {74, "rskcsac"},
      {94, "rskcsac"},
      {167, "rskout"},
      {239, "rsktbla"},
      {319, "rsktbla"},
      {339, "rsacfla"},
      {409, "is_exposure_type_variable"},
  };
  for (const auto& c : cases) EXPECT_STREQ(kRskatblNames[c.slot - 1], c.name) << "slot " << c.slot;
  // The set collapses equal names, so its size counts distinct names rather than slots.
  std::set<std::string> seen;
  for (int s = 1; s <= kEngineSlots; ++s) {
    // A null name has to end the test here, because the next statement builds a std::string from
    // the pointer, which is undefined for null.
    ASSERT_NE(kRskatblNames[s - 1], nullptr) << "slot " << s;
    seen.insert(kRskatblNames[s - 1]);
  }
  // Each of the two twin pairs puts one name into the set twice, so two slots add nothing and the
  // size is kEngineSlots - 2. A further pair sharing a name would make it kEngineSlots - 3, and
  // this number would have to follow.
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kEngineSlots - 2));
}

// Reads the vector as a plain array of machine words. Slot 1 is word 4, so slot 66 is word 69, and
// s = 0 gives word 3, the one just in front of the first service. Nothing checks the range: s must
// stay within the table, and the caller must cast the result back to the right routine type.
void* slot(const void* table, int s) { return static_cast<void* const*>(table)[3 + s]; }

// Checks the rskatbl linked into the test program, without loading a module, by comparing each
// listed slot with the address of the routine that belongs there. The rows need not be in slot
// order, since each carries its own number. A service newly put into the table needs a row here to
// be covered.
TEST(Vector381, FilledSlotsHoldTheirServicesAndTwinSlotsAgree) {
  // The routines have different signatures, so their addresses are cast to void* to fit one table.
  // That drops the type, which means the comparison covers which routine sits in a slot and not
  // how it is declared.
  struct Case {
    int slot;
    void* routine;
  } cases[] = {
      {1, reinterpret_cast<void*>(&rskatrm)},
      {2, reinterpret_cast<void*>(&rskinit)},
      {3, reinterpret_cast<void*>(&rsk0)},
      {4, reinterpret_cast<void*>(&rskterm)},
      {6, reinterpret_cast<void*>(&rskadti)},
      {7, reinterpret_cast<void*>(&rskadtp)},
      {8, reinterpret_cast<void*>(&rskalgn)},
      {9, reinterpret_cast<void*>(&rskaltb)},
      {11, reinterpret_cast<void*>(&rskanlc)},
      {12, reinterpret_cast<void*>(&rskanld)},
      {13, reinterpret_cast<void*>(&rskanlf)},
      {14, reinterpret_cast<void*>(&rskanlp)},
      {45, reinterpret_cast<void*>(&rskcdac)},
      {66, reinterpret_cast<void*>(&rskcdvk)},
      {74, reinterpret_cast<void*>(&rskcsac)},
      {94, reinterpret_cast<void*>(&rskcsac)},
      {95, reinterpret_cast<void*>(&rskcsvk)},
      {136, reinterpret_cast<void*>(&rskgtya)},
      {140, reinterpret_cast<void*>(&rskgtys)},
      {147, reinterpret_cast<void*>(&rsklsta)},
      {162, reinterpret_cast<void*>(&rskname)},
      {166, reinterpret_cast<void*>(&rskopts)},
      {173, reinterpret_cast<void*>(&rskpnam)},
      {208, reinterpret_cast<void*>(&rskpth)},
      {211, reinterpret_cast<void*>(&rskpthg)},
      {218, reinterpret_cast<void*>(&rskptlr)},
      {229, reinterpret_cast<void*>(&rskrole)},
      {232, reinterpret_cast<void*>(&rsksize)},
      {252, reinterpret_cast<void*>(&rsktmr1)},
      {257, reinterpret_cast<void*>(&rsktmro)},
      {107, reinterpret_cast<void*>(&rskcur)},
      {121, reinterpret_cast<void*>(&rskfxp1)},
      {233, reinterpret_cast<void*>(&rsksym)},
      {237, reinterpret_cast<void*>(&rsksymp)},
      {239, reinterpret_cast<void*>(&rsktbla)},
      {240, reinterpret_cast<void*>(&rsktblc)},
      {245, reinterpret_cast<void*>(&rsktgd)},
      {251, reinterpret_cast<void*>(&rsktgdp)},
      {281, reinterpret_cast<void*>(&rsktsg)},
      {286, reinterpret_cast<void*>(&rsktsgp)},
      {319, reinterpret_cast<void*>(&rsktbla)},
      {320, reinterpret_cast<void*>(&rsktblf)},
      {403, reinterpret_cast<void*>(&fill_currency_table)},
      {15, reinterpret_cast<void*>(&rskarya)},
      {18, reinterpret_cast<void*>(&rskaryp)},
      {31, reinterpret_cast<void*>(&rskcat)},
      {36, reinterpret_cast<void*>(&rskcatp)},
      {238, reinterpret_cast<void*>(&rskstr)},
      {287, reinterpret_cast<void*>(&rskvalc)},
      {290, reinterpret_cast<void*>(&rskvar)},
      {291, reinterpret_cast<void*>(&rskvar0)},
      {292, reinterpret_cast<void*>(&rskvar1)},
      {296, reinterpret_cast<void*>(&rskvard)},
      {298, reinterpret_cast<void*>(&rskvari)},
      {301, reinterpret_cast<void*>(&rskvarp)},
      {304, reinterpret_cast<void*>(&rskvc)},
      {305, reinterpret_cast<void*>(&rskvf)},
      {344, reinterpret_cast<void*>(&rskcndt)},
      {345, reinterpret_cast<void*>(&close_dataset)},
      {348, reinterpret_cast<void*>(&delete_cpty)},
      {349, reinterpret_cast<void*>(&delete_cpty_con)},
      {350, reinterpret_cast<void*>(&delete_cpty_type)},
      {351, reinterpret_cast<void*>(&delete_cpty_var)},
      {352, reinterpret_cast<void*>(&delete_dataset)},
      {356, reinterpret_cast<void*>(&hash_query)},
      {360, reinterpret_cast<void*>(&mit_add_super)},
      {361, reinterpret_cast<void*>(&new_cpty)},
      {362, reinterpret_cast<void*>(&new_cpty_con)},
      {363, reinterpret_cast<void*>(&new_cpty_ds)},
      {364, reinterpret_cast<void*>(&new_cpty_model)},
      {365, reinterpret_cast<void*>(&new_cpty_type)},
      {366, reinterpret_cast<void*>(&new_cpty_var)},
      {367, reinterpret_cast<void*>(&new_dataset)},
      {368, reinterpret_cast<void*>(&new_dataset_var)},
      {369, reinterpret_cast<void*>(&new_dataset_obs)},
      {372, reinterpret_cast<void*>(&new_mit_con)},
      {373, reinterpret_cast<void*>(&new_mit_ds)},
      {374, reinterpret_cast<void*>(&new_mit_type)},
      {375, reinterpret_cast<void*>(&new_mit_var)},
      {376, reinterpret_cast<void*>(&open_dataset)},
      {379, reinterpret_cast<void*>(&read_obs)},
      {380, reinterpret_cast<void*>(&remove_obs)},
      {381, reinterpret_cast<void*>(&set_mode)},
      {382, reinterpret_cast<void*>(&write_obs)},
      {386, reinterpret_cast<void*>(&utility_read)},
      {392, reinterpret_cast<void*>(&cpty_add_super)},
      {397, reinterpret_cast<void*>(&new_cpty_catdesc)},
      {402, reinterpret_cast<void*>(&new_mit_catdesc)},
      {404, reinterpret_cast<void*>(&is_simulation)},
      {409, reinterpret_cast<void*>(&is_exposure_type_variable)},
      {5, reinterpret_cast<void*>(&rskactd)},
      {96, reinterpret_cast<void*>(&rskclbf)},
      {97, reinterpret_cast<void*>(&rskclbp)},
      {98, reinterpret_cast<void*>(&rskclbi)},
      {99, reinterpret_cast<void*>(&rskcls)},
      {100, reinterpret_cast<void*>(&rskclsd)},
      {101, reinterpret_cast<void*>(&rskclsf)},
      {102, reinterpret_cast<void*>(&rskclsi)},
      {103, reinterpret_cast<void*>(&rskclsp)},
      {104, reinterpret_cast<void*>(&rskclsr)},
      {105, reinterpret_cast<void*>(&rskclsv)},
      {106, reinterpret_cast<void*>(&rskclsw)},
      {118, reinterpret_cast<void*>(&rskdflt)},
      {269, reinterpret_cast<void*>(&rsktrn)},
      {270, reinterpret_cast<void*>(&rsktrnl)},
      {271, reinterpret_cast<void*>(&rsktrnp)},
      {272, reinterpret_cast<void*>(&rsktrni)},
      {273, reinterpret_cast<void*>(&rsktrnc)},
      {274, reinterpret_cast<void*>(&rsktrnd)},
      {275, reinterpret_cast<void*>(&rsktrnf)},
      {276, reinterpret_cast<void*>(&rsktrns)},
      {277, reinterpret_cast<void*>(&rsktrn0)},
      {278, reinterpret_cast<void*>(&rskitrn)},
      {279, reinterpret_cast<void*>(&rskptrn)},
      {280, reinterpret_cast<void*>(&rskctrn)},
      {384, reinterpret_cast<void*>(&unittest_stmt)},
      {111, reinterpret_cast<void*>(&rskdat)},
      {114, reinterpret_cast<void*>(&rskdatd)},
      {117, reinterpret_cast<void*>(&rskdatr)},
      {142, reinterpret_cast<void*>(&rskids)},
      {146, reinterpret_cast<void*>(&rskidsp)},
      {149, reinterpret_cast<void*>(&rskmdsc)},
      {150, reinterpret_cast<void*>(&rskmdso)},
      {157, reinterpret_cast<void*>(&rskmod)},
      {160, reinterpret_cast<void*>(&rskmsp)},
      {174, reinterpret_cast<void*>(&rskpid)},
      {182, reinterpret_cast<void*>(&rskpmx0)},
      {183, reinterpret_cast<void*>(&rskpdsd)},
      {190, reinterpret_cast<void*>(&rskposp)},
      {19, reinterpret_cast<void*>(&rskaryr)},
      {20, reinterpret_cast<void*>(&rskaryw)},
      {37, reinterpret_cast<void*>(&rskcatr)},
      {38, reinterpret_cast<void*>(&rskcatw)},
      {222, reinterpret_cast<void*>(&rskrefr)},
      {223, reinterpret_cast<void*>(&rskrefw)},
      {302, reinterpret_cast<void*>(&rskvarr)},
      {303, reinterpret_cast<void*>(&rskvarw)},
      {72, reinterpret_cast<void*>(&rskcmpg)},
      {340, reinterpret_cast<void*>(&rskicmp)},
      {341, reinterpret_cast<void*>(&rskecmp)},
      {342, reinterpret_cast<void*>(&rskcmp0)},
      {343, reinterpret_cast<void*>(&rskocmp)},
      {383, reinterpret_cast<void*>(&zsubmit)},
      {39, reinterpret_cast<void*>(&rskccs)},
      {42, reinterpret_cast<void*>(&rskccsd)},
      {44, reinterpret_cast<void*>(&rskccsp)},
      {141, reinterpret_cast<void*>(&rskhier)},
      {204, reinterpret_cast<void*>(&rskpsfc)},
      {205, reinterpret_cast<void*>(&rskpsfe)},
      {206, reinterpret_cast<void*>(&rskpsfo)},
      {207, reinterpret_cast<void*>(&rskpsfv)},
      {311, reinterpret_cast<void*>(&rskwhr)},
      {312, reinterpret_cast<void*>(&rskwhra)},
      {318, reinterpret_cast<void*>(&rskwhrv)},
      {21, reinterpret_cast<void*>(&rskcaad)},
      {23, reinterpret_cast<void*>(&rskcabd)},
      {26, reinterpret_cast<void*>(&rskcald)},
      {30, reinterpret_cast<void*>(&rskcapb)},
      {191, reinterpret_cast<void*>(&rskprj)},
      {192, reinterpret_cast<void*>(&rskprja)},
      {196, reinterpret_cast<void*>(&rskprjp)},
      {197, reinterpret_cast<void*>(&rskprjr)},  // the transformation sets' removal is not here
      {198, reinterpret_cast<void*>(&rskprs)},
      {199, reinterpret_cast<void*>(&rskprsa)},
      {203, reinterpret_cast<void*>(&rskprsp)},
      {230, reinterpret_cast<void*>(&rskrun)},
      {306, reinterpret_cast<void*>(&rskweb)},
      {307, reinterpret_cast<void*>(&rskwebd)},
      {308, reinterpret_cast<void*>(&rskwebf)},
      {309, reinterpret_cast<void*>(&rskwebp)},
      {310, reinterpret_cast<void*>(&rskwebr)},
  };
  // EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run names each wrong
  // slot. A run of neighbouring failures points to a shifted table, a single one to a wrong entry.
  for (const auto& c : cases) EXPECT_EQ(slot(&rskatbl, c.slot), c.routine) << "slot " << c.slot;
  EXPECT_EQ(slot(&rskatbl, 239), slot(&rskatbl, 319));
  // The word in front of slot 1 must be null. It also guards the offset used by slot(): with a
  // layout one word shorter, this read would land on the first service instead.
  EXPECT_EQ(slot(&rskatbl, 0), nullptr);
  // This expectation has to change when slot 321 gets a service.
  EXPECT_EQ(slot(&rskatbl, 321), nullptr);  // later services stay empty until they land
}

// Takes the engine through its whole life in one process: load by key, find the table by vector
// number, call services through the slots, then withdraw the vector through slot 1. The steps
// depend on each other, so those that later ones build on use ASSERT and stop the test.
TEST(Vector381, TheEngineLoadsByKeyAndItsSlotsWork) {
  // A return of 0 means the load worked. The low twelve bits of the key 0xE017D are 0x17D, which
  // is 381, the vector number looked up next.
  ASSERT_EQ(wiinstl(kEngineKey, "QORENGIN", 1), 0u) << platform::last_module_error();
  void* table = hivector(381);
  ASSERT_NE(table, nullptr);
  testing::EngineContext ctx;
  // decltype takes the signature from the declared routine, so a changed parameter list shows up
  // at compile time. The slot number is not tied to that type: a wrong number would call another
  // routine through the wrong signature, which is undefined behaviour.
  auto vk = reinterpret_cast<decltype(&rskcdvk)>(slot(table, 66));
  EXPECT_EQ(vk(ctx.con, "FACTOR", -1), 2);
  // The twins are compared again here because this table came from hivector after the load, while
  // the earlier test reads the linked rskatbl.
  EXPECT_EQ(slot(table, 74), slot(table, 94));
  auto size = reinterpret_cast<decltype(&rsksize)>(slot(table, 232));
  // A type whose first member is 2 must come out as 8 bytes, the size of a double.
  RSKSTYPE dbl{2, 0};
  EXPECT_EQ(size(&dbl), 8);
  // The in-memory data set slots write a data set and read it back through the module.
  auto make = reinterpret_cast<decltype(&new_dataset)>(slot(table, 367));
  auto var = reinterpret_cast<decltype(&new_dataset_var)>(slot(table, 368));
  auto record = reinterpret_cast<decltype(&new_dataset_obs)>(slot(table, 369));
  auto open = reinterpret_cast<decltype(&open_dataset)>(slot(table, 376));
  auto read = reinterpret_cast<decltype(&read_obs)>(slot(table, 379));
  auto remove = reinterpret_cast<decltype(&remove_obs)>(slot(table, 380));
  auto mode = reinterpret_cast<decltype(&set_mode)>(slot(table, 381));
  auto write = reinterpret_cast<decltype(&write_obs)>(slot(table, 382));
  auto close = reinterpret_cast<decltype(&close_dataset)>(slot(table, 345));
  auto drop = reinterpret_cast<decltype(&delete_dataset)>(slot(table, 352));
  char name[] = "x";
  double x = 0;
  // The variable is described by the address of x and a length of 8, so the record works on x
  // itself: the loop below changes x before each write, and the read near the end is checked
  // through x. Both name and x must therefore outlive obs.
  dataset_obs* obs = record(ctx.con->env_pool, var(ctx.con->env_pool, name, &x, 8, 1, nullptr), 1);
  dataset* out = make(ctx.con->env_pool, "WORK    ", "slotrows", kDatasetOutput);
  ASSERT_EQ(open(out), 0);
  // Writes observations 1, 2 and 3 with the values 10, 20 and 30. The number and x are both set
  // before the call, as the same record is used again for each row.
  for (int i = 1; i <= 3; ++i) {
    obs->number = i;
    x = 10.0 * i;
    ASSERT_EQ(write(out, obs), 0);
  }
  ASSERT_EQ(close(out), 0);
  // The mode is changed between close and open, so the same handle that wrote the rows is opened
  // again for update without making a new one.
  ASSERT_EQ(mode(out, kDatasetUpdate), 0);
  ASSERT_EQ(open(out), 0);
  // Only the number selects the row to remove; x still holds 30 from the loop and plays no part in
  // the choice.
  obs->number = 2;
  EXPECT_EQ(remove(out, obs), 0);
  EXPECT_EQ(close(out), 0);
  // Dropping the handle does not remove the stored rows: the next handle, made with the same
  // library and member names, still finds them.
  EXPECT_EQ(drop(ctx.con->env_pool, out), 0);
  dataset* in = make(ctx.con->env_pool, "WORK    ", "slotrows", kDatasetInput);
  ASSERT_EQ(open(in), 0);
  // Three rows written less one removed leaves 2.
  EXPECT_EQ(in->count, 2);
  // With the row of 20 gone, number 2 is expected to give the third row written, whose value is
  // 30.
  obs->number = 2;
  ASSERT_EQ(read(in, obs), 0);
  EXPECT_EQ(x, 30.0);
  EXPECT_EQ(drop(ctx.con->env_pool, in), 0);
  // The routine is fetched from the table before the vector is withdrawn. After the call
  // hivector(381) answers null, so code that still needs the engine has to load it again by key.
  auto term = reinterpret_cast<decltype(&rskatrm)>(slot(table, 1));
  EXPECT_EQ(term(), 0u);
  EXPECT_EQ(hivector(381), nullptr);
}

}  // namespace
}  // namespace qor
