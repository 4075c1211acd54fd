// The rules of a variable definition that depend on its kind (system, instrument and output,
// counterparty, reference, risk factor), the rate classes of roles, format parsing and the
// currency lookup of a definition.
#include <cstring>
#include <initializer_list>

#include "engine/currencies.h"
#include "engine/rskcon.h"
#include "engine/variables.h"
#include "host/formats.h"
#include "host/log.h"
#include "host/missing.h"

namespace qor {
namespace {

// Both ends belong to the range.
bool in(int role, int low, int high) { return role >= low && role <= high; }

bool blank(const char* code) { return code[0] == ' ' && code[1] == ' ' && code[2] == ' '; }

void set_bits(RSKVAR* v, std::initializer_list<VarBit> bits) {
  for (VarBit b : bits) set_attr(v, b);
}

}  // namespace

// The role classes overlap on purpose of the ranges: role 525 is an interest rate, a future rate
// and a volatility at once, while 341 is an exchange rate only. Callers must therefore test each
// class separately rather than treat them as alternatives.
int is_ir_rate(int role) { return role == 321 || in(role, 411, 440) || in(role, 511, 540); }
int is_fx_rate(int role) {
  return role == 341 || role == 441 || role == 451 || role == 541 || role == 551;
}
int is_future_rate(int role) {
  return in(role, 421, 440) || role == 451 || in(role, 521, 540) || role == 551;
}
int is_volatility(int role) { return in(role, 501, 551); }

// The lookup returns the length and sets the text pointer; the label is used with its length, as
// are the two below.
CodeText kind_label(RSKCON* con, int kind) {
  CodeText t{};
  t.length = rskcsvk(con, kind, &t.text);
  return t;
}
CodeText type_label(RSKCON* con, int type) {
  CodeText t{};
  t.length = rskcsdt(con, type, &t.text);
  return t;
}
CodeText role_label(RSKCON* con, int role) {
  CodeText t{};
  t.length = rskcsva(con, role, &t.text);
  return t;
}

// Marks attributes and cannot refuse: the 0 is there because apply_kind_rules adds each result to
// the error count.
int check_system_var(RSKCON*, RSKVAR* v) {
  set_attr(v, kAttrSystem);
  if (v->role == kRoleInstInfo)
    set_bits(v, {kAttrInput, kAttrClass, kAttrMethodVisible, kAttrInstrumentTable, kAttrInstrument,
                 kAttrListed, kAttrAttribute});
  else if (v->role == kRoleInputVar)
    set_attr(v, kAttrMethodVisible);
  return 0;
}

int check_instrument_var(RSKCON* con, RSKVAR* v) {
  set_bits(v, {kAttrMethodVisible, kAttrInstrumentTable, kAttrInstrument});
  if (v->role == kRoleComputed)
    set_bits(v, {kAttrComputed, kAttrComputedAttribute});
  else
    set_attr(v, kAttrInput);
  bool class_type;
  // With an identifier length of 32, character and interval variables do not become class
  // variables by type; currency codes and bases do in both cases. The class and name roles qualify
  // whatever the type.
  if (con->instrument_id_length == 32)
    class_type = v->data_type == kTypeCurcode || v->data_type == kTypeBasis;
  else
    class_type = v->data_type == kTypeChar || v->data_type == kTypeCurcode ||
                 v->data_type == kTypeInterval || v->data_type == kTypeBasis;
  if (v->role == kRoleClass || v->role == kRoleName || class_type) set_attr(v, kAttrClass);
  return 0;
}

int check_cpty_var(RSKCON*, RSKVAR* v) {
  set_bits(v, {kAttrCounterparty, kAttrListed, kAttrAttribute, kAttrPerState});
  if (v->role == kRoleCptyComputed) set_attr(v, kAttrComputedCounterparty);
  return 0;
}

// Refuses a reference without the names its type needs. An exchange-rate reference needs two, and
// when both are absent only the first is reported, since one message is kept.
int check_reference_var(RSKCON* con, RSKVAR* v) {
  int message = 0;
  if (v->data_type == kTypeIrRef && v->ref_name1.length == 0)
    message = 1059;
  else if (v->data_type == kTypeFxRef && v->ref_name1.length == 0)
    message = 1070;
  else if (v->data_type == kTypeFxRef && v->ref_name2.length == 0)
    message = 1071;
  else if (v->data_type == kTypeNameRef && v->ref_name1.length == 0)
    message = 1072;
  // Cleared before the early return, so the attribute goes even when the definition is refused.
  clear_attr(v, kAttrInstrumentTable);
  if (!message) return 0;
  CodeText k = kind_label(con, v->kind), t = type_label(con, v->data_type);
  xpmlog(598, message, k.length, k.text, v->name.length, v->name.text, t.length, t.text,
         v->name.length, v->name.text);
  return 1;
}

// Some findings are refusals and raise the count; others only log a message and repair the record,
// and the definition still goes through. The caller must have filled in the currencies and
// maturity_years beforehand.
int check_risk_factor_var(RSKCON* con, RSKVAR* v) {
  set_bits(v, {kAttrMethodVisible, kAttrStateDependent});
  const int role = v->role;
  const bool ir = is_ir_rate(role), fx = is_fx_rate(role), vol = is_volatility(role);
  const bool array = v->data_type == kTypeArray;
  const int n = v->name.length;
  const char* name = v->name.text;
  int errors = 0;
  // Interest and exchange rates need a currency. On other roles, except kRoleVolatilityRole, a
  // given one is blanked with a message and does not count as an error; code and entry are cleared
  // together so that they agree.
  if (blank(v->currency)) {
    if (fx) {
      xpmlog(598, 1613, n, name);
      ++errors;
    } else if (ir) {
      xpmlog(598, 1614, n, name);
      ++errors;
    }
  } else if (!ir && !fx && role != kRoleVolatilityRole) {
    xpmlog(598, 1609, 3, v->currency, n, name);
    std::memset(v->currency, ' ', 3);
    v->currency_entry = nullptr;
  }
  if (blank(v->from_currency)) {
    if (fx) {
      xpmlog(598, 1624, n, name);
      ++errors;
    }
  } else if (!fx && role != kRoleVolatilityRole) {
    xpmlog(598, 1625, 3, v->from_currency, n, name);
    std::memset(v->from_currency, ' ', 3);
    v->from_currency_entry = nullptr;
  }
  // The sign is judged on the maturity in years, but the message shows the number as given. An
  // array may have a maturity of 0 but not a positive one.
  if (!is_missing(v->maturity_years)) {
    if (v->maturity_years < 0) {
      xpmlog(598, 1617, v->maturity, n, name);
      ++errors;
    } else if (v->maturity_years > 0 && array) {
      xpmlog(598, 1618, n, name);
      ++errors;
    }
  } else if (!array && role == kRoleIr) {
    // A plain interest rate without a maturity is taken as 0, with the message held back while
    // loading.
    if (!con->loading) xpmlog(598, 1619, n, name);
    v->maturity = 0;
    v->maturity_years = 0;
  }
  if (v->ref_name1.length && !vol) {
    xpmlog(598, 1615, v->ref_name1.length, v->ref_name1.text, n, name);
    ++errors;
  } else if (!v->ref_name1.length && !array && role == kRoleVolatilityRole) {
    xpmlog(598, 1616, n, name);
    ++errors;
  }
  if (!is_missing(v->scale) && v->scale != 0) {
    // The range is tested before the role: a scale of 11 is refused for any role, while 5 on a
    // role that is no volatility is merely reset to missing.
    if (v->scale < 0 || v->scale > 10) {
      xpmlog(598, 1621, v->scale, n, name, 10);
      ++errors;
    } else if (!vol) {
      xpmlog(598, 1622, n, name);
      v->scale = missing_value();
    }
  }
  return errors;
}

int get_currency(RSKCON* con, const NameHead* text, const RSKVAR* var, char* code, RSKCUR** entry) {
  // Three blanks stand for no currency, which is what the later blank() tests look for. A text
  // shorter than three characters or starting with a blank counts as not given and is no error.
  std::memset(code, ' ', 3);
  *entry = nullptr;
  if (!text || !text->text || text->length < 3 || text->text[0] == ' ') return 0;
  RSKCUR* cur = rskcur(con, text->text);
  if (!cur) {
    xpslog("The currency code \"%*s\" specified for variable \"%*s\" is unknown.",
           static_cast<int>(text->length), text->text, var->name.length, var->name.text);
    return 1;
  }
  std::memcpy(code, cur->code, 3);
  // The currency is marked at lookup, before the remaining checks of the definition have run.
  cur->in_use = 1;
  *entry = cur;
  return 0;
}

int load_fmt(RSKCON*, RSKVAR* v, const char* text, int length) {
  std::memset(v->format_base, ' ', sizeof v->format_base);
  v->format_width = v->format_decimals = v->format_precision = 0;
  if (length > 64) {
    xebug("rskvard: load_fmt: fmt length %i too long.", length);
    return 1;
  }
  char name[33] = {};
  int width = 0, decimals = 0;
  if (zspltfm(text, length, name, &width, &decimals) != 0) return 1;
  // An oversized width or decimals value becomes 0, which clamp below reads as not given and
  // replaces with the format's default.
  if (width > 65534) width = 0;
  if (decimals > 65534) decimals = 0;
  std::memcpy(v->format_base, name, std::strlen(name));
  XFRINFO info{};
  // A leading dollar sign selects the character formats.
  int kind = name[0] == '$' ? kXfCharacterFormat : kXfNumericFormat;
  if (!xfrname(name, 0, kind, 0, &info)) {
    v->format_width = width;
    return 1;
  }
  // With limits 1 to 32 and default 12, a width of 0 gives 12 and 40 gives 32.
  auto clamp = [](int value, int low, int high, int fallback) {
    if (value == 0) return fallback;
    return value < low ? low : value > high ? high : value;
  };
  v->format_width = clamp(width, info.min_width, info.max_width, info.default_width);
  v->format_decimals = clamp(decimals, info.min_decimals, info.max_decimals, info.default_decimals);
  v->format_precision = info.value + v->format_decimals;
  return 0;
}

}  // namespace qor
