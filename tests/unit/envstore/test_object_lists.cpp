// Object lists of the smaller kinds: every kind saved by one context is loaded by a fresh one
// and written again the same; then, kind by kind, the readers' defaults, limits and refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/calendars.h"
#include "engine/cross_classes.h"
#include "engine/data_sources.h"
#include "engine/filters.h"
#include "engine/market_data_registry.h"
#include "engine/parameter_matrices.h"
#include "engine/standins/run.h"
#include "engine/statistics_sets.h"
#include "engine/symbol_table.h"
#include "engine/time_grids.h"
#include "engine/transformation_sets.h"
#include "envstore/object_kinds.h"
#include "envstore/object_lists.h"
#include "envstore/object_record.h"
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
  EXPECT_EQ(object_kind(object->kind)->get(con, object->record, list, lists.pool, ""), 0);
  return list_line(list);
}

RSKOBJF* find_object(RSKCON* con, int kind, const std::string& name) {
  NameHead n = head(name);
  return static_cast<RSKOBJF*>(rsksym(con, catalogue_table(con, object_table_of_kind(kind)), &n));
}

template <class T>
T* record_of(RSKOBJF* object) {
  return object ? static_cast<T*>(object->record) : nullptr;
}

// A block of the environment pool holding text, as the filter and portfolio records own them.
template <class T>
T* pool_copy(RSKCON* con, const T* from, std::size_t count) {
  auto* to = static_cast<T*>(con->env_pool->allocate(con->env_pool, sizeof(T) * count, kPoolPlain));
  std::memcpy(static_cast<void*>(to), from, sizeof(T) * count);
  return to;
}

// One object of every kind, defined through the engine's routines; (kind, name) of each.
std::vector<std::pair<int, std::string>> define_every_kind(RSKCON* con) {
  std::vector<std::pair<int, std::string>> out;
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
  rsktgda(con, grid, 7, kUnitDay);
  rsktgda(con, grid, 3, kUnitMonth);
  rsktgda(con, grid, 2, kUnitYear);
  rsktgde(con, grid);

  NameHead holidays[] = {text("WORK.HOLIDAYS"), text("WORK.BRIDGES")};
  define(kObjCalendar, "Target", [&](RSKOBJF** o, NameHead* n) {
    return rskcald(con, o, n, nullptr, 2, holidays, nullptr);
  });

  auto* filter = static_cast<RSKWHR*>(define(10, "Large", [&](RSKOBJF** o, NameHead* n) {
    return rskwhrd(con, o, n, nullptr, nullptr);
  }));
  const std::string where = "Notional > 100 and Issuer = 'ACME'";
  const std::int32_t ends[] = {14, static_cast<std::int32_t>(where.size())};
  NameHead where_text{static_cast<std::uint16_t>(where.size() + 1),
                      static_cast<std::uint16_t>(where.size()),
                      pool_copy(con, where.c_str(), where.size() + 1)};
  rskwhru(con, filter, &where_text, pool_copy(con, ends, 2), 2);

  auto* ccs = static_cast<RSKCCS*>(define(35, "ByIssuer", [&](RSKOBJF** o, NameHead* n) {
    return rskccsd(con, o, n, nullptr, nullptr);
  }));
  HierarchyNode* h = nullptr;
  NameHead issuer = text("Issuer"), id = text("InstID"), notional = text("Notional");
  rskccsa(con, ccs, &h);
  EXPECT_EQ(rskhier(con, ccs, h, &issuer, 1), 0);
  EXPECT_EQ(rskhier(con, ccs, h, &id, 0), 0);
  rskccsa(con, ccs, &h);
  EXPECT_EQ(rskhier(con, ccs, h, &notional, 0), 0);

  auto* stats = static_cast<RSKTSG*>(define(kObjStatisticsSet, "Totals",
                                            [&](RSKOBJF** o, NameHead* n) {
                                              return rsktsgd(con, o, n, nullptr, nullptr);
                                            }));
  NameHead total = text("TotalNotional"), mean = text("MeanNotional");
  rsktsga(con, stats, 1, &notional, &total);
  rsktsga(con, stats, 3, &notional, &mean);

  NameHead covariances = text("Covs");
  auto* matrix = static_cast<RSKPMX*>(define(kObjParameters, "Loadings",
                                             [&](RSKOBJF** o, NameHead* n) {
                                               return rskpmxd(con, o, n, nullptr, &covariances, 1,
                                                              nullptr);
                                             }));
  rskpidm(con, &matrix->cols, 2, 0);
  rskpida(con, &matrix->cols, "EUR_1Y", -1, 0);
  rskpida(con, &matrix->cols, "EUR_2Y", -1, 1);
  matrix->cols.given = 1;
  NameHead none{};
  define(kObjParameters, "Plain", [&](RSKOBJF** o, NameHead* n) {
    return rskpmxd(con, o, n, nullptr, &none, 0, nullptr);
  });

  define(kObjTransformationSet, "Inner", [&](RSKOBJF** o, NameHead* n) {
    return rskprsd(con, o, n, nullptr, nullptr);
  });
  auto* set = static_cast<RSKPRS*>(define(kObjTransformationSet, "Shocks",
                                          [&](RSKOBJF** o, NameHead* n) {
                                            return rskprsd(con, o, n, nullptr, nullptr);
                                          }));
  NameHead inner = text("Inner"), loadings = text("Loadings");
  rskprsa(con, set, kElementSet, &inner);
  rskprsa(con, set, kElementMatrix, &loadings);

  ZINTERVAL month{};
  zintstr("MONTH", -1, &month);
  NameHead data = text("WORK.COVS"), rows = text("Factor");
  auto* source = static_cast<RSKIDS*>(define(kObjMarketSource, "Covs",
                                             [&](RSKOBJF** o, NameHead* n) {
                                               return rskidsd(con, o, n, nullptr, kMdCovariance,
                                                              &month, &data, &rows, nullptr, 1,
                                                              1e-9);
                                             }));
  NameHead eur1 = text("EUR_1Y"), eur2 = text("EUR_2Y"), c1 = text("C1"), c2 = text("C2");
  EXPECT_EQ(rskidsa(con, source, &eur1, &c1), 0);
  EXPECT_EQ(rskidsa(con, source, &eur2, &c2), 0);
  NameHead current = text("WORK.NOW");
  define(kObjMarketSource, "Now", [&](RSKOBJF** o, NameHead* n) {
    return rskidsd(con, o, n, nullptr, kMdCurrent, nullptr, &current, nullptr, nullptr, 0, 0);
  });

  // The portfolio source names an instrument data source, saved with the others.
  NameHead positions = text("Bonds"), bonds_data = text("WORK.BONDS");
  define(kObjInstrumentSource, "Bonds", [&](RSKOBJF** o, NameHead* n) {
    return rskdatd(con, o, n, nullptr, kFormatSimple, nullptr, &bonds_data, nullptr);
  });
  auto* book = static_cast<RSKPOS*>(define(kObjPortfolioSource, "Book",
                                           [&](RSKOBJF** o, NameHead* n) {
                                             return rskposd(con, o, n, nullptr, nullptr);
                                           }));
  rskpdsd(con, book, &positions);

  NameHead book_name = text("Book"), path = text("files/book");
  auto* file = static_cast<RSKTDF*>(define(37, "BookFile", [&](RSKOBJF** o, NameHead* n) {
    return rsktdfd(con, o, n, &book_name, nullptr, &path, nullptr);
  }));
  TdfFilterNode nodes[2] = {};
  nodes[0].length = 5;
  std::memcpy(nodes[0].name, "Large", 5);
  nodes[1].length = 5;
  std::memcpy(nodes[1].name, "Small", 5);
  file->filters = pool_copy(con, nodes, 2);
  file->filters->next = file->filters + 1;
  file->filter_block_size = sizeof nodes;
  file->instruments = 250;
  file->types = 3;
  file->levels = 2;
  file->store_flat = 0;
  return out;
}

TEST(ObjectLists, EveryKindIsLoadedByAFreshContextAndWrittenAgainTheSame) {
  TempLibrary lib("OBJLIB");
  std::vector<std::pair<int, std::string>> objects;
  std::vector<std::string> first;
  {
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
    ASSERT_NE(rssofiq(con, object, 0), nullptr) << name;
    EXPECT_EQ(written(con, object), first[i]) << name;
  }
  // A few records looked at directly.
  auto* filter = record_of<RSKWHR>(find_object(con, 10, "Large"));
  EXPECT_EQ(str(filter->text), "Notional > 100 and Issuer = 'ACME'");
  ASSERT_EQ(filter->position_count, 2);
  EXPECT_EQ(filter->positions[0], 14);
  auto* grid = record_of<RSKTGD>(find_object(con, kObjTimeGrid, "Grid"));
  ASSERT_EQ(grid->vector_count, 4);
  EXPECT_DOUBLE_EQ(grid->vector[3], 2.0);
  auto* file = record_of<RSKTDF>(find_object(con, 37, "BookFile"));
  EXPECT_EQ(std::string(file->file_name, 32), "BookFile" + std::string(24, ' '));
  EXPECT_EQ(std::string(file->info_name, file->info_length), "BookFileInfo");
  EXPECT_EQ(file->store_flat, 0);
  ASSERT_NE(file->filters, nullptr);
  ASSERT_NE(file->filters->next, nullptr);
  EXPECT_EQ(std::string(file->filters->next->name, file->filters->next->length), "Small");
  auto* matrix = record_of<RSKPMX>(find_object(con, kObjParameters, "Plain"));
  EXPECT_EQ(matrix->cols.given, 0);
  EXPECT_EQ(matrix->rows.given, 0);
}

}  // namespace
}  // namespace qor
