// Run-time routine of PMXELEM: an element, a row or a column of a parameter matrix. A row or a
// column is copied into the calling copy's own vector (kept in its call-site record), so no
// program copy ever addresses the matrix that every worker reads.
#include <algorithm>
#include <cstring>
#include <string>

#include "compiler/builtins.h"
#include "compiler/run_routines.h"
#include "records/rskcmp.h"
#include "records/run_structures.h"
#include "engine/instrument_types.h"
#include "engine/parameter_matrices.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "engine/variables.h"
#include "host/log.h"
#include "host/missing.h"
#include "run/cashflows/builtins_support.h"
#include "records/execution_block.h"

namespace qor {
namespace {

constexpr int kCodeRow = 50, kCodeColumn = 51, kCodeElement = 52;
constexpr int kOpen = -1;  // a whole row or column is asked for
constexpr int kFailed = -2;

// An instrument variable (not a computed one) that the current instrument type does not have:
// its value is no name a method of this type may select by.
bool foreign_instrument_variable(RSKCON* con, CMPPGM* program, const CMPARG& arg) {
  const CMPSYM* sym = argument_symbol(program, arg);
  if (!sym) return false;
  NameHead head{0, static_cast<std::uint16_t>(sym->name_len), const_cast<char*>(sym->name)};
  RSKVAR* var = rskvar(con, &head);
  if (!var || var->kind != kKindInstrument || var->role == kRoleComputed) return false;
  const RSKCLS* type = con->exec ? con->exec->current_type : nullptr;
  for (const VariableListNode* n = type ? type->members_head : nullptr; n; n = n->next)
    if (n->var == var) return false;
  return true;
}

// The position of a row or column selector: fixed by the check, open, or taken from the
// argument (a number from 1 to the count, or a name of the index). kFailed after the
// (limited) message.
int get_pmx_index(RSKCON* con, CMPPGM* program, RSKPID* index, std::int32_t selector,
                  const CMPARG& arg, const char* record_name) {
  if (selector >= 0) return selector;
  if (selector == kSelectAll) return kOpen;
  if (arg.type == 2) {
    double v = argument_number(arg);
    if (missing_number(v) || v < 1 || v >= static_cast<double>(index->count) + 1) {
      if (limited_occasion(con, kCountPmxelem, "PMXELEM")) xpmlog(598, 3329, v);
      return kFailed;
    }
    return static_cast<int>(v) - 1;
  }
  // A name: the argument's text, or the record's name when the argument is a constant.
  std::string name = arg.by_name ? argument_text(arg) : padded_name(record_name);
  name.erase(0, name.find_first_not_of(' '));
  RSKPIDE* e = name.empty() || (arg.by_name && foreign_instrument_variable(con, program, arg))
                   ? nullptr
                   : rskpid(con, index, name.data(), static_cast<int>(name.size()));
  if (!e) {
    if (limited_occasion(con, kCountPmxelem, "PMXELEM"))
      xpmlog(598, 3322, static_cast<int>(name.size()), name.data());
    return kFailed;
  }
  return e->position;
}

// The calling copy's vector of at least n doubles, from the session pool; null after 598/2797
// (the out-of-memory flag is then set).
double* copy_vector(RSKCON* con, RSKCMP* block, RSKLPARGH* record, int n) {
  if (record->vector && record->vector_length >= n) return record->vector;
  QORPOOL* pool = block ? block->pool : nullptr;
  std::size_t size = sizeof(double) * static_cast<std::size_t>(std::max(n, 1));
  if (record->vector && pool)
    pool->free(pool, record->vector, sizeof(double) * record->vector_length, kPoolPlain);
  record->vector = nullptr;
  record->vector_length = 0;
  auto* v = pool ? static_cast<double*>(pool->allocate(pool, size, kPoolCleared)) : nullptr;
  if (!v) {
    xpmlog(598, 2797, static_cast<long>(size), "PMXELEM vector");
    con->out_of_memory = 1;
    return nullptr;
  }
  record->vector = v;
  record->vector_length = std::max(n, 1);
  return v;
}

// The name of the program's matrix whose header is out.
std::string output_name(CMPPGM* program, const CMPMAT* out) {
  for (CMPSYM* s = program ? cmplstv(program) : nullptr; s; s = s->next)
    if (s->matrix == out) return std::string(s->name, static_cast<std::size_t>(s->name_len));
  return std::string();
}

// Fills the output with count values of a row (step 1) or a column (step cols), missing
// beyond the matrix and throughout when the position failed.
int fill_vector(RSKCON* con, RSKCMP* block, RSKLPARGH* record, CMPPGM* program, CMPMAT* out,
                const RSKPMX* pmx, int position, bool row) {
  int count = row ? pmx->cols.count : pmx->rows.count;
  int step = row ? 1 : pmx->cols.count;
  const double* from =
      position >= 0 && pmx->values
          ? pmx->values + (row ? static_cast<std::size_t>(position) * pmx->cols.count
                               : static_cast<std::size_t>(position))
          : nullptr;
  bool fixed = out->data && out->count != kReferenceArrayExtent;
  double* to = out->data;
  int room = out->count;
  if (fixed) {
    if (room < count) {
      std::string name = output_name(program, out);
      xpmlog(598, 2850, static_cast<int>(name.size()), name.data());
    }
  } else {
    to = copy_vector(con, block, record, count);
    if (!to) return 1;
    room = count;
    out->data = to;
    out->count = out->extent[0] = count;
    if (out->dims == 2) out->extent[1] = 1;
  }
  for (int i = 0; i < room; ++i)
    to[i] = from && i < count ? from[static_cast<std::size_t>(i) * step] : missing_value();
  return 0;
}

}  // namespace

int rskpme(CMPCALL* call, CMPARGS* args, CMPPGM* program, void*, void*) {
  RSKLPARGH* record = site_record(call, args);
  if (!record) {
    xpmlog(598, 3928, "PMXELEM");
    return 1;
  }
  RSKCON* con = record->con;
  if (run_failed(con) || !args || args->n < 4) return 1;
  RSKVAR* var = resolve_reference(con, record);
  if (record->is_reference && !var) return 1;
  CMPARG& output = args->args[3];
  bool element = record->code == kCodeElement;
  if (element) {
    double m = missing_value();
    if (output.addr) std::memcpy(output.addr, &m, sizeof m);
  }
  auto* pmx =
      static_cast<RSKPMX*>(record->is_reference ? (var ? var->value : nullptr) : record->object);
  if (!pmx) {
    if (limited_occasion(con, kCountPmxelem, "PMXELEM")) {
      std::string name = padded_name(record->name1);
      if (var) name.assign(var->name.text, var->name.length);
      xpmlog(598, 1971, static_cast<int>(name.size()), name.data());
    }
    return 1;
  }
  int row =
      get_pmx_index(con, program, &pmx->rows, record->row_selector, args->args[1], record->name1);
  int column = get_pmx_index(con, program, &pmx->cols, record->column_selector, args->args[2],
                             record->name2);
  if (element) {
    double v = row >= 0 && column >= 0 && pmx->values
                   ? pmx->values[static_cast<std::size_t>(row) * pmx->cols.count + column]
                   : missing_value();
    if (output.by_name) cmppdvs(&output, &v, sizeof v);
    return 0;
  }
  auto* out = static_cast<CMPMAT*>(output.addr);
  if (!out) return 0;
  bool whole_row = record->code == kCodeRow;
  return fill_vector(con, call_block(call), record, program, out, pmx, whole_row ? row : column,
                     whole_row);
}

}  // namespace qor
