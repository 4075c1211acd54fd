// Start-up of the run context, one step after the other: the context itself, the list pool
// and the output manager, the submission area, the pools, the compiler block and sub-blocks,
// the catalogue tables, the session, the host options, the appendages, the libraries and the
// search path, the audit output, the code tables and options, the output formats, the
// currency table, the type names, RESLIB1, the list of environments and the binary tables.
// Every allocation is checked; a step that fails leaves what was built for rskterm.
#include "engine/run_context_startup.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/audit.h"
#include "engine/code_tables.h"
#include "engine/context_blocks.h"
#include "engine/currencies.h"
#include "engine/environment_routines.h"
#include "engine/higher_routines.h"
#include "engine/list_pool.h"
#include "engine/options.h"
#include "engine/rskcon.h"
#include "engine/search_path.h"
#include "engine/symbol_table.h"
#include "engine/type_names.h"
#include "host/compiler.h"
#include "host/exit.h"
#include "host/formats.h"
#include "host/log.h"
#include "host/module.h"
#include "host/objects.h"
#include "host/options.h"
#include "host/pool.h"
#include "host/print.h"
#include "host/symbols.h"
#include "records/code_submission.h"
#include "records/execution_block.h"
#include "records/rskcmp.h"
#include "support/runtime.h"

namespace qor {
namespace {

constexpr char kContextLabel[] = "Risk control structure";
constexpr std::size_t kPoolSize = 16384;
constexpr int kPoolFlags = 2;
constexpr int kLogLineFlag = 129;
constexpr int kTypeNameLength = 32;

// The appendages installed at start-up, in this order: the environment store, the host
// compiler, and the host's model services, cube writer and its working memory (QORBVRB).
struct Appendage {
  std::uint32_t key;
  const char* name;  // 8 characters, blank padded
};
constexpr Appendage kAppendages[] = {
    {0xE017F, "QORENVSV"}, {kCompilerKey, kCompilerModule}, {0x700F7, "QORMODLA"},
    {0x1001A0, "QORRAS  "}, {0x1001A2, "QORBVRB "},
};

void blank(char* field, int room) { std::memset(field, ' ', static_cast<std::size_t>(room)); }

template <int N>
void point_at_buffer(NameRecord<N>* name) {
  name->text = name->buffer;
  name->capacity = N;
  name->length = 0;
}

// A name into a 32-character blank-padded field; its length there.
int put_identity(char* field, const char* text, int length) {
  blank(field, 32);
  int n = std::clamp(text ? length : 0, 0, 32);
  if (n > 0) std::memcpy(field, text, static_cast<std::size_t>(n));
  return n;
}

// The operating-system user the process runs as; empty when unknown.
std::string process_user() {
  for (const char* name : {"USER", "LOGNAME"})
    if (const char* user = std::getenv(name); user && *user) return user;
  return {};
}

// Step 1, after the allocation: the blank names before anyone sets them (the user is set by
// the procedure or the component), and the session's default owner, the user the process
// runs as, so that objects defined before a user is set have an owner when rights are set.
void clear_identity(RSKCON* con) {
  blank(con->user_name, sizeof con->user_name);
  blank(con->group_name, sizeof con->group_name);
  blank(con->audit_fileref, sizeof con->audit_fileref);
  RSKSEC& d = con->default_security;
  std::string owner = process_user();
  d.owner_length = put_identity(d.owner, owner.data(), static_cast<int>(owner.size()));
  blank(d.group, sizeof d.group);
  d.group_length = 0;
  d.loaded = 1;
  point_at_buffer(&con->work_library_path);
  point_at_buffer(&con->work_directory_path);
  point_at_buffer(&con->audit_path);
}

// Step 2: the list pool, started with the frame manager (the environment store's pool of
// named lists, which termination frees). 0, or 1 when the frame manager cannot be started.
int set_up_list_pool(RSKCON* con) {
  if (con->list_pool) return 0;
  if (!env_list_pool(con)) return 1;
  con->own_list_pool = 1;
  return 0;
}

// Step 3: the output delivery system's manager from the object system's root. 0, or the
// negative result of the root's method.
int obtain_output_manager(RSKCON* con) {
  if (con->output_manager) return 0;
  WOBOBJECT* root = xobinit(nullptr);
  con->object_root = root;
  WOBOBJECT* manager = nullptr;
  WOBARG args[3] = {{kArgClassName, kWobText, "kpw", 3},
                    {kArgObjectName, kWobText, "manager", 7},
                    {kArgResult, kWobObjectSlot, &manager, 0}};
  void* argv[3] = {&args[0], &args[1], &args[2]};
  int rc = static_cast<int>(wobmth(root, nullptr, kRootGetObject, 3, argv));
  if (rc < 0) return rc;
  con->output_manager = manager;
  return 0;
}

// Step 6: the permanent and the environment pool; 0, or 1 after 598/500.
int create_pools(RSKCON* con) {
  con->permanent_pool = xmpoolc(kPoolSize, kPoolSize, kPoolFlags);
  con->env_pool = xmpoolc(kPoolSize, kPoolSize, kPoolFlags);
  if (!con->permanent_pool || !con->env_pool) {
    xpmlog(598, 500);
    return 1;
  }
  con->current_pool = con->env_pool;
  return 0;
}

template <class T>
bool allocate_block(RSKCON* con, T** block, const char* label) {
  *block = static_cast<T*>(xmtaska(sizeof(T), kPoolCleared));
  if (!*block) report_alloc_failure(con, sizeof(T), label);
  return *block != nullptr;
}

// Step 8: the zero-filled sub-blocks, in this order; 0, or 1 after the allocation failure
// report. The timers read the execution block's timer record and names.
int allocate_sub_blocks(RSKCON* con) {
  if (!allocate_block(con, &con->instrument_block, "instrument block") ||
      !allocate_block(con, &con->market, "market block") ||
      !allocate_block(con, &con->options, "options block") ||
      !allocate_block(con, &con->model_block, "model block") ||
      !allocate_block(con, &con->exec, "execution block") ||
      !allocate_block(con, &con->roles, "roles and types block") ||
      !allocate_block(con, &con->free, "free lists") ||
      !allocate_block(con, &con->catalogue, "object catalogue"))
    return 1;
  con->roles->modulus = kValidityBuckets;
  point_at_buffer(&con->exec->project_name);
  point_at_buffer(&con->exec->run_name);
  con->exec_timer = &con->exec->timer;
  con->exec_project_name = &con->exec->project_name;
  con->exec_run_name = &con->exec->run_name;
  return 0;
}

// Step 10: the session task, whose handle the host's services take.
void* session_task() {
  QORPIDB* pidb = v_global_pidb_anchor ? v_global_pidb_anchor : hipidb();
  return pidb ? pidb->session_task : nullptr;
}

// Step 12: GENERIC, DATE, STIMER and PAPC.
void read_host_options(RSKCON* con) {
  int on = 0;
  if (xoptbgt("GENERIC", &on) == 0) con->generic = on;
  on = 1;
  if (xoptbgt("DATE", &on) == 0) con->no_date = on ? 0 : 1;
  on = 1;
  if (xoptbgt("STIMER", &on) == 0) con->no_timer = on ? 0 : 1;
  long processors = 0;
  if (xoptigt("PAPC", &processors) == 0) con->processors = static_cast<int>(processors);
}

// Step 13: 0, or 1 after 598/6000 with the name of the appendage that cannot be installed.
int install_appendages() {
  for (const Appendage& a : kAppendages) {
    std::uint32_t rc = wiinstl(a.key, a.name, 1);
    if (rc == 0) continue;
    int n = 8;
    while (n > 0 && a.name[n - 1] == ' ') --n;
    xpmlog(598, 6000, n, a.name);
    return 1;
  }
  return 0;
}

// Step 16: the code tables, the validity tables and the default options; a context with
// partial tables would give wrong answers, so any failure stops start-up (598/1289).
int build_code_tables(RSKCON* con) {
  int failed = get_codes(con);
  failed |= get_roles(con);
  failed |= default_options(con);
  if (failed) xpmlog(598, 1289);
  return failed ? 1 : 0;
}

// Step 17: DATE with width 9, DATETIME and TIME with their default widths (TIME with three
// decimals, as the host's handle of it is kept).
void look_up_formats(RSKCON* con) {
  XFRINFO info{};
  int code = xfrname("DATE", 4, kXfNumericFormat, 0, &info);
  con->date_format = {code, 9};
  info = {};
  code = xfrname("DATETIME", 8, kXfNumericFormat, 0, &info);
  con->datetime_format = {code, info.default_width};
  info = {};
  code = xfrname("TIME", 4, kXfNumericFormat, 0, &info);
  con->time_format = {code ? code + 3 : 0, info.default_width};
}

// Steps 1 to 13: everything the context needs before it can look at files. 0, or 1 with
// *exit_code set when the procedure must end.
int build_context(RSKCON** out, int mode, void* list_pool, void* output_manager,
                  int* exit_code) {
  auto* con = static_cast<RSKCON*>(xmtaska(sizeof(RSKCON), kPoolCleared));
  if (!con) {
    report_alloc_failure(nullptr, sizeof(RSKCON), kContextLabel);
    return 1;
  }
  *out = con;
  std::memset(static_cast<void*>(con), 0, sizeof *con);
  con->mode = mode;
  con->list_pool = list_pool;
  con->output_manager = output_manager;
  clear_identity(con);
  if (set_up_list_pool(con) != 0) {
    *exit_code = kExitListPool;
    return 1;
  }
  if (int rc = obtain_output_manager(con); rc != 0) {
    *exit_code = rc;
    return 1;
  }
  xplflag(xplogl(0), kLogLineFlag, 1);
  con->submission = higher.zsubini(con);
  if (!con->submission) {
    xebug("RADA cannot initialize qorcode submission areas.");
    *exit_code = kExitSubmission;
    return 1;
  }
  if (create_pools(con) != 0) return 1;
  con->compiler = higher.rskxcmp();
  if (!con->compiler) return 1;
  if (allocate_sub_blocks(con) != 0) return 1;
  if (rskaltb(con, 7) != 0) {
    xpmlog(598, 1290);
    *exit_code = kExitStartup;
    return 1;
  }
  con->session = session_task();
  con->current_catalogue = con->catalogue;
  read_host_options(con);
  if (install_appendages() != 0) {
    *exit_code = kExitStartup;
    return 1;
  }
  return 0;
}

}  // namespace

int start_run_context(RSKCON** out, int mode, void* list_pool, void* output_manager,
                      int* exit_code) {
  int code = 0;
  if (exit_code) *exit_code = 0;
  if (!out) return 1;
  *out = nullptr;
  int rc = build_context(out, mode, list_pool, output_manager, &code);
  if (exit_code) *exit_code = code;
  if (rc != 0) return 1;
  RSKCON* con = *out;
  XJSYMTAB* symbols = xalanch(con->session);
  if (open_files(con, higher.rsspthl) != 0) xpmlog(598, 1291);
  // The audit output and the private library report their own failures and do not stop
  // start-up.
  (void)get_audit_outfile(con);
  (void)get_pw_lib(con);
  if (build_code_tables(con) != 0) return 1;
  look_up_formats(con);
  int currencies = fill_currency_table(con);
  rskgtyi(con, &con->options->type_names, kTypeNameLength);
  xjsympc(symbols, "RESLIB1", 7, "WORK", 4, 'G');
  // The front end's list of environments to offer: a library that cannot be listed is left out
  // of it, which costs the user a choice and nothing else.
  if (mode == 1) (void)higher.rssenla(con);
  xbinit();
  if (currencies != 0) {
    xpslog("Cannot initialize GQT.");
    return 1;
  }
  return 0;
}

void set_session_identity(RSKCON* con, const char* user, int user_length, const char* group,
                          int group_length) {
  con->user_name_length = put_identity(con->user_name, user, user_length);
  con->group_name_length = put_identity(con->group_name, group, group_length);
  RSKSEC& d = con->default_security;
  d.owner_length = put_identity(d.owner, user, user_length);
  d.group_length = put_identity(d.group, group, group_length);
}

int rskinit(RSKCON** out, int mode, void* list_pool, void* output_manager) {
  if (!out) return 1;
  int exit_code = 0;
  int rc = start_run_context(out, mode, list_pool, output_manager, &exit_code);
  if (exit_code != 0) {
    // The procedure ends here: nobody would end the partial context after the unwinding.
    rskterm(*out);
    *out = nullptr;
    xexit(exit_code);
  }
  return rc;
}

int rskaltb(RSKCON* con, int flags) {
  if (!con) return 0;
  int failures = 0;
  auto create = [&](RSKTBL* table, int size, int table_flags) {
    if (!table || !con->free ||
        rsktbla(con, table, size, nullptr, con->current_pool, &con->free->symbols, table_flags) !=
            0)
      ++failures;
  };
  if (flags & 2) {
    for (int i = 0; i < kCatalogueTables; ++i) {
      if (kCatalogueLayout[i].size == 0) continue;
      create(con->catalogue ? &con->catalogue->tables[i] : nullptr, kCatalogueLayout[i].size,
             kCatalogueLayout[i].flags);
    }
    create(&con->reserved_names, 53, kTableListed);
  }
  if (flags & 4) {
    create(con->instrument_block ? &con->instrument_block->variables : nullptr,
           kInstrumentVariableTableSize, 0);
    create(con->market ? &con->market->risk_factors : nullptr, kMarketVariableTableSize, 0);
  }
  return failures;
}

}  // namespace qor
