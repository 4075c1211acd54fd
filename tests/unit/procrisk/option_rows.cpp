// The engine side of the option-range tests: a fresh run context's option tables and setter.
#include "tests/unit/procrisk/option_rows.h"

#include "engine/options.h"
#include "tests/unit/engine/engine_context.h"

namespace qor::testing {

// Builds a new EngineContext for each call and copies what the tests need into plain values, so
// nothing returned points into a context that is already destroyed.
std::vector<OptionRowView> engine_option_rows() {
  EngineContext ctx;
  std::vector<OptionRowView> rows;
  for (const CodeTable<OptionEntry>* t :
       {&ctx.con->codes.analysis_options, &ctx.con->codes.output_options,
        &ctx.con->codes.system_options})
    for (int i = 1; i < t->accepted; ++i) {
      // Entry 0 is the placeholder, so rows start at 1, and the keyword is copied by its stored
      // length.
      const OptionEntry& e = t->entries[i];
      rows.push_back({std::string(e.keyword, e.keyword_length), e.code, e.type, e.lower, e.upper});
    }
  return rows;
}

// Passes the value in both integer and real form, then reads both back. The real one is returned
// only if a row of the analysis or system table has this code and type kOptReal; otherwise the
// integer is.
double value_after_setting(int code, double given) {
  EngineContext ctx;
  // Works on a copy, leaving the context's own record as it was.
  OptionRecord r = ctx.con->options->records[0];
  rebind_option_names(&r);
  EXPECT_EQ(rskopts(ctx.con, code, &r, static_cast<long>(given), given, nullptr, 0), 0);
  long iv = 0;
  double dv = 0;
  NameHead text{};
  EXPECT_EQ(rskoptg(ctx.con, code, &r, &iv, &dv, &text), 0);
  for (const auto* t : {&ctx.con->codes.analysis_options, &ctx.con->codes.system_options})
    for (int i = 1; i < t->accepted; ++i)
      if (t->entries[i].code == code && t->entries[i].type == kOptReal) return dv;
  return static_cast<double>(iv);
}

std::vector<int> precise_defaults() {
  EngineContext ctx;
  return {ctx.con->options->records[0].precise, ctx.con->options->records[1].precise};
}

}  // namespace qor::testing
