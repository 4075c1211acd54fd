// Readers of generated data sets: opening and closing one, the market-state reader of a run
// with its bindings to the execution block and the risk factors, and the merge that makes
// one pair of market-state data sets out of an earlier run's analysis parts.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "engine/working_allocation.h"
#include "host/dataset.h"
#include "host/log.h"
#include "host/missing.h"
#include "host/text.h"
#include "results/generated_views.h"
#include "results/output_objects.h"
#include "records/execution_block.h"
#include "records/run_options.h"

namespace qor {
namespace {

RunOptionsRecord* run_request(RSKCON* con) {
  return con && con->exec ? static_cast<RunOptionsRecord*>(con->exec->run_options) : nullptr;
}

void set_failure(RSKCON* con) {
  if (con && con->exec) con->exec->failure = 1;
}

// The binding of the market-state reader under construction: the data set's variable count,
// then each column found with the storage it fills.
class StateBinding {
 public:
  StateBinding(RSKCON* con, GeneratedDatasetReader* reader) : con_(con), reader_(reader) {
    (void)xvallvr(reader->dataset, &count_);  // an open data set: count_ stays 0 otherwise
  }

  // The position of a column, 0 when missing or out of range (reported when required).
  int find(const std::string& name, bool required) {
    int number = 0;
    int rc = xvfind(reader_->dataset, name.c_str(), static_cast<int>(name.size()), &number, 0);
    if (rc == 0 && number >= 1 && number <= count_) return number;
    if (required) {
      xprrlog(rc != 0 ? rc : kXoNoSuchVariable);
      xpmlog(598, 3618, name.c_str(), reader_->member_length, reader_->member);
      failed_ = true;
    }
    return 0;
  }
  void add(int number, void* storage, int length) {
    if (number > 0) columns_.push_back({number, storage, length});
  }
  bool failed() const { return failed_; }
  int count() const { return count_; }

  // Asks for a record of the columns and extra more, and binds every column; the host's
  // result of ending the binding, or the first failure.
  int bind(int extra) {
    XVSEL* selection = nullptr;
    int rc = xvgeti(reader_->dataset, static_cast<int>(columns_.size()) + extra, &selection);
    if (rc != 0) return host_failure(rc);
    reader_->record = selection;
    for (const Column& c : columns_)
      if ((rc = xvgetd(selection, c.number, 0, c.storage, c.length)) != 0) return host_failure(rc);
    if ((rc = xvgete(selection)) != 0) return host_failure(rc);
    return 0;
  }

 private:
  struct Column {
    int number;
    void* storage;
    int length;
  };
  int host_failure(int rc) {
    xprrlog(rc);
    set_failure(con_);
    return 1;
  }
  RSKCON* con_;
  GeneratedDatasetReader* reader_;
  int count_ = 0;
  bool failed_ = false;
  std::vector<Column> columns_;
};

bool usable_factor(const RSKVAR* v) {
  return v->kind == kKindFactor && !has_attr(v, kAttrInternal);
}

int dimension_of(const RSKVAR* v) {
  return std::isnan(v->dimension) || v->dimension <= 1 ? 1 : static_cast<int>(v->dimension);
}

std::string name_of(const RSKVAR* v) {
  return v->name.text ? std::string(v->name.text, v->name.length) : std::string();
}

}  // namespace

int rskgdso(RSKCON*, GeneratedDatasetReader* reader) {
  XOOPENREQ request;
  std::memset(&request, 0, sizeof request);
  std::memcpy(request.libref, reader->libref, 8);
  wzstrup(request.libref, 8);
  int length = reader->member_length < 0 ? 0 : reader->member_length > 32 ? 32
                                                                            : reader->member_length;
  std::memcpy(request.member, reader->member, length);
  request.member_length = length;
  std::memcpy(request.memtype, reader->view ? "DATAVIEW" : "DATASET ", 8);
  request.mode = kXoModeInput;
  std::memcpy(reader->request_libref, request.libref, 8);
  std::memset(reader->request_member, ' ', sizeof reader->request_member);
  std::memcpy(reader->request_member, request.member, length);
  std::memcpy(reader->request_memtype, request.memtype, 8);
  XODS* handle = nullptr;
  int rc = xoopen(&handle, &request);
  if (rc != 0 || !handle) {
    xprrlog(rc != 0 ? rc : kXoNoSuchMember);
    reader->error = 1;
    return 99;
  }
  reader->dataset = handle;
  reader->open = 1;
  reader->end = 0;
  return 0;
}

int rskgdsc(RSKCON*, GeneratedDatasetReader* reader) {
  if (reader->record) {
    XVSEL* record = reader->record;
    reader->record = nullptr;
    if (xvgett(record) != 0) return 1;
  }
  if (reader->dataset) {
    XODS* handle = reader->dataset;
    reader->dataset = nullptr;
    reader->open = 0;
    if (xoclose(handle, 0) != 0) return 2;
  }
  reader->open = 0;
  return 0;
}

int rskgdso_ms(RSKCON* con) {
  RunOptionsRecord* request = run_request(con);
  if (!con || !con->exec || !request) return 1;
  MarketStateReader* ms = con->exec->state_reader;
  if (!ms) {
    ms = static_cast<MarketStateReader*>(working_allocate(con, sizeof(MarketStateReader)));
    if (!ms) {
      report_alloc_failure(con, sizeof(MarketStateReader), "market state reader");
      set_failure(con);
      return 1;
    }
    con->exec->state_reader = ms;
  } else {
    (void)rskgdsc(con, &ms->reader);  // a reader left open by an earlier open; read only
  }
  std::memset(static_cast<void*>(ms), 0, sizeof *ms);
  char member[40];
  if (request->analysis_parts <= 1)
    std::snprintf(member, sizeof member, "STATES");
  else
    std::snprintf(member, sizeof member, "STATES_%i_%i", request->analysis_part,
                  request->analysis_parts);
  int length = static_cast<int>(std::strlen(member));
  std::memcpy(ms->reader.member, member, length);
  ms->reader.member_length = static_cast<std::int16_t>(length);
  std::memcpy(ms->reader.libref, request->state_library, 8);
  ms->reader.view = 1;
  if (rskgdso(con, &ms->reader) != 0) return 1;
  if (setup_gds_ms(con) != 0) {
    (void)rskgdsc(con, &ms->reader);  // a reader that cannot serve the run; read only
    return 2;
  }
  return 0;
}

int rskgdsc_ms(RSKCON* con) {
  MarketStateReader* ms = con && con->exec ? con->exec->state_reader : nullptr;
  return ms ? rskgdsc(con, &ms->reader) : 0;
}

int rskgdsr_ms(RSKCON* con) {
  MarketStateReader* ms = con && con->exec ? con->exec->state_reader : nullptr;
  if (!ms || !ms->reader.open || !ms->reader.dataset || ms->reader.end) return 1;
  for (;;) {
    int rc = xoget(ms->reader.dataset);
    if (rc == kXoEndOfData) {
      ms->reader.end = 1;
      return 1;
    }
    if (rc == 0 && ms->reader.record) rc = xyvget(ms->reader.record, 0);
    if (rc != 0) {
      xprrlog(rc);
      ms->reader.error = 1;
      set_failure(con);
      return rc;
    }
    // An analysis keeps a record for each state it stores (+h and -h of a factor name the same
    // factor), and the STATES view joins a state's row to each record of its factors: the
    // states of those records come once for each. The states come in the order of their
    // numbers: a state that is not past the last one read has been read and is passed over.
    if (ms->has_last && !is_missing(ms->state_number) && ms->state_number <= ms->last_state)
      continue;
    ms->has_last = 1;
    ms->last_state = ms->state_number;
    return 0;
  }
}

int setup_gds_ms(RSKCON* con) {
  MarketStateReader* ms = con && con->exec ? con->exec->state_reader : nullptr;
  if (!ms || !ms->reader.dataset) return 1;
  ViewSettings s = view_settings(con, nullptr);
  StateBinding b(con, &ms->reader);
  // Required columns of the run.
  b.add(b.find("AnalysisNumber", true), &ms->analysis_number, 8);
  b.add(b.find("AnalysisPart", true), &ms->analysis_part, 8);
  if (s.names != kViewNoNames) b.add(b.find("Name", true), ms->name, 32);
  if (s.names == kViewNameAndName2) b.add(b.find("Name2", true), ms->name2, 32);
  b.add(b.find("StateNumber", true), &ms->state_number, 8);
  if (s.simulation) {
    b.add(b.find("SimulationReplication", true), &ms->simulation_replication, 8);
    b.add(b.find("SimulationTime", true), &ms->simulation_time, 8);
  }
  // The case of a simulated state; states kept before they carried it have none.
  if (s.classification) {
    b.add(b.find("SimulationCase", true), &ms->simulation_case, 8);
  } else if (s.simulation) {
    ms->simulation_case = missing_value();
    if (int number = b.find("SimulationCase", false)) b.add(number, &ms->simulation_case, 8);
  }
  b.add(b.find(s.date_variable, true), &ms->date, 8);
  // Optional extra state columns, numbered in the order of the run's list.
  ms->extra_count = 0;
  for (const std::string& c : s.extra_state_columns) {
    if (ms->extra_count >= static_cast<int>(sizeof ms->extra_values / sizeof(double))) break;
    int number = b.find(c, false);
    if (number) b.add(number, &ms->extra_values[ms->extra_count++], 8);
  }
  // The risk factors: a scalar by its name, the elements of a separate-column array by
  // "name_i"; another array is read through its element variables.
  int elements = 0, unbound = 0;
  for (RSKVAR* v = con->variables_head; v; v = v->next)
    if (usable_factor(v) && dimension_of(v) > 1 && separate_columns(v)) elements += dimension_of(v);
  if (elements > 0) {
    std::size_t size = sizeof(std::int32_t) * static_cast<std::size_t>(elements);
    ms->element_positions = static_cast<std::int32_t*>(working_allocate(con, size));
    if (!ms->element_positions) {
      xpmlog(598, 2797, static_cast<long>(size), "loading risk factors from dataset");
      set_failure(con);
      con->out_of_memory = 1;
      return 99;
    }
    ms->element_count = elements;
  }
  int next_element = 0;
  for (RSKVAR* v = con->variables_head; v; v = v->next) {
    if (!usable_factor(v)) continue;
    int dimension = dimension_of(v);
    if (dimension == 1) {
      b.add(b.find(name_of(v), true), v->value, 8);
    } else if (separate_columns(v)) {
      for (int i = 1; i <= dimension; ++i) {
        std::string element = name_of(v) + "_" + std::to_string(i);
        if (element.size() > 32) element.resize(32);
        int number = b.find(element, true);
        ms->element_positions[next_element++] = number;
        if (v->value) b.add(number, static_cast<double*>(v->value) + (i - 1), 8);
      }
    } else {
      unbound += dimension;
    }
  }
  if (b.failed()) {
    set_failure(con);
    return 1;
  }
  return b.bind(8 + unbound);
}

int create_states_v(RSKCON* con, RSKOUT* output) {
  RunOptionsRecord* request = run_request(con);
  if (!request || !output || request->state_pieces < 2) return 0;
  ViewSettings s = view_settings(con, output);
  std::string in = trimmed_field(request->state_library, sizeof request->state_library);
  int rc = submit_generated(con, states_merge_code(s, in, request->state_pieces), s.debug);
  if (rc != 0) return rc;
  std::memcpy(request->state_library, output->libref, 8);
  return 0;
}

}  // namespace qor
