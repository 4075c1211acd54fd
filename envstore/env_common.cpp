// Small shared pieces of the environment services: the effective environment options, the
// WORK directory, and the texts of names and paths in messages.
#include <cctype>
#include <cstring>

#include "engine/options.h"
#include "engine/rskcon.h"
#include "envstore/env_internal.h"
#include "host/generic.h"
#include "engine/file_naming.h"

namespace qor {

// Answers small questions about the run context and turns stored, padded names into text. The
// option tests read record 1, which restore_options fills from record 0 and the stored OPTIONS
// entry, and are false without options. Directories are shown through shown_path, so hide_paths
// covers them too.
bool env_copy_on(const RSKCON* con) { return con->options && con->options->records[1].envcopy; }
bool autosave_on(const RSKCON* con) { return con->options && con->options->records[1].autosave; }

// A path already held in the context wins over the library lookup. Trailing slashes go, but a lone
// "/" stays; on false, *directory is left untouched.
bool work_directory(RSKCON* con, std::string* directory) {
  const NameHead& known = con->work_library_path;
  if (known.length > 0 && known.text) {
    *directory = std::string(known.text, known.length);
  } else {
    const char* path = nullptr;
    int length = 0;
    if (zlib2ph("WORK    ", &path, &length) != 0) return false;
    *directory = std::string(path, static_cast<std::size_t>(length));
  }
  while (directory->size() > 1 && directory->back() == '/') directory->pop_back();
  return true;
}

std::string shown_path(const RSKCON* con, const char* path, int length) {
  if (con && con->env_state.hide_paths) return "<System-specific pathname>";
  // A negative length means the path is NUL-terminated; a null path then counts as empty.
  if (length < 0) length = path ? static_cast<int>(std::strlen(path)) : 0;
  return path_text(std::string_view(path ? path : "", static_cast<std::size_t>(length)));
}

std::string shown_directory(const RSKCON* con, const RSKENV* env) {
  return shown_path(con, env->file, env->directory_length);
}

std::string text_of(const NameHead* name) {
  return name && name->text ? std::string(name->text, name->length) : std::string();
}

// Strips only trailing blanks: "WORK    " with length 8 gives "WORK", and an all-blank field gives
// an empty string.
std::string trimmed(const char* field, int length) {
  while (length > 0 && field[length - 1] == ' ') --length;
  return std::string(field, static_cast<std::size_t>(length > 0 ? length : 0));
}

std::string two_level_name(const RSKENV* env) {
  return trimmed(env->libref, 8) + "." + trimmed(env->catalog, env->catalog_length);
}

bool is_work_environment(RSKCON* con, const RSKENV* env) {
  if (!env) return false;
  std::string work;
  // The libref is compared with its padding and first, so other libraries never cause a directory
  // lookup.
  if (std::memcmp(env->libref, "WORK    ", 8) != 0 || !work_directory(con, &work)) return false;
  return zfphcom(env->file, env->directory_length, work.data(), static_cast<int>(work.size())) == 0;
}

}  // namespace qor
