// The register virtual machine. Dispatch is direct-threaded (computed goto): every handler
// ends by jumping to the next instruction's handler. Numeric operations run on doubles with
// one predictable check for NaN; the rare paths (missing operands, division by zero, invalid
// arguments, array bounds) leave the loop for out-of-line routines that count notes.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "host/log.h"
#include "host/text.h"
#include "host/missing.h"
#include "platform/language/put_formats.h"
#include "platform/language/runtime.h"
#include "platform/language/vm_ops.h"
#include "support/numeric/vector_math.h"

namespace qor::platform::language {
namespace {

// Runs compiled programs instruction by instruction on a Frame, which keeps registers, storage
// bases, PUT line and note counts between entries. Frame's entry points build a short-lived Vm and
// call execute(), which recurses one activation deeper per user function. Handlers take operands
// from the R (numbers), C (character cells) and S (strings) arrays of the current activation and
// reach outside variables through bound slot addresses. A Frame must have its outside slots bound
// before code touching them runs. Statuses other than Done unwind through the callers. This limit
// bounds that recursion: the main program is depth 0.
constexpr int kMaxCallDepth = 100;

// Blank-padded comparison of two texts.
int compare_text(const std::string& a, const std::string& b) {
  // The shorter text is read as if followed by blanks, so "ab" equals "ab  ". Bytes are compared
  // unsigned, which puts bytes from 0x80 up after ASCII; a tab (9) sorts before the padding blank
  // (32), so "a" is greater than "a" plus a tab.
  std::size_t n = std::max(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : ' ';
    unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : ' ';
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

// A text stored into a character variable of len bytes: cut before a character that would not
// fit whole (the bytes left are blanks), so that no UTF-8 character is split.
void store_padded(char* dst, int len, const std::string& s) {
  // The size is clamped before the cast so that a very long text can't turn into a negative int.
  // The count n may be less than len even when s is longer, and the rest is then blanked.
  const std::size_t n = static_cast<std::size_t>(
      character_cut(s.data(), static_cast<int>(std::min<std::size_t>(s.size(), 0x7FFFFFFF)),
                    std::max(len, 0)));
  std::memcpy(dst, s.data(), n);
  if (n < static_cast<std::size_t>(len)) std::memset(dst + n, ' ', len - n);
}

// Strips blanks only, not tabs or other white space, and gives an empty string for a text of
// blanks alone. Leading and inner blanks stay.
std::string trim_right(const std::string& s) {
  std::size_t e = s.find_last_not_of(' ');
  return e == std::string::npos ? std::string() : s.substr(0, e + 1);
}

std::string trim_left(const std::string& s) {
  std::size_t b = s.find_first_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b);
}

}  // namespace

// Holds two references and no state of its own, so each entry from Frame can build one on the
// stack. Whatever must outlast a run belongs in the Frame.
struct Vm {
  Frame& f;
  const Program& p;

  // The unit may have two code arrays, plain and with native runs, and ip may point into either.
  // An ip outside the plain array is taken to be in run_code. Both share one table of places, so
  // an operation must have the same index in both.
  std::pair<int, int> key(const CodeUnit& u, const Instr* ip) const {
    const Instr* code = u.code.data();
    if (!u.run_code.empty() && !(ip >= code && ip < code + u.code.size())) code = u.run_code.data();
    const Place& pl = u.places[ip - code];
    return {pl.line, pl.column};
  }
  // Writes to activation 0 whatever the current depth, so a fault inside a user function raises
  // the main program's error variable.
  void set_error() { f.acts_[0]->num[p.error_symbol] = 1; }
  // Whether a run-time note said now could still be shown (the limit decides as it is written).
  bool may_say() const { return !f.notes_.limit->spent(); }
  // A run-time note at place k, with its first argument (a function's name, a text) when given.
  void say(int number, const char* first, std::pair<int, int> k) {
    const auto& limit = f.notes_.limit;
    if (first)
      platform::log_limited_note(limit, kDataStepMessageSet, number, first, k.first, k.second);
    else
      platform::log_limited_note(limit, kDataStepMessageSet, number, k.first, k.second);
  }

  // Where the rare paths of one operation leave their notes and messages (vm_faults.h).
  struct Sink {
    // Holds references and the instruction pointer of the faulting operation, so a Sink is meant
    // for one operation and is built only on a rare path. The source place is looked up when a
    // count or a message needs it.
    Vm& vm;
    const CodeUnit& u;
    const Instr* ip;
    // Only counts, keyed by source place. A missing value met in a loop a thousand times adds one
    // map entry with a count of 1000 and no message here.
    void missing() { ++vm.f.notes_.missing_places[vm.key(u, ip)]; }
    void math() {
      ++vm.f.notes_.math_places[vm.key(u, ip)];
      ++vm.f.notes_.math_count;
    }
    void set_error() { vm.set_error(); }
    void say(int number, const char* name) {
      if (vm.may_say()) vm.say(number, name, vm.key(u, ip));
    }
  };
  // Gets the original operands because the NaN result alone doesn't tell a missing operand from an
  // invalid operation such as infinity minus infinity. The returned value is what the handler
  // stores.
  double arith_fault(const CodeUnit& u, const Instr* ip, double x, double y) {
    Sink s{*this, u, ip};
    return faults::arith(s, x, y);
  }
  double divide_fault(const CodeUnit& u, const Instr* ip, double x, double y) {
    Sink s{*this, u, ip};
    return faults::divide(s, x, y);
  }
  double function_fault(const CodeUnit& u, const Instr* ip, const char* name, double x) {
    Sink s{*this, u, ip};
    return faults::function(s, name, x);
  }
  double power_fault(const CodeUnit& u, const Instr* ip, double x, double y) {
    Sink s{*this, u, ip};
    return faults::power(s, x, y);
  }
  double mod_fault(const CodeUnit& u, const Instr* ip, double x, double y) {
    Sink s{*this, u, ip};
    return faults::mod(s, x, y);
  }
  // For errors that end the run: the handler returns this status at once. The message is written
  // without asking may_say(), so the note limit doesn't suppress it here.
  RunStatus run_error(const CodeUnit& u, const Instr* ip, int number) {
    auto k = key(u, ip);
    set_error();
    xpmlog(kDataStepMessageSet, number, k.first, k.second);
    return RunStatus::Error;
  }
  // A variable bound outside the program whose storage the run did not set: named when the
  // program knows it (31), else 28.
  RunStatus unbound_error(const CodeUnit& u, const Instr* ip) {
    const char* name = p.external_name(ip->b, ip->c);
    if (!name) return run_error(u, ip, 28);
    auto k = key(u, ip);
    set_error();
    xpmlog(kDataStepMessageSet, kUnboundVariable, name, k.first, k.second);
    return RunStatus::Error;
  }
  // Null stands both for a slot outside the table and for one that was not bound, so callers need
  // a single test.
  char* base(int slot) { return slot >= 0 && slot < static_cast<int>(f.bases_.size()) ? f.bases_[slot] : nullptr; }
  // Element k of an array held outside the frame; null with the error number when it has no
  // storage there (28) or lies beyond what the storage holds now (20).
  char* external_element(const ArrayInfo& arr, std::size_t k, int& error) {
    char* b = nullptr;
    // Kind 'm' is one block of consecutive doubles behind one slot: element 2 lies 16 bytes past
    // the base. Other kinds reaching this routine give each element its own slot: with
    // external_slot 4, element 2 is at slot 6.
    if (arr.external_kind == 'm') {
      // The size comes from set_limit() and starts at 0; a negative one counts as 0. It is tested
      // before the base, so an 'm' array that was given no size reports 20, not 28.
      std::size_t limit = static_cast<std::size_t>(std::max(0L, f.limits_[arr.external_slot]));
      if (k >= limit) return error = 20, nullptr;
      b = base(arr.external_slot);
      if (b) b += k * sizeof(double);
    } else {
      if (k >= static_cast<std::size_t>(arr.external_count)) return error = 20, nullptr;
      b = base(arr.external_slot + static_cast<int>(k));
    }
    if (!b) error = 28;
    return b;
  }

  // ---- PUT ----
  void put_write(const std::string& text) {
    // Text is laid over the line at the current column, not appended. With "ab" in the line and
    // column 5, writing "xy" gives "ab   xy" and leaves the column at 7. Moving the column back
    // overwrites what stood there.
    if (f.put_col_ < 0) f.put_col_ = 0;
    std::size_t col = static_cast<std::size_t>(std::min(f.put_col_, 32767));
    if (f.put_line_.size() < col) f.put_line_.resize(col, ' ');
    if (f.put_line_.size() < col + text.size()) f.put_line_.resize(col + text.size(), ' ');
    std::memcpy(&f.put_line_[col], text.data(), text.size());
    f.put_col_ = static_cast<int>(col + text.size());
  }
  // List output to a delimited file (FILE DLM=, DSD): fields joined by the delimiter; with DSD
  // a text holding the delimiter or a quote is quoted, its quotes doubled.
  void put_field(const std::string& text, bool is_char) {
    std::string t = text;
    // Any character of put_dlm_ forces quoting, though only its first is written between fields.
    // With a comma as delimiter, the text a,"b becomes "a,""b". Numbers are not quoted.
    if (f.put_dsd_ && is_char &&
        (t.find_first_of(f.put_dlm_) != std::string::npos || t.find('"') != std::string::npos)) {
      std::string q = "\"";
      for (char c : t) q += c == '"' ? std::string("\"\"") : std::string(1, c);
      t = q + "\"";
    }
    // The delimiter goes before each field but the first, so a line has none at its end. The field
    // count must therefore return to zero with each new line.
    if (f.put_fields_ > 0) put_write(f.put_dlm_.substr(0, 1));
    put_write(t);
    ++f.put_fields_;
  }
  void put_flush_line() {
    f.put_fields_ = 0;
    // Trimming removes the gap that list and named output leave after the last value. It also
    // drops trailing blanks belonging to the values themselves.
    std::string line = trim_right(f.put_line_);
    // The host's output function takes precedence over both standard destinations. Otherwise the
    // line is passed as an argument of "%s", so percent signs in program text aren't read as
    // format directives.
    if (f.output_) f.output_(line, f.put_dest_);
    else if (f.put_dest_ == 1) xpsout("%s", line.c_str());
    else xpslog("%s", line.c_str());
    f.put_line_.clear();
    f.put_col_ = 0;
  }
  std::string num_text(double v, const PutSpec& s, bool trim) {
    // A negative format index means that no format was given, and the value is then written by
    // best_format in 12 columns. Callers trim for list and named output but keep the leading
    // blanks of formatted output, which align it.
    std::string t = s.format >= 0 ? format_number(p.formats[s.format], v) : best_format(v, 12);
    return trim ? trim_left(t) : t;
  }
  void put_num(double v, const PutSpec& s) {
    switch (s.mode) {
      case PutSpec::List:
        if (!f.put_dlm_.empty()) {
          put_field(num_text(v, s, true), false);
          break;
        }
        put_write(num_text(v, s, true));
        // The separating blank isn't written; the column just moves on and the next put_write()
        // fills the gap. Writing 1 and then 2 gives "1 2".
        f.put_col_ += 1;
        break;
      case PutSpec::Named:
        put_write(p.strings[s.name] + num_text(v, s, true));
        f.put_col_ += 1;
        break;
      case PutSpec::Formatted:
        put_write(num_text(v, s, false));
        break;
      case PutSpec::Column: {
        // Columns count from 1 and include both ends. For 5-10 the width is 6 and the start is
        // column 4 counted from zero, so 42 is written as four blanks and "42".
        int w = s.col_to - s.col_from + 1;
        FormatSpec fs;
        fs.name = "BEST";
        fs.width = std::min(w, 32);
        std::string t = s.format >= 0 ? format_number(p.formats[s.format], v) : format_number(fs, v);
        if (static_cast<int>(t.size()) < w) t = std::string(w - t.size(), ' ') + t;
        f.put_col_ = s.col_from - 1;
        put_write(t.substr(t.size() - w));
        break;
      }
    }
  }
  void put_str(const std::string& v, const PutSpec& s) {
    switch (s.mode) {
      case PutSpec::List:
        if (!f.put_dlm_.empty()) {
          put_field(trim_right(v), true);
          break;
        }
        put_write(trim_right(v));
        f.put_col_ += 1;
        break;
      case PutSpec::Named:
        put_write(p.strings[s.name] + trim_right(v));
        f.put_col_ += 1;
        break;
      case PutSpec::Formatted:
        put_write(format_text(p.formats[s.format], v.data(), static_cast<int>(v.size())));
        break;
      case PutSpec::Column: {
        int w = s.col_to - s.col_from + 1;
        // Text is left-aligned, unlike numbers, and fills the whole field. In columns 5-10, "AB"
        // is written with four blanks after it, which also erases anything that stood in those
        // columns.
        std::string t = v.substr(0, std::min<std::size_t>(v.size(), w));
        t.resize(w, ' ');
        f.put_col_ = s.col_from - 1;
        put_write(t);
        break;
      }
    }
  }
  void put_all() {
    // Takes activation 0, so the main program's variables are shown even when the PUT runs inside
    // a user function. Ordinary variables come first in symbol order, then the automatic ones.
    const Activation& a = *f.acts_[0];
    auto one = [&](const Symbol& s) {
      std::string v;
      if (s.is_char) {
        if (s.external_slot >= 0) {
          char* b = base(s.external_slot);
          v = b ? std::string(b + s.external_offset, s.length) : std::string();
        } else {
          v = std::string(a.chr.data() + s.cell, s.length);
        }
        v = trim_right(v);
      } else {
        // The frame's own cell is the fallback for a number whose outside slot is unbound; a
        // character variable in that case shows as empty. Neither stops the listing.
        double x = a.num[s.cell];
        if (s.external_slot >= 0) {
          char* b = base(s.external_slot);
          if (b) std::memcpy(&x, b + s.external_offset, sizeof x);
        }
        v = trim_left(s.format.given ? format_number(s.format, x) : best_format(x, 12));
      }
      put_write(s.display + "=" + v);
      f.put_col_ += 1;
    };
    for (const Symbol& s : p.symbols)
      if (!s.temporary && !s.automatic) one(s);
    for (const Symbol& s : p.symbols)
      if (s.automatic) one(s);
  }

  // ---- calls ----
  RunStatus call_library(const CodeUnit& u, const Instr* ip, double* R, std::string* S) {
    const CallSite& site = p.calls[ip->a];
    const LibraryFunction& fn = library_function(site.function);
    // Calls with up to 16 arguments use this stack array and so need no heap allocation for the
    // list. Longer ones switch args to the vector, which must stay alive until the call returns.
    FnArg local[16];
    std::vector<FnArg> many;
    FnArg* args = local;
    if (site.args.size() > 16) {
      many.resize(site.args.size());
      args = many.data();
    }
    bool any_missing = false;
    for (std::size_t i = 0; i < site.args.size(); ++i) {
      const CallArg& a = site.args[i];
      FnArg& x = args[i];
      x.is_char = a.is_char;
      if (a.is_char) {
        // The text is passed as pointer and length into the string register, without a copy, so it
        // holds only while that register is left unchanged.
        x.str = S[a.reg].data();
        x.len = static_cast<int>(S[a.reg].size());
      } else {
        x.num = R[a.reg];
        any_missing |= std::isnan(x.num);
      }
    }
    FnContext ctx;
    // The random state and the lag queues belong to the frame, so what one call leaves there is
    // seen by later calls. reset() replaces the lag queues but not the random state;
    // begin_iteration() touches neither.
    ctx.random = &f.random_;
    ctx.lags = &f.lags_;
    ctx.site = ip->a;
    ctx.name = fn.name;
    FnCall call;
    call.args = args;
    call.n = static_cast<int>(site.args.size());
    call.ctx = &ctx;
    std::string scratch;
    call.str = site.dest_char ? &S[site.dest] : &scratch;
    if (site.dest_char) S[site.dest].clear();
    fn.impl(call);
    // A numeric result goes through library_result(), which decides the value stored. A character
    // result has already been put in its register, so for an invalid argument the same routine is
    // called only for its notes and its return value is dropped.
    if (!site.dest_char) {
      Sink s{*this, u, ip};
      R[site.dest] = faults::library_result(s, ctx, call.num, any_missing, fn.name);
    } else if (ctx.invalid) {
      Sink s{*this, u, ip};
      faults::library_result(s, ctx, call.num, any_missing, fn.name);
    } else if (ctx.missing_generated) {
      ++f.notes_.missing_places[key(u, ip)];
    }
    return RunStatus::Done;
  }

  // A library call with numbers in and a number out: the arguments straight from registers.
  void call_numeric(const CodeUnit& u, const Instr* ip, double* R) {
    // Reads the registers through a small function object, so no FnArg list is built. That is the
    // gain over call_library() for purely numeric calls.
    const CallSite& site = p.calls[ip->a];
    Sink s{*this, u, ip};
    R[site.dest] = faults::call_numeric(
        site, ip->a, [&](int i) { return R[site.args[i].reg]; }, &f.random_, &f.lags_, s);
  }

  // Resets the callee's activation from the unit's initial images, copies the arguments in, runs
  // the unit, then stores the result and copies output parameters back. If the unit ends with
  // anything but Done, the caller's registers receive neither result nor output parameters.
  RunStatus call_user(const CodeUnit& u, const Instr* ip, double* R, char* C, std::string* S,
                      int depth) {
    const CallSite& site = p.calls[ip->a];
    // The main program has depth 0, so the deepest activation is 99. A call that would need depth
    // 100 ends the run with error 26.
    if (depth + 1 >= kMaxCallDepth) return run_error(u, ip, 26);
    // The caller's activation exists already, so at most one is lacking. acts_ holds pointers, so
    // its growth doesn't move the activations whose register addresses the running execute() calls
    // keep.
    if (static_cast<int>(f.acts_.size()) <= depth + 1)
      f.acts_.push_back(std::make_unique<Activation>());
    Activation& callee = *f.acts_[depth + 1];
    const CodeUnit& cu = p.units[site.function];
    callee.num.assign(cu.num_init.begin(), cu.num_init.end());
    callee.chr.assign(cu.chr_init.begin(), cu.chr_init.end());
    start_resizable(callee, cu);
    // The string registers only grow and may still hold text of an earlier call, unlike the
    // numeric and character cells, which were just refilled.
    if (static_cast<int>(callee.str.size()) < cu.str_regs) callee.str.resize(cu.str_regs);
    // RetNum and RetStr leave a unit without emptying its LINK stack. Return addresses left by an
    // earlier call would otherwise make this call's first RETURN jump instead of ending the unit.
    callee.links.clear();
    // Surplus arguments are ignored, and parameters without an argument keep the unit's initial
    // values.
    for (std::size_t i = 0; i < site.args.size() && i < cu.param_cells.size(); ++i) {
      const CallArg& a = site.args[i];
      if (cu.param_char[i]) store_padded(callee.chr.data() + cu.param_cells[i], cu.param_len[i], S[a.reg]);
      else callee.num[cu.param_cells[i]] = R[a.reg];
    }
    RunStatus st = execute(site.function, depth + 1);
    if (st != RunStatus::Done) return st;
    if (site.dest_char) S[site.dest] = callee.ret_str;
    else R[site.dest] = callee.ret_num;
    for (std::size_t i = 0; i < site.args.size() && i < cu.param_cells.size(); ++i) {
      const CallArg& a = site.args[i];
      // out_kind says where the argument's variable lives: 1 a numeric register, 2 character cells
      // of the caller, 3 outside storage at slot out_cell plus offset out_aux. Zero means there is
      // nothing to write back to. Parameters are copied in order, so if two arguments name one
      // variable the later one stays.
      if (!a.out_kind || !cu.param_out[i]) continue;
      if (a.out_kind == 1) {
        R[a.out_cell] = callee.num[cu.param_cells[i]];
      } else if (a.out_kind == 2) {
        std::string v(callee.chr.data() + cu.param_cells[i], cu.param_len[i]);
        store_padded(C + a.out_cell, a.out_len, trim_right(v));
      } else if (a.out_kind == 3) {
        char* b = base(a.out_cell);
        // An unbound slot is passed over without an error here, whereas call_installed() stops
        // with error 28 for the same kind of argument.
        if (b) {
          if (cu.param_char[i]) {
            std::string v(callee.chr.data() + cu.param_cells[i], cu.param_len[i]);
            store_padded(b + a.out_aux, a.out_len, trim_right(v));
          } else {
            std::memcpy(b + a.out_aux, &callee.num[cu.param_cells[i]], sizeof(double));
          }
        }
      }
    }
    return RunStatus::Done;
  }

  // A function installed by the compile session's host: every argument as an address (a
  // variable's own storage, so the routine may write it back) and the result's place.
  RunStatus call_installed(const CodeUnit& u, const Instr* ip, double* R, char* C,
                           std::string* S, int depth) {
    // Resizing shares the Call operation with installed functions and is told apart by this flag.
    // It must be tested first, since site.function is used below as an index into the installed
    // functions.
    if (ip->flags & kResizeArray) return resize_array(u, ip, R, depth);
    const CallSite& site = p.calls[ip->a];
    const InstalledFunction& fn = p.installed[site.function];
    std::vector<InstalledArg> args(site.args.size());
    // Has one entry per argument from the start, so the buffers whose addresses go into args stay
    // in place until the routine has returned.
    std::vector<std::vector<double>> copies(site.args.size());
    for (std::size_t i = 0; i < site.args.size(); ++i) {
      const CallArg& a = site.args[i];
      InstalledArg& x = args[i];
      x.is_char = a.is_char;
      x.is_name = a.out_kind != 0;
      if (a.out_kind == 1) {
        x.addr = reinterpret_cast<char*>(&R[a.out_cell]);
      } else if (a.out_kind == 2) {
        x.addr = C + a.out_cell;
        x.length = a.out_len;
      } else if (a.out_kind == 5) {
        // Only the array's index is passed, with no address; the routine has to find the elements
        // itself.
        x.array = a.out_cell;
      } else if (a.out_kind == 6) {
        // The elements may be scattered over registers, so they are gathered into one run of
        // doubles. The routine sees a copy, and what it writes there doesn't reach the array.
        const ArrayInfo& arr = p.arrays[a.out_cell];
        std::vector<double>& copy = copies[i];
        if (arr.resizable >= 0) copy = f.acts_[depth]->resizable[arr.resizable];
        for (int cell : arr.cells) copy.push_back(R[cell]);
        x.elements = true;
        x.addr = reinterpret_cast<char*>(copy.data());
        x.length = static_cast<int>(copy.size());
      } else if (a.out_kind == 3) {
        x.addr = base(a.out_cell);
        if (!x.addr) return run_error(u, ip, 28);
        x.addr += a.out_aux;
        x.length = a.is_char ? a.out_len : 8;
      } else if (a.is_char) {
        x.addr = S[a.reg].data();
        x.length = static_cast<int>(S[a.reg].size());
      } else {
        x.addr = reinterpret_cast<char*>(&R[a.reg]);
      }
    }
    InstalledArg result;
    result.is_char = site.dest_char;
    if (site.dest_char) {
      // The routine writes into the register's own buffer, which is sized beforehand and at least
      // one byte long. What it doesn't write stays blank.
      S[site.dest].assign(static_cast<std::size_t>(std::max(1, fn.result_length)), ' ');
      result.addr = S[site.dest].data();
      result.length = static_cast<int>(S[site.dest].size());
    } else {
      // Set before the call, so a routine that stores no result yields missing and not the
      // register's former value.
      R[site.dest] = missing_value();
      result.addr = reinterpret_cast<char*>(&R[site.dest]);
    }
    // Frame::call_unit() starts a unit one level below installed_depth_. With this depth recorded,
    // a routine that calls back into the program can't reuse an activation that is still running.
    // The old value is restored because installed calls can nest.
    int outer = f.installed_depth_;
    f.installed_depth_ = depth;
    // An installed function without a run routine counts as failed, as does any nonzero return,
    // and both end with error 90.
    int rc = fn.run ? fn.run(f, fn, args.data(), static_cast<int>(args.size()), result) : 1;
    f.installed_depth_ = outer;
    if (rc != 0) return run_error(u, ip, 90);
    return RunStatus::Done;
  }

  // A unit's resizable arrays at the start of a call: declared extents, initial values.
  void start_resizable(Activation& a, const CodeUnit& cu) {
    if (__builtin_expect(cu.resizable_arrays.empty(), 1)) return;
    // The declared extents come back separately: they live in numeric registers, which the caller
    // has just refilled from num_init. Both must be reset together or the subscripts would be
    // checked against the wrong size.
    a.resizable.resize(cu.resizable_arrays.size());
    for (std::size_t i = 0; i < cu.resizable_arrays.size(); ++i)
      a.resizable[i] = p.arrays[cu.resizable_arrays[i]].initial;
  }

  // DYNAMIC_ARRAY(array, n1 [, n2 ...]) on the array of the calling activation: every element
  // whose subscripts lie within both the old and the new extents keeps its value, the others
  // are missing; the result is the number of elements. An extent that is not a whole number
  // from 1 on, or more than a million elements in all, is an error and changes nothing.
  RunStatus resize_array(const CodeUnit& u, const Instr* ip, double* R, int depth) {
    const CallSite& site = p.calls[ip->a];
    const ArrayInfo& arr = p.arrays[site.args[0].out_cell];
    std::size_t dims = arr.extent_cells.size();
    std::vector<std::size_t> next(dims), old(dims);
    double count = 1;
    for (std::size_t d = 0; d < dims; ++d) {
      double n = R[site.args[d + 1].reg];
      // Written as a negated condition so that a missing extent, for which each comparison is
      // false, is refused too. The product is checked before any conversion to an integer: 1000 by
      // 1000 is just accepted, 1000 by 1001 is not.
      if (!(n >= 1 && n == std::trunc(n) && n * count <= 1e6)) return run_error(u, ip, 61);
      next[d] = static_cast<std::size_t>(n);
      old[d] = static_cast<std::size_t>(R[arr.extent_cells[d]]);
      count *= n;
    }
    std::vector<double>& elements = f.acts_[depth]->resizable[arr.resizable];
    std::vector<double> resized(static_cast<std::size_t>(count), missing_value());
    std::vector<std::size_t> at(dims, 0);  // subscripts of element j, the last one fastest
    for (std::size_t j = 0; j < resized.size(); ++j) {
      std::size_t from = 0;
      bool kept = true;
      for (std::size_t d = 0; d < dims; ++d) {
        kept = kept && at[d] < old[d];
        // Builds the position under the old extents. Going from 2x3 to 3x2, new element 3 has
        // subscripts (1,1) and comes from old position 1*3+1 = 4; new element 4 has (2,0), beyond
        // the old 2 rows, and stays missing.
        from = from * old[d] + at[d];
      }
      if (kept && from < elements.size()) resized[j] = elements[from];
      // Steps the subscripts like an odometer, from the last one with carry. With extents 3x2,
      // (0,1) overflows in the last place and becomes (1,0).
      for (std::size_t d = dims; d-- > 0;) {
        if (++at[d] < next[d]) break;
        at[d] = 0;
      }
    }
    elements.swap(resized);
    // AIdx checks subscripts against these registers, so they have to change together with the
    // elements.
    for (std::size_t d = 0; d < dims; ++d) R[arr.extent_cells[d]] = static_cast<double>(next[d]);
    R[site.dest] = count;
    return RunStatus::Done;
  }

  // A user unit called by an installed function's run routine, one level deeper than it.
  RunStatus call_unit(int unit, std::vector<Frame::UnitArg>& args, double* number,
                      std::string* text) {
    // Counts from the activation that made the installed call, not from the main program, so the
    // registers of the waiting levels are left alone.
    int depth = f.installed_depth_ + 1;
    // Unit 0 is the main program and can't be called. These refusals return Error without a
    // message, unlike the depth error in call_user().
    if (unit < 1 || unit >= static_cast<int>(p.units.size()) || depth >= kMaxCallDepth)
      return RunStatus::Error;
    while (static_cast<int>(f.acts_.size()) <= depth) f.acts_.push_back(std::make_unique<Activation>());
    Activation& callee = *f.acts_[depth];
    const CodeUnit& cu = p.units[unit];
    callee.num.assign(cu.num_init.begin(), cu.num_init.end());
    callee.chr.assign(cu.chr_init.begin(), cu.chr_init.end());
    start_resizable(callee, cu);
    if (static_cast<int>(callee.str.size()) < cu.str_regs) callee.str.resize(cu.str_regs);
    callee.links.clear();
    std::size_t n = std::min(args.size(), cu.param_cells.size());
    for (std::size_t i = 0; i < n; ++i) {
      if (cu.param_char[i]) store_padded(callee.chr.data() + cu.param_cells[i], cu.param_len[i], args[i].text);
      else callee.num[cu.param_cells[i]] = args[i].number;
    }
    RunStatus st = execute(unit, depth);
    if (st != RunStatus::Done) return st;
    // Both result places are optional, and both are filled when given. The one that doesn't match
    // the unit's type receives missing or an empty text. On a failed run they are left untouched,
    // as are the arguments.
    if (number) *number = cu.returns_char ? missing_value() : callee.ret_num;
    if (text) *text = cu.returns_char ? callee.ret_str : std::string();
    for (std::size_t i = 0; i < n; ++i) {
      // Only output parameters change the caller's list. Text comes back without the blanks that
      // padded it to the parameter's length.
      if (!cu.param_out[i]) continue;
      if (cu.param_char[i])
        args[i].text = trim_right(std::string(callee.chr.data() + cu.param_cells[i], cu.param_len[i]));
      else
        args[i].number = callee.num[cu.param_cells[i]];
    }
    return RunStatus::Done;
  }

  // handed_back: machine code handed the operation at start_pc back (its own handler runs it,
  // though a run's head carries Op::Native).
  RunStatus execute(int unit_index, int depth, int start_pc = 0, bool handed_back = false);
};

// Cross-jumping and global CSE would merge the handlers' dispatch jumps into one shared
// indirect jump, which defeats the branch predictor of a threaded interpreter.
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("no-crossjumping", "no-gcse")))
#endif
RunStatus Vm::execute(int unit_index, int depth, int start_pc, bool handed_back) {
  const CodeUnit& u = p.units[unit_index];
  Activation& act = *f.acts_[depth];
  // These addresses are kept for the whole run, so nothing may resize this activation's num, chr
  // or str while it runs. Nested calls use deeper activations, which leaves these vectors in
  // place.
  double* R = act.num.data();
  char* C = act.chr.data();
  std::string* S = act.str.data();
  // The code with its native runs where it has them.
  const Instr* code = u.run_code.empty() || !f.native_ ? u.code.data() : u.run_code.data();
  const Instr* ip = code + start_pc;
  // Slots are checked against the program when it is compiled; bases do not change in a run.
  char* const* B = f.bases_.data();

  // Indexed by the value of Op, so the labels must stand in the order of that enum: base
  // operations, fused pairs, then Native.
  static void* const kTable[] = {
#define QOR_BASE_LABEL(name, text, batch) &&name,
      QOR_BASE_OPS(QOR_BASE_LABEL)
#undef QOR_BASE_LABEL
#define QOR_FUSED_LABEL(first, second) &&first##_##second,
      QOR_FUSED_PAIRS(QOR_FUSED_LABEL)
#undef QOR_FUSED_LABEL
      &&Native,
  };
  // Catches a handler missing from the table or one too many, but not two labels in the wrong
  // order.
  static_assert(sizeof(kTable) / sizeof(kTable[0]) == static_cast<int>(Op::Count_));

#define DISPATCH() goto* kTable[static_cast<int>(ip->op)]
#define NEXT()  \
  do {          \
    ++ip;       \
    DISPATCH(); \
  } while (0)
// Both operands are read before the result is stored, so the destination may be one of the operand
// registers. Only NaN takes the rare path; an infinite sum or product is stored as it is.
#define ARITH(expr)                                                        \
  {                                                                        \
    double x = R[ip->b], y = R[ip->c];                                     \
    double r = (expr);                                                     \
    if (__builtin_expect(r != r, 0)) r = arith_fault(u, ip, x, y);         \
    R[ip->a] = r;                                                          \
    NEXT();                                                                \
  }
// The test is pasted in as text such as "< 0" and applied to the three-way result of
// compare_num(). The outcome is stored as a number, 1 or 0, like any other value.
#define COMPARE(test) \
  R[ip->a] = (compare_num(R[ip->b], R[ip->c]) test) ? 1.0 : 0.0; \
  NEXT();
#define SCOMPARE(test) \
  R[ip->a] = (compare_text(S[ip->b], S[ip->c]) test) ? 1.0 : 0.0; \
  NEXT();

  // Fast paths of the operations that fuse: FAST_op(I, RARE) runs the operation at I and
  // leaves the result in its register, or runs RARE when a rare path is needed (RARE either
  // stores the result itself or leaves the loop for the operation's own handler).
#define FAST_ARITH(I, expr, fault, RARE)            \
  {                                                 \
    double x = R[(I)->b], y = R[(I)->c];            \
    double r = (expr);                              \
    if (__builtin_expect(fault, 0)) {               \
      RARE;                                         \
    } else {                                        \
      R[(I)->a] = r;                                \
    }                                               \
  }
#define FAST_Add(I, RARE) FAST_ARITH(I, x + y, r != r, RARE)
#define FAST_Sub(I, RARE) FAST_ARITH(I, x - y, r != r, RARE)
#define FAST_Mul(I, RARE) FAST_ARITH(I, x * y, r != r, RARE)
// Tests the divisor as well as the result, since 1/0 gives infinity, which the NaN test alone
// would let through.
#define FAST_Div(I, RARE) FAST_ARITH(I, x / y, y == 0 || r != r, RARE)
// The condition stands twice: once so that mod_remainder() isn't called with a missing operand or
// a zero divisor, and once to choose the rare path.
#define FAST_Mod(I, RARE) \
  FAST_ARITH(I, (x == x && y == y && y != 0) ? mod_remainder(x, y) : 0.0, !(x == x && y == y && y != 0), RARE)
// The condition must be false for NaN. Tests such as x > 0 or x >= 0 are, so a missing argument
// needs no test of its own.
#define FAST_UNARY(I, expr, ok, RARE)               \
  {                                                 \
    double x = R[(I)->b];                           \
    if (__builtin_expect(ok, 1)) {                  \
      R[(I)->a] = (expr);                           \
    } else {                                        \
      RARE;                                         \
    }                                               \
  }
#define FAST_Log(I, RARE) FAST_UNARY(I, vmath::log_lane(x), x > 0, RARE)
#define FAST_Sqrt(I, RARE) FAST_UNARY(I, vmath::sqrt_lane(x), x >= 0, RARE)
#define FAST_NormCdf(I, RARE) FAST_UNARY(I, vmath::normal_cdf_lane(x), x == x, RARE)
#define FAST_Neg(I, RARE) FAST_UNARY(I, -x, x == x, RARE)
// Looks at the result, not the argument. Infinity minus itself and NaN minus itself are both NaN,
// so one test catches overflow and a missing argument.
#define FAST_Exp(I, RARE)                                        \
  {                                                              \
    double r = vmath::exp_lane(R[(I)->b]);                       \
    if (__builtin_expect(r - r == 0, 1)) { /* finite */          \
      R[(I)->a] = r;                                             \
    } else {                                                     \
      RARE;                                                      \
    }                                                            \
  }
#define FAST_Mov(I, RARE) R[(I)->a] = R[(I)->b];
#define FAST_CMP(I, test) R[(I)->a] = (compare_num(R[(I)->b], R[(I)->c]) test) ? 1.0 : 0.0;
#define FAST_Lt(I, RARE) FAST_CMP(I, < 0)
#define FAST_Le(I, RARE) FAST_CMP(I, <= 0)
#define FAST_Gt(I, RARE) FAST_CMP(I, > 0)
#define FAST_Ge(I, RARE) FAST_CMP(I, >= 0)
#define FAST_Eq(I, RARE) R[(I)->a] = equal_num(R[(I)->b], R[(I)->c]) ? 1.0 : 0.0;
#define FAST_Ne(I, RARE) R[(I)->a] = equal_num(R[(I)->b], R[(I)->c]) ? 0.0 : 1.0;
// memcpy puts no demand on the alignment of the host's storage. A null base means the slot is
// unbound, and RARE then leads to the handler that reports it.
#define FAST_LoadX(I, RARE)                                  \
  {                                                          \
    char* b = B[(I)->b];                                     \
    if (__builtin_expect(!b, 0)) {                           \
      RARE;                                                  \
    } else {                                                 \
      std::memcpy(&R[(I)->a], b + (I)->c, sizeof(double));  \
    }                                                        \
  }
#define FAST_StoreX(I, RARE)                                 \
  {                                                          \
    char* b = B[(I)->b];                                     \
    if (__builtin_expect(!b, 0)) {                           \
      RARE;                                                  \
    } else {                                                 \
      std::memcpy(b + (I)->c, &R[(I)->a], sizeof(double));   \
    }                                                        \
  }
  // Control transfers as the second of a pair: a jump leaves through DISPATCH.
#define FAST_Jt(I, RARE)          \
  if (truth(R[(I)->b])) {         \
    ip = code + (I)->a;           \
    DISPATCH();                   \
  }
// When the jump isn't taken this falls through, and the pair's handler steps over both
// instructions.
#define FAST_Jf(I, RARE)          \
  if (!truth(R[(I)->b])) {        \
    ip = code + (I)->a;           \
    DISPATCH();                   \
  }
// A frame with an iteration budget always takes RARE, which leads to the Loop handler. The
// countdown is therefore written in one place only.
#define FAST_Loop(I, RARE)                            \
  if (__builtin_expect(f.budget_ != 0, 0)) RARE;      \
  ip = code + (I)->a;                                 \
  DISPATCH();

  // The start of a native run carries Op::Native in run_code, and dispatching on that would run
  // the block again from its head. The operation is taken from the plain code instead.
  if (handed_back) goto* kTable[static_cast<int>(u.code[start_pc].op)];
  DISPATCH();

Mov:
  R[ip->a] = R[ip->b];
  NEXT();
Add:
  ARITH(x + y)
Sub:
  ARITH(x - y)
Mul:
  ARITH(x * y)
Div: {
  double x = R[ip->b], y = R[ip->c];
  double r = x / y;
  if (__builtin_expect(y == 0 || r != r, 0)) r = divide_fault(u, ip, x, y);
  R[ip->a] = r;
  NEXT();
}
Pow: {
  double x = R[ip->b], y = R[ip->c];
  double r = std::pow(x, y);
  // Catches infinity as well as NaN, so an overflowing power is treated as a fault, while an
  // overflowing product isn't.
  if (__builtin_expect(!std::isfinite(r), 0)) r = power_fault(u, ip, x, y);
  R[ip->a] = r;
  NEXT();
}
Neg: {
  double x = R[ip->b];
  R[ip->a] = __builtin_expect(x == x, 1) ? -x : arith_fault(u, ip, x, 0);
  NEXT();
}
MinOp: {
  // Uses compare_num() and not a plain comparison, so missing operands are ordered as in the
  // comparison operators. There is no rare path, hence no missing note from here. On a tie the
  // first operand is kept.
  double x = R[ip->b], y = R[ip->c];
  R[ip->a] = compare_num(x, y) <= 0 ? x : y;
  NEXT();
}
MaxOp: {
  double x = R[ip->b], y = R[ip->c];
  R[ip->a] = compare_num(x, y) >= 0 ? x : y;
  NEXT();
}
Eq:
  R[ip->a] = equal_num(R[ip->b], R[ip->c]) ? 1.0 : 0.0;
  NEXT();
Ne:
  R[ip->a] = equal_num(R[ip->b], R[ip->c]) ? 0.0 : 1.0;
  NEXT();
Lt:
  COMPARE(< 0)
Le:
  COMPARE(<= 0)
Gt:
  COMPARE(> 0)
Ge:
  COMPARE(>= 0)
SEq:
  SCOMPARE(== 0)
SNe:
  SCOMPARE(!= 0)
SLt:
  SCOMPARE(< 0)
SLe:
  SCOMPARE(<= 0)
SGt:
  SCOMPARE(> 0)
SGe:
  SCOMPARE(>= 0)
And:
  R[ip->a] = (truth(R[ip->b]) && truth(R[ip->c])) ? 1.0 : 0.0;
  NEXT();
Or:
  R[ip->a] = (truth(R[ip->b]) || truth(R[ip->c])) ? 1.0 : 0.0;
  NEXT();
Not:
  R[ip->a] = truth(R[ip->b]) ? 0.0 : 1.0;
  NEXT();
InNum:
  R[ip->a] = in_numbers(p.in_sets[ip->c], R[ip->b]) ? 1.0 : 0.0;
  NEXT();
InStr: {
  // Searches in list order with blank-padded comparison, so trailing blanks in the value or the
  // list don't prevent a match.
  const InSet& set = p.in_sets[ip->c];
  bool found = false;
  for (const std::string& t : set.texts)
    if (compare_text(S[ip->b], t) == 0) {
      found = true;
      break;
    }
  R[ip->a] = found ? 1.0 : 0.0;
  NEXT();
}
Jmp:
  ip = code + ip->a;
  DISPATCH();
Loop:
  // A budget of zero means no limit. With a budget of 3, three passes bring the count to 0 and the
  // fourth makes it negative and stops with error 27.
  if (__builtin_expect(f.budget_ != 0, 0)) {
    if (--f.budget_left_ < 0) return run_error(u, ip, 27);
  }
  ip = code + ip->a;
  DISPATCH();
Jt:
  if (truth(R[ip->b])) {
    ip = code + ip->a;
    DISPATCH();
  }
  NEXT();
Jf:
  if (!truth(R[ip->b])) {
    ip = code + ip->a;
    DISPATCH();
  }
  NEXT();
Log:
  // The single operation uses the same fast path as the fused pairs. Here the rare path stores the
  // result itself, so the step to the next instruction serves both outcomes.
  FAST_Log(ip, R[ip->a] = function_fault(u, ip, "LOG", R[ip->b]))
  NEXT();
Exp:
  FAST_Exp(ip, R[ip->a] = function_fault(u, ip, "EXP", R[ip->b]))
  NEXT();
Sqrt:
  FAST_Sqrt(ip, R[ip->a] = function_fault(u, ip, "SQRT", R[ip->b]))
  NEXT();
Abs: {
  double x = R[ip->b];
  R[ip->a] = __builtin_expect(x == x, 1) ? std::fabs(x) : function_fault(u, ip, "ABS", x);
  NEXT();
}
NormCdf:
  FAST_NormCdf(ip, R[ip->a] = function_fault(u, ip, "PROBNORM", R[ip->b]))
  NEXT();
CallN:
  call_numeric(u, ip, R);
  NEXT();
Call:
  // The installed call can fail and ends the run with Error. call_library() reports its troubles
  // as notes and always returns Done, so its status isn't tested below.
  if (__builtin_expect(ip->flags & kInstalledCall, 0)) {
    if (call_installed(u, ip, R, C, S, depth) != RunStatus::Done) return RunStatus::Error;
    NEXT();
  }
  call_library(u, ip, R, S);
  NEXT();
UCall: {
  RunStatus st = call_user(u, ip, R, C, S, depth);
  // Passes on whatever status ended the unit, so a STOP or DELETE executed inside a user function
  // ends the caller's run as well.
  if (st != RunStatus::Done) return st;
  NEXT();
}
LoadX: {
  char* b = B[ip->b];
  if (__builtin_expect(!b, 0)) return unbound_error(u, ip);
  std::memcpy(&R[ip->a], b + ip->c, sizeof(double));
  NEXT();
}
StoreX: {
  char* b = B[ip->b];
  if (__builtin_expect(!b, 0)) return unbound_error(u, ip);
  std::memcpy(b + ip->c, &R[ip->a], sizeof(double));
  NEXT();
}
SLoadX: {
  char* b = B[ip->b];
  if (!b) return unbound_error(u, ip);
  // Takes the variable's full length, trailing blanks included; d is that length in bytes.
  S[ip->a].assign(b + ip->c, ip->d);
  NEXT();
}
SStoreX: {
  char* b = B[ip->b];
  if (!b) return unbound_error(u, ip);
  store_padded(b + ip->c, ip->d, S[ip->a]);
  NEXT();
}
AIdx: {
  const ArrayInfo& arr = p.arrays[ip->c];
  // Turns one subscript into an offset from zero for dimension d. With lower bound 1 and extent 3,
  // a subscript of 2.7 is cut to 2 and gives 1, while 0.5 gives -1 and fails. The negated test
  // also refuses a missing subscript.
  double v = R[ip->b];
  double k = std::trunc(v) - arr.lower[ip->d];
  double extent = __builtin_expect(ip->flags & kResizableIndex, 0) ? R[arr.extent_cells[ip->d]]
                                                                   : arr.extent[ip->d];
  if (__builtin_expect(!(k >= 0 && k < extent), 0)) return run_error(u, ip, 20);
  R[ip->a] = k;
  NEXT();
}
ALoad: {
  const ArrayInfo& arr = p.arrays[ip->c];
  // The register holds an element number counted from zero over the whole array. It is tested
  // again against the storage in use: the activation's own vector for kind 'd', outside storage
  // for other kinds, otherwise registers listed in cells.
  std::size_t k = static_cast<std::size_t>(R[ip->b]);
  if (__builtin_expect(arr.external_kind != 0, 0)) {
    if (arr.external_kind == 'd') {
      std::vector<double>& v = act.resizable[arr.resizable];
      if (k >= v.size()) return run_error(u, ip, 20);
      R[ip->a] = v[k];
      NEXT();
    }
    int error = 0;
    char* e = external_element(arr, k, error);
    if (!e) return run_error(u, ip, error);
    std::memcpy(&R[ip->a], e, sizeof(double));
    NEXT();
  }
  if (k >= arr.cells.size()) return run_error(u, ip, 20);
  R[ip->a] = R[arr.cells[k]];
  NEXT();
}
AStore: {
  const ArrayInfo& arr = p.arrays[ip->c];
  // Finds the element as ALoad does, but register a is the source here and isn't changed.
  std::size_t k = static_cast<std::size_t>(R[ip->b]);
  if (__builtin_expect(arr.external_kind != 0, 0)) {
    if (arr.external_kind == 'd') {
      std::vector<double>& v = act.resizable[arr.resizable];
      if (k >= v.size()) return run_error(u, ip, 20);
      v[k] = R[ip->a];
      NEXT();
    }
    int error = 0;
    char* e = external_element(arr, k, error);
    if (!e) return run_error(u, ip, error);
    std::memcpy(e, &R[ip->a], sizeof(double));
    NEXT();
  }
  if (k >= arr.cells.size()) return run_error(u, ip, 20);
  R[arr.cells[k]] = R[ip->a];
  NEXT();
}
SALoad: {
  const ArrayInfo& arr = p.arrays[ip->c];
  std::size_t k = static_cast<std::size_t>(R[ip->b]);
  if (k >= arr.cells.size()) return run_error(u, ip, 20);
  // Character elements are always read from the activation's own cells; this operation has no
  // branch for outside storage. The element's trailing blanks are kept.
  S[ip->a].assign(C + arr.cells[k], arr.length);
  NEXT();
}
SAStore: {
  const ArrayInfo& arr = p.arrays[ip->c];
  std::size_t k = static_cast<std::size_t>(R[ip->b]);
  if (k >= arr.cells.size()) return run_error(u, ip, 20);
  store_padded(C + arr.cells[k], arr.length, S[ip->a]);
  NEXT();
}
SLoadK:
  S[ip->a] = p.strings[ip->b];
  NEXT();
SLoadV:
  S[ip->a].assign(C + ip->b, ip->c);
  NEXT();
SStore:
  store_padded(C + ip->a, ip->c, S[ip->b]);
  NEXT();
SCat:
  // Appending in place saves a copy when the target is the left operand. Otherwise the sum is
  // built aside, because the target may be the right operand and would be overwritten before it
  // was read.
  if (ip->a == ip->b) {
    S[ip->a] += S[ip->c];
  } else {
    std::string t = S[ip->b] + S[ip->c];
    S[ip->a] = std::move(t);
  }
  NEXT();
N2S:
  S[ip->a] = best_format(R[ip->b], 12);
  NEXT();
S2N: {
  const std::string& t = S[ip->b];
  double v;
  // A text that isn't a number raises the error flag, but the run goes on. The text for the note,
  // at most 60 bytes, is prepared only while the note limit still allows one.
  if (!text_to_number(t.data(), static_cast<int>(t.size()), v)) {
    set_error();
    if (may_say()) {
      std::string shown = trim_right(t).substr(0, 60);
      say(16, shown.c_str(), key(u, ip));
    }
  }
  R[ip->a] = v;
  NEXT();
}
DoInit: {
  double i = R[ip->a], stop = R[ip->b], by = R[ip->c];
  // Refuses a missing bound or step and a step of zero, with which the loop variable would never
  // move. DoTest relies on this and doesn't check again.
  if (i != i || stop != stop || by != by || by == 0) return run_error(u, ip, 24);
  NEXT();
}
DoTest: {
  double i = R[ip->a], stop = R[ip->b], by = R[ip->c];
  // The sign of the step chooses the direction. From 1 to 3 by 1 the body runs for 1, 2 and 3, and
  // at 4 control goes to d; from 3 to 1 by -1 it leaves at 0.
  if (!(by > 0 ? i <= stop : i >= stop)) {
    ip = code + ip->d;
    DISPATCH();
  }
  NEXT();
}
Link:
  // Bounds a LINK routine that links to itself without returning; error 29 comes before the stack
  // can grow further.
  if (act.links.size() >= 10000) return run_error(u, ip, 29);
  // Keeps the index of the next instruction, not its address, and Return adds it to the same code
  // start.
  act.links.push_back(static_cast<int>(ip - code) + 1);
  ip = code + ip->a;
  DISPATCH();
Return:
  // RETURN first ends the innermost LINK. Only with no LINK open does it end the unit, and a
  // function left this way gives missing or an empty text as its result.
  if (!act.links.empty()) {
    ip = code + act.links.back();
    act.links.pop_back();
    DISPATCH();
  }
  if (unit_index != 0) {
    act.ret_num = missing_value();
    act.ret_str.clear();
  }
  return RunStatus::Done;
RetNum:
  act.ret_num = R[ip->a];
  return RunStatus::Done;
RetStr: {
  std::string v = S[ip->a];
  // A declared length is applied exactly, cutting a longer text or padding with blanks. Zero
  // leaves the length as it is.
  if (u.return_length > 0) v.resize(u.return_length, ' ');
  act.ret_str = std::move(v);
  return RunStatus::Done;
}
Stop:
  return RunStatus::Stopped;
Abort:
  // With this flag ABORT is an ordinary run-time error. Otherwise message 21 is written, the code
  // is kept in the frame, and the separate status lets the caller tell the two apart.
  if (ip->flags == 1) return run_error(u, ip, 25);
  {
    auto k = key(u, ip);
    xpmlog(kDataStepMessageSet, 21, k.first, k.second);
  }
  f.abort_code_ = ip->a;
  set_error();
  return RunStatus::Aborted;
Delete:
  return RunStatus::Deleted;
Halt:
  return RunStatus::Done;
SetError:
  set_error();
  NEXT();
PutBegin:
  // After a held PUT the line, its column and its field count go on, so the next PUT continues on
  // the same line. The hold lasts for one PUT unless that one ends with a hold again.
  if (!f.put_held_) {
    f.put_line_.clear();
    f.put_col_ = 0;
    f.put_fields_ = 0;
  }
  f.put_held_ = false;
  f.put_open_ = true;
  NEXT();
PutText:
  put_write(p.strings[ip->a]);
  NEXT();
PutNum:
  put_num(R[ip->a], p.puts[ip->b]);
  NEXT();
PutStr:
  put_str(S[ip->a], p.puts[ip->b]);
  NEXT();
PutAt: {
  double c = R[ip->a];
  // Columns count from 1 in the program and from 0 here, so column 5 becomes 4. A missing or
  // out-of-range column goes to the start of the line.
  f.put_col_ = (c == c && c >= 1 && c < 32768) ? static_cast<int>(c) - 1 : 0;
  NEXT();
}
PutPlus: {
  double c = R[ip->a];
  // The move may be negative but stops at the start of the line: from 4, -10 gives 0. A missing or
  // very large offset leaves the column where it is.
  if (c == c && std::fabs(c) < 32768) f.put_col_ = std::max(0, f.put_col_ + static_cast<int>(c));
  NEXT();
}
PutNewLine:
  put_flush_line();
  NEXT();
PutEnd:
  if (ip->a) {
    f.put_held_ = true;
  } else {
    put_flush_line();
    f.put_open_ = false;
  }
  NEXT();
PutAll:
  put_all();
  NEXT();
File:
  // The held line must be written before the destination changes, or it would go to the new one.
  if (f.put_held_) put_flush_line(), f.put_held_ = false;
  f.put_dest_ = ip->a;
  f.put_dlm_.clear();
  NEXT();
DataIo: {
  // Data statements are carried out by an object attached to the frame; without one the run ends
  // with error 30. Any status but Done ends the run here too.
  if (!f.data_io_) return run_error(u, ip, 30);
  auto k = key(u, ip);
  RunStatus st = f.data_io_->execute(f, ip->a, k.first, k.second);
  if (st != RunStatus::Done) return st;
  NEXT();
}
Mod:
  FAST_Mod(ip, R[ip->a] = mod_fault(u, ip, R[ip->b], R[ip->c]))
  NEXT();
SumAdd:
  R[ip->a] = sum_of_two(R[ip->b], R[ip->c]);
  NEXT();

  // Fused pairs: the first operation's fast path, then the second's; a rare path in the first
  // runs the pair one at a time from the first, in the second from the second.
#define QOR_FUSED_HANDLER(first, second) \
  first##_##second:                      \
  FAST_##first(ip, goto first)           \
  FAST_##second(ip + 1, {                \
    ++ip;                                \
    goto second;                         \
  })                                     \
  ip += 2;                               \
  DISPATCH();
  // A pair relies on its second instruction still standing at ip + 1 with its own operands. That
  // is also why a rare path in the first operation can simply go on to the next instruction.
  QOR_FUSED_PAIRS(QOR_FUSED_HANDLER)
#undef QOR_FUSED_HANDLER

  // A run of machine code; where it hands an operation back, that operation's own handler
  // (a run's head carries Op::Native in place of its operation) goes on from there.
Native: {
  // For this operation flags is the number of the block. Its run returns a negative value when it
  // got through to nb.end, else the index of the operation it hands back.
  const NativeBlock& nb = u.native[ip->flags];
  int at = nb.run(R, B);
  if (__builtin_expect(at < 0, 1)) {
    ip = code + nb.end;
    DISPATCH();
  }
  ip = code + at;
  // Takes the operation from the plain code because the one handed back may be the head of the
  // run, where run_code says Native and would start the block again.
  goto* kTable[static_cast<int>(u.code[at].op)];
}

#undef DISPATCH
#undef NEXT
#undef ARITH
#undef COMPARE
#undef SCOMPARE
#undef FAST_ARITH
}

namespace {
// Read when a Frame is built, so a change affects only frames made afterwards. It is atomic
// because frames may be built on other threads meanwhile.
std::atomic<bool> native_default{true};
}  // namespace

void set_native_code_default(bool on) { native_default = on; }

Frame::Frame(std::shared_ptr<const Program> program)
    : program_(std::move(program)), native_(native_default) {
  // The main activation must exist before reset() fills it. Slots start unbound with a size of 0,
  // so use of an outside variable fails with an error until the host has set its address.
  acts_.push_back(std::make_unique<Activation>());
  bases_.assign(program_->external_slots, nullptr);
  limits_.assign(program_->external_slots, 0);
  reset();
  start_run_ = finishing_run(0);
}

// Puts the main program's registers back to their initial values, with the error variable 0 and
// the iteration count 1. Slot addresses, array sizes and the random state are kept, so the host
// needn't bind again.
void Frame::reset() {
  const CodeUnit& u = program_->units[0];
  Activation& a = *acts_[0];
  a.num.assign(u.num_init.begin(), u.num_init.end());
  a.chr.assign(u.chr_init.begin(), u.chr_init.end());
  a.str.assign(std::max(1, u.str_regs), std::string());
  a.links.clear();
  lags_ = LagQueues{};
  if (program_->error_symbol >= 0) a.num[program_->error_symbol] = 0;
  if (program_->n_symbol >= 0) a.num[program_->n_symbol] = 1;
}

void Frame::begin_iteration(long n) {
  const CodeUnit& u = program_->units[0];
  Activation& a = *acts_[0];
  for (const Symbol& s : program_->symbols) {
    // Retained variables keep their values from one iteration to the next, and outside variables
    // belong to the host. The others go back to blanks or to their initial number.
    if (s.retained || s.external_slot >= 0) continue;
    if (s.is_char) std::memset(a.chr.data() + s.cell, ' ', s.length);
    else a.num[s.cell] = u.num_init[s.cell];
  }
  a.num[program_->error_symbol] = 0;
  a.num[program_->n_symbol] = static_cast<double>(n);
  // An iteration can end inside a LINK routine, for example by DELETE, and its return address must
  // not reach the next one.
  a.links.clear();
}


namespace {
// The run of machine code of unit 0 that runs alone from pc to the program's end, or null.
inline const NativeBlock* finishing_block(const Program& p, bool native, int pc) {
  const CodeUnit& u = p.units[0];
  // The cast makes a negative pc very large, so one comparison covers both bounds. A unit without
  // native runs has an empty run_code and always gives null.
  if (!native || static_cast<unsigned>(pc) >= u.run_code.size()) return nullptr;
  const Instr& in = u.run_code[static_cast<std::size_t>(pc)];
  if (in.op != Op::Native) return nullptr;
  const NativeBlock& nb = u.native[in.flags];
  return nb.finishes ? &nb : nullptr;
}
inline NativeRun finishing(const Program& p, bool native, int pc) {
  const NativeBlock* nb = finishing_block(p, native, pc);
  return nb ? nb->run : nullptr;
}
}  // namespace

// The machine-code route returns before the loop budget and LINK stack are set up; resume() sets
// both up itself. The interpreter route gives each run a full budget.
RunStatus Frame::run_from(int pc) {
  // A start whose code is one run of machine code up to the program's end is run without the
  // interpreter; an operation it hands back goes on in the VM.
  if (NativeRun run = finishing(*program_, native_, pc)) return run_finishing(run);
  budget_left_ = budget_;
  acts_[0]->links.clear();
  Vm vm{*this, *program_};
  return vm.execute(0, 0, pc);
}

// Starts at 1, so the main program isn't found. The comparison is exact, so the name must be in
// upper case; -1 means there is no such unit.
int Frame::find_unit(const std::string& upper_name) const {
  for (std::size_t i = 1; i < program_->units.size(); ++i)
    if (program_->units[i].name == upper_name) return static_cast<int>(i);
  return -1;
}

// Meant for the run routine of an installed function: the depth comes from the frame, so the Vm
// built here can be a fresh one.
RunStatus Frame::call_unit(int unit, std::vector<UnitArg>& args, double* number,
                           std::string* text) {
  Vm vm{*this, *program_};
  return vm.call_unit(unit, args, number, text);
}

NativeRun Frame::finishing_run(int pc) const { return finishing(*program_, native_, pc); }

NativeLoop Frame::finishing_loop(int pc) const {
  const NativeBlock* nb = finishing_block(*program_, native_, pc);
  return nb ? nb->loop : nullptr;
}

// Carries on after machine code handed back the operation at pc. The last argument makes execute()
// start with that operation's own handler and not with the native block again.
RunStatus Frame::resume(int pc) {
  budget_left_ = budget_;
  acts_[0]->links.clear();
  Vm vm{*this, *program_};
  return vm.execute(0, 0, pc, true);
}

// Gives the number of elements behind an 'm' array's slot, which may change between runs. A slot
// outside the table is ignored.
void Frame::set_limit(int slot, long elements) {
  if (slot >= 0 && slot < static_cast<int>(limits_.size())) limits_[slot] = elements;
}

double Frame::number(int symbol) const {
  const Symbol& s = program_->symbols[symbol];
  if (s.external_slot >= 0) {
    // An outside variable whose slot isn't bound reads as missing, without an error, unlike the
    // same access from program code.
    double v = missing_value();
    if (bases_[s.external_slot]) std::memcpy(&v, bases_[s.external_slot] + s.external_offset, sizeof v);
    return v;
  }
  return s.is_char ? missing_value() : acts_[0]->num[s.cell];
}

void Frame::set_number(int symbol, double v) {
  const Symbol& s = program_->symbols[symbol];
  // Character variables and unbound outside variables are left alone without any report, so a
  // caller can't tell from here that nothing was stored.
  if (s.is_char) return;
  if (s.external_slot >= 0) {
    if (bases_[s.external_slot]) std::memcpy(bases_[s.external_slot] + s.external_offset, &v, sizeof v);
    return;
  }
  acts_[0]->num[s.cell] = v;
}

std::string Frame::text(int symbol) const {
  const Symbol& s = program_->symbols[symbol];
  if (!s.is_char) return {};
  // The text has the variable's full length with its trailing blanks. It is empty only for a
  // numeric symbol, an unbound slot or a zero length.
  if (s.external_slot >= 0)
    return bases_[s.external_slot] ? std::string(bases_[s.external_slot] + s.external_offset, s.length)
                                   : std::string();
  return std::string(acts_[0]->chr.data() + s.cell, s.length);
}

void Frame::set_put_file(int dest, const std::string& dlm, bool dsd) {
  // Comes first so that a held line goes to the destination it was written for.
  flush_put();
  put_dest_ = dest;
  put_dlm_ = dlm;
  put_dsd_ = dsd;
}

void Frame::flush_put() {
  // Only a held line is waiting between PUT statements; any other was written by PutEnd. The flag
  // is cleared here because put_flush_line() doesn't touch it.
  if (!put_held_) return;
  Vm vm{*this, *program_};
  vm.put_flush_line();
  put_held_ = false;
}

int Program::find_symbol(const std::string& upper) const {
  for (std::size_t i = 0; i < symbols.size(); ++i)
    if (symbols[i].name == upper) return static_cast<int>(i);
  return -1;
}

// Prefers the symbol at exactly this offset, then the first symbol in the slot, then an array
// whose slots cover it: one starting at slot 5 with a count of 3 covers 5 to 7. The pointer
// belongs to the Program and holds as long as its names do.
const char* Program::external_name(int slot, long offset) const {
  const Symbol* any = nullptr;
  for (const Symbol& s : symbols) {
    if (s.external_slot != slot) continue;
    if (s.external_offset == offset) return s.display.empty() ? s.name.c_str() : s.display.c_str();
    if (!any) any = &s;
  }
  if (any) return any->display.empty() ? any->name.c_str() : any->display.c_str();
  for (const ArrayInfo& a : arrays)
    if (a.external_slot >= 0 && slot >= a.external_slot &&
        slot < a.external_slot + std::max(a.external_count, 1))
      return a.name.c_str();
  return nullptr;
}

// Returns the instruction index, counted as execute() expects its start, or -1. Names are compared
// exactly and must be in upper case.
int Program::find_label(const std::string& upper) const {
  for (const LabelEntry& l : labels)
    if (l.name == upper) return l.pc;
  return -1;
}

}  // namespace qor::platform::language
