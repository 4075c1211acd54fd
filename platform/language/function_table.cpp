// The one table of library functions: each family file registers its rows once, on first use.
// Also the helpers the families share (missing results, text of numbers).
#include <cctype>
#include <cmath>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "host/missing.h"
#include "platform/language/functions.h"
#include "platform/language/put_formats.h"

namespace qor::platform::language {
namespace {

// by_name holds positions in rows rather than pointers, so it stays valid while rows grows during
// registration.
struct Table {
  std::vector<LibraryFunction> rows;
  std::unordered_map<std::string, int> by_name;
};

// Set just while table() runs its initializer; it is how register_function reaches the table being
// built.
Table* g_building = nullptr;

// Built once, at the first lookup, by the static's initializer. The add_ functions must not look
// functions up while they register, as that would re-enter this initialization.
const Table& table() {
  static const Table t = [] {
    Table built;
    g_building = &built;
    add_math_functions();
    add_probability_functions();
    add_date_functions();
    add_character_functions();
    add_data_step_functions();
    add_where_functions();
    g_building = nullptr;
    return built;
  }();
  return t;
}

}  // namespace

// Does nothing outside the building of the table. If a name is registered twice, lookups find the
// later row, while the earlier one keeps its index.
void register_function(const LibraryFunction& f) {
  if (!g_building) return;
  g_building->by_name[f.name] = static_cast<int>(g_building->rows.size());
  g_building->rows.push_back(f);
}

// The returned pointer stays valid because the table is not changed after it is built. The index,
// written just on success, can be given to library_function later.
const LibraryFunction* find_function(const std::string& name, int* index) {
  const Table& t = table();
  auto it = t.by_name.find(name);
  if (it == t.by_name.end()) return nullptr;
  if (index) *index = it->second;
  return &t.rows[it->second];
}

// The index is not checked; it must be one that find_function gave out.
const LibraryFunction& library_function(int index) { return table().rows[index]; }

// The result is the routine's position in this list, so reordering the names changes the numbers
// callers get. The loop bound must match the length of the list.
int find_call_routine(const std::string& name) {
  static const char* const kRoutines[] = {"MISSING",       "STREAMINIT", "RANUNI",
                                          "RANNOR",        "SYMPUT",     "SYMPUTX",
                                          "PACKAGE_BEGIN", "INSERT_REF", "PACKAGE_PUBLISH",
                                          "PACKAGE_END"};
  for (int i = 0; i < 10; ++i)
    if (name == kRoutines[i]) return i;
  return -1;
}

// Places count from 0: PACKAGE_BEGIN with 4 arguments has the id at 0 and rc at 3. PACKAGE_PUBLISH
// accepts extra arguments after its rc at 2.
int publish_result_place(const std::string& name, int count, int* id_place) {
  *id_place = name == "PACKAGE_BEGIN" ? 0 : -1;
  if (name == "PACKAGE_BEGIN") return count == 4 ? 3 : -1;
  if (name == "INSERT_REF") return count == 6 ? 5 : -1;
  if (name == "PACKAGE_PUBLISH") return count >= 3 ? 2 : -1;
  if (name == "PACKAGE_END") return count == 2 ? 1 : -1;
  return -2;
}

void fn_invalid(FnCall& c) {
  c.num = missing_value();
  c.ctx->invalid = true;
}

// Character arguments are passed over, even blank ones. On true the result is already set and the
// caller should just return.
bool fn_any_missing(FnCall& c, int from) {
  for (int i = from; i < c.n; ++i)
    if (!c.args[i].is_char && std::isnan(c.args[i].num)) {
      c.num = missing_value();
      c.ctx->missing_generated = true;
      return true;
    }
  return false;
}

// Blanks are removed at both ends before the case change; an all-blank argument gives an empty
// string.
std::string fn_upper_text(const FnArg& a) {
  std::string s(a.str, a.len);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  std::size_t b = s.find_first_not_of(' ');
  s = b == std::string::npos ? "" : s.substr(b);
  for (auto& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return s;
}

std::string best_text(double v, int width) {
  std::string s = best_format(v, width);
  std::size_t b = s.find_first_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b);
}

}  // namespace qor::platform::language
