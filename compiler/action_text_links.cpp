// Linking a method's arguments to the storage of the variables they name, once per compile
// session: each reference of the method that names a variable becomes a link request whose
// symbol is bound by the variable's data type and the reference's cast suffix.
#include <cstring>
#include <string>

#include "compiler/method_text.h"
#include "records/rskcmp.h"
#include "records/run_structures.h"
#include "engine/arrays.h"
#include "engine/methods.h"
#include "engine/parameter_matrices.h"
#include "engine/projects.h"
#include "records/execution_block.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "engine/time_grids.h"
#include "host/log.h"

namespace qor {

int cash_flow_elements(const RSKCON* con) {
  const RSKPRJ* project = con && con->exec ? con->exec->run.project : nullptr;
  if (!project) return 100;
  return project->cf_max_size > 0 ? project->cf_max_size : kDefaultFlowLimit;
}

namespace {

constexpr int kEngineSet = 598;
constexpr const char* kLinkLabel = "CMP symbol";
// Codes of the cash-flow suffixes: NUM and OVERLAP are numbers, every other suffix a vector.
constexpr int kCashflowMatdate = 250, kCashflowMatamt = 251, kCashflowCfnote = 255,
              kCashflowNum = 256, kCashflowOverlap = 257;
constexpr const char* kCashflowPrefix = "_cashflow_.";

bool over_time_grid(const RSKVAR* v) { return v->lag_grid != nullptr || v->lag_grid_name.length; }

// What one reference is linked as: the link kind, its extent and the address.
struct Cast {
  int kind = 0;  // 0: nothing to link
  int n = 0, m = 0;
  void* address = nullptr;
  bool failed = false;
};

// A link request for a reference, in the session pool; null after 598/2797.
LinkRequest* new_request(RSKCMP* block, RSKREF* ref) {
  auto* r = static_cast<LinkRequest*>(take_session_memory(block, sizeof(LinkRequest), kLinkLabel));
  auto* name = static_cast<char*>(take_session_memory(block, ref->full.length + 1u, kLinkLabel));
  if (!r || !name) return nullptr;
  std::memcpy(name, ref->full.text, ref->full.length);
  r->name = name;
  r->name_length = ref->full.length;
  r->suffix_length = ref->cast.length;
  r->code = ref->access_code;
  r->variable = ref->var;
  r->vector = -1;
  return r;
}

// A double of the session that holds a count the program reads as a number.
double* session_number(RSKCMP* block, double value) {
  auto* d = static_cast<double*>(take_session_memory(block, sizeof(double), kLinkLabel));
  if (d) *d = value;
  return d;
}

// The storage class a variable is linked with in structure-layout mode. An instrument's input
// variables are read-only while its states are priced: they keep their fixed address, and only
// what pricing writes per state (outputs and computed variables) lies in the value structure
// over the state's pricing record. An output or computed variable that the run gives no slot
// in that record (no analysis asks for it) has no place in it either: the method writes it to
// the variable's own storage, as in the base case.
int storage_class(const RSKVAR* v) {
  const bool slot = v->slot_state == 2;
  switch (v->kind) {
    case kKindInstrument:
      return v->role == kRoleComputed && slot ? kStorageInstrument : 0;
    case kKindOutput:
      return slot ? kStorageInstrument : 0;
    case kKindSystem:
      // _Value_: written per state into the state's pricing record.
      return v->role == kRoleRetValue ? kStorageInstrument : 0;
    case kKindFactor:
    case kKindLagValue:
    case kKindState:
      return kStorageMarket;
    default:
      return 0;
  }
}

// One element of the array is itself a name the method uses.
bool element_referenced(const RSKVAR* array, const RSKTRN* method) {
  for (const RSKREF* r = method->parse.head; r; r = r->next)
    for (const NameListNode* e = array->elements_head; r->var && e; e = e->next)
      if (r->var->name.length == e->name.length &&
          same_name(r->var->name.text, r->var->name.length, e->name.text, e->name.length))
        return true;
  return false;
}

// Lag references: the lag count, the lag values and the points of the lag time grid.
Cast lag_cast(RSKCMP* block, RSKVAR* v, int code) {
  Cast c;
  int lags = v->lag_points;
  switch (code) {
    case kAccessNlag:
      c.kind = kLinkNumeric;
      c.n = 8;
      c.address = session_number(block, lags);
      c.failed = !c.address;
      break;
    case kAccessLags:
      c = {kLinkVector, lags, 0, v->value};
      break;
    case kAccessLgrid:
      c = {kLinkVector, lags, 0, v->lag_grid ? v->lag_grid->vector : nullptr};
      break;
    default:
      c = {kLinkNumeric, 8, 0, v->value};
  }
  return c;
}

// Numbers and everything else without a cast of its own: the variable's storage or the
// field the suffix names.
Cast default_cast(RSKCMP* block, RSKREF* ref) {
  RSKVAR* v = ref->var;
  if (ref->access_class == kClassLag) return lag_cast(block, v, ref->access_code);
  switch (ref->access_code) {
    case kAccessMat:
      return {kLinkNumeric, 8, 0, &v->maturity};
    case kAccessDer:
      return {kLinkNumeric, 8, 0, &v->first_derivative};
    case kAccessDer2:
      return {kLinkNumeric, 8, 0, &v->second_derivative};
    case kAccessSvol:
      return {kLinkNumeric, 8, 0, v->std_cell};
    default:
      return {kLinkNumeric, 8, 0, v->value};
  }
}

// Arrays by the reference's code.
Cast array_cast(RSKCON* con, RSKREF* ref, const RSKTRN* method) {
  RSKVAR* v = ref->var;
  int count = element_count(v);
  bool instrument = v->kind == kKindInstrument;
  bool plain_instrument = instrument && v->role != kRoleComputed;
  switch (ref->access_code) {
    case kAccessDim:
      if (plain_instrument) return {kLinkNumeric, 8, 0, v->value};
      return {kLinkNumeric, 8, 0, &v->dimension};
    case kAccessMaxDim:
      return {kLinkNumeric, 8, 0, &v->dimension};
    case kAccessElements:
      if (instrument) {
        auto* base = static_cast<char*>(v->value);
        return {kLinkVector, count, 0, base && plain_instrument ? base + 8 : base};
      }
      if (ref->assigned && !over_time_grid(v) && v->kind != kKindReference &&
          element_referenced(v, method))
        return {kLinkElements, count, 0, v->value};
      return {kLinkVector, count, 0, v->value};
    default:
      break;
  }
  if (instrument) return {};  // nothing linked, no failure
  switch (ref->access_code) {
    case kAccessMat:
      return {kLinkVector, count, 0, v->maturities};
    case kAccessDer:
    case kAccessDer2: {
      int selector = ref->access_code == kAccessDer ? 1 : 2;
      double* vector = selector == 1 ? v->first_derivatives : v->second_derivatives;
      if (!vector && rskaryd(con, v, selector) == 0)
        vector = selector == 1 ? v->first_derivatives : v->second_derivatives;
      return {kLinkVector, count, 0, vector};
    }
    default:
      return {0, 0, 0, nullptr, true};
  }
}

// Parameter matrices: the row or column count, or the matrix itself.
Cast matrix_cast(RSKCMP* block, RSKREF* ref) {
  auto* pmx = static_cast<RSKPMX*>(ref->var->value);
  int rows = pmx ? pmx->rows.count : 0, cols = pmx ? pmx->cols.count : 0;
  Cast c;
  switch (ref->access_code) {
    case kAccessNrows:
    case kAccessNcols:
      c.kind = kLinkNumeric;
      c.n = 8;
      c.address = session_number(block, ref->access_code == kAccessNrows ? rows : cols);
      c.failed = !c.address;
      return c;
    default:
      return {kLinkMatrix, rows, cols, pmx ? pmx->values : nullptr};
  }
}

// The link letter of a reference variable's structure.
char reference_letter(const RSKREF* ref) {
  if (ref->access_code == kAccessVol) return 'v';
  if (ref->access_class == kClassLag) return 'l';
  if (ref->var->role == kRoleFxSpot) return 'f';
  if (ref->access_class == kClassMatrix || ref->access_code == kAccessParameter) return 'm';
  switch (ref->access_code) {
    case kAccessDim:
    case kAccessElements:
    case kAccessMat:
    case kAccessMaxDim:
      return 'a';
    default:
      return 'n';
  }
}

// A reference variable: written only through DER or DER2; linked as a reference structure.
int link_reference(RSKCON* con, RSKREF* ref, LinkRequest* r, const RSKTRN* method) {
  if (ref->assigned && ref->access_code != kAccessDer && ref->access_code != kAccessDer2) {
    xpslog("%1zReference var %*s cannot be updated by method %*s.",
           static_cast<int>(ref->var->name.length), ref->var->name.text,
           static_cast<int>(method->name.length), method->name.text);
    return 1;
  }
  r->letter = reference_letter(ref);
  CMPSYM* s = rskrsym(con, r);
  ref->symbol = s == run_structure_entry() ? nullptr : s;
  return s ? 0 : 1;
}

// The cash-flow symbols of the session, made on first use; null after 598/2797.
CashflowSymbols* cashflow_symbols(RSKCMP* block) {
  if (!block->cashflows)
    block->cashflows = static_cast<CashflowSymbols*>(
        take_session_memory(block, sizeof(CashflowSymbols), "cash flow symbols"));
  return block->cashflows;
}

// The leg of that name (the same length, case ignored), appended when new; null after
// 598/2797.
CashflowLeg* cashflow_leg(RSKCMP* block, CashflowSymbols* cf, const char* name, int length) {
  for (CashflowLeg* leg = cf->legs_head; leg; leg = leg->next)
    if (same_name(leg->name, leg->length, name, length)) return leg;
  auto* leg =
      static_cast<CashflowLeg*>(take_session_memory(block, sizeof(CashflowLeg), "cash flow leg"));
  if (!leg) return nullptr;
  std::memcpy(leg->name, name, length);
  leg->length = length;
  (cf->legs_tail ? cf->legs_tail->next : cf->legs_head) = leg;
  cf->legs_tail = leg;
  return leg;
}

// Keeps a cash-flow symbol where the pricing engine finds it: by code without a leg name, in
// its leg with one. A code the record has no place for is reported; it fails nothing.
int keep_cashflow_symbol(RSKCMP* block, RSKREF* ref, CMPSYM* s) {
  CashflowSymbols* cf = cashflow_symbols(block);
  if (!cf) return 1;
  const char* name = ref->full.text;
  int full = ref->full.length;
  int start = static_cast<int>(std::strlen(kCashflowPrefix));
  int end = ref->cast.length ? full - ref->cast.length - 1 : full;
  int code = ref->access_code;
  if (end <= start) {
    if (code >= kCashflowFirstCode && code < kCashflowFirstCode + kCashflowCodes)
      cf->by_code[code - kCashflowFirstCode] = s;
    else
      xpmlog(kEngineSet, 3592, full, name);
    return 0;
  }
  int length = end - start - 1;  // the leg name without its dot
  CashflowLeg* leg =
      cashflow_leg(block, cf, name + start, length < kLegNameMax ? length : kLegNameMax);
  if (!leg) return 1;
  switch (code) {
    case kCashflowNum:
      leg->num = s;
      break;
    case kCashflowMatdate:
      leg->matdate = s;
      break;
    case kCashflowMatamt:
      leg->matamt = s;
      break;
    case kCashflowCfnote:
      leg->cfnote = s;
      break;
    default:
      xpmlog(kEngineSet, 3591, full, name);
  }
  return 0;
}

// The cash-flow variable, "_cashflow_." with an optional leg name and its dot before the
// suffix: a number for NUM and OVERLAP, else a vector of the run's flow limit.
int link_cashflow(RSKCON* con, RSKCMP* block, RSKREF* ref, LinkRequest* r) {
  int code = ref->access_code;
  bool number = code == kCashflowNum || code == kCashflowOverlap;
  int count = cash_flow_elements(con);
  for (int c = program_copies(con) - 1; c >= 0; --c) {
    CMPPGM* program = rskcmpg(con, c);
    CMPSYM* s = cmpsymd(r->name, r->name_length, number ? 'v' : 'm', 'n', program);
    if (s && !number && !s->matrix) {
      CMPMAT* m = cmpmtrx(program);
      if (m) {
        m->dims = 1;
        m->extent[0] = m->count = count > 0 ? count : 1;
      }
      s->matrix = m;
      if (!m) s = nullptr;
    }
    if (!s) {
      xpmlog(kEngineSet, 3405, static_cast<int>(r->name_length), r->name);
      return 1;
    }
    if (c == 0) r->symbol = ref->symbol = s;
  }
  return keep_cashflow_symbol(block, ref, ref->symbol);
}

// Casts one reference; 0, or 1 when it fails.
int cast_reference(RSKCON* con, RSKCMP* block, RSKREF* ref, const RSKTRN* method) {
  RSKVAR* v = ref->var;
  LinkRequest* r = new_request(block, ref);
  if (!r) return 1;
  if (v == con->system_vars[kSysCashflow]) return link_cashflow(con, block, ref, r);
  if (v->kind == kKindReference) return link_reference(con, ref, r, method);
  Cast c;
  switch (v->data_type) {
    case kTypeChar:
    case kTypeCurcode:
      c = {kLinkCharacter, v->data_type == kTypeCurcode ? kCurcodeFieldLength : v->value_length, 0,
           v->value};
      break;
    case kTypeArray:
      c = array_cast(con, ref, method);
      break;
    case kTypeParameter:
      c = matrix_cast(block, ref);
      break;
    default:
      c = default_cast(block, ref);
  }
  if (!c.failed && c.kind == 0) return 0;
  if (c.failed || !c.address) {
    // The variable has no storage in this run: a counterparty or mitigation variable when the
    // run reads no data of that kind.
    const int method_length = method ? method->name.length : 0;
    const char* method_name = method ? method->name.text : "";
    const char* kind = v->kind == kKindCounterparty ? "counterparty"
                       : v->kind == kKindMitigation ? "mitigation"
                                                    : nullptr;
    if (kind)
      xpmlog(kEngineSet, 3443, method_length, method_name, kind,
             static_cast<int>(ref->full.length), ref->full.text, kind, kind);
    else
      xpmlog(kEngineSet, 3444, method_length, method_name, static_cast<int>(ref->full.length),
             ref->full.text);
    return 1;
  }
  CMPSYM* s = rsklsym(r, c.kind, c.n, c.m, c.address, con, storage_class(v));
  if (!s) return 1;
  ref->symbol = s == run_structure_entry() ? nullptr : s;
  if (c.kind == kLinkCharacter) rskcpdv(v);
  return 0;
}

}  // namespace

int link_arguments(RSKCON* con, RSKTRN* method) {
  RSKCMP* block = con->compiler;
  int failures = 0;
  for (RSKREF* ref = method->parse.head; ref; ref = ref->next) {
    if (!ref->var) continue;
    ref->symbol = nullptr;
    failures += cast_reference(con, block, ref, method);
  }
  return failures;
}

}  // namespace qor
