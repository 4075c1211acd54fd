// The batch mode: one compiled program run over a block of states at once. Registers hold one
// value per state (structure of arrays, kBlock states at a time) and each operation runs over
// every state that is at it; where the states of a block take different branches, the ones at
// the lowest address run first and the others join them where their paths meet. Missing
// values, notes and messages come out as in a scalar run of the states one after the other:
// the messages of each state are kept and issued in state order after the block.
//
// A program runs in batch when every operation it can reach has a batch form and no state can
// see a value left by the state before it (a variable read before the run gives it a value);
// any other program runs its states one at a time on the scalar frame, with the same results.
#pragma once
#include <map>
#include <memory>
#include <vector>

#include "platform/language/runtime.h"

namespace qor::platform::batchvm {

using language::Program;
using language::RunStatus;

// Whether the program, run through blocks at given addresses one after the other for each
// state, can go in batch, and the registers that matter between two runs: those the blocks
// write, and those they read as the frame holds them.
struct BatchPlan {
  bool batched = false;
  std::vector<int> written, read_first;
};

class BatchFrame {
 public:
  // The most states whose registers are held at once. A program's block is the largest power
  // of two up to this whose registers take at most kBlockBytes (fewer passes over the
  // operations for small programs, registers that stay in the cache for large ones).
  static constexpr int kBlock = 512;
  static constexpr long kBlockBytes = 256 * 1024;

  // scalar: the frame whose registers, notes and scalar runs the batch shares (a program
  // copy's frame); null makes one of its own.
  explicit BatchFrame(std::shared_ptr<const Program> program, language::Frame* scalar = nullptr);
  ~BatchFrame();
  BatchFrame(const BatchFrame&) = delete;
  BatchFrame& operator=(const BatchFrame&) = delete;

  // The states of the next runs: `count` of them, each with its own storage per slot (null
  // until set: an operation that reaches it fails as in the scalar run).
  void set_state_count(int count);
  int state_count() const { return count_; }
  // States run together as one block.
  int block() const { return block_; }
  void set_base(int slot, int state, void* base);
  // Storage laid out as an array of records: state i's base is base + i * stride bytes.
  void set_base_strided(int slot, void* base, long stride);
  // Elements reachable from a slot's base for one state (a matrix bound outside the program),
  // or for every state.
  void set_limit(int slot, int state, long elements);
  void set_limits(int slot, long elements);
  void set_loop_budget(long n);

  // Runs every state from address pc (0: the program's start, or a label's address) and
  // stores each state's status. Returns the number of states that ended in an error or abort.
  [[nodiscard]] int run(RunStatus* status, int pc = 0);
  // Runs every state through the blocks at the given addresses in order, as one scalar run
  // of a state runs them; a state that fails in a block runs no later block.
  [[nodiscard]] int run_blocks(RunStatus* status, const int* starts, int nstarts);
  // Whether runs from pc go in batch (otherwise state by state on the scalar frame).
  bool batched(int pc = 0);
  // Whether runs through the blocks at the given addresses go in batch.
  bool batched(const int* starts, int nstarts);
  int abort_code(int state) const;

  // The scalar frame: the registers every state starts from, the notes of all runs (their
  // message count included) and the runs of programs that do not go in batch.
  language::Frame& frame() { return *frame_; }
  language::RunNotes& notes() { return frame_->notes(); }

 private:
  friend struct Lanes;
  [[nodiscard]] int run_one_by_one(RunStatus* status, const int* starts, int nstarts);
  std::shared_ptr<const Program> program_;
  std::unique_ptr<language::Frame> own_frame_;
  language::Frame* frame_;
  int count_ = 0;
  int slots_ = 0;
  int block_ = kBlock;
  // Per slot: its states' storage at fixed steps from one base (kept as base and stride, never
  // spread out per state), or one base per state in bases_.
  struct Strided {
    char* base = nullptr;  // null: no state has storage there
    long stride = 0;
    bool on = false;
  };
  std::vector<Strided> strided_;
  char* base_of(int slot, int state) const;
  // [slot * count + state], for the slots that are not strided (made on first use).
  std::vector<char*> bases_;
  // Per slot: one limit for every state, or one per state in limits_ (made on first use).
  std::vector<long> limit_all_;
  std::vector<char> limits_each_;
  std::vector<long> limits_;   // [slot * count + state]
  long limit_of(int slot, int state) const;
  // Per block of states and slot: every state of the block has storage there (kept until a
  // base changes).
  std::vector<char> present_;
  bool present_stale_ = true;
  const char* present_of_block(int block);
  std::vector<int> abort_codes_;  // per state, made on the first ABORT
  void set_abort_code(int state, int code);
  long budget_ = 0;
  // Plans by the start addresses of the blocks a run goes through.
  std::map<std::vector<int>, BatchPlan> plan_;
  const BatchPlan& plan_of(const int* starts, int nstarts);
  // The plan the last run looked up, found again without a search while the starts stay.
  std::vector<int> last_starts_;
  const BatchPlan* last_plan_ = nullptr;
  std::unique_ptr<struct Lanes> lanes_;
};

// The plan of a run through the blocks at the given addresses (batch_plan.cpp).
BatchPlan batch_plan_blocks(const Program& program, const int* starts, int nstarts);
// The plan of one block.
bool batch_plan(const Program& program, int pc);

}  // namespace qor::platform::batchvm
