// The run's aggregation structure and the estimate of its cells: every non-empty subset of
// the class variables of a crossing can become a set of cells, each capped by the number of
// instruments of the portfolio.
#include "run/driver/cell_count.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/cross_classes.h"
#include "engine/projects.h"
#include "engine/rskcon.h"
#include "engine/variables.h"
#include "envstore/object_catalog.h"
#include "records/object_record.h"
#include "host/generic.h"
#include "host/log.h"
#include "host/options.h"
#include "results/aggregation.h"
#include "results/output_datasets.h"
#include "engine/portfolio_objects.h"
#include "working/processing_structure.h"
#include "run/driver/run_setup.h"

namespace qor {

namespace {

constexpr int kMaxKept = 32;

bool is_instid(const RSKNAME& name) {
  static const char kName[] = "instid";
  if (name.length != 6) return false;
  for (int i = 0; i < 6; ++i)
    if (std::tolower(static_cast<unsigned char>(name.text[i])) != kName[i]) return false;
  return true;
}

bool notes_on() {
  int notes = 0;
  return xoptbgt("NOTES", &notes) == 0 && notes;
}

// The instrument count of the project's portfolio file; 0 when it has none.
double portfolio_instruments(RSKCON* con, RSKPRJ* project) {
  RSKOBJF* object = project->portfolio_file.length ? rsktdf(con, &project->portfolio_file) : nullptr;
  auto* file = object ? static_cast<RSKTDF*>(object->record) : nullptr;
  return file ? file->instruments : 0;
}

}  // namespace

void count_cells(int n, int start, const double* levels, unsigned char* used, double cap,
                 double x, double* total) {
  for (int i = start; i < n; ++i) {
    if (used[i]) continue;
    double v = x / levels[i];
    *total += std::min(v, cap);
    used[i] = 1;
    count_cells(n, i + 1, levels, used, cap, v, total);
    used[i] = 0;
  }
}

double crossing_cells(int n, const double* levels, double cap) {
  if (n <= 0) return 1;
  double product = 1;
  for (int i = 0; i < n; ++i) product *= levels[i];
  unsigned char used[kMaxKept] = {};
  double sum = std::min(product, cap);
  count_cells(n, 0, levels, used, cap, product, &sum);
  return sum - 1;  // the empty subset is the grand total, counted once for the run
}

long cell_kilobytes(int cell_size, double cells) {
  long kb = static_cast<long>(std::floor((cell_size * cells + 511.9) * (1.0 / 1024)));
  return std::max(kb, 1L);
}

void report_max_cells(RSKCON* con, RSKCCS* ccs, RSKPRJ* project, double instruments) {
  if (!ccs || instruments < 1 || !notes_on()) return;
  double total = 1;  // the grand total cell
  for (HierarchyNode* h = ccs->head; h; h = h->next) {
    double levels[kMaxKept];
    int kept = 0;
    for (ClassVariableNode* c = h->head; c; c = c->next) {
      RSKVAR* v = rskvar(con, &c->name);
      if (!v) {
        output_internal_error(con, "rskrung: var %*s not found.", c->name.length, c->name.text);
        continue;
      }
      int level = v->level_count;
      if (level < 1) {
        if (level == 0 && is_instid(v->name)) {
          level = static_cast<int>(instruments);
          v->level_count = level;
        } else {
          xpmlog(598, 4124, v->name.length, v->name.text, ccs->name.length, ccs->name.text,
                 project->name.length, project->name.text, project->portfolio_file.length,
                 project->portfolio_file.text);
          continue;
        }
      }
      if (level > 1 && kept < kMaxKept) levels[kept++] = level;
    }
    total += kept == 0 ? 1 : crossing_cells(kept, levels, instruments);
  }
  int cell_size = con->exec && con->exec->layout ? con->exec->layout->cell_size : 0;
  xpmlog(598, 4122, project->name.length, project->name.text, total);
  if (!generic_output()) xpmlog(598, 7813, cell_size, total, cell_kilobytes(cell_size, total));
  xpmlog(598, 4123);
}

int rskrung(RSKCON* con, RSKPRJ* project) {
  RSKEXEC* x = con->exec;
  RSKCCS* ccs = x ? x->cross_class : nullptr;
  if (!ccs) return 0;
  AnalysisRunLayout* layout = analysis_layout(con);
  if (!layout) return 1;
  RSKVAR* page = project->netting ? con->system_vars[kSysNettingSetID] : nullptr;
  // NETSET(COMPLETE) makes the netting set a dimension of its own, crossed with every
  // hierarchy, rather than a page below the cells.
  const int dimension = page && project->netting_type ? 1 : 0;
  RSKGRP* aggregation = nullptr;
  int rc = rskgrpd_run(con, ccs, page, dimension, nullptr, &aggregation,
                       static_cast<std::uint32_t>(layout->cell_size));
  if (rc != 0) {
    if (con->debug) xpslog("Debug note: bad rc=%i from rskgrpd.", rc);
    return rc;
  }
  layout->aggregation = aggregation;
  // The run's asset/liability cash flows (set up with its cash-flow settings).
  if (aggregation->run && x->run_setup)
    aggregation->run->al_processing = x->run_setup->asset_liability;
  x->aggregation_cell = layout->cell_size;
  // The outputs defined from here on carry the class variables' columns where their kind has
  // them.
  if (OutputRunState* outputs = output_run_state(con)) {
    outputs->aggregation = aggregation;
    outputs->class_active = 1;
  }
  report_max_cells(con, ccs, project, portfolio_instruments(con, project));
  return 0;
}

}  // namespace qor
