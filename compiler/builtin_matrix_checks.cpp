// Compile-time checks of the matrix built-ins: PMXELEM (an element, a row or a column of a
// parameter matrix), MAT_POWER and MAT_EXP (a square matrix raised to a power or
// exponentiated), with their matrix results bound per program copy and their work records.
#include <cstring>

#include "compiler/builtins.h"
#include "records/rskcmp.h"
#include "engine/parameter_matrices.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "host/log.h"

namespace qor {
namespace {

constexpr int kEngineSet = 598;
constexpr int kStatementSet = 670;

// A selector's code; 0 when its form is not one a selector can have.
std::int32_t selector_code(const CMPSYM* s) {
  if (omitted(s)) return kSelectAll;
  if ((s->cls == 'l' || s->cls == 'v') && s->type == 'c') return kSelectByName;
  if (((s->cls == 'l' || s->cls == 'v') && s->type == 'n') || s->cls == 't') return kSelectByNumber;
  return 0;
}

void pad32(char* field, const CMPSYM* s) {
  std::memset(field, ' ', 32);
  std::memcpy(field, s->name, s->name_len < 32 ? s->name_len : 32);
}

// The result of a matrix built-in: no argument of a FUNCTION or SUBROUTINE definition and no
// engine variable; made a matrix with the curve mark. 0, or 1 after the message.
int matrix_result(CMPCALL* call, CMPSYM* result, const char* label) {
  if (result->flags[2] & kSymArgument) {
    xpmlog(kStatementSet, 3804, call->name);
    return 1;
  }
  if (named_variable(call_context(call), result)) {
    xpmlog(kStatementSet, 3805, call->name);
    return 1;
  }
  if (!make_matrix_result(call, result, 2, label)) return 1;
  mark(result, kMarkCurve);
  return 0;
}

// The first argument of MAT_POWER and MAT_EXP: a square parameter matrix (or a PARAMETER
// reference) outside a nested unit, else a square two-dimensional matrix. 0, or 1.
int square_matrix(CMPCALL* call, CMPSYM* first) {
  RSKCON* con = call_context(call);
  RSKVAR* var = nullptr;
  int is_reference = 0;
  if (!call->nested && checkArg(con, first->name, first->name_len, kKindParameterMatrix,
                                kTypeParameter, &var, &is_reference, 1) == 0) {
    auto* pmx = is_reference ? nullptr : static_cast<RSKPMX*>(var->value);
    if (pmx && pmx->rows.count != pmx->cols.count) {
      xpmlog(kStatementSet, 3803, call->name);
      return 1;
    }
    mark(first, kMarkRead);
    mark(first, kMarkByName);
    return 0;
  }
  if (first->cls != 'm' && first->cls != 'a') {
    xpslog(call->nested ? "%1zFirst argument to %s must be an array."
                        : "%1zFirst argument to %s must be an array or a Parameter Matrix.",
           call->name);
    return 1;
  }
  const CMPMAT* m = first->cls == 'm' ? first->matrix : nullptr;
  if (!m || m->dims != 2 || m->extent[0] != m->extent[1]) {
    xpmlog(kStatementSet, 3803, call->name);
    return 1;
  }
  return 0;
}

// Per-copy work memory of a matrix built-in while an action is generated: for an n x n first
// argument, each copy's work areas (labels as given, in order: doubles, or ints for pivots).
int matrix_work(CMPCALL* call, const CMPSYM* first, const char* const* labels, int count) {
  RSKCMP* block = call_block(call);
  if (!block->generation.in_action) return 0;
  int copies = program_copies(block->owner);
  auto* work =
      static_cast<MatrixWork*>(take_session_memory(block, sizeof(MatrixWork) * copies, labels[0]));
  if (!work) return 1;
  int n =
      first->cls == 'm' && first->matrix && first->matrix->dims == 2 ? first->matrix->extent[0] : 0;
  for (int c = 0; c < copies; ++c) {
    work[c].order = n;
    for (int k = 0; k < count && n > 0; ++k) {
      std::size_t bytes = static_cast<std::size_t>(n) * n * sizeof(double);
      work[c].areas[k] = take_session_memory(block, bytes, labels[k]);
      if (!work[c].areas[k]) return 1;
    }
  }
  if (call->site) *call->site = work;
  return 0;
}

int matrix_function(CMPCALL* call, CMPSYM** args, int n, const char* result_label,
                    const char* const* work_labels, int work_count) {
  if (n != 3) {
    xpmlog(kEngineSet, 3924, call->name);
    return 1;
  }
  if (square_matrix(call, args[0]) != 0) return 1;
  if (args[2]->type != 'n') {
    xpmlog(kStatementSet, 3802, call->name);
    return 1;
  }
  mark(args[2], kMarkRead);
  if (matrix_result(call, args[1], result_label) != 0) return 1;
  return matrix_work(call, args[0], work_labels, work_count);
}

}  // namespace

int rskpme0(CMPCALL* call, CMPSYM** args, int n) {
  if (n != 4) {
    xpmlog(kEngineSet, 3331, "PMXELEM");
    return 1;
  }
  RSKCON* con = call_context(call);
  RSKVAR* var = nullptr;
  int is_reference = 0;
  if (checkArg(con, args[0]->name, args[0]->name_len, kKindParameterMatrix, kTypeParameter, &var,
               &is_reference, 0) != 0)
    return 1;
  mark(args[0], kMarkRead);
  mark(args[0], kMarkByName);
  mark(args[1], kMarkRead);
  mark(args[2], kMarkRead);
  mark(args[3], kMarkWritten);
  bool no_row = omitted(args[1]), no_column = omitted(args[2]);
  if (no_row && no_column) {
    xpmlog(kEngineSet, 3326, "PMXELEM");
    return 1;
  }
  CMPSYM* result = args[3];
  if (no_row || no_column) {
    // A row or a column: the result is a vector.
    if (named_variable(con, result)) {
      xpmlog(kStatementSet, 3805, call->name);
      return 1;
    }
    if (!make_matrix_result(call, result, 1, "CMPMAT structure")) return 1;
    if (result->flags[2] & kSymArgument) result->binding = 0;
  } else if (result->cls != 'v' || result->type != 'n') {
    xpmlog(kEngineSet, 3330, "PMXELEM");
    return 1;
  }
  if (!call_block(call)->generation.in_action) return 0;
  std::int32_t row = selector_code(args[1]), column = selector_code(args[2]);
  if (!row) {
    xpmlog(kEngineSet, 3323, "row", "2nd", "PMXELEM");
    return 1;
  }
  if (!column) {
    xpmlog(kEngineSet, 3323, "column", "3rd", "PMXELEM");
    return 1;
  }
  RSKLPARGH* records = make_lpargh(call);
  if (!records) return 1;
  for (int c = 0; c < program_copies(con); ++c) {
    RSKLPARGH& r = records[c];
    r.code = no_column ? 50 : no_row ? 51 : 52;
    r.object = is_reference ? nullptr : var->value;
    std::memset(r.name1, ' ', 32);
    std::memset(r.name2, ' ', 32);
    if (row == kSelectByName) pad32(r.name1, args[1]);
    if (column == kSelectByName) pad32(r.name2, args[2]);
    r.row_selector = row;
    r.column_selector = column;
    r.variable = var;
    r.is_reference = static_cast<unsigned char>(is_reference);
    r.result_argument = (no_row || no_column) && (result->flags[2] & kSymArgument) ? 1 : 0;
  }
  return 0;
}

int rskmpw0(CMPCALL* call, CMPSYM** args, int n) {
  static const char* const kLabels[] = {"workmemory in MAT_POWER", "matrix memory in MAT_POWER"};
  return matrix_function(call, args, n, "CMPMAT structure in MAT_POWER", kLabels, 2);
}

int rskmexp0(CMPCALL* call, CMPSYM** args, int n) {
  static const char* const kLabels[] = {"workmemory in MAT_EXP", "pivot info memory in MAT_EXP",
                                        "matrix memory in MAT_EXP"};
  return matrix_function(call, args, n, "CMPMAT structure in MAT_EXP", kLabels, 3);
}

}  // namespace qor
