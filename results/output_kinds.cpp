// The output data set kinds and their definition: the kind table with names, split-run names,
// labels and forms; the descriptors of a run; rskputd, which names, labels and opens one
// output data set in its output object's library and has its columns defined.
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/options.h"
#include "engine/rskcon.h"
#include "host/dataset.h"
#include "host/log.h"
#include "host/missing.h"
#include "host/text.h"
#include "engine/analysis_run_layout.h"
#include "results/cube_levels.h"
#include "results/generated_views.h"
#include "results/hcub_output.h"
#include "results/output_columns.h"
#include "results/output_datasets.h"
#include "records/execution_block.h"
#include "results/output_objects.h"

namespace qor {
namespace {

// A row gives the code, the plain name, the split-run name with the count of numbers it takes, the
// message number of the label in set 598, the form and whether the kind can have a cube. A row's
// position is also the index of the kind's descriptor in OutputRunState, so the descriptors array
// needs a slot for each row. FIXED_%s and CHOLESKY_%s are formats filled with the analysis name,
// not finished names.
constexpr OutputKindInfo kKinds[] = {
    {kOutInstvals, "INSTVALS", "INSTVALS_%i_%i_%i_%i", 4, 5101, kOutModeDataset, false},
    {kOutMktrates, "MKTRATES", nullptr, 0, 5102, kOutModeDataset, false},
    {kOutCombine, "COMBINE", nullptr, 0, 5103, kOutModeDataset, true},
    {kOutSummary, "SUMMARY", nullptr, 0, 5104, kOutModeDataset, true},
    {kOutSens, "SENS", nullptr, 0, 5105, kOutModeDataset, true},
    {kOutSens2, "SENS2", nullptr, 0, 5111, kOutModeDataset, true},
    {kOutPlcurve, "PLCURVE", nullptr, 0, 5107, kOutModeDataset, true},
    {kOutPlsurf, "PLSURF", nullptr, 0, 5108, kOutModeDataset, true},
    {kOutScen, "SCEN", nullptr, 0, 5106, kOutModeDataset, true},
    {kOutDvar, "DVAR", nullptr, 0, 5112, kOutModeDataset, true},
    {kOutInstcfs, "INSTCFS", "INSTCFS_%i_%i_%i_%i", 4, 5113, kOutModeDataset, false},
    {kOutPartialdur, "PARTIALDUR", nullptr, 0, 5114, kOutModeDataset, true},
    {kOutSimstat, "SIMSTAT", nullptr, 0, 5121, kOutModeDataset, true},
    {kOutSimdens, "SIMDENS", nullptr, 0, 5122, kOutModeDataset, false},
    {kOutSimrfim, "SIMRFIM", nullptr, 0, 5123, kOutModeDataset, false},
    {kOutSimrfs, "SIMRFS", "SIMRFS_%i_%i", 2, 5127, kOutModeDataset, false},
    {kOutSimstate, "SIMSTATE", "SIMSTATE_%i_%i", 2, 5124, kOutModeDataset, false},
    {kOutSimvalue, "SIMVALUE", nullptr, 0, 5125, kOutModeDataset, false},
    {kOutSimreps, "SIMREPS", nullptr, 0, 5126, kOutModeView, false},
    {kOutOptsum, "OPTSUM", nullptr, 0, 5136, kOutModeDataset, false},
    {kOutOptvalue, "OPTVALUE", nullptr, 0, 5137, kOutModeDataset, false},
    {kOutOptreslt, "OPTRESLT", nullptr, 0, 5138, kOutModeView, false},
    {kOutErrors, "ERRORS", "ERRORS_%i_%i_%i_%i", 4, 5100, kOutModeDataset, false},
    {kOutMktstate, "MKTSTATE", "MKTSTATE_%i_%i", 2, 5191, kOutModeDataset, false},
    {kOutAllprice, "ALLPRICE", "ALLPRICE_%i_%i_%i_%i", 4, 5192, kOutModeView, false},
    {kOutShocks, "SHOCKS", "SHOCKS_%i_%i", 2, 5193, kOutModeDataset, false},
    {kOutModcov, "MODCOV", nullptr, 0, 5194, kOutModeNoColumns, false},
    {kOutAllcashflow, "ALLCASHFLOW", "ALLCASHFLOW_%i_%i_%i_%i", 4, 5195, kOutModeView, false},
    {kOutCashflow, "CASHFLOW", "CASHFLOW_%i_%i_%i_%i", 4, 5195, kOutModeDataset, false},
    {kOutAlgaps, "ALGAPS", nullptr, 0, 5115, kOutModeDataset, false},
    {kOutFixed, "FIXED_%s", nullptr, 0, 5196, kOutModeDataset, false},
    {kOutCholesky, "CHOLESKY_%s", nullptr, 0, 5197, kOutModeDataset, false},
    {kOutStatesA, "STATES_A", "STATES_%i_%i_A", 2, 5181, kOutModeDataset, false},
    {kOutStatesV, "STATES_V", "STATES_%i_%i_V", 2, 5182, kOutModeDataset, false},
    {kOutStates, "STATES", "STATES_%i_%i", 2, 5180, kOutModeView, false},
    {kOutAllpriceA, "ALLPRICE_A", "ALLPRICE_%i_%i_%i_%i_A", 4, 5187, kOutModeDataset, false},
    {kOutAllpriceS, "ALLPRICE_S", "ALLPRICE_%i_%i_%i_%i_S", 4, 5188, kOutModeDataset, false},
    {kOutAllpriceP, "ALLPRICE_P", "ALLPRICE_%i_%i_%i_%i_P", 4, 5185, kOutModeDataset, false},
    {kOutAllpriceV, "ALLPRICE_V", "ALLPRICE_%i_%i_%i_%i_V", 4, 5186, kOutModeDataset, false},
    {kOutValues, "VALUES", "VALUES_%i_%i_%i_%i", 4, 5183, kOutModeDataset, false},
};

// The row of each small kind code, made from the table at compile time: the simulation asks
// for its descriptors once a state.
constexpr int kIndexedCodes = 256;
// A code without a row stays -1, which kind_index passes on as unknown. Rows are held as 16-bit
// numbers, ample for the length of the table.
constexpr std::array<std::int16_t, kIndexedCodes> kRowOfCode = [] {
  std::array<std::int16_t, kIndexedCodes> rows{};
  rows.fill(-1);
  for (std::size_t i = 0; i < sizeof kKinds / sizeof kKinds[0]; ++i) {
    const int code = kKinds[i].code;
    // The first row of a code wins, as it does in the linear search of kind_index, so both lookups
    // agree if a code is ever listed twice. Codes outside 0 to 255 are left to that search.
    if (code >= 0 && code < kIndexedCodes && rows[code] < 0)
      rows[code] = static_cast<std::int16_t>(i);
  }
  return rows;
}();

// Returns the row of a kind in kKinds, or -1 for an unknown kind. Codes below 256 are answered
// from the index alone; larger or negative ones are searched for in the table.
int kind_index(int kind) {
  if (kind >= 0 && kind < kIndexedCodes) return kRowOfCode[kind];
  for (std::size_t i = 0; i < sizeof kKinds / sizeof kKinds[0]; ++i)
    if (kKinds[i].code == kind) return static_cast<int>(i);
  return -1;
}

// An unknown kind counts as no view, so callers must still check for a missing row themselves.
bool is_view(int kind) {
  const OutputKindInfo* k = output_kind_info(kind);
  return k && k->mode == kOutModeView;
}

// Fills a fixed field with blanks and puts the text at its start, without a terminator. A negative
// length means the text ends at its null byte. The copy relies on character_cut returning no more
// than room.
void put_text(char* field, int room, const char* text, int length) {
  if (length < 0) length = static_cast<int>(std::strlen(text));
  length = character_cut(text, length, room);
  std::memset(field, ' ', room);
  std::memcpy(field, text, length);
}

// Length of a field that may end at a null byte or be blank-padded to its full room: "WORK" padded
// to 8 gives 4, and an all-blank field gives 0. It reads no further than room, so the field needs
// no terminator.
int trimmed(const char* text, int room) {
  int n = 0;
  while (n < room && text[n]) ++n;
  while (n > 0 && text[n - 1] == ' ') --n;
  return n;
}

bool debugging(RSKCON* con) { return con && con->debug; }

// The per-kind settings of step 2: mode, cube, risk-factor mode and column flags.
void kind_settings(RSKCON* con, OutputRunState* s, RSKOUTD* d, int kind) {
  const OptionRecord& o = con->options->records[1];
  const OutputKindInfo* info = output_kind_info(kind);
  int datasets = o.datasets ? kOutModeDataset : kOutModeNone;
  // The data set option governs only the kinds that can also have a cube. With it off, SUMMARY
  // gets kOutModeNone and can still be written as a cube, while INSTVALS keeps its data set
  // because nothing else would hold its rows.
  d->mode = info->mode == kOutModeDataset && info->cube ? datasets : info->mode;
  d->cube = info->cube && o.hcubs ? 1 : 0;
  d->class_columns = s->class_active;
  // Looks at another kind's descriptor, so the requested flags of all kinds must be set before the
  // first data set is opened. A view has no descriptor and counts as not requested.
  auto requested = [&](int k) {
    RSKOUTD* other = output_descriptor(s, k);
    return other && other->requested;
  };
  // The cases override the defaults set above; a field they leave alone keeps the zero from the
  // reset in rskputd. ALGAPS and ALLPRICE_P switch the class columns on even when the run has no
  // active classes, and the cases that set them to 0 switch them off even when it has.
  switch (kind) {
    case kOutErrors: d->output_variable_columns = 1; break;
    case kOutInstvals:
      d->instrument_columns = d->output_variable_columns = 1;
      if (requested(kOutSens)) d->risk_factor_mode = 2;
      break;
    case kOutMktrates: d->risk_factor_mode = 1; d->class_columns = 0; break;
    case kOutSummary:
      if (requested(kOutSens) || requested(kOutSens2)) d->risk_factor_mode = 2;
      break;
    case kOutSens:
      d->risk_factor_mode = 2;
      // Rows named by a delta-gamma analysis carry InstID and InstType and the instrument columns.
      if (d->requests.row_identities) d->instrument_columns = 1;
      break;
    case kOutDvar: d->risk_factor_mode = 4; break;
    case kOutSimstat:
      if (requested(kOutSimrfim)) d->risk_factor_mode = 3;
      break;
    case kOutSimrfs: case kOutSimstate: d->risk_factor_mode = 3; d->class_columns = 0; break;
    case kOutOptsum: d->class_columns = 0; break;
    case kOutAlgaps: d->class_columns = 1; break;
    case kOutStatesV: case kOutMktstate: d->risk_factor_mode = 1; d->class_columns = 0; break;
    case kOutAllpriceP: d->class_columns = 1; break;
    case kOutAllpriceV: d->output_variable_columns = 1; d->class_columns = 0; break;
    case kOutValues: d->output_variable_columns = 1; d->class_columns = 0; break;
    case kOutStatesA: case kOutAllpriceA: case kOutAllpriceS: case kOutCashflow:
    case kOutShocks: case kOutFixed: case kOutCholesky:
      d->class_columns = 0;
      break;
    default: break;
  }
}

// Opens the member in the output library; 0, or 1 after messages 598/2510.
int open_dataset(RSKCON* con, RSKOUT* output, RSKOUTD* d) {
  // The request is zeroed first, so the member and label buffers hold null bytes after the copied
  // text and their lengths travel separately. The libref is copied as a fixed 8-byte field.
  XOOPENREQ request;
  std::memset(&request, 0, sizeof request);
  std::memcpy(request.libref, output->libref, 8);
  std::memcpy(request.member, d->name, d->name_length);
  request.member_length = d->name_length;
  std::memcpy(request.memtype, "DATASET ", 8);
  std::memcpy(request.label, d->label, d->label_length);
  request.label_length = d->label_length;
  request.mode = kXoModeOutput;
  int rc = xoopen(&d->dataset, &request);
  // A zero status without a handle is also a failure, and a handle that came with an error status
  // is closed and discarded, so d->dataset is either usable or null afterwards.
  if (rc != 0 || !d->dataset) {
    if (d->dataset) (void)xoclose(d->dataset, 1);  // dropped: nothing to keep
    d->dataset = nullptr;
    xprrlog(rc);
    xpmlog(598, 2510, trimmed(output->libref, 8), output->libref, d->name_length, d->name);
    // Only the bits under the status mask are compared, so other bits in the code do not hide an
    // out-of-memory status. The caller gets a plain 1, and the flag in the context is what still
    // tells this cause apart.
    if ((static_cast<unsigned>(rc) & kXoStatusMask) ==
        (static_cast<unsigned>(kXoOutOfMemory) & kXoStatusMask)) {
      con->out_of_memory = 1;
    }
    return 1;
  }
  d->writer = d->dataset;
  return 0;
}

// Appends a form entry for the descriptor's member to the output object.
void add_output_file(RSKCON* con, RSKOUT* output, RSKOUTD* d, int form) {
  auto* entry = take_context_record<RSKOUTFILE>(con, &con->free->output_files, con->env_pool, 20,
                                                "add elements to a list");
  if (!entry) return;
  std::memset(static_cast<void*>(entry), 0, sizeof *entry);
  entry->form = form;
  entry->kind = d->kind;
  rskname(con, &entry->member, d->name, d->name_length);
  // The label is cut to the entry's smaller room first and trimmed afterwards, because the cut
  // itself can leave blanks at the end.
  int label = d->label_length < kOutputFileTextMax ? d->label_length : kOutputFileTextMax;
  while (label > 0 && d->label[label - 1] == ' ') --label;
  std::memcpy(entry->label.text, d->label, label);
  entry->label.length = label;
  // Appending at the tail keeps the entries in the order the members were made; the zeroed link
  // marks the end of the list.
  if (output->files_tail) output->files_tail->link = entry;
  else output->files_head = entry;
  output->files_tail = entry;
  ++output->file_count;
}

}  // namespace

// The result points into the constant table and stays valid for the whole run; it is null for an
// unknown kind.
const OutputKindInfo* output_kind_info(int kind) {
  int i = kind_index(kind);
  return i < 0 ? nullptr : &kKinds[i];
}

int writes_result_name(int kind) {
  switch (kind) {
    case kOutCombine: case kOutSens: case kOutSens2: case kOutPlcurve: case kOutPlsurf:
    case kOutScen: case kOutSimstat: case kOutSimdens: case kOutSimrfim: case kOutSimrfs:
    case kOutSimvalue: case kOutSimreps:
      return 1;
    default: return 0;
  }
}

// Writes the member name, cut to 32 characters, into name, which needs room for 33 bytes, and
// returns its length. An unknown kind gives an empty name and 0. A null parts means the run is not
// split.
int output_dataset_name(int kind, const OutputRunParts* parts, int analysis_number,
                        const char* analysis_name, char* name) {
  const OutputKindInfo* k = output_kind_info(kind);
  name[0] = 0;
  if (!k) return 0;
  char text[64];
  if (kind == kOutModcov) {
    // An analysis number of 1 or less gives MODCOV and 12 gives MODCOV12. A single digit such as 5
    // is followed by a blank, so numbered names are 8 characters long up to 99, and the returned
    // length counts that blank.
    if (analysis_number <= 1) std::snprintf(text, sizeof text, "MODCOV");
    else if (analysis_number <= 9) std::snprintf(text, sizeof text, "MODCOV%1i ", analysis_number);
    else std::snprintf(text, sizeof text, "MODCOV%2i", analysis_number);
  } else if (kind == kOutFixed || kind == kOutCholesky) {
    // Trailing blanks of the padded analysis name are dropped before it is put into the format. Of
    // the 32 characters allowed, FIXED_ leaves 26 for the analysis name and CHOLESKY_ leaves 23.
    std::string n(analysis_name ? analysis_name : "");
    n.resize(trimmed(n.c_str(), static_cast<int>(n.size())));
    std::snprintf(text, sizeof text, k->name, n.c_str());
  } else {
    // Kinds with four numbers are split by analysis or portfolio parts, kinds with two only by
    // analysis parts. Analysis part 2 of 3 with portfolio part 1 of 1 gives INSTVALS_2_3_1_1 and
    // SIMRFS_2_3; analysis part 1 of 1 with portfolio part 2 of 4 gives INSTVALS_1_1_2_4 but plain
    // SIMRFS.
    bool split = parts && (parts->analysis_parts > 1 || parts->portfolio_parts > 1);
    if (k->split_numbers == 4 && split)
      std::snprintf(text, sizeof text, k->split_name, parts->analysis_part,
                    parts->analysis_parts, parts->portfolio_part, parts->portfolio_parts);
    else if (k->split_numbers == 2 && parts && parts->analysis_parts > 1)
      std::snprintf(text, sizeof text, k->split_name, parts->analysis_part,
                    parts->analysis_parts);
    else
      std::snprintf(text, sizeof text, "%s", k->name);
  }
  int n = static_cast<int>(std::strlen(text));
  if (n > 32) n = 32;
  std::memcpy(name, text, n);
  name[n] = 0;
  return n;
}

OutputRunState* output_run_state(RSKCON* con) {
  return con && con->exec ? con->exec->output_state : nullptr;
}

RSKOUTD* output_descriptor(OutputRunState* state, int kind) {
  if (!state || is_view(kind)) return nullptr;
  // FIXED, CHOLESKY and MODCOV share one descriptor. One of them must be closed before the next is
  // opened, since rskputd hands back a descriptor that is already open without looking at its
  // kind.
  if (kind == kOutFixed || kind == kOutCholesky) kind = kOutModcov;
  int i = kind_index(kind);
  return i < 0 ? nullptr : &state->descriptors[i];
}

void output_internal_error(RSKCON* con, const char* fmt, ...) {
  RSKEXEC* x = con ? con->exec : nullptr;
  // The first ten errors of an execution are logged; later ones are only counted. Without an
  // execution block there is no counter and each one is logged.
  if (x && x->internal_errors++ >= 10) return;
  char text[512];
  std::va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  // The finished text goes through "%s" so that a percent sign in it is not read as a format
  // again.
  xebug("%s", text);
}

namespace {

// The cube table beside the data set (option HCUBS): its block is made before the columns,
// which add themselves to it, and the file is defined after them. A cube that cannot be made
// is dropped and the data set goes on without it.
void open_cube(RSKCON* con, RSKOUT* output, RSKOUTD* d) {
  RSKEXEC* x = con->exec;
  RSKGRP* aggregation = x && x->layout ? x->layout->aggregation : nullptr;
  HcubOutput* h = nullptr;
  // The cube is described from INSTVALS when the run writes it, else from its own member.
  bool instvals = con->options->records[1].instvals != 0;
  const char* source = instvals ? "INSTVALS" : d->name;
  int source_length = instvals ? 8 : d->name_length;
  if (rskhcbo(con, &h, aggregation, output->libref, d->name, d->name_length, d->label,
              d->label_length, output->libref, source, source_length) != 0) {
    xpmlog(598, 2517, d->name_length, d->name);
    d->cube = 0;
    return;
  }
  // The levels of its dimension columns come first; without them the data set goes alone.
  if (int rc = get_levels(con, d, h); rc != 0) {
    if (debugging(con)) xpslog("rskputd: get_levels failed for %.*s.", d->name_length, d->name);
    xpmlog(598, 2512, d->name_length, d->name);
    (void)rskhcbc(con, h, 1);  // dropped: nothing to keep
    d->cube = 0;
    return;
  }
  // The handle is stored only once the levels are in place. On the earlier returns it stays null
  // from the reset in rskputd, which then skips define_cube.
  d->cube_handle = h;
}

// Finishes the cube after the columns have been added. It is listed in the output object only when
// that succeeds; on failure the handle is cleared and the data set is kept.
void define_cube(RSKCON* con, RSKOUT* output, RSKOUTD* d) {
  auto* h = static_cast<HcubOutput*>(d->cube_handle);
  int rc = rskhcbe(con, h);
  if (rc != 0) {
    if (debugging(con)) xpslog("Debug note: rskhcbe rc=%i for %.*s.", rc, d->name_length, d->name);
    xpmlog(598, 2517, d->name_length, d->name);
    (void)rskhcbc(con, h, 1);  // dropped: nothing to keep
    d->cube_handle = nullptr;
    d->cube = 0;
    return;
  }
  add_output_file(con, output, d, 1);
}

}  // namespace

// Returns 0 with the open descriptor in out, or a non-zero code. A view is defined completely here
// and leaves nothing to write to, so out stays null for it even on success.
int rskputd(RSKCON* con, RSKOUTD** out, RSKOUT* output, int kind) {
  if (out) *out = nullptr;
  OutputRunState* s = output_run_state(con);
  const OutputKindInfo* info = output_kind_info(kind);
  if (!info) {
    output_internal_error(con, "rskputd: unknown output data set type %i", kind);
    return 1;
  }
  if (!s || !output) return 1;
  RSKOUTD temporary{};
  RSKOUTD* d = is_view(kind) ? &temporary : output_descriptor(s, kind);
  // Asking again for an open kind returns the same descriptor, so callers need not track who
  // opened it and the member is not created twice.
  if (d->open) {
    if (out && d != &temporary) *out = d;
    return 0;
  }
  // What was requested of the kind is set before the opening and must survive the reset, which
  // clears names, handles and flags of an earlier use. It is restored before kind_settings, which
  // reads row_identities from it.
  int requested = d->requested;
  OutputRequests requests = d->requests;
  *d = RSKOUTD{};
  d->requested = requested;
  d->requests = requests;
  d->kind = kind;
  d->output = output;
  kind_settings(con, s, d, kind);
  const OutputAnalysisInfo* a = s->current_analysis;
  char name[33];
  // The analysis name is a blank-padded field without a terminator.
  char analysis[33] = {};
  if (a) std::memcpy(analysis, a->name, sizeof a->name);
  // MODCOV is numbered by the count of model analyses, the other kinds by the current analysis, or
  // 0 when there is none. Only the MODCOV name makes use of the number.
  const int number = kind == kOutModcov ? s->model_analyses : a ? a->number : 0;
  d->name_length = static_cast<std::int16_t>(
      output_dataset_name(kind, s->split ? &s->parts : nullptr, number, analysis, name));
  std::memcpy(d->name, name, d->name_length);
  char label[257];
  int length = wkread(598, info->label, label, sizeof label);
  // A label message that cannot be read leaves a blank label and does not stop the opening.
  if (length < 0) length = 0;
  put_text(d->label, 256, label, length);
  d->label_length = static_cast<std::int16_t>(length > 256 ? 256 : length);
  if (d->mode == kOutModeView) {
    // These two are called before the view is defined. The view's descriptor is a local one, gone
    // on return, so whatever must last has to be in the output object's list by then.
    if (kind == kOutSimreps) create_sim_reps(con, output);
    if (kind == kOutOptreslt) create_opt_result(con, output);
    add_output_file(con, output, d, 0);
    return define_generated_view(con, output, kind, d->name, d->name_length);
  }
  if (d->mode == kOutModeDataset || d->mode == kOutModeNoColumns) {
    // On failure the descriptor is not marked open and out stays null, so there is nothing for the
    // caller to close and a later call tries again.
    int rc = open_dataset(con, output, d);
    if (rc != 0) {
      xpmlog(598, 2511, output->name.length, output->name.text, d->name_length, d->name);
      if (debugging(con))
        xpslog("Debug note: Error opening data set file %.*s.", d->name_length, d->name);
      return rc;
    }
    add_output_file(con, output, d, 0);
  }
  if (d->cube) open_cube(con, output, d);
  // Set even when the mode is none and no data set was opened, as for a kind written only as a
  // cube. From here on the descriptor is handed out even if the columns fail, so a caller that
  // gets a non-zero code with a descriptor still has it to close.
  d->open = 1;
  int rc = define_variables(con, d);
  if (rc != 0) {
    xpmlog(598, 2513, d->name_length, d->name);
    if (debugging(con))
      xpslog("Debug note: Error adding variables to %.*s.", d->name_length, d->name);
  }
  if (d->cube_handle) define_cube(con, output, d);
  if (out) *out = d;
  return rc;
}

// Closes the data set and makes the descriptor free for another rskputd; its requests are kept for
// that. Returns 1 when rows meant to be kept were not stored, and 0 for a discard, whatever the
// close reports. A null or already closed descriptor gives 0.
int close_output_dataset(RSKCON*, RSKOUTD* d, int discard) {
  if (!d) return 0;
  if (d->columns) xvputt(d->columns);
  d->columns = nullptr;
  int rc = 0;
  if (d->dataset) {
    // A data set that missed a row is dropped: the caller reports it as not stored.
    if (d->write_failed && !discard) {
      discard = 1;
      rc = 1;
    }
    if (!discard) xomsg(d->dataset);
    // Kept rows are stored by the close: a close that fails has stored nothing.
    if (int closed = xoclose(d->dataset, discard ? 1 : 0); closed != 0 && !discard) {
      xprrlog(closed);
      rc = 1;
    }
  }
  // The writer is the same handle as the data set, so both are cleared together and no row can go
  // to a closed member.
  d->dataset = d->writer = nullptr;
  d->open = 0;
  return rc;
}

}  // namespace qor
