// Printing a portfolio-file object: its description, and its information and instruments read
// from its members through the run's portfolio access and a working memory of its own.
#include "run/portfolio/portfolio_print.h"

#include <cstring>
#include <string>

#include "engine/audit.h"
#include "engine/portfolio_objects.h"
#include "engine/rskcon.h"
#include "host/generic.h"
#include "host/log.h"
#include "host/missing.h"
#include "run/portfolio/portfolio_access.h"
#include "working/working_memory.h"

namespace qor {

namespace {

// Prints the description: names, counts, source, creation time and path. The catalog entry
// keeps neither the creation time nor, for a file in the environment's output directory, its
// directory: outside GENERIC both come from the file itself (its header and the directory its
// members were found in), else the time is printed missing and the object's own path. Under
// GENERIC the time is the missing value and a path the generic placeholder, so listings are
// reproducible.
void print_file_description(RSKCON* con, RSKTDF* file) {
  char when[64] = {};
  bool generic = generic_output();
  std::string directory(file->path.text ? file->path.text : "",
                        file->path.text ? static_cast<std::size_t>(file->path.length) : 0);
  double created = missing_value();
  if (!generic) {
    RSKTRA handle{};
    if (rsktrao(con, &handle, &file->name, 'I') == 0) {
      created = file->created;
      directory = rsktra_directory(&handle);
      rsktrac(con, &handle);
    }
  }
  int width = audit_datetime(con, created, when, sizeof when);
  const char* path = directory.c_str();
  int path_length = static_cast<int>(directory.size());
  if (generic && path_length > 0) {
    path = "<System-specific pathname>";
    path_length = static_cast<int>(std::strlen(path));
  }
  if (file->instruments == 1 || file->types == 1)
    xpmout(598, 9506, file->name.length, file->name.text, file->file_length, file->file_name,
           file->info_length, file->info_name, file->instruments,
           file->instruments == 1 ? "instrument" : "instruments", static_cast<int>(file->types),
           file->types == 1 ? "type" : "types", file->source_name.length,
           file->source_name.text, width, when, path_length, path);
  else
    xpmout(598, 1032, file->name.length, file->name.text, file->file_length, file->file_name,
           file->info_length, file->info_name, file->instruments, static_cast<int>(file->types),
           file->source_name.length, file->source_name.text, width, when, path_length, path);
}

// Prints up to count instruments of an open file, noting when more remain.
void print_transactions(RSKCON* con, RSKTRA* handle, long count) {
  const RSKTDF* file = handle->file;
  xpmout(598, 1752, file->name.length, file->name.text);
  long printed = 0;
  RSKCLS* type = nullptr;
  while (printed < count && rsktra1(con, handle, &type) == 0) {
    rsktrap(con, handle, type);
    ++printed;
  }
  xpmout(598, 1753, file->name.length, file->name.text);
  if (printed == count && handle->instruments > static_cast<double>(count)) {
    xpmout(598, 1756, count, handle->instruments, file->name.length, file->name.text);
    xpmlog(598, 1756, count, handle->instruments, file->name.length, file->name.text);
  }
}

// Modes 1 to 3 read the members through a working memory of their own.
int print_members(RSKCON* con, RSKTDF* file, int mode, long count) {
  RSKTRA handle{};
  if (!con->exec || rskmem0(con) != 0 || rskmem1(con) != 0) {
    xpmlog(598, 1751, file->name.length, file->name.text);
    if (con->exec) rskmemf(con);
    return 1;
  }
  if (rsktrao(con, &handle, &file->name, 'I') != 0) {
    xpmlog(598, 1751, file->name.length, file->name.text);
    rskmemf(con);
    return 1;
  }
  if (mode == 3) print_file_description(con, file);
  if (mode != 2) rsktrip(con, &handle);
  if (mode != 1) print_transactions(con, &handle, count);
  rsktrac(con, &handle);
  rskmemf(con);
  return 0;
}

}  // namespace

int rsktdfp(RSKCON* con, RSKTDF* file, const NameHead* name, int mode, long count) {
  if (!file) return 1;
  switch (mode) {
    case 0:
      print_file_description(con, file);
      return 0;
    case 1:
    case 2:
    case 3:
      return print_members(con, file, mode, count);
    default:
      xebug("rsktdfp: bad flag value %i.", mode);
      return 1;
  }
}

}  // namespace qor
