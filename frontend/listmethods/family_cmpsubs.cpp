// The compiled subroutines of a function-declaration package (entry type FUNDCL): one opened
// in the compiled-subroutine editor, or a new one created under the first free name SUB<n> of
// the package's catalog. Afterwards the package is reloaded into the run context's
// method-compile session, so that methods compiled there see the subroutine as saved.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "components/risk_bodies.h"
#include "engine/rskcon.h"
#include "engine/symbol_table.h"
#include "envstore/model_routines.h"
#include "envstore/package_lists.h"
#include "frontend/edit_parm.h"
#include "frontend/editors/cmpedit.h"
#include "frontend/listmethods/editor_launch.h"
#include "frontend/listmethods/model_methods.h"
#include "frontend/listmethods/stored_families.h"
#include "host/compiler.h"
#include "host/frame_manager.h"
#include "host/library.h"
#include "host/lists.h"
#include "host/log.h"
#include "records/env_record.h"
#include "records/object_record.h"
#include "records/rskcmp.h"

namespace qor {

namespace {

constexpr int kFullNameRoom = 84;
constexpr int kNameRoom = 32;

std::string cut(std::string s, std::size_t room) {
  if (s.size() > room) s.resize(room);
  return s;
}

// The package's name as its catalog entry names it.
std::string package_entry(const RSKOBJF* package) {
  const NameHead& entry = package->entry_name.length ? package->entry_name : package->name;
  return std::string(entry.text, static_cast<std::size_t>(entry.length));
}

// The package argument list of the editor: PACKETS (every package of the run context),
// CURRENT and KIND. Null after 598/113 or with the failure text sent.
SLIST* package_list(RsoFrame& f, const std::string& current, const std::string& kind, int* id) {
  std::string method = rso_name(f);
  SLIST *list = nullptr, *packets = nullptr;
  *id = slnewl(f.pool, 0, &list);
  int packets_id = *id > 0 ? slnewl(f.pool, 0, &packets) : 0;
  if (*id <= 0 || packets_id <= 0 || slinsl(list, packets_id, "PACKETS", -1, kSlAppend) != 0) {
    if (packets_id > 0) slfree(f.pool, packets_id, kSlWithSublists);
    if (*id > 0) slfree(f.pool, *id, kSlWithSublists);
    xpmlog(598, 113, static_cast<int>(method.size()), method.data());
    rso_fail(f, 1, "ERROR: failing to create list.");
    return nullptr;
  }
  if (get_fundcl_list(f.con, packets) != 0) {
    slfree(f.pool, *id, kSlWithSublists);
    rso_fail(f, 1, "ERROR: failing to construct CMP packets list.");
    return nullptr;
  }
  if (slinsc(list, current.data(), static_cast<int>(current.size()), "CURRENT", -1,
             kSlAppend) != 0 ||
      slinsc(list, kind.data(), static_cast<int>(kind.size()), "KIND", -1, kSlAppend) != 0) {
    slfree(f.pool, *id, kSlWithSublists);
    rso_fail(f, 1, "ERROR: failing to create list.");
    return nullptr;
  }
  return list;
}

// Reloads the package into the run context's method-compile session (opened when there is
// none): the editor's result, or -1 when no session can be had. The compiler names a package
// library LIB.CATALOG.PACKAGE, so a trailing entry type is left off.
int reload(RSKCON* con, const std::string& name, int result) {
  bool open = con->compiler && con->compiler->open && con->compiler->session.state;
  if (!open && rskicmp(0, 0, con, 0) != 0) return -1;
  std::string text = name;
  if (std::count(text.begin(), text.end(), '.') == 3) text.erase(text.rfind('.'));
  CMPTEXT descriptor{static_cast<std::uint16_t>(text.size()),
                     static_cast<std::uint16_t>(text.size()), text.data()};
  CMPTEXT* descriptors[] = {&descriptor};
  rsxrlib(descriptors, 1, &con->compiler->session);
  return result;
}

// A character item of a list, empty when absent.
std::string text_item(const SLIST* list, const char* name) {
  char text[257] = {};
  int n = 0;
  if (!list || slgnc(list, name, -1, text, sizeof text - 1, &n) != 0) return {};
  return std::string(text, static_cast<std::size_t>(std::clamp(n, 0, 256)));
}

// The name of the FUNCTION or SUBROUTINE that a CMPSUB entry's first source line defines,
// upper case; empty when the line defines none.
std::string defined_unit(const SLIST* entry) {
  char line[257] = {};
  int n = 0;
  if (!entry || slgnc(entry, "SOURCE", -1, line, sizeof line - 1, &n) != 0) return {};
  std::string text(line, static_cast<std::size_t>(std::clamp(n, 0, 256)));
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::size_t b = text.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  std::size_t e = text.find_first_of(" \t(", b);
  std::string word = text.substr(b, e == std::string::npos ? std::string::npos : e - b);
  if ((word != "FUNCTION" && word != "SUBROUTINE") || e == std::string::npos) return {};
  b = text.find_first_not_of(" \t", e);
  if (b == std::string::npos) return {};
  e = text.find_first_of(" \t(;", b);
  std::string name = text.substr(b, e == std::string::npos ? std::string::npos : e - b);
  return name.size() <= kNameRoom ? name : std::string();
}

// A new subroutine that the editor saved is listed in its package (FUNCS: a sublist named by
// the function with ENTRYNME and FNCGROUP), so that the reload and programs that name the
// package find it. A function the package lists already keeps its entry. 0, or 1 when the
// package cannot be read or written (the package is then as it was).
int list_in_package(RsoFrame& f, const std::string& catalog, const std::string& package,
                    const EditName& entry, const std::string& group) {
  std::string name = rso_trimmed(entry.text, entry.length);
  SLIST *sub = nullptr, *pkg = nullptr;
  int sub_id = slnewl(f.pool, 0, &sub);
  int pkg_id = sub_id > 0 ? slnewl(f.pool, 0, &pkg) : 0;
  int result = 0;
  char description[258] = {};
  if (sub_id > 0 && pkg_id > 0 &&
      slofile('R', catalog.c_str(), name.c_str(), "CMPSUB", sub_id, nullptr) == 0) {
    std::string unit = defined_unit(sub);
    int funcs_id = 0, item_id = 0;
    SLIST *funcs = nullptr, *item = nullptr;
    if (unit.empty()) {
      result = 0;
    } else if (slofile('R', catalog.c_str(), package.c_str(), "FUNDCL", pkg_id, description) !=
               0) {
      result = 1;
    } else if (slgnl(pkg, "FUNCS", -1, &funcs_id) == 0 && funcs_id > 0 &&
               slsrchn(slistp(nullptr, funcs_id), unit.c_str(), -1) > 0) {
      result = 0;
    } else {
      if (funcs_id > 0) funcs = slistp(nullptr, funcs_id);
      if (!funcs && ((funcs_id = slnewl(f.pool, 0, &funcs)) <= 0 ||
                     slinsl(pkg, funcs_id, "FUNCS", -1, kSlAppend) != 0))
        result = 1;
      if (result == 0 &&
          ((item_id = slnewl(f.pool, 0, &item)) <= 0 ||
           slinsc(item, name.data(), static_cast<int>(name.size()), "ENTRYNME", -1,
                  kSlAppend) != 0 ||
           slinsc(item, group.data(), static_cast<int>(group.size()), "FNCGROUP", -1,
                  kSlAppend) != 0 ||
           slinsl(funcs, item_id, unit.c_str(), -1, kSlAppend) != 0))
        result = 1;
      if (result == 0 &&
          slofile('W', catalog.c_str(), package.c_str(), "FUNDCL", pkg_id, description) != 0)
        result = 1;
    }
  }
  if (pkg_id > 0) slfree(f.pool, pkg_id, kSlWithSublists);
  if (sub_id > 0) slfree(f.pool, sub_id, kSlWithSublists);
  return result;
}

}  // namespace

int get_fundcl_list(RSKCON* con, SLIST* list) {
  int sum = 0;
  for (RSKSYM* sym = catalogue_table(con, kCatFunctionPackages)->head; sym; sym = sym->list) {
    const auto* package = static_cast<const RSKOBJF*>(sym->value);
    if (!package) continue;
    std::string item = cut(rso_two_level(package->env) + "." + package_entry(package),
                           kFullNameRoom);
    sum += slinsc(list, item.data(), static_cast<int>(item.size()), nullptr, 0, kSlAppend) != 0;
  }
  return sum;
}

int get_new_cmpsub_name(const char* library, const EditName* catalog, EditName* result) {
  XLHANDLE* handle = nullptr;
  std::string lib = rso_trimmed(library, static_cast<int>(strnlen(library, 8)));
  if (xlopen(lib.c_str(), catalog->text, std::clamp<int>(catalog->length, 0, kNameRoom),
             kXlInput, &handle) != 0)
    return 1;
  for (int n = 1;; ++n) {
    char name[kNameRoom + 1] = {};
    int length = std::snprintf(name, sizeof name, "SUB%i", n);
    if (xlmfind(handle, name, length, kCmpSubType) == 0 ||
        xlmfind(handle, name, length, kSourceType) == 0)
      continue;
    xlclose(handle);
    set_edit_name(result, name, length);
    return 0;
  }
}

// Opens the compiled subroutine of a function that the package lists: mode "E", or "B" for any
// other mode character; argument 6 is the screen script.
int rsocmpo(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  std::string function = rso_text(f.arg(3), true);
  std::string name = rso_text(f.arg(4), true);
  if (function.empty()) return rso_absent(f, 115, "entry name", 0);
  if (name.empty()) return rso_absent(f, 115, "packet name", 0);
  char mode = f.arg(5).given ? static_cast<char>(std::toupper(static_cast<unsigned char>(
                                   f.arg(5).ch)))
                             : 'E';
  mode = mode == 'E' ? 'E' : 'B';
  Counted key(name);
  RSKOBJF* package = rssfdc(f.con, &key);
  if (!package)
    return rso_fail(f, 1, "ERROR: Package %*s cannot be found.", static_cast<int>(name.size()),
                    name.data());
  std::string current =
      cut(rso_two_level(package->env) + "." + package_entry(package) + ".FUNDCL", kFullNameRoom);
  std::string caller = rso_name(f);
  SLIST* work = nullptr;
  int work_id = slnewl(f.pool, 0, &work);
  if (work_id <= 0) {
    xpmlog(598, 113, static_cast<int>(caller.size()), caller.data());
    return rso_fail(f, 1, "ERROR: cannot create list.");
  }
  if (slfile('R', current.data(), static_cast<int>(current.size()), work_id, nullptr) < 0) {
    slfree(f.pool, work_id, kSlWithSublists);
    return rso_fail(f, 1, "ERROR: cannot read list.");
  }
  int funcs_id = 0, function_id = 0;
  SLIST* entry_list = nullptr;
  if (slgnl(work, "FUNCS", -1, &funcs_id) == 0 && funcs_id > 0 &&
      slgnl(slistp(nullptr, funcs_id), function.c_str(), -1, &function_id) == 0 &&
      function_id > 0)
    entry_list = slistp(nullptr, function_id);
  std::string entry = cut(text_item(entry_list, "ENTRYNME"), kNameRoom);
  std::string group = text_item(entry_list, "FNCGROUP");
  entry.erase(entry.find_last_not_of(' ') + 1);
  if (entry.empty()) {
    slfree(f.pool, work_id, kSlWithSublists);
    return rso_fail(f, 1, "ERROR: cannot find entry.");
  }
  RsoEditorScreen screen(f, 6, true);
  if (screen.refused()) {
    slfree(f.pool, work_id, kSlWithSublists);
    return 0;
  }
  int id = 0;
  SLIST* arguments = package_list(f, current, group, &id);
  if (!arguments) {
    slfree(f.pool, work_id, kSlWithSublists);
    return 0;
  }
  std::string lib = package->env ? rso_trimmed(package->env->libref, 8) : std::string();
  EditName catalog = rso_env_catalog(package->env);
  FMCOM fm{};
  int rc = call_cmpedit(f.con, &fm, lib.c_str(), &catalog, entry.data(),
                        static_cast<int>(entry.size()), kCmpSubType, 0, mode, arguments);
  slfree(f.pool, id, kSlWithSublists);
  slfree(f.pool, work_id, kSlWithSublists);
  return rso_status(f, reload(f.con, current, rc));
}

// Creates a compiled subroutine in the package's catalog under the first free name SUB<n>;
// argument 5 is the screen script.
int rsocmpn(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  std::string name = rso_text(f.arg(3), true);
  if (name.empty()) return rso_absent(f, 115, "packet name", 0);
  Counted key(name);
  RSKOBJF* package = rssfdc(f.con, &key);
  if (!package)
    return rso_fail(f, 1, "Entry %*s cannot be found. ", static_cast<int>(name.size()),
                    name.data());
  RsoEditorScreen screen(f, 5, true);
  if (screen.refused()) return 0;
  std::string current = cut(rso_two_level(package->env) + "." + package_entry(package),
                            kFullNameRoom);
  int id = 0;
  SLIST* arguments = package_list(f, current, rso_text(f.arg(4)), &id);
  if (!arguments) return 0;
  std::string lib = package->env ? rso_trimmed(package->env->libref, 8) : std::string();
  EditName catalog = rso_env_catalog(package->env);
  EditName entry{};
  if (get_new_cmpsub_name(lib.c_str(), &catalog, &entry) != 0) {
    slfree(f.pool, id, kSlWithSublists);
    return rso_fail(f, 1, "ERROR: failing to find a new sub name.");
  }
  FMCOM fm{};
  EDITPARM saved{};
  int rc = call_cmpedit(f.con, &fm, lib.c_str(), &catalog, entry.text, entry.length, kCmpSubType,
                        0, 'N', arguments, &saved);
  slfree(f.pool, id, kSlWithSublists);
  // Saved into the package's own catalog: the package lists the subroutine.
  bool same_place = rso_trimmed(saved.libname, 8) == lib &&
                    rso_trimmed(saved.catname.text, saved.catname.length) ==
                        rso_trimmed(catalog.text, catalog.length);
  entry = saved.entname;
  if (rc == 0 && same_place &&
      list_in_package(f, rso_two_level(package->env), package_entry(package), entry,
                      rso_text(f.arg(4))) != 0)
    xpmlog(598, 9100, static_cast<int>(entry.length), entry.text,
           static_cast<int>(current.size()), current.data());
  return rso_status(f, reload(f.con, current, rc));
}

}  // namespace qor
