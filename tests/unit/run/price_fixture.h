// A small priced book for the PRICE and GETRATES tests: risk factors Spot and Rate, instrument
// type Opt with variable Strike priced by method OptPx, a portfolio file Book written through
// the portfolio-file writer, a current-values source Cur over data set MD.CUR, and readers of
// the data sets the statements write into library OUTL (output object Prices).
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/context_blocks.h"
#include "engine/instrument_types.h"
#include "engine/market_data_registry.h"
#include "engine/methods.h"
#include "engine/rskcon.h"
#include "engine/run_lists.h"
#include "engine/system_variables.h"
#include "records/env_record.h"
#include "host/dataset.h"
#include "host/missing.h"
#include "platform/kernel/log_sink.h"
#include "records/execution_block.h"
#include "run/portfolio/portfolio_access.h"
#include "engine/portfolio_objects.h"
#include "working/working_memory.h"
#include "tests/unit/data/data_test_util.h"
#include "tests/unit/engine/engine_context.h"
#include "tests/unit/engine/variable_builder.h"

namespace qor::testing {

// Sets up an environment in temporary directories, fills it with a type, a portfolio file and
// market data, and reads back what a statement wrote. A test calls declare() first, because
// write_book() needs the type it stores and the variable Strike; market() then adds the current
// values and leaves the source's name in source_node. Book is written through cells in areas that
// the variables point to just for the writing. column() and messages() then give the results as
// plain numbers to compare. The context holds a pointer to the fixture's exec from SetUp() until
// TearDown().
class PricedBook : public EnvironmentTest {
 protected:
  void SetUp() override {
    EnvironmentTest::SetUp();
    namespace fs = std::filesystem;
    root = fs::path(library.dir()) / "env";
    fs::create_directories(root / "out");
    fs::create_directories(root / "work");
    std::string out = (root / "out").string() + "/";
    rskpnam(con, &con->environment->output_path, out.data(), static_cast<int>(out.size()));
    // The library name is a fixed field of eight characters, so "none" is eight blanks and not an
    // empty string.
    std::memset(con->environment->output_libref, ' ', 8);
    std::string work = (root / "work").string();
    rskpnam(con, &con->work_library_path, work.data(), static_cast<int>(work.size()));
    fs::create_directories(root / "Prices");
    // The directory is made first, and column() later opens the output members through this same
    // library name.
    EXPECT_EQ(platform::assign_libref("OUTL", (root / "Prices").string()), 0);
    con->generic = 1;
    con->no_timer = 1;
    con->exec = &exec;
  }
  void TearDown() override {
    // exec is a member of the fixture and ends with it, so the context must let go of it here.
    con->exec = nullptr;
    platform::clear_libref("OUTL");
  }

  // Declares the variables, the pricing method (its statements) and the type.
  void declare(const std::vector<std::string>& method_lines) {
    // The definitions stand between rskvar1 and rskvar0. Each ASSERT leaves just this helper and
    // not the test that called it, so a failure here is recorded while the caller goes on.
    ASSERT_EQ(rskvar1(con), 0);
    ASSERT_EQ(define(con, {.name = "Strike", .kind = kKindInstrument, .role = 201}), 0);
    ASSERT_EQ(define(con, {.name = "Spot"}), 0);
    ASSERT_EQ(define(con, {.name = "Rate"}), 0);
    NameHead m = text("OptPx");
    RSKOBJF* entry = nullptr;
    ASSERT_EQ(rsktrnd(con, &entry, &m, nullptr, kMethodPrice, nullptr), 0);
    std::string source;
    // Each line ends with a zero byte and the total length counts those bytes: the lines "a;" and
    // "b" become five bytes, passed with a line count of 2.
    for (const auto& l : method_lines) source += l + '\0';
    ASSERT_EQ(rsktrni(con, static_cast<RSKTRN*>(entry->record), source.data(),
                      static_cast<int>(source.size()), static_cast<int>(method_lines.size()), 0,
                      nullptr, 0, 2),
              0);
    NameHead n = text("Opt"), b = text(""), d = text("options");
    RSKCLS* t = nullptr;
    ASSERT_EQ(rskclsd(con, &t, &n, &b, &d, 0, 0, con->environment), 0);
    NameHead v = text("Strike");
    ASSERT_EQ(rskclsv(con, t, &v), 0);
    // The type's pricing action names the method by the same head m that rsktrnd registered, so
    // the method has to exist before this step.
    ASSERT_EQ(rskactd(con, t, kActionPrice, &m), 0);
    ASSERT_EQ(rskclbi(con), 0);
    ASSERT_EQ(rskvar0(con), 0);
    // Stored last, so type stays null when an earlier step has failed.
    type = t;
  }

  // Writes portfolio file Book with one instrument per strike (missing allowed).
  void write_book(const std::vector<double>& strikes) {
    ASSERT_EQ(rskmem0(con), 0);
    // The variables need cells before the loop below, which writes identifier, source and strike
    // straight through their value pointers.
    lay_out_values();
    NameHead n = text("Book"), s = text("Positions");
    RSKOBJF* entry = nullptr;
    ASSERT_EQ(rsktdfd(con, &entry, &n, &s, nullptr, nullptr, nullptr), 0);
    RSKTRA h{};
    h.full = 1;
    ASSERT_EQ(rsktrao(con, &h, &n, 'O'), 0);
    int k = 0;
    for (double strike : strikes) {
      ASSERT_EQ(rsktrai(con, type), 0);
      // Identifiers follow the order of the strikes, starting at OPT1, so a test can match
      // instruments to its input.
      std::string id = "OPT" + std::to_string(++k);
      put_text(con->system_vars[kSysInstID], id.c_str());
      put_text(con->system_vars[kSysInstSource], "WORK.BOOK");
      // Copying the eight bytes keeps the exact bit pattern, so a missing strike stays the same
      // missing value.
      std::memcpy(find_var(con, "Strike")->value, &strike, 8);
      ASSERT_EQ(rsktraw(con, &h, type), 0);
    }
    ASSERT_EQ(rsktriw(con, &h), 0);
    rsktrac(con, &h);
    rskmemf(con);
    // The cells served the writer alone. Clearing the pointers keeps later code from reading the
    // last instrument's values through them.
    for (RSKVAR* v = con->variables_head; v; v = v->next) v->value = nullptr;
  }

  // Data set MD.CUR with one row per Spot value (Rate 0.05) and source Cur over it.
  void market(const std::vector<double>& spots) {
    std::vector<TestRow> rows;
    // Each spot becomes one row, and Rate stays at 0.05 so that Spot is the one factor that
    // varies: {90, 110} gives the rows (90, 0.05) and (110, 0.05).
    for (double s : spots) rows.push_back({{s, 0.05}, {}});
    ASSERT_EQ(write_test_dataset("MD", "CUR", {TestColumn("Spot"), TestColumn("Rate")}, rows), 0);
    NameHead n = text("Cur"), d = text("MD.CUR"), c = text("");
    RSKOBJF* entry = nullptr;
    ASSERT_EQ(rskidsd(con, &entry, &n, nullptr, kMdCurrent, nullptr, &d, &c, nullptr, 0, 0), 0);
    // The node is reset before it is named, so a repeated call leaves a single fresh entry.
    source_node = NameListNode{};
    rskname(con, &source_node.name, "Cur", 3);
  }

  // The numeric column of a data set that a statement wrote (library OUTL), row by row.
  static std::vector<double> column(const std::string& member, const std::string& name) {
    std::vector<double> out;
    int rc = 0;
    XODS* h = open_member("OUTL", member, kXoModeInput, &rc);
    // A member that cannot be opened gives an empty vector, and so does a column that is not
    // found, so a test should check the size before it indexes.
    if (!h) return out;
    int count = 0;
    EXPECT_EQ(xvallvr(h, &count), 0);
    int number = 0;
    for (int i = 1; i <= count; ++i) {
      XVDESC d;
      EXPECT_EQ(xvname(h, i, &d), 0);
      if (same(d.name, name)) number = d.number;
    }
    // Zero means that no variable had the name, in which case no row is read.
    while (number > 0 && xoget(h) == 0) {
      double x = 0;
      EXPECT_EQ(xvget1f(h, number, &x), 0);
      out.push_back(x);
    }
    (void)xoclose(h, 0);
    return out;
  }

  static int messages(int set, int number) {
    int n = 0;
    // The comparison yields 0 or 1, so n grows by one for each event that matches both set and
    // number.
    for (const auto& e : platform::message_events()) n += e.set == set && e.number == number;
    return n;
  }

  TempLibrary library{"MD"};
  std::filesystem::path root;
  RSKEXEC exec{};
  RSKCLS* type = nullptr;
  NameListNode source_node{};
  // Buffers for the variables' cells. Each write_book() adds one and earlier ones are kept, so a
  // pointer into an older buffer stays valid as the list grows.
  std::vector<std::vector<unsigned char>> areas;
  static constexpr const char* kLibref = "OUTL    ";

 private:
  // Compares without regard to case. The casts matter because toupper is undefined for negative
  // character values.
  static bool same(const char* a, const std::string& b) {
    std::string s(a);
    if (s.size() != b.size()) return false;
    for (std::size_t i = 0; i < s.size(); ++i)
      if (std::toupper(static_cast<unsigned char>(s[i])) !=
          std::toupper(static_cast<unsigned char>(b[i])))
        return false;
    return true;
  }
  static void put_text(RSKVAR* v, const char* s) {
    // Falls back to the storage size when no value length is set. Text is padded with blanks to
    // the width, or cut to it: "OPT1" in a width of 8 gets four trailing blanks.
    int width = v->value_length > 0 ? v->value_length : v->storage_size;
    std::memset(v->value, ' ', static_cast<std::size_t>(width));
    std::memcpy(v->value, s, std::min<std::size_t>(std::strlen(s), static_cast<std::size_t>(width)));
  }
  // Every variable gets a cell for the writer.
  void lay_out_values() {
    std::size_t total = 0;
    for (RSKVAR* v = con->variables_head; v; v = v->next) total += cell_size(v);
    // The whole area is allocated before any pointer into it is taken, so the cells do not move.
    areas.emplace_back(total, 0);
    std::size_t at = 0;
    for (RSKVAR* v = con->variables_head; v; v = v->next) {
      // Variables of these two kinds get no cell, though the total above counts them, so the area
      // is never too small.
      if (v->storage_type.code == kStoreQuadratic || v->storage_type.code == kStoreCashFlows)
        continue;
      v->value = areas.back().data() + at;
      at += cell_size(v);
    }
    exec.filter_area = areas.back().data();
  }
  static std::size_t cell_size(const RSKVAR* v) {
    // Allows 16 bytes beyond the value length and rounds up to a multiple of 8, which keeps every
    // cell's offset aligned for a double. A value length of 5 with storage of 8 gives 21, rounded
    // to 24.
    int size =
        std::max({static_cast<int>(v->storage_size), static_cast<int>(v->value_length) + 16, 8});
    return static_cast<std::size_t>((size + 7) / 8 * 8);
  }
};

}  // namespace qor::testing
