// The run-part instrument range of a pricing pass and the same-instrument cache: the last
// instrument priced is kept so that an identical next one takes over its prices, and the
// pricing of the current instrument's states, priced or taken over.
#include "run/driver/pricing_phase.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "analysis/instrument_statistics.h"
#include "analysis/simulation_kernel.h"
#include "engine/output_routines.h"
#include "records/analysis_record.h"
#include "records/actions.h"
#include "engine/cross_classes.h"
#include "engine/instrument_types.h"
#include "engine/projects.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "credit/counterparty_scoring.h"
#include "credit/mitigation_pass.h"
#include "credit/mitigation_run.h"
#include "credit/scoring_pass.h"
#include "engine/variables.h"
#include "host/log.h"
#include "host/missing.h"
#include "results/aggregation.h"
#include "results/generated_views.h"
#include "results/output_datasets.h"
#include "results/read_values.h"
#include "run/driver/action_runner.h"
#include "working/cashflows.h"
#include "records/execution_block.h"
#include "run/pricing/instrument_dependencies.h"
#include "run/pricing/method_faults.h"
#include "run/driver/mitigation_pass.h"
#include "run/driver/phase_dispatch.h"
#include "run/driver/pricing_phase_parts.h"
#include "run/driver/run_driver.h"
#include "run/portfolio/portfolio_access.h"
#include "run/pricing/pricing_execution.h"
#include "run/pricing/pricing_workers.h"
#include "working/processing_structure.h"
#include "records/rskcmp.h"
#include "records/run_options.h"
#include "working/working_memory.h"

namespace qor {

using namespace pricing_phase_parts;

namespace {

// A character variable's value into a 256-byte field, blank padded; all blanks without one.
void text_into(const RSKVAR* v, char* field) {
  // Blank padding to the full 256 bytes lets same_instru compare two fields with one memcmp
  // whatever their lengths. A missing variable gives the same field as a blank value, and text
  // past 256 bytes is cut off.
  std::memset(field, ' ', 256);
  if (!v || !v->value) return;
  int n = std::min(value_size(v), 256);
  std::memcpy(field, v->value, static_cast<std::size_t>(n));
}

// Two missing numbers count as equal, so types that both lack a collateral or a maturity date
// still match. A missing number never matches a present one.
bool same_number(double a, double b) {
  if (is_missing(a) || is_missing(b)) return is_missing(a) && is_missing(b);
  return a == b;
}

// The variables of the type whose values pricing reads from the instrument.
template <class Each>
void for_each_priced_input(const RSKCLS* type, Each&& each) {
  // Storing and comparing both rely on this one filter and on list order. A change to either must
  // hold for cache_instru's two walks and for same_instru alike, or the offsets no longer line up.
  for (VariableListNode* n = type->members_head; n; n = n->next) {
    RSKVAR* v = n->var;
    if (v && v->used_price && v->value) each(v);
  }
}

// The type has entries of its own that the cache does not keep: arrays or cash flows.
bool has_own_entries(const RSKCLS* type) {
  // value_size gives 8 bytes for anything that is not character data, so the byte comparison could
  // not see a change in an array's elements. Such types are therefore never matched.
  if (type->cash_flows || type->quadratic) return true;
  for (VariableListNode* n = type->members_head; n; n = n->next)
    if (n->var && n->var->data_type == kTypeArray) return true;
  return false;
}

// The position of the instrument whose prices the pricing records now hold.
void remember_position(RSKEXEC* x) {
  BaseCaseFields& b = x->base_pricing;
  b.cached_quantity = x->setup.position.quantity;
  b.cached_short = x->setup.position.short_flag;
  b.cached_sign = x->setup.position.sign;
}

}  // namespace

// ---- Run-part instrument range ----

RunPartRange run_part_range(double in_file, int part, int parts) {
  // Neighbouring parts meet without gap or overlap because both bounds truncate the same quotient.
  // With 10 instruments in 3 parts the ranges are 1-3, 4-6 and 7-10. With 2 instruments in 3
  // parts, part 1 gets first 1 and last 0, an empty range.
  RunPartRange r{};
  if (parts > 1 && part >= 1) {
    r.restricted = 1;
    const double k = part, n = parts;
    r.first = static_cast<std::int64_t>(std::trunc((k - 1) * in_file / n + 1));
    r.last = static_cast<std::int64_t>(std::trunc(std::min(k * in_file / n, in_file)));
    r.part = part;
    r.parts = parts;
  } else {
    // A part number below 1 also lands here and gives the whole file, with restricted, part and
    // parts left at zero.
    r.first = 1;
    r.last = static_cast<std::int64_t>(std::trunc(in_file));
  }
  r.before_first = r.first - 1;
  return r;
}

// Sets the instrument range of the pass on both the pricing pass and the portfolio handle. A part
// given in the run options wins over the entry's current part, and without either the range is the
// whole file. Without a portfolio the count is 0 and the range is empty (1 to 0).
void reset_positions(RSKEXEC* x, PortfolioEntry* entry) {
  RSKTRA* h = x->run.portfolio;
  const double in_file = h ? h->instruments : 0;
  RunOptionsRecord* options = options_record(x);
  RunPartRange r{};
  if (options && options->portfolio_parts > 1)
    r = run_part_range(in_file, options->portfolio_part, options->portfolio_parts);
  else if (entry && entry->portfolio_parts > 1)
    r = run_part_range(in_file, entry->current_part, entry->portfolio_parts);
  else
    r = run_part_range(in_file, 1, 1);
  if (x->pricing) x->pricing->range = r;
  if (h) {
    h->run_part = r.restricted;
    h->first = r.first;
    h->last = r.last;
    h->part = r.part;
    h->parts = r.parts;
  }
}

// ---- The same-instrument cache ----

int same_instru(RSKCON* con) {
  // Gives 1 only when the current instrument may take over the cached prices. The cheap identity
  // checks come first and the byte comparison of the inputs last. Quantity, short flag and sign
  // are not checked as such, since a takeover applies the new position to the cached raw outputs.
  RSKEXEC* x = con->exec;
  PricingPass* p = x->pricing;
  RSKCLS* type = x->current_type;
  if (!p || !type) return 0;
  PricingCache& c = p->cache;
  char name[32];
  type_name_into(type, name);
  if (std::memcmp(name, c.type_name, 32) != 0 || !c.base_priced || has_own_entries(type))
    return 0;
  char field[256];
  const RSKPRJ* project = run_project(con);
  // The credit identifiers count only when the run uses them: two instruments of different netting
  // sets still match in a project without netting.
  if (counterparty_loaded(con) && type->counterparty_id) {
    text_into(type->counterparty_id, field);
    if (std::memcmp(field, c.counterparty_id, 256) != 0) return 0;
  }
  if (project && project->netting && type->netting_set_id) {
    text_into(type->netting_set_id, field);
    if (std::memcmp(field, c.netting_set_id, 256) != 0) return 0;
  }
  if (project && project->al_type && type->al_type) {
    text_into(type->al_type, field);
    if (std::memcmp(field, c.al_type, 256) != 0) return 0;
  }
  if (!same_number(number_of(type->collateral), c.collateral) ||
      !same_number(number_of(type->maturity_date), c.maturity_date))
    return 0;
  if (type->currency) {
    text_into(type->currency, field);
    if (std::memcmp(field, c.currency, 256) != 0) return 0;
  } else if (c.currency[0] != ' ') {
    return 0;
  }
  // Every input of pricing, byte for byte, in the order the cache stored them.
  std::int32_t at = 0, index = 0;
  bool same = true;
  for_each_priced_input(type, [&](RSKVAR* v) {
    if (!same) return;
    const int n = value_size(v);
    // The address must match as well as the bytes, so the value has to come from the same variable
    // storage. The index and length tests come first because they keep the reads inside the cached
    // blocks.
    if (index >= c.source_count || c.sources[index] != v->value || at + n > c.values_length ||
        std::memcmp(c.values + at, v->value, static_cast<std::size_t>(n)) != 0)
      same = false;
    at += n;
    ++index;
  });
  // Both totals must be used up, otherwise an instrument with fewer inputs than the cached one
  // would match on its leading part.
  return same && index == c.source_count && at == c.values_length ? 1 : 0;
}

// Stores the current instrument as the one later instruments are compared with. It runs before the
// states are priced, so the caller must see to it that the records then receive this instrument's
// prices.
void cache_instru(RSKCON* con) {
  remember_position(con->exec);
  RSKEXEC* x = con->exec;
  PricingPass* p = x->pricing;
  RSKCLS* type = x->current_type;
  if (!p || !type) return;
  PricingCache& c = p->cache;
  // Running out of memory below returns with this still 0, so same_instru cannot match a
  // half-written entry.
  c.base_priced = 0;  // until the whole instrument is stored
  type_name_into(type, c.type_name);
  text_into(counterparty_loaded(con) ? type->counterparty_id : nullptr, c.counterparty_id);
  text_into(type->netting_set_id, c.netting_set_id);
  text_into(type->al_type, c.al_type);
  text_into(type->currency, c.currency);
  c.collateral = number_of(type->collateral);
  c.maturity_date = number_of(type->maturity_date);
  c.dates[0] = x->base_date_value;
  c.dates[1] = x->date_value;
  c.dates[2] = x->base_date;
  c.dates[3] = x->state_date;
  // A first walk only measures, so both blocks are large enough before the second walk copies into
  // them.
  std::int32_t length = 0, count = 0;
  for_each_priced_input(type, [&](RSKVAR* v) {
    length += value_size(v);
    ++count;
  });
  void* values = c.values;
  void* sources = c.sources;
  // grow counts in bytes while the cache keeps a count of pointers, hence the conversion here and
  // back. From an empty cache, 3 eight-byte pointers need 24 bytes, grow's minimum makes that 256,
  // and the capacity becomes 32.
  std::int32_t source_bytes = c.source_capacity * static_cast<std::int32_t>(sizeof(void*));
  if (!grow(con, &values, &c.values_capacity, length, "instrument cache values") ||
      !grow(con, &sources, &source_bytes, count * static_cast<std::int32_t>(sizeof(void*)),
            "instrument cache pointers")) {
    x->failure = 1;
    return;
  }
  c.values = static_cast<unsigned char*>(values);
  c.sources = static_cast<const void**>(sources);
  c.source_capacity = source_bytes / static_cast<std::int32_t>(sizeof(void*));
  std::int32_t at = 0, index = 0;
  for_each_priced_input(type, [&](RSKVAR* v) {
    const int n = value_size(v);
    std::memcpy(c.values + at, v->value, static_cast<std::size_t>(n));
    c.sources[index++] = v->value;
    at += n;
  });
  c.values_length = length;
  c.source_count = count;
  c.base_priced = 1;
}

// Takes over the cached prices for the current instrument: post-processing runs again for each
// worker block in use, then rskex2, without pricing the states anew.
void cache_rskexec(RSKCON* con) {
  RSKEXEC* x = con->exec;
  if (failed(con)) return;
  PricingPass* p = x->pricing;
  RSKTRA* h = x->run.portfolio;
  if (con->debug && h && h->presented < 50) xpslog("Debug note: cache_rskexec entered.");
  // The raw outputs of the cached instrument are still in the slices: post-processing applies
  // this instrument's position to them.
  // In cache mode the position factors are relative to the instrument whose prices the
  // records hold.
  BaseCaseFields& b = x->base_pricing;
  b.cache_mode = 1;
  const int workers = x->worker_blocks ? std::max(x->workers_in_use, 1) : 0;
  for (int w = 0; w < workers; ++w) rsktdPP(con, &x->worker_blocks[w]);
  std::int64_t slots = std::max<std::int64_t>(x->priced_states, 0);
  x->run.states_taken_over += slots;
  if (p) ++p->cache_takeovers;
  x->failure = rskex2(con) != 0 ? 1 : 0;
  b.cache_mode = 0;
  // This must follow the post-processing, which still needs the previous position. For identical
  // instruments with quantities 100, 200 and 50 in a row, the third finds 200 as the cached
  // quantity, not 100.
  remember_position(x);
  if (p) {
    p->cache.dates[0] = x->base_date_value;
    p->cache.dates[1] = x->date_value;
  }
}

// Gives 1 when the run has failed, else 0. A missing position or a run without states is no
// failure and prices nothing.
int price_states(RSKCON* con, int same) {
  RSKEXEC* x = con->exec;
  PricingPass* p = x->pricing;
  if (x->setup.position.missing || x->priced_states <= 0) return 0;
  // Only fresh pricing clears the status bytes; a takeover keeps those of the instrument whose
  // prices it reuses.
  if (!same && x->status_bytes)
    std::memset(x->status_bytes, 0, static_cast<std::size_t>(x->priced_states));
  if (p) p->same = same ? 1 : 0;
  if (same)
    cache_rskexec(con);
  else if (rskexec(con) != 0 && !failed(con))
    x->failure = 1;
  // A nonzero code from rskexec has been turned into the run's failure flag by now, so this one
  // test covers both branches.
  if (failed(con)) return 1;
  if (p) p->same = 0;
  return 0;
}

}  // namespace qor
