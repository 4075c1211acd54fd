// The end moves of an environment: portfolio files and output directories that were written
// into the run context's temporary directory while a work copy was current go to the hold
// environment (a portfolio file to its own PATH when it has one), unless a file of that name
// is already there; the temporary directory is then cleared.
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "engine/file_naming.h"
#include "engine/list_pool.h"
#include "engine/rskcon.h"
#include "envstore/env_files.h"
#include "envstore/env_internal.h"
#include "envstore/env_save.h"
#include "envstore/env_transfer.h"
#include "envstore/object_catalog.h"
#include "host/library.h"
#include "host/lists.h"
#include "host/log.h"

namespace qor {
namespace fs = std::filesystem;
namespace {

bool present(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

// Moves a portfolio file's two members from the temporary directory to its PATH, or to the
// hold's output directory, unless it is there already.
void move_portfolio_file(RSKCON* con, const SLIST* list, const std::string& temporary,
                         const std::string& hold_output, const std::string& guard) {
  std::string path = stored_item(list, "PATH");
  std::string file = stored_item(list, "FILENAME"), info = stored_item(list, "INFONAME");
  if (!plain_component(file) || !plain_component(info)) return;
  if (present(member_file(hold_output, file, "PUTILITY"))) return;
  if (!path.empty() && present(member_file(path, file, "PUTILITY"))) return;
  std::string from_file = member_file(temporary, file, "PUTILITY");
  std::string from_info = member_file(temporary, info, "PUTILITY");
  if (!present(from_file) || !present(from_info)) return;
  std::string to = path.empty() ? hold_output : path;
  std::error_code ec;
  fs::create_directories(to, ec);
  for (const std::string& name : {file, info}) {
    std::string from = member_file(temporary, name, "PUTILITY");
    move_path(con, from, member_file(to, name, "PUTILITY"), guard);
  }
}

// Moves an output directory from the temporary directory to the hold's output directory
// unless it is there (or at its destination) already.
void move_output(RSKCON* con, const SLIST* list, const std::string& temporary,
                 const std::string& hold_output, const std::string& guard) {
  std::string destination = stored_item(list, "DESTINPATH");
  std::string name = stored_item(list, "NAME");
  if (!plain_component(name) || present(hold_output + "/" + name)) return;
  if (!destination.empty() && present(destination + "/" + name)) return;
  std::string from = temporary + "/" + name;
  std::error_code ec;
  if (!fs::is_directory(from, ec)) return;
  fs::create_directories(hold_output, ec);
  move_path(con, from, hold_output + "/" + name, guard);
}

}  // namespace

int rssenvx(RSKCON* con) {
  RSKPNAME& temporary = con->work_directory_path;
  if (temporary.length == 0 || !temporary.text) return 0;
  RSKENV* hold = con->second_environment;
  if (!con->env_state.files_pending || !hold) {
    // Leftovers that cannot be cleared go with WORK at the end of the session.
    (void)zclrdir(temporary.text, temporary.length);
    return 0;
  }
  std::string from(temporary.text, temporary.length);
  while (from.size() > 1 && from.back() == '/') from.pop_back();
  // Files that cannot be moved stay where they wait; the message says where.
  auto not_moved = [&] {
    xpmlog(598, 9755, from.c_str(), two_level_name(hold).c_str());
    return 1;
  };
  XLHANDLE* library = nullptr;
  if (xlopen(hold->libref, hold->catalog, hold->catalog_length, kXlInput, &library) != 0)
    return not_moved();
  std::string output = text_of(&hold->output_path);
  while (output.size() > 1 && output.back() == '/') output.pop_back();
  std::string guard = directory_of(hold);
  bool listed = for_stored_objects(con, library, "RISK7   ", [&](const SLIST* list) {
    move_portfolio_file(con, list, from, output, guard);
  }) && for_stored_objects(con, library, "RISK9   ", [&](const SLIST* list) {
    move_output(con, list, from, output, guard);
  });
  xlclose(library);
  if (!listed) return not_moved();
  (void)zclrdir(temporary.text, temporary.length);  // what stays goes with WORK at the end
  con->env_state.files_pending = 0;
  return 0;
}

}  // namespace qor
