// Fuzz driver for the SQL translator: for a bounded time, mutates queries (seeds and the
// PROC SQL statements of the program tests) and translates them, parses column definitions
// and member names, and now and then runs what translates against a small table. Usage:
// fuzz_sql_translate [seconds] [seed]
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/library/librefs.h"
#include "platform/program/driver.h"
#include "platform/program/member_rows.h"
#include "platform/sql/sql_engine.h"
#include "platform/sql/sql_translate.h"
#include "tests/fuzz/fuzz_util.h"

using namespace qor;
using namespace qor::platform;

namespace {

const char* const kSeeds[] = {
    "select a, b as bb format=8.2 label='B', count(*) from fz.t where a = . and b ne 'x' "
    "group by a having count(*) > 1 order by 1 desc",
    "select distinct t.a, u.* from fz.t t left join fz.t u on t.a = u.a",
    "select * from fz.t outer union corr select b, a from fz.t",
    "select (select max(a) from fz.t) as m, calculated m + 1 as n from fz.t",
    "select a from fz.t where a in (1, 2, .A) and b is missing or b between 'a' and 'z'",
    "values (1, 'a') values (., 'b')",
    "select mean(a), min(a, 2, .), max(b) from fz.t group by b",
    "a num label='A' format=comma10.2, b char(8)",
};

std::vector<std::string> corpus() {
  std::vector<std::string> c(std::begin(kSeeds), std::end(kSeeds));
  for (std::string& st : fuzz::program_test_statements("SQL")) c.push_back(std::move(st));
  return c;
}

int make_table() {
  MemberRows d;
  data::Column a, b;
  a.name = "A";
  b.name = "B";
  b.type = kXoCharacter;
  b.length = 4;
  d.columns = {a, b};
  d.row_length = data::layout_columns(&d.columns);
  for (int i = 0; i < 5; ++i) {
    std::vector<unsigned char> r(12, ' ');
    double v = i;
    std::memcpy(r.data(), &v, 8);
    r[8] = static_cast<unsigned char>('a' + i);
    d.rows.insert(d.rows.end(), r.begin(), r.end());
    ++d.count;
  }
  return write_member_rows("FZ", "T", d, false);
}

}  // namespace

int main(int argc, char** argv) {
  fuzz::Budget budget = fuzz::start("fuzz_sql_translate", argc, argv);
  fuzz::TempLibrary lib("FZ");
  if (!lib.ok()) return 2;
  if (make_table() != 0) return 2;
  std::vector<std::string> c = corpus();
  std::mt19937 rng(budget.seed);
  long runs = 0, translated = 0;
  while (budget.left()) {
    std::string text = c[rng() % c.size()];
    if (rng() % 8) text = fuzz::mutate(text, rng, c, 4000);
    ++runs;
    sql::Query q;
    std::string error;
    if (sql::translate_query(text, "FZ", &q, &error)) {
      ++translated;
      if (rng() % 8 == 0) {
        sql::Result r;
        // Mutated texts may well fail: the fuzz checks that nothing crashes.
        (void)sql::run_query(text, "FZ", &r);
      }
    }
    std::vector<sql::ColumnDef> defs;
    (void)sql::parse_column_defs(text, &defs, &error);  // any answer will do, as above
    sql::TableRef ref;
    std::size_t used = 0;
    (void)sql::parse_member_name(text, "FZ", &ref, &used);
    clear_message_events();
  }
  std::printf("fuzz_sql_translate: %ld texts, %ld translated\n", runs, translated);
  return 0;
}
