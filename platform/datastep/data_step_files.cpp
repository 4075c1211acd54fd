// External files of a running DATA step: INFILE selects the record file (or the step's data
// lines) that INPUT reads, with list, modified list, column and formatted input, pointer
// controls and held records; FILE selects where PUT writes. Invalid data gives a note with
// the line and columns, sets _ERROR_, and the step goes on.
#include <algorithm>
#include <cstring>

#include "host/generic.h"
#include "host/library.h"
#include "host/log.h"
#include "host/missing.h"
#include "host/status.h"
#include "platform/data/formats.h"
#include "platform/datastep/data_step_files.h"
#include "platform/datastep/data_step_io.h"
#include "platform/language/put_formats.h"

namespace qor::platform::language {
namespace {

constexpr int kSet = kDataStepMessageSet;
constexpr int kRecordRoom = 1 << 16;

bool is_datalines_name(const std::string& n) {
  return n == "DATALINES" || n == "CARDS" || n == "LINES" || n == "DATALINES4" ||
         n == "CARDS4" || n == "LINES4";
}

// Assigns a fileref for a quoted path (or takes the fileref as it is) into ref.
bool fileref_for(const DataStmt& st, char* ref, bool* assigned) {
  std::memset(ref, ' ', 8);
  ref[8] = 0;
  if (st.file_is_path) {
    if (xxrasgn(ref, st.file.c_str(), -1) != 0) return false;
    *assigned = true;
    return true;
  }
  std::memcpy(ref, st.file.data(), std::min<std::size_t>(st.file.size(), 8));
  return true;
}

// A file as the notes name it: a quoted path as option GENERIC shows paths, else the fileref.
std::string shown_file(const DataStmt* st, const std::string& key) {
  return st && st->file_is_path ? path_text(key) : key;
}

// Reads raw record number of a file or of the data lines; false at the end, or when reading
// failed (in.failed, reported). The first record cut at the record length gets a note.
bool raw_read(InFile& in, std::int64_t number, std::string* out) {
  if (in.lines) {
    if (in.line_index >= in.lines->size()) return false;
    *out = (*in.lines)[in.line_index++];
    return true;
  }
  if (!in.file) return false;
  int lrecl = in.options && in.options->lrecl > 0 ? in.options->lrecl : kLongestRecord;
  if (in.buffer.empty()) in.buffer.resize(static_cast<std::size_t>(lrecl) + 1);
  int len = 0;
  int rc = xxrread(in.file, in.buffer.data(), static_cast<int>(in.buffer.size()), &len);
  if (rc != 0) {
    if (rc != kHostEnd) {
      const char* why = status_text(static_cast<std::uint32_t>(rc));
      xpmlog(kSet, 59, in.shown.c_str(), static_cast<long>(number), why ? why : "");
      in.failed = true;
    }
    return false;
  }
  out->assign(in.buffer.data(), static_cast<std::size_t>(len));
  if (!out->empty() && out->back() == '\r') out->pop_back();
  if (xxrcut(in.file) && !in.cut_noted) {
    xpmlog(kSet, 60, static_cast<long>(number), in.shown.c_str(), lrecl);
    in.cut_noted = true;
  }
  return true;
}

// The record after the current one, kept so that END= knows the last record.
void load_next(InFile& in) {
  in.next_loaded = true;
  std::int64_t number = in.record_no + 1;
  const DataStmt* o = in.options;
  in.has_next =
      !(o && o->file_obs >= 0 && number > o->file_obs) && raw_read(in, number, &in.next);
}

std::string trimmed(const std::string& s) {
  std::size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return std::string();
  std::size_t e = s.find_last_not_of(' ');
  return s.substr(b, e - b + 1);
}

void store_padded(char* to, int length, const std::string& s) {
  std::size_t n = std::min<std::size_t>(s.size(), static_cast<std::size_t>(length));
  std::memcpy(to, s.data(), n);
  if (n < static_cast<std::size_t>(length)) std::memset(to + n, ' ', length - n);
}

// How INPUT ends when no record is left: the step stops, with an error when reading failed.
RunStatus end_of_input(const InFile& in) {
  return in.failed ? RunStatus::Error : RunStatus::Stopped;
}

}  // namespace

bool DataStepRun::next_record(InFile& in) {
  if (!in.next_loaded) load_next(in);
  if (!in.has_next) {
    in.has_record = false;
    in.eof = true;
    return false;
  }
  in.record = std::move(in.next);
  ++in.record_no;
  ++in.read;
  in.col = 0;
  in.has_record = true;
  load_next(in);
  const DataStmt* o = in.options;
  if (o && o->end_symbol >= 0)
    frame_->registers()[program_->symbols[static_cast<std::size_t>(o->end_symbol)].cell] =
        !in.has_next;
  return true;
}

InFile* DataStepRun::infile_for(const DataStmt* st) {
  std::string key = st ? st->file : "DATALINES";
  if (!st || (!st->file_is_path && is_datalines_name(key))) key = "DATALINES";
  for (auto& f : infiles_)
    if (f->key == key) {
      if (st) f->options = st;
      return f.get();
    }
  auto in = std::make_unique<InFile>();
  in->key = key;
  in->shown = shown_file(st, key);
  in->options = st;
  if (key == "DATALINES") {
    static const std::vector<std::string> kNone;
    in->lines = datalines_ ? datalines_ : &kNone;
    in->first_line = datalines_line_;
  } else {
    if (!fileref_for(*st, in->fileref, &in->assigned) ||
        xxropen(in->fileref, kXxInput, st->lrecl, &in->file) != 0) {
      xpmlog(kSet, 53, in->shown.c_str(), "input");
      if (in->assigned) (void)xxrdasg(in->fileref);  // assigned here: released either way
      return nullptr;
    }
  }
  // FIRSTOBS=: the records before it are skipped.
  std::string skipped;
  for (std::int64_t k = 1; st && k < st->file_firstobs && raw_read(*in, k, &skipped); ++k)
    ++in->record_no;
  in->open = true;
  infiles_.push_back(std::move(in));
  return infiles_.back().get();
}

RunStatus DataStepRun::run_infile(const DataStmt& st) {
  InFile* in = infile_for(&st);
  if (!in) return RunStatus::Error;
  current_in_ = in;
  return RunStatus::Done;
}

// The next list-input field at the pointer: delimited by blanks (or DLM= characters), or
// with DSD by single delimiters with quoted fields. False when the record has no field left.
bool DataStepRun::read_field(InFile& in, const InputItem&, std::string* field, int* from,
                             int* to) {
  const std::string& r = in.record;
  const DataStmt* o = in.options;
  std::string dlm = o && !o->dlm.empty() ? o->dlm : " ";
  bool dsd = o && o->dsd;
  int n = static_cast<int>(r.size());
  auto is_dlm = [&](char c) { return dlm.find(c) != std::string::npos || (dlm == " " && c == '\t'); };
  if (!dsd) {
    while (in.col < n && (is_dlm(r[static_cast<std::size_t>(in.col)]) || r[static_cast<std::size_t>(in.col)] == ' '))
      ++in.col;
    if (in.col >= n) return false;
    int start = in.col;
    while (in.col < n && !is_dlm(r[static_cast<std::size_t>(in.col)])) ++in.col;
    *field = trimmed(r.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(in.col - start)));
    *from = start + 1;
    *to = in.col;
    return true;
  }
  if (in.col > n) return false;
  int start = in.col;
  field->clear();
  if (in.col < n && r[static_cast<std::size_t>(in.col)] == '"') {
    ++in.col;
    while (in.col < n) {
      char c = r[static_cast<std::size_t>(in.col++)];
      if (c == '"') {
        if (in.col < n && r[static_cast<std::size_t>(in.col)] == '"') {
          field->push_back('"');
          ++in.col;
          continue;
        }
        break;
      }
      field->push_back(c);
    }
    while (in.col < n && !is_dlm(r[static_cast<std::size_t>(in.col)])) ++in.col;
  } else {
    while (in.col < n && !is_dlm(r[static_cast<std::size_t>(in.col)])) ++in.col;
    *field = trimmed(r.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(in.col - start)));
  }
  *from = start + 1;
  *to = std::max(start + 1, in.col);
  in.col = in.col < n ? in.col + 1 : n + 1;  // past the delimiter, or past the last field
  return true;
}

RunStatus DataStepRun::run_input(const DataStmt& st, int line, int) {
  InFile* in = current_in_;
  if (!in) {
    if (!datalines_ || datalines_->empty()) {
      bool any_infile = false;
      for (const auto& s : program_->data_statements) any_infile |= s->kind == DataKind::Infile;
      if (!any_infile) {
        xpmlog(kSet, 51, line);
        return RunStatus::Error;
      }
    }
    in = current_in_ = infile_for(nullptr);
  }
  if (!in->held && !in->held_across) {
    if (!next_record(*in)) return end_of_input(*in);
  }
  in->held = in->held_across = false;
  double* R = frame_->registers();
  char* C = frame_->characters();
  const DataStmt* o = in->options;
  bool missover = o && (o->missover || o->truncover);
  bool any_read = false;
  auto line_no = [&]() -> std::int64_t {
    return in->lines ? in->first_line + in->record_no - 1 : in->record_no;
  };
  for (const InputItem& it : st.items) {
    switch (it.kind) {
      case InputItem::AtColumn: {
        double c = it.symbol >= 0 ? R[program_->symbols[static_cast<std::size_t>(it.symbol)].cell]
                                  : it.number;
        in->col = c == c && c >= 1 && c < 1e6 ? static_cast<int>(c) - 1 : 0;
        continue;
      }
      case InputItem::Plus: {
        double c = it.symbol >= 0 ? R[program_->symbols[static_cast<std::size_t>(it.symbol)].cell]
                                  : it.number;
        if (c == c && std::abs(c) < 1e6) in->col = std::max(0, in->col + static_cast<int>(c));
        continue;
      }
      case InputItem::NextLine:
        if (!next_record(*in)) {
          if (in->failed) return RunStatus::Error;
          xpmlog(kSet, 55, line);
          return RunStatus::Stopped;
        }
        continue;
      case InputItem::HoldLine:
        in->held = true;
        continue;
      case InputItem::HoldAcross:
        in->held_across = true;
        continue;
      case InputItem::Var:
        break;
    }
    if (it.symbol < 0) continue;
    const Symbol& v = program_->symbols[static_cast<std::size_t>(it.symbol)];
    int n = static_cast<int>(in->record.size());
    std::string text;
    int from = 0, to = 0;
    bool missing = false;
    // FLOWOVER: the item goes on in the next record; false at the end of the data.
    auto flow_over = [&]() {
      if (!next_record(*in)) {
        if (any_read && !in->failed) xpmlog(kSet, 55, line);
        return false;
      }
      if (!flowover_noted_) xpmlog(kSet, 52);
      flowover_noted_ = true;
      return true;
    };
    if (it.col_from) {
      from = it.col_from;
      to = it.col_to;
      if (from <= n) text = in->record.substr(static_cast<std::size_t>(from - 1),
                                     static_cast<std::size_t>(std::min(to, n) - from + 1));
      in->col = to;
    } else if (it.informat.given && !it.colon) {
      // Past the end of the record: a new record (or missing with MISSOVER/TRUNCOVER).
      while (in->col >= n && !missover) {
        if (!flow_over()) return end_of_input(*in);
        n = static_cast<int>(in->record.size());
      }
      int w = it.informat.width > 0 ? it.informat.width : format_default_width(it.informat);
      from = in->col + 1;
      to = in->col + w;
      if (in->col < n) text = in->record.substr(static_cast<std::size_t>(in->col),
                                       static_cast<std::size_t>(std::min(w, n - in->col)));
      in->col += w;
    } else {
      while (!read_field(*in, it, &text, &from, &to)) {
        if (missover) {
          missing = true;
          break;
        }
        if (!flow_over()) return end_of_input(*in);
      }
    }
    any_read = true;
    if (v.is_char) {
      const bool as_is = it.informat.given && it.informat.name == "$CHAR";
      std::string value = missing ? std::string() : as_is ? text : trimmed(text);
      // A lone period is the missing (blank) value, except where $CHAR keeps the text as is.
      if (!as_is && value == ".") value.clear();
      store_padded(C + v.cell, v.length, value);
      continue;
    }
    double value = missing_value();
    bool ok = true;
    if (!missing && !trimmed(text).empty()) {
      if (it.informat.given) {
        FormatSpec f = it.informat;
        if (it.colon) f.width = std::max(1, static_cast<int>(text.size()));
        ok = read_number(f, text.data(), static_cast<int>(text.size()), value);
      } else {
        ok = text_to_number(text.data(), static_cast<int>(text.size()), value);
        if (ok && it.decimals > 0 && text.find_first_of(".eE") == std::string::npos &&
            value == value)
          for (int k = 0; k < it.decimals; ++k) value /= 10;
      }
    }
    if (!ok) {
      value = missing_value();
      R[program_->error_symbol] = 1;
      if (error_dumps_ < 20)
        xpmlog(kSet, 40, v.display.c_str(), static_cast<long>(line_no()), from, to);
      if (bad_records_.empty() || bad_records_.back().first != line_no())
        bad_records_.push_back({line_no(), in->record});
    }
    R[v.cell] = value;
  }
  return RunStatus::Done;
}

void DataStepRun::end_of_input_iteration() {
  for (auto& f : infiles_) f->held = false;
}

RunStatus DataStepRun::run_file(const DataStmt& st) {
  if (!st.file_is_path && (st.file == "LOG" || st.file == "PRINT")) {
    frame_->set_put_file(st.file == "PRINT" ? 1 : 0, st.dlm, st.dsd);
    return RunStatus::Done;
  }
  std::size_t index = 0;
  for (; index < outfiles_.size(); ++index)
    if (outfiles_[index]->key == st.file) break;
  if (index == outfiles_.size()) {
    auto out = std::make_unique<OutFile>();
    out->key = st.file;
    out->shown = shown_file(&st, st.file);
    if (!fileref_for(st, out->fileref, &out->assigned) ||
        xxropen(out->fileref, kXxOutput, st.lrecl, &out->file) != 0) {
      xpmlog(kSet, 53, out->shown.c_str(), "output");
      if (out->assigned) (void)xxrdasg(out->fileref);  // assigned here: released either way
      return RunStatus::Error;
    }
    outfiles_.push_back(std::move(out));
  }
  frame_->set_put_file(2 + static_cast<int>(index), st.dlm, st.dsd);
  return RunStatus::Done;
}

void DataStepRun::put_line(const std::string& line, int dest) {
  if (dest == 0) {
    xpslog("%s", line.c_str());
  } else if (dest == 1) {
    xpsout("%s", line.c_str());
  } else if (dest - 2 < static_cast<int>(outfiles_.size())) {
    OutFile& f = *outfiles_[static_cast<std::size_t>(dest - 2)];
    if (xxrwrite(f.file, line.data(), static_cast<int>(line.size())) != 0) {
      if (!failed_) xpmlog(kSet, 53, f.shown.c_str(), "output");
      failed_ = true;
      return;
    }
    ++f.written;
  }
}

void DataStepRun::close_files() {
  for (auto& f : infiles_) {
    if (f->file) {
      xpmlog(kSet, 44, static_cast<long>(f->read), f->shown.c_str());
      (void)xxclose(f->file);  // only read: nothing to keep
      f->file = nullptr;
    }
    if (f->assigned) (void)xxrdasg(f->fileref);  // assigned here: released either way
    f->assigned = false;
  }
  for (auto& f : outfiles_) {
    if (f->file) {
      xpmlog(kSet, 45, static_cast<long>(f->written), f->shown.c_str());
      if (xxclose(f->file) != 0) failed_ = true;
      f->file = nullptr;
    }
    if (f->assigned) (void)xxrdasg(f->fileref);  // assigned here: released either way
    f->assigned = false;
  }
}

}  // namespace qor::platform::language
