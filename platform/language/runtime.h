// Running a compiled QOR program. A Frame is one running copy of an immutable Program: its
// registers, character area, string temporaries, LINK stack, the base pointers of externally
// bound storage and its random streams. Frames of one program may run on different threads at
// the same time; a frame itself belongs to one thread.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/kernel/log_sink.h"
#include "platform/language/bytecode.h"
#include "platform/language/functions.h"

namespace qor::platform::language {

enum class RunStatus {
  Done,     // reached the end (or RETURN outside a LINK)
  Stopped,  // STOP
  Deleted,  // DELETE or a false subsetting IF
  Aborted,  // ABORT
  Error,    // an execution error (message issued); the step must stop
};

// The run-time notes (a division by zero, an invalid argument, a text that is not a number)
// that a program shows: the first twenty, in the order they reach the log.
constexpr int kRunNoteLimit = 20;

// What the run observed, for the notes at the end of a step.
struct RunNotes {
  std::map<std::pair<int, int>, long> missing_places;  // (line, column) -> count
  std::map<std::pair<int, int>, long> math_places;     // division by zero, invalid arguments
  // The limit the run-time notes are said through: the frame's own, or the one that every
  // running copy of its program shares (Frame::share_note_limit).
  std::shared_ptr<platform::NoteLimit> limit = std::make_shared<platform::NoteLimit>(kRunNoteLimit);
  long math_count = 0;                                  // the faults math_places counts
  // Batch runs over states: per state of the last run, whether it met such a fault.
  std::vector<unsigned char> math_states;
};

class Frame;

// The DATA step's input and output statements (SET, MERGE, OUTPUT, INPUT, INFILE, FILE) are
// run by the step that runs the frame: the VM hands each one over with its place.
class DataStepIo {
 public:
  virtual ~DataStepIo() = default;
  // Runs Program::data_statements[index]; Done to go on, Stopped at the end of the input,
  // Error after an execution error (message issued).
  [[nodiscard]] virtual RunStatus execute(Frame& f, int index, int line, int column) = 0;
};

struct Activation {
  std::vector<double> num;
  std::vector<char> chr;
  std::vector<std::string> str;
  std::vector<int> links;
  std::vector<std::vector<double>> resizable;  // elements of the unit's resizable arrays
  double ret_num = 0;
  std::string ret_str;
};

class Frame {
 public:
  explicit Frame(std::shared_ptr<const Program> program);

  // Every variable back to its initial value (missing, blank or its retained value).
  void reset();
  // Start of a DATA step iteration: variables that are not retained become missing/blank.
  void begin_iteration(long n);
  // Runs the program from its start, or from a label's address (Program::find_label).
  [[nodiscard]] RunStatus run() {
    // A program whose code is one run of machine code to its end: the machine code alone.
    return start_run_ ? run_finishing(start_run_) : run_from(0);
  }
  [[nodiscard]] RunStatus run_from(int pc);
  // The machine code that run_from(pc) runs alone, from pc to the program's end (null when
  // run_from(pc) needs the VM): run(registers(), base_slots()) is -1 when the run is done, or
  // the operation that resume() goes on with.
  NativeRun finishing_run(int pc) const;
  // The same run looped over consecutive states (NativeStates), or null.
  NativeLoop finishing_loop(int pc) const;
  // Goes on from an operation that machine code handed back, as run_from would.
  [[nodiscard]] RunStatus resume(int pc);
  // Runs machine code that finishing_run gave; an operation it hands back goes on in the VM.
  [[nodiscard]] RunStatus run_finishing(NativeRun run) {
    int at = run(acts_[0]->num.data(), bases_.data());
    return __builtin_expect(at < 0, 1) ? RunStatus::Done : resume(at);
  }

  // External storage: slot's base pointer (see CompileSession::bind_external/define_struct).
  void set_base(int slot, void* base) {
    if (slot >= 0 && slot < static_cast<int>(bases_.size()))
      bases_[slot] = static_cast<char*>(base);
  }
  // Elements of storage an array reaches from a slot's base (a matrix re-pointed between runs).
  void set_limit(int slot, long elements);

  // Access to variables by symbol index (Program::find_symbol).
  double number(int symbol) const;
  void set_number(int symbol, double v);
  std::string text(int symbol) const;
  double* registers() { return acts_[0]->num.data(); }
  char* characters() { return acts_[0]->chr.data(); }
  // The DATA step that runs this frame's input and output statements (null: none).
  void set_data_io(DataStepIo* io) { data_io_ = io; }
  // Where PUT writes from now on (a held line is written first): dest as set_output passes
  // it, and the delimiter of list output (empty: blanks) with DSD quoting.
  void set_put_file(int dest, const std::string& dlm, bool dsd);
  LagQueues& lags() { return lags_; }

  int abort_code() const { return abort_code_; }
  RunNotes& notes() { return notes_; }
  // Says the run-time notes through `limit` from now on: copies of one program that share it
  // show the first notes of the program in log order, however many copies run.
  void share_note_limit(std::shared_ptr<platform::NoteLimit> limit) {
    if (limit) notes_.limit = std::move(limit);
  }
  // Whether runs use the machine code compiled for straight runs of numeric operations (on by
  // default; off runs the bytecode alone, with the same results).
  void use_native_code(bool on) {
    native_ = on;
    start_run_ = finishing_run(0);
  }
  // Stops runaway loops: the number of backward jumps allowed per run (0: no limit).
  void set_loop_budget(long n) { budget_ = n; }
  // Where PUT lines go; by default the log (FILE LOG) and the listing (FILE PRINT).
  void set_output(std::function<void(const std::string& line, int dest)> out) {
    output_ = std::move(out);
  }
  // Writes a line held by a trailing @.
  void flush_put();
  const Program& program() const { return *program_; }
  // The host's record of this running copy (installed functions reach it through the frame).
  void set_host(void* host) { host_ = host; }
  void* host() const { return host_; }
  char* base_of(int slot) const {
    return slot >= 0 && slot < static_cast<int>(bases_.size()) ? bases_[slot] : nullptr;
  }
  // The base pointers themselves (program().external_slots of them), for a caller that moves
  // bases between runs without a checked call per slot.
  char** base_slots() { return bases_.data(); }

  // One argument of a user FUNCTION or SUBROUTINE called from outside the code (an installed
  // function's run routine): its value in, and out again where the unit's OUTARGS name it.
  struct UnitArg {
    bool is_char = false;
    double number = 0;
    std::string text;
  };
  // The index of the user FUNCTION or SUBROUTINE of that name (upper case) in
  // program().units, or -1.
  int find_unit(const std::string& upper_name) const;
  // Runs user unit `unit` with the arguments, nested inside the installed call that is
  // running; its result goes to *number or *text (either may be null). Done, or the status
  // that ended the unit's run.
  [[nodiscard]] RunStatus call_unit(int unit, std::vector<UnitArg>& args, double* number,
                                    std::string* text);

 private:
  friend struct Vm;
  std::shared_ptr<const Program> program_;
  std::vector<std::unique_ptr<Activation>> acts_;  // [0] the program, then nested calls
  std::vector<char*> bases_;
  std::vector<long> limits_;
  RunNotes notes_;
  RandomState random_;
  int abort_code_ = 0;
  int installed_depth_ = 0;  // the call depth of the installed function that is running
  long budget_ = 0, budget_left_ = 0;
  // PUT state
  std::string put_line_;
  int put_col_ = 0;
  bool put_held_ = false, put_open_ = false;
  int put_dest_ = 0;
  std::string put_dlm_;
  bool put_dsd_ = false;
  int put_fields_ = 0;
  std::function<void(const std::string&, int)> output_;
  void* host_ = nullptr;
  DataStepIo* data_io_ = nullptr;
  LagQueues lags_;
  bool native_;
  NativeRun start_run_ = nullptr;  // finishing_run(0)
};

// Whether frames made from now on use machine code (on unless switched off; a frame's own
// use_native_code overrides it). Benchmarks switch it to compare with the bytecode alone.
void set_native_code_default(bool on);

// Message set of the DATA step's run-time notes and errors.
constexpr int kDataStepMessageSet = 2;
// A variable bound outside the program without storage in the run, named (set 2).
constexpr int kUnboundVariable = 31;

}  // namespace qor::platform::language
