// Analysis definitions: the record's free list, clearing, the risk-factor lists of scenario,
// P/L curve and P/L surface definitions, and the kinds' define routines with the
// normalisations they apply.
#include "records/analysis_define.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "engine/code_tables.h"
#include "engine/free_list.h"
#include "engine/rskcon.h"
#include "engine/symbol_table.h"
#include "envstore/object_catalog.h"
#include "host/log.h"
#include "host/missing.h"
#include "analysis/portfolio_definition.h"
#include "analysis/portfolio_statistics.h"

namespace qor {
namespace {

// Builds analysis definition records and the lists that hang from them. rskanld finds or makes the
// catalog entry, takes or clears its record and names it; a define routine then stores the kind
// code and the options, while the rsafac routines and rsasimb add factors and names. Records and
// factor nodes come from free lists of the run context, and the horizon and value arrays come from
// the environment pool. The simulation kinds share rsasima for their common options, so each
// stores its own kind first. A routine that fails part way leaves what it has stored so far in the
// record.
constexpr int kRecordRefill = 20;
constexpr int kFactorRefill = 10;
constexpr const char* kListLabel = "add elements to a list";

// Compares without regard to case and treats a null b as no match. Lengths must be equal, so a
// trailing blank makes two names differ. The characters go through unsigned char because toupper
// is undefined for negative values.
bool same_name(const NameHead& a, const NameHead* b) {
  if (!b || a.length != b->length) return false;
  for (int i = 0; i < a.length; ++i) {
    unsigned char x = a.text[i], y = b->text[i];
    if (std::toupper(x) != std::toupper(y)) return false;
  }
  return true;
}

// The node is zeroed before it is named, so its link is null, active is 0 and its numbers are 0.
// It belongs to no list until the caller links it in.
AnalysisFactor* new_factor(RSKCON* con, const NameHead* name) {
  auto* f = take_context_record<AnalysisFactor>(con, &con->free->analysis_factors, con->env_pool,
                                                kFactorRefill, kListLabel);
  if (!f) return nullptr;
  std::memset(static_cast<void*>(f), 0, sizeof *f);
  rskname(con, &f->name, name->text, name->length);
  return f;
}

// The link of f is not set here: it must already be null, as new_factor leaves it, or the list
// would not end at the new tail.
void append_factor(RSKANL* a, AnalysisFactor* f) {
  if (a->factors_tail)
    a->factors_tail->link = f;
  else
    a->factors_head = f;
  a->factors_tail = f;
}

// Inserts f right after at (the tail moves when at was the tail).
void insert_after(RSKANL* a, AnalysisFactor* at, AnalysisFactor* f) {
  // The new node takes over the successor before at->link is overwritten; the other order would
  // lose the rest of the list.
  f->link = at->link;
  at->link = f;
  if (a->factors_tail == at) a->factors_tail = f;
}

// Marks the node active, which rsafaca and rsafacp never do, and turns a type of 0 into 2.
void set_grid(AnalysisFactor* f, double lower, double upper, int points, int type) {
  f->active = 1;
  f->lower = lower;
  f->upper = upper;
  f->points = points;
  f->type = type ? type : 2;
}

// A simulation's horizons: each below 1 reported and taken as 1, sorted, duplicates removed;
// one horizon of 1 when none is given. Kept in an array from the environment pool.
int set_horizons(RSKCON* con, RSKANL* a, int count, const int* given, int** out, int* out_count) {
  // Given 5, 0, 1, 5, the 0 is reported and becomes 1, sorting gives 1, 1, 5, 5, and the stored
  // array is 1, 5 with a count of 2.
  std::vector<int> h;
  if (count < 1 || !given) h.push_back(1);
  for (int i = 0; given && i < count; ++i) {
    int v = given[i];
    if (v < 1) {
      xpmlog(598, 2619, v, a->name.length, a->name.text);
      v = 1;
    }
    h.push_back(v);
  }
  // The sort must come first, since unique drops only adjacent duplicates. The ascending order is
  // also what lets rsasima read the largest horizon from the last element.
  std::sort(h.begin(), h.end());
  h.erase(std::unique(h.begin(), h.end()), h.end());
  std::size_t size = sizeof(int) * h.size();
  auto* array = static_cast<int*>(con->env_pool->allocate(con->env_pool, size, kPoolPlain));
  if (!array) {
    // On this path out and out_count keep their former values, as they are assigned only after the
    // copy has succeeded.
    report_alloc_failure(con, size, "simulation horizons list");
    return 1;
  }
  std::memcpy(array, h.data(), size);
  *out = array;
  *out_count = static_cast<int>(h.size());
  return 0;
}

// Null means either that there was nothing to copy or that the pool gave no memory, so callers
// must compare it with their count to tell the two apart. The bytes are copied with memcpy, so T
// must be trivially copyable.
template <class T>
T* pool_copy(RSKCON* con, const T* from, int count, const char* label) {
  if (count <= 0 || !from) return nullptr;
  std::size_t size = sizeof(T) * count;
  auto* to = static_cast<T*>(con->env_pool->allocate(con->env_pool, size, kPoolPlain));
  if (!to) {
    report_alloc_failure(con, size, label);
    return nullptr;
  }
  std::memcpy(to, from, size);
  return to;
}

// An absent or empty name is written as an empty one, so a name stored earlier does not survive.
void set_name(RSKCON* con, RSKNAME* name, const NameHead* given) {
  if (given && given->length > 0)
    rskname(con, name, given->text, given->length);
  else
    rskname(con, name, "", 0);
}

// Copies a name list onto an empty one; 0, or 1 when memory runs out.
int copy_names(RSKCON* con, const NameListNode* from, NameListNode** head, NameListNode** tail,
               int* count) {
  for (const NameListNode* n = from; n; n = n->next) {
    // On failure the names copied so far stay on the list, and the count matches them because it
    // rises only after a successful append.
    if (rsklsta(con, head, tail, n->name.text, n->name.length) != 0) return 1;
    ++*count;
  }
  return 0;
}

}  // namespace

RSKOBJF* rskanl(RSKCON* con, const NameHead* name) {
  return static_cast<RSKOBJF*>(rsksym(con, catalogue_table(con, kCatAnalyses), name));
}

int copy_base_lists(RSKCON* con, RSKANL* cash_flow, const RSKANL* base, bool with_categories) {
  // The test for the same record is essential: the lists of the target are released first, which
  // would empty the base before it could be copied.
  if (!cash_flow || !base || cash_flow == base) return 0;
  RSKANL* a = cash_flow;
  // The whole chain goes back in one step from head to tail, so the record's pointers must be
  // reset at once, or later appends would write into free nodes.
  give_free_list(&con->free->analysis_factors, a->factors_head, a->factors_tail);
  a->factors_head = a->factors_tail = nullptr;
  a->factor_count = 0;
  rsklstf(con, &a->outvars_head, &a->outvars_tail);
  a->outvar_count = 0;
  if (with_categories)
    for (int i = 0; i < 2; ++i) {
      rsklstf(con, &a->categories_head[i], &a->categories_tail[i]);
      a->category_counts[i] = 0;
    }
  for (const AnalysisFactor* f = base->factors_head; f; f = f->link) {
    // This head only borrows the base's text for the call; new_factor passes it on to rskname for
    // the copy's own name.
    NameHead name{0, f->name.length, f->name.text};
    AnalysisFactor* copy = new_factor(con, &name);
    if (!copy) return 1;
    copy->upper = f->upper;
    copy->lower = f->lower;
    copy->points = f->points;
    copy->type = f->type;
    copy->active = f->active;
    // Appending at the tail keeps the base's order, and the active marks copied above keep
    // replaced grids inactive in the copy too.
    append_factor(a, copy);
    ++a->factor_count;
  }
  if (copy_names(con, base->outvars_head, &a->outvars_head, &a->outvars_tail, &a->outvar_count))
    return 1;
  for (int i = 0; with_categories && i < 2; ++i)
    if (copy_names(con, base->categories_head[i], &a->categories_head[i], &a->categories_tail[i],
                   &a->category_counts[i]))
      return 1;
  return 0;
}

int rskanld(RSKCON* con, RSKOBJF** out, const NameHead* name, const NameHead* description,
            RSKOBJF* existing) {
  *out = nullptr;
  RSKOBJF* entry = existing;
  // An empty description is passed on as none at all.
  if (description && description->length == 0) description = nullptr;
  if (!entry && rssofid(con, &entry, name, description, kObjAnalysis) != 0) return 1;
  auto* a = static_cast<RSKANL*>(entry->record);
  if (a) {
    // An entry that already has a record keeps it at the same address; only its contents are
    // cleared.
    rskanlc(con, a);
  } else {
    a = take_context_record<RSKANL>(con, &con->free->analyses, con->env_pool, kRecordRefill,
                                    kListLabel);
    if (!a) return 1;
    std::memset(static_cast<void*>(a), 0, sizeof *a);
    entry->record = a;
  }
  // The name has to be set after the clearing, which zeroes the whole record.
  rskname(con, &a->name, name->text, name->length);
  // Zeroed bytes would read as a real date of 0, so both dates are set to missing explicitly.
  a->eval_date = a->more_date = missing_value();
  *out = entry;
  return 0;
}

// Empties the record but keeps it allocated. The lists go back before the memset, which wipes the
// only pointers to them. Afterwards the kind is 0 and the name is gone, so the caller has to set
// both again.
void rskanlc(RSKCON* con, RSKANL* a) {
  if (!a) return;
  give_free_list(&con->free->analysis_factors, a->factors_head, a->factors_tail);
  rsklstf(con, &a->outvars_head, &a->outvars_tail);
  for (int i = 0; i < 2; ++i) rsklstf(con, &a->categories_head[i], &a->categories_tail[i]);
  std::memset(static_cast<void*>(a), 0, sizeof *a);
}

// The record is cleared before it joins the free list, so that its factors and names are not lost
// with it. The catalog entry is not touched here.
void rskanlf(RSKCON* con, RSKANL* a) {
  if (!a) return;
  rskanlc(con, a);
  give_free_record(&con->free->analyses, a);
}

// Answers -1 for a name already listed, leaving the list alone, and 1 when no node can be had.
// Callers that accept duplicates must therefore test for a positive result, as rsapeqa does.
int rsafaca(RSKCON* con, RSKANL* a, const NameHead* name) {
  for (AnalysisFactor* f = a->factors_head; f; f = f->link)
    if (same_name(f->name, name)) return -1;
  AnalysisFactor* f = new_factor(con, name);
  if (!f) return 1;
  append_factor(a, f);
  ++a->factor_count;
  return 0;
}

// The first perturbation given for a factor wins: a second one is logged with both amounts and
// both types, dropped, and still answered with 0.
int rsafacp(RSKCON* con, RSKANL* a, const NameHead* name, double amount, int type) {
  for (AnalysisFactor* f = a->factors_head; f; f = f->link)
    if (same_name(f->name, name)) {
      const char* had = nullptr;
      const char* given = nullptr;
      int had_length = rskcspt(con, f->type, &had);
      int given_type = type ? type : a->default_perturbation ? a->default_perturbation : 2;
      int given_length = rskcspt(con, given_type, &given);
      xpmlog(598, 1351, a->name.length, a->name.text, f->name.length, f->name.text, f->upper,
             had_length, had, name->length, name->text, amount, given_length, given);
      return 0;
    }
  AnalysisFactor* f = new_factor(con, name);
  if (!f) return 1;
  f->upper = amount;
  // With type 0 the analysis default applies, and without a default the type is 2: type 0 with a
  // default of 3 stores 3. The default is read now, so rsascna must have run before the factors
  // are added.
  f->type = type ? type : a->default_perturbation ? a->default_perturbation : 2;
  append_factor(a, f);
  ++a->factor_count;
  return 0;
}

// A repeated name replaces the earlier grid without removing it: the new node goes right behind
// the old one, which stays in the list and in factor_count but turns inactive. The node is taken
// before anything is changed, so a failure leaves the list as it was.
int rsafacg(RSKCON* con, RSKANL* a, const NameHead* name, double lower, double upper, int points,
            int type) {
  AnalysisFactor* match = nullptr;
  for (AnalysisFactor* f = a->factors_head; f; f = f->link)
    if (f->active && same_name(f->name, name)) match = f;
  AnalysisFactor* f = new_factor(con, name);
  if (!f) return 1;
  if (match) {
    insert_after(a, match, f);
    match->active = 0;
  } else {
    append_factor(a, f);
  }
  set_grid(f, lower, upper, points, type);
  ++a->factor_count;
  return 0;
}

int rsafacs(RSKCON* con, RSKANL* a, const NameHead* first, double lower1, double upper1,
            int points1, int type1, const NameHead* second, double lower2, double upper2,
            int points2, int type2) {
  AnalysisFactor* old = nullptr;
  bool reversed = false;
  // The list is read two nodes at a time, so it must hold whole pairs; a single node added between
  // them would shift every later pair.
  for (AnalysisFactor* f = a->factors_head; f && f->link; f = f->link->link) {
    AnalysisFactor* g = f->link;
    if (!f->active || !g->active) continue;
    if (same_name(f->name, first) && same_name(g->name, second)) {
      old = f;
      // The search goes on after a match, so the last active pair with these two names is the one
      // replaced, in whichever order it holds them.
      reversed = false;
    } else if (same_name(f->name, second) && same_name(g->name, first)) {
      old = f;
      reversed = true;
    }
  }
  AnalysisFactor* x = new_factor(con, first);
  AnalysisFactor* y = x ? new_factor(con, second) : nullptr;
  if (!y) {
    // A lone first node goes back to the free list, since it is not linked anywhere yet and would
    // otherwise be lost.
    if (x) give_free_record(&con->free->analysis_factors, x);
    return 1;
  }
  if (old) {
    AnalysisFactor* old_second = old->link;
    // The new pair takes the name order of the old one. If the list holds A, B and the call gives
    // B, A, then p is the node of A and q that of B, and the list becomes A, B, A, B with only the
    // last two active.
    AnalysisFactor* p = reversed ? y : x;
    AnalysisFactor* q = reversed ? x : y;
    // Insertion starts behind the second node of the old pair; behind the first it would split
    // that pair and break the reading by twos.
    insert_after(a, old_second, p);
    insert_after(a, p, q);
    old->active = old_second->active = 0;
  } else {
    append_factor(a, x);
    append_factor(a, y);
  }
  // The grids follow the arguments and not the list order, so each name keeps its own range even
  // when the pair was turned round.
  set_grid(x, lower1, upper1, points1, type1);
  set_grid(y, lower2, upper2, points2, type2);
  a->factor_count += 2;
  return 0;
}

// Flags 0 and 1 pick one of the two category lists and 2 the output variables. A repeated name is
// not looked for here.
int rsasimb(RSKCON* con, RSKANL* a, const NameHead* name, int flag) {
  if (flag < 0 || flag > 2) {
    xebug("rsasimb: unknown flag %i", flag);
    return 1;
  }
  NameListNode** head = flag == 2 ? &a->outvars_head : &a->categories_head[flag];
  NameListNode** tail = flag == 2 ? &a->outvars_tail : &a->categories_tail[flag];
  if (rsklsta(con, head, tail, name->text, name->length) != 0) return 1;
  ++(flag == 2 ? a->outvar_count : a->category_counts[flag]);
  return 0;
}

int rsasima(RSKCON* con, RSKANL* a, const SimulationArgs& s) {
  SimulationOptions& o = a->sim;
  o.pl = s.pl != 0;
  o.exposure = s.exposure != 0;
  o.ret = s.ret != 0;
  set_name(con, &o.inputds, s.inputds);
  // Without an interval the one already in the record stays.
  if (s.interval) a->interval = *s.interval;
  // A date below 365 becomes missing: 200 is dropped, while 365 is kept.
  auto date = [](double d) { return !is_missing(d) && d < 365 ? missing_value() : d; };
  o.start_date = date(s.start_date);
  o.end_date = date(s.end_date);
  o.draws = s.draws;
  // Only the upper end is limited here; rsacsma and rsamsma replace a count of 0 or less with 100
  // before they call.
  if (o.draws > kMaxDraws) {
    xpmlog(598, 2621, a->name.length, a->name.text, o.draws, kMaxDraws);
    o.draws = kMaxDraws;
  }
  o.seed = s.seed < 1 ? kDefaultSeed : s.seed;
  o.generator = s.generator;
  o.stress = s.stress;
  o.error_model = s.error_model == -1 ? 0 : s.error_model;
  // Kept only for error model 2, and read from the normalised model, so the line above must come
  // first. A value of 0 gives 15, 2 gives 3, and 7 stays 7.
  o.t_df = o.error_model != 2 ? 0 : s.t_df < 1 ? 15 : s.t_df < 3 ? 3 : s.t_df;
  o.shock_cov = s.shock_cov != 0;
  // Missing when the covariance is not shocked; otherwise at least 1, so 0.4 becomes 1 and 5 stays
  // 5.
  o.wishart = !o.shock_cov                                   ? missing_value()
              : is_missing(s.wishart) || s.wishart < 1 ? 1.0
                                                             : s.wishart;
  o.shock_parms = s.shock_parms != 0;
  // Unlike the value above, a positive number below 1 is kept: 0.4 stays 0.4, while 0 or missing
  // becomes 1.
  o.parms_stress = !o.shock_parms                                       ? missing_value()
                   : is_missing(s.parms_stress) || !(s.parms_stress > 0) ? 1.0
                                                                         : s.parms_stress;
  o.lambda = s.lambda;
  a->adjustmis = s.adjustmis != 0;
  if (set_horizons(con, a, s.horizon_count, s.horizons, &o.horizons, &o.horizon_count) != 0)
    return 1;
  // Indexing the last element is valid because set_horizons stores at least one horizon.
  o.largest_horizon = o.horizons[o.horizon_count - 1];
  return 0;
}

int rsamtma(RSKCON*, RSKANL* a) {
  a->kind = 1;
  return 0;
}
int rsacexa(RSKCON*, RSKANL* a) {
  a->kind = 14;
  return 0;
}
int rsaplca(RSKCON*, RSKANL* a) {
  a->kind = 3;
  return 0;
}
int rsaplsa(RSKCON*, RSKANL* a) {
  a->kind = 4;
  return 0;
}
int rsascna(RSKCON*, RSKANL* a, int default_type) {
  a->kind = 5;
  a->default_perturbation = default_type;
  return 0;
}

// An absent or empty insttype or instid leaves the field as it was, whereas set_name would blank
// it.
int rsadela(RSKCON* con, RSKANL* a, int theta, int vega, int cross_gamma, int numeric,
            const NameHead* insttype, const NameHead* instid) {
  a->kind = 2;
  a->theta = theta != 0;
  a->vega = vega != 0;
  a->cross_gamma = cross_gamma != 0;
  a->numeric_derivatives = numeric != 0;
  if (insttype && insttype->length > 0) rskname(con, &a->insttype, insttype->text, insttype->length);
  if (instid && instid->length > 0) rskname(con, &a->instid, instid->text, instid->length);
  return 0;
}

int rsapeqa(RSKCON* con, RSKANL* a, const NameHead* benchmark, double time) {
  a->kind = 12;
  char upper[32];
  // The benchmark is cut to the buffer, so a name of 40 characters keeps its first 32. No
  // terminator is written; the length in the head bounds the text.
  int n = std::min<int>(benchmark ? benchmark->length : 0, sizeof upper);
  for (int i = 0; i < n; ++i)
    upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(benchmark->text[i])));
  NameHead name{0, static_cast<std::uint16_t>(n), upper};
  // A benchmark that is already among the factors answers -1, which is accepted; only a missing
  // node fails.
  if (rsafaca(con, a, &name) > 0) return 1;
  // With a count of 1 and a valid address, null can only mean that memory ran out.
  a->benchmark_time = pool_copy(con, &time, 1, kListLabel);
  return a->benchmark_time ? 0 : 1;
}

int rsacfla(RSKCON* con, RSKANL* a, int mode, int bucket_type, int duration, const NameHead* name,
            double eval_date, double more_date) {
  a->kind = 13;
  a->cf_mode = mode;
  a->bucket_type = bucket_type;
  a->duration = duration;
  a->eval_date = eval_date;
  a->more_date = more_date;
  set_name(con, &a->base_analysis, name);
  // While an environment loads, the base may simply come later in the catalog.
  if (mode == 99 && !con->loading) {
    if (!name || name->length == 0) {
      xpmlog(670, 3527, a->name.length, a->name.text);
      return 1;
    }
    RSKTBL* table = catalogue_table(con, kCatAnalyses);
    // Only the existence of the base is checked; the entry found is not kept, and the record holds
    // just the name.
    if (!rsksym(con, table, name)) {
      xpmlog(670, 3528, a->name.length, a->name.text, name->length, name->text);
      return 1;
    }
  }
  return 0;
}

int rsadvra(RSKCON* con, RSKANL* a, const NameHead* source, const ZINTERVAL* interval) {
  a->kind = 10;
  set_name(con, &a->sim.inputds, source);
  if (interval) a->interval = *interval;
  return 0;
}

// The arguments arrive by value, so the default of 100 draws does not reach the caller's copy.
int rsacsma(RSKCON* con, RSKANL* a, SimulationArgs s, int pivot) {
  a->kind = 6;
  if (s.draws <= 0) s.draws = 100;
  a->pivot = pivot;
  return rsasima(con, a, s);
}

int rsamsma(RSKCON* con, RSKANL* a, SimulationArgs s, int pivot, const NameHead* covdata) {
  a->kind = 7;
  if (s.draws <= 0) s.draws = 100;
  a->pivot = pivot;
  if (covdata && covdata->length > 0)
    rskpnam(con, &a->sim.covdata, covdata->text, covdata->length);
  else
    rskpnam(con, &a->sim.covdata, "", 0);
  return rsasima(con, a, s);
}

// The options that historical and user-state simulations do not take are not kept: a
// definition holds only what its kind uses.
SimulationArgs scenario_based(const SimulationArgs& s) {
  // Fields not copied below stay zero, which rsasima then reads as error model 0 and no shocks.
  // Lambda needs the missing value instead, because 0 would look like a given number.
  SimulationArgs kept{};
  kept.pl = s.pl, kept.exposure = s.exposure, kept.ret = s.ret, kept.inputds = s.inputds;
  kept.interval = s.interval, kept.draws = s.draws, kept.start_date = s.start_date;
  kept.end_date = s.end_date, kept.horizon_count = s.horizon_count, kept.horizons = s.horizons;
  kept.stress = s.stress, kept.adjustmis = s.adjustmis;
  kept.lambda = missing_value();
  kept.seed = kDefaultSeed;
  return kept;
}

int rsahsma(RSKCON* con, RSKANL* a, SimulationArgs s, int overlap) {
  s = scenario_based(s);
  a->kind = 8;
  // Set before rsasima, which assigns its fields one by one and leaves this one alone.
  a->sim.overlap = overlap != 0;
  return rsasima(con, a, s);
}

int rsassma(RSKCON* con, RSKANL* a, SimulationArgs s, int match) {
  s = scenario_based(s);
  // The dates must be blanked after scenario_based, which copies them from the arguments.
  s.start_date = s.end_date = missing_value();
  a->kind = 9;
  a->sim.match = match;
  return rsasima(con, a, s);
}

int rsaporta(RSKCON* con, RSKANL* a, const OptimisationArgs& o) {
  a->kind = 17;
  OptimisationOptions& p = a->opt;
  const RSKNAME& name = a->name;
  if (!o.simulation || o.simulation->length == 0) {
    xpmlog(598, 8124, "Simulation", name.length, name.text);
    return 1;
  }
  // The name is stored before the lookup below, because the resolver receives only the context and
  // the record.
  set_name(con, &p.simulation, o.simulation);
  // While an environment loads, the simulation may come later in the catalog: it is looked up
  // again before every run.
  if (!con->loading && resolve_optimisation_base(con, a) != 0) return 1;
  if (o.objective == 0) {
    xpmlog(598, 8124, "Objective", name.length, name.text);
    return 1;
  }
  if (o.constraint == 0) {
    xpmlog(598, 8124, "Constraint", name.length, name.text);
    return 1;
  }
  if (optimisation_problem_kind(o.objective, o.constraint) == 0) {
    xpmlog(598, 8126, name.length, name.text);
    return 1;
  }
  p.objective = o.objective;
  p.constraint = o.constraint;
  // The group ends must run up and stay within the values given.
  int needed = o.constraint_count > 0 && o.element_totals ? o.element_totals[o.constraint_count - 1]
                                                          : 0;
  // Each total is the end of its group in the value list. Totals 2, 5 need 5 values; 3, 2 run down
  // and give -1, which is refused below. Since they never fall, testing the last against
  // value_count covers all groups.
  for (int i = 1; i < o.constraint_count; ++i)
    if (o.element_totals[i] < o.element_totals[i - 1]) needed = -1;
  if (needed < 0 || needed > o.value_count || (o.constraint_count > 0 && o.element_totals[0] < 0)) {
    xpmlog(598, 3021, name.length, name.text);
    return 1;
  }
  std::vector<int> horizons;
  if (o.horizon_count > 0 && o.horizons) {
    // Normalising works in place and may change the count, so it runs on a local copy and leaves
    // the caller's array alone.
    horizons.assign(o.horizons, o.horizons + o.horizon_count);
    int count = o.horizon_count;
    normalise_horizons(horizons.data(), &count, name.length, name.text);
    horizons.resize(static_cast<std::size_t>(count));
  }
  // No horizons count as one, so exactly one constraint group is then expected. Zero groups can
  // never match and are refused.
  const int horizon_count = std::max(static_cast<int>(horizons.size()), 1);
  const int groups = std::max(o.constraint_count, 0);
  if (groups != horizon_count) {
    xpmlog(598, 8127, groups, horizon_count, name.length, name.text);
    return 1;
  }
  set_name(con, &p.lincon, o.lincon);
  set_name(con, &p.bounds, o.bounds);
  p.variable_kind = o.variable_kind == 2 ? 2 : 1;
  p.horizon_count = static_cast<int>(horizons.size());
  p.horizons = pool_copy(con, horizons.data(), p.horizon_count, "simulation horizons list");
  p.constraint_count = groups;
  p.element_totals =
      pool_copy(con, o.element_totals, p.constraint_count, "optimization constraint elements list");
  // Only the values that the groups use are copied: with 7 given and a last total of 5, the final
  // 2 are dropped.
  p.values = pool_copy(con, o.values, needed, "optimization constraint values list");
  // Each null is checked against its count, because pool_copy also answers null for an empty list.
  if ((p.horizon_count && !p.horizons) || (p.constraint_count && !p.element_totals) ||
      (needed && !p.values))
    return 1;
  if (p.horizon_count > 0 && !con->loading) use_optimisation_horizons(a);
  return 0;
}

}  // namespace qor
