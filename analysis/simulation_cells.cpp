// The arithmetic of the simulation kernel that needs no run: the layout of variable blocks,
// horizon records and case blocks, the position of a state, phase 2's accumulation of an
// instrument's priced states, the roll-up modes, the ratio pass and the value date of a
// horizon.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "analysis/simulation_kernel.h"
#include "host/missing.h"
#include "support/numeric/calendar_intervals.h"
#include "working/cashflows.h"

namespace qor {
namespace {

bool miss(double v) { return is_missing(v); }

// Adds x into a slot; a missing x makes the slot missing.
void add_into(double& v, double x) { v = miss(x) ? missing_value() : v + x; }

// x / |d| with the near-zero rule: missing when d is missing or |d| is at most 2^-53.
double over_magnitude(double x, double d) {
  if (miss(x) || miss(d) || std::fabs(d) <= kTinyDivisor) return missing_value();
  return x / std::fabs(d);
}

// x / d for exposures: missing when d is missing or not above 2^-53 (negative exposures too).
double over_exposure(double x, double d) {
  if (miss(x) || miss(d) || !(d > kTinyDivisor)) return missing_value();
  return x / d;
}

// The first output variable with the flag (P/L or Exposure), or null.
const SimOutVar* flagged_variable(const SimulationLayout* s, unsigned char flag) {
  for (int j = 0; j < s->outvar_count; ++j)
    if (s->outvars[j].info && (s->outvars[j].info->flags & flag)) return &s->outvars[j];
  return nullptr;
}

}  // namespace

void simulation_block_layout(SimulationLayout* s, bool density, bool importance,
                             bool exposure_vector, std::int32_t data_offset) {
  const std::int32_t n = s->replications;
  s->statistics_offset = 0;
  s->statistics_size = static_cast<std::int32_t>(sizeof(SimulationStatistics));
  std::int32_t at = s->statistics_size;
  s->density_offset = at;
  s->density_size = density ? 8 * (4 * s->density_points + 1) : 0;
  at += s->density_size;
  s->values_offset = at;
  s->values_size = 8 * n;
  at += s->values_size;
  s->sensitivity_offset = at;
  s->sensitivity_count = importance ? s->factor_count : 0;
  s->sensitivity_size = 8 * s->sensitivity_count;
  at += s->sensitivity_size;
  s->block_size = at;
  s->horizon_offset = 0;
  s->pl_offset = s->pl_size = -1;
  s->exposure_offset = s->exposure_size = -1;
  std::int32_t record = 0;
  for (int i = 0; i < s->outvar_count; ++i) {
    SimOutVar& v = s->outvars[i];
    v.block_offset = record;
    v.block_size = s->block_size;
    const unsigned char flags = v.info ? v.info->flags : 0;
    if ((flags & kOutVarPl) && s->pl_offset < 0) {
      s->pl_offset = record;
      s->pl_size = s->block_size;
    }
    if ((flags & kOutVarExposure) && s->exposure_offset < 0) {
      s->exposure_offset = record;
      s->exposure_size = s->block_size;
    }
    record += s->block_size;
  }
  s->exposure_vector_offset = exposure_vector ? record : -1;
  if (exposure_vector) record += 8 * n;
  s->horizon_record = record;
  s->case_block = std::max(s->horizon_count, 1) * record;
  s->data_offset = data_offset;
}

std::int64_t simulation_data_size(const SimulationLayout* s) {
  return static_cast<std::int64_t>(s->cases) * s->case_block;
}

SimStatePosition simulation_state_position(const SimulationLayout* s, std::int64_t state) {
  const std::int64_t h = std::max(s->horizon_count, 1);
  const std::int64_t n = std::max(s->replications, 1);
  const std::int64_t produced = std::max(s->produced, 1);
  return {static_cast<std::int32_t>(state / (n * h)),
          static_cast<std::int32_t>((state % (produced * h)) / h),
          static_cast<std::int32_t>(state % h)};
}

double* simulation_block(const SimulationLayout* s, unsigned char* area, int sim_case, int horizon,
                         const SimOutVar* v) {
  return reinterpret_cast<double*>(
      area + s->data_offset + static_cast<std::int64_t>(sim_case) * s->case_block +
      static_cast<std::int64_t>(horizon) * s->horizon_record + v->block_offset);
}

double* simulation_values(const SimulationLayout* s, double* block) {
  return reinterpret_cast<double*>(reinterpret_cast<unsigned char*>(block) + s->values_offset);
}

double* simulation_exposure_vector(const SimulationLayout* s, unsigned char* area, int sim_case,
                                   int horizon) {
  if (s->exposure_vector_offset < 0) return nullptr;
  return reinterpret_cast<double*>(
      area + s->data_offset + static_cast<std::int64_t>(sim_case) * s->case_block +
      static_cast<std::int64_t>(horizon) * s->horizon_record + s->exposure_vector_offset);
}

void simulation_clear_area(const SimulationLayout* s, unsigned char* area) {
  const double m = missing_value();
  for (int c = 0; c < s->cases; ++c)
    for (int h = 0; h < s->horizon_count; ++h) {
      for (int j = 0; j < s->outvar_count; ++j) {
        double* block = simulation_block(s, area, c, h, &s->outvars[j]);
        std::memset(block, 0, static_cast<std::size_t>(s->block_size));
        auto* st = reinterpret_cast<SimulationStatistics*>(block);
        double* d = &st->mean;
        for (std::size_t k = 0; k < (sizeof *st - 8) / 8; ++k) d[k] = m;
      }
      if (double* e = simulation_exposure_vector(s, area, c, h))
        std::fill(e, e + s->replications, 0.0);
    }
}

namespace {

// Adds one priced state (replication r, its horizon record) into the block of one variable.
inline void accumulate_variable(const SimulationLayout* s, const SimOutVar& v,
                                unsigned char* horizon_record, const SimPricedStates& in, double b,
                                std::int64_t st, std::int64_t r) {
  const unsigned char flags = v.info ? v.info->flags : 0;
  if (!(flags & kOutVarPerInstrument) && !v.is_return) return;
  const double* rec = in.records + st * in.record_doubles;
  const double value = rec[0];
  double& slot = reinterpret_cast<double*>(horizon_record + v.block_offset + s->values_offset)[r];
  if (miss(slot)) return;
  if (v.is_return) {
    add_into(slot, miss(value) ? missing_value() : value - b);
    return;
  }
  const double exposure = in.exposure_index >= 0 ? rec[in.exposure_index] : missing_value();
  const double cash = in.cash_index >= 0 ? rec[in.cash_index] : 0.0;
  // The Exposure variable reads the instrument's exposure (missing when the run has none).
  double x = (flags & kOutVarExposure) ? exposure
             : v.record_index >= 0     ? rec[v.record_index]
                                       : missing_value();
  if (v.weighting == 1)
    x = miss(x) || miss(value) ? missing_value() : std::fabs(value) * x;
  else if (v.weighting == 2)
    x = miss(x) || miss(exposure) ? missing_value() : x * exposure;
  if ((flags & kOutVarPl) && v.type_code < 3) {
    add_into(slot, miss(x) || miss(cash) ? missing_value() : cash + x - b);
  } else if ((flags & kOutVarExposure) && s->exposure_vector_offset >= 0) {
    double& a = reinterpret_cast<double*>(horizon_record + s->exposure_vector_offset)[r];
    if (miss(x) || miss(a)) {
      a = missing_value();
      slot = missing_value();
    } else {
      a += x;
      slot = std::max(a, 0.0);
    }
  } else if (flags & kOutVarExposure) {
    add_into(slot, x);
  } else if (v.type_code < 3 && v.weighting == 0) {
    const double base =
        in.base_record && v.record_index >= 0 ? in.base_record[v.record_index] : missing_value();
    add_into(slot, miss(x) || miss(base) ? missing_value() : x - base);
  } else {
    add_into(slot, x);
  }
}

// Adds one priced state (replication r, its horizon record) into its variable blocks.
inline void accumulate_state(const SimulationLayout* s, unsigned char* horizon_record,
                             const SimPricedStates& in, double b, std::int64_t st, std::int64_t r) {
  for (int j = 0; j < s->outvar_count; ++j)
    accumulate_variable(s, s->outvars[j], horizon_record, in, b, st, r);
}

// Whether a variable is the plain P/L (the variable every simulation has): a slot of its own
// that takes cash + value - base of each state, and nothing else reads or writes.
bool plain_pl(const SimOutVar& v) {
  const unsigned char flags = v.info ? v.info->flags : 0;
  return !v.is_return && (flags & kOutVarPerInstrument) && (flags & kOutVarPl) &&
         !(flags & kOutVarExposure) && v.type_code < 3 && v.weighting == 0 && v.record_index >= 0;
}

// The neighbouring replications a plain P/L sum takes at once.
constexpr int kSlotsAtOnce = 8;
// How many such calls ahead the records are asked for.
constexpr int kPrefetchCalls = 4;

// Adds the plain P/L of the instruments ins[0 .. count) in turn into the M slots from `slots`
// (the first of them the instruments' state `state`, the next ones every `step` states on).
template <int M>
inline void add_plain_pl(double* slots, const SimPricedStates* const* ins, const double* bases,
                         int count, std::int32_t x_at, std::int64_t state, std::int64_t step) {
  double sum[M];
#pragma GCC unroll 8
  for (int q = 0; q < M; ++q) sum[q] = slots[q];
  for (int k = 0; k < count; ++k) {
    const SimPricedStates& in = *ins[k];
    const std::int64_t stride = step * in.record_doubles;
    const double* rec = in.records + state * in.record_doubles;
    const double b = bases[k];
    if constexpr (M > 1) {
      // The records a few calls on: written by the thread that priced them, they take a while
      // to come over; asking early keeps several on their way.
      const double* ahead = rec + kPrefetchCalls * M * stride;
      for (std::int64_t at = 0; at < M * stride; at += 8) __builtin_prefetch(ahead + at);
    }
#pragma GCC unroll 8
    for (int q = 0; q < M; ++q, rec += stride) {
      if (miss(sum[q])) continue;
      const double x = rec[x_at];
      const double cash = in.cash_index >= 0 ? rec[in.cash_index] : 0.0;
      add_into(sum[q], miss(x) || miss(cash) ? missing_value() : cash + x - b);
    }
  }
#pragma GCC unroll 8
  for (int q = 0; q < M; ++q) slots[q] = sum[q];
}

// Adds the replications from .. to of one horizon record (replication r is the state
// first_state + r * step) for the instruments ins[0 .. count), each with its base value in
// bases. Every slot takes its replication's values instrument by instrument in the order given,
// and an instrument's variables keep their order, so the sums are those of adding each
// instrument's states one by one in turn. A plain P/L slot is private to its variable: it takes
// every instrument's value while it sits in a register, reading the instruments' records side by
// side; the other variables (the exposure ones share the exposure vector) go instrument by
// instrument.
void accumulate_run(const SimulationLayout* s, unsigned char* horizon_record,
                    const SimPricedStates* const* ins, const double* bases, int count,
                    std::int64_t first_state, std::int64_t step, std::int64_t from,
                    std::int64_t to) {
  for (int j = 0; j < s->outvar_count; ++j) {
    const SimOutVar& v = s->outvars[j];
    if (!plain_pl(v)) continue;
    double* slots = reinterpret_cast<double*>(horizon_record + v.block_offset + s->values_offset);
    const std::int32_t x_at = v.record_index;
    // A few neighbouring slots at a time, each instrument's run of records over them in turn:
    // the slots' sums are independent of each other and keep to registers.
    std::int64_t r = from;
    for (; r + kSlotsAtOnce - 1 <= to; r += kSlotsAtOnce)
      add_plain_pl<kSlotsAtOnce>(slots + r, ins, bases, count, x_at, first_state + r * step, step);
    for (; r <= to; ++r)
      add_plain_pl<1>(slots + r, ins, bases, count, x_at, first_state + r * step, step);
  }
  for (int k = 0; k < count; ++k)
    for (int j = 0; j < s->outvar_count; ++j) {
      const SimOutVar& v = s->outvars[j];
      if (plain_pl(v)) continue;
      for (std::int64_t r = from; r <= to; ++r)
        accumulate_variable(s, v, horizon_record, *ins[k], bases[k], first_state + r * step, r);
    }
}

// The instruments a call adds side by side at the most: enough records read at once to keep the
// memory busy, few enough for the processor to follow each run of records.
constexpr int kSideBySide = 8;

// Adds the local states first .. last of the instruments ins[0 .. count) (at most kSideBySide,
// none with a missing base value) into the area, in turn.
void accumulate_instruments(const SimulationLayout* s, unsigned char* area,
                            const SimPricedStates* const* ins, int count, int first, int last) {
  const std::int64_t h = std::max(s->horizon_count, 1);
  const std::int64_t per_case = static_cast<std::int64_t>(std::max(s->replications, 1)) * h;
  const std::int64_t produced = static_cast<std::int64_t>(std::max(s->produced, 1)) * h;
  const std::int64_t stride = std::max(s->replication_stride, 1);
  auto horizon_record = [&](std::int64_t c, std::int64_t t) {
    return area + s->data_offset + c * s->case_block + t * s->horizon_record;
  };
  double bases[kSideBySide];
  for (int k = 0; k < count; ++k) bases[k] = ins[k]->base_value;
  if (stride > 1) {
    // With replications dealt out in turn, the part's states of a case are its own replications
    // first_replication, first_replication + stride, ...
    const std::int64_t dealt =
        std::max<std::int64_t>(s->replications - s->first_replication + stride - 1, 0) / stride * h;
    for (int k = 0; k < count; ++k)
      for (std::int64_t st = first; st <= last; ++st) {
        const std::int64_t c = dealt > 0 ? st / dealt : s->cases;
        const std::int64_t r = s->first_replication + (dealt > 0 ? st % dealt : 0) / h * stride;
        const std::int64_t t = st % h;
        if (c >= s->cases || r >= s->replications) continue;
        accumulate_state(s, horizon_record(c, t), *ins[k], bases[k], st, r);
      }
    return;
  }
  if (s->produced >= s->replications) {
    // Every replication produced: the states of a case and horizon are every h-th state from
    // the case's first, so each horizon record takes its run of replications at once.
    const std::int64_t n = s->replications;
    for (std::int64_t c = first / per_case; c <= last / per_case && c < s->cases; ++c) {
      const std::int64_t case_first = c * per_case;
      for (std::int64_t t = 0; t < h; ++t) {
        const std::int64_t lo = first - case_first - t, hi = last - case_first - t;
        if (hi < 0) continue;
        const std::int64_t from = lo <= 0 ? 0 : (lo + h - 1) / h;
        const std::int64_t to = std::min(hi / h, n - 1);
        if (from <= to)
          accumulate_run(s, horizon_record(c, t), ins, bases, count, case_first + t, h, from, to);
      }
    }
    return;
  }
  // A range of replications: the case, replication and horizon of the first state by
  // arithmetic, then counted along (a case holds per_case states, the replication index wraps
  // after the replications produced).
  for (int k = 0; k < count; ++k) {
    std::int64_t c = first / per_case, in_case = first % per_case;
    std::int64_t q = first % produced;
    std::int64_t r = q / h, t = q % h;
    for (std::int64_t st = first; st <= last; ++st) {
      if (c < s->cases && r < s->replications)
        accumulate_state(s, horizon_record(c, t), *ins[k], bases[k], st, r);
      if (++in_case == per_case) {
        in_case = 0;
        ++c;
      }
      if (++t == h) {
        t = 0;
        ++r;
      }
      if (++q == produced) {
        q = 0;
        r = t = 0;
      }
    }
  }
}

}  // namespace

void simulation_accumulate_many(const SimulationLayout* s, unsigned char* area,
                                const SimPricedStates* const* ins, int count, int first, int last) {
  if (first < 0 || last < first) return;
  // An instrument with a missing base value or no records adds nothing.
  const SimPricedStates* batch[kSideBySide];
  int n = 0;
  for (int k = 0; k < count; ++k) {
    if (miss(ins[k]->base_value) || !ins[k]->records) continue;
    batch[n++] = ins[k];
    if (n == kSideBySide) {
      accumulate_instruments(s, area, batch, n, first, last);
      n = 0;
    }
  }
  if (n > 0) accumulate_instruments(s, area, batch, n, first, last);
}

void simulation_accumulate(const SimulationLayout* s, unsigned char* area,
                           const SimPricedStates& in, int first, int last) {
  const SimPricedStates* one = &in;
  simulation_accumulate_many(s, area, &one, 1, first, last);
}

namespace {
// The local states one task of a drain adds at the least, and the tasks a drain makes for each
// thread: about two, so that a thread that starts late leaves its second to the others.
constexpr std::int64_t kDeferredRange = 64;
constexpr std::int64_t kRangesPerThread = 2;
}  // namespace

void SimulationDeferral::offer(const double* records, std::int64_t states) {
  records_ = records;
  states_ = records ? states : 0;
}

bool SimulationDeferral::hold(const SimulationLayout* s, unsigned char* area,
                              std::int64_t first_slot, const SimPricedStates& in, int first,
                              int last) {
  if (!records_ || !s || !area || first_slot < 0) return false;
  if (miss(in.base_value) || first < 0 || last < first) return true;  // nothing to add
  // Each state must own its slots: no replications dealt out in turn, none wrapping.
  if (s->replication_stride > 1 || s->produced < s->replications) return false;
  if (first_slot + last >= states_) return false;
  Held h{s, area, in, bases_.size(), 0, first, last};
  h.in.records = records_ + first_slot * in.record_doubles;
  if (in.base_record)
    bases_.insert(bases_.end(), in.base_record, in.base_record + in.record_doubles);
  else
    h.base = static_cast<std::size_t>(-1);
  // The sums of one area (a result cell) form a group: a task adds one group's sums over one
  // range of states, so a sum is cut into as few calls as the threads allow.
  auto known = std::find(areas_.begin(), areas_.end(), area);
  h.group = static_cast<int>(known - areas_.begin());
  if (known == areas_.end()) areas_.push_back(area);
  held_.push_back(h);
  end_ = std::max<std::int64_t>(end_, last + 1);
  return true;
}

void SimulationDeferral::add_range(void* argument, int task, int) {
  const auto* self = static_cast<const SimulationDeferral*>(argument);
  const int group = static_cast<int>(task / self->ranges_);
  const std::int64_t from = (task % self->ranges_) * self->range_, to = from + self->range_ - 1;
  // The group's sums over the range in the order they came; neighbours over the same states
  // go in one call, which adds them side by side.
  const SimPricedStates* batch[64];
  const Held* lead = nullptr;
  int n = 0, lo = 0, hi = -1;
  auto flush = [&] {
    if (n > 0) simulation_accumulate_many(lead->s, lead->area, batch, n, lo, hi);
    n = 0;
  };
  for (const Held& h : self->held_) {
    if (h.group != group) continue;
    const auto l = static_cast<int>(std::max<std::int64_t>(h.first, from));
    const auto u = static_cast<int>(std::min<std::int64_t>(h.last, to));
    if (l > u) continue;
    if (n == static_cast<int>(std::size(batch)) ||
        (n > 0 && (h.s != lead->s || l != lo || u != hi)))
      flush();
    if (n == 0) {
      lead = &h;
      lo = l;
      hi = u;
    }
    batch[n++] = &h.in;
  }
  flush();
}

int SimulationDeferral::drain_tasks() {
  if (held_.empty()) return 0;
  for (Held& h : held_)
    h.in.base_record = h.base == static_cast<std::size_t>(-1) ? nullptr : bases_.data() + h.base;
  // Each group's states in ranges of a multiple of eight states (neighbouring ranges share
  // few cache lines), as many as make about two tasks a thread over all the groups.
  const std::int64_t groups = static_cast<std::int64_t>(areas_.size());
  const std::int64_t wanted =
      std::max<std::int64_t>(1, (kRangesPerThread * std::max(threads, 1) + groups - 1) / groups);
  const std::int64_t share = (end_ + wanted - 1) / wanted;
  range_ = std::max(kDeferredRange, (share + 7) / 8 * 8);
  ranges_ = (end_ + range_ - 1) / range_;
  return static_cast<int>(groups * ranges_);
}

void SimulationDeferral::drained() {
  held_.clear();
  bases_.clear();
  areas_.clear();
  end_ = 0;
}

void SimulationDeferral::drain() {
  if (const int tasks = drain_tasks(); tasks > 0) {
    const int n = std::min(std::max(threads, 1), tasks);
    if (runner && n > 1) {
      runner(tasks, n, &add_range, this);
    } else {
      for (int t = 0; t < tasks; ++t) add_range(this, t, 0);
    }
  }
  drained();
}

void simulation_roll_up(const SimulationLayout* s, unsigned char* to, unsigned char* from, int mode,
                        int initialised, double b, bool net, std::uint32_t bits) {
  const int n = s->replications;
  const SimOutVar* pl = flagged_variable(s, kOutVarPl);
  const SimOutVar* ex = s->exposure ? flagged_variable(s, kOutVarExposure) : nullptr;
  for (int c = 0; c < s->cases; ++c)
    for (int t = 0; t < s->horizon_count; ++t) {
      double* dvec = simulation_exposure_vector(s, to, c, t);
      const double* svec = simulation_exposure_vector(s, from, c, t);
      if (mode == 0 && dvec && svec)
        for (int r = 0; r < n; ++r)
          dvec[r] = miss(dvec[r]) || miss(svec[r]) ? missing_value() : dvec[r] + svec[r];
      const double* p = pl ? simulation_values(s, simulation_block(s, from, c, t, pl)) : nullptr;
      const double* e = ex ? simulation_values(s, simulation_block(s, from, c, t, ex)) : nullptr;
      for (int j = 0; j < s->outvar_count; ++j) {
        const SimOutVar& v = s->outvars[j];
        const unsigned char flags = v.info ? v.info->flags : 0;
        const bool is_exposure = (flags & kOutVarExposure) != 0;
        double* d = simulation_values(s, simulation_block(s, to, c, t, &v));
        const double* src = simulation_values(s, simulation_block(s, from, c, t, &v));
        const bool by_value = bits != 0 && v.weighting == 1;
        const bool by_exposure = bits != 0 && v.weighting == 2 && e;
        if (mode == 1 && !(v.weighting == 1 || (v.weighting == 2 && e) || v.is_return)) continue;
        if (mode == 2 && !(is_exposure || v.weighting == 2 || v.post_kind == 2)) continue;
        for (int r = 0; r < n; ++r) {
          if (mode != 0 && !initialised) {
            d[r] = 0;
          } else if (miss(d[r])) {
            continue;
          }
          if (miss(src[r])) {
            d[r] = missing_value();
            continue;
          }
          double x = src[r];
          if (mode == 2) {
            d[r] += x;
            continue;
          }
          if (mode == 0 && is_exposure && net && dvec) {
            d[r] = miss(dvec[r]) ? missing_value() : std::max(dvec[r], 0.0);
            continue;
          }
          double pr = p ? p[r] : missing_value();
          if (by_value || (mode == 1 && v.weighting == 1))
            x = over_magnitude(x, miss(b) || miss(pr) ? missing_value() : b + pr);
          else if (by_exposure || (mode == 1 && v.weighting == 2))
            x = over_exposure(x, e ? e[r] : missing_value());
          else if (v.is_return && (bits != 0 || mode == 1))
            x = over_magnitude(x, b);
          add_into(d[r], x);
        }
      }
    }
}

int simulation_ratios(const SimulationLayout* s, unsigned char* area, double base, int fx_only) {
  const SimOutVar* pl = flagged_variable(s, kOutVarPl);
  const SimOutVar* ex = s->exposure ? flagged_variable(s, kOutVarExposure) : nullptr;
  if (!pl && !fx_only) return 1;
  const int n = s->replications;
  for (int c = 0; c < s->cases; ++c)
    for (int t = 0; t < s->horizon_count; ++t) {
      const double* p = pl ? simulation_values(s, simulation_block(s, area, c, t, pl)) : nullptr;
      const double* e = ex ? simulation_values(s, simulation_block(s, area, c, t, ex)) : nullptr;
      for (int j = 0; j < s->outvar_count; ++j) {
        const SimOutVar& v = s->outvars[j];
        const unsigned char flags = v.info ? v.info->flags : 0;
        if (!(flags & kOutVarPerInstrument) && !v.is_return && v.weighting == 0) continue;
        const bool take = fx_only ? v.weighting == 2 : (v.weighting != 0 || v.is_return);
        if (!take) continue;
        double* d = simulation_values(s, simulation_block(s, area, c, t, &v));
        for (int r = 0; r < n; ++r) {
          if (v.weighting == 1) {
            double pr = p ? p[r] : missing_value();
            d[r] = over_magnitude(d[r], miss(base) || miss(pr) ? missing_value() : base + pr);
          } else if (v.weighting == 2) {
            d[r] = over_exposure(d[r], e ? e[r] : missing_value());
          } else {
            d[r] = over_magnitude(d[r], base);
          }
        }
      }
    }
  return 0;
}

void simulation_bucket_dates(const CashFlowRun* run, double value_date, double* out) {
  const int n = run->bucket_count;
  if (!run->relative || !run->intervals) {
    for (int k = 0; k < n; ++k)
      out[k] = run->fixed_boundaries ? run->fixed_boundaries[k] : value_date;
    return;
  }
  if (n > 0) out[0] = value_date;
  for (int k = 1; k < n; ++k) {
    const double count = run->interval_counts ? run->interval_counts[k] : 0;
    out[k] = zintnx3(&run->intervals[k], value_date, count, "S");
  }
}

}  // namespace qor
