// The array methods of the list-method class: array names, the new-array template, the array
// roles, the risk factors that fit an array and the check of an element list, and the curves:
// every risk curve with the yield of each point read from the first Current market data set,
// and the value changes of curves whose points were edited.
//
// The curves are read into a buffer of the method's own through a column table of its own:
// the engine's variables (their value slots, column numbers and bound marks) are left exactly
// as they were, so that pricing and printing after the call see what they saw before.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "components/risk_bodies.h"
#include "components/variable_lists.h"
#include "engine/code_tables.h"
#include "engine/environment_routines.h"
#include "engine/file_naming.h"
#include "engine/market_data_readers.h"
#include "engine/market_data_registry.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "engine/search_path.h"
#include "engine/symbol_table.h"
#include "engine/variables.h"
#include "envstore/list_access.h"
#include "frontend/listmethods/list_methods.h"
#include "host/dataset.h"
#include "host/lists.h"
#include "host/log.h"
#include "host/missing.h"
#include "records/object_record.h"

namespace qor {

namespace {

constexpr int kCurrentData = 3;  // market data type Current

int length_of(const std::string& s) { return static_cast<int>(s.size()); }

std::string trimmed(const char* text, int length) {
  std::string s(text, static_cast<std::size_t>(std::max(length, 0)));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string var_name(const RSKVAR* v) { return trimmed(v->name.text, v->name.length); }

// The element variables of an array in element order: its element vector once built, else
// its element names looked up.
std::vector<RSKVAR*> elements_of(RSKCON* con, const RSKVAR* a) {
  std::vector<RSKVAR*> out;
  if (a->element_vector && a->points > 0) {
    for (int i = 0; i < a->points; ++i)
      out.push_back(a->element_vector[i] ? a->element_vector[i]->var : nullptr);
    return out;
  }
  for (const NameListNode* n = a->elements_head; n; n = n->next) out.push_back(rskvar(con, &n->name));
  return out;
}

// An array not laid over a time grid with at least one element, each with a maturity.
bool is_curve(RSKCON* con, const RSKVAR* a, std::vector<RSKVAR*>* elements) {
  if (!a || a->data_type != kTypeArray || a->array_flag || a->lag_grid_name.length > 0)
    return false;
  *elements = elements_of(con, a);
  if (elements->empty()) return false;
  for (const RSKVAR* e : *elements)
    if (!e || is_missing(e->maturity)) return false;
  return true;
}

struct Curve {
  RSKVAR* array;
  std::vector<RSKVAR*> elements;
  std::size_t first;  // its first value in the buffer
};

// The first Current market data source whose data set the search path finds, opened for
// input (the source to *found); null when none qualifies or the open fails (reported).
XODS* open_current(RSKCON* con, RSKIDS** found) {
  for (RSKSYM* sym = catalogue_table(con, kCatMarketSources)->head; sym; sym = sym->list) {
    auto* object = static_cast<RSKOBJF*>(sym->value);
    if (!object) continue;
    auto* source = static_cast<RSKIDS*>(rssofiq(con, object, 4));
    if (!source || source->type != kCurrentData) continue;
    char libref[9] = "        ";
    MEMBERNAME member{};
    char path[kPathRoom] = {};
    if (rskpthg(con, &source->dataset, "DATASET ", 1, libref, &member, path, 1) != 0) continue;
    XOOPENREQ request;
    std::memset(&request, 0, sizeof request);
    std::memcpy(request.libref, libref, sizeof request.libref);
    std::memset(request.member, ' ', sizeof request.member);
    std::memcpy(request.member, member.text, static_cast<std::size_t>(member.len));
    request.member_length = member.len;
    std::memset(request.memtype, ' ', sizeof request.memtype);
    request.mode = kXoModeInput;
    request.reserved = -1;
    request.flag = 1;
    XODS* ds = nullptr;
    int rc = xoopen(&ds, &request);
    if (rc != 0 || !ds) {
      xprrlog(rc);
      xpmlog(598, 2411, source->dataset.length, source->dataset.text, source->name.length,
             source->name.text);
      return nullptr;
    }
    *found = source;
    return ds;
  }
  return nullptr;
}

// How reading the current values ended.
enum ReadResult { kRead, kNotRead, kNotBound };

// Reads the first observation's numeric columns named like the elements into values (one
// per element, missing where nothing was read). kNotBound when the host refuses the binding
// (reported with 598/2415), kNotRead when a column could not be bound or the observation read
// (an empty data set included).
ReadResult read_current(XODS* ds, const RSKIDS* source, const std::vector<Curve>& curves,
                        std::vector<double>& values) {
  std::vector<int> columns(values.size(), 0);
  int found = 0;
  for (const Curve& c : curves)
    for (std::size_t i = 0; i < c.elements.size(); ++i) {
      const RSKVAR* e = c.elements[i];
      int type = 0;
      int column = find_column(ds, e->name.text, e->name.length, &type);
      if (column > 0 && type == kXoNumeric) {
        columns[c.first + i] = column;
        ++found;
      }
    }
  if (found == 0) return kRead;
  XVSEL* sel = nullptr;
  int rc = xvgeti(ds, found, &sel);
  if (rc < 0 || !sel) {
    xprrlog(rc);
    xpmlog(598, 2415, source->dataset.length, source->dataset.text, source->name.length,
           source->name.text);
    return kNotBound;
  }
  bool ok = true;
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (columns[i] > 0 && xvgetd(sel, columns[i], 0, &values[i], 8) != 0) ok = false;
  if (xvsele(ds) != 0 || xvgete(sel) != 0) ok = false;
  if (ok) {
    rc = xoget(ds);
    if (rc == 0) {
      (void)xyvget(sel, 0);  // the selection was made above: it cannot fail
    } else if (rc == kXoEndOfData) {
      ok = false;
    } else {
      xprrlog(rc);
      xebug("read_current: i/o error.");
      ok = false;
    }
  }
  xvgett(sel);
  return ok ? kRead : kNotRead;
}

// Appends a curve's list (the array's name) to result. false when a list cannot be made.
bool add_curve(RsoFrame& f, SLIST* result, const Curve& c, const std::vector<double>& values) {
  std::string caller = rso_name(f);
  SLIST* curve = nullptr;
  SLIST* coords = nullptr;
  int curve_id = slnewl(f.pool, 0, &curve);
  int coords_id = curve_id > 0 ? slnewl(f.pool, 0, &coords) : 0;
  if (curve_id <= 0 || coords_id <= 0) {
    xpmlog(598, 113, length_of(caller), caller.data());
    return false;
  }
  std::string name = var_name(c.array);
  // An insertion into a list it holds cannot fail.
  (void)slinsc(curve, "Maturity", -1, "MATNAME", -1, kSlAppend);
  (void)slinsc(curve, "Maturity", -1, "MATLABEL", -1, kSlAppend);
  (void)slinsc(curve, "LogMaturity", -1, "LOGMATNAME", -1, kSlAppend);
  (void)slinsc(curve, "LogMaturity", -1, "LOGMATLABEL", -1, kSlAppend);
  (void)slinsc(curve, name.data(), length_of(name), "YIELDNAME", -1, kSlAppend);
  (void)slinsc(curve, name.data(), length_of(name), "YIELDLABEL", -1, kSlAppend);
  (void)slinsl(curve, coords_id, "COORDS", -1, kSlAppend);
  (void)slinsl(result, curve_id, name.data(), length_of(name), kSlAppend);
  bool ok = true;
  for (std::size_t i = 0; i < c.elements.size(); ++i) {
    SLIST* point = nullptr;
    int id = slnewl(f.pool, 0, &point);
    if (id <= 0) {
      xpmlog(598, 113, length_of(caller), caller.data());
      ok = false;
      break;
    }
    double maturity = c.elements[i]->maturity;
    // An insertion into a list it holds cannot fail.
    (void)slinsd(point, maturity > 0 ? std::log(maturity) : missing_value(), "LOGMATUR", -1,
                 kSlAppend);
    (void)slinsd(point, maturity, "MATURITY", -1, kSlAppend);
    (void)slinsd(point, values[c.first + i], "YIELD", -1, kSlAppend);
    std::string position = std::to_string(i + 1);
    // An insertion into a list it holds cannot fail.
    (void)slinsl(coords, id, position.data(), length_of(position), kSlAppend);
  }
  // An insertion into a list it holds cannot fail.
  (void)slinsc(curve, "N", 1, "EDITED", -1, kSlAppend);
  return ok;
}

// The fit of a risk factor for an array of a role in a currency pair.
struct ArrayFit {
  int role;
  char currency[3];
  char from[3];
};

bool fits(const ArrayFit& a, const RSKVAR* v) {
  if (!v || v->kind != kKindFactor || v->data_type != kTypeNum) return false;
  if (a.role == kRoleIr) return v->role == kRoleIr && std::memcmp(v->currency, a.currency, 3) == 0;
  if (a.role == kRoleFxRole)
    return (v->role == kRoleFxRole || v->role == kRoleFxSpot) &&
           std::memcmp(v->currency, a.currency, 3) == 0 &&
           std::memcmp(v->from_currency, a.from, 3) == 0;
  return true;
}

// Reads ROLE, CURRENCY and FROMCUR of an array description. 0 read; 1 an empty role (nothing
// fits); otherwise the status was sent (2).
int read_fit(RsoFrame& f, SLIST* description, ArrayFit* fit, int status) {
  std::string caller = rso_name(f);
  ListText role{};
  if (!description || rsogetc(description, "ROLE", -1, &role, caller.c_str()) != 0) {
    rso_fail(f, status, "Error: array role needs to be specified.");
    return 2;
  }
  if (role.length == 0) return 1;
  fit->role = rskcdda(f.con, kKindFactor, role.text, role.length);
  if (fit->role == 999) {
    rso_fail(f, status, "Error: variable role undefined.");
    return 2;
  }
  for (auto [item, code] : {std::pair<const char*, char*>{"CURRENCY", fit->currency},
                            std::pair<const char*, char*>{"FROMCUR", fit->from}}) {
    std::memset(code, ' ', 3);
    ListText text{};
    if (rsogetc(description, item, -1, &text, caller.c_str()) == 0 && text.length > 0)
      std::memcpy(code, text.text, static_cast<std::size_t>(std::min(text.length, 3)));
  }
  return 0;
}

}  // namespace

int rsoaryg(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  SLIST* list = f.arg(3).list;
  slclear(list, kSlWithSublists);
  bool failed = false;
  for_each_variable(f.con, [&](RSKVAR* v) {
    if (v->data_type != kTypeArray) return;
    std::string name = var_name(v);
    if (slinsc(list, name.data(), length_of(name), nullptr, 0, kSlAppend) != 0) failed = true;
  });
  if (failed) return rso_fail(f, 1, "Error: in creating arrays list.");
  return rso_status(f, 0);
}

int rsoaryn(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  SLIST* list = f.arg(3).list;
  slclear(list, kSlWithSublists);
  std::string caller = rso_name(f);
  const char* c = caller.c_str();
  bool failed = rsoinsc(list, "VARIABLE", -1, "OBJTYPE", -1, c) != 0;
  for (const char* text : {"KIND", "NAME", "LABEL", "TYPE", "ROLE", "FORMAT"})
    failed = failed || rsoinsc(list, "", 0, text, -1, c) != 0;
  for (const char* number : {"LENGTH", "DIMENSION", "DROP"})
    failed = failed || rsoinsd(list, number[1] == 'E' ? 1 : 0, number, -1, c) != 0;
  for (const char* text : {"CURRENCY", "FROMCUR"})
    failed = failed || rsoinsc(list, "", 0, text, -1, c) != 0;
  failed = failed || rsoinsd(list, 0, "MATURITY", -1, c) != 0;
  for (const char* text : {"REFNAME1", "REFNAME2", "CATEGORY"})
    failed = failed || rsoinsc(list, "", 0, text, -1, c) != 0;
  failed = failed || rsoinsd(list, 0, "SCALE", -1, c) != 0 ||
           rsoinsc(list, "", 0, "QORNAME", -1, c) != 0;
  if (!failed) {
    int id = slnewl(f.pool, 0);
    failed = id <= 0 || rsoinsl(list, id, "ELEMENTS", -1, c) != 0;
  }
  if (failed) return rso_fail(f, 1, "Error in creating an empty variable list.");
  return rso_status(f, 0);
}

int rsoarya(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  SLIST* list = f.arg(3).list;
  slclear(list, kSlWithSublists);
  const CodeTable<RoleEntry>& t = f.con->codes.roles[kKindFactor];
  static const char* const kLeftOut[] = {"DATE", "IR_SHORT", "FX_SPOT", "VOL_FX_SPOT",
                                         "VOL_IR_SHORT", "VOLATILITY"};
  bool failed = false;
  for (int i = 1; i < t.listed; ++i) {
    std::string keyword = trimmed(t.entries[i].keyword, t.entries[i].keyword_length);
    bool skip = false;
    for (const char* k : kLeftOut) skip = skip || keyword == k;
    if (skip) continue;
    std::string label = trimmed(t.entries[i].label, t.entries[i].label_length);
    if (slinsc(list, label.data(), length_of(label), nullptr, 0, kSlAppend) != 0) failed = true;
  }
  if (failed) return rso_fail(f, 1, "Error: cannot get complete list of array roles.");
  return rso_status(f, 0);
}

int rsoaryp(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  SLIST* result = f.arg(4).list;
  slclear(result, kSlWithSublists);
  ArrayFit fit{};
  int r = read_fit(f, f.arg(3).list, &fit, 1);
  if (r == 1) return rso_status(f, 0);
  if (r == 2) return 0;
  bool failed = false;
  for_each_variable(f.con, [&](RSKVAR* v) {
    if (!fits(fit, v)) return;
    std::string name = var_name(v).substr(0, 40);
    if (slinsc(result, name.data(), length_of(name), v->name.text, v->name.length, kSlAppend) != 0)
      failed = true;
  });
  if (failed) return rso_fail(f, 1, "Error: in creating arrays list.");
  return rso_status(f, 0);
}

// Status -1 for a failure, else the number of elements that do not fit.
int rsoaryc(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  SLIST* description = f.arg(3).list;
  SLIST* result = f.arg(4).list;
  slclear(result, kSlWithSublists);
  ArrayFit fit{};
  int r = read_fit(f, description, &fit, -1);
  if (r == 1) return rso_status(f, 0);
  if (r == 2) return 0;
  std::string caller = rso_name(f);
  if (slsrchn(description, "ELEMENTS", -1) <= 0) return rso_status(f, 0);
  SLIST* elements = nullptr;
  if (rsogetl(description, "ELEMENTS", -1, &elements, caller.c_str()) != 0 || !elements)
    return rso_fail(f, -1, "Error: in creating arrays list.");
  bool failed = false;
  int unfit = 0;
  for (int i = 1, n = slnitm(elements); i <= n; ++i) {
    ListText text{};
    if (rsoitmc(elements, i, f.pool, &text, caller.c_str()) != 0) {
      failed = true;
      continue;
    }
    std::string name(text.text, static_cast<std::size_t>(text.length));
    Counted key(name);
    int bad = fits(fit, rskvar(f.con, &key)) ? 0 : 1;
    unfit += bad;
    if (slinsd(result, bad, name.data(), length_of(name), kSlAppend) != 0) failed = true;
  }
  if (failed) return rso_fail(f, -1, "Error: in creating arrays list.");
  return rso_status(f, unfit);
}

int rsoaryd(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  RSKCON* con = f.con;
  SLIST* names = f.arg(3).list;
  SLIST* result = f.arg(4).list;
  slclear(result, kSlWithSublists);
  std::string caller = rso_name(f);
  std::vector<Curve> curves;
  std::size_t total = 0;
  auto take = [&](RSKVAR* a) {
    Curve c{a, {}, total};
    if (!is_curve(con, a, &c.elements)) return;
    total += c.elements.size();
    curves.push_back(std::move(c));
  };
  int count = slnitm(names);
  if (count > 0) {
    for (int i = 1; i <= count; ++i) {
      ListText text{};
      if (rsoitmc(names, i, f.pool, &text, caller.c_str()) != 0) continue;
      Counted key(std::string(text.text, static_cast<std::size_t>(text.length)));
      take(rskvar(con, &key));
    }
  } else {
    for (VariableListNode* n = con->lists.arrays.head; n; n = n->next) take(n->var);
  }
  if (total == 0) return rso_fail(f, 1, "%1zNo valid risk curve.");
  std::vector<double> values(total, missing_value());
  bool error = true;
  ReadResult read = kNotRead;
  RSKIDS* source = nullptr;
  if (XODS* ds = open_current(con, &source)) {
    read = read_current(ds, source, curves, values);
    error = read != kRead;
    (void)xoclose(ds, 0);  // only read: nothing to keep
  }
  // A data set whose columns the host refused to bind gives no curve lists.
  for (const Curve& c : curves) {
    if (read == kNotBound) break;
    if (!add_curve(f, result, c, values)) {
      error = true;
      break;
    }
  }
  if (error) return rso_fail(f, 1, "%1z while creating return data list.");
  return rso_status(f, 0);
}

// Curves whose EDITED begins with "Y" give one value change per point, matched to the array's
// elements by position; points beyond the array's last element are left out and counted in a
// note.
int rsoaryu(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  SLIST* curves = f.arg(3).list;
  SLIST* result = f.arg(4).list;
  std::string caller = rso_name(f);
  const char* type_text = nullptr;
  int type_length = rskcspt(f.con, 1, &type_text);
  std::string type = trimmed(type_text, type_length);
  bool error = false;
  int beyond = 0;
  for (int i = 1, n = slnitm(curves); i <= n; ++i) {
    SLITEM item{};
    if (slitem(curves, i, &item) != 0 || item.type != kSlList) continue;
    SLIST* curve = nullptr;
    if (rsoitml(curves, i, f.pool, &curve, caller.c_str()) != 0 || !curve) continue;
    char edited[8] = {};
    int edited_length = 0;
    if (slgnc(curve, "EDITED", -1, edited, sizeof edited, &edited_length) != 0 ||
        edited_length < 1 || edited[0] != 'Y')
      continue;
    ListText yname{};
    if (rsogetc(curve, "YIELDNAME", -1, &yname, caller.c_str()) != 0) continue;
    Counted key(std::string(yname.text, static_cast<std::size_t>(yname.length)));
    RSKVAR* array = rskvar(f.con, &key);
    if (!array) continue;
    SLIST* coords = nullptr;
    if (rsogetl(curve, "COORDS", -1, &coords, caller.c_str()) != 0 || !coords) continue;
    std::vector<RSKVAR*> elements = elements_of(f.con, array);
    for (int j = 1, points = slnitm(coords); j <= points; ++j) {
      SLIST* point = nullptr;
      if (rsoitml(coords, j, f.pool, &point, caller.c_str()) != 0 || !point) continue;
      double maturity = 0, yield = 0;
      // Absent: reported, the default stands.
      (void)rsogetd(point, "MATURITY", -1, &maturity, caller.c_str());
      (void)rsogetd(point, "YIELD", -1, &yield, caller.c_str());
      if (static_cast<std::size_t>(j) > elements.size() || !elements[j - 1]) {
        ++beyond;
        continue;
      }
      SLIST* change = nullptr;
      int id = slnewl(f.pool, 0, &change);
      if (id <= 0) {
        xpmlog(598, 113, length_of(caller), caller.data());
        error = true;
        break;
      }
      std::string name = var_name(elements[j - 1]).substr(0, 50);
      // An insertion into a list it holds cannot fail.
      (void)slinsc(change, name.data(), length_of(name), "NAME", -1, kSlAppend);
      (void)slinsd(change, yield, "VALUE", -1, kSlAppend);
      (void)slinsc(change, type.data(), length_of(type), "TYPE", -1, kSlAppend);
      (void)slinsl(result, id, nullptr, 0, kSlAppend);
    }
  }
  if (beyond > 0) xpmlog(598, 8500, beyond);
  if (error) return rso_fail(f, 1, "%1z while creating return data list.");
  return rso_status(f, 0);
}

}  // namespace qor
