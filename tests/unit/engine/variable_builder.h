// Variable definitions for the engine tests: a specification with designated fields turned
// into a definition request and defined through rskvard.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/arrays.h"
#include "engine/rskcon.h"
#include "engine/variables.h"
#include "host/missing.h"

namespace qor::testing {

struct VarSpec {
  const char* name = "";
  int kind = kKindFactor;
  int type = kTypeNum;
  int role = kRoleVar;
  int length = 0;
  const char* currency = "";
  const char* from = "";
  double maturity = missing_value();
  int unit = 4;  // YEAR
  const char* ref1 = "";
  const char* ref2 = "";
  double scale = missing_value();
  const char* label = "";
  const char* group = "";
  const char* lag = "";
  const char* format = "";
  int drop = 0;
  int measurement = 0;
  RSKENV* env = nullptr;  // null: the current environment
  bool use_env = false;   // true: env as given, even when null
};

inline NameHead text(const char* s) {
  return NameHead{0, static_cast<std::uint16_t>(std::strlen(s)), const_cast<char*>(s)};
}

inline RSKVARDEF request(RSKCON* con, const VarSpec& s) {
  RSKVARDEF def = empty_request();
  def.name = text(s.name);
  def.label = text(s.label);
  def.data_type = s.type;
  def.length = s.length;
  def.kind = s.kind;
  def.role = s.role;
  def.group = text(s.group);
  def.drop = s.drop;
  def.format = text(s.format);
  def.currency = text(s.currency);
  def.from_currency = text(s.from);
  def.maturity = s.maturity;
  def.maturity_unit = s.unit;
  def.ref_name1 = text(s.ref1);
  def.ref_name2 = text(s.ref2);
  def.scale = s.scale;
  def.lag_grid = text(s.lag);
  def.measurement = s.measurement;
  def.env = s.use_env ? s.env : con->environment;
  return def;
}

// Defines the variable; its result, with the variable through out when given.
inline int define(RSKCON* con, const VarSpec& s, RSKVAR** out = nullptr) {
  RSKVARDEF def = request(con, s);
  RSKVAR* v = nullptr;
  int rc = rskvard(con, &v, &def);
  if (out) *out = v;
  return rc;
}

inline RSKVAR* find_var(RSKCON* con, const char* name) {
  NameHead n = text(name);
  return rskvar(con, &n);
}

inline std::string name_of(const RSKVAR* v) { return std::string(v->name.text, v->name.length); }

// A small environment of every kind that users define: instrument (numeric and character),
// output, rates, an exchange rate, a volatility, an array of rates, state, project and
// reference variables, with a category and a reference pair.
inline void define_mixed_set(RSKCON* con) {
  VarSpec specs[] = {
      {.name = "Notional",
       .kind = kKindInstrument,
       .role = 201,
       .label = "Face amount",
       .format = "COMMA12.2"},
      {.name = "Issuer",
       .kind = kKindInstrument,
       .type = kTypeChar,
       .role = 202,
       .length = 20,
       .group = "Credit"},
      {.name = "Npv", .kind = kKindOutput, .role = kRoleComputed, .drop = 1},
      {.name = "EUR_1Y",
       .role = kRoleIr,
       .currency = "EUR",
       .maturity = 12,
       .unit = 3,
       .label = "Euro one year"},
      {.name = "EUR_2Y", .role = kRoleIr, .currency = "EUR", .maturity = 2},
      {.name = "EURUSD", .role = kRoleFxSpot, .currency = "EUR", .from = "USD"},
      {.name = "VolEur", .role = 501, .ref1 = "EUR_1Y", .scale = 1.5},
      {.name = "Curve",
       .type = kTypeArray,
       .role = kRoleIr,
       .currency = "EUR",
       .label = "Euro curve"},
      {.name = "Shock", .kind = kKindState, .role = 241},
      {.name = "Budget", .kind = kKindProject, .role = 221},
      {.name = "RateRef",
       .kind = kKindReference,
       .type = kTypeNameRef,
       .role = 701,
       .ref1 = "EUR_1Y"},
  };
  for (const auto& s : specs) ASSERT_EQ(define(con, s), 0) << s.name;
  RSKVAR* rate = find_var(con, "EUR_1Y");
  NameHead cat = text("Rates"), map = text("Curves"), key = text("EUR1");
  EXPECT_EQ(rskvarb(con, rate, &cat), 0);
  EXPECT_EQ(rskvara(con, rate, &map, &key), 0);
  for (const char* e : {"EUR_2Y", "EUR_1Y"}) {
    NameHead n = text(e);
    ASSERT_EQ(rskarya(con, find_var(con, "Curve"), &n), 0);
  }
}

}  // namespace qor::testing
