// The market state vectors of a run: the change-mask indices of the state-resident variables
// and exchange rates, the two risk factor change masks, the six copies of the market state
// vector with their header and descriptor, the two-double area, the constant variable and the
// project variables buffer.
#include <cstring>
#include <vector>

#include "engine/context_blocks.h"
#include "engine/currencies.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "host/log.h"
#include "host/pool.h"
#include "working/working_memory.h"

namespace qor {

namespace {

constexpr int kHeaderLength = 36;

// A market variable is state-resident under the full-state flag, with its needed mark, when
// a pricing method of the run reads it, or with its risk-factor mark while the run's
// risk-factor selection is active.
bool resident(const RSKEXEC* x, const RSKVAR* v) {
  return x->full_state || v->needed || v->used_price || (v->rf_mark && x->rf_selection);
}

// The variables of the market state vector, in change-mask order.
struct StateVariables {
  std::vector<RSKFX*> rates;
  std::vector<RSKVAR*> resident;     // market variables, _date_, system variables, BaseCase
  std::vector<RSKVAR*> others;       // the market variables that are not state-resident
  std::vector<RSKVAR*> market;       // every market variable: two pair slots each
  std::vector<bool> market_storage;  // resident[i] takes its value storage in copy 0
  int indices = 0;
  int changing = 0;
};

void make_resident(StateVariables& s, RSKVAR* v, bool storage) {
  v->change_bit = s.indices++;
  v->in_states = 1;
  s.resident.push_back(v);
  s.market_storage.push_back(storage);
}

// Gives the change-mask indices: the exchange-rate entries, the resident market variables,
// _date_ (made resident when it is not yet), the resident system variables, then BaseCase.
StateVariables give_indices(RSKCON* con) {
  RSKEXEC* x = con->exec;
  StateVariables s;
  RSKVAR* date = con->system_vars[kSysDate];
  RSKVAR* base_case = con->system_vars[kSysBaseCase];
  for (RSKFX* e = x->rates_head; e; e = e->run_link) {
    e->change_bit = s.indices++;
    s.rates.push_back(e);
  }
  for (VariableListNode* n = con->lists.risk_factors.head; n; n = n->next) {
    RSKVAR* v = n->var;
    if (!v) continue;
    s.market.push_back(v);
    if (resident(x, v)) {
      make_resident(s, v, v != date);
      if (v->kind != kKindState) ++s.changing;
    } else if (v != date) {
      v->change_bit = -1;
      v->in_states = 0;
      s.others.push_back(v);
    }
  }
  if (date && !resident(x, date)) {
    date->needed = 1;
    date->rf_mark = 1;
    ++s.changing;
    make_resident(s, date, false);
  } else if (date && date->change_bit < 0) {
    make_resident(s, date, false);  // resident, but not among the market variables
  }
  for (VariableListNode* n = con->lists.system.head; n; n = n->next) {
    RSKVAR* v = n->var;
    if (!v || v == date || v == base_case) continue;
    if (resident(x, v) && v->in_states)
      make_resident(s, v, false);
    else
      v->change_bit = -1;
  }
  if (base_case) {
    if (base_case->needed || (base_case->rf_mark && x->rf_selection))
      make_resident(s, base_case, false);
    else
      base_case->change_bit = -1;
  }
  return s;
}

// The copies of the market state vector in which a variable records its addresses: 0, 1, 3,
// 4 and 5.
void place(RSKEXEC* x, RSKVAR* v, int offset, bool storage) {
  unsigned char* copies[5] = {x->pdv0, x->pdv1, x->pdv3, x->pdv4, x->pdv5};
  v->buffer_offset = offset;
  for (int i = 0; i < 5; ++i) v->state_cells[i] = copies[i] + offset;
  if (storage) v->value = x->pdv0 + offset;
  // The base-case cell: copy 1 holds the base case once it is computed, and a state's change
  // flags compare the working value with it (_date_ included, whose value lies elsewhere).
  v->copy = x->pdv1 + offset;
}

RSKVAR* constant_variable(RSKCON* con) {
  QORPOOL* pool = con->exec->host_pool;
  auto* v =
      static_cast<RSKVAR*>(pool ? pool->allocate(pool, sizeof(RSKVAR), kPoolCleared) : nullptr);
  if (!v) {
    report_alloc_failure(con, sizeof(RSKVAR), "market state vectors");
    return nullptr;
  }
  v->kind = kKindFactor;
  v->data_type = kTypeNum;
  v->storage_type = RSKSTYPE{kStoreDouble, 0};
  v->storage_size = 8;
  v->value_length = 8;
  v->dimension = 1;
  v->change_bit = -1;
  return v;
}

int layout_project_variables(RSKCON* con) {
  RSKEXEC* x = con->exec;
  int size = 0;
  for (VariableListNode* n = con->lists.projects.head; n; n = n->next)
    if (n->var) size = rskalgn(size, &n->var->storage_type) + n->var->storage_size;
  x->project_variables_size = size;
  if (size <= 0) return 0;
  x->project_variables = static_cast<unsigned char*>(
      run_allocate(con, static_cast<std::size_t>(size), kMemProjectVariables, "project variables"));
  if (!x->project_variables) return 1;
  int offset = 0;
  for (VariableListNode* n = con->lists.projects.head; n; n = n->next) {
    RSKVAR* v = n->var;
    if (!v) continue;
    offset = rskalgn(offset, &v->storage_type);
    v->value = x->project_variables + offset;
    v->change_bit = -1;
    offset += v->storage_size;
  }
  return 0;
}

}  // namespace

int allocate_pdvs(RSKCON* con) {
  RSKEXEC* x = con->exec;
  StateVariables s = give_indices(con);
  x->changing_variables = s.changing;
  x->rate_count = static_cast<std::int32_t>(s.rates.size());
  // The two change masks.
  x->mask_words = (s.indices + 31) / 32;
  x->mask_bytes = 4 * x->mask_words;
  if (x->mask_bytes > 0) {
    x->change_masks =
        static_cast<unsigned char*>(run_allocate(con, 2 * static_cast<std::size_t>(x->mask_bytes),
                                                 kMemMarketStates, "risk factor change flags"));
    if (!x->change_masks) return 1;
  }
  x->change_flags = x->change_masks;
  x->change_flag_bytes = x->mask_bytes;
  // The sizes: the state-resident part (pdvsize), then the whole vector (xpdvsize).
  int first = (x->mask_bytes + kHeaderLength + 3) & ~3;
  int end = first + 8 * x->rate_count;
  for (RSKVAR* v : s.resident) end = rskalgn(end, &v->storage_type) + v->storage_size;
  x->pdvsize = end;
  for (RSKVAR* v : s.others) end = rskalgn(end, &v->storage_type) + v->storage_size;
  end = (end + 3) & ~3;
  x->pair_slots = 2 * static_cast<std::int32_t>(s.market.size());
  x->pair_bytes = 8 * x->pair_slots;
  end += x->pair_bytes;
  RSKVAR* constant = constant_variable(con);
  if (!constant) return 1;
  x->constant = constant;
  end = rskalgn(end, &constant->storage_type) + constant->storage_size;
  x->xpdvsize = end;
  if (x->xpdvsize < 1) {
    xebug("rskmema: allocate_pdvs: pdv size=%li", static_cast<long>(x->xpdvsize));
    return 1;
  }
  // Six copies in one zeroed block.
  std::size_t size = 6 * static_cast<std::size_t>(x->xpdvsize);
  auto* block = static_cast<unsigned char*>(
      run_allocate(con, size, kMemStateVectors, "market state vectors"));
  if (!block) return 1;
  // The two-double areas are not counted with the vectors.
  x->memory[kMemStateVectors] -= 6 * x->pair_bytes;
  x->pdv0 = block;
  x->pdv1 = block + x->xpdvsize;
  x->pdv2 = block + 2 * x->xpdvsize;
  x->pdv3 = block + 3 * x->xpdvsize;
  x->pdv4 = block + 4 * x->xpdvsize;
  x->pdv5 = block + 5 * x->xpdvsize;
  std::memcpy(x->descriptor_tag, "RADA", 4);
  x->descriptor = x->pdv0;
  x->header_length = kHeaderLength;
  x->header_area = x->pdv0 + kHeaderLength;
  // Each completed state's change flags go to the mask words after the header, so that the
  // stored block carries them for the pricing's per-state decision.
  x->saved_change_flags = x->mask_bytes > 0 ? x->header_area : nullptr;
  x->first_slot_offset = first;
  x->first_slot = x->pdv0 + first;
  // Placement: the exchange rates, the resident variables, the others, the two-double area
  // and the constant.
  int offset = first;
  for (RSKFX* e : s.rates) {
    e->block_offset = offset;
    e->value_cell = reinterpret_cast<double*>(x->pdv0 + offset);
    offset += 8;
  }
  for (std::size_t i = 0; i < s.resident.size(); ++i) {
    RSKVAR* v = s.resident[i];
    offset = rskalgn(offset, &v->storage_type);
    place(x, v, offset, s.market_storage[i]);
    offset += v->storage_size;
  }
  if (offset != x->pdvsize) xebug("rskmem2: offset=%i != ex->pdvsize=%i.", offset, x->pdvsize);
  for (RSKVAR* v : s.others) {
    offset = rskalgn(offset, &v->storage_type);
    place(x, v, offset, true);
    offset += v->storage_size;
  }
  offset = (offset + 3) & ~3;
  x->pair_offset = offset;
  x->pair_area = reinterpret_cast<double*>(x->pdv0 + offset);
  for (std::size_t k = 0; k < s.market.size(); ++k) {
    s.market[k]->pair_cells[0] = x->pair_area + 2 * k;
    s.market[k]->pair_cells[1] = x->pair_area + 2 * k + 1;
  }
  offset += x->pair_bytes;
  offset = rskalgn(offset, &constant->storage_type);
  place(x, constant, offset, true);
  const double one = 1.0;
  for (int copy = 0; copy < 6; ++copy)
    std::memcpy(block + copy * static_cast<std::size_t>(x->xpdvsize) + offset, &one, sizeof one);
  offset += constant->storage_size;
  if (offset != x->xpdvsize) xebug("rskmem2: offset=%i != ex->xpdvsize=%i.", offset, x->xpdvsize);
  if (RSKVAR* date = con->system_vars[kSysDate]) {
    x->date_offset = date->buffer_offset;
    if (x->date_offset < 0)
      xebug("rskmem: bad _date_ offset.");
    else
      x->date_address = reinterpret_cast<double*>(x->pdv0 + x->date_offset);
  }
  return layout_project_variables(con);
}

int rskmem2(RSKCON* con) { return allocate_pdvs(con); }

}  // namespace qor
