// Object lists of the smaller kinds: every kind saved by one context is loaded by a fresh one
// and written again the same; then, kind by kind, the readers' defaults, limits and refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/calendars.h"
#include "envstore/object_catalog.h"
#include "envstore/variable_lists.h"
#include "engine/cross_classes.h"
#include "engine/data_sources.h"
#include "engine/filters.h"
#include "engine/market_data_registry.h"
#include "engine/parameter_matrices.h"
#include "engine/statistics_sets.h"
#include "engine/symbol_table.h"
#include "engine/time_grids.h"
#include "engine/transformation_sets.h"
#include "envstore/object_kinds.h"
#include "envstore/object_lists.h"
#include "records/object_record.h"
#include "host/missing.h"
#include "platform/kernel/log_sink.h"
#include "engine/portfolio_objects.h"
#include "tests/unit/engine/variable_builder.h"
#include "tests/unit/envstore/list_dump.h"
#include "tests/unit/envstore/store_fixture.h"

namespace qor {
namespace {

using namespace testing;

// What the kind's writer makes of an object's record.
std::string written(RSKCON* con, const RSKOBJF* object) {
  Lists lists;
  SLIST* list = lists.make();
  // The writer comes from the kind table, so the same helper serves every object the round trip
  // compares. A writer that fails is recorded by EXPECT, since ASSERT cannot be used in a function
  // that returns a value, and the text of whatever it had appended is still returned.
  EXPECT_EQ(object_kind(object->kind)->get(con, object->record, list, lists.pool, ""), 0);
  return list_line(list);
}

// The kind first selects its catalogue table and the name is then looked up in that table alone,
// so the caller must pass the kind the object was defined under. Callers check the result for null
// before they use it.
RSKOBJF* find_object(RSKCON* con, int kind, const std::string& name) {
  NameHead n = head(name);
  return static_cast<RSKOBJF*>(rsksym(con, catalogue_table(con, object_table_of_kind(kind)), &n));
}

// A null object gives a null record, so the outcome of a failed reader can be passed straight in.
// The cast is unchecked: T must be the record type that belongs to the object's kind.
template <class T>
T* record_of(RSKOBJF* object) {
  return object ? static_cast<T*>(object->record) : nullptr;
}

// A block of the environment pool holding text, as the filter and portfolio records own them.
template <class T>
T* pool_copy(RSKCON* con, const T* from, std::size_t count) {
  // The count is in elements, not bytes, and a text must count its terminator as well. The copy is
  // bytewise, so pointers inside T still point where they did in the source.
  auto* to = static_cast<T*>(con->env_pool->allocate(con->env_pool, sizeof(T) * count, kPoolPlain));
  std::memcpy(static_cast<void*>(to), from, sizeof(T) * count);
  return to;
}

// One object of every kind, defined through the engine's routines; (kind, name) of each.
std::vector<std::pair<int, std::string>> define_every_kind(RSKCON* con) {
  std::vector<std::pair<int, std::string>> out;
  // Calls one engine definer with a fresh object slot and notes the pair in definition order, even
  // when the definer failed. The result is the untyped record, or null without an object, and each
  // caller casts it to the type of the kind it asked for.
  auto define = [&](int kind, const std::string& name, auto definer) {
    NameHead n = head(name);
    RSKOBJF* object = nullptr;
    EXPECT_EQ(definer(&object, &n), 0) << name;
    out.emplace_back(kind, name);
    return object ? object->record : nullptr;
  };
  auto* grid = static_cast<RSKTGD*>(define(kObjTimeGrid, "Grid", [&](RSKOBJF** o, NameHead* n) {
    return rsktgdd(con, o, n, nullptr, nullptr);
  }));
  // Three elements make a vector of four entries once the grid is closed by rsktgde. The round
  // trip looks at the last one, where two years must read as 2.0.
  EXPECT_EQ(rsktgda(con, grid, 7, kUnitDay), 0);
  EXPECT_EQ(rsktgda(con, grid, 3, kUnitMonth), 0);
  EXPECT_EQ(rsktgda(con, grid, 2, kUnitYear), 0);
  EXPECT_EQ(rsktgde(con, grid), 0);

  NameHead holidays[] = {text("WORK.HOLIDAYS"), text("WORK.BRIDGES")};
  define(kObjCalendar, "Target", [&](RSKOBJF** o, NameHead* n) {
    return rskcald(con, o, n, nullptr, 2, holidays, nullptr);
  });

  auto* filter = static_cast<RSKWHR*>(define(
      10, "Large", [&](RSKOBJF** o, NameHead* n) { return rskwhrd(con, o, n, nullptr, nullptr); }));
  const std::string where = "Notional > 100 and Issuer = 'ACME'";
  // These are the offsets just past each piece of the text. "Notional > 100" has 14 characters, so
  // the first piece ends at 14 and the blank at that offset separates it from the second, which
  // ends at the full length of 34.
  const std::int32_t ends[] = {14, static_cast<std::int32_t>(where.size())};
  // The first number counts the terminator and the second does not, here 35 and 34. The text has
  // to be a pool copy because the local string is gone when this function returns, while the
  // filter lives on.
  NameHead where_text{static_cast<std::uint16_t>(where.size() + 1),
                      static_cast<std::uint16_t>(where.size()),
                      pool_copy(con, where.c_str(), where.size() + 1)};
  rskwhru(con, filter, &where_text, pool_copy(con, ends, 2), 2);

  auto* ccs = static_cast<RSKCCS*>(define(35, "ByIssuer", [&](RSKOBJF** o, NameHead* n) {
    return rskccsd(con, o, n, nullptr, nullptr);
  }));
  // Each rskccsa call points h at a new hierarchy and rskhier adds to the one it is given, so the
  // order of calls decides the grouping: Issuer (crossed) and InstID in the first, Notional alone
  // in the second.
  HierarchyNode* h = nullptr;
  NameHead issuer = text("Issuer"), id = text("InstID"), notional = text("Notional");
  EXPECT_EQ(rskccsa(con, ccs, &h), 0);
  EXPECT_EQ(rskhier(con, ccs, h, &issuer, 1), 0);
  EXPECT_EQ(rskhier(con, ccs, h, &id, 0), 0);
  EXPECT_EQ(rskccsa(con, ccs, &h), 0);
  EXPECT_EQ(rskhier(con, ccs, h, &notional, 0), 0);

  auto* stats =
      static_cast<RSKTSG*>(define(kObjStatisticsSet, "Totals", [&](RSKOBJF** o, NameHead* n) {
        return rsktsgd(con, o, n, nullptr, nullptr);
      }));
  NameHead total = text("TotalNotional"), mean = text("MeanNotional");
  // Statistic code 1 is the one the list reader gives for "Sum". The last two arguments are the
  // variable read and the name of its result.
  EXPECT_EQ(rsktsga(con, stats, 1, &notional, &total), 0);
  EXPECT_EQ(rsktsga(con, stats, 3, &notional, &mean), 0);

  // The matrix names Covs although that source is only defined further down. Moving the source
  // above the matrix would change the result expected when the matrix joins the transformation
  // set.
  NameHead covariances = text("Covs");
  auto* matrix =
      static_cast<RSKPMX*>(define(kObjParameters, "Loadings", [&](RSKOBJF** o, NameHead* n) {
        return rskpmxd(con, o, n, nullptr, &covariances, 1, nullptr);
      }));
  // The dimension is sized for two names before they are filled in at positions 0 and 1. A length
  // of -1 stands for a terminated text.
  EXPECT_EQ(rskpidm(con, &matrix->cols, 2, 0), 0);
  EXPECT_EQ(rskpida(con, &matrix->cols, "EUR_1Y", -1, 0), 0);
  EXPECT_EQ(rskpida(con, &matrix->cols, "EUR_2Y", -1, 1), 0);
  // The flag is set by hand because the names were filled in directly. "Plain" leaves it at 0 for
  // both dimensions, so the round trip covers a matrix with names and one without.
  matrix->cols.given = 1;
  NameHead none{};
  define(kObjParameters, "Plain",
         [&](RSKOBJF** o, NameHead* n) { return rskpmxd(con, o, n, nullptr, &none, 0, nullptr); });

  // Inner has to exist before Shocks can take it as an element by name.
  define(kObjTransformationSet, "Inner",
         [&](RSKOBJF** o, NameHead* n) { return rskprsd(con, o, n, nullptr, nullptr); });
  auto* set =
      static_cast<RSKPRS*>(define(kObjTransformationSet, "Shocks", [&](RSKOBJF** o, NameHead* n) {
        return rskprsd(con, o, n, nullptr, nullptr);
      }));
  NameHead inner = text("Inner"), loadings = text("Loadings");
  EXPECT_EQ(rskprsa(con, set, kElementSet, &inner), 0);
  // The matrix has no market data source yet: it is taken, and reported as not ready (9).
  EXPECT_EQ(rskprsa(con, set, kElementMatrix, &loadings), 9);

  ZINTERVAL month{};
  EXPECT_EQ(zintstr("MONTH", -1, &month), 0);
  NameHead data = text("WORK.COVS"), rows = text("Factor");
  // The last two arguments are not zero, while the reader takes 0 for both when their items are
  // absent. An item lost on the way to the store would therefore show in the comparison.
  auto* source =
      static_cast<RSKIDS*>(define(kObjMarketSource, "Covs", [&](RSKOBJF** o, NameHead* n) {
        return rskidsd(con, o, n, nullptr, kMdCovariance, &month, &data, &rows, nullptr, 1, 1e-9);
      }));
  NameHead eur1 = text("EUR_1Y"), eur2 = text("EUR_2Y"), c1 = text("C1"), c2 = text("C2");
  // Each call pairs a variable name with the name of a column, and the order of the calls is the
  // order of the pairs.
  EXPECT_EQ(rskidsa(con, source, &eur1, &c1), 0);
  EXPECT_EQ(rskidsa(con, source, &eur2, &c2), 0);
  NameHead current = text("WORK.NOW");
  // A source of current values is defined without interval, row name or variable pairs, so the
  // writer also meets a record with those parts empty.
  define(kObjMarketSource, "Now", [&](RSKOBJF** o, NameHead* n) {
    return rskidsd(con, o, n, nullptr, kMdCurrent, nullptr, &current, nullptr, nullptr, 0, 0);
  });

  // The portfolio source names an instrument data source, saved with the others.
  NameHead positions = text("Bonds"), bonds_data = text("WORK.BONDS");
  define(kObjInstrumentSource, "Bonds", [&](RSKOBJF** o, NameHead* n) {
    return rskdatd(con, o, n, nullptr, kFormatSimple, nullptr, &bonds_data, nullptr);
  });
  auto* book =
      static_cast<RSKPOS*>(define(kObjPortfolioSource, "Book", [&](RSKOBJF** o, NameHead* n) {
        return rskposd(con, o, n, nullptr, nullptr);
      }));
  // The data source is taken by name and must already be defined, which is why Bonds comes before
  // Book.
  EXPECT_EQ(rskpdsd(con, book, &positions), 0);

  NameHead book_name = text("Book"), path = text("files/book");
  auto* file = static_cast<RSKTDF*>(define(37, "BookFile", [&](RSKOBJF** o, NameHead* n) {
    return rsktdfd(con, o, n, &book_name, nullptr, &path, nullptr);
  }));
  // Zeroing the nodes leaves the second link null, which ends the chain, and clears the name bytes
  // behind the five that are copied. The length says how much of a name counts.
  TdfFilterNode nodes[2] = {};
  nodes[0].length = 5;
  std::memcpy(nodes[0].name, "Large", 5);
  nodes[1].length = 5;
  std::memcpy(nodes[1].name, "Small", 5);
  file->filters = pool_copy(con, nodes, 2);
  // The link is set after the copy so that it points into the pool block. Linked beforehand, the
  // copied node would still point at the local array, which dies with this function.
  file->filters->next = file->filters + 1;
  // Both nodes share one block, so the size recorded is that of the pair and not of a single node.
  file->filter_block_size = sizeof nodes;
  file->instruments = 250;
  file->types = 3;
  file->levels = 2;
  // The reader assumes 1 when a list is silent about this, so only 0 can show that the value was
  // really stored.
  file->store_flat = 0;
  return out;
}

TEST(ObjectLists, EveryKindIsLoadedByAFreshContextAndWrittenAgainTheSame) {
  TempLibrary lib("OBJLIB");
  std::vector<std::pair<int, std::string>> objects;
  std::vector<std::string> first;
  {
    // This context is destroyed at the closing brace, before the fresh one is made, so the second
    // half can only see what reached the library. The library itself is declared outside and
    // outlives both.
    StoreContext s;
    RSKCON* con = s.con;
    ASSERT_EQ(open_env(con, "OBJLIB.E", 1), 0);
    // The variables that the objects name, saved for the fresh context, and the run's lists
    // of them, as opening an environment builds them.
    define_mixed_set(con);
    ASSERT_EQ(rssvarx(con, con->environment), 0);
    ASSERT_EQ(rsk0(con), 0);
    objects = define_every_kind(con);
    for (const auto& [kind, name] : objects) {
      RSKOBJF* object = find_object(con, kind, name);
      ASSERT_NE(object, nullptr) << name;
      ASSERT_EQ(rssofis(con, object, nullptr), 0) << name;
      // A text is kept for Bonds too, although the second half skips it. Leaving it out would
      // shift the later texts against their objects, since both vectors are read with the same
      // index.
      first.push_back(written(con, object));
    }
  }
  StoreContext fresh;
  RSKCON* con = fresh.con;
  ASSERT_EQ(open_env(con, "OBJLIB.E", 0), 0);
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const auto& [kind, name] = objects[i];
    if (kind == kObjInstrumentSource) continue;  // its list pair is not among these
    RSKOBJF* object = find_object(con, kind, name);
    ASSERT_NE(object, nullptr) << name;
    // The lookup only finds the catalogue entry. The load has to succeed before the writer is
    // handed the object's record, so both steps are asserted separately.
    ASSERT_NE(rssofiq(con, object, 0), nullptr) << name;
    EXPECT_EQ(written(con, object), first[i]) << name;
  }
  // A few records looked at directly.
  auto* filter = record_of<RSKWHR>(find_object(con, 10, "Large"));
  EXPECT_EQ(str(filter->text), "Notional > 100 and Issuer = 'ACME'");
  // The number of pieces and their ends survive as well as the text, so a filter is written back
  // with the same cuts.
  ASSERT_EQ(filter->position_count, 2);
  EXPECT_EQ(filter->positions[0], 14);
  auto* grid = record_of<RSKTGD>(find_object(con, kObjTimeGrid, "Grid"));
  ASSERT_EQ(grid->vector_count, 4);
  EXPECT_DOUBLE_EQ(grid->vector[3], 2.0);
  auto* file = record_of<RSKTDF>(find_object(con, 37, "BookFile"));
  // The file name fills its 32 characters with blanks, here 8 letters and 24 blanks, and has no
  // terminator to rely on, hence the explicit length. The information name was not given at
  // definition: it is the object's name followed by "Info".
  EXPECT_EQ(std::string(file->file_name, 32), "BookFile" + std::string(24, ' '));
  EXPECT_EQ(std::string(file->info_name, file->info_length), "BookFileInfo");
  EXPECT_EQ(file->store_flat, 0);
  // Links cannot be stored as addresses, so the chain is rebuilt on loading. Reaching "Small"
  // through the first node shows that the order was kept too.
  ASSERT_NE(file->filters, nullptr);
  ASSERT_NE(file->filters->next, nullptr);
  EXPECT_EQ(std::string(file->filters->next->name, file->filters->next->length), "Small");
  auto* matrix = record_of<RSKPMX>(find_object(con, kObjParameters, "Plain"));
  EXPECT_EQ(matrix->cols.given, 0);
  EXPECT_EQ(matrix->rows.given, 0);
}

// An object list built item by item, and the kinds' readers over it.
struct ObjectList {
  // This member must stay ahead of list, whose initialiser calls make() on it: members are
  // initialised in the order they are declared.
  Lists lists;
  SLIST* list = lists.make();
  // Starts the list with the two items that identify an object. The name is passed with its
  // length, the type and item names as terminated texts with -1.
  ObjectList(const char* objtype, const std::string& name) {
    EXPECT_EQ(slinsc(list, objtype, -1, "OBJTYPE", -1, kSlAppend), 0);
    EXPECT_EQ(slinsc(list, name.data(), static_cast<int>(name.size()), "NAME", -1, kSlAppend), 0);
  }
  // A sublist appended to parent (the list itself when null) under name.
  SLIST* sub(const char* name, SLIST* parent = nullptr) {
    // The parent refers to the sublist by its identifier, and the list itself comes from this
    // builder's Lists. A null name gives an unnamed item, which is how the elements of a list of
    // lists are added.
    SLIST* s = lists.make();
    EXPECT_EQ(slinsl(parent ? parent : list, slid(s), name, -1, kSlAppend), 0);
    return s;
  }
  // Appends unnamed texts, whose place in the list is all that tells them apart.
  static void texts(SLIST* to, std::initializer_list<std::string> items) {
    for (const std::string& t : items)
      EXPECT_EQ(slinsc(to, t.data(), static_cast<int>(t.size()), nullptr, 0, kSlAppend), 0);
  }
  void text(const char* name, const std::string& value, SLIST* to = nullptr) {
    EXPECT_EQ(
        slinsc(to ? to : list, value.data(), static_cast<int>(value.size()), name, -1, kSlAppend),
        0);
  }
  void number(const char* name, double value, SLIST* to = nullptr) {
    EXPECT_EQ(slinsd(to ? to : list, value, name, -1, kSlAppend), 0);
  }
  // The reader's result; the record read through *out.
  template <class T>
  int read(RSKCON* con, int (*reader)(RSKCON*, SLIST*, SLPOOL*, const char*, RSKOBJF**, RSKOBJF*),
           T** out) {
    RSKOBJF* object = nullptr;
    // Nothing is asserted here because refusals are tested through the same call. The record is
    // handed out whatever the result was, so a test can see what a failed reader left behind; it
    // is null when no object was made.
    int rc = reader(con, list, lists.pool, "TEST", &object, nullptr);
    *out = record_of<T>(object);
    return rc;
  }
};

// A context with a current environment made for the test.
struct KindTest : ::testing::Test {
  // The library is declared before the context so that it is destroyed after it, and con can only
  // be initialised once s exists.
  TempLibrary lib{"KINDLIB"};
  StoreContext s;
  RSKCON* con = s.con;
  void SetUp() override {
    ASSERT_EQ(open_env(con, "KINDLIB.E", 1), 0);
    // Making the environment may leave messages of its own, and the tests count exact numbers of
    // them, so the count starts from here.
    platform::clear_message_events();
    platform::reset_internal_error_count();
  }
};

using FilterLists = KindTest;

// A filter with an empty text may hold no text pointer at all, which reads as "" here.
std::string filter_text(const RSKWHR* f) { return f->text.text ? str(f->text) : ""; }

TEST_F(FilterLists, LongTextsTravelInPiecesCutAtBlanks) {
  // Each clause carries the length reached so far: "Notional > 0 or " has 16 characters, so the
  // next begins "Notional > 16". No two clauses are equal, and a lost or swapped piece would
  // change the text. A blank left at the cut is dropped afterwards.
  std::string where;
  while (where.size() < 450) where += "Notional > " + std::to_string(where.size()) + " or ";
  where.resize(450);
  while (where.back() == ' ') where.pop_back();
  ObjectList in("FILTER", "Long");
  in.text("FILTER", where);
  RSKWHR* f = nullptr;
  ASSERT_EQ(in.read(con, &rsswhrs, &f), 0);
  // A text given whole under FILTER is one piece however long it is; the cutting is done by the
  // writer.
  ASSERT_EQ(f->position_count, 1);
  EXPECT_EQ(f->positions[0], static_cast<int>(where.size()));

  Lists lists;
  SLIST* out = lists.make();
  ASSERT_EQ(rsswhrg(con, f, out, lists.pool, ""), 0);
  int id = 0;
  ASSERT_EQ(slgnl(out, "FILTERS", -1, &id), 0);
  SLIST* pieces = slistp(nullptr, id);
  // The text has 449 or 450 characters after trimming, and two pieces of at most 200 could not
  // hold it.
  ASSERT_GE(slnitm(pieces), 3);
  // List items are counted from 1, and each piece is named by its own number written as text.
  for (int i = 1; i <= slnitm(pieces); ++i) {
    SLITEM item{};
    slitem(pieces, i, &item);
    EXPECT_LE(item.text_len, 200);
    EXPECT_EQ(std::string(item.name, item.name_len), std::to_string(i));
  }
  // The cuts fell on single blanks: the pieces join to the same text.
  RSKOBJF* again = nullptr;
  ASSERT_EQ(rsswhrs(con, out, lists.pool, "", &again, nullptr), 0);
  EXPECT_EQ(filter_text(record_of<RSKWHR>(again)), where);
}

TEST_F(FilterLists, APieceWithoutABlankInItsFirst200CharactersCannotBeWritten) {
  ObjectList in("FILTER", "Solid");
  // The first piece can end at the blank after 150 characters. What follows is 220 characters
  // without a blank, so no cut of 200 or less exists. The reader still takes the text, and only
  // writing it fails.
  in.text("FILTER", std::string(150, 'x') + " " + std::string(220, 'y'));
  RSKWHR* f = nullptr;
  ASSERT_EQ(in.read(con, &rsswhrs, &f), 0);
  Lists lists;
  EXPECT_EQ(rsswhrg(con, f, lists.make(), lists.pool, ""), 1);
}

TEST_F(FilterLists, PiecesAreJoinedWithSingleBlanksAndTheirEndsKept) {
  // The ends are offsets in the joined text. "abc" ends at 3, one blank is put in, and the seven
  // characters of "defghij" then end at 3 + 1 + 7 = 11.
  struct Case {
    std::vector<std::string> pieces;
    std::string text;
    std::vector<int> ends;
  } cases[] = {
      {{"abc", "defghij"}, "abc defghij", {3, 11}},
      {{"Notional > 1"}, "Notional > 1", {12}},
      // An empty list is an empty text without pieces.
      {{}, "", {}},
  };
  for (const Case& c : cases) {
    ObjectList in("FILTER", "Joined");
    SLIST* pieces = in.sub("FILTERS");
    for (std::size_t i = 0; i < c.pieces.size(); ++i)
      in.text(std::to_string(i + 1).c_str(), c.pieces[i], pieces);
    RSKWHR* f = nullptr;
    ASSERT_EQ(in.read(con, &rsswhrs, &f), 0);
    EXPECT_EQ(filter_text(f), c.text);
    EXPECT_EQ(f->text.length, c.text.size());
    ASSERT_EQ(f->position_count, static_cast<int>(c.ends.size()));
    for (std::size_t i = 0; i < c.ends.size(); ++i) EXPECT_EQ(f->positions[i], c.ends[i]);
    // The terminator is checked only when there is a text, because an empty filter need not have a
    // buffer to look into.
    if (!c.text.empty()) {
      EXPECT_EQ(f->text.text[f->text.length], '\0');
    }
    Lists lists;
    SLIST* out = lists.make();
    ASSERT_EQ(rsswhrg(con, f, out, lists.pool, ""), 0);
    // The writer follows the stored ends and does not pack the text anew: "abc defghij" would fit
    // in one piece, yet it comes back as two.
    EXPECT_EQ(list_line(out), list_line(in.list));
  }
  // Neither FILTERS nor FILTER: nothing to read.
  ObjectList none("FILTER", "Nothing");
  RSKWHR* f = nullptr;
  EXPECT_EQ(none.read(con, &rsswhrs, &f), 1);
}

using ClassLists = KindTest;

TEST_F(ClassLists, AClassVariableIsCrossedOnlyWhenCrossIsExactlyOne) {
  struct Case {
    // The values around 1 tell an exact comparison from its likely substitutes: 0.5 would pass if
    // rounded up, and 2 or a missing value would pass a mere test for not being zero.
    double cross;
    int flag;
  } cases[] = {{1, 1}, {0, 0}, {0.5, 0}, {2, 0}, {missing_value(), 0}};
  for (const Case& c : cases) {
    ObjectList in("CROSSCLASS", "ById");
    // HIERARCHIES holds one unnamed list per hierarchy, and each of those holds one unnamed list
    // per class variable with its NAME and CROSS.
    SLIST* hierarchy = in.sub(nullptr, in.sub("HIERARCHIES"));
    SLIST* var = in.sub(nullptr, hierarchy);
    in.text("NAME", "InstID", var);
    in.number("CROSS", c.cross, var);
    RSKCCS* ccs = nullptr;
    ASSERT_EQ(in.read(con, &rssccss, &ccs), 0);
    ASSERT_EQ(ccs->count, 1);
    ASSERT_EQ(ccs->head->count, 1) << c.cross;
    EXPECT_EQ(ccs->head->head->crossed, c.flag) << c.cross;
  }
}

TEST_F(ClassLists, UnknownClassVariablesAndStatisticsAreLeftOut) {
  ObjectList ccs_list("CROSSCLASS", "Mixed");
  SLIST* hierarchy = ccs_list.sub(nullptr, ccs_list.sub("HIERARCHIES"));
  // The unknown name stands in the middle so that the third variable shows whether reading goes on
  // after it. It does not, and yet the class as a whole is read with result 0.
  for (const char* name : {"InstID", "NoSuchVariable", "ALtype"}) {
    SLIST* var = ccs_list.sub(nullptr, hierarchy);
    ccs_list.text("NAME", name, var);
    ccs_list.number("CROSS", 1, var);
  }
  RSKCCS* ccs = nullptr;
  ASSERT_EQ(ccs_list.read(con, &rssccss, &ccs), 0);
  EXPECT_EQ(count_message(598, 3082), 1);
  // The failing variable ends its hierarchy.
  EXPECT_EQ(ccs->head->count, 1);

  ObjectList stats("TRANSTATS", "Some");
  SLIST* all = stats.sub("STATISTICS");
  struct Item {
    const char* statname;
    const char* name;
    const char* outname;
  } items[] = {{"Sum", "Notional", "Total"},
               {"Median", "Notional", "Mid"},  // no such statistic
               {"Max", "Notional", nullptr},   // no result name
               {"mean", "Notional", "Avg"}};
  // A statistic that cannot be used is passed over by itself and the next one is still read,
  // unlike a class variable. The two bad items stand between two good ones to show this.
  for (const Item& i : items) {
    SLIST* statistic = stats.sub(nullptr, all);
    stats.text("STATNAME", i.statname, statistic);
    stats.text("NAME", i.name, statistic);
    if (i.outname) stats.text("OUTNAME", i.outname, statistic);
  }
  RSKTSG* set = nullptr;
  ASSERT_EQ(stats.read(con, &rsstsgs, &set), 0);
  // What remains is "Sum" first and "mean" last. The lower case spelling is accepted beside the
  // capitalised one.
  ASSERT_EQ(set->count, 2);
  EXPECT_EQ(set->head->statistic, 1);
  EXPECT_EQ(str(set->tail->result), "Avg");
}

using TransformLists = KindTest;

TEST_F(TransformLists, ElementsAreNamedByTheirTypeAndNameBeforeAnEqualsSign) {
  // Both sets are defined first, from empty element lists, because the elements read below refer
  // to them by name.
  for (const char* name : {"Inner", "Other"}) {
    ObjectList empty("PRATESET", name);
    empty.sub("PRS");
    RSKPRS* set = nullptr;
    ASSERT_EQ(empty.read(con, &rssprss, &set), 0);
  }
  ObjectList in("PRATESET", "Outer");
  SLIST* elements = in.sub("PRS");
  // Only the part before the equals sign counts, and the blanks in front of the sign are dropped,
  // so the element is named "Inner". Its type comes from the item's name, PRS.
  in.text("PRS", "Inner   = anything after it", elements);
  in.text("SOMETHING", "Other", elements);
  RSKPRS* set = nullptr;
  ASSERT_EQ(in.read(con, &rssprss, &set), 0);
  ASSERT_EQ(set->count, 2);
  EXPECT_EQ(str(set->head->name), "Inner");
  EXPECT_EQ(set->head->kind, kElementSet);
  // An unknown type is an internal error; the element takes whatever exists by its name.
  EXPECT_EQ(count_message(1, 9), 1);
  EXPECT_EQ(str(set->tail->name), "Other");
  // Either kind is accepted: the element may stay open to whatever has its name, or already be
  // settled as the set that was found.
  EXPECT_EQ(set->tail->kind == kElementAny || set->tail->kind == kElementSet, true);
  EXPECT_EQ(count_message(598, 3131), 0);
}

TEST_F(TransformLists, MatrixNamesAreGivenOnlyWhenListed) {
  ObjectList in("PARAMETER", "Names");
  in.text("INPUTDS", "Market");
  // The number is cut to a whole one, not rounded: 1.9 is read as 1.
  in.number("TRANSFORM", 1.9);
  ObjectList::texts(in.sub("COLUMNS"), {"A", "B", "C"});
  // An empty list is enough to satisfy the reader, but it leaves the names as not given. This
  // differs from leaving the item out, which is refused below.
  in.sub("ROWS");
  RSKPMX* m = nullptr;
  ASSERT_EQ(in.read(con, &rsspmxs, &m), 0);
  EXPECT_EQ(m->transform, 1);
  EXPECT_EQ(str(m->inputds), "Market");
  EXPECT_EQ(m->cols.given, 1);
  ASSERT_EQ(m->cols.count, 3);
  EXPECT_EQ(std::string(m->cols.entries[2].name, m->cols.entries[2].length), "C");
  EXPECT_EQ(m->rows.given, 0);

  // COLUMNS and ROWS are required.
  ObjectList without("PARAMETER", "NoRows");
  without.number("TRANSFORM", 0);
  without.sub("COLUMNS");
  EXPECT_EQ(without.read(con, &rsspmxs, &m), 1);
}

using GridLists = KindTest;

TEST_F(GridLists, ElementsTakeTheirUnitByLabel) {
  ObjectList in("TIMEGRID", "Steps");
  SLIST* grid = in.sub("GRID");
  struct Element {
    double number;
    // A null unit means the element gets no UNIT item at all, which is a different case from a
    // label nobody knows.
    const char* unit;
  } elements[] = {{6, "month"}, {1, "Fortnight"}, {2, nullptr}, {1, "YEAR"}};
  for (const Element& e : elements) {
    SLIST* element = in.sub(nullptr, grid);
    in.number("NUMBER", e.number, element);
    if (e.unit) in.text("UNIT", e.unit, element);
  }
  RSKTGD* g = nullptr;
  ASSERT_EQ(in.read(con, &rsstgds, &g), 0);
  // The element without UNIT is skipped; the unknown unit is code 0, its value taken as years.
  ASSERT_EQ(g->count, 3);
  // Values and units are collected along the chain, so the order is checked as well. "month" and
  // "YEAR" are both recognised, so the case of a label does not matter.
  std::vector<std::pair<double, int>> seen;
  for (TimeGridElement* e = g->head; e; e = e->next) seen.emplace_back(e->value, e->unit);
  EXPECT_EQ(seen, (std::vector<std::pair<double, int>>{{6, kUnitMonth}, {1, 0}, {1, kUnitYear}}));
  EXPECT_EQ(g->vector_count, 4);
}

TEST_F(GridLists, CalendarsRefuseMoreNamesOrLongerNamesThanTheyHold) {
  struct Case {
    int count;
    int length;
    int result;
    int message;
  } cases[] = {{16, 20, 0, 0}, {17, 20, 1, 2355}, {2, 1024, 0, 0}, {2, 1025, 1, 1426}};
  // Each case has its own calendar name. With a shared one, a calendar left by an accepted case
  // would be found where a refused one must not exist.
  int n = 0;
  for (const Case& c : cases) {
    platform::clear_message_events();
    std::string name = "Cal" + std::to_string(++n);
    ObjectList in("CALENDAR", name);
    SLIST* names = in.sub("DSNAMES");
    // The three digits from 100 upwards make the names distinct and bring each to exactly the
    // length of the case. The pairs of cases then sit on both sides of the limits: 16 and 17
    // names, 1024 and 1025 characters.
    for (int i = 0; i < c.count; ++i)
      in.text(nullptr, std::string(c.length - 3, 'H') + std::to_string(100 + i), names);
    RSKCAL* calendar = nullptr;
    EXPECT_EQ(in.read(con, &rsscals, &calendar), c.result) << name;
    if (c.message) {
      EXPECT_EQ(count_message(598, c.message), 1) << name;
      // Refused before anything is defined.
      NameHead nh = text(name.c_str());
      EXPECT_EQ(rskcal(con, &nh), nullptr) << name;
    } else {
      ASSERT_NE(calendar, nullptr);
      EXPECT_EQ(calendar->dataset_count, c.count);
      // The last name is the one looked at, since it would be the first to suffer if the array
      // were short.
      EXPECT_EQ(calendar->datasets[c.count - 1].length, c.length);
    }
  }
}

using SourceLists = KindTest;

TEST_F(SourceLists, MarketDataSourcesTakeTheirIntervalWhenItNamesOne) {
  // An empty INTERVAL counts as none and raises nothing. An unknown one raises an internal error,
  // but the source is still defined, without an interval. A time series that names none gets
  // WEEKDAY, while a current source gets nothing.
  struct Case {
    const char* type;
    const char* interval;  // null: no INTERVAL item
    const char* expected;  // the interval in force, "" for none
    int internal_errors;
  } cases[] = {
      {"Current", nullptr, "", 0},
      {"Current", "", "", 0},
      {"Current", "QTR", "QTR", 0},
      {"Current", "FORTNIGHTLY", "", 1},
      {"Time Series", nullptr, "WEEKDAY", 0},
      {"Time Series", "DAY", "DAY", 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    platform::clear_message_events();
    ObjectList in("INPUTDS", "Src" + std::to_string(++n));
    in.text("TYPE", c.type);
    in.text("MEMNAME", "WORK.RATES");
    if (c.interval) in.text("INTERVAL", c.interval);
    in.sub("VARIABLES");
    RSKIDS* source = nullptr;
    ASSERT_EQ(in.read(con, &rssidss, &source), 0) << n;
    // A zero code means that no interval is set, so the name is looked at only when the code is
    // not zero.
    std::string in_force = source->interval.code ? source->interval.name : "";
    EXPECT_EQ(in_force, c.expected) << n;
    EXPECT_EQ(count_message(1, 9), c.internal_errors) << n;
    // Absent tolerance and verification read as 0.
    EXPECT_EQ(source->cholesky_tolerance, 0);
    EXPECT_EQ(source->psd_verified, 0);
  }
}

TEST_F(SourceLists, APortfolioSourceStopsAtADataSourceThatDoesNotExist) {
  NameHead bonds = text("Bonds"), data = text("WORK.BONDS");
  RSKOBJF* object = nullptr;
  // Only Bonds is defined, which makes Swaps the first name in the list that cannot be found.
  ASSERT_EQ(rskdatd(con, &object, &bonds, nullptr, kFormatSimple, nullptr, &data, nullptr), 0);
  ObjectList in("TSOURCE", "Book");
  SLIST* datasets = in.sub("DATASETS");
  in.text("Bonds", "Bonds", datasets);
  in.text("Swaps", "Swaps", datasets);
  in.text("Bonds", "Bonds", datasets);
  RSKPOS* book = nullptr;
  EXPECT_EQ(in.read(con, &rssposs, &book), 1);
  EXPECT_EQ(count_message(598, 231), 1);
  // The source is defined before its data sources are looked up, so the failed read leaves an
  // object behind holding the one taken before the stop. Calendars and portfolio files are refused
  // before that point.
  ASSERT_NE(book, nullptr);
  EXPECT_EQ(book->source_count, 1);
}

using PortfolioFileLists = KindTest;

// A TFILE list with the required items; filters as given, none when filters is null.
void portfolio_file(ObjectList& in, const std::string& filename,
                    const std::vector<std::string>* filters) {
  in.text("FILENAME", filename);
  in.text("INFONAME", "BookInfo");
  // A null pointer leaves FILTERS out, while an empty vector adds an empty list. The reader must
  // treat both as a file without filters.
  if (filters) {
    SLIST* names = in.sub("FILTERS");
    for (const std::string& f : *filters) in.text(nullptr, f, names);
  }
  in.number("N", 12);
  // The fraction is there to be cut off: the record must hold 2 types.
  in.number("NTYPES", 2.7);
  in.number("NVALLIST", 1);
  in.text("POSNAME", "Book");
  in.text("PATH", "files");
}

TEST_F(PortfolioFileLists, ReadersDefaultsAndLimits) {
  // The second name has the full 32 characters that a node can hold, the longest that is accepted.
  const std::vector<std::string> two = {"Large", std::string(32, 'F')}, none = {};
  ObjectList in("TFILE", "Book");
  // A file name that is too long is shortened without complaint, 40 characters to 32, whereas a
  // filter name that is too long makes the reader refuse the file.
  portfolio_file(in, std::string(40, 'M'), &two);
  RSKTDF* file = nullptr;
  ASSERT_EQ(in.read(con, &rsstdfs, &file), 0);
  // Flat results are stored unless the list says otherwise; FILENAME keeps 32 characters.
  EXPECT_EQ(file->store_flat, 1);
  EXPECT_EQ(std::string(file->file_name, 32), std::string(32, 'M'));
  EXPECT_EQ(file->file_length, 32);
  EXPECT_EQ(file->instruments, 12);
  EXPECT_EQ(file->types, 2);
  EXPECT_EQ(str(file->source_name), "Book");
  ASSERT_NE(file->filters, nullptr);
  ASSERT_NE(file->filters->next, nullptr);
  EXPECT_EQ(file->filters->next->length, 32);
  EXPECT_EQ(file->filters->next->next, nullptr);

  // The cast gives the null pointer the same type as its neighbour. A bare nullptr would leave the
  // braces with two types and the loop would not compile.
  for (const std::vector<std::string>* filters : {&none, static_cast<decltype(&none)>(nullptr)}) {
    ObjectList plain("TFILE", "Plain");
    portfolio_file(plain, "Plain", filters);
    ASSERT_EQ(plain.read(con, &rsstdfs, &file), 0);
    EXPECT_EQ(file->filters, nullptr);
  }
}

TEST_F(PortfolioFileLists, AFilterNameLongerThanANodeHoldsIsRefusedBeforeTheFileIsDefined) {
  // The first name fits and the second is one character over, so the refusal depends on the later
  // names being checked too before anything is defined.
  const std::vector<std::string> long_name = {"Large", std::string(33, 'F')};
  ObjectList in("TFILE", "Refused");
  portfolio_file(in, "Refused", &long_name);
  RSKTDF* file = nullptr;
  EXPECT_EQ(in.read(con, &rsstdfs, &file), 1);
  EXPECT_EQ(count_message(598, 1426), 1);
  NameHead name = text("Refused");
  EXPECT_EQ(rsktdf(con, &name), nullptr);
}

}  // namespace
}  // namespace qor
