// Symbol declaration of a method compile session: names of engine variables become the host
// symbols their compiled shape needs (matrices for arrays, parameter matrices and lags, cells
// for their dimensions, character variables for character data); cast suffixes after the last
// dot select the part of a variable a name means.
#include <cctype>
#include <cstring>

#include "compiler/method_session.h"
#include "compiler/method_text.h"
#include "engine/names.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "engine/variables.h"
#include "host/missing.h"

namespace qor {
namespace {

// Cast suffixes by their index in CASTS.
enum Cast {
  kCastDim = 1,
  kCastLgrid = 2,
  kCastNlag = 3,
  kCastLags = 4,
  kCastNrows = 5,
  kCastNcols = 6,
  kCastVol = 9,
  kCastSvol = 10,
  kCastMatdate = 12,
  kCastCfnote = 17,
  kCastNum = 18,
  kCastOverlap = 19
};

constexpr int kRoleParameter = 770, kRoleRfLag = 780;
constexpr int kProvisionalSide = 10, kProvisionalElements = 100;

bool starts_with(const char* name, int length, const char* prefix) {
  int n = static_cast<int>(std::strlen(prefix));
  if (length < n) return false;
  for (int i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(name[i])) != prefix[i]) return false;
  return true;
}

// The shape a variable's values take in a compiled method.
struct Shape {
  int rows = 1, columns = 1;
  bool provisional = false;
  int count() const { return rows * columns; }
};

Shape shape_of(const RSKVAR* var) {
  Shape s;
  if (!var) return s;
  if (var->data_type == kTypeParameter || var->role == kRoleParameter) {
    // The parameter matrix's extent is known only when it is filled: a provisional shape.
    s.rows = s.columns = kProvisionalSide;
    s.provisional = true;
  } else if (var->kind == kKindReference) {
    s.rows = kProvisionalElements;
    s.provisional = true;
  } else if (var->data_type == kTypeArray && var->dimension >= 1) {
    s.rows = static_cast<int>(var->dimension);
  } else if (var->lag_points > 0) {
    s.rows = var->lag_points;
  }
  return s;
}

// A numeric cell bound to a value of its own in the session pool.
CMPSYM* declare_cell(MethodSession* session, const char* name, int length, double value) {
  CMPSYM* sym = cmpsymd(name, length, 'v', 'n', session->context->program);
  auto* cell =
      static_cast<double*>(session->pool->allocate(session->pool, sizeof(double), kPoolPlain));
  if (!sym || !cell) return nullptr;
  *cell = value;
  sym->data = cell;
  sym->binding = 'a';
  return sym;
}

// A numeric matrix with a value buffer of missing values in the session pool.
CMPSYM* declare_matrix(MethodSession* session, const char* name, int length, const Shape& s) {
  CMPPGM* program = session->context->program;
  CMPSYM* sym = cmpsymd(name, length, 'm', 'n', program);
  CMPMAT* m = sym ? cmpmtrx(program) : nullptr;
  auto* data = static_cast<double*>(
      session->pool->allocate(session->pool, sizeof(double) * s.count(), kPoolPlain));
  if (!m || !data) return nullptr;
  for (int i = 0; i < s.count(); ++i) data[i] = missing_value();
  m->dims = s.columns > 1 ? 2 : 1;
  m->extent[0] = s.rows;
  m->extent[1] = s.columns;
  m->count = s.count();
  m->data = data;
  sym->matrix = m;
  return sym;
}

}  // namespace

CMPSYM* rskcmpd(const char* name, int length, char cls, char type, CMPSESS* context) {
  CMPPGM* program = context ? context->program : nullptr;
  if (!program || !name) return nullptr;
  if (length < 0) length = static_cast<int>(std::strlen(name));
  if (CMPSYM* existing = cmpsyms(name, length, program)) return existing;
  MethodSession* session = method_session(context);
  if (!session || !session->con) return cmpsymd(name, length, cls, type, program);
  const char* last_dot = nullptr;
  for (const char* p = name + length; p-- > name;)
    if (*p == '.') {
      last_dot = p;
      break;
    }
  int suffix =
      last_dot ? castsuffix(last_dot + 1, static_cast<int>(name + length - last_dot - 1)) : -1;
  if (suffix == kCastVol || suffix == kCastSvol) return cmpsymd(name, length, cls, type, program);
  if (starts_with(name, length, "_cashflow_")) {
    if (suffix == kCastNum || suffix == kCastOverlap) return declare_cell(session, name, length, 0);
    if (suffix >= kCastMatdate && suffix <= kCastCfnote) {
      Shape s;
      s.rows = cash_flow_elements(session->con);
      return declare_matrix(session, name, length, s);
    }
    return cmpsymd(name, length, cls, type, program);
  }
  const char* first_dot = static_cast<const char*>(std::memchr(name, '.', length));
  NameHead base{0, static_cast<std::uint16_t>(first_dot ? first_dot - name : length),
                const_cast<char*>(name)};
  RSKVAR* var = rskvar(session->con, &base);
  bool shaped = suffix == kCastLgrid || suffix == kCastNlag || suffix == kCastLags ||
                (var && (var->data_type == kTypeArray || var->data_type == kTypeParameter ||
                         var->role == kRoleRfLag || var->role == kRoleParameter));
  if (shaped) {
    Shape s = shape_of(var);
    if (s.provisional && session->current) session->current->provisional = 1;
    switch (suffix) {
      case kCastNrows:
        return declare_cell(session, name, length, s.rows);
      case kCastNcols:
        return declare_cell(session, name, length, s.columns);
      case kCastDim:
      case kCastNlag:
        return declare_cell(session, name, length, s.count());
      default:
        return declare_matrix(session, name, length, s);
    }
  }
  if (var && (var->data_type == kTypeChar || var->data_type == kTypeCurcode))
    return cmpsymd(name, length, 'v', 'c', program);
  return cmpsymd(name, length, cls, type, program);
}

}  // namespace qor
