// The text of a run's generated program: the session start with the action selector _RSKACT_,
// the input, transformation and pricing programs made of the actions' statements, the action
// statements themselves (label, action number, trace calls, body, return) and the output
// variables the compiled exposure value depends on.
#pragma once
#include <cstdint>

namespace qor {

struct RSKCON;
struct RSKCLS;
struct RSKACT;
struct RSKCMP;
struct RSKTRN;
struct CMPSYM;

// Program phase letters of the method-statement session.
constexpr char kPhaseNone = 'N', kPhaseInput = 'I', kPhaseTransformation = 'T', kPhasePricing = 'P';
// Groups of the pricing program, in generation order: counterparty, mitigation, pricing,
// project, post-var and post-price methods.
constexpr char kGroupCounterparty = 'S', kGroupMitigation = 'M', kGroupPricing = 'P',
               kGroupProject = 'J', kGroupPostVar = 'V', kGroupPostPrice = 'R';
// Phases of generate_classmethods and trace_methods.
constexpr int kClassInput = 2, kClassPricing = 3;

// The name of the action selector.
constexpr const char* kActionSelector = "_RSKACT_";

// The cash-flow variable's symbols of a program: by suffix code (MATDATE 250 to OVERLAP 257)
// without a leg name, and per leg (NUM, MATDATE, MATAMT and CFNOTE), copy 0's symbol each. They
// live in the session's memory, as the symbols do.
constexpr int kCashflowFirstCode = 250, kCashflowCodes = 8;
constexpr int kLegNameMax = 32;
struct CashflowLeg {
  CashflowLeg* next;
  char name[kLegNameMax];
  int length;
  CMPSYM* num;
  CMPSYM* matdate;
  CMPSYM* matamt;
  CMPSYM* cfnote;
};
struct CashflowSymbols {
  CMPSYM* by_code[kCashflowCodes];
  CashflowLeg* legs_head;
  CashflowLeg* legs_tail;
};

// The flow limit of a run whose project sets none.
constexpr std::int32_t kDefaultFlowLimit = 10000;
// Elements of each cash-flow vector a method names (_cashflow_.MATDATE to _cashflow_.CFNOTE,
// with or without a leg): during a project run the run's limit of flows per instrument, so
// that a method may fill as many flows by subscript as the run holds; else 100.
int cash_flow_elements(const RSKCON* con);

// Opens a fresh compile session for one program and declares _RSKACT_; 0, 1 when _RSKACT_
// cannot be declared, or the session's code.
[[nodiscard]] int rskgen0(RSKCON* con);
// The input program: every input action of every instrument type; the generators' code.
[[nodiscard]] int rskgen1(RSKCON* con);
// The transformation program: the project actions, then the transformations in sequence
// order; the largest code of both.
[[nodiscard]] int rskgen2(RSKCON* con);
// The pricing program: counterparty, mitigation, pricing, project, post-var and post-price
// actions; the largest code, or 1 when the output-variable dependencies cannot be built.
[[nodiscard]] int rskgen3(RSKCON* con);
// Marks the variables of role 2 on which the compiled symbol "exposure.value" depends as
// inputs of the exposure value; 0, or 1 when the session is in error.
[[nodiscard]] int getOutVarDeps(RSKCON* con, RSKCMP* block);
// Lists the actions about to be generated (kClassInput or kClassPricing).
void trace_methods(RSKCON* con, int phase);
// Generates the actions of every instrument type for a phase; the largest code, 1 for a phase
// that is neither input nor pricing.
[[nodiscard]] int generate_classmethods(RSKCON* con, int phase);

// Pushes the statements of one action into the compile session; 0, 1 when a statement was
// not accepted, the number of arguments that failed to link, or 99 for an unknown action type.
[[nodiscard]] int rskgact(RSKCON* con, RSKACT* action, RSKCLS* owner);
// Links every argument of a method that names a variable to the variable's storage; the
// number of arguments that failed.
[[nodiscard]] int link_arguments(RSKCON* con, RSKTRN* method);

}  // namespace qor
