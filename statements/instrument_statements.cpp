// INSTRUMENT, RFCATEGORY and CURRENCY: an instrument type with its variables, default values
// and methods, stored in the current environment; risk-factor categories by name; and which
// currencies of the currency table are shown, stored with the environment.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "engine/categories.h"
#include "engine/code_tables.h"
#include "engine/currencies.h"
#include "engine/instrument_types.h"
#include "engine/rskcon.h"
#include "envstore/counterparty_lists.h"
#include "envstore/instrument_type_lists.h"
#include "host/log.h"
#include "host/missing.h"
#include "statements/source_statements.h"
#include "statements/statement_slots.h"
#include "statements/statements.h"

namespace qor {

using stmt::given;
using stmt::name_of;
using stmt::name_value;
using stmt::upper;

namespace {

// INSTRUMENT slots.
constexpr int kInstName = 1, kInstDesc = 2, kInstBase = 3, kInstVariables = 4,
              kInstDefaultKinds = 5, kInstDefaultNumbers = 6, kInstDefaultTexts = 7,
              kInstDefaultNames = 8, kInstMethodKinds = 10, kInstMethodNames = 11,
              kInstValRecord = 12;
// Value kinds of a default item.
constexpr int kDefaultNumber = 1, kDefaultText = 2;
// Valuation record kinds.
constexpr int kValCashFlows = 1, kValQuadratic = 2;

// CURRENCY flags and slots.
constexpr int kCurAll = 1, kCurNone = 2, kCurKeep = 1, kCurDrop = 2;
// Display modes of rskcurm.
constexpr int kShowAll = 2, kHideAll = -2, kShowOne = 1, kHideOne = -1;

constexpr std::size_t kNameMax = 32;

using stmt::numbers_of;
using stmt::texts_of;

}  // namespace

std::string stmt::variable_name(const std::string& written) {
  std::string name = upper(written.substr(0, std::min(written.size(), kNameMax)));
  return name == "CPTYID" ? "COUNTERPARTYID" : name;
}

int instrument_stmt(RSKCON* con, RSKSTMT* s) {
  con->statement_access = get_security_access(con, s, false);
  con->type_rebuild_pending = 1;

  int cash_flows = 0, quadratic = 0;
  if (const RSKSLOT* v = given(s, kInstValRecord)) {
    double kind = v->constant;
    if (kind == kValCashFlows) cash_flows = 1;
    if (kind == kValQuadratic) quadratic = 1;
  }

  std::string type_name = name_value(s, kInstName);
  std::string base_name = name_value(s, kInstBase);
  std::string description = name_value(s, kInstDesc);
  NameHead name = name_of(type_name), base = name_of(base_name), desc = name_of(description);
  RSKCLS* type = nullptr;
  if (rskclsd(con, &type, &name, &base, &desc, cash_flows, quadratic, con->environment) != 0 ||
      !type) {
    xpmlog(670, 1024, static_cast<int>(type_name.size()), type_name.c_str());
    return 1;
  }

  int rc = 0;
  for (const std::string& written : texts_of(s, kInstVariables)) {
    std::string var = stmt::variable_name(written);
    NameHead v = name_of(var);
    if (int r = rskclsv(con, type, &v); r != 0) {
      xpmlog(670, 1025, static_cast<int>(var.size()), var.c_str(), static_cast<int>(type_name.size()),
             type_name.c_str());
      rc = std::max(rc, r);
    }
  }

  // The default items: one name and one kind each; the kind says whether the item takes the
  // next number or the next text.
  std::vector<std::string> default_names = texts_of(s, kInstDefaultNames);
  std::vector<double> kinds = numbers_of(s, kInstDefaultKinds);
  std::vector<double> numbers = numbers_of(s, kInstDefaultNumbers);
  std::vector<std::string> texts = texts_of(s, kInstDefaultTexts);
  std::size_t next_number = 0, next_text = 0;
  for (std::size_t i = 0; i < default_names.size(); ++i) {
    std::string var = stmt::variable_name(default_names[i]);
    NameHead v = name_of(var);
    int kind = i < kinds.size() ? static_cast<int>(kinds[i]) : 0;
    double number = missing_value();
    const char* text = nullptr;
    int length = 0;
    if (kind == kDefaultNumber && next_number < numbers.size()) {
      number = numbers[next_number++];
    } else if (kind == kDefaultText && next_text < texts.size()) {
      text = texts[next_text].c_str();
      length = static_cast<int>(texts[next_text++].size());
    }
    if (int r = rskdflt(con, type, &v, number, text, length, kind); r != 0) {
      xpmlog(670, 1026, static_cast<int>(var.size()), var.c_str(), static_cast<int>(type_name.size()),
             type_name.c_str());
      rc = std::max(rc, r);
    }
  }

  std::vector<std::string> actions = texts_of(s, kInstMethodKinds);
  std::vector<std::string> methods = texts_of(s, kInstMethodNames);
  for (std::size_t i = 0; i < actions.size() && i < methods.size(); ++i) {
    std::string keyword = upper(stmt::rtrim(actions[i]));
    int code = rskcdac(con, keyword.c_str(), static_cast<int>(keyword.size()));
    NameHead m = name_of(methods[i]);
    // An instrument type holds input and price methods; a method of another action kind (a
    // post-variable method, say, which belongs to a project) is refused by name.
    const bool held = code == kActionInput || code == kActionPrice;
    if (int r = held ? rskactd(con, type, code, &m) : 1; r != 0) {
      xpmlog(670, 1028, keyword.c_str(), static_cast<int>(methods[i].size()), methods[i].c_str(),
             static_cast<int>(type_name.size()), type_name.c_str());
      rc = std::max(rc, r);
    }
  }
  if (rc != 0) return rc;

  if (!con->no_sequence_check && rskclsi(con, type) != 0) {
    xpmlog(670, 1137, static_cast<int>(type_name.size()), type_name.c_str());
    return 1;
  }
  rc = rssclsa(con, type, nullptr);
  if (rc != 0) xpmlog(670, 1029, static_cast<int>(type_name.size()), type_name.c_str());
  return rc;
}

int rfcategory_stmt(RSKCON* con, RSKSTMT* s) {
  int rc = 0;
  stmt::each_text(s, 1, [&](const char* text, int length) {
    NameHead name = name_of(text, length);
    if (rskcatd(con, &name, nullptr) != 0) rc = 1;
  });
  return rc;
}

int currencies_stmt(RSKCON* con, RSKSTMT* s) {
  // A code the table does not know is reported and skipped; the statement goes on.
  auto one = [con](const std::string& written, int mode) {
    std::string code = upper(stmt::rtrim(written));
    if (code.size() != 3 || rskcurm(con, code.c_str(), mode) != 0)
      xpmlog(670, 1030, "Currency", static_cast<int>(code.size()), code.c_str(), "CURRENCY");
  };
  // Showing or hiding every currency cannot fail: only a single code can be unknown.
  if (rskflag(s, kCurAll)) (void)rskcurm(con, nullptr, kShowAll);
  if (rskflag(s, kCurNone)) (void)rskcurm(con, nullptr, kHideAll);
  std::vector<std::string> keep = texts_of(s, kCurKeep);
  if (!keep.empty()) {
    (void)rskcurm(con, nullptr, kHideAll);
    for (const std::string& code : keep) one(code, kShowOne);
  }
  for (const std::string& code : texts_of(s, kCurDrop)) one(code, kHideOne);
  // The choice lasts only when it is stored; one that is not fails the statement.
  if (!con->environment || !con->market) return 0;
  return rsscuds(con) != 0 ? 1 : 0;
}

}  // namespace qor
