// Instrument set-up for pricing (rsktrax): position fields, currencies and the instrument's
// rate, references, quadratic factors and cash flows, with their change bits. Problems are
// reported through per-family counters so that a large portfolio gives at most 40 messages of
// a kind and one limit note.
#include "run/pricing/instrument_dependencies.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include "records/actions.h"
#include "compiler/resolution.h"
#include "credit/counterparty_scoring.h"
#include "records/rskcmp.h"
#include "records/run_structures.h"
#include "engine/arrays.h"
#include "engine/code_tables.h"
#include "engine/context_blocks.h"
#include "engine/currencies.h"
#include "engine/instrument_types.h"
#include "engine/methods.h"
#include "engine/rskcon.h"
#include "engine/symbol_table.h"
#include "engine/variables.h"
#include "host/log.h"
#include "host/missing.h"
#include "working/cashflows.h"
#include "records/execution_block.h"
#include "working/working_memory.h"

namespace qor {

namespace {

// The entry is picked by the family's enum value, so the order here must follow SetupFamily. The
// first and third families share note 1733.
constexpr int kLimitNotes[kSetupFamilies] = {1733, 1736, 1733, 1718, 1739, 1716, 1712};
// Both setup_internal_error and get_fx_var test the counter before raising it, so counts 0 to 9
// are written, ten messages in total across the two, and later ones are only counted.
constexpr int kInternalErrorLimit = 10;

// Length of a key value: empty when it starts with a blank or a zero byte, else without
// trailing blanks (and without anything from a zero byte on).
int value_length(const char* text, int length) {
  // A blank first byte empties the whole key even when text follows it: " AB" has length 0, while
  // "AB  " has length 2. This is where the function differs from trimmed.
  if (!text || length <= 0 || text[0] == ' ' || text[0] == 0) return 0;
  int n = 0;
  while (n < length && text[n] != 0) ++n;
  while (n > 0 && text[n - 1] == ' ') --n;
  return n;
}

// Leading blanks stay: " AB " gives " AB". A null text gives an empty string, so the name helpers
// can hand over a value without storage.
std::string trimmed(const char* text, int length) {
  if (!text) return {};
  int n = 0;
  while (n < length && text[n] != 0) ++n;
  while (n > 0 && text[n - 1] == ' ') --n;
  return std::string(text, static_cast<std::size_t>(n));
}

std::string name_of(const RSKVAR* v) { return v ? trimmed(v->name.text, v->name.length) : ""; }

std::string type_name_of(const RSKCLS* t) {
  return t ? trimmed(t->name.text, t->name.length) : "";
}

// The character value of an instrument variable, without trailing blanks.
std::string char_value(const RSKVAR* v) {
  if (!v || !v->value) return {};
  return trimmed(static_cast<const char*>(v->value), v->value_length);
}

// The identifier is read from the system variable at the moment of the call, so it is that of the
// instrument whose values are loaded then.
std::string inst_id(RSKCON* con) { return char_value(con->system_vars[kSysInstID]); }

// A currency code, upper-cased, from the first three bytes of a value.
void upper_code(const char* value, char* code) {
  // A null value gives three blanks, which blank_code recognises. Otherwise three bytes are read
  // with no look at a length, so the value must have at least three, and code needs room for four.
  // The cast to unsigned char keeps toupper defined for bytes above 127.
  for (int i = 0; i < 3; ++i)
    code[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(value ? value[i] : ' ')));
  code[3] = 0;
}

// A code left blank is reported as blank, not as an unknown code of three blanks.
bool blank_code(const char* code) {
  for (int i = 0; i < 3; ++i)
    if (code[i] != ' ' && code[i] != '\0') return false;
  return true;
}

// A rate with a value: defined by a rate variable, derived, or a currency with itself.
bool usable(const RSKFX* rate) {
  return rate && (rate->state == kFxDefined || rate->state == kFxDerived ||
                  rate->state == kFxIdentity);
}

// The instrument variables lie on 4-byte boundaries: the value is copied out.
double number_value(const RSKVAR* v) {
  // A variable without storage reads as missing. set_holding turns that into a position without a
  // quantity, while the other position setters leave their defaults.
  double d = missing_value();
  if (v && v->value) std::memcpy(&d, v->value, sizeof d);
  return d;
}

InstrumentSetup& setup_of(RSKCON* con) { return con->exec->setup; }

// Bits count from the high end of each byte: index 10 falls in byte 1 and sets 0x80 >> 2, that is
// 0x20. The mask pointer is not tested here, so callers check has_change_mask first.
void set_change_bit(RSKCON* con, std::int32_t index) {
  RSKEXEC* x = con->exec;
  // A negative index or one past the end of the mask sets nothing, so a variable or rate without a
  // place in the mask can be passed in.
  if (index < 0 || index / 8 >= x->mask_bytes) return;
  x->change_masks[index / 8] =
      static_cast<unsigned char>(x->change_masks[index / 8] | (0x80u >> (index % 8)));
}

bool has_change_mask(RSKCON* con) { return con->exec->change_masks && con->exec->mask_bytes > 0; }

// The method-based pricing fields of a type, when its action is method-based.
bool method_info(RSKCON* con, const RSKCLS* type, PricingMethodInfo* info) {
  *info = PricingMethodInfo{};
  // The result was cleared above, so when no method is found the caller sees no flags left over
  // from another type.
  auto& services = dependency_services();
  return services.method && services.method(con, type, info);
}

// The curve is looked up by the parameter's name and a currency code. Null stands for both no
// service and no such curve: update_cf_curve reports it, while update_method_bits and
// flag_variable pass over it.
RSKVAR* find_curve(RSKCON* con, const MethodParameter& p, const char* code) {
  auto& services = dependency_services();
  return services.curve ? services.curve(con, p.name, p.length, code) : nullptr;
}

// The method lookup used until another service is set. It takes the low byte's pricing bits of
// builtin_flags into flags and the next byte's foreign-currency bit into flags2. It fills in no
// parameters, so the loops over curve parameters get nothing from it.
bool default_method(RSKCON*, const RSKCLS* type, PricingMethodInfo* info) {
  if (type->pricing_mode != kActionTypeMethod || !type->price_action.object) return false;
  const auto* m = static_cast<const RSKTRN*>(type->price_action.object);
  info->flags = static_cast<unsigned char>(
      m->builtin_flags & (kMethodRegularFx | kMethodPvCurve | kMethodCashFlowCurve));
  // The conversion bit is set whatever the method says. With it, get_cash_flow does not take the
  // method for one that converts its own flows, so flows in a foreign currency get the position of
  // their rate.
  info->flags2 = static_cast<unsigned char>(((m->builtin_flags >> 8) & kMethodForeignCurrency) |
                                            kMethodConversion);
  return true;
}

}  // namespace

// The services are one shared object handed out by reference: an assignment to a member replaces
// the default for later calls. It is built at the first call, so it does not depend on the order
// in which other static objects are initialised.
DependencyServices& dependency_services() {
  static DependencyServices services{default_method, &cshflwc};
  return services;
}

// Each call counts one problem, so call it once per problem and only when there is a message to
// write. With a limit of 40, calls 1 to 40 return true, call 41 writes the limit note and returns
// false, and later calls return false silently.
bool family_occasion(SetupCounters* counters, SetupFamily family) {
  int n = ++counters->family[family];
  if (n <= kFamilyReportLimit) return true;
  if (n == kFamilyReportLimit + 1) xpmlog(598, kLimitNotes[family], kFamilyReportLimit);
  return false;
}

void setup_internal_error(RSKCON* con, const char* fmt, const char* a, const char* b) {
  if (con->exec->internal_errors++ < kInternalErrorLimit) xebug(fmt, a, b);
}

// ---- Position fields ----------------------------------------------------------------------

void reset_position(InstrumentPosition* position) {
  // These defaults are what an instrument keeps when its type lacks the matching variable, since
  // positions() calls a setter only for a variable that exists: one unit, long, sign 1, no
  // collateral.
  position->quantity = 1.0;
  position->missing = 0;
  position->short_flag = 0;
  position->sign = 1;
  position->collateral = 0;
  std::memset(position->currency, ' ', sizeof position->currency);
  position->currency_entry = nullptr;
  position->rate = nullptr;
  position->rate_value = nullptr;
  // An offset of -1 goes with the two null pointers and means that there is no rate. The code here
  // changes the three together, and a new path must do the same.
  position->rate_offset = -1;
}

void set_holding(InstrumentPosition* position, double holding) {
  // NaN fails both comparisons and is no quantity either.
  if (is_missing(holding) || !(holding >= -kHoldingBound && holding <= kHoldingBound)) {
    // A value out of bounds counts as missing, like a missing one. The quantity becomes 0 so that
    // the default of 1 from reset_position does not stand in for an unknown holding.
    position->missing = 1;
    position->quantity = 0.0;
    return;
  }
  // The missing flag is not cleared here. reset_position does that once per instrument, so a
  // failure recorded by another step is not undone.
  position->quantity = holding;
}

void set_short_position(InstrumentPosition* position, double value) {
  // A missing value keeps the flag that reset_position set. Any other nonzero value sets it,
  // negative ones included.
  if (!is_missing(value)) position->short_flag = value != 0.0 ? 1 : 0;
}

void set_collateral(InstrumentPosition* position, double value) {
  if (!is_missing(value)) position->collateral = value != 0.0 ? 1 : 0;
}

void set_al_position(InstrumentPosition* position, double value) {
  // A NaN would fail both range tests below and reach the cast, so it is turned away here and the
  // sign stays 1.
  if (is_missing(value) || std::isnan(value)) return;
  double t = std::trunc(value);
  // A sign beyond the 32-bit range keeps its direction.
  if (t > 2147483647.0) t = 2147483647.0;
  if (t < -2147483648.0) t = -2147483648.0;
  // Casting a double outside the integer's range is undefined, so the clamping must come before
  // this line. The fraction is dropped towards zero: -1.9 gives -1, 0.5 gives 0, and 3e9 gives
  // 2147483647.
  position->sign = static_cast<std::int32_t>(t);
}

// ---- References ---------------------------------------------------------------------------

int reference_key(const char* first, int first_length, const char* second, int second_length,
                  char* out) {
  // The return value is the length of the whole key, even when out holds a cut one, and
  // resolve_reference relies on that to detect a key that is too long. out must have room for
  // kReferenceKeyMax + 1 bytes. "USD " and "EUR" give "USD:EUR" and 7.
  int a = value_length(first, first_length);
  int total = a;
  int b = 0;
  // A null second part means a key of one part, without a colon. An empty but non-null one keeps
  // the colon, so "USD" and "" give "USD:" with length 4.
  if (second) {
    b = value_length(second, second_length);
    total += 1 + b;
  }
  int at = 0;
  auto put = [&](const char* text, int n) {
    for (int i = 0; i < n && at < kReferenceKeyMax; ++i) out[at++] = text[i];
  };
  put(first, a);
  if (second) {
    put(":", 1);
    put(second, b);
  }
  out[at] = 0;
  return total;
}

int resolve_reference(SetupCounters* counters, const ReferenceQuery& q, RSKVAR* constant_one,
                      RSKVAR** target) {
  *target = nullptr;
  // The result has three outcomes. 1 means that the reference could not be formed, and a message
  // is due. 0 with a null target is an optional reference whose key has no entry. 0 with a target
  // is either the entry found or the constant that stands in for it.
  if (!q.has_variables) {
    if (family_occasion(counters, kFamilyReferences))
      xpmlog(598, 1724, q.type_name, q.inst_id, q.reference_name);
    return 1;
  }
  if (!q.has_table) {
    if (family_occasion(counters, kFamilyReferences))
      xpmlog(598, 1727, q.type_name, q.inst_id, q.reference_name, q.variable_name);
    return 1;
  }
  char key[kReferenceKeyMax + 1];
  int length = reference_key(q.first, q.first_length, q.second, q.second_length, key);
  // The key must be tested before the lookup: past the limit the buffer holds only its first
  // kReferenceKeyMax characters, which could match a different entry.
  if (length > kReferenceKeyMax) {
    if (family_occasion(counters, kFamilyReferences))
      xpmlog(598, 1725, q.type_name, q.inst_id, q.reference_name, kReferenceKeyMax, key);
    return 1;
  }
  RSKVAR* found = q.lookup ? q.lookup(key, length) : nullptr;
  // This test comes before the linked step on purpose: only a key without an entry is excused. An
  // optional reference whose entry exists but has no linked variable goes on to the constant and
  // is counted.
  if (!found && q.optional) return 0;
  if (found && q.linked) found = q.linked(found);
  if (!found) {
    // Pricing goes on with the constant 1.0; the run says so once and counts every binding.
    if (counters->missing_targets++ == 0)
      xpmlog(598, 1728, q.reference_name, length, key, q.variable_name);
    *target = constant_one;
    return 0;
  }
  *target = found;
  return 0;
}

// The first missing target wrote its own message in resolve_reference. This one gives the total,
// which counts bindings and not distinct keys.
void report_missing_targets(const SetupCounters* counters) {
  if (counters->missing_targets > 0) xpmlog(598, 1729, counters->missing_targets);
}

// Only the count of missing targets starts again, so the next round names its first one once more.
// The family counters are left as they are, and their message limits carry on from here.
void end_instrument_setup(RSKCON* con) {
  SetupCounters* counters = &con->exec->setup.counters;
  report_missing_targets(counters);
  counters->missing_targets = 0;
}

namespace {

// Binds a reference's link requests in the compiled program to its target and rate.
void bind_reference(RSKCON* con, TypeReference* r) {
  if (!con->compiler) return;
  // The walk does not stop at the first match, because several link requests may name the same
  // reference variable and each needs its own binding.
  for (LinkRequest* q = con->compiler->structures.lists[kListReference].head; q; q = q->list_next) {
    if (q->variable != r->var) continue;
    // The binding carries both results of the reference. For an exchange-rate reference the target
    // is null and the rate is set, as get_reference clears both and get_fx_reference fills only
    // the rate.
    ReferenceBinding binding{r->target, q, r->rate};
    rskrpdv(con, &binding);
  }
}

// The type that messages name for an exchange-rate reference: the current one, or the
// environment's first.
const RSKCLS* message_type(RSKCON* con) {
  if (con->exec->current_type) return con->exec->current_type;
  return con->instrument_block ? static_cast<const RSKCLS*>(con->instrument_block->types_head)
                               : nullptr;
}

int get_fx_reference(RSKCON* con, TypeReference* r, int bind) {
  // Without storage for both codes, or with a code that the currency lookup does not know, the
  // function returns 1 before it reaches a message or a counter.
  if (!r->first || !r->second || !r->first->value || !r->second->value) return 1;
  char from[4], to[4];
  upper_code(static_cast<const char*>(r->first->value), from);
  upper_code(static_cast<const char*>(r->second->value), to);
  if (!rskcur(con, from) || !rskcur(con, to)) return 1;
  RSKFX* rate = r->var->role == kRoleFxSpot ? rskfx2(con, from, to) : rskfx(con, from, to);
  SetupCounters* counters = &setup_of(con).counters;
  std::string ref = name_of(r->var), n1 = name_of(r->first), n2 = name_of(r->second);
  std::string type = type_name_of(message_type(con)), id = inst_id(con);
  if (!usable(rate)) {
    if (family_occasion(counters, kFamilyRateReferences))
      xpmlog(598, 1737, ref.c_str(), n1.c_str(), n2.c_str(), 3, from, 3, to, type.c_str(),
             id.c_str(), 3, to, 3, from);
    return 1;
  }
  // A currency against itself needs no market variable, so only the other states must have one.
  if (rate->state != kFxIdentity && !get_fx_var(con, rate, r->var->role)) {
    const char* label = "";
    int length = rskcsva(con, r->var->role, &label);
    std::string role = trimmed(label, label ? length : 0);
    if (family_occasion(counters, kFamilyRateReferences))
      xpmlog(598, 1738, ref.c_str(), n1.c_str(), n2.c_str(), 3, from, 3, to, type.c_str(),
             id.c_str(), 3, to, 3, from, role.c_str());
    return 1;
  }
  if (has_change_mask(con)) update_fx_mask(con, rate);
  // The rate is stored only after every check has passed, so a failed reference keeps the null set
  // by get_reference. It must come before bind_reference, which copies it into the bindings.
  r->rate = rate;
  if (bind) bind_reference(con, r);
  return 0;
}

}  // namespace

int get_reference(RSKCON* con, TypeReference* r, int bind) {
  // Both results are cleared before anything can fail. Otherwise rskrefv would hand out the target
  // of the instrument before whenever this one's reference does not resolve.
  r->target = nullptr;
  r->rate = nullptr;
  if (r->var && r->var->role == kRoleFxSpot) return get_fx_reference(con, r, bind);
  std::string ref = r->ref ? trimmed(r->ref->full.text, r->ref->full.length) : name_of(r->var);
  std::string type = type_name_of(con->exec->current_type), id = inst_id(con);
  std::string var = name_of(r->var);
  ReferenceQuery q{};
  q.reference_name = ref.c_str();
  q.type_name = type.c_str();
  q.inst_id = id.c_str();
  q.variable_name = var.c_str();
  // Missing parts do not end the function here. They go into the query as flags, so that
  // resolve_reference chooses the message and counts it under the references family.
  q.has_variables = r->var && r->first;
  q.has_table = r->var && r->var->value;
  q.optional = r->var && r->var->role == kRoleOptionalReference;
  if (r->first) {
    q.first = static_cast<const char*>(r->first->value);
    q.first_length = r->first->value ? r->first->value_length : 0;
  }
  if (r->second) {
    // A second selector without storage passes an empty text and not null, so the key keeps its
    // colon: "A:" and not "A", which could be another entry's key.
    q.second = r->second->value ? static_cast<const char*>(r->second->value) : "";
    q.second_length = r->second->value ? r->second->value_length : 0;
  }
  auto* table = r->var ? static_cast<RSKTBL*>(r->var->value) : nullptr;
  // The length fits 16 bits because resolve_reference refuses longer keys before it calls the
  // lookup. The cast only satisfies NameHead, whose text pointer is not const.
  q.lookup = [con, table](const char* key, int length) {
    NameHead name{0, static_cast<std::uint16_t>(length), const_cast<char*>(key)};
    return static_cast<RSKVAR*>(rsksym(con, table, &name));
  };
  // The role and the access code are joined by "or", so a reference with both still follows the
  // link to ref_var1 once.
  bool linked = r->var && (r->var->role == kRoleVolatilityReference ||
                           (r->ref && r->ref->access_code == kAccessVol));
  if (linked) q.linked = [](RSKVAR* found) { return found->ref_var1; };
  RSKVAR* target = nullptr;
  int rc = resolve_reference(&setup_of(con).counters, q, con->exec->constant, &target);
  // A zero code with no target is an optional reference without an entry. It returns as a success,
  // with nothing marked and nothing bound.
  if (rc != 0 || !target) return rc;
  r->target = target;
  // The constant 1.0 stands for a missing entry and not for a market factor, so it marks no change
  // bit. Nor does a reference that flagging did not mark as needed.
  if (target != con->exec->constant && r->var->needed) update_mask(con, target);
  if (bind) bind_reference(con, r);
  return 0;
}

// A temporary reference lets the counterparty's selectors run through get_reference. What it finds
// survives only in the compiled program's bindings. The temporary is not in the type's list, which
// is what rskrefv searches.
int bind_cpty_reference(RSKCON* con, const CptyReference* c) {
  TypeReference r{nullptr, c->var, c->source1, c->source2, c->ref, nullptr, nullptr};
  return get_reference(con, &r, 1);
}

// This reads what the last get_reference left and resolves nothing itself. Null covers a variable
// that is not among the type's references, a reference that did not resolve and an exchange-rate
// reference, which stores a rate and no target.
RSKVAR* rskrefv(RSKCON* con, RSKVAR* reference) {
  RSKCLS* type = con && con->exec ? con->exec->current_type : nullptr;
  for (TypeReference* r = type ? type->references : nullptr; r; r = r->next)
    if (r->var == reference) return r->target;
  return nullptr;
}

// ---- Currencies ---------------------------------------------------------------------------

int get_currency(RSKCON* con, RSKVAR* currency) {
  if (!currency || !currency->value) return 0;
  // The value stays as it was read: the portfolio writer stores it, and the upper-cased code
  // finds its entry again wherever it is needed.
  char code[4];
  upper_code(static_cast<const char*>(currency->value), code);
  if (rskcur(con, code)) return 0;
  if (family_occasion(&setup_of(con).counters, kFamilyCurrencies)) {
    std::string var = name_of(currency), type = type_name_of(con->exec->current_type);
    std::string id = inst_id(con);
    if (blank_code(code))
      xpmlog(598, 9512, var.c_str(), type.c_str(), id.c_str());
    else
      xpmlog(598, 1717, 3, code, var.c_str(), type.c_str(), id.c_str());
  }
  return 1;
}

namespace {

// instrument_currency, with the type name and identifier its messages name made by names()
// (a pair of texts) only when a message needs them.
template <class Names>
int currency_of(RSKCON* con, SetupCounters* counters, InstrumentPosition* position,
                const char* value, const char* reporting, Names&& names) {
  // Without a reporting currency the position is left untouched. Otherwise 0 means that the
  // currency is known or was taken from the reporting one, and 1 that the code is unknown and the
  // position is missing.
  if (!reporting) return 0;
  RSKCUR* report_entry = rskcur(con, reporting);
  auto take_reporting = [&] {
    std::memcpy(position->currency, reporting, 3);
    position->currency_entry = report_entry;
    position->rate = nullptr;
    position->rate_value = nullptr;
    position->rate_offset = -1;
  };
  if (!value) {
    take_reporting();
    return 0;
  }
  char code[4];
  upper_code(value, code);
  RSKCUR* entry = rskcur(con, code);
  if (!entry) {
    if (family_occasion(counters, kFamilyCurrencies)) {
      // The names are built only once the family counter has allowed a message, which spares the
      // string work for the other instruments.
      const auto [type_name, inst_id] = names();
      if (blank_code(code))
        xpmlog(598, 9513, type_name, inst_id, 3, reporting);
      else
        xpmlog(598, 1713, 3, code, type_name, inst_id, 3, reporting);
    }
    take_reporting();
    // The position keeps the reporting currency's entry with no rate, but its code is blanked so
    // that it does not pass for an instrument truly held in the reporting currency.
    std::memset(position->currency, ' ', 3);
    position->missing = 1;
    return 1;
  }
  std::memcpy(position->currency, code, 3);
  position->currency_entry = entry;
  // Entries are compared by address, so both codes must come from the same currency table. For a
  // different currency the rate is left alone here, and get_fx_rate fills it in.
  if (entry == report_entry) {
    position->rate = nullptr;
    position->rate_value = nullptr;
    position->rate_offset = -1;
  }
  return 0;
}

}  // namespace

int instrument_currency(RSKCON* con, SetupCounters* counters, InstrumentPosition* position,
                        const char* value, const char* reporting, const char* type_name,
                        const char* inst_id) {
  return currency_of(con, counters, position, value, reporting, [&] {
    return std::pair{type_name, inst_id};
  });
}

// ---- Marks, change bits and the run's rates ----------------------------------------------

void flag_variable(RSKVAR* var, bool needed) {
  // Null is accepted so that the result of a lookup can be passed straight in.
  if (!var) return;
  var->rf_mark = 1;
  // The needed mark is only ever raised here: a later call with needed false does not take it away
  // from a variable that another dependency requires.
  if (needed) var->needed = 1;
  int n = array_element_count(var);
  for (int i = 0; i < n; ++i) flag_variable(array_element(var, i), needed);
}

int update_mask(RSKCON* con, RSKVAR* var) {
  // Null and parameter matrices have nothing to mark and return 0. A return of 1 means that there
  // is no mask to write to, which is not a fault of the variable.
  if (!var || var->kind == kKindParameterMatrix) return 0;
  if (!has_change_mask(con)) return 1;
  int n = array_element_count(var);
  // An array is represented in the mask by the bits of its elements. Its own bit is not set, and
  // an empty element is skipped.
  if (n > 0) {
    for (int i = 0; i < n; ++i)
      if (RSKVAR* e = array_element(var, i)) set_change_bit(con, e->change_bit);
    return 0;
  }
  set_change_bit(con, var->change_bit);
  return 0;
}

void update_fx_mask(RSKCON* con, RSKFX* rate) {
  if (!rate || !has_change_mask(con)) return;
  // The rate has a bit of its own besides those of the market variables behind it, so a change can
  // be recognised at either level.
  set_change_bit(con, rate->change_bit);
  for (RSKVAR* v : rate->rates)
    if (v) update_mask(con, v);
}

// The role is checked but does not choose among the variables: all three accepted roles give the
// first one. Null can therefore mean a bad role, no rate or a rate without a market variable.
RSKVAR* get_fx_var(RSKCON* con, RSKFX* rate, int role) {
  if (role != kRoleFxRegular && role != kRoleFxSpot && role != kRoleFxAlternate) {
    if (con->exec->internal_errors++ < kInternalErrorLimit)
      xebug("rsktran: get_fx_var: bad rolecode %i.", role);
    return nullptr;
  }
  return rate ? rate->rates[0] : nullptr;
}

bool in_run_rates(RSKCON* con, const RSKFX* rate) {
  for (const RSKFX* f = con->exec->rates_head; f; f = f->run_link)
    if (f == rate) return true;
  return false;
}

void add_run_rate(RSKCON* con, RSKFX* rate) {
  // The test for duplicates protects the list itself. The link to the next rate lives inside the
  // rate, so adding one a second time would clear its run_link and cut off the rates behind it.
  if (!rate || in_run_rates(con, rate)) return;
  // Appended, so that the list keeps the order in which the rates were first needed.
  RSKFX** link = &con->exec->rates_head;
  while (*link) link = &(*link)->run_link;
  rate->run_link = nullptr;
  *link = rate;
  ++con->exec->rate_count;
}

// ---- Setting the current instrument up ----------------------------------------------------

namespace {

// The instrument being completed. Its type name and identifier are only for messages: they
// are made when a message first asks for them, not for every instrument.
struct Instrument {
  Instrument(RSKCON* c, RSKCLS* t, InstrumentSetup* s) : con(c), type(t), setup(s) {}
  RSKCON* con;
  RSKCLS* type;
  InstrumentSetup* setup;
  const std::string& type_name() {
    name();
    return type_name_;
  }
  const std::string& id() {
    name();
    return id_;
  }

 private:
  void name() {
    // Both texts are kept after the first request, so an Instrument must not outlive the values of
    // the instrument it was made for.
    if (named_) return;
    type_name_ = type_name_of(type);
    id_ = inst_id(con);
    named_ = true;
  }
  bool named_ = false;
  std::string type_name_, id_;
};

void positions(Instrument& in) {
  InstrumentPosition* p = &in.setup->position;
  RSKCLS* t = in.type;
  if (t->holding) set_holding(p, number_value(t->holding));
  if (t->short_position) set_short_position(p, number_value(t->short_position));
  if (t->collateral) set_collateral(p, number_value(t->collateral));
  if (t->al_position) set_al_position(p, number_value(t->al_position));
}

// The quadratic factor entries: name, then the factor's change-mask index and market-state
// offset.
int get_quad_value(Instrument& in) {
  RSKCON* con = in.con;
  RSKVAR* quad = con->system_vars[kSysQuadValue];
  if (!quad || !quad->value) return 0;
  auto* buffer = static_cast<unsigned char*>(quad->value);
  std::int32_t count = 0;
  std::memcpy(&count, buffer, 4);
  int rc = 0;
  for (int i = 0; i < count; ++i) {
    // The buffer holds a 4-byte count and then entries of 40 bytes: 32 of name and two 4-byte
    // words. The second entry (i = 1) starts at byte 44 and its words at byte 76. Nothing is
    // promised about alignment, so the words are copied with memcpy.
    unsigned char* entry = buffer + 4 + 40 * i;
    std::string name = trimmed(reinterpret_cast<const char*>(entry), 32);
    NameHead head{0, static_cast<std::uint16_t>(name.size()), name.data()};
    VariableListNode* node = name.empty() ? nullptr : rskvf(con, &head);
    RSKVAR* factor = node ? node->var : nullptr;
    if (!factor) {
      if (family_occasion(&in.setup->counters, kFamilyReferences))
        xpmlog(598, 1761, i + 1, static_cast<int>(in.type_name().size()), in.type_name().data(),
               static_cast<int>(in.id().size()), in.id().data(), static_cast<int>(name.size()),
               name.data());
      // An unknown factor makes the position missing, but the loop goes on so that the other
      // factors still get their words and further unknown names are reported too.
      in.setup->position.missing = 1;
      rc = 1;
      continue;
    }
    std::int32_t words[2] = {factor->change_bit, factor->buffer_offset};
    std::memcpy(entry + 32, words, sizeof words);
    if (has_change_mask(con)) update_mask(con, factor);
  }
  return rc;
}

// The cash-flow curves of a currency get their change bits.
int update_cf_curve(Instrument& in, const PricingMethodInfo& m, int flow, const char* code) {
  RSKCON* con = in.con;
  // Curves are looked up only to mark their bits, so without a change mask a missing curve is
  // neither looked for nor reported here.
  if (!(m.flags & kMethodCashFlowCurve) || !has_change_mask(con)) return 0;
  if (in.setup->cash_flow_buckets) xpmlog(670, 3593);
  int rc = 0;
  for (int p = 0; p < m.parameter_count; ++p) {
    const MethodParameter& param = m.parameters[p];
    if (!(param.bits & kMethodCashFlowCurve)) continue;
    RSKVAR* curve = find_curve(con, param, code);
    if (!curve) {
      if (family_occasion(&in.setup->counters, kFamilyMissingCurves)) {
        std::string set(param.name, static_cast<std::size_t>(param.length));
        xpmlog(598, 1993, flow, in.type_name().c_str(), in.id().c_str(), set.c_str(), 3, code);
      }
      rc = 1;
      continue;
    }
    update_mask(con, curve);
  }
  return rc;
}

// Position in the run's exchange-rate list, from 1.
std::int32_t run_rate_position(RSKCON* con, const RSKFX* rate) {
  // Positions follow the order in which add_run_rate appended the rates. As it adds only at the
  // end, a position already written into a flow's word stays right when the list grows: the third
  // rate keeps 3.
  std::int32_t n = 1;
  for (const RSKFX* f = con->exec->rates_head; f; f = f->run_link, ++n)
    if (f == rate) return n;
  return 0;
}

// Cash flows: currencies known, curves and rates with their change bits. A flow's working
// word is 0 when no conversion is needed, else the position of its rate in the run's
// exchange-rate list.
int get_cash_flow(Instrument& in, bool method_based, const PricingMethodInfo& m) {
  RSKCON* con = in.con;
  InstrumentSetup* s = in.setup;
  RSKVAR* cash = con->system_vars[kSysCashFlows];
  // Without buckets the flows are converted one by one, so the instrument as a whole is already in
  // the reporting currency. The currency variable is overwritten too, because get_fx_rate reads it
  // afterwards and would otherwise convert a second time.
  if (!s->cash_flow_buckets && s->reporting_entry) {
    std::memcpy(s->position.currency, s->reporting, 3);
    s->position.currency_entry = s->reporting_entry;
    s->position.rate = nullptr;
    s->position.rate_value = nullptr;
    s->position.rate_offset = -1;
    RSKVAR* currency = in.type->currency ? in.type->currency : con->system_vars[kSysCurrency];
    if (currency && currency->value)
      std::memcpy(currency->value, s->reporting, 3);
  }
  if (!cash || !cash->value) return 0;
  auto* buffer = static_cast<unsigned char*>(cash->value);
  std::int32_t count = 0;
  std::memcpy(&count, buffer, 4);
  CashFlowLayout layout = cash_flow_layout(count);
  // A method that lacks the conversion bit converts its flows itself, so their words stay 0
  // whatever their currency is.
  bool converts_itself = method_based && !(m.flags2 & kMethodConversion);
  int rc = 0;
  for (int i = 0; i < count; ++i) {
    char code[4];
    upper_code(reinterpret_cast<const char*>(buffer + layout.currencies + 3 * i), code);
    std::int32_t word = 0;
    // Every way through the loop ends in put_word, failures included, so no flow keeps a working
    // word from an earlier pass. The lambda reads word when it is called, so word must be set
    // first.
    auto put_word = [&] { std::memcpy(buffer + layout.work + 4 * i, &word, 4); };
    RSKCUR* entry = rskcur(con, code);
    if (!entry) {
      if (family_occasion(&s->counters, kFamilyCurrencies))
        xpmlog(598, 1762, 3, code, static_cast<int>(in.type_name().size()), in.type_name().data(),
               static_cast<int>(in.id().size()), in.id().data());
      s->position.missing = 1;
      rc = 1;
      put_word();
      continue;
    }
    // The curves are marked before the conversion test below, since a flow in the reporting
    // currency also depends on its curve.
    if (method_based) rc = std::max(rc, update_cf_curve(in, m, i + 1, code));
    if (converts_itself || !s->reporting_entry || entry == s->reporting_entry) {
      put_word();
      continue;
    }
    RSKFX* rate = rskfx(con, s->reporting, code);
    if (!usable(rate)) {
      if (family_occasion(&s->counters, kFamilyMissingRates))
        xpmlog(598, 1994, i + 1, in.type_name().c_str(), in.id().c_str(), 3, code, 3, s->reporting);
      s->position.missing = 1;
      rc = 1;
      put_word();
      continue;
    }
    word = run_rate_position(con, rate);
    put_word();
    if (has_change_mask(con)) update_fx_mask(con, rate);
  }
  return rc;
}

// Only three characters count and case does not matter: "usd" and "USD" are the same currency.
bool differs_from_reporting(const InstrumentSetup* s, const char* code) {
  for (int i = 0; i < 3; ++i)
    if (std::toupper(static_cast<unsigned char>(code[i])) !=
        std::toupper(static_cast<unsigned char>(s->reporting[i])))
      return true;
  return false;
}

// A parameter's target table: the variable it names, of kind 6 with data type 60 or 1.
RSKTBL* parameter_table(RSKCON* con, const MethodParameter& p) {
  NameHead name{0, static_cast<std::uint16_t>(p.length), const_cast<char*>(p.name)};
  RSKVAR* v = rskvar(con, &name);
  if (!v || v->kind != kKindReference || (v->data_type != kTypeArray && v->data_type != kTypeNum))
    return nullptr;
  return static_cast<RSKTBL*>(v->value);
}

// The regular exchange-rate key "CUR:REP" of a currency value.
std::string regular_fx_key(const char* code, const char* reporting) {
  // The instrument's currency comes first: a EUR instrument reported in USD looks for "EUR:USD".
  // Three bytes are taken from each side, so both must be at least that long.
  return std::string(code, 3) + ":" + std::string(reporting, 3);
}

// Present-value curves and regular exchange rates of the instrument's currency.
void update_method_bits(Instrument& in, const PricingMethodInfo& m) {
  RSKCON* con = in.con;
  RSKVAR* date = con->system_vars[kSysDate];
  RSKVAR* currency = in.type->currency;
  const char* value = currency && currency->value ? static_cast<const char*>(currency->value)
                                                  : nullptr;
  char code[4];
  upper_code(value ? value : "   ", code);
  if (m.flags & kMethodPvCurve) {
    // The date is marked even when no curve is found below, since the method's value depends on it
    // as well.
    update_mask(con, date);
    if (m.curve_parameters && value)
      for (int p = 0; p < m.parameter_count; ++p)
        if (m.parameters[p].bits & kMethodPvCurve)
          if (RSKVAR* curve = find_curve(con, m.parameters[p], code)) update_mask(con, curve);
  }
  if (m.flags & kMethodRegularFx) {
    update_mask(con, date);
    const InstrumentSetup* s = in.setup;
    // An instrument in the reporting currency uses no exchange rate, so no "USD:USD" key is looked
    // up. A key without an entry in the table is passed over silently.
    if (m.curve_parameters && value && s->reporting_entry && differs_from_reporting(s, code)) {
      std::string key = regular_fx_key(code, s->reporting);
      NameHead name{0, static_cast<std::uint16_t>(key.size()), key.data()};
      for (int p = 0; p < m.parameter_count; ++p) {
        if (!(m.parameters[p].bits & kMethodRegularFx)) continue;
        RSKTBL* table = parameter_table(con, m.parameters[p]);
        if (auto* target = table ? static_cast<RSKVAR*>(rsksym(con, table, &name)) : nullptr)
          update_mask(con, target);
      }
    }
  }
}

// The instrument currency and its rate from the reporting currency.
int get_fx_rate(Instrument& in) {
  RSKCON* con = in.con;
  InstrumentSetup* s = in.setup;
  InstrumentPosition* p = &s->position;
  if (!s->reporting_entry) return 0;
  RSKVAR* currency = in.type->currency;
  const char* value = currency && currency->value ? static_cast<const char*>(currency->value)
                                                  : nullptr;
  int rc = currency_of(con, &s->counters, p, value, s->reporting, [&] {
    return std::pair{in.type_name().c_str(), in.id().c_str()};
  });
  // In these cases currency_of has already settled the currency and the rate fields, so there is
  // no rate left to find.
  if (rc != 0 || !value || p->currency_entry == s->reporting_entry) return rc;
  RSKFX* rate = rskfx(con, s->reporting, p->currency);
  char from[4] = {}, to[4] = {};
  std::memcpy(from, p->currency, 3);
  std::memcpy(to, s->reporting, 3);
  auto fail = [&] {
    p->rate = nullptr;
    p->rate_value = nullptr;
    p->rate_offset = -1;
    p->missing = 1;
    return 1;
  };
  if (!usable(rate)) {
    // A missing rate is reported each time (under the family's limit), an unusable one once.
    bool report = !rate || !rate->reported;
    // The mark stays on the rate, so later instruments that need the same unusable rate become
    // missing without a further message.
    if (rate) rate->reported = 1;
    if (report && family_occasion(&s->counters, kFamilyConversion))
      xpmlog(598, 1711, 3, from, 3, to);
    return fail();
  }
  // Pricing reads the rates of the run's list, which need_rate fills while the portfolio file is
  // flagged. A rate that first turns up here was not flagged, which is an internal error and not a
  // problem in the data.
  if (!in_run_rates(con, rate)) {
    setup_internal_error(con, "rsktra1: get_fx_rate: bad needed flag  for %3s->%3s.", from, to);
    return fail();
  }
  if (!rate->value_cell) {
    setup_internal_error(con, "rsktra1: get_fx_rate: NULL fx->value for %3s->%3s.", from, to);
    return fail();
  }
  if (has_change_mask(con)) update_fx_mask(con, rate);
  // The rate, its value cell and its offset are set together after the last check, so a failure
  // does not leave a half-filled position.
  p->rate = rate;
  p->rate_value = rate->value_cell;
  p->rate_offset = rate->block_offset;
  return 0;
}

// A failed set-up: the base measures become missing.
void mark_unpriced(Instrument& in) {
  RSKEXEC* x = in.con->exec;
  x->base_value = missing_value();
  in.setup->base_exposure = missing_value();
  in.setup->base_unit_price = missing_value();
}

}  // namespace

// The mask for a type's own dependencies is the same for its instruments, so it is computed once
// and copied back afterwards. The copy overwrites the whole mask, which clears the previous
// instrument's bits. It must therefore run before a step that adds this instrument's bits.
int TypeMasks::resolve(RSKCON* con, RSKCLS* type, unsigned char* mask, int bytes) {
  if (!mask) bytes = 0;
  for (std::size_t k = 0, n = kept_.size(); k < n; ++k) {
    // The search starts at the type found last, because neighbouring instruments often share a
    // type, and then wraps round: with three entries and last_ = 2 it tries 2, 0, 1.
    const std::size_t i = (last_ + k) % n;
    const Kept& kept = kept_[i];
    if (kept.type != type) continue;
    // There is one entry per type, so a match on the type with another buffer or size ends the
    // search. The mask is then computed anew and replaces that entry.
    if (kept.at != mask || kept.bytes != bytes) break;
    last_ = i;
    if (bytes > 0) std::memcpy(mask, kept.mask.data(), static_cast<std::size_t>(bytes));
    return 0;
  }
  const int rc = rskrsvm(con, type, mask, bytes);
  if (rc != 0) return rc;
  // The copy is taken straight after rskrsvm, while the mask holds only the type's bits. A failed
  // computation returned above and is not kept, so it is tried again for the next instrument.
  Kept now{type, mask, bytes, std::vector<unsigned char>(mask, mask + std::max(bytes, 0))};
  auto same =
      std::find_if(kept_.begin(), kept_.end(), [&](const Kept& k) { return k.type == type; });
  if (same != kept_.end())
    *same = std::move(now);
  else
    kept_.push_back(std::move(now));
  return 0;
}

// Sets up the current instrument step by step. The code kept is the largest one, so a failure does
// not stop the later steps and several problems can be reported in one pass. A nonzero code at the
// end makes the base measures missing.
int rsktrax(RSKCON* con, TypeMasks* masks) {
  RSKEXEC* x = con->exec;
  RSKCLS* type = x->current_type;
  if (!type) return 1;
  Instrument in{con, type, &x->setup};
  // The reset comes first because the later steps raise the missing flag but do not lower it.
  reset_position(&in.setup->position);
  unsigned char* mask = x->change_masks;
  const int bytes = mask ? x->mask_bytes : 0;
  int rc = masks ? masks->resolve(con, type, mask, bytes) : rskrsvm(con, type, mask, bytes);
  // With a reporting currency the instrument currency (the type's Currency variable) is
  // resolved, and reported when unknown, by get_fx_rate below: once per instrument.
  for (VariableListNode* n = type->currencies_head; n; n = n->next)
    if (n->var != type->currency || !in.setup->reporting_entry)
      rc = std::max(rc, get_currency(con, n->var));
  if (type->pricing_state == 0) rc = std::max(rc, rskrsv5(con, type));
  for (TypeReference* r = type->references; r; r = r->next)
    rc = std::max(rc, get_reference(con, r, 1));
  positions(in);
  if (type->quadratic) rc = std::max(rc, get_quad_value(in));
  PricingMethodInfo m;
  bool method_based = method_info(con, type, &m);
  if (type->cash_flows) rc = std::max(rc, get_cash_flow(in, method_based, m));
  if (method_based && has_change_mask(con)) update_method_bits(in, m);
  // This must follow get_cash_flow, which may have rewritten the currency variable to the
  // reporting currency. get_fx_rate then finds equal currencies and leaves the position without a
  // rate.
  rc = std::max(rc, get_fx_rate(in));
  if (rc != 0) mark_unpriced(in);
  return rc;
}


// ---- Flagging the dependencies of a portfolio file ----------------------------------------

namespace {

struct Flagging {
  RSKCON* con;
  InstrumentSetup* setup;
  std::string file;  // the portfolio-file object's name
};

// The levels a variable keeps in the current portfolio file: count and size, and level i.
int level_count(const RSKVAR* v) { return v && v->levels ? v->level_count : 0; }
// Levels lie back to back without terminators: with a level size of 8, level 3 starts at byte 24.
// The index must be below level_count, which also covers a null variable.
const char* level(const RSKVAR* v, int i) {
  return reinterpret_cast<const char*>(v->levels) + static_cast<std::size_t>(i) * v->level_size;
}

void name_ref_error(Flagging& f, const std::string& key, const RSKVAR* var) {
  if (family_occasion(&f.setup->counters, kFamilyNames))
    xpmlog(598, 1741, key.c_str(), name_of(var).c_str(), f.file.c_str());
}

// A rate from the reporting currency that the run needs: in the run's list, its market
// variables flagged without the needed mark.
void need_rate(RSKCON* con, RSKFX* rate, unsigned char derivative) {
  // Being in this list is what get_fx_rate later demands of a rate, so a rate that an instrument's
  // conversion uses has to pass through here before pricing.
  add_run_rate(con, rate);
  for (RSKVAR* v : rate->rates)
    if (v) {
      flag_variable(v, false);
      v->flag_bits = static_cast<unsigned char>(v->flag_bits | derivative);
    }
}

// Each currency level of the type's currency variable needs the rate from the reporting
// currency.
void flag_cur_convert(Flagging& f, RSKCLS* type, RSKVAR* var) {
  RSKCON* con = f.con;
  std::string vname = name_of(var), tname = type_name_of(type);
  for (int i = 0; i < level_count(var); ++i) {
    char code[4];
    upper_code(level(var, i), code);
    if (!rskcur(con, code)) {
      xpmlog(598, 1749, vname.c_str(), tname.c_str(), 3, code, f.file.c_str());
      continue;
    }
    if (!f.setup->reporting_entry || !differs_from_reporting(f.setup, code)) continue;
    RSKFX* rate = rskfx2(con, f.setup->reporting, code);
    if (!usable(rate)) {
      if (family_occasion(&f.setup->counters, kFamilyConversion))
        xpmlog(598, 1750, vname.c_str(), tname.c_str(), 3, code, f.file.c_str(), 3,
               f.setup->reporting);
      continue;
    }
    need_rate(con, rate, 0);
  }
}

void flag_fx_ref(Flagging& f, RSKVAR* var, const char* from, const char* to) {
  RSKCON* con = f.con;
  for (const char* code : {from, to})
    if (!rskcur(con, code)) {
      if (family_occasion(&f.setup->counters, kFamilyCurrencies))
        xpmlog(598, 1763, 3, code, name_of(var).c_str(), f.file.c_str());
      return;
    }
  bool cash = var->data_type == kTypeCashFlows;
  // Spot references and cash flows look the rate up with rskfx2, other references with rskfx. The
  // cash-flow variable is recognised by its data type, not by its role.
  RSKFX* rate = var->role == kRoleFxSpot || cash ? rskfx2(con, from, to) : rskfx(con, from, to);
  if (!usable(rate)) {
    if (family_occasion(&f.setup->counters, kFamilyRateReferences)) {
      if (cash)
        xpmlog(598, 1766, f.file.c_str(), 3, to, 3, from);
      else
        xpmlog(598, 1743, 3, to, 3, from, name_of(var).c_str());
    }
    return;
  }
  // The derivative bit of the referring variable is passed on to the market variables behind the
  // rate.
  need_rate(con, rate, static_cast<unsigned char>(var->flag_bits & kDerivativeBit));
}

void flag_cash_flows(Flagging& f, RSKCLS* type, bool method_based, const PricingMethodInfo& m) {
  RSKCON* con = f.con;
  RSKVAR* cash = con->system_vars[kSysCashFlows];
  if (!cash) return;
  cash->needed = 1;
  bool first = !cash->flag_done;
  cash->flag_done = 1;
  bool rates = first && !(method_based && !(m.flags2 & kMethodConversion));
  for (int i = 0; i < level_count(cash); ++i) {
    char code[4];
    upper_code(level(cash, i), code);
    if (method_based && (m.flags & kMethodCashFlowCurve))
      for (int p = 0; p < m.parameter_count; ++p)
        flag_variable(find_curve(con, m.parameters[p], code), true);
    if (rates && f.setup->reporting_entry) flag_fx_ref(f, cash, f.setup->reporting, code);
  }
}

void flag_quad_value(Flagging& f) {
  RSKCON* con = f.con;
  RSKVAR* quad = con->system_vars[kSysQuadValue];
  // The quadratic variable belongs to the system and is shared by the types, so the first
  // quadratic type flags the factors for the others too.
  if (!quad || quad->flag_done) return;
  quad->flag_done = 1;
  quad->needed = 1;
  for (int i = 0; i < level_count(quad); ++i) {
    // At most 32 characters are read, the width of a name in the entries that get_quad_value
    // reads. A narrower level is read only to its own size.
    std::string name = trimmed(level(quad, i), std::min<int>(quad->level_size, 32));
    NameHead head{0, static_cast<std::uint16_t>(name.size()), name.data()};
    VariableListNode* node = name.empty() ? nullptr : rskvf(con, &head);
    if (!node || !node->var)
      name_ref_error(f, name, quad);
    else
      flag_variable(node->var, true);
  }
}

// Curves and regular rates of the type's currency levels that its method names.
void flag_method(Flagging& f, RSKCLS* type, const PricingMethodInfo& m) {
  // The counterpart of update_method_bits before pricing: it goes through the currencies kept for
  // the file instead of the current instrument's one, so that the curves and rates needed later
  // are already flagged.
  RSKCON* con = f.con;
  RSKVAR* currency = type->currency;
  if ((m.flags & kMethodPvCurve) && m.curve_parameters)
    for (int p = 0; p < m.parameter_count; ++p) {
      if (!(m.parameters[p].bits & kMethodPvCurve)) continue;
      for (int i = 0; i < level_count(currency); ++i) {
        char code[4];
        upper_code(level(currency, i), code);
        flag_variable(find_curve(con, m.parameters[p], code), true);
      }
    }
  if ((m.flags & kMethodRegularFx) && m.curve_parameters && f.setup->reporting_entry)
    for (int p = 0; p < m.parameter_count; ++p) {
      if (!(m.parameters[p].bits & kMethodRegularFx)) continue;
      RSKTBL* table = parameter_table(con, m.parameters[p]);
      if (!table) continue;
      for (int i = 0; i < level_count(currency); ++i) {
        char code[4];
        upper_code(level(currency, i), code);
        // As in update_method_bits, the reporting currency itself needs no rate, so its key is not
        // looked up.
        if (!differs_from_reporting(f.setup, code)) continue;
        std::string key = regular_fx_key(code, f.setup->reporting);
        NameHead name{0, static_cast<std::uint16_t>(key.size()), key.data()};
        flag_variable(static_cast<RSKVAR*>(rsksym(con, table, &name)), true);
      }
    }
  if (m.flags2 & kMethodForeignCurrency) f.setup->foreign_currency = 1;
}

// An exchange-rate reference: each level holds the two codes at offsets 0 and 4.
void flag_fx_rates(Flagging& f, RSKVAR* var) {
  for (int i = 0; i < level_count(var); ++i) {
    const char* text = level(var, i);
    // The codes take bytes 0 to 2 and 4 to 6, so a level shorter than 7 bytes cannot hold both.
    if (var->level_size < 7) continue;
    char from[4], to[4];
    upper_code(text, from);
    upper_code(text + 4, to);
    flag_fx_ref(f, var, from, to);
  }
}

// A market variable that a pricing method reaches through a reference: the run prices it, so
// the analyses count it among the factors their instruments depend on.
void mark_priced(RSKVAR* var) {
  if (!var) return;
  var->used_price = 1;
  int n = array_element_count(var);
  for (int i = 0; i < n; ++i) mark_priced(array_element(var, i));
}

// Whether a reference reads the volatility linked to its target rather than the target.
bool reads_volatility(const RSKVAR* var, const RSKREF* ref) {
  return var->role == kRoleVolatilityReference || (ref && ref->access_code == kAccessVol);
}

// Every variable a reference may reach whose entry is known only while an instrument is priced
// (selected by a counterparty's values, or by an instrument value the file does not keep):
// each entry of the reference's map is flagged and counted as priced.
void flag_reference_table(RSKTBL* table, bool by_vol) {
  // The walk covers the table and then its parents, with each bucket's chain followed to its end.
  // An entry without a variable, or without a linked one when the volatility is wanted, is
  // skipped.
  for (; table; table = table->parent)
    for (std::uint32_t b = 0; table->buckets && b < table->bucket_count; ++b)
      for (RSKSYM* s = table->buckets[b]; s; s = s->chain) {
        auto* target = static_cast<RSKVAR*>(s->value);
        if (target && by_vol) target = target->ref_var1;
        if (!target) continue;
        flag_variable(target, true);
        mark_priced(target);
      }
}

void flag_references(Flagging& f, TypeReference* r) {
  RSKCON* con = f.con;
  RSKVAR* var = r->var;
  // A reference whose keys the portfolio file does not keep (its selector is an instrument
  // variable read with each position): any entry of its map may be priced.
  if (level_count(var) == 0) {
    // The needed mark also matters during pricing: get_reference marks a target's change bit only
    // when the reference variable has it.
    var->needed = 1;
    flag_reference_table(static_cast<RSKTBL*>(var->value), reads_volatility(var, r->ref));
    return;
  }
  if (!var->rf_mark) return;
  auto* table = static_cast<RSKTBL*>(var->value);
  bool optional = var->role == kRoleOptionalReference;
  int code = r->ref ? r->ref->access_code : 0;
  for (int i = 0; i < level_count(var); ++i) {
    const char* text = level(var, i);
    int n = value_length(text, var->level_size);
    std::string key(text, static_cast<std::size_t>(n));
    NameHead name{0, static_cast<std::uint16_t>(n), key.data()};
    auto* target = table ? static_cast<RSKVAR*>(rsksym(con, table, &name)) : nullptr;
    // A key without an entry is normal for an optional reference, so it is passed over before the
    // message below.
    if (!target && optional) continue;
    if (target && var->role == kRoleVolatilityReference) target = target->ref_var1;
    if (target && code == kAccessVol) target = target->ref_var1;
    if (!target) {
      name_ref_error(f, key, var);
      continue;
    }
    // The target inherits the reference's needed mark, whereas flag_reference_table sets it
    // outright.
    flag_variable(target, var->needed != 0);
    mark_priced(target);
    // Derivative access to an array needs its two derivative arrays, which are made here if they
    // are not there yet. When one cannot be made, the target stays flagged and priced but does not
    // receive the derivative bit below.
    if ((code == kAccessDer || code == kAccessDer2) && target->data_type == kTypeArray) {
      if (!target->first_derivatives && rskaryd(con, target, 1) != 0) continue;
      if (!target->second_derivatives && rskaryd(con, target, 2) != 0) continue;
    }
    if (var->flag_bits & kDerivativeBit)
      target->flag_bits = static_cast<unsigned char>(target->flag_bits | kDerivativeBit);
  }
}

void flag_type(Flagging& f, RSKCLS* type) {
  RSKCON* con = f.con;
  // The flag_done marks, cleared by rsktrix, keep types that share a variable from repeating its
  // work and its messages.
  if (RSKVAR* currency = type->currency; currency && !currency->flag_done) {
    currency->flag_done = 1;
    flag_cur_convert(f, type, currency);
  }
  PricingMethodInfo m;
  bool method_based = method_info(con, type, &m);
  if (type->cash_flows) flag_cash_flows(f, type, method_based, m);
  if (type->quadratic) flag_quad_value(f);
  if (method_based) flag_method(f, type, m);
  // A type that cannot be prepared is marked so in pricing_state.
  if (type->pricing_state == 0) (void)rskrsv5(con, type);
  for (TypeReference* r = type->references; r; r = r->next) {
    if (!r->var) continue;
    // A reference that reads the volatility is handled even when its variable is done: the earlier
    // pass may have come from a reference to the plain target, which leaves the linked variable
    // unflagged.
    bool always = r->ref && r->ref->access_code == kAccessVol;
    if (r->var->flag_done && !always) continue;
    r->var->flag_done = 1;
    if (r->var->role == kRoleFxSpot)
      flag_fx_rates(f, r->var);
    else
      flag_references(f, r);
  }
}

void flag_cpty_references(RSKCON* con) {
  cptycon* c = scoring_container(con);
  if (!c || !c->method_references) return;
  // A counterparty's selector values are not known yet, so the whole map of each reference is
  // flagged instead of single keys. The needed mark lets bind_cpty_reference set change bits
  // later, through get_reference.
  for (hash_item* it = enumerate_table(c->method_references); it; it = it->next) {
    auto* r = static_cast<const CptyReference*>(it->value);
    RSKVAR* var = r ? r->var : nullptr;
    if (!var || var->kind != kKindReference) continue;
    var->needed = 1;
    flag_reference_table(static_cast<RSKTBL*>(var->value), reads_volatility(var, r->ref));
  }
}

}  // namespace

// The entry point for callers outside this unit: it builds the state that the internal function
// expects, with the portfolio file's name for the messages.
void flag_fx_ref(RSKCON* con, RSKVAR* var, const char* from, const char* to) {
  InstrumentSetup* s = &con->exec->setup;
  Flagging f{con, s, trimmed(s->file_name, s->file_name_length)};
  flag_fx_ref(f, var, from, to);
}

int rsktrix(RSKCON* con) {
  InstrumentSetup* s = &con->exec->setup;
  Flagging f{con, s, trimmed(s->file_name, s->file_name_length)};
  // The marks of an earlier call are cleared first. Otherwise variables done then would be
  // skipped, and the dependencies of the present portfolio file would go unflagged.
  for (RSKVAR* v = con->variables_head; v; v = v->next) v->flag_done = 0;
  if (!con->instrument_block) return 0;
  for (auto* t = static_cast<RSKCLS*>(con->instrument_block->types_head); t; t = t->next)
    if (t->in_use) flag_type(f, t);
  flag_cpty_references(con);
  return 0;
}

}  // namespace qor
