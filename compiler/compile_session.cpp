// The compiler block and the life of a compile session: the block made with the run context,
// opening a session (or reusing one that is still open and uncompiled), procedure COMPILE's
// set-up, ending a session, program copies and the session's memory use.
#include <cstring>

#include "records/actions.h"
#include "compiler/builtins.h"
#include "compiler/method_session.h"
#include "compiler/run_routines.h"
#include "records/rskcmp.h"
#include "engine/higher_routines.h"
#include "engine/rskcon.h"
#include "host/log.h"
#include "host/module.h"
#include "support/runtime.h"

namespace qor {

const char kBlockKindNames[5][10] = {"INIT", "INST_INIT", "MAIN", "INST_TERM", "TERM"};

namespace {

constexpr int kEngineSet = 598;
constexpr const char* kSessionName = "Risk Compiler";

int parse_libs(RSKCMP* block, RSKCON* con);

// The host compiler appendage: installed when its vector is missing. 0 when available.
std::uint32_t install_compiler() {
  return hivector(kCompilerVector) ? 0 : wiinstl(kCompilerKey, kCompilerModule, 1);
}

void clear_function_libraries(RSKCON* con) {
  std::memset(&con->function_libraries, 0, sizeof con->function_libraries);
}

// Drops the method session, the session pool (with the function libraries it holds) and
// zeroes the block.
void free_handle(RSKCMP* block, RSKCON* con) {
  if (block->methods) rskcompe(&block->session);
  if (block->pool) {
    if (con && con->function_libraries.pool == block->pool) clear_function_libraries(con);
    xmpoold(block->pool);
  }
  std::memset(block, 0, sizeof *block);
}

// Ends the host session and releases the block, keeping the host's state words.
void end_session(RSKCMP* block, RSKCON* con) {
  int kept[3];
  std::memcpy(kept, block->session.host_state, sizeof kept);
  std::int16_t kept2 = block->session.host_state2;
  if (block->methods) rskcompe(&block->session);
  block->methods = nullptr;
  cmpends(&block->session);
  free_handle(block, con);
  std::memcpy(block->session.host_state, kept, sizeof kept);
  block->session.host_state2 = kept2;
}

// Releases a program's dynamic storage.
void release_dynamic_storage(RSKCMP* block, CMPPGM* program) {
  auto* node = static_cast<DynamicStorage*>(program->dynamic_list);
  while (node) {
    DynamicStorage* next = node->next;
    block->memory_used -= static_cast<std::int32_t>(node->size);
    if (node->buffer) xmtaskf(node->buffer, node->size);
    xmtaskf(node, sizeof *node);
    node = next;
  }
  program->dynamic_list = nullptr;
  program->dynamic_count = 0;
}

// Reuses an open, uncompiled session: the program and its symbols stay.
int reuse_session(RSKCMP* block, RSKCON* con, int echo, int end_argument) {
  block->echo = static_cast<unsigned char>(echo);
  block->end_argument = end_argument;
  std::memset(&block->generation, 0, sizeof block->generation);
  CMPPGM* program = block->session.program;
  for (CMPSYM* s = cmplstv(program); s; s = s->next) {
    s->flags[0] &= 0x1F;
    s->flags[1] &= 0x1F;
    s->work = 0;
  }
  release_dynamic_storage(block, program);
  block->methods = rskcompi(&block->session, con, block->pool, nullptr, nullptr, nullptr, 0);
  if (!block->methods) {
    end_session(block, con);
    return 1;
  }
  block->methods->compiler = block;
  return 0;
}

// Fills the block's members for a new engine session.
void fill_block(RSKCMP* block, RSKCON* con, int echo, int end_argument) {
  block->owner = con;
  block->echo = static_cast<unsigned char>(echo);
  block->end_argument = end_argument;
  block->mode = kCmpModeEngine;
  block->state = kCmpNothing;
  block->messages = CMPTEXT{kCmpMessageCapacity, 0, block->message_text};
  std::memset(block->message_text, 0, sizeof block->message_text);
  block->errors = CMPTEXT{kCmpErrorCapacity, 0, block->error_text};
  std::memset(block->error_text, 0, sizeof block->error_text);
  block->session.parse_callback = &rskpars;
  block->session.semantic_callback = &rskcust;
  block->session.listing = 1;
  block->session.list_pool = con->list_pool;
  block->session.output_manager = con->output_manager;
  block->session.error_callback = &cmpErrCallback;
}

// The host's installable functions and the engine's built-ins; 0, or 1 after reporting.
int install_functions(RSKCMP* block, RSKCON* con, CMPPGM* program) {
  if (cmpamin(program) != 0) {
    xpmlog(kEngineSet, 3413);
    return 1;
  }
  if (cmpdyna(program) != 0) {
    xpslog("%1zUnable to install DYNAMIC_ARRAY function.");
    return 1;
  }
  if (cmpfrna(program) != 0) {
    xpslog("%1zUnable to install CALLSUBR function.");
    return 1;
  }
  if (install_builtins(block, program) != 0) return 1;
  if (parse_libs(block, con) != 0) {
    xpmlog(kEngineSet, 3402);
    return 1;
  }
  return 0;
}

// Opens the session's pool and method session and installs the functions; 0 or 1.
int start_session(RSKCMP* block, RSKCON* con) {
  if (block->session.session_name)
    std::memcpy(block->session.session_name, kSessionName, std::strlen(kSessionName) + 1);
  block->pool = xmpoolc(kCmpPoolSize, kCmpPoolSize, 0);
  if (!block->pool) {
    report_alloc_failure(con, kCmpPoolSize, "compiled method program");
    return 1;
  }
  block->methods = rskcompi(&block->session, con, block->pool, nullptr, nullptr, nullptr, 0);
  if (!block->methods) return 1;
  block->methods->compiler = block;
  return install_functions(block, con, block->session.program);
}

// Hands the function-library descriptors of the run context to the host for copy 0.
int parse_libs(RSKCMP* block, RSKCON* con) {
  if (rskxcmp_liblist(con, block->pool, &block->memory_used) != 0) return 1;
  auto** descriptors = reinterpret_cast<CMPTEXT**>(con->function_libraries.descriptors);
  void* handle = rsxlib(descriptors, con->function_libraries.count, block->session.program);
  if (!handle) {
    con->out_of_memory = 1;
    return 1;
  }
  con->function_libraries.handle = handle;
  block->session.libraries = descriptors;
  block->session.library_count = con->function_libraries.count;
  return 0;
}

// Copies procedure COMPILE's library descriptors into the pool and hands them to the host.
int add_libs(RSKCMP* block, RSKCON* con, int count, CMPTEXT** libraries) {
  std::size_t size = sizeof(CMPTEXT*) * count + sizeof(CMPTEXT) * count;
  auto* copies = static_cast<CMPTEXT**>(block->pool->allocate(block->pool, size, kPoolCleared));
  if (!copies) {
    report_alloc_failure(con, size, "parsing of CMP libraries");
    return 1;
  }
  auto* texts = reinterpret_cast<CMPTEXT*>(copies + count);
  for (int i = 0; i < count; ++i) {
    if (!libraries[i]) return 1;
    texts[i] = *libraries[i];
    copies[i] = &texts[i];
  }
  block->memory_used += static_cast<std::int32_t>(size);
  return rsxlib(copies, count, block->session.program) ? 0 : 1;
}

}  // namespace

RSKCMP* rskxcmp() {
  auto* block = static_cast<RSKCMP*>(xmtaska(sizeof(RSKCMP), kPoolCleared));
  if (!block) {
    xpmlog(kEngineSet, 2797, static_cast<long>(sizeof(RSKCMP)), "compiler block");
    return nullptr;
  }
  if (std::uint32_t rc = install_compiler(); rc != 0) xpmlog(kEngineSet, 3400, rc);
  return block;
}

int rskicmp(int echo, int end_argument, RSKCON* con, int fresh) {
  if (!con) return 1;
  if (!con->compiler && !(con->compiler = rskxcmp())) return 1;
  RSKCMP* block = con->compiler;
  // A compiler that cannot be installed fails every session that would run on it.
  if (std::uint32_t rc = install_compiler(); rc != 0) {
    xpmlog(kEngineSet, 3400, rc);
    xpmlog(kEngineSet, 3401);
    return 1;
  }
  rskcmpf(con);
  // Only an own session is reused; procedure COMPILE's program on its own handle is not.
  if (block->open && block->session.state && block->state < kCmpCompiled &&
      !block->statement_failed && !fresh)
    return reuse_session(block, con, echo, end_argument);
  if (block->open || block->pool)
    end_session(block, con);
  else
    clear_function_libraries(con);
  fill_block(block, con, echo, end_argument);
  int rc = cmpints(&block->session);
  if (rc > 0) xpmlog(kEngineSet, 2001, rc);
  if (rc != 0) {
    xpmlog(kEngineSet, 3401);
    return 1;
  }
  if (start_session(block, con) != 0) {
    end_session(block, con);
    return 1;
  }
  block->open = 1;
  return 0;
}

int rskcmp0(RSKCON* con, CMPPGM* handle, int given, int library_count, CMPTEXT** libraries) {
  if (!con) return 1;
  if (!con->compiler && !(con->compiler = rskxcmp())) return 1;
  RSKCMP* block = con->compiler;
  if (given) {
    if (block->open || block->pool) end_session(block, con);
    std::memset(block, 0, sizeof *block);
    block->owner = con;
    block->pool = xmpoolc(kCmpPoolSize, kCmpPoolSize, 0);
    if (!block->pool) {
      report_alloc_failure(con, kCmpPoolSize, "compiled method program");
      return 1;
    }
    block->open = 1;
    block->mode = kCmpModeCompile;
    block->session.program = handle;
    if (install_builtins(block, handle) != 0) return 3;
    if (parse_libs(block, con) != 0) {
      xpmlog(kEngineSet, 3402);
      return 1;
    }
    return 0;
  }
  block->session.program = nullptr;
  block->open = 0;
  block->session.libraries = nullptr;
  block->session.library_count = 0;
  if (int rc = rskicmp(0, 0, con, 1); rc != 0) return rc;
  block->mode = kCmpModeCompile;
  block->session.declaration_callback = &rskcmpd;
  if (library_count > 0 && add_libs(block, con, library_count, libraries) != 0) {
    xpmlog(kEngineSet, 3402);
    return 1;
  }
  return 0;
}

void rskecmp(RSKCON* con) {
  if (!con || !con->compiler) return;
  RSKCMP* block = con->compiler;
  rskcmpf(con);
  if (block->methods) rskcompe(&block->session);
  block->methods = nullptr;
  // A program handed over by procedure COMPILE belongs to it; only an own session ends here.
  if (block->session.program && block->session.state) cmpends(&block->session);
  free_handle(block, con);
}

int rskcmp_copies(RSKCON* con) {
  int n = higher.rskexec_workers(con);
  return n > 0 ? n : 1;
}

int program_copies(RSKCON* con) { return higher.rskexec_per_worker(con) ? rskcmp_copies(con) : 1; }

int program_copy(RSKCON* con, int copy) { return higher.rskexec_per_worker(con) ? copy : 0; }

CMPPGM* rskcmpg(RSKCON* con, int copy) {
  if (!con || !con->compiler) return nullptr;
  CMPPGM* program = con->compiler->session.program;
  if (copy == 0 || !higher.rskexec_per_worker(con)) return program;
  // Copy i of a run with a program per worker: the session's own frame of the compiled
  // program for worker i, with its own symbols, instances and run-time record.
  if (copy < 0 || copy >= rskcmp_copies(con) || !program) return nullptr;
  return cmpcopy(program, copy);
}

long rskmcmp(RSKCON* con) {
  if (!con || !con->compiler) return 0;
  long bytes = con->compiler->memory_used;
  if (CMPMUSE* use =
          con->compiler->session.program ? cmpmuse(con->compiler->session.program) : nullptr)
    for (long counter : use->counter) bytes += counter;
  return bytes;
}

int rskocmp(RSKCMP* block, int option, int value) {
  return block ? cmpopt2(&block->session, option, value) : 1;
}

void* take_session_memory(RSKCMP* block, std::size_t size, const char* label) {
  void* p = block && block->pool ? block->pool->allocate(block->pool, size ? size : 1, kPoolCleared)
                                 : nullptr;
  if (!p) {
    report_alloc_failure(block ? block->owner : nullptr, size, label);
    return nullptr;
  }
  block->memory_used += static_cast<std::int32_t>(size);
  return p;
}

bool same_name(const char* a, int a_length, const char* b, int b_length) {
  return a_length == b_length && wzbcup(a, b, a_length) == 0;
}

void* grow_pool_block(QORPOOL* pool, void* old, std::size_t old_size, std::size_t new_size) {
  void* block = pool->allocate(pool, new_size, kPoolCleared);
  if (!block) return nullptr;
  if (old) {
    std::memcpy(block, old, old_size < new_size ? old_size : new_size);
    pool->free(pool, old, old_size, 0);
  }
  return block;
}

}  // namespace qor
