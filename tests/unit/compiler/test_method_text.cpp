// The generated program text of a run: the input, transformation and pricing programs of a
// small instrument type (golden text), that the text compiles and runs, and the action
// statements' edge cases (a method's statements once per session, blocks, linear and
// delta-gamma bodies, trace pairs, long statements, failures that fail the program).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/method_session.h"
#include "compiler/method_text.h"
#include "compiler/resolution.h"
#include "engine/instrument_types.h"
#include "engine/methods.h"
#include "engine/parameter_matrices.h"
#include "engine/rskcon.h"
#include "host/missing.h"
#include "records/execution_block.h"
#include "tests/unit/compiler/compiler_context.h"
#include "tests/unit/engine/variable_builder.h"

namespace qor {
namespace {

using testing::capture_listing;
using testing::count_message;

// The statements a listing echo shows ("%5i  %s"), one a line, without their numbers.
std::string echoed_statements(const std::string& listing) {
  std::istringstream in(listing);
  std::string line, out;
  while (std::getline(in, line)) {
    if (line.size() < 7 || line[4] < '0' || line[4] > '9' || line.compare(5, 2, "  ") != 0)
      continue;
    out += line.substr(7) + "\n";
  }
  return out;
}

// A run with an environment, variables with storage, methods and actions.
struct GeneratedRun : testing::CompilerContext {
  std::deque<double> cells;
  std::deque<RSKACT> own_actions;
  std::vector<RSKACT*> ordered;

  GeneratedRun() { testing::EngineContext::bare_environment(con); }
  ~GeneratedRun() {
    if (RunResolution* r = con->market->resolution) *r = RunResolution{};
  }

  // A numeric variable of a kind with its own storage cell and the attribute bits a method
  // needs to assign it.
  RSKVAR* variable(const char* name, int kind, double value, std::vector<VarBit> bits = {},
                   int role = kRoleVar) {
    RSKVAR* v = nullptr;
    // Instrument and output variables are defined as such; any other kind as a risk factor
    // that then takes the kind.
    bool own = kind == kKindInstrument || kind == kKindOutput;
    int defined_role = kind == kKindInstrument ? 201
                       : kind == kKindOutput   ? kRoleComputed
                                               : kRoleVar;
    EXPECT_EQ(testing::define(
                  con, {.name = name, .kind = own ? kind : kKindFactor, .role = defined_role}, &v),
              0)
        << name;
    if (!v) return nullptr;
    v->kind = kind;
    if (role != kRoleVar) v->role = role;
    for (VarBit b : bits) set_attr(v, b);
    v->value = &cells.emplace_back(value);
    return v;
  }

  RSKTRN* method(const char* name, char kind, const std::vector<std::string>& lines) {
    NameHead n = testing::text(name);
    RSKOBJF* entry = nullptr;
    EXPECT_EQ(rsktrnd(con, &entry, &n, nullptr, kind, nullptr), 0);
    auto* m = static_cast<RSKTRN*>(entry->record);
    std::string source;
    for (const auto& l : lines) source += l + '\0';
    EXPECT_EQ(rsktrni(con, m, source.data(), static_cast<int>(source.size()),
                      static_cast<int>(lines.size()), 0, nullptr, 0, 2),
              0)
        << name;
    return m;
  }

  RSKACT* action(int type, void* object, int origin = kOriginTransformationSet) {
    RSKACT& a = own_actions.emplace_back();
    std::memset(&a, 0, sizeof a);
    a.type = type;
    a.origin = origin;
    a.object = object;
    return &a;
  }

  RSKCLS* type(const char* name) {
    NameHead n = testing::text(name), b{}, d = testing::text("a type");
    RSKCLS* t = nullptr;
    EXPECT_EQ(rskclsd(con, &t, &n, &b, &d, 0, 0, con->environment), 0);
    t->in_use = 1;
    return t;
  }

  static void set_action(RSKACT& action, int type, void* object, int origin) {
    std::memset(&action, 0, sizeof action);
    action.type = type;
    action.object = object;
    action.origin = origin;
  }
  static void set_input(RSKCLS* t, int i, RSKTRN* method) {
    t->inputs[i].set = 1;
    t->input_count = std::max(t->input_count, i + 1);
    set_action(t->input_actions[i], kActionTypeMethod, method, kActionInput);
  }
  static void set_price(RSKCLS* t, int type, void* object) {
    t->price.set = 1;
    set_action(t->price_action, type, object, kActionPrice);
  }

  RunResolution* resolution() { return run_resolution(con); }

  // The transformation actions in sequence order.
  void order(std::vector<RSKACT*> actions) {
    ordered = std::move(actions);
    resolution()->matrix.ordered = ordered.data();
    resolution()->matrix.numbered = static_cast<int>(ordered.size());
  }
  void projects(RSKACT* head) { resolution()->projects.head = head; }

  // The statements one generator pushes after rskgen0, as echoed to the listing, and the end
  // marker (which the echo leaves out) once the session has taken it; the generator's result
  // into *rc.
  std::string generate(int (*generator)(RSKCON*), int* rc) {
    con->debug_codegen = 1;
    std::string listing = capture_listing([&] {
      ASSERT_EQ(rskgen0(con), 0);
      *rc = generator(con);
    });
    con->debug_codegen = 0;
    std::string text = echoed_statements(listing);
    if (program()->end_of_source && cmpprss(&block()->session, "x = 1;", 0, nullptr, nullptr) > 0)
      text += std::string(kCmpEndMarker) + "\n";
    return text;
  }

  char phase() { return block()->methods ? block()->methods->phase : 0; }

  // Compiles the generated program, switches every block on and runs it once.
  int compile_and_run() {
    if (rskgcmp(con) != 0) return 1;
    rskmact(con, nullptr, kBlockMain, 1, 0);
    return rskrcmp(con, nullptr, 1);
  }
};

// A bond whose input method sets its notional, priced from a spread that a transformation
// widens from a rate; a linear transformation, a project method and a delta-gamma type.
struct BondRun : GeneratedRun {
  RSKVAR *rate, *spread, *notional, *value, *pval;
  RSKTRN *in, *px, *widen, *proj;
  RSKCLS *bond, *quad;
  RSKACT *widen_action, *linear, *proj_action;
  RSKPMX matrix_stand_in{};  // a matrix without rows: its transformation writes nothing

  BondRun() {
    rate = variable("Rate", kKindFactor, 0.03);
    spread = variable("Spread", kKindFactor, 0, {{1, 5}});
    notional = variable("Notional", kKindInstrument, 0, {{1, 6}, {1, 4}});
    value = variable("_Value_", kKindSystem, 0, {{1, 4}});
    pval = variable("PVal", kKindProject, 0, {{1, 4}});
    con->system_vars[kSysValue] = value;
    in = method("BondIn", kMethodInput, {"Notional = 100;"});
    px = method("BondPx", kMethodPrice, {"_Value_ = Notional * (1 - Spread);"});
    widen = method("Widen", kMethodTrans, {"Spread = Rate + 0.01;"});
    proj = method("Proj", kMethodProject, {"PVal = Rate * 2;"});
    bond = type("Bond");
    set_input(bond, 0, in);
    set_price(bond, kActionTypeMethod, px);
    quad = type("Quad");
    set_price(quad, kActionTypeDeltaGamma, nullptr);
    widen_action = action(kActionTypeMethod, widen);
    linear = action(kActionTypeLinear, &matrix_stand_in);
    proj_action = action(kActionTypeMethod, proj, kOriginProject);
    order({widen_action, linear});
    projects(proj_action);
  }
  ~BondRun() { con->system_vars[kSysValue] = nullptr; }
};

TEST(MethodText, TheProgramsOfASmallInstrumentTypeHoldTheirActionsStatements) {
  BondRun run;
  std::string text;
  struct Program {
    const char* title;
    int (*generator)(RSKCON*);
    char phase;
  } programs[] = {
      {"input", &rskgen1, kPhaseInput},
      {"transformation", &rskgen2, kPhaseTransformation},
      {"pricing", &rskgen3, kPhasePricing},
  };
  for (const Program& p : programs) {
    int rc = -1;
    text += std::string("# ") + p.title + "\n" + run.generate(p.generator, &rc);
    EXPECT_EQ(rc, 0) << p.title;
    EXPECT_EQ(run.phase(), p.phase) << p.title;
    EXPECT_EQ(run.block()->methods->action_number, 0);
    EXPECT_EQ(rskgcmp(run.con), 0) << p.title;
  }
  testing::compare_golden("method_text.txt", text, "compiler");
  EXPECT_EQ(count_message(598, 3433), 0);
}

TEST(MethodText, TheInputAndTransformationProgramsRunAndSetTheirVariables) {
  BondRun run;
  int rc = -1;
  run.generate(&rskgen1, &rc);
  ASSERT_EQ(rc, 0);
  ASSERT_EQ(run.compile_and_run(), 0);
  EXPECT_EQ(*static_cast<double*>(run.notional->value), 100);

  run.generate(&rskgen2, &rc);
  ASSERT_EQ(rc, 0);
  ASSERT_EQ(run.compile_and_run(), 0);
  EXPECT_DOUBLE_EQ(*static_cast<double*>(run.spread->value), 0.04);
  EXPECT_DOUBLE_EQ(*static_cast<double*>(run.pval->value), 0.06);
  // The selector is back at 0 once the last action returned.
  EXPECT_EQ(run.block()->methods->action_number, 0);
}

TEST(MethodText, ThePricingProgramPricesOverTheMarketStateAndTheValueRow) {
  BondRun run;
  // Market-state buffer: header words, then Rate and Spread; value row: _Value_, Notional.
  double market[4] = {0, 0, 0.03, 0.04};
  double row[2] = {0, 100};
  run.rate->buffer_offset = 16;
  run.spread->buffer_offset = 24;
  run.value->buffer_offset = 0;
  run.value->slot_state = 2;  // the value row is laid out as a pricing record
  run.value->result_offset = 0;
  run.notional->buffer_offset = 8;
  run.value->value = row;
  // An instrument's input variables keep their fixed address; _Value_ goes through the value
  // row.
  run.notional->value = &row[1];
  RSKEXEC exec{};
  exec.current_area = reinterpret_cast<unsigned char*>(market);
  run.con->exec = &exec;
  int rc = -1;
  run.generate(&rskgen3, &rc);
  ASSERT_EQ(rc, 0);
  ASSERT_EQ(rskgcmp(run.con), 0);
  rskmact(run.con, &run.bond->price_action, kBlockMain, 1, 0);
  ASSERT_EQ(rskrcmp(run.con, nullptr, -1), 0);
  EXPECT_DOUBLE_EQ(row[0], 96);
  market[3] = 0.5;
  ASSERT_EQ(rskrcmp(run.con, nullptr, -1), 0);
  EXPECT_DOUBLE_EQ(row[0], 50);
  run.con->exec = nullptr;
}

TEST(MethodText, TheStaticTraceListsTheActionsAboutToBeGenerated) {
  BondRun run;
  // A third type, not in use: its input action is generated but not listed.
  RSKCLS* idle = run.type("Idle");
  idle->in_use = 0;
  run.set_input(idle, 0, run.in);
  run.con->static_trace.input = run.con->static_trace.price = 1;
  struct Case {
    int (*generator)(RSKCON*);
    int message;
    std::string listed;
  } cases[] = {
      {&rskgen1, 2219, "   1. Method BondIn\n"},
      {&rskgen3, 2218, "   1. Method BondPx\n   2. Quadratic valuation"},
  };
  for (const Case& c : cases) {
    platform::clear_message_events();
    std::string listing = capture_listing([&] {
      ASSERT_EQ(rskgen0(run.con), 0);
      EXPECT_EQ(c.generator(run.con), 0);
    });
    EXPECT_EQ(count_message(598, c.message), 1);
    EXPECT_NE(listing.find(c.listed), std::string::npos) << listing;
  }
  // Without actions the list says so.
  GeneratedRun empty;
  empty.con->static_trace.input = 1;
  std::string listing = capture_listing([&] {
    ASSERT_EQ(rskgen0(empty.con), 0);
    EXPECT_EQ(rskgen1(empty.con), 0);
  });
  EXPECT_NE(listing.find("  *** none ***"), std::string::npos) << listing;
}

TEST(MethodText, AnEmptyRunGeneratesOnlyTheEndOfTheProgram) {
  GeneratedRun run;
  // The pricing program binds the instrument's value.
  run.con->system_vars[kSysValue] = run.variable("_Value_", kKindSystem, 0);
  for (auto generator : {&rskgen1, &rskgen2, &rskgen3}) {
    int rc = -1;
    EXPECT_EQ(run.generate(generator, &rc), "_RSKLBL_: ;\n;_q_U_i_T_;\n");
    EXPECT_EQ(rc, 0) << (generator == &rskgen1 ? 1 : generator == &rskgen2 ? 2 : 3);
    EXPECT_EQ(rskgcmp(run.con), 0);
    // The selector is declared and bound to the session's action number.
    CMPSYM* selector = cmpsyms(kActionSelector, 8, run.program());
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(selector->data, &run.block()->methods->action_number);
  }
  run.con->system_vars[kSysValue] = nullptr;
}

TEST(MethodText, ATypeNotInUseHasInputActionsButNoPricingAction) {
  BondRun run;
  run.bond->in_use = 0;
  int rc = -1;
  std::string input = run.generate(&rskgen1, &rc);
  EXPECT_NE(input.find("runmethod BondIn;"), std::string::npos) << input;
  std::string pricing = run.generate(&rskgen3, &rc);
  EXPECT_EQ(pricing.find("BondPx"), std::string::npos) << pricing;
  EXPECT_NE(pricing.find("_DGVAL"), std::string::npos) << pricing;
}

TEST(ActionText, TwoActionsOfOneMethodShareItsStatementsOnce) {
  GeneratedRun run;
  RSKVAR* x = run.variable("X", kKindFactor, 1, {{1, 5}});
  RSKTRN* twice = run.method("Twice", kMethodTrans, {"X = X * 2;"});
  RSKACT* a = run.action(kActionTypeMethod, twice);
  RSKACT* b = run.action(kActionTypeMethod, twice);
  run.order({a, b});
  int rc = -1;
  std::string text = run.generate(&rskgen2, &rc);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(text,
            "method Twice kind=trans;\nX = X * 2;\nendmethod;\n"
            "_ACT1_MAIN: ;\n_RSKACT_ = 1;\nrunmethod Twice;\n_RSKACT_ = 0;\nreturn;\n"
            "_ACT2_MAIN: ;\n_RSKACT_ = 2;\nrunmethod Twice;\n_RSKACT_ = 0;\nreturn;\n"
            "_RSKLBL_: ;\n;_q_U_i_T_;\n");
  EXPECT_EQ(a->first_line, 2);
  EXPECT_EQ(a->last_line, 2);
  ASSERT_EQ(run.compile_and_run(), 0);
  EXPECT_EQ(*static_cast<double*>(x->value), 4);
}

TEST(ActionText, BodiesByActionTypeAndTracePairs) {
  struct Body {
    const char* what;
    int type;
    int exec;  // TRACE EXEC setting: 1 all, 2 none
    std::vector<std::string> want;
  } cases[] = {
      {"linear transformation",
       kActionTypeLinear,
       2,
       {"_ACT1_MAIN: ;", "_RSKACT_ = 1;", "call _LINTRANS(0);", "_RSKACT_ = 0;", "return;"}},
      {"delta-gamma",
       kActionTypeDeltaGamma,
       2,
       {"_ACT1_MAIN: ;", "_RSKACT_ = 1;", "_Value_ = _DGVAL(0, 1);", "_RSKACT_ = 0;", "return;"}},
      {"delta-gamma traced",
       kActionTypeDeltaGamma,
       1,
       {"_ACT1_MAIN: ;", "_RSKACT_ = 1;", "call _TRACE( 'ON',  'BRIEF', 1, 'MAIN' );",
        "call _TRACE( 'ON',  'BRIEF', 1, 'MAIN' );", "_Value_ = _DGVAL(0, 1);",
        "call _TRACE( 'OFF', 'BRIEF', 1, 'MAIN' );", "call _TRACE( 'OFF', 'BRIEF', 1, 'MAIN' );",
        "_RSKACT_ = 0;", "return;"}},
  };
  for (const Body& c : cases) {
    GeneratedRun run;
    RSKVAR* value = run.variable("_Value_", kKindSystem, 0);
    run.con->system_vars[kSysValue] = value;
    run.con->run_trace.exec = static_cast<unsigned char>(c.exec);
    double matrix = 0;
    run.order({run.action(c.type, c.type == kActionTypeLinear ? &matrix : nullptr)});
    int rc = -1;
    std::string want = "";
    for (const auto& s : c.want) want += s + "\n";
    EXPECT_EQ(run.generate(&rskgen2, &rc), want + "_RSKLBL_: ;\n;_q_U_i_T_;\n") << c.what;
    EXPECT_EQ(rc, 0) << c.what;
    EXPECT_EQ(rskgcmp(run.con), 0) << c.what;
    run.con->system_vars[kSysValue] = nullptr;
  }
}

TEST(ActionText, AMethodWithBlocksGetsALabelPerBlockInTypeOrder) {
  GeneratedRun run;
  RSKVAR* n = run.variable("N", kKindProject, 0, {{1, 4}});
  // A stored text with its own METHOD statement; TERM comes first in the method, and the
  // labels are renumbered INIT, TERM.
  RSKTRN* blocks =
      run.method("Blocks", kMethodProject,
                 {"method Blocks kind=project;", "beginblock term;", "N = N * 10 + 2;", "endblock;",
                  "beginblock init;", "N = N * 10 + 1;", "endblock;", "endmethod;"});
  RSKACT* a = run.action(kActionTypeMethod, blocks);
  run.projects(a);
  int rc = -1;
  std::string text = run.generate(&rskgen2, &rc);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(text.find("method Blocks kind=project;"), 0u) << text;
  EXPECT_NE(text.find("_ACT1_TERM: ;\n_RSKACT_ = 1;\nrunmethod Blocks TERM;\n_RSKACT_ = 0;\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("_ACT1_INIT: ;\n_RSKACT_ = 1;\nrunmethod Blocks INIT;\n"), std::string::npos)
      << text;
  EXPECT_EQ(text.find("MAIN"), std::string::npos) << text;
  EXPECT_EQ(a->labels[kBlockInit], 1);
  EXPECT_EQ(a->labels[kBlockTerm], 2);
  EXPECT_EQ(a->labels[kBlockMain], 0);
  ASSERT_EQ(rskgcmp(run.con), 0);
  // INIT first, then TERM, as the jump table lists them.
  rskmact(run.con, a, kBlockInit, 1, 0);
  rskmact(run.con, a, kBlockTerm, 1, 0);
  ASSERT_EQ(rskrcmp(run.con, nullptr, 1), 0);
  EXPECT_EQ(*static_cast<double*>(n->value), 12);
}

TEST(ActionText, AStatementLongerThanTheOldBufferIsPushedWhole) {
  GeneratedRun run;
  RSKVAR* x = run.variable("X", kKindFactor, 0, {{1, 5}});
  std::string sum = "X = 0";
  for (int i = 0; i < 150; ++i) sum += " + 1";
  sum += ";";
  ASSERT_GT(sum.size(), 256u);
  RSKVAR* traced = run.variable("A_RATHER_LONG_VARIABLE_NAME_OF32", kKindFactor, 0, {{1, 5}});
  std::string long_method(32, 'M');
  RSKTRN* m =
      run.method(long_method.c_str(), kMethodTrans, {sum, "A_RATHER_LONG_VARIABLE_NAME_OF32 = X;"});
  traced->res_traced = 1;  // named by TRACE VARLST
  run.con->run_trace.exec = 2;
  run.order({run.action(kActionTypeMethod, m)});
  int rc = -1;
  std::string text = run.generate(&rskgen2, &rc);
  ASSERT_EQ(rc, 0);
  EXPECT_NE(text.find("if _TRACECHECK(1) then put 'After Method " + long_method +
                      " ' A_RATHER_LONG_VARIABLE_NAME_OF32=;"),
            std::string::npos)
      << text;
  ASSERT_EQ(run.compile_and_run(), 0);
  EXPECT_EQ(*static_cast<double*>(x->value), 150);
  EXPECT_EQ(*static_cast<double*>(traced->value), 150);
}

TEST(ActionText, AnErrorNamesThePhaseTheMethodAndItsLine) {
  GeneratedRun run;
  RSKVAR* x = run.variable("X", kKindFactor, 0, {{1, 5}});
  RSKTRN* first = run.method("First", kMethodTrans, {"X = 1;"});
  RSKTRN* bad = run.method("Bad", kMethodTrans, {"array a[2];", "i = 3;", "a[i] = X;"});
  RSKACT* bad_action = run.action(kActionTypeMethod, bad);
  run.order({run.action(kActionTypeMethod, first), bad_action});
  int rc = -1;
  run.generate(&rskgen2, &rc);
  ASSERT_EQ(rc, 0);
  // Program lines 1-8 hold First and its action; Bad's statement lines are 10 to 12.
  EXPECT_EQ(bad_action->first_line, 10);
  EXPECT_EQ(bad_action->last_line, 12);
  std::string log = testing::capture_log([&] { EXPECT_NE(run.compile_and_run(), 0); });
  EXPECT_EQ(*static_cast<double*>(x->value), 1);
  EXPECT_NE(log.find("at line 12"), std::string::npos) << log;
  // While Bad runs, an error at program line 12 is the method's third line.
  run.block()->methods->action_number = bad_action->number;
  CMPERR error{12, 1, nullptr, 0, 1};
  log = testing::capture_log([&] { cmpErrCallback(&error, &run.block()->session); });
  EXPECT_NE(log.find("The error is in RFT method Bad, line 3 of the method."), std::string::npos)
      << log;
}

TEST(ActionText, FailuresFailTheProgram) {
  struct Failure {
    const char* what;
    int want;  // the generator's result
  } cases[] = {
      {"a project method whose statements are refused", 1},
      {"an action of an unknown type", 99},
  };
  for (const Failure& c : cases) {
    GeneratedRun run;
    if (c.want == 1) {
      RSKTRN* bad = run.method("Bad", kMethodProject, {"y = 1;"});
      // The stored text breaks after the method was checked.
      static char broken[] = "y = (1;";
      bad->lines[0].text = broken;
      bad->lines[0].length = static_cast<std::int16_t>(std::strlen(broken));
      run.projects(run.action(kActionTypeMethod, bad, kOriginProject));
    } else {
      run.order({run.action(7, nullptr)});
    }
    int rc = -1;
    testing::capture_log([&] { run.generate(&rskgen2, &rc); });
    EXPECT_EQ(rc, c.want) << c.what;
  }
}

TEST(MethodText, TheExposureValueMarksTheVariablesItDependsOn) {
  GeneratedRun run;
  RSKVAR* amount = run.variable("Amount", kKindOutput, 0, {}, 2);
  RSKVAR* rate = run.variable("Rate", kKindFactor, 0);
  ASSERT_EQ(rskgen0(run.con), 0);
  ASSERT_EQ(run.push("t = Amount * 2;"), 0);
  ASSERT_EQ(run.push("exposure.value = t + Rate;"), 0);
  ASSERT_EQ(end_program_source(run.block()), 0);
  ASSERT_EQ(getOutVarDeps(run.con, run.block()), 0);
  EXPECT_EQ(amount->exposure_input, 1);  // through t
  EXPECT_EQ(rate->exposure_input, 0);    // not of role 2

  // A session in error builds no dependencies.
  ASSERT_EQ(rskgen0(run.con), 0);
  testing::capture_log([&] { EXPECT_GT(run.push("x = (1;"), 0); });
  ASSERT_EQ(end_program_source(run.block()), 0);
  std::string log =
      testing::capture_log([&] { EXPECT_EQ(getOutVarDeps(run.con, run.block()), 1); });
  EXPECT_NE(log.find("Cannot build dependency for output variables."), std::string::npos);
}

}  // namespace
}  // namespace qor
