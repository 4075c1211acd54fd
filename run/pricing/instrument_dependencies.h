// Instrument dependency resolution: flagging what the instrument types of a portfolio file
// depend on (rsktrix, before the market state vectors are laid out) and setting the current
// instrument up for pricing (rsktrax): its position fields, its currencies and rate, its
// references, its quadratic factors and cash flows, with the per-family message counters.
#pragma once
#include <cstdint>
#include <cstddef>
#include <functional>
#include <vector>

#include "compiler/run_routines.h"
#include "records/instrument_setup.h"

namespace qor {

struct RSKCON;
struct RSKCLS;
struct RSKCUR;
struct RSKFX;
struct RSKVAR;
struct TypeReference;

constexpr int kFamilyReportLimit = 40;
constexpr int kReferenceKeyMax = 128;
// Holdings outside [-kHoldingBound, kHoldingBound] are no sound quantity.
constexpr double kHoldingBound = 1.934281311e23;

// Roles and flags that resolution reads.
constexpr int kRoleOptionalReference = 70;  // a reference that may have no target
constexpr int kRoleVolatilityReference = 801;
constexpr int kRoleFxRegular = 40, kRoleFxAlternate = 741;
constexpr unsigned char kDerivativeBit = 4;  // RSKVAR::flag_bits

// Counts an occasion of the family; true when its message is to be issued. The 41st occasion
// issues the family's limit note instead.
bool family_occasion(SetupCounters* counters, SetupFamily family);

// Quantity 1, no flags, sign 1, no instrument currency.
void reset_position(InstrumentPosition* position);
// Holding: missing or outside the bounds marks the position missing with quantity 0.
void set_holding(InstrumentPosition* position, double holding);
// ShortPosition and Collateral: a value that is not missing sets the flag to 1 when nonzero.
void set_short_position(InstrumentPosition* position, double value);
void set_collateral(InstrumentPosition* position, double value);
// ALPosition: a value that is not missing, truncated toward zero, gives the sign.
void set_al_position(InstrumentPosition* position, double value);

// The key of a reference: the first value without trailing blanks (empty when it starts with
// a blank or a zero byte), then, with a second value, ":" and the second likewise. The key
// (cut to 128 characters) goes to out (room for 129 bytes); the result is the full length.
int reference_key(const char* first, int first_length, const char* second, int second_length,
                  char* out);

// What resolving one reference needs: its descriptor name, the instrument's type and id (for
// the messages), the variable, its key values and the target lookup.
struct ReferenceQuery {
  const char* reference_name;
  const char* type_name;
  const char* inst_id;
  const char* variable_name;
  bool has_variables;     // the reference and name variables exist
  bool has_table;         // the reference variable has a target table
  bool optional;          // role 70
  const char* first;      // first name value and its length
  int first_length;
  const char* second;     // second name value (null when the reference has none)
  int second_length;
  // The object the key finds (null when none) and, with linked set, the object a found one
  // stands for (its linked variable).
  std::function<RSKVAR*(const char* key, int length)> lookup;
  std::function<RSKVAR*(RSKVAR* found)> linked;
};

// Resolves one reference: *target is the object found, the constant variable 1.0 for a
// non-optional reference without a target (message 598/1728 for the first of the run, every
// one counted), or null for an optional one. 0, or 1 after a reference-family message.
[[nodiscard]] int resolve_reference(SetupCounters* counters, const ReferenceQuery& query,
                                    RSKVAR* constant_one, RSKVAR** target);

// The instrument currency from the currency variable's value: unknown gives 598/1713 in the
// currency family, the reporting currency instead, the missing-position flag and 1; equal to
// the reporting currency: no rate and offset -1. reporting null: no instrument currency.
[[nodiscard]] int instrument_currency(RSKCON* con, SetupCounters* counters,
                                      InstrumentPosition* position, const char* value,
                                      const char* reporting, const char* type_name,
                                      const char* inst_id);

// At the end of a run: a note with the number of references bound to the constant 1.0, when
// there were any.
void report_missing_targets(const SetupCounters* counters);
// Ends the instrument set-up of a run (when its working memory ends): reports the run's
// bindings to the constant 1.0 once.
void end_instrument_setup(RSKCON* con);

// ---- What the pricing method and the curves give (their own subsystems fill them in) ----

// Bits of a pricing method's flag bytes and of its parameters.
constexpr unsigned char kMethodRegularFx = 1, kMethodPvCurve = 2, kMethodCashFlowCurve = 64;
constexpr unsigned char kMethodForeignCurrency = 64, kMethodConversion = 128;

struct MethodParameter {
  const char* name;
  int length;
  unsigned char bits;  // kMethodRegularFx, kMethodPvCurve, kMethodCashFlowCurve
};

// The fields of a type's compiled pricing method that resolution reads.
struct PricingMethodInfo {
  unsigned char flags;   // kMethodRegularFx, kMethodPvCurve, kMethodCashFlowCurve
  unsigned char flags2;  // kMethodForeignCurrency, kMethodConversion
  unsigned char curve_parameters;
  const MethodParameter* parameters;
  int parameter_count;
};

struct DependencyServices {
  // True when the type's pricing action is method-based, with its method's fields.
  std::function<bool(RSKCON*, const RSKCLS*, PricingMethodInfo*)> method;
  // The curve of a currency in the curve set of that name; null when there is none.
  std::function<RSKVAR*(RSKCON*, const char* set, int set_length, const char* code)> curve;
};
// The services in use. By default the method's flag bytes come from its built-in usage and it
// has no parameters, and the curve is the curve set's entry for the currency (cshflwc).
DependencyServices& dependency_services();

// ---- Marks and change bits ----

// Sets the risk-factor mark, and the needed mark when asked; an array that is not a single
// element passes the same marks to each element.
void flag_variable(RSKVAR* var, bool needed);
// Sets the change bits of a variable in the first change mask: none for kind 5 (0); 1 without
// a change mask; an array sets those of its elements; a variable with no index is skipped. Not
// a status: a run without a change mask has no bit to set, and its callers go on alike.
int update_mask(RSKCON* con, RSKVAR* var);
// Sets the change bit of a rate and those of its market variables.
void update_fx_mask(RSKCON* con, RSKFX* rate);
// The market variable of a rate for a role code (40, 441 or 741); else an internal error and
// null.
RSKVAR* get_fx_var(RSKCON* con, RSKFX* rate, int role);
// Adds a rate to the run's exchange-rate list when it is not in it yet.
void add_run_rate(RSKCON* con, RSKFX* rate);
bool in_run_rates(RSKCON* con, const RSKFX* rate);
// An internal error of set-up: counted with the run's others, only the first 10 issued.
void setup_internal_error(RSKCON* con, const char* fmt, const char* a, const char* b);

// ---- The routines of a run ----

// Flags what the types used in the current portfolio file depend on, from the levels their
// variables keep. Always 0: problems are reported by their messages.
int rsktrix(RSKCON* con);
// Flags the exchange rate from one currency to another for a variable (598/1763, 598/1743 or
// 598/1766 when it cannot).
void flag_fx_ref(RSKCON* con, RSKVAR* var, const char* from, const char* to);

// The change mask each type's pricing method gives its instruments (rskrsvm), kept for the
// types a pricing pass has met: a method that resolved once resolves alike for every instrument
// of the pass, and is not resolved again. A pass keeps one; what it keeps ends with it.
class TypeMasks {
 public:
  // The type's mask into mask (bytes long, none when null): the kept one, else resolved, and
  // kept when it resolved without a fault. The code of the resolution.
  int resolve(RSKCON* con, RSKCLS* type, unsigned char* mask, int bytes);

 private:
  struct Kept {
    const RSKCLS* type;
    const unsigned char* at;
    int bytes;
    std::vector<unsigned char> mask;
  };
  // Few types a pass: looked for one after the other, from the one found last.
  std::vector<Kept> kept_;
  std::size_t last_ = 0;
};

// Sets the current instrument (of the execution block's current type) up for pricing; the
// largest code of its steps. With masks, the types' masks resolved once a pass.
[[nodiscard]] int rsktrax(RSKCON* con, TypeMasks* masks = nullptr);
// Resolves one reference of the current instrument, binding it to the compiled program when
// bind is set. 0 or 1.
[[nodiscard]] int get_reference(RSKCON* con, TypeReference* reference, int bind);
// Resolves the current instrument's value of one currency variable. 0 or 1 (598/1717).
[[nodiscard]] int get_currency(RSKCON* con, RSKVAR* currency);

}  // namespace qor
