// Function packages: the lookups by name in the catalogue tables that opening an environment
// fills, and the listing of packages and function classes with their functions and groups.
#include "envstore/package_lists.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "engine/rskcon.h"
#include "engine/symbol_table.h"
#include "records/env_record.h"
#include "engine/list_pool.h"
#include "records/object_record.h"
#include "host/lists.h"
#include "host/log.h"
#include "envstore/object_internal.h"
#include "envstore/object_kinds.h"

namespace qor {
namespace {

constexpr int kGroupField = 32;  // the display of a group is a field of this size
constexpr int kNameRoom = 257;

RSKOBJF* look_up(RSKCON* con, int position, const NameHead* name) {
  return static_cast<RSKOBJF*>(rsksym(con, catalogue_table(con, position), name));
}

std::string trimmed(const char* text, int length) {
  std::string s(text, static_cast<std::size_t>(std::max(length, 0)));
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

bool same_word(const std::string& given, const char* word) {
  std::string w(word);
  if (given.size() != w.size()) return false;
  for (std::size_t i = 0; i < w.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(given[i])) != w[i]) return false;
  return true;
}

// The display of a function group: the pricing, input and transformation groups by their
// message texts (case ignored, exact length), any other group as it stands.
std::string group_display(const std::string& group) {
  int message = same_word(group, "PRICING") || same_word(group, "PRICE") ? 6877
                : same_word(group, "INPUT")                              ? 6876
                : same_word(group, "TRANS")                              ? 6878
                                                                         : 0;
  if (!message) return group;
  char text[kGroupField];
  int n = wkread(598, message, text, sizeof text);
  return n > 0 ? std::string(text, std::min<std::size_t>(n, kGroupField - 1)) : group;
}

// The functions of a package list, numbered from 1, each with its group when it has one.
void list_functions(SLIST* package) {
  int id = 0;
  if (slgnl(package, "FUNCS", -1, &id) != 0) return;
  SLIST* funcs = slistp(nullptr, id);
  for (int i = 1; funcs && i <= slnitm(funcs); ++i) {
    char name[kNameRoom] = {};
    int name_length = std::max(slitmn(funcs, i, name, sizeof name), 0);
    std::string group = " ";
    int sub = 0;
    if (slitml(funcs, i, &sub) == 0)
      if (SLIST* function = slistp(nullptr, sub)) {
        char text[kNameRoom];
        int length = 0;
        if (slgnc(function, "FNCGROUP", -1, text, sizeof text, &length) == 0)
          group.assign(text, static_cast<std::size_t>(std::min<int>(length, sizeof text - 1)));
      }
    std::string shown = group_display(group);
    shown.erase(shown.find_last_not_of(' ') + 1);
    if (shown.empty())
      xpmout(598, 3202, i, name_length, name);
    else
      xpmout(598, 3207, i, name_length, name, shown.c_str());
  }
}

// One table of packages: the count (or the none message), then each entry with its full
// name, description and functions.
void list_table(RSKCON* con, SLIST* work, int position, const char* type, int none, int count) {
  RSKTBL* table = catalogue_table(con, position);
  if (!table || table->count <= 0 || !table->head) {
    xpmout(598, none);
    return;
  }
  xpmout(598, count, table->count);
  int number = 0;
  for (RSKSYM* s = table->head; s; s = s->list) {
    auto* object = static_cast<RSKOBJF*>(s->value);
    if (!object) continue;
    const NameHead& entry = object->entry_name.length ? object->entry_name : object->name;
    std::string catalog;
    if (object->env)
      catalog = trimmed(object->env->libref, 8) + "." +
                trimmed(object->env->catalog, object->env->catalog_length);
    std::string full = catalog + "." + std::string(entry.text, entry.length) + "." + type;
    xpmout(598, 3201, ++number, entry.length, entry.text, full.c_str());
    const NameHead& d = object->properties.description;
    if (d.length > 0 && d.text) xpmout(598, 3206, d.length, d.text);
    if (catalog.empty()) continue;
    std::string name(entry.text, entry.length);
    char padded[9] = "        ";
    std::copy(type, type + std::min<std::size_t>(std::char_traits<char>::length(type), 8), padded);
    if (slofile('R', catalog.c_str(), name.c_str(), padded, slid(work), nullptr) == 0)
      list_functions(work);
  }
}

}  // namespace

RSKOBJF* rsspkg(RSKCON* con, const NameHead* name) {
  return look_up(con, kCatRisk32Packages, name);
}
RSKOBJF* rssfud(RSKCON* con, const NameHead* name) {
  return look_up(con, kCatRisk31Packages, name);
}
RSKOBJF* rssfdc(RSKCON* con, const NameHead* name) {
  return look_up(con, kCatFunctionPackages, name);
}

int rsspkgp(RSKCON* con) {
  SLIST* work = new_work_list(con, "Print entries");
  if (!work) return 0;
  list_table(con, work, kCatRisk32Packages, "RISK32", 3204, 3200);
  list_table(con, work, kCatFunctionPackages, "FUNDCL", 3205, 3203);
  sldel(work, kSlWithSublists);
  return 0;
}

int remove_package(RSKCON* con, RSKOBJF* object) {
  if (!object) return 1;
  RSKTBL* table = catalogue_table(con, object_table_of_kind(object->kind));
  rsksymf(con, table, &object->name);
  // A parent table's symbol is not removed: its record stays in use.
  if (rsksym(con, table, &object->name) == object) return 1;
  free_object(con, object);
  return 0;
}

}  // namespace qor
