// The per-state work of the transformation actions: which actions run in the state being built
// (activation through the closed dependency matrix, suppression of an action whose output the
// state sets directly), the state's change-mask bitmap, the per-state masks of simulations,
// and the comparison of an action's dependency mask with a state's change mask.
#include "records/change_masks.h"

#include <cstring>

#include "compiler/resolution.h"
#include "compiler/writer_lists.h"
#include "engine/analysis_kinds.h"
#include "engine/context_blocks.h"
#include "engine/currencies.h"
#include "engine/market_state_buffer.h"
#include "engine/methods.h"
#include "engine/print_line.h"
#include "engine/rskcon.h"
#include "host/log.h"
#include "engine/working_allocation.h"
#include "records/execution_block.h"

namespace qor {

namespace {

constexpr int kEngineSet = 598;
// These slots are tested one by one in setup_changemask, apart from its walks over the risk factor
// and array lists.
constexpr SystemVariable kMaskSystemVariables[] = {kSysBaseCase, kSysSimulationReplication,
                                                   kSysSimulationTime, kSysSimulationHorizon,
                                                   kSysSimulationCase};
// Reference kinds whose variables count as inputs of a general transformation in the checks.
constexpr int kInputKindA = 2, kInputKindB = 9;

// Null when the run has no execution block. rskrsvb switches active_actions between the base list
// and the state list, so the same call can give either record.
ActiveActions* current_record(RSKCON* con) {
  return con->exec ? con->exec->active_actions : nullptr;
}

// Without a matrix, activate still marks the action it is given but reaches no dependents.
const DependencyMatrix* run_matrix(RSKCON* con) {
  return con->market && con->market->resolution ? &con->market->resolution->matrix : nullptr;
}

// The status byte of a numbered action in the record, or null.
unsigned char* status_of(ActiveActions* rec, const RSKACT* a) {
  // Sequence numbers start at 1, so action 3 has its status in activity[2]. Number 0, or one above
  // count, means the action has no status here.
  if (!rec || !rec->activity || a->sequence < 1 || a->sequence > rec->count) return nullptr;
  return &rec->activity[a->sequence - 1];
}

// check_var: the variable's change value is set, or one of its numbered writers is active.
bool changed(ActiveActions* rec, const RSKVAR* v) {
  // A nonzero shift decides without looking at the record, so this test still works when rec or
  // its status list is null. The writers then add nothing.
  if (v->shift != 0) return true;
  for (auto* n = static_cast<DependencyNode*>(v->writers_head); n; n = n->next) {
    const unsigned char* s = status_of(rec, n->action);
    if (s && *s == kStatusActive) return true;
  }
  return false;
}

void flag(RSKCON* con, unsigned char* set, int bit) {
  if (change_bit_in_range(con, bit)) set_change_bit(set, bit);
}

bool reads(const RSKVAR* v, const RSKACT* a) {
  for (auto* n = static_cast<DependencyNode*>(v->readers_head); n; n = n->next)
    if (n->action == a) return true;
  return false;
}

// The status list of one state.
struct ListBuilder {
  RSKCON* con;
  // buildlist makes sure that the record and its status list exist before any method runs;
  // list_active indexes the list without a check.
  ActiveActions* rec;
  const DependencyMatrix* m;
  bool tracing;
  // Set at the first suppression. Until then activations leave no check bits, because the closing
  // check looks for factors read on both sides.
  bool suppressed = false;

  // Gives the action's input factors a check bit.
  void check_inputs(const RSKACT* a, unsigned char bit) {
    if (a->type == kActionTypeLinear) {
      for (int i = 0, n = linear_variable_count(a, false); i < n; ++i)
        if (RSKVAR* v = linear_variable(a, false, i)) v->check_bits |= bit;
      return;
    }
    if (a->type != kActionTypeMethod) {
      xebug("rskrsvx: update_check2: bad action type.");
      return;
    }
    // A method's inputs are picked from its reference list: the variable must exist, be marked as
    // referenced and belong to one of the two input kinds. The two excluded access codes leave no
    // bit.
    for (RSKREF* r = action_references(a); r; r = r->next)
      if (r->var && r->referenced &&
          (r->access_class == kInputKindA || r->access_class == kInputKindB) &&
          r->access_code != kAccessDim && r->access_code != kAccessMat)
        r->var->check_bits |= bit;
  }

  // One output with shift 0 is enough for false, since that value still has to come from the
  // action. An empty output list gives true.
  bool all_outputs_set(const RSKACT* a) const {
    for (auto* w = static_cast<const WrittenNode*>(a->written_head); w; w = w->next)
      if (w->var->shift == 0) return false;
    return true;
  }

  // Marks an action active and carries this on to its dependents. The status is set before the
  // recursion, so an action met again returns at once and circular dependencies end. Unused and
  // unnumbered actions are passed over.
  void activate(RSKACT* a) {
    unsigned char* s = status_of(rec, a);
    if (!s || !a->used || *s == kStatusActive) return;
    // Suppression holds only while the state sets every output. If an action writes X with shift
    // 1.0 and Y with shift 0, suppress_writers may suppress it for X, but a later activation turns
    // it active again because of Y.
    if (*s == kStatusSuppressed && all_outputs_set(a)) {
      if (tracing) {
        xpmlog(kEngineSet, 2226);
        rskactp(con, a, 1, 1);
      }
      return;
    }
    *s = kStatusActive;
    if (tracing && suppressed) check_inputs(a, kCheckActivated);
    if (!(a->dependency_flags & kHasDependents) || !m) return;
    // Asks for each listed action d whether it depends on a. Gaps in the action list are allowed.
    for (int i = 0; i < rec->count; ++i) {
      RSKACT* d = rec->actions[i];
      if (d && dependency_bit(*m, d->matrix_index, a->matrix_index)) activate(d);
    }
  }

  void activate_readers(const RSKVAR* v) {
    for (auto* n = static_cast<DependencyNode*>(v->readers_head); n; n = n->next)
      activate(n->action);
  }

  // Turns off the actions whose result for f would replace the value the state sets. An action
  // that also reads f stays as it is, because it works from that value; so does one with
  // input_free equal to 2. An action that an earlier factor made active can still be switched to
  // suppressed here.
  void suppress_writers(const RSKVAR* f) {
    for (auto* n = static_cast<DependencyNode*>(f->writers_head); n; n = n->next) {
      RSKACT* a = n->action;
      unsigned char* s = status_of(rec, a);
      if (!s || !a->used || *s == kStatusSuppressed || reads(f, a) || a->input_free == 2) continue;
      *s = kStatusSuppressed;
      suppressed = true;
      if (tracing) check_inputs(a, kCheckSuppressed);
    }
  }

  // The two passes must keep this order. Factors with writers come first, so suppressions are in
  // place when the factors without writers activate their readers, and activate can then weigh the
  // outputs still unset. In the reverse order, an action with one output set and one unset could
  // be activated first and then suppressed, leaving the unset output without its calculation.
  void resolve_state() {
    const VariableListNode* factors = con->lists.risk_factors.head;
    for (const VariableListNode* n = factors; n; n = n->next) {
      const RSKVAR* f = n->var;
      if (f->shift == 0 || !f->writers_head) continue;
      // Exactly 1.0 suppresses the writers; another nonzero shift, such as 2.0, leaves them alone
      // and just activates the readers.
      if (f->shift == 1.0) suppress_writers(f);
      if (f->readers_head) activate_readers(f);
    }
    for (const VariableListNode* n = factors; n; n = n->next)
      if (n->var->shift != 0 && !n->var->writers_head) activate_readers(n->var);
    if (!tracing || !suppressed) return;
    // Reports factors that feed both an activated and a suppressed action. The check bits exist
    // only under tracing, hence the early return above.
    for (const VariableListNode* n = factors; n; n = n->next) {
      const RSKVAR* f = n->var;
      if (f->readers_head && (f->check_bits & kCheckActivated) &&
          (f->check_bits & kCheckSuppressed))
        xpmlog(kEngineSet, 2227, f->name.length, f->name.text);
    }
  }

  void list_changed_factors() const {
    PrintLine line;
    line.add_message(kEngineSet, 2216);
    int names = 0;
    for (int pass = 0; pass < 2; ++pass)
      for (const VariableListNode* n = con->lists.risk_factors.head; n; n = n->next) {
        const RSKVAR* f = n->var;
        // The first pass keeps changed factors that have writers, the second those that have none,
        // so the two groups print one after the other.
        if (f->shift == 0 || (pass == 0) != (f->writers_head != nullptr)) continue;
        line.add("%*s ", f->name.length, f->name.text);
        ++names;
      }
    if (!names) line.add(" *** none ***");
    line.flush();
  }

  void list_active(bool base) const {
    xpmout(kEngineSet, base ? 2207 : 2213);
    int listed = 0;
    char prefix[16];
    for (int i = 0; i < rec->count; ++i) {
      if (rec->activity[i] != kStatusActive || !rec->actions[i]) continue;
      xpsstr(prefix, sizeof prefix, "%2i. ", ++listed);
      print_action_line(con, rec->actions[i], prefix);
    }
    if (!listed) xpsout("  *** none ***");
  }
};

// Fills the status list for one state. Having no record or no actions is a success with nothing to
// do; 1 means the list could not be allocated.
int buildlist(RSKCON* con, int base, int trace) {
  ActiveActions* rec = current_record(con);
  if (!rec || rec->count <= 0 || !rec->actions) return 0;
  ListBuilder b{con, rec, run_matrix(con), trace != 0 || con->static_trace.order != 0};
  // The list is allocated once per record and used again for later states, which is why it is
  // reset below before each build.
  if (!rec->activity) {
    rec->activity = static_cast<unsigned char*>(working_allocate(con, rec->count));
    if (!rec->activity) {
      report_alloc_failure(con, rec->count, "transformation list");
      return 1;
    }
  }
  std::memset(rec->activity, kStatusInactive, rec->count);
  // Check bits sit on the variables themselves, so those of the previous state must go before new
  // ones are collected.
  for (VariableListNode* n = con->lists.risk_factors.head; n; n = n->next) n->var->check_bits = 0;
  if (base || con->exec->run_all)
    std::memset(rec->activity, kStatusActive, rec->count);
  else
    b.resolve_state();
  if (!base && con->static_trace.setvars) b.list_changed_factors();
  if (con->static_trace.transm) b.list_active(base != 0);
  return 0;
}

bool array_changed_in(ActiveActions* rec, const RSKVAR* a) {
  for (int i = 0, n = array_element_count(a); i < n; ++i)
    if (const RSKVAR* e = array_element(a, i); e && changed(rec, e)) return true;
  return false;
}

// Builds the current state's bitmap from shifts and action statuses, so it has to follow
// buildlist. The bitmap is cleared first, which also drops bits that rskrsvf set earlier.
void setup_changemask(RSKCON* con) {
  unsigned char* set = current_change_set(con);
  if (!set) return;
  ActiveActions* rec = current_record(con);
  std::memset(set, 0, con->exec->change_flag_bytes);
  for (VariableListNode* n = con->lists.risk_factors.head; n; n = n->next) {
    const RSKVAR* v = n->var;
    if (v->price_arg && v->data_type != kTypeArray && changed(rec, v))
      flag(con, set, v->change_bit);
  }
  for (VariableListNode* n = con->lists.arrays.head; n; n = n->next) {
    const RSKVAR* a = n->var;
    // An array has one bit for all its elements: a change in a single element marks the whole
    // array.
    if (a->price_arg && !a->array_flag && array_changed_in(rec, a)) flag(con, set, a->change_bit);
  }
  for (SystemVariable slot : kMaskSystemVariables) {
    RSKVAR* v = con->system_vars[slot];
    // The range is tested here because check_system_var_in_ms itself rejects only negative bits.
    if (v && change_bit_in_range(con, v->change_bit)) check_system_var_in_ms(v, set);
  }
}

// ---- Per-state masks of simulations -------------------------------------------------------

// The value slots of a variable (its points for an array) in state row `row`, or null.
const double* value_slots(RSKCON* con, const RSKVAR* v, std::int64_t row, int count) {
  const RSKEXEC* x = con->exec;
  // The whole run of slots must fit in the row. For example, 3 points at offset 16 need 16 + 3 * 8
  // = 40 bytes, so a row of 32 bytes gives null.
  if (!x->state_vectors || row < 0 || row >= x->state_count || v->buffer_offset < 0 ||
      v->buffer_offset + static_cast<std::int64_t>(sizeof(double)) * count > x->area_size)
    return nullptr;
  return reinterpret_cast<const double*>(x->state_vectors + row * x->area_size + v->buffer_offset);
}

bool slots_differ(RSKCON* con, const RSKVAR* v, std::int64_t r1, std::int64_t r2) {
  const int count = v->data_type == kTypeArray && v->points > 0 ? v->points : 1;
  const double* a = value_slots(con, v, r1, count);
  const double* b = value_slots(con, v, r2, count);
  // Rows that cannot be read count as equal, so they set no bit.
  if (!a || !b) return false;
  for (int i = 0; i < count; ++i)
    if (state_value_changed(a[i], b[i])) return true;
  return false;
}

// The mask of a state in a mask array, cleared; null when the array is missing. State 0 takes
// a copy of the base-case mask and is then complete (*done).
unsigned char* state_mask(RSKCON* con, unsigned char* masks, std::int64_t state, bool* done) {
  *done = false;
  if (!masks || !con->exec || state < 0) return nullptr;
  RSKEXEC* x = con->exec;
  // Masks lie one after another: with 8 bytes per mask, state 3 starts at byte 24. The caller must
  // keep state within the array, as just negative values are refused.
  unsigned char* mask = masks + state * x->change_flag_bytes;
  std::memset(mask, 0, x->change_flag_bytes);
  if (state == 0) {
    if (x->base_change_flags) std::memcpy(mask, x->base_change_flags, x->change_flag_bytes);
    *done = true;
  }
  return mask;
}

std::int64_t reference_position(const AnalysisProcessing* aps, std::int64_t replication) {
  if (aps->analysis && is_montecarlo_based_simulation(aps->analysis))
    return replication - aps->replication_offset;
  // Several replications can share one reference position: with a divisor of 10, replication 37
  // gives 3. A divisor of 0 or less leaves the number unchanged.
  return aps->replication_divisor > 0 ? replication / aps->replication_divisor : replication;
}

// Sets the bits of the price-argument factors and arrays for which `differs` holds.
template <class F>
void mark_items(RSKCON* con, unsigned char* mask, F&& differs) {
  for (VariableListNode* n = con->lists.risk_factors.head; n; n = n->next) {
    const RSKVAR* v = n->var;
    if (v->price_arg && v->data_type != kTypeArray && differs(v, false))
      flag(con, mask, v->change_bit);
  }
  for (VariableListNode* n = con->lists.arrays.head; n; n = n->next) {
    const RSKVAR* a = n->var;
    // The second argument of differs tells arrays from single factors, so the caller knows whether
    // to look through elements.
    if (a->price_arg && !a->array_flag && array_element_count(a) > 0 && differs(a, true))
      flag(con, mask, a->change_bit);
  }
}

// The unconditional mask of a state (repricing false) compares the state's row with the
// replication's reference row and takes the items changed in the current state; the repricing
// mask compares the state's row for replication 0 with its row for the replication.
int fill_state_mask(RSKCON* con, AnalysisProcessing* aps, bool repricing, std::int64_t state,
                    std::int64_t replication, std::int64_t time) {
  // A null aps yields null masks and returns 1 below, before aps is read.
  bool done = false;
  unsigned char* masks = !aps ? nullptr : repricing ? aps->rep_masks : aps->uncond_masks;
  unsigned char* mask = state_mask(con, masks, state, &done);
  if (!mask) return 1;
  if (done) return 0;
  const std::int64_t w = aps->row_step;
  const std::int64_t offset = reference_position(aps, replication) * w;
  // With base_row 0, row_step 4, step_count 10, state 2 and time 3, row is 2 * 4 * 10 + 3 = 83.
  // Reference position 5 gives offset 20, so the unconditional mask compares rows 23 and 103, the
  // repricing mask rows 83 and 103.
  const std::int64_t row = aps->base_row + state * w * aps->step_count + time;
  ActiveActions* rec = current_record(con);
  if (repricing) {
    // The items the case's states move from the base case move from one replication to the
    // next as well: an instrument that reads one of them is priced in every replication.
    mark_items(con, mask, [&](const RSKVAR* v, bool array) {
      // With offset 0 both rows are the same one, so the slots need no comparison.
      return (array ? array_changed_in(rec, v) : changed(rec, v)) ||
             (offset != 0 && slots_differ(con, v, row, row + offset));
    });
    return 0;
  }
  const std::int64_t reference = aps->base_row + offset + time;
  mark_items(con, mask, [&](const RSKVAR* v, bool array) {
    return (array ? array_changed_in(rec, v) : changed(rec, v)) ||
           slots_differ(con, v, reference, row + offset);
  });
  return 0;
}

}  // namespace

int change_masks_meet(int run_all, const std::uint32_t* dependency_mask,
                      const std::uint32_t* change_mask, int words) {
  // run_all is tested first, so it gives 1 even when a mask is missing. Otherwise a missing mask
  // counts as no shared bit.
  if (run_all) return 1;
  if (!dependency_mask || !change_mask) return 0;
  for (int i = 0; i < words; ++i)
    if (dependency_mask[i] & change_mask[i]) return 1;
  return 0;
}

int rskrsvc(const RSKEXEC* exec, const std::uint32_t* dependency_mask,
            const std::uint32_t* change_mask, int words) {
  return change_masks_meet(exec && exec->run_all, dependency_mask, change_mask, words);
}

int rskrsvx(RSKCON* con, int base, int trace) {
  if (!con->exec) return 0;
  // The list must come before the mask, which reads the action statuses. The mask is built even if
  // the list fails; the failure is still returned.
  int rc = buildlist(con, base, trace);
  setup_changemask(con);
  return rc;
}

// Prepares the base case: factors with data get a nonzero shift and so count as changed, the base
// list is filled with every action active, and the resulting bitmap is kept for state_mask to copy
// into state 0. The shifts stay set on return; rskrsvz clears them.
int rskrsvb(RSKCON* con) {
  RSKEXEC* x = con->exec;
  RunResolution* r = run_resolution(con);
  if (!x || !r) return 1;
  for (VariableListNode* n = con->lists.risk_factors.head; n; n = n->next)
    n->var->shift = n->var->has_data ? 2.0 : 0.0;
  x->active_actions = &r->base_list;
  int rc = rskrsvx(con, 1, 1);
  // Back to the state list before returning, so that later builds do not overwrite the base list.
  x->active_actions = &r->state_list;
  if (const unsigned char* set = current_change_set(con)) {
    if (!x->base_change_flags)
      x->base_change_flags =
          static_cast<unsigned char*>(working_allocate(con, x->change_flag_bytes));
    if (x->base_change_flags) std::memcpy(x->base_change_flags, set, x->change_flag_bytes);
  }
  return rc;
}

int rskrsvv(RSKCON* con, RSKVAR* var) { return var && changed(current_record(con), var) ? 1 : 0; }

// Walks the rate's chain up to the first empty entry or kFxChainMax. The first changed member sets
// the rate's own bit and ends the search. Call it after setup_changemask, which would wipe that
// bit.
int rskrsvf(RSKCON* con, RSKFX* rate) {
  if (!rate) return 0;
  ActiveActions* rec = current_record(con);
  for (int i = 0; i < kFxChainMax && rate->rates[i]; ++i) {
    if (!changed(rec, rate->rates[i])) continue;
    if (unsigned char* set = current_change_set(con)) flag(con, set, rate->change_bit);
    return 1;
  }
  return 0;
}

// Resets the change values so that the next state starts without those of the last one.
void rskrsvz(RSKCON* con) {
  for (VariableListNode* n = con->lists.risk_factors.head; n; n = n->next) n->var->shift = 0;
}

void check_system_var_in_ms(RSKVAR* var, unsigned char* flags) {
  if (var && flags && var->price_arg && var->in_states && var->change_bit >= 0)
    set_change_bit(flags, var->change_bit);
}

// Returns 0 when the mask is filled and 1 when there is no mask to fill; set_rep_changemask does
// the same for the repricing masks.
int set_uncond_changemask(RSKCON* con, AnalysisProcessing* aps, std::int64_t state,
                          std::int64_t replication, std::int64_t time) {
  return fill_state_mask(con, aps, false, state, replication, time);
}

int set_rep_changemask(RSKCON* con, AnalysisProcessing* aps, std::int64_t state,
                       std::int64_t replication, std::int64_t time) {
  return fill_state_mask(con, aps, true, state, replication, time);
}

}  // namespace qor
