// Instrument types (RSKCLS): the variables that every instrument of a kind carries (its own
// and those of its base types), default values, the input actions and the price action
// (a price method or the built-in quadratic valuation), and the record length that the run
// lays instruments out with. Types are defined, built from their declarations, printed and
// deleted here.
#pragma once
#include <cstdint>

#include "records/actions.h"
#include "engine/names.h"
#include "records/properties.h"
#include "engine/rskvar.h"
#include "engine/symbol_table.h"

namespace qor {

struct RSKCON;
struct RSKENV;
struct RSKVAL;

constexpr int kObjInstrumentType = 8;
constexpr int kMaxInputActions = 10;

// Action codes of the action code table that instrument types use.
constexpr int kActionInput = 2, kActionPrice = 3, kActionTransaction = 4;
// Check states of an action slot.
constexpr int kActionUnchecked = 0, kActionChecked = 3, kActionBuiltin = 4;

// The name of the built-in quadratic valuation in the price slot.
constexpr const char* kDeltaGamma = "*Delta-Gamma*";

struct TypeAction {
  RSKNAME method;  // the method, or "*Delta-Gamma*"
  std::int32_t check_state;
  std::int32_t code;
  void* target;  // the method (RSKTRN) once checked; for the built-in, the last variable added
  std::intptr_t further[4];
  unsigned char set;
};

struct RSKCLS {
  RSKCLS* next;  // definition order; the free-list link while free
  RSKNAME name;
  PropertyRecord properties;
  RSKNAME base_name;
  RSKCLS* base;
  RSKTBL variables;             // the type's member variables: name -> member node
  NameListNode* declared_head;  // the variables declared for the type itself
  NameListNode* declared_tail;
  std::int32_t declared_count;
  VariableListNode* members_head;  // every variable, those of the base types first
  VariableListNode* members_tail;
  std::int32_t members_count;
  VariableListNode* currencies_head;  // the members of type CURCODE
  VariableListNode* currencies_tail;
  std::int32_t currencies_count;
  RSKVAR* holding;
  RSKVAR* short_position;
  RSKVAR* counterparty_id;
  RSKVAR* netting_set_id;
  RSKVAR* collateral;
  RSKVAR* maturity_date;
  RSKVAR* currency;
  RSKVAR* al_type;
  RSKVAR* al_position;
  unsigned char quadratic;
  unsigned char cash_flows;
  std::int32_t record_length;
  RSKVAL* defaults_head;
  RSKVAL* defaults_tail;
  std::int32_t defaults_count;
  TypeAction inputs[kMaxInputActions];
  std::int32_t input_count;
  TypeAction price;
  TypeAction transaction;
  unsigned char guard;  // set while the member list is built: finds a base-type cycle
  unsigned char warned;  // its check has given its warnings since the type last changed
  unsigned char loaded;  // defined by loading a stored environment: told of its Currency then
  RSKENV* env;          // the defining environment
  std::int32_t object_kind;
  std::int32_t origin;  // kOriginCurrent, kOriginInherited, kOriginRedefined
  // The method compiler's resolution of a run: the type occurs in the run; the state of its
  // pricing action (0 not prepared, 1 prepared, 2 failed) and its type (the pricing mode);
  // the actions of the input slots and of the pricing slot; the reference table (one node per
  // reference variable the pricing method uses) and the per-run output record.
  unsigned char in_use, pricing_state;
  std::int32_t pricing_mode;
  RSKACT input_actions[kMaxInputActions];
  RSKACT price_action;
  struct TypeReference* references;
  void* output_record;
  // The run's reference table of the type, created in the run's working pool at the start of
  // every run.
  RSKTBL reference_table;
};

RSKCLS* rskcls(RSKCON* con, const NameHead* name);
[[nodiscard]] int rskclsd(RSKCON* con, RSKCLS** out, const NameHead* name,
                          const NameHead* base_name, const NameHead* description, int cash_flows,
                          int quadratic, RSKENV* env);
[[nodiscard]] int rskclsv(RSKCON* con, RSKCLS* type, const NameHead* name);
[[nodiscard]] int rskdflt(RSKCON* con, RSKCLS* type, const NameHead* name, double number,
                          const char* text, int length, int value_type);
[[nodiscard]] int rskactd(RSKCON* con, RSKCLS* type, int code, const NameHead* method);
[[nodiscard]] int rskclsi(RSKCON* con, RSKCLS* type);
[[nodiscard]] int rskclbi(RSKCON* con);
void rskclsc(RSKCON* con, RSKCLS* type, int keep_declarations);
void rskclsf(RSKCON* con, RSKCLS* type);
void rskclsp(RSKCON* con, RSKCLS* type);
void rskclbp(RSKCON* con, int show_security);
void rskclbf(RSKCON* con);

// The instrument-type data sets (instrument_type_data.cpp).
[[nodiscard]] int rskclsr(RSKCON* con, const NameHead* libref, const NameHead* member);
[[nodiscard]] int rskclsw(RSKCON* con, const NameHead* libref, const NameHead* member,
                          const NameHead* display);

}  // namespace qor
