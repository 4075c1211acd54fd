// The class registry: the classes registered by their modules' entry routines, found by name or
// class id. A class that is not registered yet has its module loaded, whose entry registers it.
#include <cctype>
#include <deque>
#include <mutex>

#include "host/classes.h"
#include "platform/kernel/modules.h"
#include "platform/objects/object_monitor.h"

namespace qor {
namespace {

// The mutex guards the list of classes. Classes are only added, never removed or changed here, so
// a pointer handed out remains good after the lock is released.
struct Registry {
  std::mutex mu;
  std::deque<CLSCLASS> classes;  // a deque keeps the addresses handed out
};

// The registry is built on first use, so a class registered during static initialisation of
// another source file still finds it ready.
Registry& registry() {
  static Registry r;
  return r;
}

// Matches the name or the class id without regard to case. The lock is released on return, so
// callers may go on to load a module or register a class.
const CLSCLASS* registered(const std::string& key) {
  auto& r = registry();
  std::lock_guard lk(r.mu);
  for (const CLSCLASS& c : r.classes)
    if (platform::same_text(c.name, key) || platform::same_text(c.class_id, key)) return &c;
  return nullptr;
}

// The modules that offer the classes known by name before their module is loaded.
struct KnownClass {
  const char* name;
  const char* module;
  const char* class_id = "";  // known by its id too when not empty
};
constexpr KnownClass kKnownClasses[] = {
    {"Risk", "qorsvr"},
    {"Methods", "qormth", "A23B6439-9E2E-4D18-8C8F-A440A04B0530"},
    {"Test", "qortstc"},
    {"ListMethods", "qorlst1"},
    {"riskgraph", "qorgraph", "7D3A51E2-96C4-4B0F-A8E1-52C7F04D9B36"},
    {"ActionEditor", "qoredit", "5C1E8A42-7B3D-4E9F-A1C6-2D8F0B7E4A93"},
    {"yieldcurve", "qoryield", "2F6C0B94-5A1D-4E73-B8C2-91D47E3A6F05"},
};

const char* kind_name(char kind) {
  switch (kind) {
    case kClsText:
      return "text";
    case kClsInteger:
      return "integer";
    case kClsNumber:
      return "number";
    case kClsChar:
      return "character";
    case kClsList:
      return "list";
    default:
      return "none";
  }
}

}  // namespace

// Refuses with 1 a class whose name, or non-empty id, is already taken; classes without an id do
// not clash with each other. The class is copied, so the caller may drop its own.
int clsregister(const CLSCLASS& cls) {
  auto& r = registry();
  std::lock_guard lk(r.mu);
  for (const CLSCLASS& c : r.classes)
    if (platform::same_text(c.name, cls.name) ||
        (!cls.class_id.empty() && platform::same_text(c.class_id, cls.class_id)))
      return 1;
  r.classes.push_back(cls);
  return 0;
}

const CLSCLASS* clsfind(const std::string& key, std::string* why) {
  if (const CLSCLASS* c = registered(key)) return c;
  for (const KnownClass& k : kKnownClasses) {
    if (!platform::same_text(k.name, key) && !(*k.class_id && platform::same_text(k.class_id, key)))
      continue;
    // The registry lock must not be held here: the module's entry registers through clsregister,
    // which takes the same non-recursive mutex and would block forever.
    const QORPCN* block = platform::load_module(k.module);
    if (!block) {
      if (why) *why = platform::last_module_error();
      return nullptr;
    }
    if (block->entry) block->entry();
    // Loading alone is not enough: the class must now be in the registry, or the caller gets a
    // reason naming both module and class.
    if (const CLSCLASS* c = registered(key)) return c;
    if (why) *why = std::string("module ") + k.module + " registers no class " + k.name;
    return nullptr;
  }
  // create() in the object monitor compares this exact text to tell an unknown class from one
  // whose module failed, so both places must change together.
  if (why) *why = "no module offers it";
  return nullptr;
}

// A class's own description is returned as it stands. Otherwise a heading line is followed by one
// line per method, such as "0 Get(key text)"; the leading number is the slot by which
// ObjectMonitor::call can select it.
std::string clsdescribe(const CLSCLASS& cls) {
  if (!cls.description.empty()) return cls.description;
  std::string out = cls.name + " " + cls.class_id + " " + cls.module + "\n";
  for (std::size_t slot = 0; slot < cls.methods.size(); ++slot) {
    const CLSMETHOD& m = cls.methods[slot];
    out += std::to_string(slot) + " " + m.name + "(";
    for (std::size_t i = 0; i < m.parms.size(); ++i)
      out += (i ? ", " : "") + std::string(m.parms[i].name) + " " + kind_name(m.parms[i].kind);
    out += ")\n";
  }
  return out;
}

// Positions count from 1, so position 2 is args[1]; 0 or a position past the last argument returns
// 1 and changes nothing. The argument takes the number kind whatever it was before.
int posretd(CLSCALL* call, int position, double value) {
  if (!call || position < 1 || position > static_cast<int>(call->args.size())) return 1;
  CLSARG& a = call->args[static_cast<std::size_t>(position - 1)];
  a.kind = kClsNumber;
  a.number = value;
  a.text.clear();
  return 0;
}

// The explicit length lets the text hold zero bytes. A null pointer is accepted only with length 0
// and then stores an empty text.
int posretc(CLSCALL* call, int position, const char* text, int length) {
  if (!call || position < 1 || position > static_cast<int>(call->args.size()) || length < 0 ||
      (!text && length > 0))
    return 1;
  CLSARG& a = call->args[static_cast<std::size_t>(position - 1)];
  a.kind = kClsText;
  a.text.assign(text ? text : "", static_cast<std::size_t>(length));
  return 0;
}

}  // namespace qor
