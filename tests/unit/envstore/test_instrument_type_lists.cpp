// Instrument types saved as RISK1 entries and loaded back: both value-record flags, the
// declared variables and the entry named and described by the type.
#include <gtest/gtest.h>

#include "engine/instrument_types.h"
#include "envstore/instrument_type_lists.h"
#include "envstore/list_access.h"
#include "tests/unit/envstore/store_fixture.h"

namespace qor {
namespace {

using namespace testing;

TEST(InstrumentTypeLists, ATypeIsSavedAndLoadedBackWithBothFlags) {
  TempLibrary lib("TYPLIB");
  StoreContext s(false);
  RSKCON* con = s.con;
  ASSERT_EQ(open_env(con, "TYPLIB.TYPES", 1), 0);
  const std::string swap = "Swap", empty, holding = "Holding", swap_entry = "SWAP";
  NameHead name = head(swap), none = head(empty), var = head(holding);
  RSKCLS* t = nullptr;
  ASSERT_EQ(rskclsd(con, &t, &name, &none, nullptr, 1, 1, con->environment), 0);
  ASSERT_EQ(rskclsv(con, t, &var), 0);
  // Saved as the engine saves its types: with the environment's catalog held open.
  RSKENV* env = con->environment;
  ASSERT_EQ(xlopen(env->libref, env->catalog, env->catalog_length, kXlUpdate, &env->library), 0);
  EXPECT_EQ(rssclsa(con, t, nullptr), 0);
  xlclose(env->library);
  env->library = nullptr;
  EXPECT_EQ(entries_of("TYPLIB", "TYPES"),
            (std::vector<std::string>{"INHERIT.RISK12", "SWAP.RISK1"}));
  Lists lists;
  SLIST* saved = lists.make();
  ASSERT_EQ(load_entry(lib, "TYPES", "SWAP", "RISK1   ", saved), 0);
  ListText record{};
  ASSERT_EQ(rsogetc(saved, "VALRECORD", -1, &record, ""), 0);
  EXPECT_EQ(std::string(record.text, record.length), "CASHFLOWS");

  // Loaded again over a cleared record: both flags and the variable come back.
  t->cash_flows = t->quadratic = 0;
  NameHead entry = head(swap_entry);
  ASSERT_EQ(rssclsl(con, &name, &entry, con->environment), 0);
  RSKCLS* loaded = rskcls(con, &name);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->cash_flows, 1);
  EXPECT_EQ(loaded->quadratic, 1);
  ASSERT_NE(loaded->declared_head, nullptr);
  EXPECT_EQ(str(loaded->declared_head->name), "Holding");
}

}  // namespace
}  // namespace qor
