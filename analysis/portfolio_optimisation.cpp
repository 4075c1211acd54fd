// Portfolio optimisation: the phases of kind 17 around the simulation kernel, the cells of the
// first crossing as decision variables, the roll-up of the optimal weights and trades, and the
// OPTSUM and OPTVALUE rows.
#include "analysis/portfolio_optimisation.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "analysis/covariance_simulation.h"
#include "analysis/historical_simulation.h"
#include "analysis/model_simulation.h"
#include "analysis/portfolio_definition.h"
#include "analysis/user_states.h"
#include "engine/dataset_columns.h"
#include "engine/options.h"
#include "working/processing_structure.h"
#include "engine/projects.h"
#include "engine/rskcon.h"
#include "working/working_memory.h"
#include "host/log.h"
#include "host/status.h"
#include "host/missing.h"
#include "host/objects.h"
#include "host/text.h"
#include "results/aggregation.h"
#include "results/output_datasets.h"
#include "results/output_gaps.h"
#include "results/output_graphs.h"
#include "support/runtime.h"

namespace qor {
namespace {

// Turns simulated cell values into state returns, hands them to a solver and writes the optimal
// weights out as rows. Phase 0 runs the simulation's own phase 0 and then appends an optimisation
// area to the cell layout. After the simulation, optstra sizes the working arrays, optsceng fills
// them cell by cell, and rsaport4 reads the constraints, solves and rolls the weights up. The row
// writers come last and read what the solver stored. The shared state is the OptimisationRun
// record, where a case and horizon marked as failed is skipped by the roll-up and by both row
// writers.
constexpr double kTinyBase = 1.110223024625157e-16;

// Takes run memory for count elements. A count of zero still takes one element, so that a null
// result means failure and not an empty list. The callers count on zeroed memory: the failure
// count, the value total, the hash heads and the state flags are read here before anything has set
// them.
template <class T>
T* take(RSKCON* con, std::size_t count, const char* label) {
  if (count == 0) count = 1;
  auto* p = static_cast<T*>(run_allocate(con, sizeof(T) * count, kMemAnalysisResults, label));
  if (!p && con->exec) con->exec->failure = 1;
  return p;
}

const RSKNAME& analysis_name(const AnalysisProcessing* aps) { return aps->analysis->name; }

// The measure texts of OPTSUM's ObjectiveName and ConstraintName.
const char* measure_name(int measure, bool exposure) {
  switch (measure) {
    case 1:
      return exposure ? "Potential Exposure" : "Return";
    case 2:
      return "Standard Deviation";
    case 3:
      return "Expected Shortfall";
    case 4:
      return "At Risk Value";
    default:
      return "";
  }
}

// The objective and constraint measure of each problem kind.
constexpr int kObjective[7] = {0, 1, 2, 1, 4, 1, 3};
// Both tables are indexed by the problem kind, 1 to 6; entry 0 is a filler. Kind 5, for example,
// gives objective 1 and constraint 3, a return optimised under an expected shortfall limit, and
// kind 6 is the same pair the other way round.
constexpr int kConstraint[7] = {0, 2, 1, 4, 1, 3, 1};

template <std::size_t N>
void put_name_text(char (&field)[N], const char* text) {
  put_text(field, static_cast<int>(N), text, static_cast<int>(std::strlen(text)));
}

const ResultCellHead* head_of(const unsigned char* cell) {
  return reinterpret_cast<const ResultCellHead*>(cell);
}

// The base of a cell for the output variable: its current value (P/L), its current exposure
// (Exposure), else the variable's base value in the cell.
double cell_base(RSKCON* con, const OptimisationRun* o, const unsigned char* cell) {
  const SimOutVar* v = o->variable;
  const unsigned char flags = v->info ? v->info->flags : 0;
  if ((flags & kOutVarPl) && (flags & kOutVarExposure)) return head_of(cell)->value_total;
  if (flags & kOutVarPl) return head_of(cell)->value_total;
  if (flags & kOutVarExposure) return head_of(cell)->exposure_total;
  AnalysisRunLayout* layout = con->exec ? con->exec->layout : nullptr;
  // A variable that is neither P/L nor exposure has its base value in a slot of the cell, found by
  // name without regard to case. The lengths are compared first, so that a name which is only the
  // beginning of another does not match.
  for (BaseOutputVariable* b = layout ? layout->outvars_head : nullptr; b; b = b->next)
    if (b->name_length == v->name_length &&
        strncasecmp(b->name, v->name, static_cast<std::size_t>(v->name_length)) == 0) {
      double base;
      // The slot is a byte offset into a raw cell, so the double is copied out rather than read
      // through a cast pointer.
      std::memcpy(&base, cell + b->slot_offset, 8);
      return base;
    }
  // A missing base makes the cell's returns missing too, which takes the states out of the
  // problem, unless the variable already holds returns (kind 2).
  return missing_value();
}

}  // namespace

// Gives null for any other analysis kind as well, so callers can test the result instead of the
// kind.
OptimisationRun* optimisation_run(const AnalysisProcessing* aps) {
  return aps && aps->analysis && aps->analysis->kind == 17 ? aps->optimisation : nullptr;
}

// Horizons run fastest: with 3 horizons, case 2 and horizon 1 (both from 0) are at 2 * 3 + 1 = 7.
// The product is taken in 64 bits.
OptimisationStatus* optimisation_status(OptimisationRun* o, int c, int h) {
  return o->status + static_cast<std::int64_t>(c) * o->horizons + h;
}

OptimisationResult* optimisation_result(OptimisationRun* o, int c, int h) {
  return o->results + static_cast<std::int64_t>(c) * o->horizons + h;
}

// Three offsets add up here: the optimisation area within the analysis' part, the block of the
// case, and the part of the horizon within that block. Phase 0 sets all of them.
double* optimisation_part_of_area(const AnalysisProcessing* aps, unsigned char* area, int c,
                                  int h) {
  const OptimisationRun* o = aps->optimisation;
  return reinterpret_cast<double*>(
      area + o->area_offset + static_cast<std::int64_t>(c) * o->block_size + o->part_offsets[h]);
}

double* optimisation_part(const AnalysisProcessing* aps, unsigned char* cell, int c, int h) {
  return optimisation_part_of_area(aps, cell + aps->area_offset, c, h);
}

// The pair borrows the arrays of the status record, so changes to flags or returns reach the
// record directly. The count of good states is a copy and has to be written back by the caller, as
// optsceng does.
OptimisationPair optimisation_pair(const OptimisationRun* o, const OptimisationStatus* st) {
  OptimisationPair p;
  p.n = o->n;
  p.state_count = o->states;
  p.flags = st->flags;
  p.returns = st->returns;
  p.expected = st->expected;
  p.good = st->good;
  return p;
}

// Needs the value total, which is complete only after the last optsceng call. A part holds p
// weights, then p buy amounts, then p sell amounts: with p = 5, point 2 is stored at 2, 7 and 12.
void store_frontier_point(AnalysisProcessing* aps, int c, int h, int j, const double* x) {
  OptimisationRun* o = aps->optimisation;
  const int p = o->points[h];
  const double total = o->info->total;
  for (int k = 0; k < o->n; ++k) {
    double* part = optimisation_part(aps, o->cells[k], c, h);
    const double w = x ? stored_weight(x[k]) : missing_value();
    part[j] = w;
    trade_amounts(head_of(o->cells[k])->value_total, total, w, &part[p + j], &part[2 * p + j]);
  }
}

// ---- Phase 0 and 1 ----------------------------------------------------------------------------

int rsaport0(RSKCON* con, AnalysisProcessing* aps, RSKANL* anl) {
  const RSKNAME& name = anl->name;
  // The decision variables are the cells of the first crossing, so a project without a
  // cross-classification has nothing to optimise.
  if (!aps->project || aps->project->cross_class.length == 0) {
    xpmlog(598, 8136, name.length, name.text);
    mark_failed(aps);
    return 1;
  }
  int rc = 0;
  // The simulation's phase 0 goes first, because the layout it makes is read right below and the
  // optimisation area is placed behind whatever it has reserved.
  switch (anl->sub_kind) {
    case 1:
      rc = rsamsm0(con, aps, anl);
      break;
    case 2:
      rc = rsacsm0(con, aps, anl);
      break;
    case 3:
      rc = rsahsm0(con, aps, anl);
      break;
    case 4:
      rc = rsassm0(con, aps, anl);
      break;
    default:
      xpmlog(598, 8315, anl->opt.simulation.length, anl->opt.simulation.text, name.length,
             name.text);
      return 1;
  }
  if (rc != 0) return rc;
  SimulationLayout* s = simulation_layout(aps);
  if (!s) return 1;
  // The layout may hold one entry besides the output variable, hence the limit of 2 and the count
  // less one in the message. With two entries, the second is the one optimised.
  if (s->outvar_count > 2) {
    xpmlog(598, 8128, s->outvar_count - 1, name.length, name.text);
    return 1;
  }
  auto* o = take<OptimisationRun>(con, 1, "optimization run structure");
  if (!o) return 1;
  aps->optimisation = o;
  o->variable = &s->outvars[s->outvar_count == 2 ? 1 : 0];
  o->variable_kind = anl->opt.variable_kind == 2 ? 2 : 1;
  // Both flags set: the variable holds values.
  if (o->variable->info && (o->variable->info->flags & kOutVarPl) &&
      (o->variable->info->flags & kOutVarExposure))
    o->variable_kind = 1;
  const OptimisationOptions& opt = anl->opt;
  // The constraint data sets are checked here, before any simulation work, so a bad name or a data
  // set that cannot be opened ends the run early. Their contents are read in rsaport4.
  if (opt.lincon.length > 0) {
    o->has_lincon = 1;
    if (!constraint_dataset_path(&o->lincon, opt.lincon.text, opt.lincon.length, 1) ||
        condso(con, &o->lincon) != 0)
      return 1;
  }
  if (opt.bounds.length > 0) {
    o->has_bounds = 1;
    if (!constraint_dataset_path(&o->bounds, opt.bounds.text, opt.bounds.length, 2) ||
        condso(con, &o->bounds) != 0)
      return 1;
  }
  o->problem_kind = optimisation_problem_kind(opt.objective, opt.constraint);
  aps->label_message = 5617;
  o->cases = s->cases;
  o->horizons = s->horizon_count;
  // The constraint values are split by horizon through element_totals, which is indexed by horizon
  // below, so the two counts must agree.
  if (opt.constraint_count != o->horizons) {
    xpmlog(598, 8127, opt.constraint_count, o->horizons, name.length, name.text);
    return 1;
  }
  o->points = take<std::int32_t>(con, static_cast<std::size_t>(o->horizons),
                                 "optimization offset / size vector");
  o->values = take<double*>(con, static_cast<std::size_t>(o->horizons),
                            "optimization constraint values list");
  o->part_offsets = take<std::int32_t>(con, static_cast<std::size_t>(o->horizons),
                                       "optimization offset / size vector");
  o->part_sizes = take<std::int32_t>(con, static_cast<std::size_t>(o->horizons),
                                     "optimization offset / size vector");
  if (!o->points || !o->values || !o->part_offsets || !o->part_sizes) return 1;
  // The element totals are running totals. Totals of 3 and 5 give 3 points for the first horizon
  // and 2 for the second, parts of 72 and 48 bytes at offsets 0 and 72, and a block of 120 bytes
  // per case.
  int from = 0, offset = 0;
  for (int h = 0; h < o->horizons; ++h) {
    const int to = opt.element_totals[h];
    o->points[h] = to - from;
    o->values[h] = opt.values ? opt.values + from : nullptr;
    o->part_offsets[h] = offset;
    // Each frontier point takes three doubles of 8 bytes: weight, buy amount and sell amount.
    o->part_sizes[h] = 24 * o->points[h];
    offset += o->part_sizes[h];
    from = to;
  }
  o->block_size = offset;
  // The offset has to be taken before the area grows. With 4 cases and blocks of 120 bytes, the
  // area becomes 480 bytes larger.
  o->area_offset = aps->area_size;
  aps->area_size += o->cases * o->block_size;
  return 0;
}

int rsaport1(RSKCON* con, AnalysisProcessing* aps) {
  switch (aps->analysis->sub_kind) {
    case 1:
      return rsamsm1(con, aps);
    case 2:
      return rsacsm1(con, aps);
    case 3:
      return rsahsm1(con, aps);
    case 4:
      return rsassm1(con, aps);
    default:
      return 0;
  }
}

// The optimisation has no work of its own while states are simulated, so the kernel's step serves
// all four sub-kinds unchanged.
int rsaport2(RSKCON* con, AnalysisProcessing* aps, unsigned char* cell, int first, int last) {
  return rsasim2(con, aps, cell, first, last);
}

// ---- The cells of the first crossing ------------------------------------------------------

int optstra(RSKCON* con, void* argument, int n, int key_length) {
  // Runs once the number of cells is known and before the first optsceng call, which relies on
  // these arrays. Any failed allocation ends with 1.
  auto* aps = static_cast<AnalysisProcessing*>(argument);
  OptimisationRun* o = optimisation_run(aps);
  SimulationLayout* s = simulation_layout(aps);
  if (!o || !s) return 1;
  o->n = n;
  o->states = s->replications;
  o->cells =
      take<unsigned char*>(con, static_cast<std::size_t>(n), "optimization results cell pointers");
  o->info = take<OptimisationCellInfo>(con, 1, "optimization cell info structure");
  if (!o->cells || !o->info) return 1;
  OptimisationCellInfo* info = o->info;
  info->key_length = key_length;
  info->hash_size = static_cast<std::int32_t>(optimisation_hash_size(n));
  info->hash = take<OptimisationCell*>(con, static_cast<std::size_t>(info->hash_size),
                                       "cell info pointer array");
  info->index =
      take<OptimisationCell*>(con, static_cast<std::size_t>(n), "cell info pointer array");
  o->work = take<double>(con, static_cast<std::size_t>(o->states), "optimization work vector");
  const std::size_t pairs = static_cast<std::size_t>(o->cases) * o->horizons;
  o->status = take<OptimisationStatus>(con, pairs, "optimization scenarios and results");
  o->results = take<OptimisationResult>(con, pairs, "optimization scenarios and results");
  if (!info->hash || !info->index || !o->work || !o->status || !o->results) return 1;
  for (int c = 0; c < o->cases; ++c)
    for (int h = 0; h < o->horizons; ++h) {
      OptimisationStatus* st = optimisation_status(o, c, h);
      st->flags = take<unsigned char>(con, static_cast<std::size_t>(o->states),
                                      "optimization scenarios and results");
      st->expected =
          take<double>(con, static_cast<std::size_t>(n), "optimization scenarios and results");
      // One row of n returns per state, so that the returns of all cells in a state lie side by
      // side.
      st->returns = take<double>(con, static_cast<std::size_t>(o->states) * n,
                                 "optimization scenarios and results");
      OptimisationResult* r = optimisation_result(o, c, h);
      const std::size_t p = static_cast<std::size_t>(o->points[h]);
      r->success = take<unsigned char>(con, p, "optimization scenarios and results");
      r->opt_objective = take<double>(con, p, "optimization scenarios and results");
      r->opt_constraint = take<double>(con, p, "optimization scenarios and results");
      r->values = take<double>(con, p, "optimization scenarios and results");
      if (!st->flags || !st->expected || !st->returns || !r->success || !r->opt_objective ||
          !r->opt_constraint || !r->values)
        return 1;
    }
  o->debug = con->debug != 0;
  const OptionRecord* options = con->options ? &con->options->records[1] : nullptr;
  // A percentile definition outside 1 to 5 falls back to 1, and a missing alpha, or no options at
  // all, to 0.05.
  o->percentile_definition = options ? options->pctldef : 1;
  if (o->percentile_definition < 1 || o->percentile_definition > 5) o->percentile_definition = 1;
  o->alpha = options && !is_missing(options->alpha) ? options->alpha : 0.05;
  return 0;
}

// Called once per cell with its index k. The call for index n - 1 also completes the totals,
// weights and expected returns, so it must come after those for all other cells.
int optsceng(RSKCON* con, void* argument, unsigned char* cell, int k, const unsigned char* key) {
  auto* aps = static_cast<AnalysisProcessing*>(argument);
  OptimisationRun* o = optimisation_run(aps);
  SimulationLayout* s = simulation_layout(aps);
  if (!o || !s || !o->info) return 1;
  OptimisationCellInfo* info = o->info;
  const bool last = k == o->n - 1;
  o->cells[k] = cell;
  // The hash table lets the rows of the constraint data sets be matched to cells by their class
  // values.
  const std::uint32_t bucket = myhash(key, static_cast<std::uint32_t>(info->key_length),
                                      static_cast<std::uint32_t>(info->hash_size));
  OptimisationCell* node = info->hash[bucket];
  while (node && std::memcmp(node->key, key, static_cast<std::size_t>(info->key_length)) != 0)
    node = node->chain;
  if (!node) {
    node = take<OptimisationCell>(con, 1, "optimization cell info structure");
    if (!node) return 1;
    // The key is kept by pointer and not copied, so the caller's key has to stay in place for as
    // long as the cells are looked up.
    node->key = key;
    node->index = k;
    node->chain = info->hash[bucket];
    info->hash[bucket] = node;
    node->next = info->list;
    info->list = node;
  }
  const double value = head_of(cell)->value_total;
  // A missing value counts as 0, so that one such cell does not make the total missing.
  info->total += is_missing(value) ? 0 : value;
  if (last) {
    // Nodes were added at the head, so the list runs from the last cell to the first. Turning it
    // round restores the order of the visits.
    OptimisationCell* reversed = nullptr;
    while (info->list) {
      OptimisationCell* next = info->list->next;
      info->list->next = reversed;
      reversed = info->list;
      info->list = next;
    }
    info->list = reversed;
    for (OptimisationCell* c = info->list; c; c = c->next) {
      info->index[c->index] = c;
      // The weights wait for the last cell because they need the full total: values of 30, 50 and
      // 20 give 0.3, 0.5 and 0.2.
      c->weight = head_of(o->cells[c->index])->value_total / info->total;
    }
  }
  // The state returns of the cell.
  const double b = cell_base(con, o, cell);
  const unsigned char flags = o->variable->info ? o->variable->info->flags : 0;
  unsigned char* area = cell + aps->area_offset;
  for (int c = 0; c < o->cases; ++c)
    for (int h = 0; h < o->horizons; ++h) {
      OptimisationStatus* st = optimisation_status(o, c, h);
      const double* reps = simulation_values(s, simulation_block(s, area, c, h, o->variable));
      for (int r = 0; r < o->states; ++r) {
        double* x = st->returns + static_cast<std::int64_t>(r) * o->n + k;
        // A state that an earlier cell made unusable stays so. The cells before that one keep the
        // returns already stored for it, so readers must go by the flag and not by the single
        // return.
        if (st->flags[r]) {
          *x = missing_value();
          continue;
        }
        const double v = reps[r];
        // Kind 2 is taken as a return already. A base that is missing or practically zero gives a
        // missing return. For an exposure, a fall counts as a gain: base 80 and value 60 give
        // 0.25. Otherwise the change is divided by the size of the base, which keeps its sign when
        // the base is negative: 10 on a base of -200 gives 0.05.
        if (o->variable_kind == 2) {
          *x = v;
        } else if (is_missing(v) || is_missing(b) || std::fabs(b) <= kTinyBase) {
          *x = missing_value();
        } else if (flags & kOutVarExposure && !(flags & kOutVarPl)) {
          *x = (b - v) / b;
        } else {
          *x = v / std::fabs(b);
        }
        // A portfolio return needs all cells, so one missing return drops the state for the whole
        // case and horizon.
        if (is_missing(*x)) st->flags[r] = 1;
      }
    }
  // The expected returns need the complete rows of all cells, so they wait for the last one.
  if (!last) return 0;
  const RSKNAME& name = analysis_name(aps);
  for (int c = 0; c < o->cases; ++c)
    for (int h = 0; h < o->horizons; ++h) {
      OptimisationStatus* st = optimisation_status(o, c, h);
      OptimisationPair pair = optimisation_pair(o, st);
      if (getexpret(&pair, st->expected, name.length, name.text, c, h) != 0) {
        // A failure is kept to its own case and horizon. The run goes on with the others and ends
        // only when none is left.
        st->failed = 1;
        ++o->failed_count;
      }
      st->good = pair.good;
    }
  return 0;
}

// ---- Finish -------------------------------------------------------------------------------

int roll_up_optres(RSKCON* con, unsigned char* destination, unsigned char* source, int, int) {
  // The callback is not given the analysis, so it takes it from con, where rsaport4 puts it before
  // the roll-up starts.
  AnalysisProcessing* aps = con->analysis;
  OptimisationRun* o = optimisation_run(aps);
  if (!o) return 0;
  for (int c = 0; c < o->cases; ++c)
    for (int h = 0; h < o->horizons; ++h) {
      if (optimisation_status(o, c, h)->failed) continue;
      // Weights, buys and sells lie one behind the other, so one call over 3 * p doubles rolls up
      // all three.
      roll_up_values(optimisation_part(aps, destination, c, h),
                     optimisation_part(aps, source, c, h), 3 * o->points[h]);
    }
  return 0;
}

// Expects the cells to have been visited. The order is fixed: constraints are read, the solver
// stores its weights in the cells of the first crossing, and only then can these be rolled up to
// the cells above.
int rsaport4(RSKCON* con, AnalysisProcessing* aps) {
  OptimisationRun* o = optimisation_run(aps);
  if (!o) return 1;
  const RSKNAME& name = analysis_name(aps);
  if (o->failed_count >= o->cases * o->horizons) {
    xpmlog(598, 8134, o->failed_count, name.length, name.text);
    return 1;
  }
  std::vector<double> lower, upper;
  if (o->has_bounds) {
    // Missing stands for no bound, so cells that the data set does not mention stay unbounded.
    lower.assign(static_cast<std::size_t>(o->n), missing_value());
    upper.assign(static_cast<std::size_t>(o->n), missing_value());
    if (int rc = readbounds(con, aps, &o->bounds, lower.data(), upper.data()); rc != 0) {
      xpmlog(598, 8130, "bounds", o->bounds.path_length, o->bounds.path);
      return rc;
    }
  }
  LinearConstraints constraints;
  if (o->has_lincon) {
    if (int rc = readlincon(con, aps, &o->lincon, &constraints); rc != 0) {
      xpmlog(598, 8130, "linear constraints", o->lincon.path_length, o->lincon.path);
      return rc;
    }
  }
  const OptionRecord* options = con->options ? &con->options->records[1] : nullptr;
  const bool brute = options && options->brutevaropt;
  // The two expected shortfall kinds go to the linear solver, as does kind 4 (least value at risk
  // for a given return) unless the brutevaropt option is set. Kinds 1 to 3 go to the nonlinear
  // solver.
  const bool linear =
      o->problem_kind == 5 || o->problem_kind == 6 || (o->problem_kind == 4 && !brute);
  double* lo = o->has_bounds ? lower.data() : nullptr;
  double* hi = o->has_bounds ? upper.data() : nullptr;
  int rc = linear ? optlp(con, aps, o->has_lincon ? &constraints : nullptr, lo, hi)
                  : optznlo(con, aps, o->has_lincon ? &constraints : nullptr, lo, hi);
  if (rc != 0) return rc;
  AnalysisRunLayout* layout = con->exec ? con->exec->layout : nullptr;
  if (!layout || !layout->aggregation) return 0;
  // The roll-up callback reads con->analysis, so it is switched for the duration and put back
  // before the code is returned, also when the roll-up fails.
  AnalysisProcessing* current = con->analysis;
  con->analysis = aps;
  rc = rskgrps(con, layout->aggregation, &roll_up_optres, nullptr, nullptr);
  con->analysis = current;
  return rc;
}

int optimise_analysis(RSKCON* con, AnalysisProcessing* aps) {
  AnalysisRunLayout* layout = con->exec ? con->exec->layout : nullptr;
  if (!layout || !layout->aggregation || !optimisation_run(aps)) return 1;
  int rc = rskgrp6(con, layout->aggregation, aps, &optsceng, &optstra);
  // A visit that found no cell leaves n at 0. There is then nothing to solve, so it counts as a
  // failure.
  if (rc == 0 && optimisation_run(aps)->n == 0) rc = 1;
  return rc != 0 ? rc : rsaport4(con, aps);
}

// ---- Rows ---------------------------------------------------------------------------------

namespace {

// Writes a row of frontier point `row` (1-based over the analysis): AnalysisPart carries it, so
// that an OPTVALUE row names the OPTSUM row it belongs to.
void write_frontier_row(RSKCON* con, OutputRunState* out, RSKOUTD* d, int row) {
  // The part number is borrowed for this one row and put back, so that what is written afterwards
  // carries its own.
  const int part = out->current_part;
  out->current_part = row;
  d->observations += 1;
  (void)rskput(con, d);  // a lost row drops its data set at the close
  out->current_part = part;
}

}  // namespace

int rsaport6(RSKCON* con, AnalysisProcessing* aps, unsigned char*, RSKOUTD* d) {
  OptimisationRun* o = optimisation_run(aps);
  OutputRunState* out = output_run_state(con);
  SimulationLayout* s = simulation_layout(aps);
  if (!o || !out || !s || o->failed_count >= o->cases * o->horizons) return 1;
  // One frontier table per run: its rows are the analysis', not a cell's.
  if (o->optsum_written) return 0;
  // Set before the rows are written, so calls for later cells return at once even if this one
  // fails.
  o->optsum_written = 1;
  OutputRecord& r = out->record;
  const bool exposure = s->exposure != 0;
  put_name_text(r.objective_name, measure_name(kObjective[o->problem_kind], exposure));
  put_name_text(r.constraint_name, measure_name(kConstraint[o->problem_kind], exposure));
  r.ncells = o->n;
  const SimOutVar* v = o->variable;
  put_text(r.output_variable, 32, v->name, v->name_length);
  if (v->info && v->info->label_length > 0)
    put_text(r.output_variable_label, 256, v->info->label_text,
             character_cut(v->info->label_text, v->info->label_length, kLabelColumnWidth));
  // The row number runs on over cases, horizons and points, leaving out failed pairs. rsaport5
  // counts in the same way, and the two must stay in step for the rows to match. With 3 and 2
  // points and no failures, the second point of the second case's first horizon is row 7.
  int row = 0;
  // With graphics, the frontier of each case is a table and a graph of the page.
  const bool graphics = con->output_manager && gap_graph_setting(con->output_manager) != 0;
  bool graph_failed = false;
  for (int c = 0; c < o->cases; ++c) {
    set_output_ids(con, aps, c);
    FrontierPlot plot{};
    if (graphics) {
      plot.manager = static_cast<WOBOBJECT*>(con->output_manager);
      if (con->options) {
        plot.value_format = format_of(con->options->records[1].formats[0], "COMMA", 16, 6);
        plot.date_format = format_of(con->options->records[1].formats[3], "DATE", 9, 0);
      }
      plot.objective = o->problem_kind;
      put_name_text(plot.analysis_name, "");
      put_text(plot.analysis_name, 32, analysis_name(aps).text, analysis_name(aps).length);
      // The plot gets the addresses of record fields, not values, so a row may be added to it only
      // once the record holds the current point.
      plot.date_field = &r.eval_date;
      plot.objective_field = &r.opt_objective;
      plot.constraint_field = &r.opt_constraint;
      // A graph that cannot be made (logged by the graph routines) fails the step; the rows go on.
      if (optplotd(1, &plot) != 0) {
        plot.data = nullptr;
        graph_failed = true;
      }
    }
    for (int h = 0; h < o->horizons; ++h) {
      if (optimisation_status(o, c, h)->failed) continue;
      output_horizon_date(con, aps, s->horizons[h]);
      r.simulation_time = h + 1.0;
      const OptimisationResult* res = optimisation_result(o, c, h);
      r.cur_objective = res->cur_objective;
      r.cur_constraint = res->cur_constraint;
      for (int j = 0; j < o->points[h]; ++j) {
        r.constraint_rhs = res->values[j];
        r.opt_objective = res->opt_objective[j];
        r.opt_constraint = res->opt_constraint[j];
        write_frontier_row(con, out, d, ++row);
        // The data pointer is null without graphics and after a failed start, so the rows are
        // written either way.
        if (plot.data) wobmth(plot.data, nullptr, kpw::kAddRow, 0, nullptr);
      }
    }
    if (plot.data && optplotp(&plot, c + 1, o->cases) != 0) graph_failed = true;
  }
  return graph_failed ? kRcFailure : kRcOk;
}

// Called for a cell at any level of the roll-up. It receives the analysis' part, so the offset is
// taken off again to reach the head with the current value.
int rsaport5(RSKCON* con, AnalysisProcessing* aps, unsigned char* area, RSKOUTD* d) {
  OptimisationRun* o = optimisation_run(aps);
  OutputRunState* out = output_run_state(con);
  if (!o || !out || o->failed_count >= o->cases * o->horizons) return 1;
  OutputRecord& r = out->record;
  const unsigned char* cell = area - aps->area_offset;
  const double total = o->info->total;
  r.cur_value = head_of(cell)->value_total;
  // The divisor is the total of the whole book, so a rolled-up cell shows its share of everything
  // and not of its parent.
  r.cur_weight = is_missing(r.cur_value) ? missing_value() : r.cur_value / total;
  const double m = missing_value();
  int row = 0;
  for (int c = 0; c < o->cases; ++c) {
    set_output_ids(con, aps, c);
    for (int h = 0; h < o->horizons; ++h) {
      if (optimisation_status(o, c, h)->failed) continue;
      const double* part = optimisation_part_of_area(aps, area, c, h);
      const int p = o->points[h];
      r.simulation_time = h + 1.0;
      for (int j = 0; j < p; ++j) {
        // The record is reused from row to row, so the fields are cleared first; a point without a
        // solution would otherwise repeat the figures of the one before.
        r.opt_weight = r.opt_value = r.buy_amount = r.buy_percent = m;
        r.sell_amount = r.sell_percent = m;
        const double w = part[j], buy = part[p + j], sell = part[2 * p + j];
        if (!is_missing(w)) {
          r.opt_weight = w;
          // The weight is a share of the total: 0.25 of a book of 100 is an optimal value of 25.
          r.opt_value = total * w;
        }
        // Buy and sell amounts are shown as a pair or not at all, and their percentages refer to
        // the cell's current value, not to the book.
        if (!is_missing(buy) && !is_missing(sell)) {
          r.buy_amount = buy;
          r.sell_amount = sell;
          r.buy_percent = trade_percent(buy, r.cur_value);
          r.sell_percent = trade_percent(sell, r.cur_value);
        }
        write_frontier_row(con, out, d, ++row);
      }
    }
  }
  return 0;
}

}  // namespace qor
