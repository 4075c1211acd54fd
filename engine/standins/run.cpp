// Stand-in for the run driver: portfolio files are found in their catalogue table and their
// objects are defined, cleared and freed here; the working pool is the run context's project
// pool; the worker count and the per-worker flag are what the execution block holds (one
// worker without a block); the built-ins whose work is pricing's give a missing result and
// change nothing else; RUN_SCORE is installed with its check; a reference refers to the
// variable it names. Replaced by the run (execution block and working memory, portfolio files
// and their objects, instrument dependency resolution; run-time built-ins of user methods, cash
// flows, matrix power and exponential; score models).
#include "engine/standins/run.h"

#include <cstring>

#include "compiler/rskcmp.h"
#include "engine/object_define.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "host/compiler.h"
#include "host/log.h"
#include "host/missing.h"

namespace qor {

RSKOBJF* rsktdf(RSKCON* con, const NameHead* name) {
  return static_cast<RSKOBJF*>(rsksym(con, catalogue_table(con, kCatPortfolioFiles), name));
}

namespace {

constexpr int kObjPortfolioFile = 37;
constexpr int kPortfolioFileRefill = 10;

// Redefining keeps the counts until the file is written again; the path is set anew.
void clear_for_redefine(RSKCON* con, RSKTDF* file) { rsktdfc(con, file); }

// The data member name is the object's name blank padded to 32; the information member's
// ends in "Info", over the name's last characters when the name is long.
void set_member_names(RSKTDF* file) {
  int n = file->name.length > 32 ? 32 : file->name.length;
  std::memset(file->file_name, ' ', sizeof file->file_name);
  std::memcpy(file->file_name, file->name.text, n);
  file->file_length = static_cast<std::int16_t>(n);
  std::memcpy(file->info_name, file->file_name, sizeof file->info_name);
  int at = n < 29 ? n : 28;
  std::memcpy(file->info_name + at, "Info", 4);
  file->info_length = static_cast<std::int16_t>(n < 29 ? n + 4 : 32);
}

}  // namespace

int rsktdfd(RSKCON* con, RSKOBJF** out, const NameHead* name, const NameHead* source,
            const NameHead* description, const NameHead* path, RSKOBJF* existing) {
  *out = nullptr;
  RSKOBJF* entry = nullptr;
  if (define_object<RSKTDF>(con, &entry, name, description, existing, kObjPortfolioFile,
                            &con->free->portfolio_files, kPortfolioFileRefill,
                            &clear_for_redefine) != 0)
    return 1;
  auto* file = static_cast<RSKTDF*>(entry->record);
  if (source) rskname(con, &file->source_name, source->text, source->length);
  if (path) rskpnam(con, &file->path, path->text, path->length);
  set_member_names(file);
  file->entry = entry;
  *out = entry;
  return 0;
}

void rsktdfc(RSKCON* con, RSKTDF* file) {
  if (file->filters && file->filter_block_size && con->env_pool)
    con->env_pool->free(con->env_pool, file->filters, file->filter_block_size, 0);
  file->filters = nullptr;
  file->filter_block_size = 0;
  rskpnam(con, &file->path, "", 0);
}

void rsktdff(RSKCON* con, RSKTDF* file) {
  if (!file) return;
  rsktdfc(con, file);
  std::memset(static_cast<void*>(file), 0, sizeof *file);
  give_free_record(&con->free->portfolio_files, file);
}

int rskexec_workers(RSKCON* con) {
  return con && con->exec && con->exec->worker_count > 1 ? con->exec->worker_count : 1;
}

bool rskexec_per_worker(RSKCON* con) { return con && con->exec && con->exec->per_worker; }

namespace {

// A numeric result becomes missing; nothing else changes.
int missing_result(CMPARGS* args) {
  if (args && args->result.type == 2 && args->result.addr) {
    double m = missing_value();
    std::memcpy(args->result.addr, &m, sizeof m);
  }
  return 0;
}

}  // namespace

int rskpme(CMPCALL*, CMPARGS* a, CMPPGM*, void*, void*) { return missing_result(a); }
int rsklgn(CMPCALL*, CMPARGS* a, CMPPGM*, void*, void*) { return missing_result(a); }
int rskdgv(CMPCALL*, CMPARGS* a, CMPPGM*, void*, void*) { return missing_result(a); }
int rskltv(CMPCALL*, CMPARGS* a, CMPPGM*, void*, void*) { return missing_result(a); }
int cshflw(CMPCALL*, CMPARGS* a, CMPPGM*, void*, void*) { return missing_result(a); }
int rskderc(CMPCALL*, CMPARGS* a, CMPPGM*, void*, void*) { return missing_result(a); }
int rskoutve(CMPCALL*, CMPARGS* a, CMPPGM*, void*, void*) { return missing_result(a); }
int rskpvcf(CMPCALL*, CMPARGS* a, CMPPGM*, void*, void*) { return missing_result(a); }
int rskregfx(CMPCALL*, CMPARGS* a, CMPPGM*, void*, void*) { return missing_result(a); }
int rskgetfx(CMPCALL*, CMPARGS* a, CMPPGM*, void*, void*) { return missing_result(a); }
int rskant(CMPCALL*, CMPARGS* a, CMPPGM*, void*, void*) { return missing_result(a); }
int rskmlvl(CMPCALL*, CMPARGS* a, CMPPGM*, void*, void*) { return missing_result(a); }
int rskmpw(CMPCALL*, CMPARGS* a, CMPPGM*, void*, void*) { return missing_result(a); }
int rskmexp(CMPCALL*, CMPARGS* a, CMPPGM*, void*, void*) { return missing_result(a); }
int rskgscr(CMPCALL*, CMPARGS* a, CMPPGM*, void*, void*) { return missing_result(a); }

// Outside action generation, RUN_SCORE belongs to counterparty methods.
int rskscr0(CMPCALL* call, CMPSYM**, int) {
  auto* block = static_cast<RSKCMP*>(call->user);
  if (!block || block->generation.in_action || !block->generation.method ||
      block->generation.group == 'S')
    return 0;
  xpslog("%1z%s can only be called inside a Counter Party Method.", "RUN_SCORE");
  return 1;
}

int install_scorefunc(RSKCMP* block, CMPPGM* program) {
  CMPTYPE result{2, 0, 0, 0, 0};
  int rc = cmpinst("RUN_SCORE", 0, nullptr, &result, block, &rskscr0, &rskgscr, 0, program);
  if (rc != 0) xpmlog(598, 3410, "RUN_SCORE");
  return rc;
}

RSKVAR* rskrefv(RSKCON*, RSKVAR* reference) { return reference ? reference->ref_var1 : nullptr; }

void* working_allocate(RSKCON* con, std::size_t size) {
  QORPOOL* pool = con->project_pool;
  if (!pool || size == 0) return nullptr;
  void* block = pool->allocate(pool, size, kPoolCleared);
  if (block && con->exec) con->exec->working_memory += size;
  return block;
}

}  // namespace qor
