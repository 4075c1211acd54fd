// Instrument-type data sets: writing every type and reading it back reproduces descriptions,
// bases, value records, declarations, defaults and actions; groups need only be consecutive;
// the optional value columns may be missing; the read types are saved in the environment.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "records/rskcmp.h"
#include "engine/context_blocks.h"
#include "engine/instrument_types.h"
#include "engine/system_variables.h"
#include "engine/value_nodes.h"
#include "host/dataset.h"
#include "host/library.h"
#include "host/missing.h"
#include "tests/unit/engine/engine_context.h"
#include "tests/unit/engine/variable_builder.h"

namespace qor {
namespace {

using testing::count_message;
using testing::define;
using testing::text;

// A type as the data set gives it back, for comparisons.
struct TypeImage {
  std::string name, description, base;
  int cash_flows, quadratic;
  std::vector<std::string> vars, defaults, inputs;
  std::string price;
  // The defaulted comparison covers every field, including the order inside the vectors, so a
  // field added here becomes part of the round-trip check by itself.
  bool operator==(const TypeImage&) const = default;
};

// A head without text has a null pointer, which becomes an empty string here.
std::string str(const NameHead& n) { return n.text ? std::string(n.text, n.length) : ""; }

TypeImage image(const RSKCLS* t) {
  // The values are matched to the fields by position, so this list must follow the declaration
  // order of TypeImage. The three empty braces are the vectors that the loops below fill.
  TypeImage i{str(t->name),
              str(t->properties.description),
              str(t->base_name),
              t->cash_flows,
              t->quadratic,
              {},
              {},
              {},
              t->price.set ? str(t->price.method) : ""};
  for (const NameListNode* d = t->declared_head; d; d = d->next) i.vars.push_back(str(d->name));
  // Defaults are chained through link, unlike the other lists, which use next. Each becomes one
  // string, so 100 for Notional reads "Notional=100.000000", since std::to_string writes six
  // decimals.
  for (const RSKVAL* v = t->defaults_head; v; v = v->link)
    i.defaults.push_back(
        str(v->name) + "=" +
        (v->value_type == kValueNumeric ? std::to_string(v->number) : str(v->text)));
  for (int k = 0; k < t->input_count; ++k) i.inputs.push_back(str(t->inputs[k].method));
  return i;
}

class TypeDataTest : public testing::EnvironmentTest {
 protected:
  void SetUp() override {
    // The base class has to set up the environment first, because the calls below work on con.
    EnvironmentTest::SetUp();
    ASSERT_EQ(rskvar1(con), 0);
    // The types declare these variables by name, so they are defined before any test makes a type.
    for (const char* n : {"Notional", "Rate", "Code"})
      ASSERT_EQ(define(con, {.name = n, .kind = kKindInstrument, .role = 201}), 0);
  }
  void TearDown() override { rskecmp(con); }

  RSKCLS* type(const char* name, const char* base, const char* description, int cash_flows,
               int quadratic) {
    NameHead n = text(name), b = text(base), d = text(description);
    RSKCLS* t = nullptr;
    EXPECT_EQ(rskclsd(con, &t, &n, &b, &d, cash_flows, quadratic, con->environment), 0);
    return t;
  }
  void declare(RSKCLS* t, const char* var) {
    NameHead n = text(var);
    EXPECT_EQ(rskclsv(con, t, &n), 0);
  }
  std::vector<TypeImage> images() {
    std::vector<TypeImage> out;
    for (auto* t = static_cast<RSKCLS*>(con->instrument_block->types_head); t; t = t->next)
      out.push_back(image(t));
    // The list order after reading need not be the order of creation, so images are compared
    // sorted by name. The comparison is by character code, which puts "Alpha" before "zeta".
    std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.name < b.name; });
    return out;
  }
  // The loop takes the head afresh each time, because a freed type's next pointer must not be
  // followed. It ends because rskclsf unlinks the type it frees.
  void delete_all() {
    while (auto* t = static_cast<RSKCLS*>(con->instrument_block->types_head)) rskclsf(con, t);
  }

  // Writes rows (INSTTYPE, TYPE, CONTENT[, CVALUE, NVALUE]) into WORK.<member>.
  void write_rows(const char* member, bool with_values,
                  const std::vector<std::vector<std::string>>& rows) {
    XOOPENREQ r{};
    // Library and member type are fixed fields of eight characters, filled with blanks and not
    // ended by a NUL. The member name carries its own length instead.
    std::memset(r.libref, ' ', 8);
    std::memcpy(r.libref, "WORK", 4);
    std::memset(r.memtype, ' ', 8);
    std::memcpy(r.member, member, std::strlen(member));
    r.member_length = static_cast<int>(std::strlen(member));
    r.mode = kXoModeOutput;
    XODS* h = nullptr;
    ASSERT_EQ(xoopen(&h, &r), 0);
    // The columns are bound to the addresses of these buffers. Each row is written by changing
    // their contents and calling xyvput, so they must stay in place until the last row is out.
    char insttype[32], item[10], content[256], cvalue[256];
    double nvalue = 0;
    XVPUT* list = nullptr;
    // The count is 3 or 5 and the loop below stops at the same number, so the two value columns
    // have to stay last in the table.
    ASSERT_EQ(xvputi(h, with_values ? 5 : 3, &list), 0);
    struct Col {
      const char* name;
      int type;
      void* buf;
      int len;
    } cols[] = {{"INSTTYPE", kXoCharacter, insttype, 32},
                {"TYPE", kXoCharacter, item, 10},
                {"CONTENT", kXoCharacter, content, 256},
                {"CVALUE", kXoCharacter, cvalue, 256},
                {"NVALUE", kXoNumeric, &nvalue, 8}};
    for (int i = 0; i < (with_values ? 5 : 3); ++i) {
      XVDESC d;
      ASSERT_EQ(xvnamei(&d, cols[i].name, static_cast<int>(std::strlen(cols[i].name)), cols[i].type,
                        cols[i].len),
                0);
      ASSERT_EQ(xvputd(list, &d, cols[i].buf), 0);
    }
    ASSERT_EQ(xvpute(list), 0);
    // Pads with blanks up to the column width and cuts a longer text there, leaving no terminator.
    auto put = [](char* f, int room, const std::string& s) {
      std::memset(f, ' ', room);
      std::memcpy(f, s.data(), std::min<int>(room, static_cast<int>(s.size())));
    };
    for (const auto& row : rows) {
      put(insttype, 32, row[0]);
      put(item, 10, row[1]);
      put(content, 256, row[2]);
      put(cvalue, 256, row.size() > 3 ? row[3] : "");
      // A row with fewer than five fields gets a missing number. A fifth field goes through
      // std::stod, which throws if it does not start with a number.
      nvalue = row.size() > 4 ? std::stod(row[4]) : missing_value();
      ASSERT_EQ(xyvput(list, kXyvputAdd), 0);
    }
    ASSERT_EQ(xoclose(h, 0), 0);
  }
};

TEST_F(TypeDataTest, WritingAndReadingBackReproducesEveryType) {
  RSKCLS* bond = type("Bond", "", "Plain bond", 0, 0);
  declare(bond, "Notional");
  declare(bond, "Currency");
  NameHead notional = text("Notional"), cur = text("Currency");
  // One numeric and one character default are set, so that both value columns are used on the way
  // out and back.
  EXPECT_EQ(rskdflt(con, bond, &notional, 100, nullptr, 0, 1), 0);
  EXPECT_EQ(rskdflt(con, bond, &cur, 0, "EUR", 3, 2), 0);
  // Two input actions are given because their order has to survive as well.
  for (const char* m : {"Prep1", "Prep2"}) {
    NameHead n = text(m);
    EXPECT_EQ(rskactd(con, bond, kActionInput, &n), 0);
  }
  NameHead px = text("BondPrice");
  EXPECT_EQ(rskactd(con, bond, kActionPrice, &px), 0);
  // The base is given by name, and only Rate is declared on the type itself.
  RSKCLS* callable = type("Callable", "Bond", "", 0, 0);
  declare(callable, "Rate");
  RSKCLS* quad = type("Quad", "", "Delta-gamma", 0, 1);
  declare(quad, "Rate");
  declare(quad, "Currency");
  RSKCLS* flows = type("Flows", "", "Cash flows", 1, 0);
  declare(flows, "Notional");
  // Run before the images are taken, because it gives Quad, which has no price action of its own,
  // the built-in method. Sorted by name, Quad is last of the four, at index 3.
  ASSERT_EQ(rskclbi(con), 0);
  std::vector<TypeImage> before = images();
  ASSERT_EQ(before.size(), 4u);
  EXPECT_EQ(before[3].price, "*Delta-Gamma*");

  NameHead work = text("WORK"), member = text("types");
  ASSERT_EQ(rskclsw(con, &work, &member, &member), 0);
  // All types are removed first, so whatever is compared after reading can only come from the data
  // set.
  delete_all();
  ASSERT_EQ(con->instrument_block->types_count, 0);
  platform::clear_message_events();
  ASSERT_EQ(rskclsr(con, &work, &member), 0);
  EXPECT_EQ(count_message(598, 1083), 1);
  // Compared before rskclbi runs again, so even the built-in price name must have come back from
  // the data. The second run then has to recognise it as built in and not as a method to look up.
  EXPECT_EQ(images(), before);
  ASSERT_EQ(rskclbi(con), 0);
  NameHead q = text("Quad");
  EXPECT_EQ(rskcls(con, &q)->price.check_state, kActionBuiltin);

  // The read types are saved in the current environment's catalog.
  RSKENV* env = con->environment;
  XLHANDLE* cat = nullptr;
  // The catalog is opened separately for input, so the check sees what was really stored and not
  // the types in memory.
  ASSERT_EQ(xlopen(env->libref, env->catalog, env->catalog_length, kXlInput, &cat), 0);
  EXPECT_EQ(xlmfind(cat, "Bond", 4, "RISK1"), 0);
  EXPECT_EQ(xlmfind(cat, "Flows", 5, "RISK1"), 0);
  xlclose(cat);
}

TEST_F(TypeDataTest, GroupsNeedOnlyBeConsecutiveAndValueColumnsMayBeMissing) {
  // The groups are out of name order, the row types mix upper and lower case, and one row has an
  // unknown type. None of this may make the read fail.
  write_rows("loose", false,
             {{"zeta", "LABEL", "Last by name, first in the data"},
              {"zeta", "var", "Notional"},
              {"zeta", "DEFAULTN", "Notional"},
              {"Alpha", "DESC", "Second"},
              {"Alpha", "VARIABLE", "Rate"},
              {"Alpha", "valrecord", "cashflows"},
              {"Alpha", "COMMENT", "ignored"}});
  NameHead work = text("WORK"), member = text("loose");
  ASSERT_EQ(rskclsr(con, &work, &member), 0);
  std::vector<TypeImage> got = images();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].name, "Alpha");
  EXPECT_EQ(got[0].description, "Second");
  EXPECT_EQ(got[0].vars, std::vector<std::string>{"Rate"});
  // The "valrecord" row with the content "cashflows" is what sets this flag.
  EXPECT_EQ(got[0].cash_flows, 1);
  EXPECT_EQ(got[1].name, "zeta");
  ASSERT_EQ(got[1].defaults.size(), 1u);
  NameHead z = text("zeta");
  EXPECT_TRUE(std::isnan(rskcls(con, &z)->defaults_head->number));  // no NVALUE column: missing
}

TEST_F(TypeDataTest, FailuresAreReportedPerRowAndPerDataSet) {
  // Each case holds a single bad row and the number of the one message it must cause. The second
  // gives Code a default of 50 characters, more than the variable takes.
  struct Case {
    const char* what;
    std::vector<std::vector<std::string>> rows;
    int message;
  } cases[] = {
      {"an unknown action", {{"T1", "TRANS", "SomeMethod"}}, 1079},
      {"a default too long", {{"T2", "DEFAULTC", "Code", std::string(50, 'x'), "0"}}, 1078},
  };
  NameHead work = text("WORK");
  for (const auto& c : cases) {
    platform::clear_message_events();
    // The same member is opened for output in each round, so it holds only the rows of the current
    // case.
    write_rows("bad", true, c.rows);
    NameHead member = text("bad");
    EXPECT_EQ(rskclsr(con, &work, &member), 1) << c.what;
    EXPECT_EQ(count_message(598, c.message), 1) << c.what;
  }
  platform::clear_message_events();
  NameHead none = text("nosuch");
  EXPECT_EQ(rskclsr(con, &work, &none), 1);
  EXPECT_EQ(count_message(598, 1001), 1);
  write_rows("nocontent", false, {{"T", "VAR", "Rate"}});
  // A data set without a required column is refused before any type is defined.
  XOOPENREQ r{};
  std::memset(r.libref, ' ', 8);
  std::memcpy(r.libref, "WORK", 4);
  std::memset(r.memtype, ' ', 8);
  std::memcpy(r.member, "short", 5);
  r.member_length = 5;
  r.mode = kXoModeOutput;
  XODS* h = nullptr;
  ASSERT_EQ(xoopen(&h, &r), 0);
  // Bound but never filled: no row is written, because the columns alone decide whether the data
  // set is refused.
  char insttype[32];
  XVPUT* list = nullptr;
  ASSERT_EQ(xvputi(h, 1, &list), 0);
  XVDESC d;
  ASSERT_EQ(xvnamei(&d, "INSTTYPE", 8, kXoCharacter, 32), 0);
  ASSERT_EQ(xvputd(list, &d, insttype), 0);
  ASSERT_EQ(xvpute(list), 0);
  ASSERT_EQ(xoclose(h, 0), 0);
  platform::clear_message_events();
  NameHead short_member = text("short");
  // Counted just before the read instead of assumed to be 0, since the cases above may have left
  // types behind.
  int types_before = con->instrument_block->types_count;
  EXPECT_EQ(rskclsr(con, &work, &short_member), 1);
  EXPECT_EQ(count_message(598, 1002), 1);
  EXPECT_EQ(con->instrument_block->types_count, types_before);
}

TEST_F(TypeDataTest, ReadingStopsAfterTwentyFailedTypes) {
  std::vector<std::vector<std::string>> rows;
  // Every type gets a name of its own and one row with an unknown action, so each of the 25 groups
  // fails exactly once.
  for (int i = 0; i < 25; ++i) rows.push_back({"T" + std::to_string(i), "TRANS", "M"});
  write_rows("many", false, rows);
  NameHead work = text("WORK"), member = text("many");
  EXPECT_EQ(rskclsr(con, &work, &member), 1);
  EXPECT_EQ(count_message(598, 1098), 1);
  // T0 to T19 are reported one by one. The read then stops with message 1098, and T20 to T24 cause
  // no message of their own.
  EXPECT_EQ(count_message(598, 1079), 20);
}

}  // namespace
}  // namespace qor
