// The TRACE settings of a run context as named lists: the run-trace list (traced method and
// variable names and the trace numbers) and the static-trace list (one byte per setting).
#include <algorithm>
#include <cstring>

#include "engine/rskcon.h"
#include "envstore/list_access.h"
#include "engine/list_pool.h"
#include "envstore/option_lists.h"
#include "host/log.h"
#include "host/missing.h"

namespace qor {
namespace {

constexpr unsigned char kListModelBit = 0x80;

// Appends one unnamed item per name of a buffer of zero-ended names (empty names skipped).
int append_names(SLIST* list, const char* buffer, int length) {
  int rc = 0;
  for (int at = 0; buffer && at < length;) {
    int n = static_cast<int>(strnlen(buffer + at, length - at));
    if (n > 0) rc = std::max(rc, rsoinsc(list, buffer + at, n, nullptr, 0, ""));
    at += n + 1;
  }
  return rc;
}

// Replaces a name buffer by the readable items of the sublist name of list. The new buffer is
// made before the old one goes, so a failed allocation keeps the names as they were: 0 (also
// when the sublist is missing, which the list access reports), or 1 after 598/500.
int read_names(RSKCON* con, SLIST* list, const char* name, char** buffer, int* length) {
  SLIST* names = nullptr;
  if (rsogetl(list, name, -1, &names, "") != 0) return 0;
  int count = slnitm(names);
  int total = 0;
  for (int i = 1; i <= count; ++i) {
    ListText t{};
    if (slityp(names, i) == kSlChar && rsoitmc(names, i, nullptr, &t, "") == 0)
      total += t.length + 1;
  }
  char* fresh = nullptr;
  if (total > 0) {
    QORPOOL* pool = con->current_pool;
    fresh = pool ? static_cast<char*>(pool->allocate(pool, total, kPoolPlain)) : nullptr;
    if (!fresh) {
      xpmlog(598, 500);
      return 1;
    }
    int at = 0;
    for (int i = 1; i <= count; ++i) {
      ListText t{};
      if (slityp(names, i) != kSlChar || rsoitmc(names, i, nullptr, &t, "") != 0) continue;
      std::memcpy(fresh + at, t.text, t.length);
      at += t.length;
      fresh[at++] = '\0';
    }
  }
  if (*buffer && con->current_pool) con->current_pool->free(con->current_pool, *buffer, *length, 0);
  *buffer = fresh;
  *length = total;
  return 0;
}

// A required number, truncated toward zero into *out (unchanged when it cannot be read).
template <class T>
int read_number(SLIST* list, const char* name, T* out) {
  double v = 0;
  if (rsogetd(list, name, -1, &v, "") != 0) return 1;
  if (!is_missing(v)) *out = static_cast<T>(static_cast<long>(v));
  return 0;
}

unsigned char* static_byte(RSKCON* con, int i) {
  auto& s = con->static_trace;
  unsigned char* bytes[] = {&s.rfs,   &s.deps,   &s.order,  &s.transm, &s.price,
                            &s.input, &s.submit, &s.setvars, &s.model};
  return bytes[i];
}

constexpr const char* kStaticNames[] = {"RFS",   "DEPS",   "ORDER",   "TRANSM",   "PRICE",
                                        "INPUT", "SUBMIT", "SETVARS", "LISTMODEL"};

}  // namespace

int rsstrcg(RSKCON* con, SLIST* list) {
  SLPOOL* pool = env_list_pool(con);
  if (!pool) return 1;
  SLIST* exec = nullptr;
  SLIST* vars = nullptr;
  if (!slnewl(pool, 0x54, &exec)) return 1;
  if (!slnewl(pool, 0x54, &vars)) {
    sldel(exec, 0);
    return 1;
  }
  auto& t = con->run_trace;
  int rc = rsoinsl(list, slid(exec), "EXECLST", -1, "");
  rc = std::max(rc, rsoinsl(list, slid(vars), "VARLST", -1, ""));
  rc = std::max(rc, rsoinsd(list, t.exec, "EXEC", -1, ""));
  rc = std::max(rc, append_names(exec, t.exec_names, t.exec_length));
  if (rc) return rc;
  rc = append_names(vars, t.var_names, t.var_length);
  if (rc) return rc;
  rc = std::max(rc, rsoinsd(list, t.level, "ELEVEL", -1, ""));
  rc = std::max(rc, rsoinsd(list, t.iter_from, "ITERFROM", -1, ""));
  rc = std::max(rc, rsoinsd(list, t.iter_to, "ITERTO", -1, ""));
  rc = std::max(rc, rsoinsd(list, t.run_only, "RUNONLY", -1, ""));
  rc = std::max(rc, rsoinsd(list, t.threads, "THREADS", -1, ""));
  rc = std::max(rc, rsoinsd(list, t.thread_number, "THREADN", -1, ""));
  return rc;
}

int rsstrcs(RSKCON* con, SLIST* list) {
  if (!env_list_pool(con)) return 1;
  auto& t = con->run_trace;
  int rc = read_names(con, list, "EXECLST", &t.exec_names, &t.exec_length);
  int numbers = read_number(list, "EXEC", &t.exec);
  rc = std::max(rc, read_names(con, list, "VARLST", &t.var_names, &t.var_length));
  numbers = std::max(numbers, read_number(list, "ELEVEL", &t.level));
  numbers = std::max(numbers, read_number(list, "ITERFROM", &t.iter_from));
  numbers = std::max(numbers, read_number(list, "ITERTO", &t.iter_to));
  numbers = std::max(numbers, read_number(list, "RUNONLY", &t.run_only));
  numbers = std::max(numbers, read_number(list, "THREADS", &t.threads));
  numbers = std::max(numbers, read_number(list, "THREADN", &t.thread_number));
  return std::max(rc, numbers);
}

int rsstrsg(RSKCON* con, SLIST* list) {
  if (!env_list_pool(con)) return 1;
  int rc = 0;
  for (int i = 0; i < 8; ++i)
    rc = std::max(rc, rsoinsd(list, *static_byte(con, i), kStaticNames[i], -1, ""));
  double model = (con->static_trace.model & kListModelBit) ? 1 : 0;
  return std::max(rc, rsoinsd(list, model, kStaticNames[8], -1, ""));
}

int rsstrss(RSKCON* con, SLIST* list) {
  if (!env_list_pool(con)) return 1;
  int rc = 0;
  for (int i = 0; i < 8; ++i) {
    long v = *static_byte(con, i);
    if (read_number(list, kStaticNames[i], &v) != 0) {
      rc = 1;
      continue;
    }
    *static_byte(con, i) = static_cast<unsigned char>(v & 0xFF);
  }
  unsigned char& flags = con->static_trace.model;
  long model = (flags & kListModelBit) ? 1 : 0;
  if (read_number(list, kStaticNames[8], &model) != 0) return 1;
  flags = (model & 0xFF) ? flags | kListModelBit : flags & ~kListModelBit;
  return rc;
}

}  // namespace qor
