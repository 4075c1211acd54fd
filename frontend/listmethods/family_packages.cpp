// Function packages of the entry types RISK32, RISK31 and FUNDCL: the list of packages, the
// functions of one package by function group, and registering a package in, or removing it
// from, the run context.
#include <algorithm>
#include <cctype>
#include <string>

#include "components/package_entries.h"
#include "components/risk_bodies.h"
#include "components/variable_lists.h"
#include "engine/environment_routines.h"
#include "engine/rskcon.h"
#include "engine/symbol_table.h"
#include "envstore/list_access.h"
#include "envstore/package_lists.h"
#include "frontend/listmethods/list_methods.h"
#include "host/lists.h"
#include "host/log.h"
#include "records/env_record.h"
#include "records/object_record.h"

namespace qor {

namespace {

constexpr int kFunctionNameRoom = 40;  // a function class's function name is cut to this
constexpr int kFourLevelRoom = 84;

// One package type: its entry type, object kind, catalogue table and lookup.
struct PackageType {
  const char* type;
  int kind;
  int table;
  RSKOBJF* (*lookup)(RSKCON*, const NameHead*);
};
const PackageType kTypes[] = {{"RISK32", 33, kCatRisk32Packages, &rsspkg},
                              {"RISK31", 32, kCatRisk31Packages, &rssfud},
                              {"FUNDCL", 2, kCatFunctionPackages, &rssfdc}};

// The type text upper-cased without trailing blanks (the shorter text counts as padded).
std::string type_text(const RSOARG& arg) {
  std::string s = rso_text(arg, true);
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
// The type of a text; null when it names none of the three.
const PackageType* named_type(const std::string& text) {
  for (const PackageType& t : kTypes)
    if (text == t.type) return &t;
  return nullptr;
}
// Any text that names no type is RISK32.
const PackageType& type_or_risk32(const RSOARG& arg) {
  const PackageType* t = named_type(type_text(arg));
  return t ? *t : kTypes[0];
}

std::string trimmed(const char* text, int length) {
  std::string s(text, static_cast<std::size_t>(std::max(length, 0)));
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// catalog.package.type, the catalog being the two-level name of the package's environment.
std::string four_level_name(const RSKOBJF* object, const PackageType& type) {
  std::string name;
  if (object->env)
    name = trimmed(object->env->libref, 8) + "." +
           trimmed(object->env->catalog, object->env->catalog_length) + ".";
  const NameHead& entry = object->entry_name.length ? object->entry_name : object->name;
  name += std::string(entry.text, entry.length) + "." + type.type;
  if (name.size() > kFourLevelRoom) name.resize(kFourLevelRoom);
  return name;
}

// The packages of one type into list, in the order of the run context's table; the sum of the
// insertion results. Without the option character each item is named by the four-level name
// and holds the package name; with it, named by the package and holding the name and the
// description from position 20.
int add_names(RSKCON* con, SLIST* list, const PackageType& type, bool formatted) {
  int sum = 0;
  for (RSKSYM* sym = catalogue_table(con, type.table)->head; sym; sym = sym->list) {
    const auto* object = static_cast<const RSKOBJF*>(sym->value);
    if (!object) continue;
    std::string name(object->name.text, object->name.length);
    if (formatted) {
      const NameHead& d = object->properties.description;
      std::string value = label_column_text(name, d.text ? std::string(d.text, d.length) : "");
      sum += slinsc(list, value.data(), static_cast<int>(value.size()), name.data(),
                    static_cast<int>(name.size()), kSlAppend) != 0;
    } else {
      std::string item = four_level_name(object, type);
      sum += slinsc(list, name.data(), static_cast<int>(name.size()), item.data(),
                    static_cast<int>(item.size()), kSlAppend) != 0;
    }
  }
  return sum;
}

}  // namespace

int rsopkgl(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  SLIST* list = f.arg(3).list;
  slclear(list, kSlWithSublists);
  std::string text = type_text(f.arg(4));
  bool formatted = f.arg(5).given && f.arg(5).ch != ' ';
  bool failed = false;
  if (text == "ALL") {
    for (const PackageType& type : kTypes) {
      SLIST* sub = nullptr;
      int id = slnewl(f.pool, 0, &sub);
      failed |= id <= 0 || slinsl(list, id, type.type, -1, kSlAppend) != 0 ||
                add_names(f.con, sub, type, formatted) != 0;
    }
  } else {
    const PackageType* type = named_type(text);
    failed = !type || add_names(f.con, list, *type, formatted) != 0;
  }
  if (failed) return rso_fail(f, 1, "Error: in creating packages list.");
  return rso_status(f, 0);
}

// The functions of a package filed by function group under the entry list, with the groups in
// a TYPES sublist (appended on every call: the list is not emptied).
int rsopken(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  std::string name = rso_text(f.arg(3), true);
  SLIST* result = f.arg(4).list;
  const PackageType& type = type_or_risk32(f.arg(5));
  Counted key(name);
  RSKOBJF* package = type.lookup(f.con, &key);
  if (!package)
    return rso_fail(f, 1, "ERROR: Package %*s cannot be found.", static_cast<int>(name.size()),
                    name.data());
  std::string entry = four_level_name(package, type);
  std::string caller = rso_name(f);
  SLIST *work = nullptr, *types = nullptr;
  int work_id = slnewl(f.pool, 0, &work);
  int types_id = work_id > 0 ? slnewl(f.pool, 0, &types) : 0;
  if (work_id <= 0 || types_id <= 0) {
    if (work_id > 0) slfree(f.pool, work_id, kSlWithSublists);
    xpmlog(598, 113, static_cast<int>(caller.size()), caller.data());
    return rso_fail(f, 1, "ERROR: cannot create list.");
  }
  if (slfile('R', entry.data(), static_cast<int>(entry.size()), work_id, nullptr) < 0) {
    slfree(f.pool, work_id, kSlWithSublists);
    slfree(f.pool, types_id, kSlWithSublists);
    return rso_fail(f, 1, "ERROR: cannot read list.");
  }
  // An insertion into a list it holds cannot fail.
  (void)slinsl(result, types_id, "TYPES", 5, kSlAppend);
  SLIST* funcs = nullptr;
  if (rsogetl(work, "FUNCS", 5, &funcs, caller.c_str()) != 0) funcs = nullptr;
  bool fundcl = type.kind == 2;
  for (int i = 1; funcs && i <= slnitm(funcs); ++i) {
    SLIST* function = nullptr;
    if (rsoitml(funcs, i, f.pool, &function, caller.c_str()) != 0) function = nullptr;
    std::string shown;
    if (fundcl) {
      char text[257] = {};
      int n = std::clamp(slitmn(funcs, i, text, sizeof text), 0, kFunctionNameRoom);
      shown.assign(text, static_cast<std::size_t>(n));
      for (std::size_t k = 0; k < shown.size(); ++k)
        shown[k] = static_cast<char>(k == 0 ? std::toupper(static_cast<unsigned char>(shown[k]))
                                            : std::tolower(static_cast<unsigned char>(shown[k])));
    }
    auto item = [&](const char* item_name) {
      char text[257] = {};
      int n = 0;
      if (!function || slgnc(function, item_name, -1, text, sizeof text - 1, &n) != 0) n = 0;
      return std::string(text, static_cast<std::size_t>(std::max(n, 0)));
    };
    if (!fundcl) shown = item("FNCNAME");
    add_entry_by_type(
        result, types, [&f](SLIST** list) { return slnewl(f.pool, 0, list); }, shown,
        item("FNCGROUP"), item("LABEL"));
  }
  slfree(f.pool, work_id, kSlWithSublists);
  return rso_status(f, 0);
}

// Registers the name under the type's object kind with the description; the catalog is not
// written.
int rsopkga(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  std::string name = rso_text(f.arg(3), true);
  Counted key(name);
  Counted description(rso_text(f.arg(5), true));
  RSKOBJF* made = nullptr;
  if (rssofid(f.con, &made, &key, &description, type_or_risk32(f.arg(4)).kind) != 0)
    return rso_fail(f, 1, "ERROR: cannot add package %*s to symbol table.",
                    static_cast<int>(name.size()), name.data());
  return rso_status(f, 0);
}

// A name that a parent table still holds is not removed, and its record stays in use.
int rsopkgf(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  std::string name = rso_text(f.arg(3), true);
  Counted key(name);
  RSKOBJF* package = type_or_risk32(f.arg(4)).lookup(f.con, &key);
  if (!package)
    return rso_fail(f, 1, "ERROR: Package %*s cannot be found.", static_cast<int>(name.size()),
                    name.data());
  if (remove_package(f.con, package) != 0)
    return rso_fail(f, 1, "ERROR: Package %*s cannot be removed.", static_cast<int>(name.size()),
                    name.data());
  return rso_status(f, 0);
}

}  // namespace qor
