// READ: the result codes of the driver, portfolio files written from each layout and read
// back, the growth of the cash-flow storage, quadratic values with missing gamma rows, the
// flat reading of a minimized file, and a READ that fails while the previous file stays.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/data_sources.h"
#include "engine/instrument_types.h"
#include "engine/rskcon.h"
#include "credit/mitigation_config.h"
#include "credit/partitions.h"
#include "statements/source_statements.h"
#include "support/hash_table.h"
#include "engine/system_variables.h"
#include "records/env_record.h"
#include "host/dataset.h"
#include "host/missing.h"
#include "records/execution_block.h"
#include "run/portfolio/portfolio_access.h"
#include "engine/portfolio_objects.h"
#include "run/portfolio/read_layouts.h"
#include "run/portfolio/read_statement.h"
#include "working/working_memory.h"
#include "tests/unit/engine/variable_builder.h"
#include "tests/unit/statements/statement_test.h"

namespace qor {
namespace {

namespace fs = std::filesystem;

// A data set column: numeric, or character of its length.
struct Column {
  std::string name;
  int length;  // 0: numeric
};
using Rows = std::vector<std::vector<std::string>>;

// Writes WORK.member; "." is a missing number.
void write_work(const std::string& member, const std::vector<Column>& columns, const Rows& rows) {
  XOOPENREQ request;
  std::memset(&request, 0, sizeof request);
  std::memcpy(request.libref, "WORK    ", 8);
  std::memcpy(request.member, member.data(), member.size());
  request.member_length = static_cast<int>(member.size());
  std::memset(request.memtype, ' ', 8);
  request.mode = kXoModeOutput;
  XODS* h = nullptr;
  ASSERT_EQ(xoopen(&h, &request), 0);
  std::vector<std::vector<char>> cells;
  XVPUT* list = nullptr;
  ASSERT_EQ(xvputi(h, static_cast<int>(columns.size()), &list), 0);
  for (const Column& c : columns) {
    cells.emplace_back(c.length ? c.length : 8);
    XVDESC d;
    ASSERT_EQ(xvnamei(&d, c.name.data(), static_cast<int>(c.name.size()),
                      c.length ? kXoCharacter : kXoNumeric, c.length ? c.length : 8),
              0);
    ASSERT_EQ(xvputd(list, &d, cells.back().data()), 0);
  }
  ASSERT_EQ(xvpute(list), 0);
  for (const auto& row : rows) {
    for (std::size_t i = 0; i < columns.size(); ++i) {
      std::vector<char>& cell = cells[i];
      const std::string& v = row[i];
      if (columns[i].length == 0) {
        double x = v == "." ? missing_value() : std::stod(v);
        std::memcpy(cell.data(), &x, 8);
      } else {
        std::memset(cell.data(), ' ', cell.size());
        std::memcpy(cell.data(), v.data(), std::min(v.size(), cell.size()));
      }
    }
    ASSERT_EQ(xyvput(list, kXyvputAdd), 0);
  }
  xvputt(list);
  ASSERT_EQ(xoclose(h, 0), 0);
}

// One instrument read back from a portfolio file.
struct Read {
  std::string type, id, source;
  double notional;
  std::vector<double> amounts;  // cash flows
  std::vector<double> quad;     // n, value, deltas, gammas
};

class ReadStatement : public StatementTest {
 protected:
  void SetUp() override {
    StatementTest::SetUp();
    root = fs::temp_directory_path() /
           ("qor_read_" + std::to_string(reinterpret_cast<std::uintptr_t>(this)) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root);
    std::string out = root.string() + "/";
    rskpnam(con, &con->environment->output_path, out.data(), static_cast<int>(out.size()));
    std::memset(con->environment->output_libref, ' ', 8);
    ASSERT_EQ(rskvar1(con), 0);
    con->exec = &exec;
    ASSERT_EQ(run("declare rfvars=(r1 num ir currency=USD maturity=1 year,"
                  "  r2 num ir currency=USD maturity=2 year, r3 num ir currency=USD maturity=3 year)"
                  "  instvars=(notional num var);"
                  "instrument bond variables=(currency notional);"
                  "instrument loan valrecord=cashflows variables=(notional);"
                  "instrument dg valrecord=quadratic variables=(notional);"),
              0);
    platform::clear_message_events();
  }
  void TearDown() override {
    release_buckets(con);
    con->exec = nullptr;
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  // Defines a data source of WORK.member and a portfolio source of the sources named.
  void source(const std::string& name, const std::string& member, const std::string& format) {
    ASSERT_EQ(run("instdata " + name + " file=work." + member + " format=" + format + ";"), 0);
  }
  void book(const std::string& name, const std::string& sources) {
    ASSERT_EQ(run("sources " + name + " " + sources + ";"), 0);
  }
  RSKPOS* portfolio(const std::string& name) {
    NameHead n = testing::text(name.c_str());
    RSKOBJF* object = rskpos(con, &n);
    return object ? static_cast<RSKPOS*>(rssofiq(con, object, kAccessRead)) : nullptr;
  }
  int read(const std::string& pos, const std::string& file, int full = 1) {
    NameHead f = testing::text(file.c_str());
    NameHead path{0, 0, nullptr};
    platform::clear_message_events();
    return rskread1(con, portfolio(pos), &f, &path, nullptr, "        ", full);
  }
  int count(int number) {
    int n = 0;
    for (const auto& e : platform::message_events())
      if (e.set == 598 && e.number == number) ++n;
    return n;
  }
  RSKVAR* sys(SystemVariable slot) { return con->system_vars[slot]; }
  static std::string text_of(const RSKVAR* v) {
    std::string s(static_cast<const char*>(v->value), static_cast<std::size_t>(v->value_length));
    while (!s.empty() && (s.back() == ' ' || s.back() == 0)) s.pop_back();
    return s;
  }
  static double number(const RSKVAR* v) {
    double d;
    std::memcpy(&d, v->value, 8);
    return d;
  }
  RSKTDF* file(const std::string& name) {
    NameHead n = testing::text(name.c_str());
    RSKOBJF* object = rsktdf(con, &n);
    return object ? static_cast<RSKTDF*>(object->record) : nullptr;
  }

  // Every instrument of the file, in reading order (flat positions included).
  std::vector<Read> read_back(const std::string& name) {
    std::vector<Read> out;
    RSKTRA h{};
    NameHead n = testing::text(name.c_str());
    EXPECT_EQ(rskmem0(con), 0);
    EXPECT_EQ(rskmem1(con), 0);
    EXPECT_EQ(rsktrao(con, &h, &n, 'I'), 0);
    RSKCLS* type = nullptr;
    int rc;
    RSKVAR* notional = testing::find_var(con, "notional");
    while ((rc = rsktra1(con, &h, &type)) == 0) {
      Read r{text_of(sys(kSysInstType)), text_of(sys(kSysInstID)), text_of(sys(kSysInstSource)),
             number(notional), {}, {}};
      if (type->cash_flows) {
        std::int32_t k = 0;
        std::memcpy(&k, exec.cf_copies[0], 4);
        CashFlowLayout l = cash_flow_layout(exec.cf_count);
        for (int i = 0; i < k; ++i) {
          double a;
          std::memcpy(&a, exec.cf_copies[0] + l.amounts + 8 * i, 8);
          r.amounts.push_back(a);
        }
      }
      if (type->quadratic) {
        std::int32_t k = 0;
        std::memcpy(&k, exec.dg_copies[0], 4);
        DeltaGammaLayout d = delta_gamma_layout(k);
        auto at = [&](std::int64_t offset) {
          double x;
          std::memcpy(&x, exec.dg_copies[0] + offset, 8);
          return x;
        };
        r.quad.push_back(k);
        r.quad.push_back(at(d.base));
        for (int i = 0; i < k; ++i) r.quad.push_back(at(d.first + 8 * i));
        for (int i = 0; i < k * (k + 1) / 2; ++i) r.quad.push_back(at(d.second + 8 * i));
      }
      out.push_back(r);
    }
    EXPECT_EQ(rc, kPfEnd);
    rsktrac(con, &h);
    rskmemf(con);
    return out;
  }
  static std::vector<std::string> ids(const std::vector<Read>& rows) {
    std::vector<std::string> out;
    for (const Read& r : rows) out.push_back(r.id);
    return out;
  }

  void simple_positions() {
    write_work("pos", {{"instid", 8}, {"insttype", 8}, {"notional", 0}, {"currency", 3}},
               {{"P1", "bond", "100", "USD"}, {"P2", "bond", "200", "EUR"},
                {"P3", "bond", "300", "USD"}});
    source("posds", "pos", "simple");
    book("book", "posds");
  }

  // A mitigation data source of the rows (exposure, mitigant) recorded as read into the
  // portfolio file named, as READ SOURCES=... OUT=file records it.
  void link_mitigants(const std::string& file,
                      const std::vector<std::pair<std::string, std::string>>& links) {
    Rows rows;
    for (const auto& [exposure, mitigant] : links)
      rows.push_back({exposure, mitigant, "COLLATERAL"});
    write_work("links", {{"exposureid", 8}, {"mitigantid", 8}, {"mitigationtype", 16}}, rows);
    if (!con->mitigation) {
      ASSERT_EQ(run("declare mitvars=(haircut num var);"), 0);
    }
    ASSERT_EQ(run("mitigation collateral variables=(haircut);"
                  "mitdata links file=work.links type=collateral;"
                  "sources mits links;"),
              0);
    hash_item* source = hash_query(con->mitigation->sources, "MITS");
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(record_input_source(con->env_pool, &con->mitigation->input_sources, file, "mits",
                                  static_cast<hash_table*>(source->value)),
              0);
  }

  fs::path root;
  RSKEXEC exec{};
};

TEST_F(ReadStatement, ResultCodesOfTheDriver) {
  simple_positions();
  write_work("none", {{"instid", 8}, {"insttype", 8}}, {});
  source("noneds", "none", "simple");
  book("empty", "noneds");
  book("partial", "posds missingds");
  NameHead none = testing::text("nosources");
  RSKOBJF* object = nullptr;
  ASSERT_EQ(rskposd(con, &object, &none, nullptr, nullptr), 0);
  struct Case {
    const char* source;
    int result;
    int message;       // issued once
    bool file_exists;  // the object is defined after the READ
  };
  const Case cases[] = {
      {"book", 0, 1800, true},
      {"empty", -1, 1830, false},
      // A data source that is not defined fails the READ: no file is made without it.
      {"partial", 1, 1802, false},
      {"nosources", 1, 1801, false},
  };
  for (const Case& c : cases) {
    std::string name = std::string(c.source) + "pf";
    EXPECT_EQ(read(c.source, name), c.result) << c.source;
    EXPECT_EQ(count(c.message), 1) << c.source;
    EXPECT_EQ(file(name) != nullptr, c.file_exists) << c.source;
  }
  EXPECT_EQ(ids(read_back("bookpf")), (std::vector<std::string>{"P1", "P2", "P3"}));
  // Nor does it replace a file that is there: bookpf keeps its instruments.
  EXPECT_EQ(read("partial", "bookpf"), 1);
  EXPECT_EQ(count(1830), 0);
  ASSERT_NE(file("bookpf"), nullptr);
  EXPECT_EQ(ids(read_back("bookpf")), (std::vector<std::string>{"P1", "P2", "P3"}));
}

TEST_F(ReadStatement, SimplePositionsOfOneTypeAndOfManyTypes) {
  write_work("bonds", {{"instid", 8}, {"notional", 0}, {"currency", 3}, {"insttype", 8}},
             {{"B1", "1000", "USD", "loan"}, {"B2", "2500", "EUR", "bond"}});
  write_work("mixed", {{"instid", 8}, {"insttype", 8}, {"notional", 0}, {"currency", 3}},
             {{"M1", "bond", "10", "USD"},
              {"M2", "swap", "20", "USD"},
              {"", "bond", "30", "USD"},
              {"M3", "loan", "40", "USD"},
              {"M4", "bond", "50", "CHF"}});
  ASSERT_EQ(run("instdata bondds file=work.bonds format=simple type=bond;"), 0);
  source("mixds", "mixed", "simple");
  book("book", "bondds mixds");
  // The faults are errors: each is reported, and the READ fails as a whole, so that the file
  // is not written without the rows that were skipped.
  EXPECT_EQ(read("book", "pf"), 1);
  EXPECT_EQ(count(1818), 1);  // the type column of a one-type data set is not read
  EXPECT_EQ(count(1807), 1);  // swap
  EXPECT_EQ(count(1824), 1);  // loan has cash flows
  EXPECT_EQ(count(1841), 1);  // the row without an identifier
  EXPECT_EQ(file("pf"), nullptr);
}

TEST_F(ReadStatement, FlowStorageGrowsByItsCapacityUpTo1024) {
  struct Case {
    int capacity, grown;
  };
  for (const Case& c : {Case{0, 1}, Case{1, 2}, Case{100, 200}, Case{1024, 2048}, Case{2000, 3024}})
    EXPECT_EQ(grown_flow_capacity(c.capacity), c.grown) << c.capacity;

  // A storage with room for 100 (2,000) flows grows to 200 (3,024) at the 101st (2,001st).
  for (const Case& c : {Case{100, 200}, Case{2000, 3024}}) {
    Rows rows;
    for (int i = 0; i <= c.capacity; ++i)
      rows.push_back({"L1", "loan", "USD", std::to_string(20000 + i), std::to_string(i + 1)});
    write_work("flows", {{"instid", 8}, {"insttype", 8}, {"_cfcur_", 3}, {"_cfdate_", 0},
                         {"_cfamnt_", 0}},
               rows);
    sys(kSysCashFlows)->dimension = c.capacity;
    std::string name = "flows" + std::to_string(c.capacity);
    source(name, "flows", "cash_flow");
    book(name + "b", name);
    ASSERT_EQ(read(name + "b", name + "pf"), 0);
    EXPECT_EQ(exec.cf_count, c.grown);
    std::vector<Read> back = read_back(name + "pf");
    ASSERT_EQ(back.size(), 1u);
    ASSERT_EQ(back[0].amounts.size(), static_cast<std::size_t>(c.capacity + 1));
    EXPECT_EQ(back[0].amounts.front(), 1);
    EXPECT_EQ(back[0].amounts.back(), c.capacity + 1);
  }
}

TEST_F(ReadStatement, CashFlowRowsWithoutDatesOrAmounts) {
  write_work("flows", {{"instid", 8}, {"insttype", 8}, {"_cfcur_", 3}, {"_cfdate_", 0},
                       {"_cfamnt_", 0}},
             {{"L1", "loan", "usd", "20000", "10"},
              {"L1", "loan", "EUR", ".", "20"},
              {"L1", "loan", "EUR", "20100", "."},
              {"L2", "loan", "USD", ".", "5"},
              {"L3", "bond", "USD", "20000", "5"},
              {"L4", "loan", "XYZ", "20000", "5"},
              {"L4", "loan", "CHF", "20000", "7"}});
  source("flowds", "flows", "cash_flow");
  book("book", "flowds");
  // The faults are errors: each is reported, and the READ fails as a whole, so that the file
  // is not written without the rows that were skipped.
  EXPECT_EQ(read("book", "pf"), 1);
  EXPECT_EQ(count(1873), 2);  // L1 and L2
  EXPECT_EQ(count(1874), 1);  // L2 has no flow
  EXPECT_EQ(count(1870), 1);  // bond has no cash flows
  EXPECT_EQ(count(1872), 1);  // XYZ
  EXPECT_EQ(file("pf"), nullptr);
}

TEST_F(ReadStatement, QuadraticValuesWithMissingGammaRows) {
  write_work("quad", {{"instid", 8}, {"insttype", 8}, {"_type_", 8}, {"_name_", 8},
                      {"_nvalue_", 0}, {"r1", 0}, {"r2", 0}, {"r3", 0}},
             {{"Q1", "dg", "VALUE", "", "50", "0.01", "0.02", "0.03"},
              {"Q1", "dg", "DELTA", "", ".", "1", "2", "."},
              {"Q1", "dg", "GAMMA", "zz", ".", "9", "9", "9"},
              {"Q1", "dg", "GAMMA", "r1", ".", "4", ".", "."},
              {"Q1", "dg", "GAMMA", "zz", ".", "9", "9", "9"},
              {"Q1", "dg", "GAMMA", "r2", ".", "5", "6", "."},
              {"Q2", "dg", "VALUE", "", ".", "0.01", ".", "."},
              {"Q3", "bond", "VALUE", "", "1", "0.01", ".", "."}});
  source("quadds", "quad", "quadratic");
  book("book", "quadds");
  // The faults are errors: each is reported, and the READ fails as a whole, so that the file
  // is not written without the rows that were skipped.
  EXPECT_EQ(read("book", "pf"), 1);
  EXPECT_EQ(count(1850), 1);  // Q1: three factors, two gamma rows
  EXPECT_EQ(count(1861), 1);  // the unknown factor after the first gamma row
  EXPECT_EQ(count(1860), 1);  // Q2 has no value
  EXPECT_EQ(count(1852), 1);  // bond is not quadratic
  EXPECT_EQ(file("pf"), nullptr);
}

TEST_F(ReadStatement, SparseRowsMakeOneInstrumentPerRunOfIdentifiers) {
  write_work("sparse", {{"instid", 8}, {"insttype", 8}, {"_type_", 4}, {"_name_", 12},
                        {"_nvalue_", 0}, {"_cvalue_", 8}},
             {{"S1", "bond", "NUM", "notional", "10", ""},
              {"S1", "bond", "CHAR", "currency", ".", "usd"},
              {"S2", "bond", "NUM", "notional", "20", ""},
              {"S2", "bond", "CHAR", "currency", ".", "EUR"},
              {"S2", "bond", "NUM", "missing", "1", ""},
              {"S2", "bond", "CHAR", "notional", ".", "x"},
              {"S1", "bond", "NUM", "notional", "30", ""},
              {"S1", "bond", "CHAR", "currency", ".", "USD"}});
  source("sparseds", "sparse", "sparse");
  book("book", "sparseds");
  // The faults are errors: each is reported, and the READ fails as a whole, so that the file
  // is not written without the rows that were skipped.
  EXPECT_EQ(read("book", "pf"), 1);
  EXPECT_EQ(count(1842), 1);
  EXPECT_EQ(count(1844), 1);
  EXPECT_EQ(file("pf"), nullptr);
}

TEST_F(ReadStatement, MinimizedFileReadsItsSimplePositionsBack) {
  simple_positions();
  EXPECT_EQ(read("book", "pf", 0), 0);
  ASSERT_NE(file("pf"), nullptr);
  EXPECT_EQ(file("pf")->store_flat, 0);
  std::vector<Read> rows = read_back("pf");
  ASSERT_EQ(ids(rows), (std::vector<std::string>{"P1", "P2", "P3"}));
  EXPECT_EQ(rows[1].notional, 200);
  EXPECT_EQ(rows[2].source, "posds");
  // Reading again starts from the first position.
  EXPECT_EQ(ids(read_back("pf")), ids(rows));
}

TEST_F(ReadStatement, MinimizedFileKeepsEveryPositionOfOtherLayouts) {
  simple_positions();
  write_work("sparse", {{"instid", 8}, {"insttype", 8}, {"_type_", 4}, {"_name_", 12},
                        {"_nvalue_", 0}, {"_cvalue_", 8}},
             {{"S1", "bond", "NUM", "notional", "10", ""},
              {"S1", "bond", "CHAR", "currency", ".", "USD"}});
  source("sparseds", "sparse", "sparse");
  book("mixed", "posds sparseds");
  // Simple positions are read back from Simple data sources only: the Sparse one would be
  // lost, so every position is stored.
  EXPECT_EQ(read("mixed", "pf", 0), 0);
  EXPECT_EQ(count(1826), 1);
  EXPECT_EQ(file("pf")->store_flat, 1);
  EXPECT_EQ(ids(read_back("pf")), (std::vector<std::string>{"P1", "P2", "P3", "S1"}));
}

TEST_F(ReadStatement, CountedMessagesStopAtTheLimit) {
  Rows rows;
  for (int i = 0; i < 45; ++i) rows.push_back({"U" + std::to_string(i), "nosuch", "1", "USD"});
  rows.push_back({"B1", "bond", "5", "USD"});
  write_work("unknown", {{"instid", 8}, {"insttype", 8}, {"notional", 0}, {"currency", 3}},
             rows);
  source("unknownds", "unknown", "simple");
  book("book", "unknownds");
  EXPECT_EQ(read("book", "pf"), 1);  // unknown types are errors: nothing is written
  EXPECT_EQ(count(1807), kReadMessageLimit);
  EXPECT_EQ(count(1805), 1);
  EXPECT_EQ(file("pf"), nullptr);
}

TEST_F(ReadStatement, PositionsWhoseCurrencyIsUnknownAreNotWritten) {
  write_work("pos", {{"instid", 8}, {"insttype", 8}, {"notional", 0}, {"currency", 3}},
             {{"P1", "bond", "1", "ZZZ"}, {"P2", "bond", "2", "eur"}, {"P3", "bond", "3", ""}});
  source("posds", "pos", "simple");
  book("book", "posds");
  EXPECT_EQ(read("book", "pf"), 0);
  EXPECT_EQ(count(1717), 1);  // ZZZ is not known
  EXPECT_EQ(count(9512), 1);  // P3's currency is blank
  EXPECT_EQ(count(1707), 2);
  EXPECT_EQ(ids(read_back("pf")), (std::vector<std::string>{"P2"}));
}

TEST_F(ReadStatement, FailedReadLeavesThePreviousFile) {
  simple_positions();
  // A file name that leaves no room for the second partition data set's "_".
  const std::string name(32, 'F');
  ASSERT_EQ(read("book", name), 0);
  write_work("pos", {{"instid", 8}, {"insttype", 8}, {"notional", 0}, {"currency", 3}},
             {{"N1", "bond", "1", "USD"}});
  link_mitigants(name, {{"N1", "P1"}});
  // The partition data sets cannot be created: the READ fails and reads nothing.
  EXPECT_GT(read("book", name), 0);
  EXPECT_EQ(count(1827), 1);
  EXPECT_EQ(count(1802), 1);
  EXPECT_EQ(count(1830), 0);
  ASSERT_NE(file(name), nullptr);
  EXPECT_EQ(file(name)->instruments, 3);
  EXPECT_EQ(ids(read_back(name)), (std::vector<std::string>{"P1", "P2", "P3"}));
  // Partitioned and created, the READ goes through.
  link_mitigants("pf", {{"N1", "P1"}});
  EXPECT_EQ(read("book", "pf"), 0);
  EXPECT_EQ(ids(read_back("pf")), (std::vector<std::string>{"N1"}));
}

TEST_F(ReadStatement, LinkedInstrumentsAreReadBackInOnePartition) {
  write_work("pos", {{"instid", 8}, {"insttype", 8}, {"notional", 0}, {"currency", 3}},
             {{"P1", "bond", "100", "USD"}, {"P2", "bond", "200", "EUR"},
              {"P3", "bond", "300", "USD"}, {"P4", "bond", "400", "USD"}});
  source("posds", "pos", "simple");
  book("book", "posds");
  // P3 secures P1 (named in lower case); P2 and P4 are linked to nothing.
  link_mitigants("pf", {{"P1", "p3"}});
  for (int full : {1, 0}) {
    ASSERT_EQ(read("book", "pf", full), 0) << full;
    RSKTRA h{};
    NameHead n = testing::text("pf");
    ASSERT_EQ(rskmem0(con), 0);
    ASSERT_EQ(rskmem1(con), 0);
    ASSERT_EQ(rsktrao(con, &h, &n, 'I'), 0);
    std::vector<int> partitions;
    RSKCLS* type = nullptr;
    while (rsktra1(con, &h, &type) == 0) partitions.push_back(h.partition);
    rsktrac(con, &h);
    rskmemf(con);
    EXPECT_EQ(partitions, (std::vector<int>{1, 2, 1, 3})) << full;
    EXPECT_EQ(count(1827), 0);
  }
}

// Trailing blanks and zero bytes go, eight at a time where they can; any other byte stays,
// the bytes that differ from a blank by one bit among them.
TEST(TextLength, TrailingBlanksAndZeroBytesGo) {
  struct Case {
    std::string text;
    int length;
  } cases[] = {
      {"", 0},
      {"        ", 0},
      {std::string(20, '\0'), 0},
      {"AB" + std::string(30, ' '), 2},
      {"AB" + std::string(5, ' ') + std::string(9, '\0') + "  ", 2},
      {"A" + std::string(15, ' ') + "B", 17},
      {"A" + std::string(15, ' ') + "B" + std::string(8, ' '), 17},
      {std::string(16, ' ') + "\x60" + std::string(7, ' '), 17},
      {std::string(9, ' ') + "\xA0" + std::string(14, ' '), 10},
      {std::string(3, ' ') + "\x01" + std::string(16, '\0'), 4},
      {"  X     ", 3},
  };
  for (const Case& c : cases)
    EXPECT_EQ(text_length(c.text.data(), static_cast<int>(c.text.size())), c.length)
        << "[" << c.text << "]";
}

}  // namespace
}  // namespace qor
