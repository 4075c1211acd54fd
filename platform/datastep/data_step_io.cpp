// The running DATA step (see data_step_io.h): the observation loop, SET and MERGE over the
// store's rows with one row of look-ahead per data set (END=, LAST. and the BY groups need
// to know what comes next), the outputs, and the notes at the end of the step.
#include "platform/datastep/data_step_io.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/files.h"
#include "host/log.h"
#include "host/missing.h"
#include "platform/data/dataset_handle.h"
#include "platform/language/compiler.h"
#include "platform/datastep/data_set_options.h"
#include "platform/datastep/data_step_files.h"
#include "platform/language/put_formats.h"

namespace qor::platform::language {

// ---- BY keys ----

struct KeyPart {
  // is_char decides which of the two values counts: text for character parts, num for numeric
  // ones. The other keeps its default.
  bool is_char = false;
  double num = 0;
  std::string text;
};
using Key = std::vector<KeyPart>;

namespace {

constexpr int kSet = kDataStepMessageSet;

// Sign of a against b over the first n parts, descending parts reversed; *at receives the
// first part that differs (n when none).
int compare_keys(const Key& a, const Key& b, const std::vector<char>& descending,
                 std::size_t n, std::size_t* at = nullptr) {
  // The bounds on both keys guard against a key with fewer than n parts. If the shared parts are
  // equal the result is 0 and *at is n, just as for complete equal keys.
  for (std::size_t i = 0; i < n && i < a.size() && i < b.size(); ++i) {
    int c;
    if (a[i].is_char) {
      const std::string &x = a[i].text, &y = b[i].text;
      // The shorter text is compared as if padded with blanks, so "AB" equals "AB  ". Padding is
      // not the same as ending early: "AB" sorts after "AB" followed by a tab, because a blank
      // (32) is greater than a tab (9).
      std::size_t m = std::max(x.size(), y.size());
      c = 0;
      for (std::size_t k = 0; k < m && c == 0; ++k) {
        // Bytes are compared unsigned, so values above 127 sort after ASCII instead of before it,
        // whatever the sign of char on the platform.
        unsigned char p = k < x.size() ? static_cast<unsigned char>(x[k]) : ' ';
        unsigned char q = k < y.size() ? static_cast<unsigned char>(y[k]) : ' ';
        c = p < q ? -1 : p > q;
      }
    } else {
      c = data::compare_numbers(a[i].num, b[i].num);
    }
    if (c != 0) {
      // The index is stored before the sign is reversed: set_by_flags needs to know which part
      // differs, and that does not depend on the direction.
      if (at) *at = i;
      return descending[i] ? -c : c;
    }
  }
  if (at) *at = n;
  return 0;
}

}  // namespace

// ---- inputs ----

struct InputSource {
  // One data set of a SET or MERGE. Rows are consumed from pending, never straight from the
  // handle, except under POINT=, where run_point fetches by number and leaves the look-ahead
  // unused.
  const DataInput* source_spec = nullptr;
  XODS* handle = nullptr;
  std::string libref, member;
  struct Move {
    int offset, length, cell, var_length;
    bool is_char;
  };
  // Each move copies one column of the stored row (offset, length) to one variable of the frame
  // (cell, var_length). For a number, cell indexes the registers; for text it is a byte position
  // in the character area.
  std::vector<Move> moves;
  // The three key vectors run in parallel, one entry per key part in the order of the BY list, so
  // that part k of a key goes with by_descending[k].
  std::vector<int> key_offset, key_length;
  std::vector<char> key_char;
  int row_length = 0;
  // A private copy of the row looked ahead to, row_length bytes. Its contents are valid only while
  // has_pending is true, and the next fetch() overwrites them together with pending_key.
  std::vector<unsigned char> pending;
  bool has_pending = false;
  Key pending_key, last_key;
  bool has_last = false;
  // next is the 0-based index of the row to fetch after the pending one. stop is exclusive and
  // negative when there is no limit; observations is -1 for a view, whose count is not known.
  std::int64_t next = 0, stop = -1, read = 0, observations = 0;
  InputFilter filter;  // WHERE=, FIRSTOBS=, OBS= and the WHERE statement
};

// State of one SET or MERGE statement that outlives an iteration. current serves SET without BY,
// last_source tells SET when the data set changes, and in_group with group_key carries a MERGE
// group from one execution to the next.
struct InputGroup {
  const DataStmt* st = nullptr;
  std::vector<InputSource> sources;
  int current = 0, last_source = -1;
  bool in_group = false, has_prev = false;
  Key group_key, prev_key;
  std::vector<char> contributing;
};

// One data set being written. With memory set, handle and list stay null and rows are appended to
// the caller's buffer instead.
struct OutputTarget {
  DataSetRef ref;
  XODS* handle = nullptr;
  XVPUT* list = nullptr;
  struct Part {
    int cell;
    bool is_char;
    int length, offset;
  };
  std::vector<Part> parts;
  // The output list is given addresses inside this buffer when the data set opens, so the vector
  // must not be resized or reassigned afterwards.
  std::vector<unsigned char> row;
  MemoryRows* memory = nullptr;
};

namespace {

Key key_of(const InputSource& s, const unsigned char* row) {
  Key k(s.key_offset.size());
  for (std::size_t i = 0; i < k.size(); ++i) {
    k[i].is_char = s.key_char[i];
    if (s.key_char[i]) {
      // Stored text fills its whole column, so the trailing blanks are dropped: a 5-byte column
      // holding "AB" gives the key "AB", and an all-blank one gives an empty text.
      k[i].text.assign(reinterpret_cast<const char*>(row + s.key_offset[i]),
                       static_cast<std::size_t>(s.key_length[i]));
      while (!k[i].text.empty() && k[i].text.back() == ' ') k[i].text.pop_back();
    } else {
      // Copied bytewise because a column's offset in the row need not be aligned for a double.
      std::memcpy(&k[i].num, row + s.key_offset[i], sizeof(double));
    }
  }
  return k;
}

}  // namespace

// Builds the request for xoopen. The name fields are blank-padded and carry no terminator, which
// is why they are filled with blanks first and names are cut to 8 and 32 bytes.
XOOPENREQ data_set_request(const DataSetRef& ref, unsigned mode) {
  XOOPENREQ req;
  std::memset(&req, 0, sizeof req);
  std::memset(req.libref, ' ', sizeof req.libref);
  std::memset(req.member, ' ', sizeof req.member);
  std::memset(req.memtype, ' ', sizeof req.memtype);
  std::string lib = ref.libref.empty() ? "WORK" : ref.libref;
  std::memcpy(req.libref, lib.data(), std::min<std::size_t>(lib.size(), 8));
  std::memcpy(req.member, ref.member.data(), std::min<std::size_t>(ref.member.size(), 32));
  // Only an output request fixes the member type. For input it stays blank, and open_inputs copes
  // with a view as well as with stored data.
  if (mode == kXoModeOutput) std::memcpy(req.memtype, "DATA", 4);
  // The label is the one text passed with an explicit length, so the zeros after it are not part
  // of it; an empty label gives length 0.
  std::size_t n = std::min<std::size_t>(ref.label.size(), sizeof req.label);
  std::memcpy(req.label, ref.label.data(), n);
  req.label_length = static_cast<int>(n);
  req.mode = mode;
  return req;
}

namespace {

// The next row of a source that passes its WHERE condition into its look-ahead; 0, or 1
// after reporting a read failure.
int fetch(InputSource& s) {
  for (;;) {
    // Cleared first, so that each way out except a successful fetch leaves the source marked as
    // exhausted.
    s.has_pending = false;
    // With stop at 5, the row with index 4 is the last one fetched.
    if (s.stop >= 0 && s.next >= s.stop) return 0;
    int status = 0;
    const unsigned char* r = data::fetch_row(s.handle, s.next, &status);
    if (!r) {
      if (status == kXoEndOfData) return 0;
      s.handle->next = s.next;  // the report names the observation that could not be read
      xofprc(s.handle, status, kXoOpRead);
      return 1;
    }
    // The position moves on before the filter decides, so a skipped row is not fetched again. It
    // also makes next equal to the 1-based number of the row just fetched, which check_order
    // reports.
    ++s.next;
    InputFilter::Verdict verdict = s.filter.test(r);
    if (verdict == InputFilter::Verdict::kStop) return 0;
    if (verdict == InputFilter::Verdict::kSkip) continue;
    if (s.row_length > 0)  // a member without variables has rows of no bytes
      std::memcpy(s.pending.data(), r, static_cast<std::size_t>(s.row_length));
    s.has_pending = true;
    // The key is extracted once here and reused by the comparisons that follow, until the row is
    // consumed.
    if (!s.key_offset.empty()) s.pending_key = key_of(s, s.pending.data());
    return 0;
  }
}

// Fits text to the variable's length: "ABC" stored into 5 bytes becomes "ABC" and two blanks, into
// 2 bytes "AB". The blanks also remove what a longer earlier value left behind.
void store_text(char* to, int to_length, const unsigned char* from, int from_length) {
  int n = std::min(to_length, from_length);
  std::memcpy(to, from, static_cast<std::size_t>(n));
  if (to_length > n) std::memset(to + n, ' ', static_cast<std::size_t>(to_length - n));
}

void move_row(const InputSource& s, const unsigned char* row, Frame& f) {
  double* R = f.registers();
  char* C = f.characters();
  // Only variables this source supplies are touched. When two sources share a variable, the one
  // moved later wins, which is how MERGE lets the data set listed last prevail.
  for (const InputSource::Move& m : s.moves) {
    if (m.is_char) store_text(C + m.cell, m.var_length, row + m.offset, m.length);
    else std::memcpy(&R[m.cell], row + m.offset, sizeof(double));
  }
}

void set_missing(const InputGroup& g, Frame& f) {
  double* R = f.registers();
  char* C = f.characters();
  // Clears the variables of all sources in the group, not just of the one being left or read.
  // Variables computed by the program are not among the moves and keep their values.
  for (const InputSource& s : g.sources)
    for (const InputSource::Move& m : s.moves) {
      if (m.is_char) std::memset(C + m.cell, ' ', static_cast<std::size_t>(m.var_length));
      else R[m.cell] = missing_value();
    }
}

}  // namespace

// ---- the step ----

DataStepRun::DataStepRun(std::shared_ptr<const Program> program, std::vector<DataSetRef> outputs,
                         const std::vector<std::string>* datalines, int datalines_line,
                         MemoryRows* memory)
    : program_(std::move(program)), output_refs_(std::move(outputs)), datalines_(datalines),
      datalines_line_(datalines_line), memory_(memory) {
  frame_ = std::make_unique<Frame>(program_);
  // Both hooks refer back to this object, so it has to stay at the same address for as long as the
  // frame can run.
  frame_->set_data_io(this);
  frame_->set_output([this](const std::string& l, int dest) { put_line(l, dest); });
}

// finish() sets each handle it closes to null, so after a completed run these loops find nothing
// left to close.
DataStepRun::~DataStepRun() {
  // A step left early (an exit unwinding through it) keeps the old members.
  for (auto& o : outputs_)
    if (o->handle) (void)xoclose(o->handle, 1);  // dropped: nothing to keep
  for (auto& g : groups_)
    for (InputSource& s : g->sources)
      if (s.handle) (void)xoclose(s.handle, 0);  // only read: nothing to keep
}

int DataStepRun::open_inputs() {
  const auto& list = program_->data_statements;
  // Maps the index of a statement to its entry in groups_; -1 marks statements that are neither
  // SET nor MERGE. execute() relies on it.
  group_of_.assign(list.size(), -1);
  // A separate first pass, because the second one already filters rows while it opens data sets.
  // This way a WHERE statement placed after the SET still applies to the very first row.
  for (std::size_t i = 0; i < list.size(); ++i) {
    const DataStmt& st = *list[i];
    if (st.kind == DataKind::Where) where_statements_.push_back(&st);
    // renames_ and rename_spelling_ grow together: the same index gives the name used for matching
    // and the spelling to store.
    if (st.kind == DataKind::Rename)
      for (std::size_t r = 0; r < st.renames.size(); ++r) {
        renames_.push_back(st.renames[r]);
        rename_spelling_.push_back(st.rename_spelling[r]);
      }
    // One OUTPUT statement anywhere turns off the automatic output at the end of an iteration,
    // even if it is never executed.
    if (st.kind == DataKind::Output) has_output_statement_ = true;
    if (st.kind == DataKind::Input || st.kind == DataKind::Set || st.kind == DataKind::Merge)
      has_reads_ = true;
  }
  for (std::size_t i = 0; i < list.size(); ++i) {
    const DataStmt& st = *list[i];
    if (st.kind != DataKind::Set && st.kind != DataKind::Merge) continue;
    // The group joins the step before its data sets open, so that a failure part way closes
    // what did open.
    groups_.push_back(std::make_unique<InputGroup>());
    InputGroup* g = groups_.back().get();
    g->st = &st;
    g->sources.resize(st.inputs.size());
    g->contributing.assign(st.inputs.size(), 0);
    std::int64_t total = 0;
    for (std::size_t k = 0; k < st.inputs.size(); ++k) {
      InputSource& s = g->sources[k];
      s.source_spec = &st.inputs[k];
      s.libref = s.source_spec->ref.libref.empty() ? "WORK" : s.source_spec->ref.libref;
      s.member = s.source_spec->ref.member;
      XOOPENREQ req = data_set_request(s.source_spec->ref, kXoModeInput);
      if (int rc = xoopen(&s.handle, &req)) {
        data::report_status(rc);
        xpmlog(203, 50, "DATA", s.libref.c_str(), s.member.c_str());
        // Nulled so that neither finish() nor the destructor tries to close a data set that did
        // not open.
        s.handle = nullptr;
        return 1;
      }
      const data::Header& h = s.handle->header();
      s.row_length = h.row_length;
      s.pending.assign(static_cast<std::size_t>(s.row_length), 0);
      // Finds a column by name regardless of how the data set spells it. Only the stored name is
      // uppercased, so the name passed in must already be in upper case.
      auto column = [&](const std::string& name) -> const data::Column* {
        for (const data::Column& c : h.columns) {
          std::string u = c.name;
          for (auto& ch : u) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
          if (u == name) return &c;
        }
        return nullptr;
      };
      for (const InputColumn& ic : s.source_spec->columns) {
        const data::Column* c = column(ic.source);
        const Symbol& v = program_->symbols[static_cast<std::size_t>(ic.symbol)];
        if (!c || (c->type == kXoCharacter) != v.is_char) continue;  // changed since compiling
        s.moves.push_back({c->offset, c->length, v.cell, v.length, v.is_char});
      }
      for (int by : st.by_symbols) {
        // The BY variable is matched by its name in the program, and ic.source then leads to the
        // stored column, since the two names can differ.
        const std::string& pdv = program_->symbols[static_cast<std::size_t>(by)].name;
        for (const InputColumn& ic : s.source_spec->columns)
          if (program_->symbols[static_cast<std::size_t>(ic.symbol)].name == pdv) {
            const data::Column* c = column(ic.source);
            s.key_offset.push_back(c ? c->offset : 0);
            s.key_length.push_back(c ? c->length : 0);
            s.key_char.push_back(c && c->type == kXoCharacter);
          }
      }
      if (!s.filter.prepare(s.source_spec->ref, where_statements_, h.columns,
                            s.libref + "." + s.member))
        return 1;
      // Counts come from the header, before WHERE= or OBS= remove anything, so the NOBS= total is
      // the number stored, not the number that will be read. Views add nothing to it.
      s.observations = s.handle->is_view ? -1 : h.observations;
      s.next = s.filter.first_index();
      s.stop = s.filter.stop_index();
      if (s.observations >= 0) total += s.observations;
      // Fills the look-ahead before the first iteration, since run_set and run_merge take a source
      // with nothing pending as exhausted. With POINT= the rows are addressed by number instead.
      if (st.point_symbol < 0 && fetch(s)) return 1;
    }
    // Set once, before the first iteration, so the program can use the total ahead of the SET
    // statement itself.
    if (st.nobs_symbol >= 0)
      frame_->registers()[program_->symbols[static_cast<std::size_t>(st.nobs_symbol)].cell] =
          static_cast<double>(total);
    group_of_[i] = static_cast<int>(groups_.size()) - 1;
  }
  return 0;
}

int DataStepRun::open_outputs() {
  // Checks the targets of OUTPUT statements before opening anything, so that a wrong name leaves
  // the existing data sets alone. An empty libref counts as WORK, making A and WORK.A the same
  // target.
  for (const auto& st : program_->data_statements)
    if (st->kind == DataKind::Output)
      for (const DataSetRef& t : st->targets) {
        bool named = false;
        for (const DataSetRef& o : output_refs_)
          named |= o.member == t.member && (o.libref.empty() ? "WORK" : o.libref) ==
                                               (t.libref.empty() ? "WORK" : t.libref);
        if (!named) {
          xpmlog(kSet, 48, t.shown().c_str(), st->line);
          return 1;
        }
      }
  // As soon as one variable is kept, those not kept are left out; without any, all but the
  // dropped, temporary and automatic ones are written.
  bool any_kept = false;
  for (const Symbol& s : program_->symbols) any_kept |= s.kept;
  for (const DataSetRef& ref : output_refs_) {
    auto out = std::make_unique<OutputTarget>();
    out->ref = ref;
    std::vector<data::Column> cols;
    for (const Symbol& s : program_->symbols) {
      if (s.automatic || s.temporary || s.dropped || (any_kept && !s.kept)) continue;
      // KEEP= and DROP= are tested against the name the variable has in the program, before any
      // renaming below.
      if (!ref.keep.empty() &&
          std::find(ref.keep.begin(), ref.keep.end(), s.name) == ref.keep.end())
        continue;
      if (std::find(ref.drop.begin(), ref.drop.end(), s.name) != ref.drop.end()) continue;
      std::string name = s.name, display = s.display;
      for (std::size_t r = 0; r < renames_.size(); ++r)
        if (renames_[r].first == name) name = renames_[r].second, display = rename_spelling_[r];
      for (std::size_t r = 0; r < ref.rename.size(); ++r)
        if (ref.rename[r].first == name || ref.rename[r].first == s.name)
          name = ref.rename[r].second, display = ref.rename_spelling[r];
      data::Column c;
      c.name = display;
      c.type = s.is_char ? kXoCharacter : kXoNumeric;
      c.length = s.is_char ? s.length : 8;
      c.label = s.label;
      if (s.format.given) {
        c.format = s.format.name;
        c.format_width = s.format.width;
        // A negative number of decimals is stored as 0.
        c.format_decimals = std::max(0, s.format.decimals);
      }
      if (s.informat.given) {
        c.informat = s.informat.name;
        c.informat_width = s.informat.width;
        c.informat_decimals = std::max(0, s.informat.decimals);
      }
      cols.push_back(std::move(c));
      // The offset is a placeholder until the row is laid out. parts and cols are filled in step
      // and must stay in the same order, because the offsets are copied over by index.
      out->parts.push_back({s.cell, s.is_char, c.length, 0});
    }
    int row_length = data::layout_columns(&cols);
    for (std::size_t i = 0; i < cols.size(); ++i) out->parts[i].offset = cols[i].offset;
    out->row.assign(static_cast<std::size_t>(row_length), 0);
    // In memory no member is opened: the caller gets the columns and row length now and the rows
    // later, and finish() passes over the target because its handle is null.
    if (memory_) {
      memory_->columns = cols;
      memory_->row_length = row_length;
      out->memory = memory_;
      outputs_.push_back(std::move(out));
      continue;
    }
    XOOPENREQ req = data_set_request(ref, kXoModeOutput);
    std::string lib = ref.libref.empty() ? "WORK" : ref.libref;
    int rc = xoopen(&out->handle, &req);
    if (rc == 0) rc = xvputi(out->handle, static_cast<int>(cols.size()), &out->list);
    // The first failing call ends the loop with its status in rc, and a single check after the
    // list is closed handles failures from all of these calls.
    for (std::size_t i = 0; rc == 0 && i < cols.size(); ++i) {
      const data::Column& c = cols[i];
      XVDESC d;
      rc = xvnamei(&d, c.name.c_str(), static_cast<int>(c.name.size()), c.type, c.length);
      // Copies at most room bytes and then a terminator, so the destination must have room + 1
      // bytes. Longer text is cut and the length reported is that of the cut text.
      auto put = [](char* to, int* length, const std::string& text, std::size_t room) {
        std::size_t n = std::min(text.size(), room);
        std::memcpy(to, text.data(), n);
        to[n] = 0;
        *length = static_cast<int>(n);
      };
      put(d.label, &d.label_length, c.label, kXoLabelMax);
      put(d.format, &d.format_length, c.format, kXoNameMax);
      d.format_width = c.format_width;
      d.format_decimals = c.format_decimals;
      put(d.informat, &d.informat_length, c.informat, kXoNameMax);
      d.informat_width = c.informat_width;
      d.informat_decimals = c.informat_decimals;
      // Ties the variable to its place in the row buffer, which is why the buffer was given its
      // final size beforehand.
      if (rc == 0) rc = xvputd(out->list, &d, out->row.data() + c.offset);
    }
    if (rc == 0) rc = xvpute(out->list);
    if (rc != 0) {
      data::report_status(rc);
      xpmlog(203, 43, "writing", lib.c_str(), ref.member.c_str(), 1L);
      // The target has not joined outputs_ yet, so nothing else would close its handle.
      if (out->handle) (void)xoclose(out->handle, 1);  // dropped: nothing to keep
      out->handle = nullptr;
      return 1;
    }
    outputs_.push_back(std::move(out));
  }
  return 0;
}

int DataStepRun::write_output(OutputTarget& out) {
  const double* R = frame_->registers();
  const char* C = frame_->characters();
  unsigned char* row = out.row.data();
  // Character values need no padding here, since the column was created with the variable's own
  // length.
  for (const OutputTarget::Part& p : out.parts) {
    if (p.is_char) std::memcpy(row + p.offset, C + p.cell, static_cast<std::size_t>(p.length));
    else std::memcpy(row + p.offset, &R[p.cell], sizeof(double));
  }
  if (out.memory) {
    out.memory->rows.insert(out.memory->rows.end(), out.row.begin(), out.row.end());
    ++out.memory->count;
    return 0;
  }
  // The call names only the list: the values are picked up from the row buffer just filled,
  // through the addresses given when the list was built.
  int rc = xyvput(out.list, kXyvputAdd);
  if (rc != 0) {
    xofprc(out.handle, rc, kXoOpWrite);
    return 1;
  }
  return 0;
}

namespace {

// FIRST.x and LAST.x of each BY variable from the keys of the previous, the current and
// the next observation (null: none).
void set_by_flags(Frame& f, const Program& program, const InputGroup& g, const Key* p,
                  const Key& c, const Key* n) {
  const DataStmt& st = *g.st;
  // Each holds the index of the first BY part that changes. For BY a b with previous key (1,2) and
  // current key (1,3), first_diff is 1: FIRST.a is 0 and FIRST.b is 1. Equal keys give 2, so both
  // are 0.
  std::size_t first_diff = 0, next_diff = 0;
  std::size_t parts = c.size();
  if (p) compare_keys(*p, c, st.by_descending, parts, &first_diff);
  if (n) compare_keys(c, *n, st.by_descending, parts, &next_diff);
  double* R = f.registers();
  for (std::size_t k = 0; k < st.first_symbols.size(); ++k) {
    // The test is <= because a change in an outer BY variable also starts a new group of each
    // variable after it. Without a previous or next observation, all the flags on that side are
    // set.
    bool first = !p || first_diff <= k;
    bool last = !n || next_diff <= k;
    R[program.symbols[static_cast<std::size_t>(st.first_symbols[k])].cell] = first;
    R[program.symbols[static_cast<std::size_t>(st.last_symbols[k])].cell] = last;
  }
}

// Checks that the row just taken into a source's look-ahead does not come before the one
// read from it last; 1 after the message.
int check_order(const InputGroup& g, InputSource& s, const Key& just_read) {
  // At the end of the source there is nothing to compare, and NOTSORTED waives the order.
  if (!s.has_pending || g.st->notsorted) return 0;
  if (compare_keys(s.pending_key, just_read, g.st->by_descending, just_read.size()) < 0) {
    xpmlog(kSet, 57, s.libref.c_str(), s.member.c_str(), static_cast<long>(s.next));
    return 1;
  }
  return 0;
}

const Key* smallest_pending(const InputGroup& g, int* which = nullptr) {
  const Key* best = nullptr;
  for (std::size_t i = 0; i < g.sources.size(); ++i) {
    const InputSource& s = g.sources[i];
    if (!s.has_pending) continue;
    // Strictly less, so on equal keys the data set listed first goes first. The pointer returned
    // refers to a source's look-ahead and its content changes with the next fetch, so callers copy
    // the key before fetching.
    if (!best || compare_keys(s.pending_key, *best, g.st->by_descending, best->size()) < 0) {
      best = &s.pending_key;
      if (which) *which = static_cast<int>(i);
    }
  }
  return best;
}

void set_flag(Frame& f, const Program& p, int symbol, bool v) {
  // A negative symbol means there is no variable to set, so callers need not test for it.
  if (symbol >= 0) f.registers()[p.symbols[static_cast<std::size_t>(symbol)].cell] = v;
}

}  // namespace

RunStatus DataStepRun::run_set(InputGroup& g) {
  int n = static_cast<int>(g.sources.size());
  int src = -1;
  if (!g.st->has_by) {
    // Without BY the data sets are read one after another. current only moves forward, and the
    // loop steps over several empty data sets in a row.
    while (g.current < n && !g.sources[static_cast<std::size_t>(g.current)].has_pending)
      ++g.current;
    if (g.current >= n) return RunStatus::Stopped;
    src = g.current;
  } else if (!smallest_pending(g, &src)) {
    return RunStatus::Stopped;
  }
  InputSource& s = g.sources[static_cast<std::size_t>(src)];
  // When the data set changes, variables that only the former one supplies must not linger: if A
  // has x and y and B has only x, y becomes missing from B's first row on. Within one data set
  // nothing is cleared.
  if (src != g.last_source) {
    if (g.last_source >= 0) set_missing(g, *frame_);
    g.last_source = src;
  }
  // Copied, not referenced, because fetch() below replaces the pending key. The row is moved to
  // the frame before it for the same reason.
  Key cur = s.pending_key;
  move_row(s, s.pending.data(), *frame_);
  ++s.read;
  for (int i = 0; i < n; ++i)
    set_flag(*frame_, *program_, g.st->inputs[static_cast<std::size_t>(i)].in_symbol, i == src);
  if (fetch(s)) return RunStatus::Error;
  bool more = false;
  if (g.st->has_by) {
    if (check_order(g, s, cur)) return RunStatus::Error;
    // Looks across all sources after the fetch, so LAST. is set only when no data set has another
    // row of the group.
    const Key* next = smallest_pending(g);
    set_by_flags(*frame_, *program_, g, g.has_prev ? &g.prev_key : nullptr, cur, next);
    g.prev_key = cur;
    g.has_prev = true;
    more = next != nullptr;
  } else {
    // Sources before current are exhausted already, so the search can start there. Later ones are
    // checked too, because END= must not be set while any of them has rows.
    for (int i = g.current; i < n; ++i) more |= g.sources[static_cast<std::size_t>(i)].has_pending;
  }
  set_flag(*frame_, *program_, g.st->end_symbol, !more);
  return RunStatus::Done;
}

RunStatus DataStepRun::run_merge(InputGroup& g) {
  std::size_t n = g.sources.size();
  if (!g.st->has_by) {
    bool any = false;
    for (const InputSource& s : g.sources) any |= s.has_pending;
    if (!any) return RunStatus::Stopped;
    // Cleared on each execution, so once the shorter data set runs out its variables are missing
    // rather than repeated.
    set_missing(g, *frame_);
    bool more = false;
    for (std::size_t i = 0; i < n; ++i) {
      InputSource& s = g.sources[i];
      // Recorded before fetch(), which changes has_pending to describe the following row.
      g.contributing[i] = s.has_pending;
      if (s.has_pending) {
        move_row(s, s.pending.data(), *frame_);
        ++s.read;
        if (fetch(s)) return RunStatus::Error;
      }
      more |= s.has_pending;
      set_flag(*frame_, *program_, g.st->inputs[i].in_symbol, g.contributing[i]);
    }
    set_flag(*frame_, *program_, g.st->end_symbol, !more);
    return RunStatus::Done;
  }
  const auto& desc = g.st->by_descending;
  auto in_group = [&](const InputSource& s) {
    return s.has_pending && compare_keys(s.pending_key, g.group_key, desc, g.group_key.size()) == 0;
  };
  bool first = false;
  // One execution yields one observation, so a group may span several. This block runs only for
  // its first.
  if (!g.in_group) {
    const Key* next = smallest_pending(g);
    if (!next) return RunStatus::Stopped;
    g.group_key = *next;
    g.in_group = true;
    first = true;
    // Cleared once per group, not per row: if A has one row for a key and B has three, A's values
    // stay in place for all three observations. contributing is fixed here too, so IN= keeps its
    // value for the whole group.
    set_missing(g, *frame_);
    for (std::size_t i = 0; i < n; ++i) g.contributing[i] = in_group(g.sources[i]);
  }
  for (std::size_t i = 0; i < n; ++i) {
    InputSource& s = g.sources[i];
    if (!in_group(s)) continue;
    move_row(s, s.pending.data(), *frame_);
    ++s.read;
    if (fetch(s)) return RunStatus::Error;
    // Compared with the group's key, so an equal key continues the group, a greater one waits for
    // its turn and a smaller one is an error.
    if (check_order(g, s, g.group_key)) return RunStatus::Error;
  }
  bool more = false;
  for (const InputSource& s : g.sources) more |= in_group(s);
  // While the group goes on, its own key stands in as the next one, which makes all LAST. flags 0.
  // The previous key works the same way: after the first observation it is the group's own, so
  // FIRST. is 0.
  const Key* next = more ? &g.group_key : smallest_pending(g);
  const Key* prev = first ? (g.has_prev ? &g.prev_key : nullptr) : &g.group_key;
  set_by_flags(*frame_, *program_, g, prev, g.group_key, next);
  for (std::size_t i = 0; i < n; ++i)
    set_flag(*frame_, *program_, g.st->inputs[i].in_symbol, g.contributing[i]);
  if (!more) {
    g.in_group = false;
    g.prev_key = g.group_key;
    g.has_prev = true;
  }
  set_flag(*frame_, *program_, g.st->end_symbol, next == nullptr);
  return RunStatus::Done;
}

// SET with POINT=: the observation whose number the variable holds, counted across the data
// sets in order. A number outside them sets _ERROR_ and reads nothing.
RunStatus DataStepRun::run_point(InputGroup& g) {
  double* R = frame_->registers();
  double p = R[program_->symbols[static_cast<std::size_t>(g.st->point_symbol)].cell];
  // p == p rejects NaN, and the upper bound keeps the conversion within 64 bits. Fractions are
  // dropped: 3.7 gives index 2, the third observation. -1 skips the loop and leads to the error
  // below.
  std::int64_t k = p == p && p >= 1 && p < 9e18 ? static_cast<std::int64_t>(p) - 1 : -1;
  for (std::size_t i = 0; k >= 0 && i < g.sources.size(); ++i) {
    InputSource& s = g.sources[i];
    // k is relative to the current source. With data sets of 10 and 5 observations, number 12
    // starts as 11 and becomes 1 in the second one, its second row. A view has no count, so it
    // takes any number that reaches it.
    if (s.observations >= 0 && k >= s.observations) {
      k -= s.observations;
      continue;
    }
    int status = 0;
    const unsigned char* r = data::fetch_row(s.handle, k, &status);
    if (!r) break;
    if (static_cast<int>(i) != g.last_source) {
      if (g.last_source >= 0) set_missing(g, *frame_);
      g.last_source = static_cast<int>(i);
    }
    move_row(s, r, *frame_);
    ++s.read;
    for (std::size_t j = 0; j < g.sources.size(); ++j)
      set_flag(*frame_, *program_, g.st->inputs[j].in_symbol, j == i);
    return RunStatus::Done;
  }
  // Still Done, not Stopped: this method never ends the step, so the program has to do that by
  // other means.
  R[program_->error_symbol] = 1;
  return RunStatus::Done;
}

RunStatus DataStepRun::execute(Frame&, int index, int line, int column) {
  const DataStmt& st = *program_->data_statements[static_cast<std::size_t>(index)];
  switch (st.kind) {
    case DataKind::Set:
    case DataKind::Merge: {
      // Set before the read, so that running into the end of the data also counts as an attempt to
      // read when run() looks at it.
      read_this_iteration_ = true;
      InputGroup& g = *groups_[static_cast<std::size_t>(group_of_[static_cast<std::size_t>(index)])];
      if (st.point_symbol >= 0) return run_point(g);
      return st.kind == DataKind::Set ? run_set(g) : run_merge(g);
    }
    case DataKind::Output:
      for (auto& out : outputs_) {
        // OUTPUT without names writes to all data sets of the step.
        bool wanted = st.targets.empty();
        for (const DataSetRef& t : st.targets)
          wanted |= t.member == out->ref.member &&
                    (t.libref.empty() ? "WORK" : t.libref) ==
                        (out->ref.libref.empty() ? "WORK" : out->ref.libref);
        if (wanted && write_output(*out)) return RunStatus::Error;
      }
      return RunStatus::Done;
    case DataKind::Input:
      read_this_iteration_ = true;
      return run_input(st, line, column);
    case DataKind::Infile:
      return run_infile(st);
    case DataKind::File:
      return run_file(st);
    default:
      // WHERE and RENAME were collected by open_inputs() and have nothing to do at run time.
      return RunStatus::Done;
  }
}

namespace {

// The variables of the iteration, as the log shows them after an error.
void log_variables(Frame& f) {
  const Program& p = f.program();
  std::string line;
  // The first pass lists the program's variables, the second the automatic ones, so the latter end
  // up last on the line.
  for (int pass = 0; pass < 2; ++pass)
    for (std::size_t i = 0; i < p.symbols.size(); ++i) {
      const Symbol& s = p.symbols[i];
      if (s.temporary || s.automatic != (pass == 1)) continue;
      std::string v;
      if (s.is_char) {
        v = f.text(static_cast<int>(i));
        while (!v.empty() && v.back() == ' ') v.pop_back();
      } else {
        double x = f.number(static_cast<int>(i));
        v = s.format.given ? format_number(s.format, x) : best_format(x, 12);
        v.erase(0, v.find_first_not_of(' '));
      }
      if (!line.empty()) line += ' ';
      line += s.display + "=" + v;
    }
  xpslog("%s", line.c_str());
}

void log_places(int number, const std::map<std::pair<int, int>, long>& places) {
  xpmlog(kSet, number);
  for (const auto& [at, count] : places) xpmlog(kSet, 12, count, at.first, at.second);
}

}  // namespace

// After an iteration whose _ERROR_ is set: the records with invalid data under a ruler, then
// the variables (at most 20 times a step).
void DataStepRun::end_of_iteration(bool had_error) {
  // Runs with or without an error, and also in the iteration that ends the step.
  end_of_input_iteration();
  if (!had_error) {
    bad_records_.clear();
    return;
  }
  if (++error_dumps_ > 20) {
    // The 21st error logs one message that the listing stops; later ones are silent. The records
    // are cleared in either case so they do not pile up.
    if (error_dumps_ == 21) xpmlog(kSet, 43);
    bad_records_.clear();
    return;
  }
  if (!bad_records_.empty()) {
    std::size_t width = 0;
    for (const auto& r : bad_records_) width = std::max(width, r.second.size());
    std::string rule;
    // Builds a ruler such as ----+----1----+----2: tens show their last digit, so column 100 shows
    // 0. It is at least 10 columns long, even for shorter records.
    for (std::size_t i = 1; i <= std::max<std::size_t>(width, 10); ++i)
      rule += i % 10 == 0 ? static_cast<char>('0' + (i / 10) % 10) : i % 5 == 0 ? '+' : '-';
    // The heading takes 11 characters, as do the padded record number and blank below, so that the
    // ruler stands over the right columns.
    xpslog("RULE:      %s", rule.c_str());
    for (const auto& r : bad_records_) xpslog("%-10li %s", static_cast<long>(r.first), r.second.c_str());
    bad_records_.clear();
  }
  log_variables(*frame_);
}

int DataStepRun::run() {
  // Outputs open only after all inputs have opened, so a missing input does not touch the data
  // sets to be written.
  bool ok = open_inputs() == 0 && open_outputs() == 0;
  RunStatus st = RunStatus::Done;
  if (ok) {
    for (iteration_ = 1;; ++iteration_) {
      frame_->begin_iteration(iteration_);
      read_this_iteration_ = false;
      st = frame_->run();
      double* R = frame_->registers();
      bool error = R[program_->error_symbol] == 1;
      // The automatic output needs a normal end of the iteration: the one that stops, for instance
      // because SET found no more rows, writes nothing here.
      if (st == RunStatus::Done && !has_output_statement_)
        for (auto& out : outputs_)
          if (write_output(*out)) st = RunStatus::Error;
      if (st == RunStatus::Error || st == RunStatus::Aborted) {
        end_of_iteration(true);
        break;
      }
      // An iteration that stops without having tried to read is not listed, even if _ERROR_ is
      // set.
      end_of_iteration(error && !(st == RunStatus::Stopped && !read_this_iteration_));
      // A step without INPUT, SET or MERGE has nothing that would run out, so it makes a single
      // pass.
      if (st == RunStatus::Stopped || !has_reads_) break;
      // The step has reading statements but none was executed; going on could repeat such
      // iterations without end, so it stops with a message.
      if (!read_this_iteration_) {
        xpmlog(kSet, 54);
        break;
      }
    }
    frame_->flush_put();
  }
  RunNotes& notes = frame_->notes();
  if (!notes.missing_places.empty()) log_places(10, notes.missing_places);
  if (!notes.math_places.empty()) log_places(14, notes.math_places);
  // Kept apart because st is still Done when opening failed, and the closing message depends on
  // which of the two went wrong.
  bool opened = ok;
  ok = ok && st != RunStatus::Error && st != RunStatus::Aborted;
  finish(ok);
  if (st == RunStatus::Aborted) return frame_->abort_code() > 0 ? frame_->abort_code() : 1;
  if (st == RunStatus::Error || !opened) {
    xpmlog(kSet, st == RunStatus::Error ? 3 : 2);
    return 1;
  }
  // finish() sets failed_ when an output could not be closed properly, so this must be read after
  // it.
  return failed_ ? 1 : 0;
}

void DataStepRun::finish(bool ok) {
  close_files();
  for (auto& g : groups_)
    for (InputSource& s : g->sources) {
      if (!s.handle) continue;
      // The count of observations read is noted only for a successful step.
      if (ok) xpmlog(203, 54, static_cast<long>(s.read), s.libref.c_str(), s.member.c_str());
      (void)xoclose(s.handle, 0);  // only read: nothing to keep
      s.handle = nullptr;
    }
  for (auto& out : outputs_) {
    if (!out->handle) continue;
    std::string shown = (out->ref.libref.empty() ? "WORK" : out->ref.libref) + "." +
                        out->ref.member;
    if (ok) {
      // Needs the open handle, so it comes before the close.
      xomsg(out->handle);
      // A failure here is recorded but does not end the loop, so the remaining outputs are still
      // closed.
      if (int rc = xoclose(out->handle, 0)) {
        data::report_status(rc);
        failed_ = true;
      }
    } else {
      (void)xoclose(out->handle, 1);  // dropped: nothing to keep
      xpmlog(kSet, 46, shown.c_str());
    }
    // Keeps the destructor from closing the same handle again.
    out->handle = nullptr;
  }
}

}  // namespace qor::platform::language
