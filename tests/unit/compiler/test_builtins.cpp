// The engine's built-ins in a compile session: every check refuses the forms it must with its
// message, accepted calls mark their arguments, set the usage bits and prepare one work record
// or matrix header per program copy; _TRACE, _TRACECHECK, _RESET and _ARRU at run time.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "compiler/builtins.h"
#include "engine/parameter_matrices.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "platform/compsession/vector139_state.h"
#include "records/execution_block.h"
#include "working/cashflows.h"
#include "tests/unit/compiler/compiler_context.h"
#include "tests/unit/engine/variable_builder.h"

namespace qor {
namespace {

using testing::count_message;

// A compile context with the engine variables the built-ins name: parameter matrices W (2 x 2)
// and R (2 x 3), risk factors IRC (interest rate), FXR (FX) and SPOT, references CREF (array)
// and PREF (parameter), output variables OUTA (array) and NPV.
struct Builtins : testing::CompilerContext {
  RSKEXEC exec{};
  RSKPMX square{}, oblong{};

  Builtins() {
    exec.worker_count = 2;
    exec.per_worker = 1;
    con->exec = &exec;
    square.rows.count = square.cols.count = 2;
    oblong.rows.count = 2;
    oblong.cols.count = 3;
    variable("W", kKindParameterMatrix, kTypeParameter)->value = &square;
    variable("R", kKindParameterMatrix, kTypeParameter)->value = &oblong;
    variable("IRC", kKindFactor, kTypeNum)->role = kRoleIr;
    variable("FXR", kKindFactor, kTypeNum)->role = kRoleFxRole;
    variable("SPOT", kKindFactor, kTypeNum);
    variable("CREF", kKindReference, kTypeArray);
    variable("PREF", kKindReference, kTypeParameter);
    variable("OUTA", kKindOutput, kTypeArray);
    variable("NPV", kKindOutput, kTypeNum);
    EXPECT_EQ(rskicmp(0, 0, con, 1), 0);
  }
  ~Builtins() { con->exec = nullptr; }
  RSKVAR* variable(const char* name, int kind, int type) {
    RSKVAR* v = nullptr;
    EXPECT_EQ(testing::define(con, {.name = name}, &v), 0) << name;
    v->kind = kind;
    v->data_type = type;
    return v;
  }
  CMPSYM* symbol(const char* name) {
    return cmpsyms(name, static_cast<int>(std::strlen(name)), program());
  }
  // The call-site block a check left for the only call of a built-in.
  void* site(const char* name) {
    for (auto& f : cmp_state(program())->installs)
      if (f->name == name && f->sites.size() == 1) return f->sites[0];
    return nullptr;
  }
};

struct Refusal {
  const char* text;
  int set, number;
  char method_kind = 0;  // the statement stands in a method of this kind
};

TEST(Builtins, ChecksRefuseWhatTheyMustWithTheirMessage) {
  const Refusal cases[] = {
      {"call pmxelem(w, 1);", 598, 3331},
      {"call pmxelem(spot, 1, 2, x);", 598, 3324},
      {"call pmxelem(w, , , x);", 598, 3326},
      {"call pmxelem(w, 1, 2, 5);", 598, 3330},
      {"call pmxelem(w, 'a', , npv);", 670, 3805},
      {"x = rlag(irc);", 598, 3331},
      {"x = rlag(3, 1);", 598, 3332},
      {"x = rlag(w, 1);", 598, 3321},
      {"call cf_vertices(1, 'spot', a, b, c, d);", 598, 3432},
      {"call cf_vertices(1, cref, a, b, c, d);", 598, 3432},
      {"call cashflow(1, a, b, c, 'x');", 598, 3432},
      {"call set_der(1, 2, a, b, 3, 'x');", 598, 3927},
      {"x = pv_cashflow(1, m, n);", 670, 3601},
      {"x = pv_cashflow('a', , , irc);", 670, 3617},
      {"x = pv_cashflow(1, 2, , irc);", 670, 3617},
      {"x = pv_cashflow(1, , , spot);", 670, 3604},
      {"x = pv_cashflow(1, , , 5);", 670, 3602},
      {"x = pv_cashflow(1, , , 'cref', num);", 670, 3613},
      {"call register_fx(irc);", 670, 3604},
      {"call register_fx(1, 2, 3);", 670, 3601},
      {"x = get_fx_spot(num);", 670, 3613},
      {"x = outv_elem('MTM', 'outa', 1);", 598, 3925},
      {"x = outv_elem('MIN', 'outa', 1);", 670, 3619, 'R'},
      {"x = outv_elem('MTM', 'outa');", 598, 3926, 'R'},
      {"x = outv_elem(s, 'outa', 1);", 670, 3617, 'R'},
      {"x = outv_elem('MTM', 'nosuch', 1);", 670, 3621, 'R'},
      {"x = outv_elem('MTM', 'irc', 1);", 670, 3618, 'R'},
      {"x = outv_elem('MTM', 'npv', 1);", 670, 3622, 'R'},
      {"call mat_power(w, m);", 598, 3924},
      {"call mat_power(r, m, 2);", 670, 3803},
      {"call mat_power(w, m, 'a');", 670, 3802},
      {"call mat_exp(w, npv, 2);", 670, 3805},
      {"function f(a); call cashflow(1, b, c, d); return (a); endsub;", 598, 3430},
  };
  for (const Refusal& c : cases) {
    Builtins b;
    double num = 0;
    b.bind("NUM", &num);
    if (c.method_kind == 'R') {
      ASSERT_EQ(b.push("method pp kind=postprice;"), 0);
    }
    platform::clear_message_events();
    EXPECT_GT(b.push(c.text), 0) << c.text;
    EXPECT_EQ(count_message(c.set, c.number), 1) << c.text;
    EXPECT_EQ(count_message(598, 3433), 1) << c.text;  // the statement is refused
  }
  // The first argument of a matrix built-in must be an array or a parameter matrix.
  Builtins b;
  std::string log = testing::capture_log([&] { EXPECT_GT(b.push("call mat_exp(5, m, 2);"), 0); });
  EXPECT_NE(log.find("First argument to MAT_EXP must be an array or a Parameter Matrix."),
            std::string::npos)
      << log;
}

TEST(Builtins, AcceptedCallsMarkTheirArgumentsAndSetTheUsageBits) {
  struct Case {
    const char* text;
    std::uint16_t usage;
    const char* marked;  // an argument and the marks it carries (first and fourth byte)
    unsigned char first, fourth;
  } cases[] = {
      {"x = rlag(irc, 2);", 0, "IRC", 0x40, 0x60},
      {"call cashflow(1, a, b, c);", kUsesCashflow, "B", 0xA0, 0x80},
      {"call cashflow(1, a, b, c, n, 'cref');", kUsesCashflow | kUsesCashflowOptional, "N", 0x02,
       0x80},
      {"x = n_cash_flows();", kUsesNCashFlows, nullptr, 0, 0},
      {"call cf_vertices(1, 'cref', a, b, c, d);", kUsesCfVertices, "D", 0xA0, 0x80},
      {"call set_der(1, 2, a, b, 3);", kUsesSetDer, "A", 0x40, 0},
      {"x = pv_cashflow(1, , , irc);", kUsesPvCashflow, "IRC", 0, 0x50},
      {"x = pv_cashflow(1, , , 'cref', 'EUR');", kUsesPvCashflow, nullptr, 0, 0},
      {"call register_fx(fxr);", kUsesRegisterFx, "FXR", 0, 0x40},
      {"x = get_fx_spot('EUR');", kUsesGetFxSpot, nullptr, 0, 0},
      {"call analysis_info(k, v);", 0, "K", 0x80, 0},
      {"call mat_power(w, m, 2);", 0, "M", 0x22, 0x80},
      {"call mat_exp(pref, m, 2);", 0, "PREF", 0x40, 0x40},
  };
  for (const Case& c : cases) {
    Builtins b;
    EXPECT_EQ(b.push(c.text), 0) << c.text;
    EXPECT_EQ(b.block()->generation.builtin_flags, c.usage) << c.text;
    if (!c.marked) continue;
    CMPSYM* s = b.symbol(c.marked);
    ASSERT_NE(s, nullptr) << c.text;
    EXPECT_EQ(s->flags[0] & c.first, c.first) << c.text;
    EXPECT_EQ(s->flags[3] & c.fourth, c.fourth) << c.text;
  }
}

TEST(Builtins, OutvElemTakesTheStatisticsOfItsMethodKind) {
  struct Case {
    const char* kind;
    const char* statistic;
    bool accepted;
  } cases[] = {
      {"postprice", "MEDIAN", true}, {"postvar", "MEDIAN", true}, {"postvar", "min", true},
      {"postprice", "MIN", false},   {"postvar", "MODE", false},
  };
  for (const Case& c : cases) {
    Builtins b;
    ASSERT_EQ(b.push(std::string("method pp kind=") + c.kind + ";"), 0);
    std::string call = std::string("x = outv_elem('") + c.statistic + "', 'outa', 1);";
    EXPECT_EQ(b.push(call) == 0, c.accepted) << c.kind << " " << c.statistic;
    EXPECT_EQ(testing::find_var(b.con, "OUTA")->outv_used, c.accepted ? 1 : 0);
  }
}

TEST(Builtins, CallsInAnActionPrepareAWorkRecordPerCopy) {
  Builtins b;
  b.block()->generation.in_action = 1;
  ASSERT_EQ(b.push("call pmxelem(w, 'rowname', , vec);"), 0);
  auto* records = static_cast<RSKLPARGH*>(b.site("PMXELEM"));
  ASSERT_NE(records, nullptr);
  for (int c = 0; c < 2; ++c) {
    EXPECT_EQ(records[c].con, b.con);
    EXPECT_EQ(records[c].code, 50);
    EXPECT_EQ(records[c].row_selector, kSelectByName);
    EXPECT_EQ(records[c].column_selector, kSelectAll);
    EXPECT_EQ(std::string(records[c].name1, 32), "rowname" + std::string(25, ' '));
    EXPECT_EQ(records[c].object, testing::find_var(b.con, "W")->value);
    // The result is a vector: a matrix bound by address, with its own header in every copy.
    CMPSYM* vec = cmpsyms("VEC", 3, rskcmpg(b.con, c));
    ASSERT_NE(vec, nullptr);
    EXPECT_EQ(vec->cls, 'm');
    ASSERT_NE(vec->matrix, nullptr);
    EXPECT_EQ(vec->binding, 'a');
  }
  EXPECT_NE(cmpsyms("VEC", 3, rskcmpg(b.con, 0))->matrix,
            cmpsyms("VEC", 3, rskcmpg(b.con, 1))->matrix);
  ASSERT_EQ(b.push("x = rlag(irc, 1);"), 0);
  records = static_cast<RSKLPARGH*>(b.site("RLAG"));
  ASSERT_NE(records, nullptr);
  EXPECT_EQ(records[1].code, 53);
  EXPECT_EQ(records[1].variable, testing::find_var(b.con, "IRC"));
  EXPECT_EQ(records[1].is_reference, 0);
}

TEST(Builtins, ReferenceNamesOfCurveCallsJoinTheMethodsList) {
  Builtins b;
  int method = 0;
  b.block()->generation.method = &method;
  ASSERT_EQ(b.push("call cashflow(1, a, b, c, , 'cref');"), 0);
  ASSERT_EQ(b.push("call cashflow(1, a, b, c, , 'CREF');"), 0);
  ASSERT_EQ(b.push("x = pv_cashflow(1, , , 'cref', 'EUR');"), 0);
  MethodCurves* curves = method_curves(b.block(), &method, 0);
  ASSERT_NE(curves, nullptr);
  ASSERT_NE(curves->head, nullptr);
  EXPECT_EQ(std::string(curves->head->text, curves->head->length), "cref");
  EXPECT_EQ(curves->head->flags, kCurveCashflow);
  EXPECT_EQ(curves->head->next, nullptr);  // listed once
  EXPECT_EQ(curves->named_curves, 1);
}

// An action of method Swap with its slots reserved per copy; compile() pushes its MAIN block
// (body formatted with the first slot number, twice) and compiles.
struct Action : Builtins {
  RSKACT* act = nullptr;
  int slot = -1;
  Action() {
    exec.per_worker = 0;
    act = new_action("Swap");
    slot = rskaref(block());
    for (int c = 0; c < rskcmp_copies(con); ++c) {
      block()->slots[slot + c].con = con;
      block()->slots[slot + c].action = act;
    }
  }
  void compile(const std::string& body) {
    char text[512];
    std::snprintf(text, sizeof text, body.c_str(), slot, slot);
    ASSERT_EQ(compile_main(act, text), 0) << text;
  }
  // A matrix symbol of copy 0 over storage.
  void bind_matrix(const char* name, double* data, int count) {
    CMPSYM* m = cmpsymd(name, static_cast<int>(std::strlen(name)), 'm', 'n', program());
    m->matrix = cmpmtrx(program());
    m->matrix->dims = 1;
    m->matrix->extent[0] = m->matrix->count = count;
    m->matrix->data = data;
    m->binding = 'a';
  }
};

TEST(Builtins, TraceBracketsTheTracedMethodsBlocks) {
  struct Case {
    int exec;          // TRACE METHODS=: 0 by list, 1 all, 2 none
    const char* list;  // the traced methods
    int state;         // the state of the run
    bool printed;
  } cases[] = {
      {1, "", 4, true},       {2, "", 4, false},  {0, "SWAP", 4, true},
      {0, "OTHER", 4, false}, {1, "", 12, false},  // outside the traced states
  };
  for (const Case& c : cases) {
    Action a;
    std::vector<char> list(c.list, c.list + std::strlen(c.list) + 1);
    a.con->run_trace.exec = static_cast<unsigned char>(c.exec);
    a.con->run_trace.exec_names = list.data();
    a.con->run_trace.exec_length = static_cast<int>(list.size());
    a.con->run_trace.iter_to = 10;
    a.compile(
        "call _trace('ON', 'DETAIL', 1, 'MAIN'); y = 1; call _trace('OFF', 'BRIEF', 1, 'MAIN');");
    std::string listing =
        testing::capture_listing([&] { ASSERT_EQ(rskrcmp(a.con, nullptr, c.state), 0); });
    bool started = listing.find("--- Method Swap(MAIN) Execution Starting.") != std::string::npos;
    bool finished = listing.find("--- Method Swap(MAIN)  Execution Finished.") != std::string::npos;
    EXPECT_EQ(started, c.printed) << listing;
    EXPECT_EQ(finished, c.printed) << listing;
    // ON set both options; OFF with a brief detail cleared only the trace option.
    EXPECT_EQ(a.program()->options[2], 0);
    EXPECT_EQ(a.program()->options[3], c.printed ? 1 : 0);
    a.con->run_trace.exec_names = nullptr;
  }
}

TEST(Builtins, ResetRestoresTheMethodsVariablesAfterEachRun) {
  Action a;
  double rate = 5, kept = 7, curve[5] = {1, 2, 3, 4, 5};
  RSKVAR* vars[3] = {a.variable("RATE", kKindFactor, kTypeNum),
                     a.variable("CURVE", kKindFactor, kTypeArray),
                     a.variable("KEPT", kKindFactor, kTypeNum)};
  vars[0]->value = &rate;
  vars[0]->reset_marker = 1.0;
  vars[1]->value = curve;
  vars[1]->dimension = 5;
  vars[1]->reset_marker = 1.0;
  vars[2]->value = &kept;  // a number whose marker is not 1.0 is not restored
  a.bind("RATE", &rate);
  a.bind("KEPT", &kept);
  a.bind_matrix("CURVE", curve, 5);
  a.act->reset_vars = vars;
  a.act->reset_count = 3;
  a.con->run_trace.exec = 1;
  a.con->run_trace.iter_to = 10;
  a.compile("call _reset(%i, 1); rate = 0; curve[5] = 0; kept = 0; call _reset(%i, 0);");
  // The save areas were sized when the program was compiled.
  ActionSlot& slot = a.block()->slots[a.slot];
  ASSERT_EQ(slot.save_count, 3);
  EXPECT_EQ(slot.saves[0].capacity, 8);
  EXPECT_EQ(slot.saves[1].capacity, 40);
  EXPECT_EQ(slot.trace, 1);
  std::int32_t memory = a.block()->memory_used;
  std::string listing = testing::capture_listing([&] { ASSERT_EQ(rskrcmp(a.con, nullptr, 3), 0); });
  EXPECT_EQ(rate, 5);
  EXPECT_EQ(curve[4], 5);
  EXPECT_EQ(kept, 0);
  EXPECT_NE(listing.find("_RESET: RATE = 5"), std::string::npos) << listing;
  EXPECT_NE(listing.find("_RESET: CURVE = { 1, 2, 3, ... } "), std::string::npos) << listing;
  EXPECT_EQ(listing.find("KEPT"), std::string::npos) << listing;
  // A base-case run saves and restores nothing.
  a.exec.base_case = 1;
  ASSERT_EQ(rskrcmp(a.con, nullptr, 4), 0);
  EXPECT_EQ(rate, 0);
  a.exec.base_case = 0;
  // A save area too small for the value fails the run; no memory is taken on the worker.
  rate = 5;
  slot.saves[1].capacity = 16;
  platform::clear_message_events();
  EXPECT_EQ(rskrcmp(a.con, nullptr, 5), 2);
  EXPECT_EQ(count_message(598, 2797), 1);
  EXPECT_EQ(a.block()->memory_used, memory);
}

TEST(Builtins, ArruLoadsAndStoresTheElementsOfACompiledArray) {
  Action a;
  double cells[3] = {1, 2, 3}, compiled[3] = {};
  RSKVAR* array = a.variable("ARR", kKindFactor, kTypeArray);
  array->dimension = 3;
  VariableListNode nodes[3] = {};
  VariableListNode* element_vector[3] = {&nodes[0], &nodes[1], &nodes[2]};
  for (int i = 0; i < 3; ++i) {
    nodes[i].var = a.variable(("E" + std::to_string(i)).c_str(), kKindFactor, kTypeNum);
    nodes[i].var->value = &cells[i];
  }
  array->element_vector = element_vector;
  a.bind_matrix("ARR", compiled, 3);
  a.block()->slots[a.slot].variable = array;
  a.compile("call _arru(%i, arr, 1); arr[2] = arr[2] * 10; call _arru(%i, arr, 0);");
  ASSERT_EQ(rskrcmp(a.con, nullptr, 0), 0);
  EXPECT_EQ(compiled[1], 20);
  EXPECT_EQ(cells[0], 1);
  EXPECT_EQ(cells[1], 20);
  EXPECT_EQ(cells[2], 3);
}

}  // namespace
}  // namespace qor
