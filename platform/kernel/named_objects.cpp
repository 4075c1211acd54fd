// The tasks' named-object tables: per task number, chains of caller-owned entries under a kind
// and a name. The host runs its steps and component calls on one task, the main task.
#include "host/named_objects.h"

#include <map>
#include <mutex>
#include <string>
#include <tuple>

namespace qor {

namespace {

using Key = std::tuple<int, int, std::string>;  // task, kind, name

std::mutex g_mutex;
std::map<Key, QORNENT*>& tables() {
  static std::map<Key, QORNENT*> chains;
  return chains;
}

Key key_of(int task, int kind, const char* name, int length) {
  return Key{task, kind, std::string(name, static_cast<std::size_t>(length))};
}

}  // namespace

int xtaskno() { return kMainTask; }

QORNENT* xnamget(int task, int kind, const char* name, int length) {
  if (!name || length <= 0) return nullptr;
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = tables().find(key_of(task, kind, name, length));
  return it == tables().end() ? nullptr : it->second;
}

int xnamadd(int task, int kind, const char* name, int length, QORNENT* entry) {
  if (!name || length <= 0 || !entry) return 1;
  std::lock_guard<std::mutex> lock(g_mutex);
  entry->next = nullptr;
  QORNENT** place = &tables()[key_of(task, kind, name, length)];
  while (*place) place = &(*place)->next;
  *place = entry;
  return 0;
}

int xnamdel(int task, int kind, const char* name, int length) {
  if (!name || length <= 0) return 1;
  std::lock_guard<std::mutex> lock(g_mutex);
  return tables().erase(key_of(task, kind, name, length)) ? 0 : 1;
}

}  // namespace qor
