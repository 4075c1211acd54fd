// Project lists: a project written by one context is read by a fresh one and written again
// the same; the numeraire must be a known currency; defaults of the optional items.
#include <gtest/gtest.h>

#include <string>

#include "engine/projects.h"
#include "envstore/project_lists.h"
#include "tests/unit/envstore/list_dump.h"
#include "tests/unit/envstore/store_fixture.h"

namespace qor {
namespace {

using namespace testing;

RSKPRJ* define_project(RSKCON* con, const std::string& name) {
  NameHead n = head(name);
  RSKOBJF* object = nullptr;
  EXPECT_EQ(rskprjd(con, &object, &n, nullptr, nullptr), 0);
  return object ? static_cast<RSKPRJ*>(object->record) : nullptr;
}

void set(RSKCON* con, RSKPRJ* p, int item, const std::string& text) {
  NameHead n = head(text);
  EXPECT_EQ(rskprja(con, p, item, &n, nullptr), 0);
}

TEST(ProjectLists, AProjectIsReadByAFreshContextAndWrittenAgainTheSame) {
  TempLibrary lib("PRJLIB");
  std::string first;
  Lists lists;
  SLIST* list = lists.make();
  // The writer stays alive: the option groups of its list come from its own list pool.
  StoreContext s;
  {
    RSKCON* con = s.con;
    ASSERT_EQ(open_env(con, "PRJLIB.A", 1), 0);
    RSKPRJ* p = define_project(con, "Daily");
    ASSERT_NE(p, nullptr);
    set(con, p, kItemFilter, "Big");
    set(con, p, kItemFilter, "Small");
    set(con, p, kItemAnalysis, "Var");
    set(con, p, kItemOutputName, "Out1");
    set(con, p, kItemPostVarMethod, "Post");
    EXPECT_EQ(rskprja(con, p, kItemNetting, nullptr, nullptr), 0);
    p->al_type = 1;
    p->cf_max_size = 2500;
    p->options.maxthreads = 8;
    first = written<RSKPRJ, rssprjg>(con, p);
    ASSERT_EQ(rssprjg(con, p, list, lists.pool, ""), 0);
  }
  StoreContext fresh;
  ASSERT_EQ(open_env(fresh.con, "PRJLIB.B", 1), 0);
  RSKOBJF* object = nullptr;
  ASSERT_EQ(rssprjs(fresh.con, list, lists.pool, "", &object, nullptr), 0);
  auto* p = static_cast<RSKPRJ*>(object->record);
  EXPECT_EQ((written<RSKPRJ, rssprjg>(fresh.con, p)), first);
  EXPECT_EQ(p->options.maxthreads, 8);
  EXPECT_EQ(p->netting, 1);
}

TEST(ProjectLists, NumeraireAndOptionalItems) {
  TempLibrary lib("PRJLIB");
  StoreContext s;
  RSKCON* con = s.con;
  ASSERT_EQ(open_env(con, "PRJLIB.C", 1), 0);
  RSKPRJ* source = define_project(con, "Source");
  source->cf_max_size = 10;
  Lists lists;
  SLIST* list = lists.make();
  ASSERT_EQ(rssprjg(con, source, list, lists.pool, ""), 0);
  slditm(list, slsrchn(list, "CFMAXSIZE", -1));
  slsnc(list, "NAME", -1, "Copy", -1);
  RSKOBJF* object = nullptr;
  ASSERT_EQ(rssprjs(con, list, lists.pool, "", &object, nullptr), 0);
  auto* p = static_cast<RSKPRJ*>(object->record);
  EXPECT_EQ(p->cf_max_size, 10000);
  EXPECT_EQ(p->numeraire[0] == '\0' || p->numeraire[0] == ' ', true);

  // An unknown numeraire: the project stays defined, the options are not applied.
  slsnc(list, "NUMERAIRE", -1, "QQQ", 3);
  SLIST* options = nullptr;
  int id = 0;
  EXPECT_EQ(slgnl(list, "OPTIONS", -1, &id), 0);
  options = slistp(nullptr, id);
  int sys = 0;
  EXPECT_EQ(slgnl(options, "SYSTEM", -1, &sys), 0);
  slsnd(slistp(nullptr, sys), "MAXTHREADS", -1, 3);
  platform::clear_message_events();
  object = nullptr;
  EXPECT_EQ(rssprjs(con, list, lists.pool, "", &object, nullptr), 1);
  EXPECT_EQ(count_message(598, 3031), 1);
  ASSERT_NE(object, nullptr);
  EXPECT_NE(static_cast<RSKPRJ*>(object->record)->options.maxthreads, 3);
}

}  // namespace
}  // namespace qor
