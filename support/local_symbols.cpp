// The stand-in symbol table: a map under a mutex, since streams are seeded on any task.
#include "support/local_symbols.h"

#include <map>
#include <mutex>
#include <string>

namespace qor::local_symbols {
namespace {

std::mutex table_mutex;

std::map<std::string, double>& table() {
  static std::map<std::string, double> symbols;
  return symbols;
}

}  // namespace

void set_number(const char* name, double value) {
  std::lock_guard lock(table_mutex);
  table()[name] = value;
}

bool get_number(const char* name, double* value) {
  std::lock_guard lock(table_mutex);
  auto it = table().find(name);
  if (it == table().end()) return false;
  *value = it->second;
  return true;
}

}  // namespace qor::local_symbols
