// Pricing of the current instrument in every market state of a run: the per-state action codes
// (price, or take the price of another state), the workers that run their program copies over
// their slices of the states, the post-processing of each slice and the price observations.
#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "run/pricing/block_memory.h"
#include "run/pricing/price_processing.h"

namespace qor {

class InstrumentValues;
struct RSKCON;
struct RSKEXEC;
struct ThreadControlBlock;
struct AnalysisProcessing;
struct RSKACT;
struct RSKCLS;
struct CMPPGM;

// Per-state action codes of the current instrument.
constexpr std::int32_t kCodePrice = 0, kCodeCaseZero = 1, kCodeDrawZero = 2;

// Prices the current instrument in every state; 0, or 1 when it failed.
[[nodiscard]] int rskexec(RSKCON* con);
// Sets the action code of every state; 0, or 1 when the failure flag is set.
[[nodiscard]] int rskex0(RSKCON* con);
// One worker: prices its slice (on its own thread or on the calling task).
void rskex1(RSKCON* con, ThreadControlBlock* block);
// The start routine of a worker thread: record holds the run context and the worker's block.
// Always 0.
int qx_rskex1(void* record);
// Turns the raw program outputs of one slice into stored prices; 0.
int rsktdPP(RSKCON* con, ThreadControlBlock* block);
// Writes the price observations of every state; 0 or 1.
[[nodiscard]] int rskex2(RSKCON* con);

// State numbering of the run's analyses (a simulation lays its states out by case, draw and
// horizon). Each gives -1 (records: 0) for an argument outside the analysis.
AnalysisProcessing* get_res_from_num(RSKCON* con, std::int64_t state);
std::int64_t get_case_from_num(const AnalysisProcessing* aps, std::int64_t state);
std::int64_t get_draw_from_num(const AnalysisProcessing* aps, std::int64_t kase,
                               std::int64_t state);
std::int64_t get_hor_from_num(const AnalysisProcessing* aps, std::int64_t kase,
                              std::int64_t draw, std::int64_t state);
// Record numbers (state + 2) of case 0 with the draw and horizon, and of draw 0 of the case.
std::int64_t get_uncondstate_from_num(const AnalysisProcessing* aps, std::int64_t horizon,
                                      std::int64_t draw);
std::int64_t get_condstate_from_num(const AnalysisProcessing* aps, std::int64_t kase,
                                    std::int64_t horizon);
// The unconditional and replication change masks of a case; null when the analysis has none.
const std::uint32_t* get_uncondmask_from_res(RSKCON* con, const AnalysisProcessing* aps,
                                             std::int64_t kase);
const std::uint32_t* get_repmask_from_res(RSKCON* con, const AnalysisProcessing* aps,
                                          std::int64_t kase);
// A record of the pricing results vector (a negative number gives record 0).
double* get_state_value(RSKEXEC* x, std::int64_t record);

// How one state is priced: by default the worker's program copy over the state's block and
// record (0, or nonzero when the run failed). Tests may price without compiled methods.
using StateRunner = int (*)(RSKCON* con, ThreadControlBlock* block, std::int64_t state);
void set_state_runner(StateRunner runner);  // null: the program copy
// Several instruments in flight: the states of a block of consecutive instruments are priced
// in one pass, their (instrument, range of states) items shared out over the pricing workers,
// each worker's program copy loaded with the values of the instrument an item prices. What
// comes before (reading, completing, the base price, the action codes) and after (the
// post-processing, failure messages, price observations and roll-in) stays on the calling
// task, instrument by instrument in file order; a block is for instruments whose state prices
// depend on nothing but the state and the instrument's own values.
class PricingBlock {
 public:
  // Whether the current instrument (read, completed, base-priced) may join a block.
  static bool eligible(RSKCON* con);
  // Whether instruments of the type may join a block at all: its steps before and after the
  // pricing of the states write nothing but the base price observations (which a pass then
  // keeps for the instrument's turn).
  static bool type_eligible(const RSKCLS* type);
  // Whether finish writes every record of the run's pricing records (the run prices into all
  // of them), so that they need no clearing before an instrument joins.
  static bool fills_records(RSKCON* con);
  // Takes the current instrument in: its action codes (decided here, as rskexec decides them,
  // and written out by the workers) and its variables, the `bytes` at `values`, which the
  // caller keeps as they are until the block is cleared. Whether the block is full after it.
  bool add(RSKCON* con, const unsigned char* values, std::size_t bytes);
  // The same with the variables kept apart from their template.
  bool add(RSKCON* con, const InstrumentValues* values);
  int size() const { return used_; }
  // Tasks of other work that a pass of the block runs beside its pricing (before it, as the
  // threads take them): task(argument, i, thread) for i in [0, count).
  struct OtherTasks {
    int count = 0;
    void (*task)(void* argument, int task, int thread) = nullptr;
    void* argument = nullptr;
  };
  // Prices the states of every instrument of the block, with the other tasks when given.
  void price(RSKCON* con, const OtherTasks* other = nullptr);
  // The same pass handed to the helpers while the calling task goes on with the base pricing
  // of the next instruments: whether it is in flight (else it ran whole, as price runs it). It
  // is, only when the helpers price on program copies and instrument areas apart from the
  // calling task's. wait joins it; until then the calling task reads nothing of the block and
  // starts no other pass, and takes the faults of its own copies only.
  bool start(RSKCON* con, const OtherTasks* other = nullptr);
  void wait(RSKCON* con);
  bool in_flight() const { return in_flight_; }
  // What rskexec does after pricing, for instrument i of the block, once the caller has made
  // it current again: its prices into the run's records, post-processed, its failed runs
  // reported, its price observations written; 0, or 1 when it failed. *faults and *first get
  // the arithmetic faults its runs met (count, lowest state).
  // When every state of instrument i was priced and processed by the workers, the run's pricing
  // records, statuses and codes are the block's own for it until give_back, not copies.
  int finish(RSKCON* con, int i, long* faults, double* first);
  // Makes the run's pricing records its own again after instrument i's later steps; with keep,
  // they get the instrument's records, statuses and codes (what a copy in finish left them).
  void give_back(RSKCON* con, int i, bool keep);
  void clear() {
    used_ = 0;
    states_ = 0;
    memory_.reset();
  }
  // The processed records of instrument i once finish has run (the run's records hold the
  // same values), when every one of its states was priced and processed by the workers; else
  // null. They stay until the block is cleared. *states gets their count.
  const double* processed_records(int i, std::int64_t* states) const;

 private:
  // Entries left as they are rather than zeroed: a slot's codes, records and statuses are
  // written by the workers item by item as they price into them, so the calling task touches
  // none of their pages. They lie in the block's memory, or on the heap when that has no room.
  template <class T>
  class Entries {
   public:
    T* data() const { return at_; }
    std::size_t size() const { return size_; }
    void place(BlockMemory& memory, std::size_t n) {
      at_ = static_cast<T*>(memory.carve(n * sizeof(T)));
      if (!at_) {
        if (n > capacity_) {
          heap_ = std::make_unique_for_overwrite<T[]>(n);
          capacity_ = n;
        }
        at_ = heap_.get();
      }
      size_ = n;
    }

   private:
    T* at_ = nullptr;
    std::unique_ptr<T[]> heap_;
    std::size_t size_ = 0, capacity_ = 0;
  };
  // States [first, end) of an instrument take action code `code`.
  struct CodeRun {
    std::int64_t first = 0, end = 0;
    std::int32_t code = 0;
  };
  struct Slot {
    const unsigned char* values = nullptr;  // the instrument variables (the caller's)
    std::size_t value_bytes = 0;
    const InstrumentValues* kept = nullptr;  // or the variables as kept apart (the caller's)
    std::vector<CodeRun> code_runs;     // its action codes as the instrument joined, in order
    Entries<std::int32_t> codes;        // per-state action codes, written from code_runs
    bool zero_codes = false;            // every state priced: its codes are zero_codes_
    Entries<double> records;            // the pricing records of its states
    Entries<unsigned char> statuses;
    RSKACT* action = nullptr;
    std::int64_t states = 0;
    bool any_priced = false;
    bool again = false;  // priced again in its turn (its runs met a fault, failed or wrote)
    PlainProcessing plain;   // the processing the workers give its priced states
    bool all_processed = false;  // finish found every state priced and processed
    std::size_t first_item = 0, items = 0;  // its items in items_
  };
  // What pricing one item gave, merged per instrument in item order; a cache line of its own,
  // as the thread that priced it writes it while other threads write the items beside it.
  struct alignas(64) Item {
    int slot = 0;
    std::int64_t first = 0, count = 0;
    std::int64_t priced = 0, skipped = 0, batched = 0, pass_skipped = 0;
    std::int32_t failures = 0;
    unsigned char running = 0;
    double elapsed = 0;
    long faults = 0;
    double first_fault = 0;
    int thread = 0;
    bool said = false;  // its runs wrote to the log or the listing
  };
  static void price_item(void* argument, int item, int thread);
  // Hands out the items grouped by their instrument's action, in slot order within a group, so
  // that a thread's copy switches actions only where its items pass from one group to the next.
  void order_items();
  // What a pass reads of the execution block, read once as it begins: the calling task writes
  // other fields of the block, some on the same cache lines, while the workers price.
  struct PassShape {
    ThreadControlBlock* worker_blocks = nullptr;
    unsigned char* state_vectors = nullptr;
    std::int64_t area_size = 0;
    std::int64_t doubles = 1;
  };
  // A pass in two halves: the items and the helpers' start (whether there is a pass to end),
  // and the join with what the pass leaves in the block and the worker blocks.
  bool begin_pass(RSKCON* con, const OtherTasks* other, bool overlap);
  void end_pass(RSKCON* con);
  // Whether threads 1 .. threads - 1 price on program copies and instrument areas of their own,
  // none of them the calling task's.
  bool apart_from_calling_task(RSKCON* con, int threads) const;
  static void pass_task(void* argument, int task, int thread);
  // The action a thread's program copy has switched on for its items, switched off when the
  // pass ends: a copy that prices items of one instrument type after another switches it on
  // once. A cache line a thread, as the threads write them while they price.
  struct alignas(64) ThreadAction {
    RSKACT* on = nullptr;
    int ordinal = 0;
  };
  std::vector<ThreadAction> actions_;
  OtherTasks other_{};  // during a pass
  BlockMemory memory_;  // the slots' records, codes and statuses
  std::vector<Slot> slots_;
  std::vector<Item> items_;
  std::vector<int> order_;  // the items in the order the threads take them
  // The codes of an instrument whose every state is priced, which nothing writes; the slot's
  // own codes for any other.
  std::vector<std::int32_t> zero_codes_;
  std::int32_t* codes_of(Slot& s) { return s.zero_codes ? zero_codes_.data() : s.codes.data(); }
  const std::int32_t* codes_of(const Slot& s) const {
    return s.zero_codes ? zero_codes_.data() : s.codes.data();
  }
  PassShape shape_;
  int used_ = 0;
  std::int64_t states_ = 0;
  RSKCON* con_ = nullptr;
  // The pass: its threads, its start.
  int threads_ = 0;
  bool in_flight_ = false;
  std::chrono::steady_clock::time_point start_;
  // The run's own buffers while an instrument's are lent (records null: none lent).
  double* run_records_ = nullptr;
  unsigned char* run_statuses_ = nullptr;
  std::int32_t* run_codes_ = nullptr;

 public:
  PricingBlock() = default;
  PricingBlock(const PricingBlock&) = delete;
  PricingBlock& operator=(const PricingBlock&) = delete;
  // A block that goes away with an instrument's buffers lent (a step unwound) gives them back.
  ~PricingBlock() {
    if (in_flight_ && con_) wait(con_);
    if (run_records_ && con_) give_back(con_, -1, false);
  }
};

// Runs of priced states go in batch where the compiled method allows it (the default), or
// every state runs on its own.
void set_batch_states(bool on);

}  // namespace qor
