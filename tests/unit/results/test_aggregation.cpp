// The aggregation structure of a run: crossings and base crossings, key layout, the hash
// table's size and rehash, cell totals against an independent group-by, the sort, the save
// and merge of the first crossing, and the aggregation utility file's checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "engine/cross_classes.h"
#include "host/missing.h"
#include "host/pool.h"
#include "platform/kernel/log_sink.h"
#include "platform/library/fault_hooks.h"
#include "host/status.h"
#include "results/aggregation.h"
#include "records/execution_block.h"
#include "engine/file_naming.h"
#include "tests/unit/engine/filter_variables.h"

namespace qor {
namespace {

using testing::text;

// A cell's result area in these tests: the sum of the amounts and the number of instruments.
struct Totals {
  double sum;
  double count;
};

double g_amount = 0;

int add_instrument(RSKCON*, void*, unsigned char* result) {
  auto* t = reinterpret_cast<Totals*>(result);
  t->sum += g_amount;
  t->count += 1;
  return 0;
}

int roll_up(RSKCON*, unsigned char* target, unsigned char* source, int, int) {
  auto* t = reinterpret_cast<Totals*>(target);
  const auto* s = reinterpret_cast<const Totals*>(source);
  t->sum += s->sum;
  t->count += s->count;
  return 0;
}

struct Position {
  const char* region;
  const char* desk;
  double grade;  // missing: no grade
  double amount;
};

// A small portfolio; one grade is missing.
const Position kPortfolio[] = {
    {"EU", "FX", 1, 100},  {"EU", "FX", 2, 50},    {"EU", "IR", 1, 25},
    {"US", "FX", 2, 10},   {"US", "IR", 3, 5},     {"US", "IR", 3, 7.5},
    {"ASIA", "EQ", 1, 1000}, {"EU", "EQ", NAN, 3}, {"ASIA", "FX", 2, 0.25},
};

// Cells by their class values (see describe): sum and count.
using Table = std::map<std::string, std::pair<double, double>>;

class Aggregation : public testing::FilterVariablesTest {
 protected:
  void SetUp() override {
    FilterVariablesTest::SetUp();
    exec = std::make_unique<RSKEXEC>();
    std::memset(exec.get(), 0, sizeof(RSKEXEC));
    exec->host_pool = xmpoolc(65536, 65536, 2);
    con->exec = exec.get();
    testing::VarSpec specs[] = {
        {.name = "Region", .kind = kKindInstrument, .type = kTypeChar, .role = 201, .length = 6},
        {.name = "Desk", .kind = kKindInstrument, .type = kTypeChar, .role = 201, .length = 3},
        {.name = "Grade", .kind = kKindInstrument, .role = 201},
    };
    for (const auto& s : specs) ASSERT_EQ(testing::define(con, s), 0) << s.name;
    region = testing::find_var(con, "Region");
    desk = testing::find_var(con, "Desk");
    grade = testing::find_var(con, "Grade");
    region->value = region_value;
    desk->value = desk_value;
    grade->value = &grade_value;
    platform::clear_message_events();
  }
  void TearDown() override {
    con->exec = nullptr;
    xmpoold(exec->host_pool);
  }

  RSKCCS* make_ccs(const char* name,
                   std::vector<std::vector<std::pair<const char*, int>>> hierarchies) {
    NameHead n = text(name);
    RSKOBJF* entry = nullptr;
    EXPECT_EQ(rskccsd(con, &entry, &n, nullptr, nullptr), 0);
    auto* ccs = static_cast<RSKCCS*>(entry->record);
    for (const auto& h : hierarchies) {
      HierarchyNode* node = nullptr;
      EXPECT_EQ(rskccsa(con, ccs, &node), 0);
      for (const auto& [var, crossed] : h) {
        NameHead v = text(var);
        EXPECT_EQ(rskhier(con, ccs, node, &v, crossed), 0) << var;
      }
    }
    return ccs;
  }

  void set_position(const Position& p) {
    std::memset(region_value, ' ', 6);
    std::memcpy(region_value, p.region, std::strlen(p.region));
    std::memset(desk_value, ' ', 3);
    std::memcpy(desk_value, p.desk, std::strlen(p.desk));
    grade_value = std::isnan(p.grade) ? missing_value() : p.grade;
    g_amount = p.amount;
  }

  void add_portfolio(RSKGRP* c) {
    for (const auto& p : kPortfolio) {
      set_position(p);
      std::int32_t number = 0;
      ASSERT_EQ(rskgrp0(con, c, add_instrument, nullptr, &number), 0);
      EXPECT_GT(number, 0);
    }
  }

  // The class values of a cell as text: a character part trimmed, a number as %g, a total
  // marker as "*".
  static std::string describe(const RSKGRP* c, const AggregationCell* cell) {
    std::string out;
    for (int i = 0; i < c->variable_count; ++i) {
      const AggregationClassNode& n = c->nodes[i];
      if (!out.empty()) out += "|";
      if (!(cell->mask & (1u << i))) {
        out += "*";
        continue;
      }
      const unsigned char* part = cell->key + n.key_position;
      if (n.storage == kStoreDouble) {
        double d;
        std::memcpy(&d, part, 8);
        out += is_missing(d) ? std::string(".") : std::to_string(static_cast<int>(d));
      } else {
        std::string s(reinterpret_cast<const char*>(part), static_cast<std::size_t>(n.width));
        out += s.substr(0, s.find_last_not_of(' ') + 1);
      }
    }
    return out;
  }

  static Table cells_of(const RSKGRP* c) {
    Table t;
    for (int i = 0; i < c->page_count; ++i)
      for (const AggregationCell* cell = c->pages[i]->cells; cell; cell = cell->next) {
        const auto* r = reinterpret_cast<const Totals*>(cell->result);
        t[describe(c, cell)] = {r->sum, r->count};
      }
    return t;
  }

  std::unique_ptr<RSKEXEC> exec;
  RSKVAR* region = nullptr;
  RSKVAR* desk = nullptr;
  RSKVAR* grade = nullptr;
  char region_value[6];
  char desk_value[3];
  double grade_value = 0;
};

// The independent group-by: for every crossing named by its held variables (R, D, G), the sum
// and count of every distinct combination, keyed as describe() writes them.
Table group_by(const std::vector<std::string>& crossings) {
  Table t;
  for (const auto& p : kPortfolio) {
    for (const auto& crossing : crossings) {
      auto held = [&](char v) { return crossing.find(v) != std::string::npos; };
      std::string g = std::isnan(p.grade) ? "." : std::to_string(static_cast<int>(p.grade));
      std::string key = std::string(held('R') ? p.region : "*") + "|" +
                        (held('D') ? p.desk : "*") + "|" + (held('G') ? g : "*");
      t[key].first += p.amount;
      t[key].second += 1;
    }
  }
  return t;
}

std::vector<std::uint32_t> page_masks(const RSKGRP* c) {
  std::vector<std::uint32_t> m;
  for (int i = 0; i < c->page_count; ++i) m.push_back(c->pages[i]->mask);
  return m;
}

TEST_F(Aggregation, CrossingsBaseCrossingsAndTableSizeFollowTheHierarchies) {
  // Masks: Region 1, Desk 2, Grade 4 (key order = first appearance).
  struct Case {
    const char* name;
    std::vector<std::vector<std::pair<const char*, int>>> hierarchies;
    std::vector<std::uint32_t> pages;
    std::vector<std::uint32_t> bases;
    std::uint32_t estimate, table;
  } cases[] = {
      {"One", {{{"Region", 0}}}, {1, 0}, {1}, 6, 11},
      {"Chain", {{{"Region", 0}, {"Desk", 0}}}, {3, 1, 0}, {3}, 31, 61},
      {"Crossed", {{{"Region", 0}, {"Desk", 1}}}, {3, 2, 1, 0}, {3}, 36, 71},
      {"TwoHier", {{{"Region", 0}}, {{"Desk", 0}}}, {1, 2, 0}, {1, 2}, 11, 19},
      {"Repeated", {{{"Region", 0}}, {{"Region", 0}, {"Desk", 0}}}, {3, 1, 0}, {3}, 31, 61},
  };
  for (const auto& c : cases) {
    RSKGRP* g = nullptr;
    ASSERT_EQ(rskgrpd(con, make_ccs(c.name, c.hierarchies), nullptr, &g, sizeof(Totals)), 0)
        << c.name;
    EXPECT_EQ(page_masks(g), c.pages) << c.name;
    EXPECT_EQ(std::vector<std::uint32_t>(g->base_masks, g->base_masks + g->base_count), c.bases)
        << c.name;
    EXPECT_EQ(rskgrp5(con, g), c.estimate) << c.name;
    EXPECT_EQ(g->table_size, c.table) << c.name;
    EXPECT_EQ(g->tables_built, 1) << c.name;
  }
}

TEST_F(Aggregation, UnknownClassVariableOrNoCrossClassificationIsRefused) {
  RSKGRP* g = nullptr;
  EXPECT_EQ(rskgrpd(con, nullptr, nullptr, &g, 16), 1);
  EXPECT_EQ(g, nullptr);
  RSKCCS* ccs = make_ccs("Bad", {{{"Region", 0}}});
  // A class variable the environment no longer knows.
  std::memcpy(ccs->head->head->name.text, "Nowhere", 7);
  ccs->head->head->name.length = 7;
  EXPECT_EQ(rskgrpd(con, ccs, nullptr, &g, 16), 2);
  EXPECT_EQ(rskgrpz(con, nullptr), nullptr);
}

TEST_F(Aggregation, KeyLayoutAndSizes) {
  RSKGRP* g = nullptr;
  ASSERT_EQ(rskgrpd(con, make_ccs("Layout", {{{"Region", 0}, {"Desk", 1}}, {{"Grade", 0}}}),
                    nullptr, &g, 200),
            0);
  // Region at 0 (6 bytes), Desk at 8 (aligned to 4), Grade at 12.
  ASSERT_EQ(g->variable_count, 3);
  EXPECT_EQ(g->nodes[0].key_position, 0);
  EXPECT_EQ(g->nodes[1].key_position, 8);
  EXPECT_EQ(g->nodes[2].key_position, 12);
  EXPECT_EQ(g->key_length, 20u);
  EXPECT_EQ(rskgrp4(con, g), 20u + 200u + sizeof(AggregationCell));
  std::vector<std::string> names;
  for (AggregationClassNode* n = rskgrpz(con, g); n; n = n->next)
    names.emplace_back(n->variable->name.text, n->variable->name.length);
  EXPECT_EQ(names, (std::vector<std::string>{"Region", "Desk", "Grade"}));
  // A cell of page {Region} keeps Region and has total markers elsewhere.
  set_position(kPortfolio[0]);
  std::int32_t number = 0;
  ASSERT_EQ(rskgrp0(con, g, add_instrument, nullptr, &number), 0);
  AggregationCell* cell = aggregation_access(con, rskgrpp(g, 1), g->key, g->key_length);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(cell->key), 6), "EU    ");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(cell->key) + 8, 3), "+  ");
  double marker;
  std::memcpy(&marker, cell->key + 12, 8);
  EXPECT_EQ(double_bits(marker), double_bits(missing_value()));
}

TEST_F(Aggregation, TotalsPerCellEqualAnIndependentGroupBy) {
  RSKGRP* g = nullptr;
  ASSERT_EQ(rskgrpd(con, make_ccs("Cross", {{{"Region", 0}, {"Desk", 1}}, {{"Grade", 0}}}),
                    nullptr, &g, sizeof(Totals)),
            0);
  add_portfolio(g);
  ASSERT_EQ(rskgrps(con, g, roll_up, nullptr, nullptr), 0);
  Table expected = group_by({"RD", "R", "D", "G", ""});
  EXPECT_EQ(cells_of(g), expected);
  // A committed spot check: the grand total and two cells.
  EXPECT_EQ(expected["*|*|*"], std::make_pair(1200.75, 9.0));
  EXPECT_EQ(expected["EU|FX|*"], std::make_pair(150.0, 2.0));
  EXPECT_EQ(expected["*|*|."], std::make_pair(3.0, 1.0));
  EXPECT_EQ(rskgrp3(con, g), expected.size());
  // Totals again give the same cells (summarised flags are cleared first).
  Table first = cells_of(g);
  ASSERT_EQ(rskgrpi(con, g), 0);
  EXPECT_EQ(rskgrp3(con, g), 0u);
  add_portfolio(g);
  ASSERT_EQ(rskgrps(con, g, roll_up, nullptr, nullptr), 0);
  EXPECT_EQ(cells_of(g), first);
}

TEST_F(Aggregation, TableRehashesWhenCellsOutnumberBuckets) {
  // One hierarchy (Region, Desk): 61 buckets; the 62nd cell rehashes to 113.
  RSKGRP* g = nullptr;
  ASSERT_EQ(rskgrpd(con, make_ccs("Many", {{{"Region", 0}, {"Desk", 0}}}), nullptr, &g,
                    sizeof(Totals)),
            0);
  EXPECT_EQ(g->table_size, 61u);
  AggregationPage* base = rskgrpp(g, 3);
  for (int i = 0; i < 62; ++i) {
    char r[8];
    std::snprintf(r, sizeof r, "R%03d", i);
    set_position({r, "FX", 1, 1});
    std::memcpy(g->key, region_value, 6);
    std::memcpy(g->key + 8, desk_value, 3);
    ASSERT_NE(aggregation_access(con, base, g->key, g->key_length), nullptr);
    if (i == 29) {
      EXPECT_EQ(g->table_size, 61u);
    }
  }
  EXPECT_EQ(g->table_size, 113u);
  EXPECT_EQ(g->tables_built, 2);
  // Every cell is still found after the rehash, and none is made twice.
  std::uint32_t cells = rskgrp3(con, g);
  for (AggregationCell* c = base->cells; c; c = c->next)
    EXPECT_EQ(aggregation_access(con, base, c->key, g->key_length), c);
  EXPECT_EQ(rskgrp3(con, g), cells);
  struct Case {
    std::uint32_t x, prime;
  } primes[] = {{12, 11}, {62, 61}, {122, 113}, {16384, 16381}, {2, 2}, {9, 7}, {25, 23}};
  for (const auto& p : primes) EXPECT_EQ(aggregation_largest_prime(p.x), p.prime) << p.x;
}

TEST_F(Aggregation, SortAndVisitsGoInKeyOrder) {
  RSKGRP* g = nullptr;
  ASSERT_EQ(rskgrpd(con, make_ccs("Sort", {{{"Grade", 0}, {"Region", 0}}}), nullptr, &g,
                    sizeof(Totals)),
            0);
  add_portfolio(g);
  ASSERT_EQ(rskgrps(con, g, roll_up, nullptr, nullptr), 0);
  ASSERT_EQ(rskgrp2(con, g), 0);
  EXPECT_EQ(g->sorted, 1);
  static std::vector<std::string>* seen;
  std::vector<std::string> order;
  seen = &order;
  static RSKGRP* visited;
  visited = g;
  auto visit = [](RSKCON*, unsigned char*) {
    seen->push_back(describe(visited, visited->current_cell));
    return 0;
  };
  ASSERT_EQ(rskgrp1(con, g, visit, nullptr, nullptr, 1), 0);
  // Page {Grade, Region}, then {Grade}, then {}; the missing grade sorts first.
  std::vector<std::string> expected = {
      ".|EU", "1|ASIA", "1|EU", "2|ASIA", "2|EU", "2|US", "3|US", ".|*", "1|*", "2|*", "3|*",
      "*|*"};
  EXPECT_EQ(order, expected);
  EXPECT_EQ(g->run->visited, 12);
  EXPECT_EQ(g->current_cell, nullptr);
  EXPECT_EQ(g->current_page, nullptr);
  // The sorted visit of the first base page hands out positions in order.
  static int setup_count;
  auto setup = [](RSKCON*, void*, int count, int) {
    setup_count = count;
    return 0;
  };
  auto sorted = [](RSKCON*, void* arg, unsigned char*, int position, const unsigned char*) {
    static_cast<std::vector<int>*>(arg)->push_back(position);
    return 0;
  };
  std::vector<int> positions;
  ASSERT_EQ(rskgrp6(con, g, &positions, sorted, setup), 0);
  EXPECT_EQ(setup_count, 7);
  EXPECT_EQ(positions, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
}

class AggregationFile : public Aggregation {
 protected:
  std::string member_path(const char* member) {
    const char* dir = nullptr;
    int n = 0;
    EXPECT_EQ(zlib2ph("WORK", &dir, &n), 0);
    char path[4096];
    int len = 0;
    EXPECT_EQ(zxname(path, sizeof path, &len, member, static_cast<int>(std::strlen(member)),
                     "PUTILITY", dir, n),
              0);
    return std::string(path, static_cast<std::size_t>(len));
  }
  RSKGRP* build(AggregationRun* run) {
    RSKGRP* g = nullptr;
    EXPECT_EQ(rskgrpd_run(con, make_ccs("Saved", {{{"Region", 0}, {"Desk", 1}}}), nullptr, 0,
                          run, &g, sizeof(Totals)),
              0);
    return g;
  }
  static void fill_run(AggregationRun* run) {
    std::memset(run, 0, sizeof *run);
    std::memcpy(run->output_libref, "WORK    ", 8);
    run->analysis_part = run->analysis_parts = run->portfolio_part = run->portfolio_parts = 1;
  }
  static std::vector<int> numbers() {
    std::vector<int> out;
    for (const auto& e : platform::message_events())
      if (e.set == 598) out.push_back(e.number);
    return out;
  }
};

TEST_F(AggregationFile, SavedFirstPageMergesIntoALaterRun) {
  AggregationRun saving;
  fill_run(&saving);
  RSKGRP* g = build(&saving);
  add_portfolio(g);
  Table before = cells_of(g);
  ASSERT_EQ(rskgrpw(con, &saving, g), 0);
  std::string path = member_path("AGS");
  std::uintmax_t cells = aggregation_count_cells(g->pages[0]);
  // The cells, then the checksum trailer of utility members: one block's hash and 32 bytes.
  EXPECT_EQ(std::filesystem::file_size(path),
            204 + cells * (4 + g->key_length + 4 + sizeof(Totals)) + 40);
  EXPECT_FALSE(std::filesystem::exists(member_path("AGS_NEW")));

  // A later run merges the saved cells twice (two inputs) into its first page.
  AggregationRun merging;
  fill_run(&merging);
  AggregationInput inputs[] = {{2, {'W', 'O', 'R', 'K', ' ', ' ', ' ', ' '}, 1},
                               {1, {}, 1},
                               {2, {'W', 'O', 'R', 'K', ' ', ' ', ' ', ' '}, 1}};
  merging.inputs = inputs;
  merging.input_count = 3;
  RSKGRP* later = build(&merging);
  ASSERT_EQ(rskgrpr(con, &merging, later, roll_up), 0);
  EXPECT_TRUE(numbers().empty());
  ASSERT_EQ(rskgrps(con, later, roll_up, nullptr, nullptr), 0);
  ASSERT_EQ(rskgrps(con, g, roll_up, nullptr, nullptr), 0);
  Table expected = cells_of(g);
  for (auto& [key, v] : expected) v = {2 * v.first, 2 * v.second};
  EXPECT_EQ(cells_of(later), expected);
  // The saved cells were the first page's only.
  EXPECT_EQ(before.size(), cells);
}

// A saving that cannot open, write or store its member says so, answers a write failure and
// leaves the member stored before as it was.
TEST_F(AggregationFile, ASavingThatFailsKeepsTheStoredMember) {
  using platform::library::Fault;
  struct Case {
    Fault fault;
    int after;  // operations of that kind that pass first
    int message;
  };
  // The header is written by the open; the cells after it.
  const Case cases[] = {{Fault::Open, 0, 1748}, {Fault::Write, 0, 1748}, {Fault::Write, 3, 9778},
                        {Fault::Rename, 0, 9778}};
  for (const Case& c : cases) {
    AggregationRun saving;
    fill_run(&saving);
    RSKGRP* g = build(&saving);
    add_portfolio(g);
    ASSERT_EQ(rskgrpw(con, &saving, g), 0);
    const std::string path = member_path("AGS");
    std::ifstream in(path, std::ios::binary);
    const std::string stored{std::istreambuf_iterator<char>(in), {}};
    add_portfolio(g);  // different totals: a stored member would differ
    platform::clear_message_events();
    platform::library::fail_after(c.fault, c.after);
    EXPECT_EQ(rskgrpw(con, &saving, g), kRcWrite) << c.message;
    platform::library::clear_faults();
    const std::vector<int> said = numbers();
    EXPECT_NE(std::find(said.begin(), said.end(), c.message), said.end())
        << c.message << " after " << c.after << " said " << ::testing::PrintToString(said);
    std::ifstream again(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(again), {}), stored) << c.message;
  }
}

TEST_F(AggregationFile, HeaderAndMemberNamesOfSplitRuns) {
  struct Case {
    int ap, an, pp, pn;
    const char* member;
  } cases[] = {{1, 1, 1, 1, "AGS"}, {1, 1, 2, 3, "AGS_1_1_2_3"}, {2, 2, 1, 1, "AGS_2_2_1_1"}};
  for (const auto& c : cases) {
    AggregationRun run;
    fill_run(&run);
    run.analysis_part = c.ap;
    run.analysis_parts = c.an;
    run.portfolio_part = c.pp;
    run.portfolio_parts = c.pn;
    run.result_length = sizeof(Totals);
    Totals whole{12.5, 3};
    run.whole_cell = reinterpret_cast<unsigned char*>(&whole);
    ASSERT_EQ(rskgrpw(con, &run, nullptr), 0) << c.member;
    std::ifstream in(member_path(c.member), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(bytes.size(), 208 + sizeof(Totals) + 40) << c.member;  // with its trailer
    EXPECT_EQ(bytes.substr(0, 32), "Aggregation utility fileJW 4.1  ");
    EXPECT_EQ(bytes.substr(80, 8), "STATES  ");
    EXPECT_EQ(bytes.substr(148, 8), "AGS     ");
    auto word = [&](int at) {
      std::uint32_t v = 0;
      for (int i = 0; i < 4; ++i)
        v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
      return v;
    };
    EXPECT_EQ(word(88), static_cast<std::uint32_t>(c.ap));
    EXPECT_EQ(word(92), static_cast<std::uint32_t>(c.an));
    EXPECT_EQ(word(104), static_cast<std::uint32_t>(c.pp));
    EXPECT_EQ(word(108), static_cast<std::uint32_t>(c.pn));
    EXPECT_EQ(word(188), 0u);
    EXPECT_EQ(word(192), sizeof(Totals));
    EXPECT_EQ(word(196), 1u);
    EXPECT_EQ(bytes.substr(204, 4), "DONE");
  }
  // Without a cross-classification the merge rolls the one cell into the whole cell.
  AggregationRun run;
  fill_run(&run);
  run.result_length = sizeof(Totals);
  Totals whole{};
  run.whole_cell = reinterpret_cast<unsigned char*>(&whole);
  AggregationInput input{2, {'W', 'O', 'R', 'K', ' ', ' ', ' ', ' '}, 1};
  run.inputs = &input;
  run.input_count = 1;
  ASSERT_EQ(rskgrpr(con, &run, nullptr, roll_up), 0);
  EXPECT_EQ(whole.sum, 12.5);
  EXPECT_EQ(run.whole_seen, 1);
}

TEST_F(AggregationFile, DamagedMemberIsRefused) {
  AggregationRun saving;
  fill_run(&saving);
  RSKGRP* g = build(&saving);
  add_portfolio(g);
  ASSERT_EQ(rskgrpw(con, &saving, g), 0);
  std::string path = member_path("AGS");
  std::ifstream in(path, std::ios::binary);
  std::string sound((std::istreambuf_iterator<char>(in)), {});
  in.close();
  // A member written now ends with the checksum trailer of utility members, which refuses any
  // changed byte before the header is read ("The file is damaged"). Without it the member is
  // read as one written before the trailers, and the header's own checks refuse the damage.
  // The trailer of a member of one block: its hash, then 32 bytes.
  ASSERT_GT(sound.size(), 40u);
  ASSERT_EQ(sound.compare(sound.size() - 32, 8, "QORUSUM2"), 0);
  sound.resize(sound.size() - 40);
  // Each damage and the message that refuses the member: 1328 once the header is read (its
  // texts, version, lengths and cell count are checked against the file before any cell);
  // a member too short for its header does not open (1323).
  const std::size_t value_marker = 204 + 4 + g->key_length;
  struct Case {
    const char* name;
    std::size_t at;  // where the damage goes; npos: truncate
    std::string bytes;
    std::size_t keep;
    int message;
  } cases[] = {
      {"title", 0, "Aggregation utility fjle", 0, 1328},
      {"version", 24, "JW 5.0  ", 0, 1328},
      {"set name", 148, "AGX", 0, 1328},
      {"key marker", 204, "WEIX", 0, 1328},
      {"value marker", value_marker, "DONX", 0, 1328},
      {"cell count", 196, std::string("\x40\0\0\0", 4), 0, 1328},
      {"key length", 188, std::string("\x10\0\0\0", 4), 0, 1328},
      {"truncated", std::string::npos, "", sound.size() - 5, 1328},
      {"longer", std::string::npos, "", sound.size() + 3, 1328},
      {"header only", std::string::npos, "", 100, 1323},
  };
  for (const auto& c : cases) {
    std::string damaged = sound;
    if (c.at == std::string::npos) damaged.resize(c.keep);
    else damaged.replace(c.at, c.bytes.size(), c.bytes);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << damaged;
    AggregationRun merging;
    fill_run(&merging);
    AggregationInput input{2, {'W', 'O', 'R', 'K', ' ', ' ', ' ', ' '}, 1};
    merging.inputs = &input;
    merging.input_count = 1;
    RSKGRP* later = build(&merging);
    platform::clear_message_events();
    EXPECT_EQ(rskgrpr(con, &merging, later, roll_up), 1) << c.name;
    EXPECT_EQ(merging.failure, 1) << c.name;
    std::vector<int> got = numbers();
    EXPECT_TRUE(std::find(got.begin(), got.end(), c.message) != got.end()) << c.name;
    EXPECT_TRUE(std::find(got.begin(), got.end(), 1327) != got.end()) << c.name;
    // Nothing was merged from a member whose header does not describe it.
    EXPECT_EQ(rskgrp3(con, later), 0u) << c.name;
  }
}

TEST_F(AggregationFile, ReaderCodesAndBadFlag) {
  AggregationRun saving;
  fill_run(&saving);
  RSKGRP* g = build(&saving);
  add_portfolio(g);
  ASSERT_EQ(rskgrpw(con, &saving, g), 0);
  RSKAGF d{};
  std::memcpy(d.libref, "WORK    ", 8);
  std::memcpy(d.member, "AGS", 3);
  d.member_length = 3;
  platform::clear_message_events();
  EXPECT_EQ(rskago(con, &d, 65), 99);
  EXPECT_EQ(numbers(), std::vector<int>{1748});
  EXPECT_EQ(rskag1(con, &d), 1);  // not open
  std::memcpy(d.libref, "WORK    ", 8);
  unsigned char key[64], values[sizeof(Totals)];
  d.key_length = g->key_length;
  d.value_length = sizeof(Totals);
  d.key_source = key;
  d.value_source = values;
  ASSERT_EQ(rskago(con, &d, kAgsInput), 0);
  ASSERT_EQ(rskag0(con, &d), 0);
  EXPECT_EQ(ags_check(&d), 0);
  std::uint32_t read = 0;
  while (rskag1(con, &d) == 0) ++read;
  EXPECT_EQ(read, d.header.cell_count);
  EXPECT_EQ(rskag1(con, &d), -1);  // after the last cell, again
  ASSERT_EQ(rskag0(con, &d), 0);
  EXPECT_EQ(rskag1(con, &d), 0);  // the first cell again
  rskagc(con, &d);
  EXPECT_EQ(d.open, 0);
  // A missing member fails to open.
  std::memcpy(d.libref, "WORK    ", 8);
  std::memcpy(d.member, "NONE", 4);
  d.member_length = 4;
  platform::clear_message_events();
  EXPECT_EQ(rskago(con, &d, kAgsInput), 1);
  EXPECT_EQ(numbers(), std::vector<int>{1748});
}

TEST_F(AggregationFile, ClassVariableListFile) {
  RSKGRP* g = nullptr;
  ASSERT_EQ(rskgrpd(con, make_ccs("List", {{{"Region", 0}, {"Grade", 0}}}), nullptr, &g, 16), 0);
  ASSERT_EQ(rskgrpx(con, g, "WORK    "), 0);
  char buffer[64];
  int length = sizeof buffer;
  ASSERT_EQ(rskgrpy("WORK    ", buffer, &length), 0);
  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(length)), "REGION GRADE");
  length = 5;
  EXPECT_EQ(rskgrpy("WORK    ", buffer, &length), 85);
  EXPECT_EQ(rskgrpx(con, nullptr, "WORK    "), 1);
  EXPECT_EQ(rskgrpx(con, g, "NOLIB   "), 1);
}

}  // namespace
}  // namespace qor
