// The optimisation's data sets: the bounds and linear-constraints data sets a definition
// names, read against the cells of the first crossing, and the linear-programming data sets
// of a frontier point (WORK.LPIN written, the step run, WORK.LPPOUT and WORK.LPDOUT read).
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/portfolio_optimisation.h"
#include "engine/dataset_columns.h"
#include "working/processing_structure.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "host/dataset.h"
#include "host/log.h"
#include "host/missing.h"
#include "host/symbols.h"
#include "records/code_submission.h"
#include "results/aggregation.h"

namespace qor {
namespace {

// The head borrows d.member instead of copying it, so d must outlive every use of the head. The
// length travels separately and the text needs no terminator.
NameHead member_head(const ConstraintDataset& d) {
  NameHead h{};
  h.length = static_cast<std::uint16_t>(d.member_length);
  h.text = const_cast<char*>(d.member);
  return h;
}

// A class variable's column: numeric for a DOUBLE, else character of the key width.
struct ClassColumn {
  const AggregationClassNode* node;
  std::string name;
  std::vector<unsigned char> buffer;
};

// The class variables of the first crossing, each with a buffer for its column.
std::vector<ClassColumn> class_columns(RSKCON* con) {
  // An empty result, when there is no layout or aggregation, is not an error here: the callers
  // then bind no class columns and look up a key of zeros.
  std::vector<ClassColumn> out;
  AnalysisRunLayout* layout = con->exec ? con->exec->layout : nullptr;
  RSKGRP* g = layout ? layout->aggregation : nullptr;
  if (!g) return out;
  // Bit i of the mask selects class variable i: a mask of 5 takes variables 0 and 2 and skips 1.
  // Without a crossing the mask is 0 and nothing is selected.
  const std::uint32_t mask = g->base_count > 0 ? g->base_masks[0] : 0;
  for (int i = 0; i < g->variable_count; ++i) {
    if (!(mask & (1u << i))) continue;
    const AggregationClassNode& n = g->nodes[i];
    ClassColumn c;
    c.node = &n;
    c.name.assign(n.variable->name.text, n.variable->name.length);
    c.buffer.assign(static_cast<std::size_t>(n.storage == kStoreDouble ? 8 : n.width), ' ');
    out.push_back(std::move(c));
  }
  return out;
}

// The input columns keep raw pointers into each name and buffer. The classes vector must therefore
// neither grow, move its elements nor go away until the last row is read; a short name may sit
// inside the string object itself, so even a move would break its pointer.
void add_class_inputs(std::vector<ClassColumn>& classes, std::vector<InputColumn>* inputs) {
  for (ClassColumn& c : classes)
    inputs->push_back({c.name.c_str(), c.node->storage == kStoreDouble ? kXoNumeric : kXoCharacter,
                       c.buffer.data(), static_cast<int>(c.buffer.size()), true});
}

// makekey: the class values read, each at its place in a key of the aggregation's layout.
int cell_of_row(const OptimisationCellInfo* info, const std::vector<ClassColumn>& classes) {
  // Starts from zeros because getindex compares all key_length bytes: any byte no class variable
  // covers must have a fixed value. The copy is cut to the smaller of buffer and node width, so a
  // value cannot spill past its own place in the key.
  std::vector<unsigned char> key(static_cast<std::size_t>(info->key_length), 0);
  for (const ClassColumn& c : classes)
    std::memcpy(key.data() + c.node->key_position, c.buffer.data(),
                std::min(c.buffer.size(), static_cast<std::size_t>(c.node->width)));
  return getindex(info, key.data());
}

// Opens a constraint data set with its columns bound; 0, or 1 after the host's messages.
int open_constraint_dataset(const ConstraintDataset& d, std::vector<InputColumn>* inputs,
                            XODS** handle, XVSEL** selection) {
  NameHead m = member_head(d);
  return open_input(d.libref, &m, inputs->data(), static_cast<int>(inputs->size()), handle,
                    selection);
}

// Stops at a zero byte or at the field's full width, so an unterminated field is fine. For an
// all-blank field find_last_not_of gives npos, npos + 1 wraps to 0, and the whole string is
// erased.
std::string trimmed(const char* field, std::size_t room) {
  std::string s(field, strnlen(field, room));
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

int open_work(const char* member, InputColumn* columns, int count, XODS** handle, XVSEL** sel) {
  NameHead m{};
  m.length = static_cast<std::uint16_t>(std::strlen(member));
  m.text = const_cast<char*>(member);
  return open_input("WORK    ", &m, columns, count, handle, sel);
}

}  // namespace

// Splits a one- or two-level name: " RISK.LIMITS " gives the path RISK.LIMITS, a libref of RISK
// padded to eight blanks and the member LIMITS of length 6. Without a dot the libref is all
// blanks. On false the record is only partly filled; the path may be set while libref and member
// are not.
bool constraint_dataset_path(ConstraintDataset* d, const char* path, int length, int kind) {
  *d = ConstraintDataset{};
  d->kind = kind;
  std::string p(path, static_cast<std::size_t>(std::max(length, 0)));
  p.erase(p.find_last_not_of(' ') + 1);
  p.erase(0, p.find_first_not_of(' '));
  // The size must stay below the array's, so that the zeros set at the start still terminate the
  // path.
  if (p.empty() || p.size() >= sizeof d->path) return false;
  std::memcpy(d->path, p.data(), p.size());
  d->path_length = static_cast<std::int32_t>(p.size());
  std::string lib, member = p;
  if (std::size_t dot = p.find('.'); dot != std::string::npos) {
    lib = p.substr(0, dot);
    member = p.substr(dot + 1);
  }
  // Refuses an empty member, a third level and a leading dot, and keeps both parts within what the
  // copies below may write: 32 and 8 characters.
  if (member.empty() || member.size() > 32 || lib.size() > 8 ||
      member.find('.') != std::string::npos || (p.find('.') == 0))
    return false;
  std::memset(d->libref, ' ', 8);
  std::memcpy(d->libref, lib.data(), lib.size());
  std::memcpy(d->member, member.data(), member.size());
  d->member_length = static_cast<std::int32_t>(member.size());
  return true;
}

// Tests that the data set can be opened by opening it with no columns bound and closing it at
// once. The open flag records that this succeeded; no handle is kept, and readbounds and
// readlincon open the data set anew.
int condso(RSKCON*, ConstraintDataset* d) {
  XODS* handle = nullptr;
  XVSEL* selection = nullptr;
  NameHead m = member_head(*d);
  if (open_input(d->libref, &m, nullptr, 0, &handle, &selection) != 0) {
    d->open_error = 1;
    return 99;
  }
  if (selection) xvgett(selection);
  (void)xoclose(handle, 0);  // only read: nothing to keep
  d->open = 1;
  return 0;
}

// Walks the chain of the key's bucket and compares whole keys, since different keys may share a
// bucket. The result is -1 when no cell has the key, so callers must test it before using it as a
// subscript.
int getindex(const OptimisationCellInfo* info, const unsigned char* key) {
  const std::uint32_t bucket = myhash(key, static_cast<std::uint32_t>(info->key_length),
                                      static_cast<std::uint32_t>(info->hash_size));
  for (const OptimisationCell* c = info->hash[bucket]; c; c = c->chain)
    if (std::memcmp(c->key, key, static_cast<std::size_t>(info->key_length)) == 0) return c->index;
  return -1;
}

// Both arrays need room for o->n values. A refused row is logged and skipped without failing the
// read; 1 comes back only when the data set cannot be opened or reading stops before the end of
// data.
int readbounds(RSKCON* con, AnalysisProcessing* aps, ConstraintDataset* d, double* lower,
               double* upper) {
  OptimisationRun* o = optimisation_run(aps);
  std::vector<ClassColumn> classes = class_columns(con);
  double lb = 0, ub = 0;
  std::vector<InputColumn> inputs;
  add_class_inputs(classes, &inputs);
  inputs.push_back({"LB", kXoNumeric, &lb, 8, true});
  inputs.push_back({"UB", kXoNumeric, &ub, 8, true});
  XODS* handle = nullptr;
  XVSEL* selection = nullptr;
  if (open_constraint_dataset(*d, &inputs, &handle, &selection) != 0) return 1;
  // Runs only after a successful open, so a failed open leaves the caller's arrays untouched. A
  // cell that no accepted row names keeps missing bounds, which optznlo replaces by 0 and 1.
  for (int k = 0; k < o->n; ++k) lower[k] = upper[k] = missing_value();
  int rc = 0;
  // Refused rows count too, so the number in a message is the row's position among the rows read.
  for (int row = 1;; ++row) {
    rc = read_row(handle, selection);
    if (rc != 0) break;
    const int cell = cell_of_row(o->info, classes);
    if (const char* refusal = bounds_row_refusal(cell, lb, ub)) {
      xpmlog(598, 8131, refusal, row, "bounds", d->path_length, d->path);
      continue;
    }
    apply_bounds_row(cell, lb, ub, lower, upper);
  }
  xvgett(selection);
  (void)xoclose(handle, 0);  // only read: nothing to keep
  return rc == kXoEndOfData ? 0 : 1;
}

// Gathers the accepted rows first and lets cleanlincon build the constraints from the whole set,
// because header rows and coefficient rows arrive separately.
int readlincon(RSKCON* con, AnalysisProcessing* aps, ConstraintDataset* d,
               LinearConstraints* constraints) {
  OptimisationRun* o = optimisation_run(aps);
  std::vector<ClassColumn> classes = class_columns(con);
  char cname[32], ctype[8];
  double coef = 0;
  std::vector<InputColumn> inputs;
  inputs.push_back({"CName", kXoCharacter, cname, 32, true});
  inputs.push_back({"CType", kXoCharacter, ctype, 8, true});
  add_class_inputs(classes, &inputs);
  inputs.push_back({"CCoef", kXoNumeric, &coef, 8, true});
  XODS* handle = nullptr;
  XVSEL* selection = nullptr;
  if (open_constraint_dataset(*d, &inputs, &handle, &selection) != 0) return 1;
  std::vector<LinconRow> accepted;
  int rc = 0;
  for (int row = 1;; ++row) {
    // The text buffers are blanked before each read so that nothing of the previous row's name or
    // type can remain in them.
    std::memset(cname, ' ', sizeof cname);
    std::memset(ctype, ' ', sizeof ctype);
    rc = read_row(handle, selection);
    if (rc != 0) break;
    // A class value that is blank or missing names no cell: such a row is a header.
    bool any = false;
    for (const ClassColumn& c : classes) {
      if (c.node->storage == kStoreDouble) {
        // The buffer is plain bytes, so the number is copied out instead of being read through a
        // cast pointer.
        double v;
        std::memcpy(&v, c.buffer.data(), 8);
        any = any || !is_missing(v);
      } else {
        any = any || std::any_of(c.buffer.begin(), c.buffer.end(),
                                 [](unsigned char ch) { return ch != ' ' && ch != 0; });
      }
    }
    LinconRow r;
    // The name keeps its full 32 characters, trailing blanks included, while the type is trimmed.
    r.name = std::string(cname, 32);
    r.ctype = trimmed(ctype, sizeof ctype);
    r.cell = any ? cell_of_row(o->info, classes) : -1;
    r.coefficient = coef;
    if (const char* refusal = lincon_row_refusal(r)) {
      xpmlog(598, 8131, refusal, row, "lincon", d->path_length, d->path);
      continue;
    }
    accepted.push_back(std::move(r));
  }
  xvgett(selection);
  (void)xoclose(handle, 0);  // only read: nothing to keep
  // After a read error the rows gathered so far are dropped, so that a partial set is never turned
  // into constraints.
  if (rc != kXoEndOfData) return 1;
  return cleanlincon(accepted, std::string(d->member, static_cast<std::size_t>(d->member_length)),
                     constraints);
}

// ---- The linear-programming data sets -----------------------------------------------------

int lpdataprep(RSKCON*, const std::vector<SparseRow>& rows) {
  // These variables are the output row itself: the columns hold their addresses, and write_row
  // sends what they contain at that moment. All four must be set before each write.
  char row[8], type[8], column[8];
  double coef = 0;
  const OutputColumn columns[] = {{"_ROW_", kXoCharacter, row, 8, 0},
                                  {"_CONTYPE_", kXoCharacter, type, 8, 0},
                                  {"_COL_", kXoCharacter, column, 8, 0},
                                  {"_COEF_", kXoNumeric, &coef, 8, 0}};
  NameHead member{};
  member.length = 4;
  member.text = const_cast<char*>("LPIN");
  XODS* handle = nullptr;
  XVPUT* list = nullptr;
  if (open_output("WORK    ", &member, columns, 4, &handle, &list) != 0) {
    xpmlog(598, 2510, 4, "WORK", 4, "LPIN");
    return 1;
  }
  // A failed write ends the loop, yet the data set is still closed, with this flag telling
  // close_output that the rows are incomplete. Success needs both a complete set and a clean
  // close.
  bool complete = true;
  for (const SparseRow& r : rows) {
    put_text(row, 8, r.row.data(), static_cast<int>(r.row.size()));
    put_text(type, 8, r.type.data(), static_cast<int>(r.type.size()));
    put_text(column, 8, r.column.data(), static_cast<int>(r.column.size()));
    coef = r.coefficient;
    if (write_row(handle, list) != 0) {
      complete = false;
      break;
    }
  }
  // Written again for every frontier point and deleted after the run: no note of its size.
  return close_output(handle, list, complete, false) == 0 && complete ? 0 : 1;
}

// Submits three message texts in turn and returns the largest code, so one failing submission is
// not hidden by a later good one. The solver treats any code but 0 as a failed step.
int lprun(RSKCON* con) {
  const bool debug = con->debug_output != 0;
  const SubmitOption options[] = {{"NOTES", debug ? 1 : 0, nullptr, kOptionBoolean},
                                  {"SOURCE", debug ? 1 : 0, nullptr, kOptionBoolean}};
  char text[1024];
  int worst = 0;
  for (int number : {5929, 5930}) {
    // The two bytes held back take the newline and the terminator added below; the submitted
    // length n + 1 counts the newline but not the terminator.
    int n = wkread(598, number, text, sizeof text - 2);
    if (n < 0) return 1;
    text[n] = '\n';
    text[n + 1] = 0;
    if (debug) xpslog("%+12t%s", text);
    int rc = zsubmit(text, n + 1, con->submission, 0, 0, nullptr);
    worst = std::max(worst, rc);
  }
  wkread(598, 5900, text, sizeof text);
  int rc = zsubmit(text, -1, con->submission, 1, 2, options);
  return std::max(worst, rc);
}

// Needs room for n + 1 values in solution: element 0 takes VAR and element k takes Xk. Everything
// is set to missing first, so an early failure leaves no values of an earlier point behind.
int lppost(RSKCON* con, int n, double* solution, double* objective, double* constraint,
           std::string* status) {
  *objective = *constraint = missing_value();
  for (int k = 0; k <= n; ++k) solution[k] = missing_value();
  char* value = nullptr;
  int length = 0;
  XJSYMTAB* table = xalanch(con->session);
  if (xjsymgc(table, "_ORLP_", -1, &value, &length) != 0 || !value) {
    *status = "no _ORLP_";
    return 1;
  }
  // The text is copied before the symbol's storage is handed back on the next line.
  std::string text(value, static_cast<std::size_t>(length));
  xjsymfr(table, value);
  *status = text;
  // The word must fill characters 7 to 16 counted from 0, hence the minimum length of 17. Text
  // after it is ignored. On failure the status keeps the full text, which optlp puts in its
  // message.
  if (text.size() < 17 || text.compare(7, 10, "SUCCESSFUL") != 0) return 1;
  // The primal values: VAR and X1 ... Xn.
  char name[32];
  double v = 0;
  InputColumn primal[] = {{"_VAR_", kXoCharacter, name, 32, true},
                          {"_VALUE_", kXoNumeric, &v, 8, true}};
  XODS* handle = nullptr;
  XVSEL* selection = nullptr;
  if (open_work("LPPOUT", primal, 2, &handle, &selection) != 0) {
    xpmlog(598, 8317, "LPPOUT", "not opened");
    return 1;
  }
  int rc;
  while (true) {
    std::memset(name, ' ', sizeof name);
    rc = read_row(handle, selection);
    if (rc != 0) break;
    std::string var = trimmed(name, sizeof name);
    if (var == "VAR") {
      solution[0] = v;
    } else if (var.size() > 1 && var[0] == 'X' &&
               std::all_of(var.begin() + 1, var.end(),
                           [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
      // X12 sets solution[12]. Indexes outside 1 to n are ignored, and a weight without a row
      // stays missing.
      int k = std::stoi(var.substr(1));
      if (k >= 1 && k <= n) solution[k] = v;
    }
  }
  xvgett(selection);
  (void)xoclose(handle, 0);  // only read: nothing to keep
  if (rc != kXoEndOfData) return 1;
  // The objective (observation 1) and the frontier row (observation 3).
  InputColumn dual[] = {{"_VALUE_", kXoNumeric, &v, 8, true}};
  if (open_work("LPDOUT", dual, 1, &handle, &selection) != 0) {
    xpmlog(598, 8317, "LPDOUT", "not opened");
    return 1;
  }
  // Rows are told apart by position alone, so the order in LPDOUT matters. Later rows are read but
  // not used, and fewer than three is a failure.
  int observation = 0;
  while ((rc = read_row(handle, selection)) == 0) {
    ++observation;
    if (observation == 1) *objective = v;
    if (observation == 3) *constraint = v;
  }
  xvgett(selection);
  (void)xoclose(handle, 0);  // only read: nothing to keep
  if (rc != kXoEndOfData || observation < 3) {
    xpmlog(598, 8317, "LPDOUT", "fewer than three rows");
    return 1;
  }
  return 0;
}

// The solvers call this once, after their last point, and skip it when con->debug is set.
void lpdatadel(RSKCON*) {
  // Scratch data sets of the solve: one that is missing or stays behind harms no result.
  for (const char* member : {"LPIN", "LPPOUT", "LPDOUT"}) (void)xddel2("WORK", member, "DATA");
}

}  // namespace qor
