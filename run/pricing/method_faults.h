// Arithmetic faults of price methods (a division by zero, a function given an argument outside
// its domain): the program copies count their faulted runs, a pricing loop takes those counts
// after each instrument and notes each price method once when it is done (598/3445). The
// project's pricing pass and the PRICE statement keep their notes the same way.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qor {

struct RSKCON;
struct RSKCLS;
struct CMPPGM;

class MethodFaultNotes {
 public:
  // Forgets the faults the program copies counted so far (those of earlier actions of the
  // instrument, which are not its price method's).
  void forget(RSKCON* con);
  // Adds the faulted runs counted since the last call, and `carried` runs taken earlier (the
  // lowest state among them carried_first), to the current instrument's price method (the
  // instrument named by its identifier).
  void note(RSKCON* con, RSKCLS* type, long carried = 0, double carried_first = 0);
  // Takes the faulted runs the program copies counted since the last call (cleared): their
  // number, and in *first the lowest state among them (0 the base case).
  static long take(RSKCON* con, double* first);
  // The same, with the list of the program copies kept from the last call while the program
  // and the workers' copies stay the same (a note object lives for one pass).
  long take_kept(RSKCON* con, double* first);
  // Adds runs to a count and its lowest state.
  static void add(long runs, double first, long* total, double* lowest);
  // One note per method whose runs met a fault, in the order the methods first met one.
  void report() const;
  // While the helpers price beside the calling task, the faults taken are those of the calling
  // task's own program copies only: the helpers take their copies' counts themselves.
  void calling_task_only(bool on) { calling_task_only_ = on; }
  bool calling_task_only() const { return calling_task_only_; }
  // Takes the faulted runs of every program copy now and holds them for the next note (the
  // notes between take the calling task's copies alone); forget drops them as it drops the
  // counts it takes.
  void set_aside(RSKCON* con);

 private:
  struct Method {
    std::string method;
    std::int64_t instruments = 0, states = 0;
    std::string first_instrument;
    long first_state = 0;
  };
  std::vector<Method> methods_;
  bool calling_task_only_ = false;
  long aside_runs_ = 0;
  double aside_first_ = 0;

 public:
  // The program copies a pass asks for faults, and what they were found for.
  struct Copies {
    std::vector<const void*> key;
    std::vector<CMPPGM*> list;
  };

 private:
  // Every copy's, and the calling task's alone.
  Copies copies_[2];
};

// The current instrument's identifier without trailing blanks (its length).
int current_instrument_id(RSKCON* con, const char** text);

}  // namespace qor
