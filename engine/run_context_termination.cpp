// Termination of the run context, one step after the other: the compiled output model and
// the compile session, the AUTOSAVE save, the end of the environment, the output
// registrations, the environment copy, the work directory, the engine's libraries, the
// closing audit record, the submission area, the pools and the blocks. Each step looks only
// at what start-up built, so a context whose start-up stopped part-way ends cleanly.
#include <cstring>
#include <string>

#include "records/code_submission.h"
#include "records/rskcmp.h"
#include "engine/audit.h"
#include "engine/code_tables.h"
#include "engine/context_blocks.h"
#include "engine/currencies.h"
#include "engine/higher_routines.h"
#include "engine/options.h"
#include "engine/rskcon.h"
#include "engine/run_context_startup.h"
#include "engine/search_path.h"
#include "engine/environment_routines.h"
#include "engine/list_pool.h"
#include "host/compiler.h"
#include "host/dates.h"
#include "host/files.h"
#include "host/generic.h"
#include "host/log.h"
#include "host/pool.h"
#include "records/execution_block.h"
#include "engine/file_naming.h"

namespace qor {
namespace {

const OptionRecord* current_options(const RSKCON* con) {
  return con->options ? &con->options->records[1] : nullptr;
}

// Step 4: the save of a changed environment under AUTOSAVE, unless a statement failed; in
// mode 1 a successful save is recorded as the last used environment. 1 when the save failed.
int autosave(RSKCON* con) {
  const OptionRecord* options = current_options(con);
  if (!options || !options->autosave) return 0;
  if (con->statement_failed) {
    xpmlog(598, 504);
    return 0;
  }
  if (higher.rssenva(con) != 0) return 1;
  // The profile's last-used entry only preselects an environment next time: not recording it
  // loses nothing.
  if (con->mode == 1) (void)higher.rssenlt(con);
  return 0;
}

// Before the environment ends: a new environment worked on in a copy and never saved is not
// kept, which the log says (598/9504, or 598/9511 for a client). A save under AUTOSAVE, done
// just before, leaves nothing to report.
void report_unsaved(RSKCON* con) {
  RSKENV* hold = con->second_environment;
  RSKENV* current = con->environment;
  if (!hold || !current || con->env_state.compile) return;
  const OptionRecord* options = current_options(con);
  if (options && options->autosave && !con->statement_failed) return;
  // An environment in WORK goes at the end of the session anyway.
  if (std::memcmp(hold->libref, "WORK    ", 8) == 0) return;
  std::string name = hold->key ? std::string(hold->key) : std::string();
  // A client or the front end saves by a call, not by a statement: the message says so there.
  if (!hold->file || zfexist(hold->file, static_cast<int>(std::strlen(hold->file))) != 0)
    xpmlog(598, con->mode == 1 ? 9511 : 9504, name.c_str());
}

// A full path without trailing slashes; empty when it cannot be formed.
std::string full_path(const char* path, int length) {
  char full[kPathRoom];
  int n = 0;
  if (!path || length <= 0 || zfulpth(path, length, full, sizeof full, &n) != 0) return "";
  while (n > 1 && full[n - 1] == '/') --n;
  return std::string(full, static_cast<std::size_t>(n));
}

// True when path lies inside the WORK library's directory (strictly inside when strict is
// set), both as written and once links are resolved.
bool inside_work(const char* path, int length, bool strict) {
  const char* work = nullptr;
  int work_length = 0;
  if (zlib2ph("WORK    ", &work, &work_length) != 0) return false;
  std::string root = full_path(work, work_length);
  std::string p = full_path(path, length);
  if (root.empty() || p.empty()) return false;
  bool inside = p.size() > root.size() && p.compare(0, root.size(), root) == 0 &&
                p[root.size()] == '/';
  if (!inside && (strict || p != root)) return false;
  return is_owned_directory(p.c_str(), -1);
}

// Step 7: under ENVCOPY the files of a copied or temporary environment are deleted, but only
// where they lie in WORK; anything else is left alone with a warning (598/1294).
void delete_environment_copy(RSKCON* con) {
  const OptionRecord* options = current_options(con);
  RSKENV* env = con->environment;
  if (!env || !options || !options->envcopy) return;
  if (!con->second_environment && !con->env_copy) return;
  const char* directory = env->file;
  int directory_length = env->directory_length;
  const char* member = env->catalog;
  int member_length = env->catalog_length;
  while (member_length > 0 && member[member_length - 1] == ' ') --member_length;
  std::string name(member, static_cast<std::size_t>(member_length));
  if (!inside_work(directory, directory_length, false)) {
    xpmlog(598, 1294, name.c_str(),
           path_text(std::string(directory, static_cast<std::size_t>(directory_length))).c_str());
    return;
  }
  const RSKPNAME& output = env->output_path;
  bool remove_output = output.length > 0 && inside_work(output.text, output.length, true);
  // The WORK directory itself, where a temporary environment writes, goes at the end of the
  // session anyway; any other place outside WORK is reported.
  if (output.length > 0 && !remove_output && !inside_work(output.text, output.length, false))
    xpmlog(598, 1294, name.c_str(),
           path_text(std::string(output.text, static_cast<std::size_t>(output.length))).c_str());
  higher.rssenvz(con, directory, directory_length, member, member_length, &output, 0,
          remove_output ? 1 : 0);
}

// Step 10: the closing audit record, then the audit file reference goes.
void close_audit(RSKCON* con) {
  if (!con->audit) return;
  char when[64];
  int width = audit_datetime(con, wzdttme(), when, sizeof when);
  rskadtp(con, 598, 3909, width, when, con->user_name_length, con->user_name);
  if (con->audit_fileref[0] != ' ' && con->audit_fileref[0] != 0) {
    (void)xxrdasg(con->audit_fileref);  // the run ends: released either way
    std::memset(con->audit_fileref, ' ', sizeof con->audit_fileref);
  }
}

void destroy_pool(QORPOOL** pool) {
  if (*pool) xmpoold(*pool);
  *pool = nullptr;
}

// Step 12: the pools that exist, in this order.
void destroy_pools(RSKCON* con) {
  destroy_pool(&con->env_pool);
  destroy_pool(&con->import_pool);
  destroy_pool(&con->permanent_pool);
  destroy_pool(&con->project_pool);
  if (auto* object = static_cast<ProjectPoolObject*>(con->project_pool_object)) object->destroy(object);
  con->project_pool_object = nullptr;
  destroy_pool(&con->reference_pool);
  destroy_pool(&con->scoring_pool);
  con->current_pool = nullptr;
}

template <class T>
void free_block(T** block) {
  if (*block) xmtaskf(*block, sizeof(T));
  *block = nullptr;
}

// Step 13: the blocks in this order, then the context itself.
void free_blocks(RSKCON* con) {
  free_block(&con->compiler);
  free_block(&con->instrument_block);
  free_block(&con->market);
  free_block(&con->options);
  free_block(&con->model_block);
  free_block(&con->exec);
  free_block(&con->roles);
  free_block(&con->catalogue);
  free_block(&con->free);
  std::memset(static_cast<void*>(con), 0, sizeof *con);
  xmtaskf(con, sizeof *con);
}

}  // namespace

int end_autosave(RSKCON* con) {
  if (!con || !current_options(con)) return 0;
  int result = autosave(con);
  // Saved (or refused) once: rskterm does not save again, and a new environment that was not
  // saved is reported as not kept.
  con->options->records[1].autosave = 0;
  return result;
}

void rskterm(RSKCON* con) {
  if (!con) return;
  if (con->model_block && con->model_block->output_model) {
    cmpomrf(con->model_block->output_model);
    con->model_block->output_model = nullptr;
  }
  higher.rskecmp(con);
  autosave(con);
  report_unsaved(con);
  // Files that cannot be moved into the hold environment are reported there (598/9755) and
  // keep the work directory that holds them.
  bool files_kept = con->environment && higher.rssenvx(con) != 0;
  if (con->outputs_registered) higher.rssoutz(con);
  delete_environment_copy(con);
  if (con->work_directory_path.length > 0) {
    // A directory that cannot be removed goes with WORK at the end of the session.
    if (!files_kept) (void)zrmdir(con->work_directory_path.text, con->work_directory_path.length);
    con->work_directory_path.length = 0;
  }
  const OptionRecord* options = current_options(con);
  if (!options || !options->keeplib) deassign_engine_libraries(con);
  close_audit(con);
  higher.zsubend(con->submission);
  con->submission = nullptr;
  if (con->own_list_pool) release_env_list_pool(con);
  // The currency table lives in task memory, not in the pools.
  free_currency_table(con);
  destroy_pools(con);
  free_blocks(con);
}

}  // namespace qor
