// Routine vector 381: the order of its slot names, the typed slots that this build fills,
// and the engine loaded as an appendage through the host with key 0xE017D.
#include <gtest/gtest.h>

#include <string>

#include "engine/vector381.h"
#include "host/module.h"
#include "platform/kernel/modules.h"
#include "tests/unit/engine/engine_context.h"

namespace qor {
namespace {

// Checks the engine's service table from three sides: the names of its slots, the addresses stored
// in the table linked into the test, and the table that the host hands out after loading the
// engine. Slot numbers tie these together: they count from 1, so slot s is entry s - 1 of this
// list, while slot() turns the same number into a word index of the table. The first two tests
// only read static data. The last one installs the engine, calls services through the table as a
// client would, and ends by terminating it, which takes the vector away again.
const char* const kExpectedNames[] = {
    "rskatrm", "rskinit", "rsk0", "rskterm", "rskactd", "rskadti", "rskadtp", "rskalgn", "rskaltb", "rskanl",
    "rskanlc", "rskanld", "rskanlf", "rskanlp", "rskarya", "rskaryb", "rskaryc", "rskaryp", "rskaryr", "rskaryw",
    "rskcaad", "rskcaam", "rskcabd", "rskcal", "rskcalc", "rskcald", "rskcalf", "rskcalp", "rskcanb", "rskcapb",
    "rskcat", "rskcata", "rskcatc", "rskcatd", "rskcatf", "rskcatp", "rskcatr", "rskcatw", "rskccs", "rskccsa",
    "rskccsc", "rskccsd", "rskccsf", "rskccsp", "rskcdac", "rskcdad", "rskcdts", "rskcdds", "rskcddt", "rskcddd",
    "rskcdat", "rskcdek", "rskcded", "rskcdem", "rskcdmd", "rskcdoc", "rskcdpd", "rskcdpr", "rskcdpt", "rskcdrg",
    "rskcdst", "rskcdsu", "rskcdtu", "rskcdva", "rskcdda", "rskcdvk", "rskcddk", "rskcdtp", "rskckrt", "rskckt",
    "rskckr", "rskcmpg", "rskcnac", "rskcsac", "rskcnts", "rskcnva", "rskcptytypep", "rskcptydatasetp", "rskcptydatasetsp", "rskcsts",
    "rskcsat", "rskcsek", "rskcsem", "rskcsdt", "rskcsmd", "rskcsoc", "rskcspd", "rskcspt", "rskcsrg", "rskcsst",
    "rskcssu", "rskcstu", "rskcsva", "rskcsac", "rskcsvk", "rskclbf", "rskclbp", "rskclbi", "rskcls", "rskclsd",
    "rskclsf", "rskclsi", "rskclsp", "rskclsr", "rskclsv", "rskclsw", "rskcur", "rskcur0", "rskcurm", "rskcurp",
    "rskdat", "rskdata", "rskdatc", "rskdatd", "rskdatf", "rskdatp", "rskdatr", "rskdflt", "rskfx", "rskfxp",
    "rskfxp1", "rskgrp0", "rskgrp1", "rskgrp2", "rskgrp3", "rskgrp4", "rskgrp5", "rskgrp6", "rskgrpd", "rskgrpf",
    "rskgrpi", "rskgrps", "rskgrpx", "rskgrpy", "rskgrpz", "rskgtya", "rskgtyc", "rskgtyg", "rskgtyi", "rskgtys",
    "rskhier", "rskids", "rskidsa", "rskidsd", "rskidsf", "rskidsp", "rsklsta", "rsklstf", "rskmdsc", "rskmdso",
    "rskmem0", "rskmem1", "rskmemf", "rskmittypep", "rskmitdatasetp", "rskmitdatasetsp", "rskmod", "rskmodd", "rskmodp", "rskmsp",
    "rskmtm", "rskname", "rsknamx", "rskoptg", "rskoptp", "rskopts", "rskout", "rskoutd", "rskoutf", "rskoutp",
    "rskoutv", "rskoutx", "rskpnam", "rskpid", "rskpida", "rskpidm", "rskpmx", "rskpmxc", "rskpmxd", "rskpmxf",
    "rskpmxp", "rskpmx0", "rskpdsd", "rskpdsp", "rskpdsr", "rskpos", "rskposc", "rskposd", "rskposf", "rskposp",
    "rskprj", "rskprja", "rskprjc", "rskprjd", "rskprjf", "rskprjp", "rskprjr", "rskprs", "rskprsa", "rskprsc",
    "rskprsd", "rskprsf", "rskprsp", "rskpsfc", "rskpsfe", "rskpsfo", "rskpsfv", "rskpth", "rskpthd", "rskpthf",
    "rskpthg", "rskpthp", "rskpthr", "rskpths", "rskpthw", "rskpthy", "rskpthz", "rskptlr", "rskrate", "rskread",
    "rskread1", "rskrefr", "rskrefw", "rskrep", "rskrepd", "rskrepf", "rskrepp", "rskrepr", "rskrole", "rskrun",
    "rsksfde", "rsksize", "rsksym", "rsksymd", "rsksymf", "rsksyml", "rsksymp", "rskstr", "rsktbla", "rsktblc",
    "rsktdf", "rsktdfp", "rsktdfd", "rsktdff", "rsktgd", "rsktgda", "rsktgdc", "rsktgdd", "rsktgde", "rsktgdf",
    "rsktgdp", "rsktmr1", "rsktmr2", "rsktmri", "rsktmrs", "rsktmre", "rsktmro", "rsktrad", "rsktrai", "rsktraf",
    "rsktraw", "rsktrap", "rsktra0", "rsktrao", "rsktrac", "rsktras", "rsktra1", "rsktriw", "rsktrn", "rsktrnl",
    "rsktrnp", "rsktrni", "rsktrnc", "rsktrnd", "rsktrnf", "rsktrns", "rsktrn0", "rskitrn", "rskptrn", "rskctrn",
    "rsktsg", "rsktsga", "rsktsgc", "rsktsgd", "rsktsgf", "rsktsgp", "rskvalc", "rskvaln", "rskvalp", "rskvar",
    "rskvar0", "rskvar1", "rskvara", "rskvarb", "rskvarc", "rskvard", "rskvarf", "rskvari", "rskvarm", "rskvarn",
    "rskvarp", "rskvarr", "rskvarw", "rskvc", "rskvf", "rskweb", "rskwebd", "rskwebf", "rskwebp", "rskwebr",
    "rskwhr", "rskwhra", "rskwhrc", "rskwhrd", "rskwhrf", "rskwhrp", "rskwhru", "rskwhrv", "rsktbla", "rsktblf",
    "rsadela", "rsamtma", "rsascna", "rsaplca", "rsaplsa", "rsacexa", "rsafaca", "rsafacg", "rsafacp", "rsafacs",
    "rsadvra", "rsapeqa", "rsahsma", "rsacsma", "rsamsma", "rsaporta", "rsasimb", "rsassma", "rsacfla", "rskicmp",
    "rskecmp", "rskcmp0", "rskocmp", "rskcndt", "close_dataset", "close_cpty_ds", "create_hash_item", "delete_cpty", "delete_cpty_con", "delete_cpty_type",
    "delete_cpty_var", "delete_dataset", "del_hash_table", "del_hash_item", "enumerate_table", "hash_query", "hash_insert", "hash_remove", "get_num_items", "mit_add_super",
    "new_cpty", "new_cpty_con", "new_cpty_ds", "new_cpty_model", "new_cpty_type", "new_cpty_var", "new_dataset", "new_dataset_var", "new_dataset_obs", "new_hash_table",
    "new_hash_item", "new_mit_con", "new_mit_ds", "new_mit_type", "new_mit_var", "open_dataset", "open_cpty_input", "open_cpty_output", "read_obs", "remove_obs",
    "set_mode", "write_obs", "zsubmit", "unittest_stmt", "rskrsvcpty", "utility_read", "utility_write", "new_utilfile", "delete_utilfile", "open_utilfile",
    "close_utilfile", "cpty_add_super", "rskcptyxmlinit", "rskcptyxmlfree", "rskcptyxmlparse", "rskcptybuildxml", "new_cpty_catdesc", "rskmitxmlinit", "rskmitxmlfree", "rskmitxmlparse",
    "rskmitbuildxml", "new_mit_catdesc", "fill_currency_table", "is_simulation", "is_sensitivity", "is_scenario", "is_mtm", "number_of_outvars", "is_exposure_type_variable",
};

// Position is the contract here, because callers reach a service by number. A name inserted or
// removed in the middle would shift the later ones, and the failures would start at the first
// shifted slot.
TEST(Vector381, SlotNamesAreInTheirOrder) {
  // The list must hold exactly kEngineSlots names. Checking this at compile time keeps the loop
  // below from reading past its end, and makes a change in the slot count fail the build until the
  // list follows.
  static_assert(sizeof kExpectedNames / sizeof kExpectedNames[0] == kEngineSlots);
  // Counts from 1 so that a failure prints the slot number the other tests use; "rskalgn", for
  // example, is slot 8 and sits at index 7.
  for (int s = 1; s <= kEngineSlots; ++s)
    EXPECT_STREQ(kRskatblNames[s - 1], kExpectedNames[s - 1]) << "slot " << s;
}

// Reads a table as an array of pointer-sized words. Slot 1 is word 4 and slot 409 is word 412;
// slot 0 is word 3, the one just before the first service. The number is not range-checked, so s
// must lie within the table. The result is an untyped address that the caller casts back to the
// service's exact signature before calling it.
void* slot(const void* table, int s) { return static_cast<void* const*>(table)[3 + s]; }

// Compares stored addresses without calling anything, so it needs no context and no loaded module.
TEST(Vector381, FilledSlotsHoldTheirServicesAndTwinSlotsAgree) {
  // The services have different signatures, so their addresses are cast to void* to fit one array.
  // rskcsac is listed twice on purpose: its name stands at both 74 and 94, and both slots must
  // lead to the same routine.
  struct Case {
    int slot;
    void* routine;
  } cases[] = {
      {1, reinterpret_cast<void*>(&rskatrm)},    {8, reinterpret_cast<void*>(&rskalgn)},
      {45, reinterpret_cast<void*>(&rskcdac)},   {66, reinterpret_cast<void*>(&rskcdvk)},
      {74, reinterpret_cast<void*>(&rskcsac)},   {94, reinterpret_cast<void*>(&rskcsac)},
      {95, reinterpret_cast<void*>(&rskcsvk)},   {136, reinterpret_cast<void*>(&rskgtya)},
      {140, reinterpret_cast<void*>(&rskgtys)},  {147, reinterpret_cast<void*>(&rsklsta)},
      {162, reinterpret_cast<void*>(&rskname)},  {166, reinterpret_cast<void*>(&rskopts)},
      {173, reinterpret_cast<void*>(&rskpnam)},  {229, reinterpret_cast<void*>(&rskrole)},
      {232, reinterpret_cast<void*>(&rsksize)},  {344, reinterpret_cast<void*>(&rskcndt)},
      {356, reinterpret_cast<void*>(&hash_query)}, {386, reinterpret_cast<void*>(&utility_read)},
      {404, reinterpret_cast<void*>(&is_simulation)},
      {409, reinterpret_cast<void*>(&is_exposure_type_variable)},
  };
  // Uses EXPECT so that one run reports every mismatched slot, not just the first.
  for (const auto& c : cases) EXPECT_EQ(slot(&rskatbl, c.slot), c.routine) << "slot " << c.slot;
  // The name rsktbla also occurs twice, at 239 and 319, so these two slots must agree as well.
  EXPECT_EQ(slot(&rskatbl, 239), slot(&rskatbl, 319));
  // Word 3 must stay null; a table shifted by one word, with rskatrm landing here, would fail at
  // this point.
  EXPECT_EQ(slot(&rskatbl, 0), nullptr);
  EXPECT_EQ(slot(&rskatbl, 2), nullptr);  // later services stay empty until they land
}

// The order of steps matters: install, fetch the table, build the context, call the services, and
// terminate last. The services are reached only through slots of the fetched table; decltype
// borrows the signature of the linked routine, not its address.
TEST(Vector381, TheEngineLoadsByKeyAndItsSlotsWork) {
  // A result of 0 means success. ASSERT stops the test here with the loader's own message, since
  // nothing below can work without the module.
  ASSERT_EQ(wiinstl(kEngineKey, "QORENGIN", 1), 0u) << platform::last_module_error();
  // The vector number selects the table the engine put in place when it was installed. The pointer
  // is checked before use because slot() dereferences it.
  void* table = hivector(381);
  ASSERT_NE(table, nullptr);
  testing::EngineContext ctx;
  auto vk = reinterpret_cast<decltype(&rskcdvk)>(slot(table, 66));
  EXPECT_EQ(vk(ctx.con, "FACTOR", -1), 2);
  // Compares the two twin slots with each other rather than with &rskcsac, so the check depends on
  // the loaded table alone.
  EXPECT_EQ(slot(table, 74), slot(table, 94));
  auto size = reinterpret_cast<decltype(&rsksize)>(slot(table, 232));
  // The descriptor {2, 0} must give a size of 8, the width of a double.
  RSKSTYPE dbl{2, 0};
  EXPECT_EQ(size(&dbl), 8);
  // Slot 1 is the termination routine. It comes after the other calls because it ends the vector's
  // registration.
  auto term = reinterpret_cast<decltype(&rskatrm)>(slot(table, 1));
  EXPECT_EQ(term(), 0u);
  // After termination the host must answer null for 381 instead of the old table, so the pointer
  // held in table is not used past this point.
  EXPECT_EQ(hivector(381), nullptr);
}

}  // namespace
}  // namespace qor
