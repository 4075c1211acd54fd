// Fuzz driver for the procedure statement parser: for a bounded time, parses mutated steps
// (statements of the demonstration grammar: every option form, data set names with options,
// groups, ranges, literals) and, now and then, writes the parsed records out as the traces
// do. Usage: fuzz_procparse [seconds] [seed]
#include "host/procparse.h"
#include "platform/procparse/option_records.h"
#include "tests/fuzz/fuzz_util.h"
#include "tests/unit/procparse/demo_grammar.h"

using namespace qor;

namespace {

const char* const kSeeds[] = {
    "PROC DEMO DEBUGS NOSEQCHECK DATA=work.trades(where=(x>1)) OUT=res;",
    "ENV NEW=myenv DESC='My environment' AUTOSAVE ID_LENGTH=64;",
    "ENVIRONMENT OPEN=lib.envs INHERIT=();",
    "env save cptyid_length=8 inherit=(a, 'b c' lib.x);",
    "ENV /* a comment */ DESC='it''s' SAVE;",
    "CURRENCY KEEP=(usd eur) DROP=gbp ALL;",
    "FINDFILE 'a/b.txt' TYPE=DATASET;",
    "SUBMIT 'data x; run;' \"proc print; run;\";",
    "TRACE METHODS=ALL STATES=(10, 20) THREAD=3 SUBMITS MCSIM=(LIST PRINT);",
    "trace exec=(price_a price_b) mcsimulation=debug;",
    "INSTDATA bonds FILE=work.bonds FORMAT=SPARSE TYPE=bond VARIABLES=(a = x, b c = y);",
    "DECLARE INSTVARS=(a NUM VAR LABEL='x', b CHAR 8 VAR);",
    "PROJECT p1 FILTER=(A08-A10 b1-b1, c) HORIZON=(1 TO 7 BY 3, 10);",
    "PROJECT p FILTER=(A8-A10) ASOF='01jan2000:10:00:00'dt FORMAT=comma12.2 CUTOFF=.A;",
    "PROJECT q ASOF='10:30't HORIZON=(-2 TO 2 BY 2) CUTOFF=-1.5E2;",
    "PRINT ALL INSTRUMENTS;",
    "RUNQORFILE 'x.qor';",
    "UNITTEST;",
};

}  // namespace

int main(int argc, char** argv) {
  fuzz::Budget budget = fuzz::start("fuzz_procparse", argc, argv);
  std::vector<std::string> c(std::begin(kSeeds), std::end(kSeeds));
  std::mt19937 rng(budget.seed);
  long runs = 0, parsed = 0;
  while (budget.left()) {
    std::string text;
    int n = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < n; ++i) text += c[rng() % c.size()];
    if (rng() % 8) text = fuzz::mutate(text, rng, c, 8000);
    PSCB cb{};
    cb.first_line = 1;
    cb.syntax_trace = rng() % 16 == 0;
    cb.semantic_trace = rng() % 16 == 0;
    ++runs;
    if (xsparse(&demo::kDemoGrammar, text.c_str(), &cb) == 0) ++parsed;
    for (const RSKSTMT* s = cb.statements; s && rng() % 4 == 0; s = s->next)
      platform::procparse::dump_statement(s);
    xsfree(&cb);
    platform::clear_message_events();
  }
  std::printf("fuzz_procparse: %ld steps, %ld parsed without error\n", runs, parsed);
  return 0;
}
