// PROC SORT DATA= OUT= NODUPKEY SORTSIZE=; BY [DESCENDING] var ...; — the rows stream from the
// input into the platform's external sort (platform/data/sort.h), which sorts in memory up to
// the SORTSIZE= limit (else the SORTSIZE option) and spills runs to WORK beyond it; the sorted
// rows stream into the output (OUT=, else DATA= replaced), written through the store.
#include <strings.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "host/dataset.h"
#include "host/log.h"
#include "host/options.h"
#include "platform/data/dataset_handle.h"
#include "platform/data/sort.h"
#include "platform/program/driver.h"
#include "platform/program/proc_data_input.h"
#include "platform/program/proc_options.h"

namespace qor::platform {
namespace {

struct SortRequest {
  DataSetSpec in, out;
  bool have_out = false, nodupkey = false;
  std::size_t memory = data::kDefaultSortMemory;
  std::vector<std::pair<std::string, bool>> by;
};

// "4096", "64K", "16M", "2G" as bytes; false for anything else.
bool parse_size(const std::string& text, std::size_t* bytes) {
  char* end = nullptr;
  errno = 0;
  unsigned long long v = std::strtoull(text.c_str(), &end, 10);
  if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0])) || errno == ERANGE)
    return false;
  std::string unit = end;
  int shift = unit.empty() ? 0 : unit == "K" || unit == "k" ? 10 : unit == "M" || unit == "m" ? 20
                                 : unit == "G" || unit == "g" ? 30 : -1;
  if (shift < 0 || v > (ULLONG_MAX >> shift)) return false;
  *bytes = static_cast<std::size_t>(v << shift);
  return true;
}

// The memory limit when PROC SORT gives none: the SORTSIZE option.
std::size_t option_memory() {
  long v = 0;
  if (xoptigt("SORTSIZE", &v) != 0 || v <= 0) return data::kDefaultSortMemory;
  return static_cast<std::size_t>(v);
}

int parse_request(const Step& step, SortRequest* req) {
  bool have_in = false;
  req->memory = option_memory();
  for (const ProcOption& o : proc_options(step.statements[0].text, 2)) {
    if ((o.name == "DATA" || o.name == "OUT") && o.has_value) {
      DataSetSpec& s = o.name == "DATA" ? req->in : req->out;
      if (parse_data_set_spec(o.value, &s)) return 1;
      (o.name == "DATA" ? have_in : req->have_out) = true;
    } else if (o.name == "NODUPKEY" && !o.has_value) {
      req->nodupkey = true;
    } else if (o.name == "SORTSIZE" && o.has_value) {
      if (!parse_size(o.value, &req->memory)) {
        xpmlog(73, 60, o.value.c_str());
        return 1;
      }
    } else {
      xpmlog(203, 52, o.name.c_str(), "SORT");
      return 1;
    }
  }
  if (!have_in) {
    xpmlog(203, 56, "SORT");
    return 1;
  }
  for (std::size_t i = 1; i < step.statements.size(); ++i) {
    std::string kw = first_word(step.statements[i].text);
    if (kw != "BY") {
      xpmlog(203, 53, kw.c_str(), "SORT");
      return 1;
    }
    if (parse_by_statement("SORT", step.statements[i].text, &req->by, nullptr)) return 1;
  }
  if (req->by.empty()) {
    xpmlog(73, 62, "SORT");
    return 1;
  }
  return 0;
}

void warn_unknown(const DataSetSpec& spec, const std::vector<std::string>& unknown) {
  for (const std::string& n : unknown)
    xpmlog(73, 39, n.c_str(), spec.libref.c_str(), spec.member.c_str());
}

// The rows to sort: streamed from the data set or view with KEEP=/DROP= applied, or with
// WHERE= the rows the query selected.
class SortInput {
 public:
  ~SortInput() {
    if (handle_) (void)xoclose(handle_, 0);  // only read: nothing to keep
  }

  int open(const DataSetSpec& spec) {
    if (!spec.where.empty()) {
      if (read_spec_rows("SORT", spec, &selected_)) return 1;
      label_ = selected_.label;
      selection_.columns = selected_.columns;
      selection_.row_length = selected_.row_length;
      selection_.all = true;
      return 0;
    }
    std::string lib, mem;
    if (open_procedure_input("SORT", spec.libref + "." + spec.member, &handle_, &lib, &mem))
      return 1;
    const data::Header& h = handle_->header();
    label_ = h.label;
    std::vector<std::string> unknown;
    selection_ = plan_columns(h.columns, spec.keep, spec.drop, &unknown);
    warn_unknown(spec, unknown);
    row_.resize(static_cast<std::size_t>(std::max(selection_.row_length, 1)));
    return 0;
  }

  const ColumnSelection& layout() const { return selection_; }
  const std::string& label() const { return label_; }
  std::int64_t expected_rows() {
    if (!handle_) return selected_.count;
    std::int64_t n = 0;
    return xoinfo(handle_, kXoInfoObservations, &n) == 0 ? n : 0;
  }

  // The next row, or null at the end (*status 0) or on failure (*status the code).
  const unsigned char* next(int* status) {
    *status = 0;
    if (!handle_) return read_ < selected_.count ? selected_.row(read_++) : nullptr;
    const unsigned char* r = data::fetch_row(handle_, read_, status);
    if (!r) {
      if (*status == kXoEndOfData) *status = 0;
      return nullptr;
    }
    ++read_;
    if (selection_.all) return r;
    selection_.copy_row(r, row_.data());
    return row_.data();
  }

  std::int64_t rows_read() const { return read_; }

  void close() {
    if (handle_) (void)xoclose(handle_, 0);  // only read: nothing to keep
    handle_ = nullptr;
    selected_ = MemberRows();
  }

 private:
  XODS* handle_ = nullptr;
  MemberRows selected_;
  ColumnSelection selection_;
  std::string label_;
  std::vector<unsigned char> row_;
  std::int64_t read_ = 0;
};

// The BY variables as sort keys over the input's columns; 1 after logging a missing one.
int sort_keys(const SortRequest& req, const std::vector<data::Column>& columns,
              std::vector<data::SortKey>* keys) {
  MemberRows lookup;
  lookup.columns = columns;
  for (const auto& [name, descending] : req.by) {
    int at = column_index(lookup, name);
    if (at < 0) {
      xpmlog(73, 30, name.c_str(), req.in.libref.c_str(), req.in.member.c_str());
      return 1;
    }
    const data::Column& c = columns[static_cast<std::size_t>(at)];
    keys->push_back({c.offset, c.length, c.type == kXoNumeric, descending});
  }
  return 0;
}

// Applies the output's RENAME= to its planned columns, as the other procedures' outputs do:
// a name not among them is warned of (unless the input's options renamed it already), a new
// name that another column holds is an error.
int rename_columns(const DataSetSpec& target, std::vector<data::Column>* columns) {
  auto find = [&](const std::string& name) {
    for (std::size_t i = 0; i < columns->size(); ++i)
      if (strcasecmp((*columns)[i].name.c_str(), name.c_str()) == 0) return static_cast<int>(i);
    return -1;
  };
  for (std::size_t r = 0; r < target.rename.size(); ++r) {
    const auto& [old_name, new_name] = target.rename[r];
    int from = find(old_name), to = find(new_name);
    if (from < 0) {
      if (to < 0) xpmlog(73, 52, old_name.c_str(), target.libref.c_str(), target.member.c_str());
      continue;
    }
    if (to >= 0 && to != from) {
      xpmlog(73, 53, old_name.c_str(), new_name.c_str());
      return 1;
    }
    (*columns)[static_cast<std::size_t>(from)].name = target.rename_spelling[r];
  }
  return 0;
}

// Writes the sorted rows to the output with its KEEP=/DROP=, RENAME= and LABEL= applied.
int write_sorted(const SortRequest& req, const SortInput& input, data::ExternalSort* sort) {
  DataSetSpec target = req.have_out ? req.out : req.in;
  if (!req.have_out) target.keep.clear(), target.drop.clear(), target.where.clear();
  std::vector<std::string> unknown;
  ColumnSelection out = plan_columns(input.layout().columns, target.keep, target.drop, &unknown);
  warn_unknown(target, unknown);
  if (rename_columns(target, &out.columns)) return 1;
  MemberWriter writer;
  const std::string& label = target.has_label ? target.label : input.label();
  if (writer.open(target.libref, target.member, label, out.columns)) return 1;
  std::vector<unsigned char> row(static_cast<std::size_t>(std::max(out.row_length, 1)));
  int status = 0;
  while (const unsigned char* r = sort->next(&status)) {
    if (!out.all) out.copy_row(r, row.data()), r = row.data();
    if (writer.add(r)) return 1;
  }
  if (status) {
    data::report_status(status);
    return 1;
  }
  if (req.nodupkey) xpmlog(73, 31, static_cast<long>(sort->rows_added() - sort->rows_returned()));
  return writer.close(true);
}

int sort_data_set(const SortRequest& req) {
  SortInput input;
  if (input.open(req.in)) return 1;
  std::vector<data::SortKey> keys;
  if (sort_keys(req, input.layout().columns, &keys)) return 1;
  data::SortOptions options;
  options.memory_limit = req.memory;
  options.nodupkey = req.nodupkey;
  data::ExternalSort sort(keys, input.layout().row_length, options);
  sort.expect_rows(input.expected_rows());
  int status = 0;
  while (const unsigned char* r = input.next(&status))
    if ((status = sort.add(r)) != 0) break;
  if (status == 0) status = sort.finish();
  if (status) {
    data::report_status(status);
    return 1;
  }
  xpmlog(203, 54, static_cast<long>(input.rows_read()), req.in.libref.c_str(),
         req.in.member.c_str());
  if (sort.runs_spilled() > 0)
    xpmlog(73, 61, static_cast<long>(std::max(req.memory, data::kMinimumSortMemory)),
           static_cast<long>(sort.runs_spilled()));
  input.close();
  return write_sorted(req, input, &sort);
}

int run_sort(const Step& step) {
  SortRequest req;
  if (parse_request(step, &req)) return 1;
  try {
    return sort_data_set(req);
  } catch (const std::bad_alloc&) {
    data::report_status(kXoOutOfMemory);
    return 1;
  }
}

struct Registration {
  Registration() { register_procedure("SORT", run_sort); }
} registration;

}  // namespace
}  // namespace qor::platform
