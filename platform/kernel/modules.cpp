// The module loader: routine vectors exported with hiexprt, appendages loaded by key with
// wiinstl from lib<module>.so (dlopen) or from the platform itself, and the module entry
// glue (mcn_main, control blocks).
#include "platform/kernel/modules.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace qor::platform {
namespace {

struct LoadedModule {
  void* handle = nullptr;
  const QORIMAGE* image = nullptr;
};

// One instance serves the whole process, and each function that reads or changes it holds mu. The
// vectors table decides whether an appendage counts as installed; modules only remembers which
// libraries are loaded.
struct Loader {
  std::recursive_mutex mu;  // module entries call hiexprt and wiinstl while loading
  std::map<int, void*> vectors;
  std::map<int, std::function<std::uint32_t()>> builtins;
  std::map<std::string, LoadedModule> modules;  // by lower-case name
  std::string error;
  int failing_install = 0;  // the vector whose next install fails (test hook)
};

Loader& loader() {
  static Loader* l = new Loader;  // lives for the process: modules stay loaded
  return *l;
}

// Reads at most room characters and stops earlier at a NUL, so a fixed blank-padded field needs no
// terminator: "ABC     " with room 8 gives "abc". A null name gives an empty string.
std::string module_name(const char* name, std::size_t room) {
  std::string s;
  for (std::size_t i = 0; i < room && name && name[i]; ++i)
    s.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(name[i]))));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string directory_of(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

// The pcns array ends with a null pointer. Block names are read as eight characters at most, so a
// longer module name matches no block.
const QORPCN* find_block(const QORIMAGE* image, const std::string& name) {
  if (!image || !image->pcns) return nullptr;
  for (QORPCN* const* p = image->pcns; *p; ++p)
    if (module_name((*p)->name, 8) == name) return *p;
  return nullptr;
}

}  // namespace

void register_builtin_appendage(int vector, std::function<std::uint32_t()> install) {
  auto& l = loader();
  std::lock_guard lk(l.mu);
  l.builtins[vector] = std::move(install);
}

std::vector<std::string> module_directories() {
  std::vector<std::string> dirs;
  // An empty variable counts as unset. A set one replaces the default directories instead of
  // adding to them.
  if (const char* env = std::getenv("QOR_MODULE_PATH"); env && *env) {
    std::string s = env;
    std::size_t start = 0;
    while (start <= s.size()) {
      std::size_t end = s.find(':', start);
      if (end == std::string::npos) end = s.size();
      // Empty parts are dropped: "/a::/b" gives "/a" and "/b".
      if (end > start) dirs.push_back(s.substr(start, end - start));
      start = end + 1;
    }
    return dirs;
  }
  char exe[4096];
  // readlink writes no terminator, so one byte of the buffer is kept back for it.
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) {
    exe[n] = 0;
    dirs.push_back(directory_of(exe) + "/../lib");
  }
  // Asks the dynamic linker which library holds load_module; that library's directory is searched
  // last.
  Dl_info info;
  if (::dladdr(reinterpret_cast<void*>(&load_module), &info) && info.dli_fname)
    dirs.push_back(directory_of(info.dli_fname));
  return dirs;
}

const QORPCN* load_module(const std::string& raw_name) {
  auto& l = loader();
  std::lock_guard lk(l.mu);
  std::string name = module_name(raw_name.c_str(), raw_name.size());
  auto it = l.modules.find(name);
  if (it != l.modules.end()) return find_block(it->second.image, name);
  // A slash would lead the path out of the searched directory. The words "not found" matter here
  // and below: wiinstl looks for them in the error text to choose its return code.
  if (name.empty() || name.find('/') != std::string::npos) {
    l.error = "module name " + name + " not found";
    return nullptr;
  }
  void* handle = nullptr;
  std::string tried;
  for (const std::string& dir : module_directories()) {
    std::string path = dir + "/lib" + name + ".so";
    if (::access(path.c_str(), R_OK) != 0) continue;
    // RTLD_NOW makes an unresolved symbol fail here rather than at a later call. RTLD_LOCAL keeps
    // apart the symbols that modules share by name, such as mcn_main.
    handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle) break;
    const char* why = ::dlerror();
    // A library that is there but does not load leaves its reason, and the search goes on with the
    // next directory.
    tried = why ? why : path;
  }
  if (!handle) {
    l.error = tried.empty() ? "lib" + name + ".so not found" : tried;
    return nullptr;
  }
  using McnMain = QORIMAGE* (*)(QORGCB*, QORPIDB*);
  auto mcn_main = reinterpret_cast<McnMain>(::dlsym(handle, "mcn_main"));
  const QORIMAGE* image = mcn_main ? mcn_main(higlobal(), hipidb()) : nullptr;
  // The marker is checked before the block list of the image is followed.
  const QORPCN* block = image && image->marker == kImageMarker ? find_block(image, name) : nullptr;
  if (!block) {
    l.error = "lib" + name + ".so has no mcn_main or no control block " + name;
    ::dlclose(handle);
    return nullptr;
  }
  // Stored only once the block is found, so a failed load is tried afresh on the next call.
  l.modules[name] = {handle, image};
  return block;
}

void fail_next_install(int vector) {
  auto& l = loader();
  std::lock_guard lk(l.mu);
  l.failing_install = vector;
}

std::string last_module_error() {
  auto& l = loader();
  std::lock_guard lk(l.mu);
  // Success does not clear the text, so it describes the latest recorded failure, not necessarily
  // the last call.
  return l.error;
}

}  // namespace qor::platform

namespace qor {
using platform::loader;

std::uint32_t hiexprt(std::uint32_t key, void* table, QORPIDB*) {
  auto& l = loader();
  std::lock_guard lk(l.mu);
  // The low 16 bits of the key are the vector number: 0x00120034 exports vector 0x34. A second
  // export replaces the first table.
  l.vectors[static_cast<int>(key & 0xFFFF)] = table;
  return 0;
}

std::uint32_t wideprt(std::uint32_t key) {
  auto& l = loader();
  std::lock_guard lk(l.mu);
  return l.vectors.erase(static_cast<int>(key & 0xFFFF)) ? 0 : kVectorNotExported;
}

void* hivector(int vector) {
  auto& l = loader();
  std::lock_guard lk(l.mu);
  auto it = l.vectors.find(vector);
  return it == l.vectors.end() ? nullptr : it->second;
}

// Tries in turn the test hook, a vector already exported, the platform's own appendage and the
// module library. The first that applies decides the result.
std::uint32_t wiinstl(std::uint32_t key, const char* name, int) {
  auto& l = loader();
  std::lock_guard lk(l.mu);
  int vector = static_cast<int>(key & 0xFFFF);
  if (l.failing_install != 0 && l.failing_install == vector) {
    l.failing_install = 0;
    return kModuleBadImage;
  }
  if (l.vectors.count(vector)) return 0;
  if (auto b = l.builtins.find(vector); b != l.builtins.end()) {
    std::uint32_t rc = b->second();
    // An install routine that reports success must also have exported its vector, or callers would
    // go on to find null in hivector.
    if (rc == 0 && !l.vectors.count(vector)) rc = kModuleNotExported;
    return rc;
  }
  const QORPCN* block = platform::load_module(platform::module_name(name, 8));
  if (!block) {
    bool missing = l.error.find("not found") != std::string::npos;
    return missing ? kModuleNotFound : kModuleBadImage;
  }
  // The entry is expected to call hiexprt, which takes the same mutex again on this thread. After
  // wideprt the module is still loaded, so a new install just runs the entry again.
  if (block->entry) block->entry();
  if (!l.vectors.count(vector)) {
    l.error = "module " + platform::module_name(name, 8) + " did not export its vector";
    return kModuleNotExported;
  }
  return 0;
}

// Looks only: nothing is loaded.
std::uint32_t wifind(const char* name) {
  std::string module = platform::module_name(name, 8);
  if (module.empty() || module.find('/') != std::string::npos || module.find(' ') != std::string::npos)
    return kModuleNotFound;
  // A result of 0 says only that a readable file exists; loading it can still fail.
  for (const std::string& dir : platform::module_directories())
    if (::access((dir + "/lib" + module + ".so").c_str(), R_OK) == 0) return 0;
  return kModuleNotFound;
}

}  // namespace qor
