// The market-state buffer: completing a state (transformations, arrays, header, exchange
// rates with their bad-rate reports, lagged values), its change flags against the base case,
// storing it as a block, reading blocks back by state number, and the debugging printers.
#include "engine/market_state_buffer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "engine/higher_routines.h"
#include "engine/output_routines.h"
#include "records/output_dataset.h"
#include "records/actions.h"
#include "records/change_masks.h"
#include "records/program_blocks.h"
#include "engine/analysis_kinds.h"
#include "engine/arrays.h"
#include "engine/context_blocks.h"
#include "engine/lag_values.h"
#include "engine/print_line.h"
#include "engine/analysis_run_layout.h"
#include "engine/rskcon.h"
#include "engine/variables.h"
#include "host/log.h"
#include "host/missing.h"
#include "records/execution_block.h"

namespace qor {
namespace {

constexpr int kBadIndexReports = 10;
constexpr std::size_t kNumberedHeader = offsetof(MarketStateHeader, analysis);
constexpr int kBadRateReports = 40;
constexpr double kSmallestRate = 1e-9;
constexpr double kLargestRate = 1e9;
constexpr std::int64_t kPrintedBlocks = 201;
constexpr int kPrintedNames = 200;

// The system variables whose change flags follow their presence in the market states.
constexpr SystemVariable kStateSystemVariables[] = {kSysBaseCase, kSysSimulationReplication,
                                                    kSysSimulationTime, kSysSimulationHorizon,
                                                    kSysSimulationCase};

bool blank(const RSKNAME& name) {
  for (int i = 0; i < name.length; ++i)
    if (name.text[i] != ' ') return false;
  return true;
}

// A stored number as an index: the truncated value less offset, or -1 when it is missing or
// does not fit.
std::int64_t stored_index(double value, int offset, std::int64_t largest) {
  if (std::isnan(value)) return -1;
  double whole = std::trunc(value) - offset;
  return whole < -1 || whole > static_cast<double>(largest) ? -1 : static_cast<std::int64_t>(whole);
}

// A shift indicator truncated to an integer (0 when it is missing or out of range).
int truncated(double value) {
  return std::isnan(value) || std::fabs(value) > 2e9 ? 0 : static_cast<int>(value);
}

const RSKNAME* analysis_name(const MarketStateHeader* h) {
  return h->analysis ? &h->analysis->name : nullptr;
}

// The risk factor of a stored name (trailing blanks dropped), or null.
RSKVAR* factor_named(RSKCON* con, const RSKNAME& name) {
  int length = name.length;
  while (length > 0 && name.text[length - 1] == ' ') --length;
  NameHead n{0, static_cast<std::uint16_t>(length), const_cast<char*>(name.text)};
  VariableListNode* node = rskvf(con, &n);
  return node ? node->var : nullptr;
}

bool variable_changed(const RSKVAR* v) {
  if (!v->value || !v->copy) return false;
  if (v->data_type == kTypePtr) {
    void* now = nullptr;
    void* base = nullptr;
    std::memcpy(&now, v->value, sizeof now);
    std::memcpy(&base, v->copy, sizeof base);
    return now != base;
  }
  return state_value_changed(*static_cast<const double*>(v->value),
                             *static_cast<const double*>(v->copy));
}

bool array_changed(const RSKVAR* a) {
  const auto* now = static_cast<const double*>(a->value);
  const auto* base = static_cast<const double*>(a->copy);
  if (!now || !base) return false;
  for (int i = 0; i < a->points; ++i)
    if (state_value_changed(now[i], base[i])) return true;
  return false;
}

// The base-case value of a rate: the double at its offset in the base-case area.
const double* base_rate(const RSKEXEC* x, const RSKFX* e) {
  if (!x->base_area || e->block_offset < static_cast<std::int32_t>(sizeof(MarketStateHeader)) ||
      e->block_offset + static_cast<std::int64_t>(sizeof(double)) > x->area_size)
    return nullptr;
  return reinterpret_cast<const double*>(x->base_area + e->block_offset);
}

const RSKCUR* currency_at(RSKCON* con, int index) {
  const CurrencyTable& t = con->market->currencies;
  return index >= 0 && index < t.count ? &t.entries[index] : nullptr;
}

// Reports a bad rate: only while at most one state is completed, once per entry and for the
// first 40 bad rates, the 40th followed by the end of the reports.
void report_bad_rate(RSKCON* con, RSKFX* e, bool absent, double value) {
  RSKEXEC* x = con->exec;
  if (x->states_completed > 1 || e->reported || x->bad_rates > kBadRateReports) return;
  const RSKCUR* second = currency_at(con, e->second);
  const RSKCUR* first = currency_at(con, e->first);
  xpmlog(598, absent ? 1714 : 1715, second ? 3 : 0, second ? second->code : "", first ? 3 : 0,
         first ? first->code : "", value);
  e->reported = 1;
  if (x->bad_rates == kBadRateReports) xpmlog(598, 1716, kBadRateReports);
}

// Flags the rates whose sources changed and computes every rate of the state; a rate that is
// missing or outside [1e-9, 1e9] becomes missing.
void evaluate_rates(RSKCON* con) {
  RSKEXEC* x = con->exec;
  for (RSKFX* e = x->rates_head; e; e = e->run_link) {
    higher.rskrsvf(con, e);
    double value = missing_value();
    (void)rskfxv(con, e, &value);  // a rate that cannot be had stays missing, reported below
    bool absent = std::isnan(value);
    if (absent || value < kSmallestRate || value > kLargestRate) {
      ++x->bad_rates;
      report_bad_rate(con, e, absent, value);
      value = missing_value();
    }
    if (e->value_cell) *e->value_cell = value;
  }
}

// Copies the header template into the header of the current-state area.
// The block's own header area has room for the first two words only: the check value and
// the state's number, which the price observations of the state read back (rskmkti).
void write_header(RSKEXEC* x) {
  x->header_template.check = x->check_value;
  if (x->header) {
    *x->header = x->header_template;
  } else if (x->current_area && x->header_length >= static_cast<int>(kNumberedHeader)) {
    std::memcpy(x->current_area, &x->header_template, kNumberedHeader);
  }
}

// Keeps the completed state: its change flags and its block at the store slot. False when
// the slot lies outside the buffer.
bool keep_state(RSKCON* con) {
  RSKEXEC* x = con->exec;
  if (!x->state_vectors || x->store_slot < 0 || x->store_slot >= x->state_count ||
      !x->current_area || x->area_size <= 0) {
    xebug("rskmktu: store slot %li is outside the market state buffer.",
          static_cast<long>(x->store_slot));
    return false;
  }
  set_change_flags(con);
  if (unsigned char* set = current_change_set(con); set && x->saved_change_flags)
    std::memcpy(x->saved_change_flags, set, x->change_flag_bytes);
  unsigned char* block = x->state_vectors + x->store_slot * x->area_size;
  std::memcpy(block, x->current_area, static_cast<std::size_t>(x->area_size));
  return true;
}

void write_outputs(RSKCON* con) {
  RSKEXEC* x = con->exec;
  if (x->outputs[0] && x->outputs[0]->open) higher.rskput(con, x->outputs[0]);
  if (con->analysis && con->analysis->write_states && x->outputs[1] && x->outputs[1]->open)
    higher.rskput(con, x->outputs[1]);
}

}  // namespace

unsigned char* current_change_set(RSKCON* con) {
  RSKEXEC* x = con->exec;
  return x && x->change_flags && x->change_flag_bytes > 0 ? x->change_flags + x->change_flag_bytes
                                                          : nullptr;
}

bool change_bit_in_range(RSKCON* con, int bit) {
  return con->exec && bit >= 0 && bit < 8 * con->exec->change_flag_bytes;
}

bool state_value_changed(double current, double base) {
  bool a = is_missing(current), b = is_missing(base);
  if (a || b) return a != b;
  return current != base;
}

void* rskmkti(RSKCON* con, std::int64_t state) {
  RSKEXEC* x = con->exec;
  if (!x) return nullptr;
  if (state == -1) return x->base_area;
  if (state < 0 || state >= x->states_completed || state >= x->state_count || !x->state_vectors) {
    if (x->bad_indexes++ < kBadIndexReports)
      xebug("rskmkti: state number %i not in buffer.", static_cast<int>(state));
    return nullptr;
  }
  return x->state_vectors + state * x->area_size;
}

std::int64_t recorded_state_number(RSKCON* con, std::int64_t slot) {
  RSKEXEC* x = con ? con->exec : nullptr;
  if (slot < 0) return -1;
  if (!x || !x->state_vectors || slot >= x->states_completed || slot >= x->state_count ||
      x->area_size < x->header_length)
    return slot;
  if (x->header_length < static_cast<int>(kNumberedHeader)) return slot;
  return block_state_number(x->state_vectors + slot * x->area_size);
}

std::int64_t block_state_number(const unsigned char* block) {
  std::int64_t number = 0;
  std::memcpy(&number, block + offsetof(MarketStateHeader, state), sizeof number);
  return number;
}

int rskmktu(RSKCON* con, int reuse) {
  RSKEXEC* x = con->exec;
  if (!x) return 1;
  // A generated state carries its number in the run's numbering, which a run part shares
  // with the other parts (its blocks hold only its own share of the states).
  x->header_template.state =
      x->layout && !x->states_read_back ? x->layout->run_states : x->states_completed;
  bool resolve = reuse == 0 || x->force_resolution != 0;
  if (!x->states_read_back) {
    if (x->date_cell) *x->date_cell = x->state_date;
    if (resolve && higher.rskrsvx(con, 0, 0) != 0) return 1;
    if (rskmktx(con) != 0) return 1;
    if (rsklagu(con) != 0) return 1;
  } else {
    if (resolve && higher.rskrsvx(con, 0, 0) != 0) return 1;
    if (x->date_cell) x->state_date = *x->date_cell;
    rskmktx1(con);
  }
  if (x->states_kept && !keep_state(con)) return 1;
  ++x->states_completed;
  ++x->store_slot;
  write_outputs(con);
  return 0;
}

int rskmktx(RSKCON* con) {
  RSKEXEC* x = con->exec;
  if (!x) return 2;
  if (const ActiveActions* a = x->active_actions; a && a->actions && a->activity)
    for (int i = 0; i < a->count; ++i)
      if (a->activity[i] == 1 && a->actions[i]) higher.rskmact(con, a->actions[i], kBlockMain, 1, 0);
  int result = higher.rskrcmp(con, nullptr, static_cast<int>(x->store_slot), nullptr);
  higher.rskmact(con, nullptr, kBlockMain, 0, 0);
  // An array without elements is reported by the copy (an internal error) and left as it is.
  for (VariableListNode* n = con->lists.arrays.head; n; n = n->next) (void)rskaryl(con, n->var);
  write_header(x);
  evaluate_rates(con);
  return result;
}

void rskmktx1(RSKCON* con) {
  RSKEXEC* x = con->exec;
  if (!x) return;
  MarketStateHeader& h = x->header_template;
  const StoredStateHeader& s = x->stored;
  h.check = x->check_value;
  h.state = stored_index(s.state, 1, INT64_MAX / 2);
  h.analysis_number = x->stored_analysis;
  h.item = stored_index(s.item, 1, INT64_MAX / 2);
  h.simulation2 = static_cast<std::int32_t>(stored_index(s.simulation[1], 1, INT32_MAX));
  h.simulation1 = static_cast<std::int16_t>(stored_index(s.simulation[0], 0, INT16_MAX));
  h.simulation3 = static_cast<std::int16_t>(stored_index(s.simulation[2], 1, INT16_MAX));
  h.factor1 = h.factor2 = nullptr;
  if (!blank(s.names[0])) {
    h.factor1 = factor_named(con, s.names[0]);
    if (!blank(s.names[1])) h.factor2 = factor_named(con, s.names[1]);
  }
  if (x->analysis_counter != x->stored_analysis) ++x->analysis_counter;
  write_header(x);
  evaluate_rates(con);
}

void set_change_flags(RSKCON* con) {
  unsigned char* set = current_change_set(con);
  if (!set) return;
  RSKEXEC* x = con->exec;
  std::memset(set, 0, x->change_flag_bytes);
  auto flag = [&](int bit) {
    if (change_bit_in_range(con, bit)) set_change_bit(set, bit);
  };
  for (VariableListNode* n = con->lists.risk_factors.head; n; n = n->next) {
    const RSKVAR* v = n->var;
    if (v->change_bit >= 0 && v->in_states && v->data_type != kTypeArray && variable_changed(v))
      flag(v->change_bit);
  }
  for (VariableListNode* n = con->lists.arrays.head; n; n = n->next) {
    const RSKVAR* a = n->var;
    if (a->change_bit >= 0 && a->in_states && array_changed(a)) flag(a->change_bit);
  }
  for (SystemVariable slot : kStateSystemVariables) {
    RSKVAR* v = con->system_vars[slot];
    if (v && change_bit_in_range(con, v->change_bit)) higher.check_system_var_in_ms(v, set);
  }
  for (RSKFX* e = x->rates_head; e; e = e->run_link) {
    const double* base = base_rate(x, e);
    if (e->value_cell && base && state_value_changed(*e->value_cell, *base)) flag(e->change_bit);
  }
}

void print_block(RSKCON* con, std::int64_t first, std::int64_t count) {
  RSKEXEC* x = con->exec;
  if (!x || !x->state_vectors ||
      x->area_size < static_cast<std::int64_t>(sizeof(MarketStateHeader)))
    return;
  std::int64_t n = std::min(count, kPrintedBlocks);
  for (std::int64_t i = 0; i < n; ++i) {
    std::int64_t state = first + i;
    if (state < 0 || state >= x->state_count) break;
    const auto* h =
        reinterpret_cast<const MarketStateHeader*>(x->state_vectors + state * x->area_size);
    if (h->check != x->check_value) {
      xebug("rskmkt: print_block: bad check value at %i.", static_cast<int>(state));
      continue;
    }
    if (h->state != state)
      xebug("rskmkt: print_block: %i != %i.", static_cast<int>(state), static_cast<int>(h->state));
    const RSKNAME* name = analysis_name(h);
    PrintLine line;
    line.add("%13t State=%4i Anal=%2i ", static_cast<int>(state), h->analysis_number);
    line.add("Analysis=\"%*s\" ", name ? name->length : 0, name ? name->text : "");
    line.add("Item=%2i ", static_cast<int>(h->item));
    if (h->factor1) line.add("Name1=\"%*s\" ", h->factor1->name.length, h->factor1->name.text);
    if (h->factor2) line.add("Name2=\"%*s\" ", h->factor2->name.length, h->factor2->name.text);
    line.add("Sim=(%i,%i,%i) ", h->simulation1, h->simulation2, h->simulation3);
    line.flush();
  }
}

void print_change_flags(RSKCON* con, int m) {
  RSKEXEC* x = con->exec;
  const MarketStateHeader* h = x ? x->header : nullptr;
  if (!h) return;
  const RSKNAME* name = analysis_name(h);
  PrintLine line;
  line.add("   Mkt State %3li. %2i.", static_cast<long>(h->state), m);
  line.add("  Analysis %2i:%2i %m\"%*s\".", h->analysis_number, static_cast<int>(h->item),
           name ? name->length : 0, name ? name->text : "");
  if (h->factor1 && h->factor1->name.length)
    line.add(" RF1=\"%*s\"", h->factor1->name.length, h->factor1->name.text);
  if (h->factor2 && h->factor2->name.length)
    line.add(" RF2=\"%*s\"", h->factor2->name.length, h->factor2->name.text);
  line.add(" Changed Variables: ");
  const unsigned char* set = current_change_set(con);
  auto flagged = [&](int bit) {
    return set && change_bit_in_range(con, bit) && change_bit(set, bit);
  };
  int names = 0;
  for (RSKFX* e = x->rates_head; e && names < kPrintedNames; e = e->run_link) {
    if (!flagged(e->change_bit)) continue;
    line.add("%*s ", e->name.length, e->name.text);
    ++names;
  }
  for (VariableListNode* n = con->lists.risk_factors.head; n && names < kPrintedNames;
       n = n->next) {
    const RSKVAR* v = n->var;
    if (v->change_bit < 0) continue;
    int shift = truncated(v->shift);
    if (flagged(v->change_bit))
      line.add("%*s(%i) ", v->name.length, v->name.text, shift);
    else if (shift != 0)
      line.add("NOT_FLAGGED:%*s ", v->name.length, v->name.text);
    else
      continue;
    ++names;
  }
  line.flush();
}

}  // namespace qor
