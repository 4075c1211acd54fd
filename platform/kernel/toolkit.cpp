// The toolkit's module loader and C code generator: modules are loaded with dlopen only from
// the module directories, by a plain file name; generated C text is compiled by the system C
// compiler (CC, else cc on the PATH) in a private temporary directory, without a shell.
#include "host/toolkit.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/kernel/modules.h"
#include "platform/library/temporary_files.h"

// Loads shared modules by name and builds new ones from C text that callers gather piece by piece
// in a generator. Both paths end in dlopen and hand out a QXMODULE, from which qxmsym takes
// addresses until qxmfree closes it. Compiling writes the text to a fresh directory, runs the
// compiler as a child process, loads the result and removes the directory. Failures to load or
// compile leave their explanation in a per-thread journal, which should be read before the next
// call on that thread replaces it.
extern char** environ;

namespace qor {

struct QXMODULE {
  void* handle;
};
struct QXCGEN {
  std::string compiler;
  std::string text;
};

namespace {

// A successful qxmload leaves the old text here, so the return code, not the journal, tells
// whether a call failed.
thread_local std::string journal;

// Refusing the slash and the dot names keeps the joined path directly inside a module directory.
// The unsigned char matters because isalnum is undefined for negative values.
bool plain_file_name(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (unsigned char c : name)
    if (!std::isalnum(c) && c != '_' && c != '-' && c != '.' && c != '+') return false;
  return true;
}

// The regular-file test is needed because directories usually carry execute permission too.
bool executable(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The system C compiler: CC when it names an executable, else cc on the PATH; empty if none.
std::string find_compiler() {
  if (const char* cc = std::getenv("CC"); cc && *cc) {
    std::string c = cc;
    // A CC containing a slash is a path and settles the result alone. Otherwise it replaces cc in
    // the PATH search as one whole name, never split into arguments.
    if (c.find('/') != std::string::npos) return executable(c) ? c : std::string();
  }
  std::string name = "cc";
  if (const char* cc = std::getenv("CC"); cc && *cc) name = cc;
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && executable(dir + "/" + name)) return dir + "/" + name;
  return std::string();
}

// Runs argv without a shell, its output into log; true when it exits with 0.
bool run_program(const std::vector<std::string>& args, const std::string& log) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Must follow the opening of descriptor 1: actions run in order, and this sends errors to the
  // same log.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  // posix_spawn does not search PATH, so argv[0] must already be the path that find_compiler
  // produced.
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int qxmload(const char* name, int mode, QXMODULE** module) {
  *module = nullptr;
  std::string base = name ? name : "";
  if (!plain_file_name(base)) {
    journal = "module name " + base + " is not a plain file name";
    return kQxBadName;
  }
  // For example, "abc" becomes "libabc.so", but stays "abc" with kQxLoadExact.
  std::string file = mode == kQxLoadExact ? base : "lib" + base + ".so";
  std::string why;
  for (const std::string& dir : platform::module_directories()) {
    std::string path = dir + "/" + file;
    if (::access(path.c_str(), R_OK) != 0) continue;
    // RTLD_NOW makes unresolved functions fail here rather than at a later call. A failed load
    // moves on to the next directory, and the last error is the one reported.
    if (void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
      *module = std::make_unique<QXMODULE>(QXMODULE{h}).release();
      return 0;
    }
    const char* e = ::dlerror();
    why = e ? e : path;
  }
  journal = why.empty() ? file + " not found in the module directories" : why;
  return kQxNotFound;
}

void* qxmsym(QXMODULE* module, const char* symbol) {
  if (!module || !module->handle || !symbol) return nullptr;
  return ::dlsym(module->handle, symbol);
}

void qxmfree(QXMODULE* module) {
  if (!module) return;
  std::unique_ptr<QXMODULE> owned(module);
  if (owned->handle) ::dlclose(owned->handle);
}

const char* qxjournal() { return journal.c_str(); }

QXCGEN* qxcgnew() {
  std::string compiler = find_compiler();
  if (compiler.empty()) {
    journal = "no C compiler is installed";
    return nullptr;
  }
  return std::make_unique<QXCGEN>(QXCGEN{compiler, std::string()}).release();
}

void qxcgput(QXCGEN* generator, const char* text) {
  if (generator && text) generator->text += text;
}

const char* qxcgtext(const QXCGEN* generator) { return generator ? generator->text.c_str() : ""; }

int qxcgcomp(QXCGEN* generator, QXMODULE** module) {
  *module = nullptr;
  if (!generator) return kQxNoCompiler;
  std::string text;
  // Emptying the generator lets it collect the next module's text, whether or not this compile
  // succeeds.
  text.swap(generator->text);
  std::string pattern = platform::library::temporary_root() + "/qorcg-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  // mkdtemp overwrites the X characters in place, so it needs a writable, null-terminated buffer.
  buf.push_back(0);
  if (!::mkdtemp(buf.data())) {
    journal = "no temporary directory for the generated C text";
    return kQxCompileFailed;
  }
  std::string dir = buf.data();
  std::string source = dir + "/efnc.c", object = dir + "/efnc.so", log = dir + "/cc.log";
  { std::ofstream(source) << text << "\n"; }
  // The source stream closed at the end of its block, so its buffered text is flushed before the
  // compiler reads it.
  bool ok = run_program(
      {generator->compiler, "-shared", "-fPIC", "-O0", "-w", "-o", object, source}, log);
  std::ifstream in(log);
  journal.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  void* handle = ok ? ::dlopen(object.c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr;
  if (ok && !handle) {
    const char* e = ::dlerror();
    journal = e ? e : "the compiled module cannot be loaded";
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);  // a loaded module stays mapped
  if (!handle) return kQxCompileFailed;
  *module = std::make_unique<QXMODULE>(QXMODULE{handle}).release();
  return 0;
}

// Modules already compiled stay loaded; each has its own handle and needs its own qxmfree.
void qxcgfree(QXCGEN* generator) { std::unique_ptr<QXCGEN> owned(generator); }

}  // namespace qor
