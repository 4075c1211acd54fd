// Linking a method's arguments to the storage of the variables they name: the symbol each
// reference gets by the variable's data type and the reference's code, the references that
// link nothing, and the ones that are refused.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>

#include "compiler/method_text.h"
#include "engine/methods.h"
#include "engine/parameter_matrices.h"
#include "engine/projects.h"
#include "engine/rskcon.h"
#include "records/execution_block.h"
#include "tests/unit/compiler/compiler_context.h"

namespace qor {
namespace {

using testing::capture_log;

// A method reference named full, its cast suffix after the last dot, on a variable.
RSKREF reference(std::string& full, RSKVAR* var, int code) {
  RSKREF ref{};
  ref.full = NameHead{0, static_cast<std::uint16_t>(full.size()), full.data()};
  std::size_t dot = full.rfind('.');
  if (dot != std::string::npos)
    ref.cast = NameHead{0, static_cast<std::uint16_t>(full.size() - dot - 1), &full[dot + 1]};
  ref.var = var;
  ref.access_code = code;
  return ref;
}

// A compile session, variables made by hand, and the linking of a method's references.
struct Session : testing::CompilerContext {
  std::deque<RSKVAR> vars;
  Session() { EXPECT_EQ(rskicmp(0, 0, con, 1), 0); }
  RSKVAR* variable(const std::string& name, int kind, int data_type = kTypeNum) {
    RSKVAR& v = vars.emplace_back();
    std::memset(&v, 0, sizeof v);
    rskname(con, &v.name, name.c_str(), static_cast<int>(name.size()));
    v.kind = kind;
    v.data_type = data_type;
    return &v;
  }
  // Links the references of a method of that name; the failures, and the log into *log.
  int link(RSKREF* head, const char* method_name, std::string* log) {
    RSKTRN method{};
    rskname(con, &method.name, method_name, -1);
    method.parse.head = head;
    int failures = 0;
    *log = capture_log([&] { failures = link_arguments(con, &method); });
    return failures;
  }
};

// Where a linked symbol's storage must lie, by the variable.
enum Where { kValue, kMaturity, kFirstDerivative, kDimension, kNothing, kRefused };

TEST(ArgumentLinks, EachReferenceIsLinkedByDataTypeAndCode) {
  struct Case {
    const char* name;  // the reference as the method writes it
    int kind, data_type, code, cls;
    bool assigned;
    char symbol_class;  // 'v', 'm', or 0 when nothing is linked
    Where where;
    double number;  // kValue of a number the link made: its value (rows, lags); else unused
  } cases[] = {
      {"Rate", kKindFactor, kTypeNum, kTypeNum, kKindFactor, false, 'v', kValue, 0},
      {"Rate.MAT", kKindFactor, kTypeNum, kAccessMat, kKindFactor, false, 'v', kMaturity, 0},
      {"Rate.DER", kKindFactor, kTypeNum, kAccessDer, kKindFactor, true, 'v', kFirstDerivative, 0},
      {"Name", kKindFactor, kTypeChar, kTypeChar, kKindFactor, false, 'v', kValue, 0},
      {"Curve", kKindFactor, kTypeArray, kAccessElements, kKindFactor, false, 'm', kValue, 0},
      {"Curve.DIM", kKindFactor, kTypeArray, kAccessDim, kKindFactor, false, 'v', kDimension, 0},
      {"Curve.MAXDIM", kKindFactor, kTypeArray, kAccessMaxDim, kKindFactor, false, 'v', kDimension,
       0},
      {"Curve.SVOL", kKindFactor, kTypeArray, kAccessSvol, kKindFactor, false, 0, kRefused, 0},
      {"Legs.MAT", kKindInstrument, kTypeArray, kAccessMat, kKindInstrument, false, 0, kNothing, 0},
      {"Pm.NROWS", kKindParameterMatrix, kTypeParameter, kAccessNrows, kClassMatrix, false, 'v',
       kNothing, 3},
      {"Pm", kKindParameterMatrix, kTypeParameter, kAccessParameter, kClassMatrix, false, 'm',
       kNothing, 0},
      {"Hist.NLAG", kKindFactor, kTypeNum, kAccessNlag, kClassLag, false, 'v', kNothing, 4},
      {"Ref.DER", kKindReference, kTypeNum, kAccessDer, kKindReference, true, 's', kNothing, 0},
  };
  for (const Case& c : cases) {
    Session ctx;
    double values[4] = {1, 2, 3, 4};
    // A character variable of 8 keeps its text, the terminator rounded up to 4 bytes, and the
    // 8-byte descriptor behind them, as the run's storage lays it out.
    char text[8 + 4 + 8] = "abcdefgh";
    RSKPMX pmx{};
    pmx.rows.count = 3;
    pmx.cols.count = 2;
    double matrix[6] = {};
    pmx.values = matrix;
    std::string full = c.name;
    RSKVAR& v = *ctx.variable(full.substr(0, full.find('.')), c.kind, c.data_type);
    v.value_length = 8;
    v.value = c.data_type == kTypeChar        ? static_cast<void*>(text)
              : c.data_type == kTypeParameter ? static_cast<void*>(&pmx)
                                              : static_cast<void*>(values);
    v.dimension = 4;
    v.lag_points = 4;
    RSKREF ref = reference(full, &v, c.code);
    ref.access_class = c.cls;
    ref.assigned = c.assigned;
    ref.referenced = !c.assigned;
    std::string log;
    EXPECT_EQ(ctx.link(&ref, "M", &log), c.where == kRefused ? 1 : 0) << c.name << log;
    if (c.where == kRefused) {
      EXPECT_FALSE(log.empty()) << c.name;
      continue;
    }
    if (!c.symbol_class) {
      EXPECT_EQ(ref.symbol, nullptr) << c.name;
      continue;
    }
    ASSERT_NE(ref.symbol, nullptr) << c.name << log;
    EXPECT_EQ(ref.symbol->cls, c.symbol_class) << c.name;
    if (c.symbol_class == 'v') {
      void* want = c.where == kValue             ? v.value
                   : c.where == kMaturity        ? static_cast<void*>(&v.maturity)
                   : c.where == kFirstDerivative ? static_cast<void*>(&v.first_derivative)
                   : c.where == kDimension       ? static_cast<void*>(&v.dimension)
                                                 : nullptr;
      if (want) {
        EXPECT_EQ(ref.symbol->data, want) << c.name;
      }
      if (c.number) {
        EXPECT_EQ(*static_cast<double*>(ref.symbol->data), c.number) << c.name;
      }
      if (c.data_type == kTypeChar) {
        EXPECT_EQ(ref.symbol->type, 'c') << c.name;
      }
    }
    if (c.symbol_class == 'm') {
      ASSERT_NE(ref.symbol->matrix, nullptr) << c.name;
      if (c.data_type == kTypeArray) {
        EXPECT_EQ(ref.symbol->matrix->data, values) << c.name;
        EXPECT_EQ(ref.symbol->matrix->count, 4) << c.name;
      } else {
        EXPECT_EQ(ref.symbol->matrix->data, matrix) << c.name;
        EXPECT_EQ(ref.symbol->matrix->count, 6) << c.name;
      }
    }
  }
}

TEST(ArgumentLinks, AReferenceVariableIsWrittenOnlyThroughItsDerivatives) {
  Session ctx;
  std::string name = "Ref.VOL";
  RSKREF ref = reference(name, ctx.variable("Ref", kKindReference), kAccessVol);
  ref.assigned = 1;
  std::string log;
  EXPECT_EQ(ctx.link(&ref, "Shift", &log), 1);
  EXPECT_NE(log.find("Reference var Ref cannot be updated by method Shift."), std::string::npos)
      << log;
}

TEST(ArgumentLinks, CashFlowReferencesAreKeptByCodeAndByLeg) {
  RSKEXEC exec{};  // outlives the session, which may read it as it closes
  RSKPRJ project{};
  Session ctx;
  RSKVAR& cashflow = *ctx.variable("_Cashflow_", kKindSystem);
  ctx.con->system_vars[kSysCashflow] = &cashflow;
  // The vectors are as long as the run's flow limit: 100 outside a project run, the project's
  // limit, or the default limit when the project sets none.
  EXPECT_EQ(cash_flow_elements(ctx.con), 100);
  ctx.con->exec = &exec;
  exec.run.project = &project;
  EXPECT_EQ(cash_flow_elements(ctx.con), kDefaultFlowLimit);
  project.cf_max_size = 5;
  EXPECT_EQ(cash_flow_elements(ctx.con), 5);
  std::string leg40(40, 'L');
  struct Ref {
    std::string name;
    int code;
    char cls;     // the symbol's class
    int message;  // 0, or the 598 message reported
  } refs[] = {
      {"_cashflow_.MATDATE", 250, 'm', 0},      {"_cashflow_.NUM", 256, 'v', 0},
      {"_cashflow_.MTM", 258, 'm', 3592},       {"_cashflow_." + leg40 + ".NUM", 256, 'v', 0},
      {"_cashflow_.fixed.MATAMT", 251, 'm', 0}, {"_cashflow_.FIXED.REPDATE", 252, 'm', 3591},
  };
  std::deque<RSKREF> nodes;
  RSKREF* head = nullptr;
  RSKREF* tail = nullptr;
  for (Ref& r : refs) {
    RSKREF& node = nodes.emplace_back(reference(r.name, &cashflow, r.code));
    (tail ? tail->next : head) = &node;
    tail = &node;
  }
  platform::clear_message_events();
  std::string log;
  EXPECT_EQ(ctx.link(head, "Flows", &log), 0) << log;
  EXPECT_EQ(testing::count_message(598, 3591), 1);
  EXPECT_EQ(testing::count_message(598, 3592), 1);
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    ASSERT_NE(nodes[i].symbol, nullptr) << refs[i].name;
    EXPECT_EQ(nodes[i].symbol->cls, refs[i].cls) << refs[i].name;
    if (refs[i].cls == 'm') {
      EXPECT_EQ(nodes[i].symbol->matrix->count, 5) << refs[i].name;
    }
  }
  CashflowSymbols* cf = ctx.block()->cashflows;
  ASSERT_NE(cf, nullptr);
  EXPECT_EQ(cf->by_code[0], nodes[0].symbol);  // MATDATE
  EXPECT_EQ(cf->by_code[6], nodes[1].symbol);  // NUM
  // Two legs: the 40-character name cut to 32, and "fixed" found again whatever its case.
  ASSERT_NE(cf->legs_head, nullptr);
  EXPECT_EQ(std::string(cf->legs_head->name, cf->legs_head->length), std::string(32, 'L'));
  EXPECT_EQ(cf->legs_head->num, nodes[3].symbol);
  CashflowLeg* fixed = cf->legs_head->next;
  ASSERT_NE(fixed, nullptr);
  EXPECT_EQ(fixed->next, nullptr);
  EXPECT_EQ(fixed->matamt, nodes[4].symbol);
  ctx.con->system_vars[kSysCashflow] = nullptr;
}

}  // namespace
}  // namespace qor
