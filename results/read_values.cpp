// Reading stored prices back: the readers of the position and value data sets of every
// analysis part of a price input, and the reading of one instrument's base case and states
// into the run's value table, checked against the portfolio's order and identity.
#include "results/read_values.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/analysis_kinds.h"
#include "engine/analysis_run_layout.h"
#include "engine/instrument_types.h"
#include "engine/names.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "host/dataset.h"
#include "host/log.h"
#include "host/missing.h"
#include "records/analysis_record.h"
#include "records/execution_block.h"
#include "results/aggregation.h"
#include "results/output_datasets.h"

namespace qor {
namespace {

int part_count(const PriceInput* input) {
  return input->analysis_parts > 1 ? input->analysis_parts : 1;
}

int trimmed(const char* text, int room) {
  int n = 0;
  while (n < room && text[n]) ++n;
  while (n > 0 && text[n - 1] == ' ') --n;
  return n;
}

double* cell(unsigned char* row, int offset) { return reinterpret_cast<double*>(row + offset); }

// Opens member of the input's library for reading; 0, or 1 after the host's text.
int open_reader(StoredPriceReader* r, const char* libref, const std::string& member) {
  *r = StoredPriceReader{};
  std::snprintf(r->member, sizeof r->member, "%.*s", 32, member.c_str());
  r->member_length = static_cast<int>(std::strlen(r->member));
  XOOPENREQ request;
  std::memset(&request, 0, sizeof request);
  std::memcpy(request.libref, libref, 8);
  std::memcpy(request.member, r->member, r->member_length);
  request.member_length = r->member_length;
  std::memset(request.memtype, ' ', sizeof request.memtype);
  request.mode = kXoModeInput;
  int rc = xoopen(&r->dataset, &request);
  if (rc != 0 || !r->dataset) {
    xprrlog(rc);
    r->dataset = nullptr;
    return 1;
  }
  return 0;
}

// Binding of one reader: every column of interest is looked up and bound to its storage.
class Binding {
 public:
  explicit Binding(StoredPriceReader* r) : r_(r) {
    rc_ = xvallvr(r->dataset, &count_);
    if (rc_ == 0) rc_ = xvgeti(r->dataset, count_, &r->selection);
  }
  // Binds a column that must exist; false (with the failure kept) when it does not.
  bool require(const char* name, int length, void* dest, int width) {
    if (rc_ != 0) return false;
    int number = 0;
    rc_ = xvfind(r_->dataset, name, length, &number, 0);
    if (rc_ == 0 && (number < 1 || number > count_)) rc_ = kXoNoSuchVariable;
    if (rc_ != 0) {
      missing_.assign(name, length < 0 ? std::strlen(name) : static_cast<std::size_t>(length));
      return false;
    }
    rc_ = xvgetd(r_->selection, number, 0, dest, width);
    return rc_ == 0;
  }
  // Binds a column when the data set has it.
  void optional(const char* name, int length, void* dest, int width) {
    int number = 0;
    if (rc_ == 0 && xvfind(r_->dataset, name, length, &number, 0) == 0)
      rc_ = xvgetd(r_->selection, number, 0, dest, width);
  }
  int end() {
    if (rc_ == 0) rc_ = xvgete(r_->selection);
    return rc_;
  }
  // The column a failed require looked for; empty when none failed.
  const std::string& missing() const { return missing_; }

 private:
  StoredPriceReader* r_;
  int count_ = 0;
  int rc_ = 0;
  std::string missing_;
};

// A failed set-up: the column that is not in the member (203/51) or the host's text for its
// code, the run's failure flag, 1.
int setup_failed(PriceInput* input, int rc, const Binding& b, const StoredPriceReader& r) {
  if (!b.missing().empty()) {
    std::string libref(input->libref, static_cast<std::size_t>(trimmed(input->libref, 8)));
    std::string member(r.member, static_cast<std::size_t>(std::max(r.member_length, 0)));
    xpmlog(203, 51, b.missing().c_str(), libref.c_str(), member.c_str());
  } else {
    xprrlog(rc);
  }
  if (input->run) input->run->failure = 1;
  return 1;
}

int setup_allprice_p(PriceInput* input, PricePartReaders* part) {
  Binding b(&part->position);
  b.require("InstNumber", -1, &part->inst_number, 8);
  b.require("InstType", -1, part->inst_type, 32);
  b.require("InstID", -1, part->inst_id, 32);
  const RSKGRP* g = input->run->aggregation;
  for (const AggregationClassNode* n = g ? g->class_variables : nullptr; n; n = n->next) {
    if (!n->variable) continue;
    const RSKVAR* v = n->variable;
    int width = v->type_class == 1 ? 8 : n->width;
    b.require(v->name.text, v->name.length, g->key + n->key_position, width);
  }
  int rc = b.end();
  return rc == 0 ? 0 : setup_failed(input, rc, b, part->position);
}

int setup_allprice_v(PriceInput* input, PricePartReaders* part) {
  PriceReadRun* run = input->run;
  part->row = static_cast<unsigned char*>(std::calloc(1, static_cast<std::size_t>(run->row_width)));
  if (!part->row) {
    xprrlog(kXoOutOfMemory);
    run->failure = 1;
    return 1;
  }
  Binding b(&part->value);
  b.require("Value", -1, cell(part->row, run->value_offset), 8);
  b.require("StateNumber", -1, &part->state_number, 8);
  b.require("InstNumber", -1, &part->value_inst_number, 8);
  // The values keep a collateral column only where the run wrote one for collateral; an
  // instrument without collateral has its exposure formed from its value as it is read.
  if (run->current_exposure)
    b.optional("Collateral", -1, cell(part->row, run->exposure_offset), 8);
  for (int i = 0; i < run->output_count; ++i) {
    const PriceOutputEntry& e = run->outputs[i];
    if (e.excluded) continue;
    // The states' measures cannot be computed without pricing: values without them fail the
    // reading (203/51 names the column) rather than give measures of 0.
    if (e.state_measure)
      b.require(e.name, e.name_length, cell(part->row, e.offset), 8);
    else if (e.price_output)
      b.optional(e.name, e.name_length, cell(part->row, e.offset), 8);
  }
  int rc = b.end();
  return rc == 0 ? 0 : setup_failed(input, rc, b, part->value);
}

// Opens the two readers of a part on name_P and name_V and sets them up: 0, 1 or 2.
int open_part(PriceInput* input, PricePartReaders* part, const std::string& name) {
  *part = PricePartReaders{};
  if (open_reader(&part->position, input->libref, name + "_P") != 0) return 1;
  if (open_reader(&part->value, input->libref, name + "_V") != 0) return 1;
  if (setup_allprice_p(input, part) != 0) return 1;
  if (setup_allprice_v(input, part) != 0) return 2;
  return 0;
}

// Reads the next observation of a reader: 0, kXoEndOfData (the reader is marked ended) or the
// host's code.
int next_record(StoredPriceReader* r) {
  int rc = xoget(r->dataset);
  if (rc == kXoEndOfData) {
    r->ended = 1;
    return rc;
  }
  if (rc != 0) {
    xofprc(r->dataset, rc, kXoOpRead);
    return rc;
  }
  return xyvget(r->selection, 0);
}

int current_number(const PriceReadRun* run) { return run->current_instrument; }

int missing_number_message(const PriceInput* input, const StoredPriceReader* r) {
  xpmlog(598, 2852, trimmed(input->libref, 8), input->libref, r->member_length, r->member);
  return 1;
}

// The stored identity of the current instrument must be the portfolio's.
bool same_text(const char* stored, int stored_room, const char* own, int own_length) {
  int n = trimmed(stored, stored_room);
  int m = trimmed(own, own_length);
  return n == m && std::memcmp(stored, own, n) == 0;
}

int read_basecase_from_allprice_p(PriceInput* input) {
  PriceReadRun* run = input->run;
  for (int p = 0; p < part_count(input); ++p) {
    PricePartReaders* part = &input->parts[p];
    StoredPriceReader* r = &part->position;
    if (!r->held) {
      if (r->ended) return -1;
      int rc = next_record(r);
      if (rc == kXoEndOfData) return -1;
      if (rc != 0) return 1;
    }
    if (is_missing(part->inst_number)) return missing_number_message(input, r);
    double stored = part->inst_number;
    if (stored < current_number(run)) {
      xpmlog(598, 1719, r->member_length, r->member, static_cast<int>(stored),
             current_number(run));
      return 1;
    }
    if (stored > current_number(run)) {
      r->held = 1;
      return -1;
    }
    r->held = 0;
    if (!same_text(part->inst_id, 32, run->inst_id, run->inst_id_length)) {
      xpmlog(598, 1767, trimmed(part->inst_id, 32), part->inst_id,
             trimmed(run->inst_id, run->inst_id_length), run->inst_id);
      return 1;
    }
    if (!same_text(part->inst_type, 32, run->inst_type, 32)) {
      xpmlog(598, 1767, trimmed(part->inst_type, 32), part->inst_type,
             trimmed(run->inst_type, 32), run->inst_type);
      return 1;
    }
  }
  return 0;
}

int read_basecase_from_allprice_v(PriceInput* input) {
  PriceReadRun* run = input->run;
  unsigned char* base = run->rows;
  for (int p = 0; p < part_count(input); ++p) {
    PricePartReaders* part = &input->parts[p];
    StoredPriceReader* r = &part->value;
    // The reading of the previous instrument's states may hold this instrument's first record.
    if (r->held)
      r->held = 0;
    else if (next_record(r) != 0)
      return 1;
    if (run->current_exposure && !run->collateral) {
      double value = *cell(part->row, run->value_offset);
      *cell(part->row, run->exposure_offset) =
          is_missing(value) ? value : (value > 0 ? value : 0.0);
    }
    if (is_missing(part->value_inst_number)) return missing_number_message(input, r);
    if (part->value_inst_number != current_number(run)) {
      xpmlog(598, 1719, r->member_length, r->member, static_cast<int>(part->value_inst_number),
             current_number(run));
      return 1;
    }
    if (part->value_inst_number != input->parts[0].inst_number)
      xpslog("%1zmismatch between allprice_%i and allprice_1", p);
    if (is_missing(part->state_number)) return missing_number_message(input, r);
    if (part_count(input) == 1 && part->state_number != 0) {
      xpmlog(598, 1709, static_cast<int>(part->state_number), r->member_length, r->member,
             current_number(run));
      return 1;
    }
    if (p == 0) {
      std::memcpy(base, part->row, static_cast<std::size_t>(run->row_width));
    } else if (std::memcmp(base, part->row, static_cast<std::size_t>(run->row_width)) != 0) {
      xpmlog(598, 1759, current_number(run), r->member_length, r->member);
      return 1;
    }
  }
  return 0;
}

// One state's record: the parts are tried in turn from the one that supplied the last state;
// a record of a later state is held for its turn.
int read_next_obs_from_allprice_v(PriceInput* input) {
  PriceReadRun* run = input->run;
  double wanted = static_cast<double>(input->state_counter + 1);
  int n = part_count(input);
  for (int k = 0; k < n; ++k) {
    int p = (input->last_part + k) % n;
    PricePartReaders* part = &input->parts[p];
    StoredPriceReader* r = &part->value;
    for (;;) {
      if (r->held) {
        r->held = 0;
      } else {
        if (r->ended) break;
        int rc = next_record(r);
        if (rc == kXoEndOfData) break;
        if (rc != 0) return 1;
      }
      if (is_missing(part->value_inst_number) || is_missing(part->state_number))
        return missing_number_message(input, r);
      if (part->value_inst_number < current_number(run)) {
        xpmlog(598, 1768, r->member_length, r->member, static_cast<int>(part->value_inst_number),
               current_number(run));
        return 1;
      }
      if (part->value_inst_number == current_number(run) && part->state_number < wanted)
        continue;
      if (part->value_inst_number == current_number(run) && part->state_number == wanted) {
        std::memcpy(input->target_row, part->row, static_cast<std::size_t>(run->row_width));
        input->last_part = p;
        return 0;
      }
      r->held = 1;
      break;
    }
  }
  xpmlog(598, 1769, static_cast<int>(wanted), current_number(run));
  return 1;
}

// The states of one analysis in order.
int read_states(PriceInput* input, const PriceAnalysis& a) {
  PriceReadRun* run = input->run;
  for (std::int64_t i = 0; i < a.state_count; ++i) {
    std::int64_t index = a.first_state + i;
    if (index < 0 || index >= run->states) return 1;
    input->state_counter = index;
    // The record of state index s follows the two base records, as pricing lays them out.
    input->target_row = run->rows + (index + 2) * run->row_width;
    if (read_next_obs_from_allprice_v(input) != 0) return 1;
  }
  return 0;
}

// Whether an analysis kind reads states: 1 yes, 0 nothing to read, -1 a kind the reading does
// not know (reported).
int reads_states(RSKCON* con, PriceReadRun* run, const PriceAnalysis& a) {
  switch (a.kind) {
    case 2: case 3: case 4: case 5: case 10: case 12: case 6: case 7: case 8: case 9: case 15:
    case 17:
      return 1;
    case 14:
      return 0;
    case 13:
      switch (a.cash_flow_tool) {
        case 0: return 0;
        case 1: case 3: case 4: case 5: case 6: case 7: return 1;
        default:
          output_internal_error(con, "rskrun1: read_values(): unknown cashflow tool: %i.",
                                a.cash_flow_tool);
          return -1;
      }
    default:
      output_internal_error(con, "rskrun2: read_values: unknown analysis type %i", a.kind);
      run->failure = 1;
      return -1;
  }
}

// The exposure of a value: itself when 0 or more, else 0 (missing included).
double positive_part(double value) { return !is_missing(value) && value >= 0 ? value : 0.0; }

void base_exposure(PriceReadRun* run) {
  double e;
  if (run->collateral) {
    // The stored amount of a collateral is its exposure negated, as its pricing gives it.
    double amount = *cell(run->rows, run->exposure_offset);
    e = !is_missing(amount) && amount >= 0 ? -amount : -0.0;
  } else if (run->netting_present) {
    e = run->base_value[0];
  } else {
    e = positive_part(run->base_value[0]);
  }
  run->base_exposure[0] = run->base_exposure[1] = e;
}

void state_exposures(PriceReadRun* run) {
  if (run->collateral) {
    for (std::int64_t i = 0; i < run->states + 2; ++i) {
      double* e = cell(run->rows + i * run->row_width, run->exposure_offset);
      *e = !is_missing(*e) && *e >= 0 ? -*e : -0.0;
    }
    return;
  }
  for (std::int64_t i = 2; i < run->states + 2; ++i) {
    unsigned char* row = run->rows + i * run->row_width;
    double value = *cell(row, run->value_offset);
    *cell(row, run->exposure_offset) = run->netting_present ? value : positive_part(value);
  }
}

// Puts back into both base records what the base pricing computed beside the value and the
// exposure, where no column read back holds a value of its own.
void keep_priced_measures(PriceReadRun* run, const unsigned char* priced) {
  std::vector<bool> read(static_cast<std::size_t>(run->row_width), false);
  auto mark = [&](int offset) {
    for (int i = offset; i >= 0 && i < offset + 8 && i < run->row_width; ++i)
      read[static_cast<std::size_t>(i)] = true;
  };
  mark(run->value_offset);
  if (run->current_exposure) mark(run->exposure_offset);
  for (int i = 0; i < run->output_count; ++i)
    if (!run->outputs[i].excluded && run->outputs[i].price_output) mark(run->outputs[i].offset);
  for (int row = 0; row < 2 && row < run->states + 2; ++row) {
    unsigned char* base = run->rows + static_cast<std::int64_t>(row) * run->row_width;
    for (int i = 0; i < run->row_width; ++i)
      if (!read[static_cast<std::size_t>(i)]) base[i] = priced[i];
  }
}

}  // namespace

namespace {

// A cash-flow analysis over market states other than partial durations, with durations.
bool measures_in_states(const RSKANL* a) {
  return a && a->kind == 13 && a->cf_mode != 0 && a->cf_mode != 3 &&
         (a->duration == 1 || a->duration == 2);
}

}  // namespace

std::vector<PriceOutputEntry> value_row_measures(RSKCON* con) {
  std::vector<PriceOutputEntry> entries;
  const RSKEXEC* x = con ? con->exec : nullptr;
  if (!x || !x->results) return entries;
  bool in_states = false;
  for (const AnalysisProcessing* aps = x->layout ? x->layout->head : nullptr; aps; aps = aps->next)
    in_states = in_states || measures_in_states(aps->analysis);
  if (!in_states) return entries;
  for (int which : {kSysMacaulayDur, kSysMacaulayCnvx, kSysModifiedDur, kSysModifiedCnvx,
                    kSysIntIncome, kSysCFBucket, kSysCumBucket}) {
    const RSKVAR* v = con->system_vars[which];
    if (!v || v->slot_state != 2 || v->result_offset < 0) continue;
    std::string name(v->name.text, static_cast<std::size_t>(std::max<int>(v->name.length, 0)));
    const bool array = v->data_type == kTypeArray && v->storage_size > 8;
    const int doubles = array ? v->storage_size / 8 : 1;
    for (int i = 0; i < doubles; ++i) {
      PriceOutputEntry e{};
      std::string column = array ? name + "_" + std::to_string(i + 1) : name;
      e.name_length = static_cast<std::int32_t>(std::min<std::size_t>(column.size(), 32));
      std::memcpy(e.name, column.data(), static_cast<std::size_t>(e.name_length));
      e.offset = v->result_offset + 8 * i;
      e.state_measure = 1;
      e.variable = v;
      e.element = array ? i + 1 : 0;
      entries.push_back(e);
    }
  }
  return entries;
}

int rskgdso_pos(RSKCON*, PriceInput* input) {
  if (!input || !input->parts || !input->run) return 1;
  if (input->analysis_parts != 1) {
    input->current_part = 1;
    for (int p = 1; p <= input->analysis_parts; ++p) {
      char name[64];
      std::string format(input->name, trimmed(input->name, input->name_length));
      std::snprintf(name, 33, format.c_str(), p, input->analysis_parts);
      if (int rc = open_part(input, &input->parts[p - 1], name)) return rc;
    }
    return 0;
  }
  return open_part(input, &input->parts[0],
                   std::string(input->name, trimmed(input->name, input->name_length)));
}

int read_values(RSKCON* con, PriceInput* input) {
  PriceReadRun* run = input ? input->run : nullptr;
  if (!run || !input->parts || !run->rows) return 1;
  // The base pricing of this run filled the base record's measures (cash-flow durations,
  // buckets, income): the values read back replace its value and exposure, not those.
  std::vector<unsigned char> priced_base(run->rows, run->rows + run->row_width);
  std::memset(run->rows, 0, static_cast<std::size_t>((run->states + 2) * run->row_width));
  if (int rc = read_basecase_from_allprice_p(input)) return rc;
  if (read_basecase_from_allprice_v(input) != 0) return 1;
  keep_priced_measures(run, priced_base.data());
  const PricePartReaders& first = input->parts[0];
  if (first.inst_number != first.value_inst_number)
    xpslog("gds->in mismatch: allprice_p thinks it's position %iand allprice_v thinks it's %i",
           static_cast<int>(first.inst_number), static_cast<int>(first.value_inst_number));
  if (run->instrument_area && run->instrument_template)
    std::memcpy(run->instrument_area, run->instrument_template,
                static_cast<std::size_t>(run->instrument_size));
  run->instrument_number = current_number(run);
  int type_length = trimmed(run->inst_type, 32);
  NameHead type{32, static_cast<std::uint16_t>(type_length), run->inst_type};
  run->instrument_type = rskcls(con, &type);
  if (!run->instrument_type) {
    xpmlog(598, 1703, type_length, run->inst_type, first.value.member);
    ++run->skipped;
    return -1;
  }
  run->base_value[0] = run->base_value[1] = *cell(run->rows, run->value_offset);
  if (run->current_exposure) base_exposure(run);
  for (int i = 0; i < run->analysis_count; ++i) {
    int reads = reads_states(con, run, run->analyses[i]);
    if (reads < 0) return 1;
    if (reads > 0 && read_states(input, run->analyses[i]) != 0) return 1;
  }
  if (run->current_exposure) state_exposures(run);
  return 0;
}

int rskgdsc_pos(RSKCON*, PriceInput* input) {
  if (!input || !input->parts) return 0;
  int failed = 0;
  for (int p = 0; p < part_count(input); ++p) {
    PricePartReaders* part = &input->parts[p];
    StoredPriceReader* readers[2] = {&part->position, &part->value};
    for (int k = 0; k < 2; ++k) {
      StoredPriceReader* r = readers[k];
      if (r->selection) xvgett(r->selection);
      r->selection = nullptr;
      if (r->dataset && xoclose(r->dataset, 0) != 0 && !failed) failed = 2 * p + k + 1;
      r->dataset = nullptr;
    }
    std::free(part->row);
    part->row = nullptr;
  }
  return failed;
}

}  // namespace qor
