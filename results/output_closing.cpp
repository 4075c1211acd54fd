// The end of a run's outputs and the start of their observation: setup_output builds the
// output observation record's initial image, rskputc closes one output data set (deleting it
// when it received no observation), and rskoutc closes every output data set of a run, with
// the class-variable list file and the archive.
#include <cmath>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/context_blocks.h"
#include "engine/higher_routines.h"
#include "engine/instrument_types.h"
#include "engine/options.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "engine/environment_routines.h"
#include "host/dataset.h"
#include "host/log.h"
#include "host/status.h"
#include "host/objects.h"
#include "results/aggregation.h"
#include "results/hcub_output.h"
#include "results/output_archive.h"
#include "results/output_datasets.h"
#include "results/output_gaps.h"
#include "results/output_objects.h"
#include "records/execution_block.h"
#include "support/runtime.h"

namespace qor {
namespace {

// The order in which a run's output data sets are closed.
constexpr int kCloseOrder[] = {
    kOutInstvals, kOutInstcfs,   kOutErrors,   kOutMktrates, kOutCombine,   kOutSummary,
    kOutSens,     kOutSens2,     kOutPartialdur, kOutPlcurve, kOutPlsurf,   kOutScen,
    kOutDvar,     kOutSimstat,   kOutSimdens,  kOutSimrfim,  kOutSimrfs,    kOutSimstate,
    kOutSimvalue, kOutOptsum,    kOutOptvalue, kOutMktstate, kOutStatesA,   kOutStatesV,
    kOutValues,   kOutAllpriceP, kOutAllpriceV, kOutAllpriceS, kOutAllpriceA, kOutCashflow,
    kOutAlgaps,   kOutShocks,    kOutModcov};

// Removes the form entries of a kind from the output's list, keeping head, tail and count.
void remove_form_entries(RSKCON* con, RSKOUT* output, int kind) {
  if (!output) return;
  RSKOUTFILE* previous = nullptr;
  RSKOUTFILE* node = output->files_head;
  while (node) {
    RSKOUTFILE* next = node->link;
    if (node->kind == kind) {
      if (previous) previous->link = next;
      else output->files_head = next;
      if (output->files_tail == node) output->files_tail = previous;
      --output->file_count;
      std::memset(node, 0, sizeof *node);
      node->link = static_cast<RSKOUTFILE*>(con->free->output_files);
      con->free->output_files = node;
    } else {
      previous = node;
    }
    node = next;
  }
}

// The result data sets whose graphs `qor graph` draws (the member names the kind) that a run
// wrote rows to: P/L curves and surfaces, the simulation's density, and its statistics over time
// (SIMTIME, drawn from SIMSTAT or SIMRFIM). Taken before the close, which ends the descriptors.
std::vector<std::string> graph_members(OutputRunState* s) {
  auto written = [&](int kind) {
    const RSKOUTD* d = output_descriptor(s, kind);
    return d && d->open && d->mode == kOutModeDataset && d->observations > 0;
  };
  std::vector<std::string> out;
  if (written(kOutPlcurve)) out.push_back("PLCURVE");
  if (written(kOutPlsurf)) out.push_back("PLSURF");
  if (written(kOutSimdens)) out.push_back("SIMDENS");
  if (written(kOutSimstat) || written(kOutSimrfim)) out.push_back("SIMTIME");
  return out;
}

// Each of those data sets' graphs on the open HTML page (output manager method 1336).
void page_result_graphs(RSKCON* con, const RSKOUT* output,
                        const std::vector<std::string>& members) {
  auto* manager = static_cast<WOBOBJECT*>(con->output_manager);
  if (!manager || !output) return;
  std::string libref(output->libref, sizeof output->libref);
  while (!libref.empty() && (libref.back() == ' ' || libref.back() == 0)) libref.pop_back();
  if (libref.empty()) return;
  for (const std::string& member : members) {
    std::string name = libref + "." + member;
    WOBARG arg{kpw::kName, kWobText, name.c_str(), static_cast<int>(name.size())};
    void* argv[] = {&arg};
    wobmth(manager, nullptr, kpw::kResultGraphs, 1, argv);
  }
}

}  // namespace

void delete_data_set(RSKCON* con, RSKOUTD* d) {
  if (!d || !d->open) return;
  if (d->cube_handle) {
    // The empty cube is dropped, and the member an earlier run left goes with the data set.
    (void)rskhcbc(con, static_cast<HcubOutput*>(d->cube_handle), 1);  // dropped: nothing to keep
    d->cube_handle = nullptr;
    const RSKPNAME& directory = d->output->path;
    if (directory.length > 0) {
      std::string member(d->name, static_cast<std::size_t>(d->name_length));
      while (!member.empty() && member.back() == ' ') member.pop_back();
      for (char& c : member) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      std::string path = std::string(directory.text, directory.length) + "/" + member + ".qor7bhcb";
      std::remove(path.c_str());
    }
  }
  if (d->dataset) (void)close_output_dataset(con, d, 1);  // dropped: nothing to keep
  remove_form_entries(con, d->output, d->kind);
  d->open = 0;
}

void rskputc(RSKCON* con, ArchiveState* archive, RSKOUTD* d) {
  if (!d || !d->open) return;
  if (d->observations == 0 && d->kind != kOutModcov) {
    // COMBINE is asked for by option COMBINED: a run whose analyses give it no rows says so.
    if (d->kind == kOutCombine && con->exec)
      xpmlog(598, 8206, con->exec->project_name.length, con->exec->project_name.text);
    delete_data_set(con, d);
    return;
  }
  std::string member(d->name, static_cast<std::size_t>(d->name_length));
  while (!member.empty() && member.back() == ' ') member.pop_back();
  bool had_dataset = d->dataset != nullptr;
  if (close_output_dataset(con, d, 0) != 0) {
    xpmlog(598, 2528, d->name_length, d->name);
    had_dataset = false;  // nothing stored to archive
  }
  if (d->cube_handle) {
    int rc = rskhcbc(con, static_cast<HcubOutput*>(d->cube_handle), 0);
    d->cube_handle = nullptr;
    if (rc != 0) xpmlog(598, 2517, d->name_length, d->name);
  }
  if (had_dataset && archive && archive->active &&
      append_archive(con, archive, d->output, member) != 0)
    xpmlog(598, 9750, d->name_length, d->name, static_cast<int>(sizeof archive->libref),
           archive->libref);
  d->open = 0;
}

namespace {

// Counts one variable in the counters of its role group: a scalar 1, an array its elements;
// false for a variable of any other kind, which stays uncounted.
bool count_variable(OutputRunState* s, const RSKVAR* v, bool any_array) {
  bool output_role = v->role == kRoleComputed;
  if (v->data_type == kTypeArray) {
    (output_role ? s->output_elements : s->other_elements) +=
        v->dimension > 0 ? static_cast<int>(std::lround(v->dimension)) : 0;
    return true;
  }
  if (!any_array && v->type_class != 1 && v->type_class != 2) return false;
  ++(output_role ? s->output_scalars : s->other_scalars);
  return true;
}

void count_output_columns(RSKCON* con, OutputRunState* s) {
  s->output_scalars = s->other_scalars = s->output_elements = s->other_elements = 0;
  std::unordered_set<const RSKVAR*> counted;
  for (RSKCLS* t = con->instrument_block
                       ? static_cast<RSKCLS*>(con->instrument_block->types_head)
                       : nullptr;
       t; t = t->next) {
    if (!t->in_use) continue;
    for (VariableListNode* n = t->members_head; n; n = n->next) {
      const RSKVAR* v = n->var;
      if (!v || counted.count(v) || v == con->system_vars[kSysInstType] ||
          v == con->system_vars[kSysInstID])
        continue;
      if (count_variable(s, v, false)) counted.insert(v);
    }
  }
  for (const RSKVAR* v = con->variables_head; v; v = v->next) {
    if ((v->kind != kKindInstrument && v->kind != kKindOutput) || v->role != kRoleComputed ||
        counted.count(v) || !(v->used || s->all_outputs))
      continue;
    count_variable(s, v, true);
    counted.insert(v);
  }
}

}  // namespace

int setup_output(RSKCON* con) {
  OutputRunState* s = output_run_state(con);
  if (!s) return 0;
  count_output_columns(con, s);
  init_output_record(&s->initial);
  s->record = s->initial;
  return 0;
}

int rskoutc(RSKCON* con, RSKOUT* output) {
  OutputRunState* s = output_run_state(con);
  if (!s) return 0;
  int result = 0;
  auto step = [&result](int rc) {
    if (rc != 0) result = kRcFailure;
  };
  if (output && s->aggregation && output->libref[0] != ' ' && output->libref[0] != 0) {
    if (int rc = rskgrpx(con, s->aggregation, output->libref);
        rc != 0 && rc != kNoClassVariables) {
      xpmlog(598, 9779, 8, output->libref);
      result = kRcFailure;
    }
    // The BY variables the output's properties name: one that cannot be written leaves the
    // output without them, so the run fails as for the classes above.
    if (higher.rssprpb(con, s->aggregation, output->libref) != 0) result = kRcFailure;
  }
  ArchiveState archive{};
  const RSKPNAME& path = con->options->records[1].archive;
  if (path.length > 0 && path.text)
    step(open_archive(con, &archive, output, path.text, path.length));
  // A gap data set that received rows is post-processed once it is closed. One that was open
  // but received none is deleted by its close (as every empty output): there is nothing to sort
  // or draw, and the generated code would name a data set that no longer exists, so neither the
  // post-processing nor the graphs run for it.
  const RSKOUTD* gaps = output_descriptor(s, kOutAlgaps);
  const bool gaps_written = gaps && gaps->open && gaps->observations > 0;
  // An OPTVALUE data set that received rows is sorted by analysis and frontier point once it is
  // closed: the rows of one frontier point (one OPTSUM row) then stand together.
  const RSKOUTD* values = output_descriptor(s, kOutOptvalue);
  const bool values_written = output && values && values->open && values->observations > 0;
  const std::vector<std::string> graphs = output ? graph_members(s) : std::vector<std::string>();
  for (int kind : kCloseOrder) rskputc(con, &archive, output_descriptor(s, kind));
  if (archive.active) step(close_archive(con, &archive));
  if (values_written) step(sort_opt_values(con, output));
  if (gaps_written) {
    step(process_algaps(con, output));
    if (gap_graph_setting(con->output_manager) != 0)
      step(draw_gap_graphs(con, output, s->bucket_mode));
  }
  if (!graphs.empty() && gap_graph_setting(con->output_manager) != 0)
    page_result_graphs(con, output, graphs);
  for (RSKOUTD& d : s->descriptors) d = RSKOUTD{};
  init_output_record(&s->record);
  return result;
}

}  // namespace qor
