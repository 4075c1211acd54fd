// Binding a reference to its target for the current instrument, in every program copy: the
// reference structure's instance is laid over the target's record, its by-reference members
// point at the record's fields, and in structure-layout mode the target's position in the
// market-state buffer goes into the reference run structure's offset vector.
#include <cstring>

#include "compiler/reference_layouts.h"
#include "records/rskcmp.h"
#include "records/run_structures.h"
#include "engine/arrays.h"
#include "engine/currencies.h"
#include "engine/parameter_matrices.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "engine/time_grids.h"
#include "host/compiler.h"
#include "host/log.h"

namespace qor {

int element_count(const RSKVAR* v) {
  return v && v->dimension >= 1 ? static_cast<int>(v->dimension) : 0;
}

namespace {

// The storage of a by-reference member for a target, and its element count.
void* source_storage(ReferenceSource source, RSKVAR* t, RSKFX* fx, int* count) {
  *count = element_count(t);
  switch (source) {
    case kSourceValues:
    case kSourceLagValues:
    case kSourceValue:
      return t ? t->value : nullptr;
    case kSourceFirstDerivatives:
      return t ? t->first_derivatives : nullptr;
    case kSourceSecondDerivatives:
      return t ? t->second_derivatives : nullptr;
    case kSourceMaturities:
      return t ? t->maturities : nullptr;
    case kSourceFirstDerivative:
      return t ? &t->first_derivative : nullptr;
    case kSourceSecondDerivative:
      return t ? &t->second_derivative : nullptr;
    case kSourceVolatility:
      return t ? t->std_cell : nullptr;
    case kSourceLagGrid:
      if (!t || !t->lag_grid || !t->lag_grid->vector) {
        *count = 0;
        return nullptr;
      }
      return t->lag_grid->vector;
    case kSourceMatrix: {
      auto* pmx = t ? static_cast<RSKPMX*>(t->value) : nullptr;
      *count = pmx ? pmx->rows.count * pmx->cols.count : 0;
      return pmx ? pmx->values : nullptr;
    }
    case kSourceRate:
      *count = 1;
      return fx ? fx->value_cell : nullptr;
  }
  return nullptr;
}

void bind_member(CMPSYM* s, const ReferenceField& field, RSKVAR* target, RSKFX* fx) {
  int count = 0;
  void* storage = source_storage(field.source, target, fx, &count);
  if (!field.matrix || !s->matrix) {
    s->data = storage;
    return;
  }
  CMPMAT* m = s->matrix;
  m->data = static_cast<double*>(storage);
  m->count = storage ? count : 0;
  if (field.source == kSourceMatrix) {
    auto* pmx = target ? static_cast<RSKPMX*>(target->value) : nullptr;
    m->dims = 2;
    m->extent[0] = pmx ? pmx->rows.count : 0;
    m->extent[1] = pmx ? pmx->cols.count : 0;
  } else {
    m->dims = 1;
    m->extent[0] = m->count;
  }
}

// The target's position in the market-state buffer; -1 (reported) when it has none yet.
int target_position(const LinkRequest* r, RSKVAR* target, RSKFX* fx) {
  if (r->letter == 'f') {
    if (fx && fx->block_offset >= 0) return fx->block_offset;
    xebug("rskrdpv called for fxspot %*s whose offset < 0", static_cast<int>(r->name_length),
          r->name);
    return -1;
  }
  if (target && target->buffer_offset >= 0) return target->buffer_offset;
  if (target)
    xebug("rskrdpv called for %*s whose offset < 0", static_cast<int>(target->name.length),
          target->name.text);
  return -1;
}

}  // namespace

void rskrpdv(RSKCON* con, ReferenceBinding* binding) {
  RSKCMP* block = con ? con->compiler : nullptr;
  LinkRequest* r = binding ? binding->request : nullptr;
  const ReferenceLayout* layout = r ? reference_layout(r->letter) : nullptr;
  if (!block || !layout) return;
  RSKVAR* target = binding->target;
  RSKFX* fx = binding->fx;
  r->target = target;
  r->fx = fx;
  if (r->letter == 'a' && target && (r->code == kRefDer || r->code == kRefDer2)) {
    bool missing = r->code == kRefDer ? !target->first_derivatives : !target->second_derivatives;
    // Only memory can refuse the vector (reported); the reference then binds none, as a text
    // link does.
    if (missing) (void)rskaryd(con, target, r->code == kRefDer ? 1 : 2);
  }
  void* record = r->letter == 'f'             ? static_cast<void*>(fx)
                 : r->letter == 'm' && target ? target->value
                                              : static_cast<void*>(target);
  RunStructures& rs = block->structures;
  int references = rs.lists[kListReference].count;
  bool listed = block->generation.layout && rs.finished && rs.offsets && r->vector >= 0 &&
                r->vector < references && (r->letter != 'm');
  int position = listed ? target_position(r, target, fx) : -1;
  if (listed && rs.references && rs.references[r->vector]) {
    int count = 0;
    source_storage(r->letter == 'l' ? kSourceLagValues : kSourceValues, target, fx, &count);
    rs.references[r->vector]->count = count;
  }
  int copies = program_copies(con);
  for (int c = 0; c < copies; ++c) {
    if (r->instances && r->instances[c]) r->instances[c]->data = record;
    if (r->members)
      for (int k = 0; k < layout->by_reference_count; ++k)
        if (CMPSYM* s = r->members[c * kReferenceMembers + k])
          bind_member(s, layout->by_reference[k], target, fx);
    if (listed && position >= 0 && c < rs.copies) rs.offsets[c * references + r->vector] = position;
  }
}

}  // namespace qor
