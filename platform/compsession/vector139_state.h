// The platform's state behind a compile session of routine vector 139: the QOR compile session,
// the pending source text, symbols per copy, installed functions, structures and the frames
// that are the program copies.
#pragma once
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/compiler.h"
#include "host/lists.h"
#include "platform/batchvm/batch.h"
#include "platform/language/compiler.h"
#include "platform/language/runtime.h"

namespace qor {

// The parts of a dotted name (library.catalog.entry.type) as written, blanks kept.
std::vector<std::string> split_dots(const std::string& s);

struct CMPSTRUCTDEF {
  std::string name;
  int size = 0;
  std::vector<platform::language::ExternalField> members;
};

struct CMPINSTALL {
  std::string name;
  int nargs = 0;
  std::vector<CMPTYPE> args;
  CMPTYPE result{};
  void* user = nullptr;
  CMPCHECK check = nullptr;
  CMPRUN run = nullptr;
  int option = 0;
  std::vector<void*> sites;  // call-site blocks left by the check, one per call in order
};

// One program copy's own state: its symbols by name, its frame and its bound slots.
struct CMPCOPYSTATE {
  std::unique_ptr<CMPPGM> pgm;
  std::unordered_map<std::string, CMPSYM*> by_name;
  CMPSYM* tail = nullptr;
  std::unique_ptr<platform::language::Frame> frame;
  std::vector<CMPSYM*> slot_syms;  // symbol whose data is the base of each external slot
  std::vector<int> struct_slots;   // slot of the STRUCT instance per bound instance symbol
  struct BoundArray {
    int slot, count;  // first slot; elements of an array of element addresses
    CMPSYM* mine;     // this copy's symbol, whose header gives the storage before each run
  };
  std::vector<BoundArray> arrays;
  void* pdv_area = nullptr;
  CMPMUSE muse{};
  // Runs of the copy that met an arithmetic fault since cmpmflt last cleared them, and the
  // lowest run-time state number among them.
  long math_runs = 0;
  double first_math_state = 0;
  std::unique_ptr<platform::batchvm::BatchFrame> batch;  // runs over blocks of states
  // What cmpfrunn last laid out in the batch frame per slot: base, stride and limit (empty
  // when the frame's bases were set otherwise).
  struct StridedBase {
    void* base;
    long stride, limit;
  };
  std::vector<StridedBase> strided;
  // The active blocks and the statuses of the last run over states (reused from run to run).
  std::vector<int> batch_starts;
  std::vector<platform::language::RunStatus> batch_status;
  // cmpfrunn's work areas, reused from call to call: the stride of every slot, and for state
  // runs one by one the moving slots and the machine code of each start.
  struct MovingBase {
    int slot;
    char* at;   // the base for the next state
    long step;  // 0 for a null base
  };
  std::vector<long> slot_stride;
  // The strides slot_stride was worked out from, and whether every strided symbol had a slot.
  std::vector<CMPSTRIDE> strides_for;
  bool strides_known = false, strides_valid = false;
  // A batch run over states is marking the states whose runs met a fault (in the frame's
  // notes): set while it runs, so that marks left by a run that never came back are cleared.
  bool marks_set = false;
  std::vector<MovingBase> moving;
  std::vector<platform::language::NativeRun> direct;
  std::vector<long> loop_step;  // by slot, the step a loop of machine code moves its base on
};

// A loaded model function: its record, its own compile session and per-copy argument storage.
struct CMPFNSTATE {
  CMPFUNC fn{};
  std::string name;
  std::vector<std::string> arg_names;
  std::vector<CMPFNARG> args;
  std::vector<CMPFNBLK> blocks;
  std::vector<std::vector<void*>> slots;
  std::vector<std::vector<unsigned char>> types;
  std::vector<std::vector<CMPSYM*>> arg_syms;    // per copy: the bound argument symbols
  std::vector<std::vector<std::string>> text;    // per copy: character arguments' storage
  std::vector<CMPSYM*> result_syms;              // per copy: the result variable
  std::unique_ptr<double[]> missing;             // per copy: a missing value for empty slots
  CMPSESS session{};
  ~CMPFNSTATE() { cmpends(&session); }
};

// A pool with one list (and sublists on request), released on every path.
struct CMPSCRATCH {
  SLPOOL* pool = slpool_new(1);
  SLIST* list = nullptr;
  CMPSCRATCH() {
    if (pool) slnewl(pool, 0, &list);
  }
  ~CMPSCRATCH() {
    if (pool) slpool_free(pool);
  }
  CMPSCRATCH(const CMPSCRATCH&) = delete;
  CMPSCRATCH& operator=(const CMPSCRATCH&) = delete;
  SLIST* sublist() {
    SLIST* l = nullptr;
    return pool && slnewl(pool, 0, &l) ? l : nullptr;
  }
};

// The libraries one rsxlib call named, in order: the handle rsxlib gives back.
struct CMPLIBSET {
  std::vector<std::string> names;  // upper case: LIB.CATALOG or LIB.CATALOG.PACKAGE
};

struct CMPSTATE {
  CMPSESS* params = nullptr;
  std::unique_ptr<platform::language::CompileSession> cs;
  std::string pending;
  int statement_no = 0;
  int line = 0;
  bool ended = false, compiled = false, failed = false;
  int nested = 0;  // inside FUNCTION ... ENDSUB
  std::vector<std::string> source;             // every statement taken, as pushed
  std::vector<std::vector<std::string>> parts;  // the host statements of each one
  // Where each statement taken starts in the texts given (line, column), as its messages and
  // run-time errors name it; a method stored from a range keeps these with its lines.
  std::vector<std::pair<int, int>> places;
  std::vector<std::string> lines;              // every text given to cmpprss
  std::vector<std::string> names_read, names_assigned, names_array;  // in order of first use
  std::vector<std::string> loaded;             // source lines of the program cmpinct loaded
  std::size_t loaded_next = 0;
  std::deque<std::string> texts;               // texts handed out (cmpisl, cmplsrc)
  std::deque<std::vector<CMPTEXT>> line_tables;
  std::vector<std::unique_ptr<struct CMPFNSTATE>> functions;  // loaded model functions
  std::shared_ptr<const platform::language::Program> program;
  std::vector<std::unique_ptr<CMPCOPYSTATE>> copies;
  // The limit of run-time notes that the copies' frames share (set with the first frame).
  std::shared_ptr<platform::NoteLimit> note_limit;
  std::deque<CMPSYM> symbols;                  // every symbol record (stable addresses)
  std::deque<CMPMAT> matrices;
  std::deque<CMPARAY> arrays;
  std::deque<CMPPDV> vectors;
  std::vector<std::unique_ptr<CMPINSTALL>> installs;
  std::vector<CMPSTRUCTDEF> structs;
  std::map<std::string, std::vector<std::string>> deps;  // symbol -> names it depends on
  std::deque<CMPDEP> dep_nodes;
  std::deque<std::string> dep_names;
  std::vector<std::string> libraries;
  std::deque<CMPLIBSET> library_sets;          // the handles rsxlib gave
  // Functions and subroutines: the names the statements call (calls, CALL statements and the
  // quoted first argument of SOLVE and CALLSUBR) and those defined (here or loaded from a
  // library), in order of first appearance.
  std::vector<std::string> called, defined;
  bool loading = false;                        // statements of a library's subroutine
  std::deque<CMPSUBDEF> unit_records;          // records cmpsubl handed out
  // Storage of the dotted names (a reference and its key, "SPRD.RCLASS") that no host
  // declared: a session without an environment compiles them as plain variables.
  std::deque<std::vector<char>> dotted_storage;
  char name_buffer[64] = {};
  int units = 0;       // FUNCTION/SUBROUTINE definitions taken
  int statements = 0;  // statements taken
  // Where things are in the texts given to cmpprss (each text a line, the first line 1): the
  // line and column at which the pending statement starts, and the line and column of the
  // first error of the last failed statement. A statement's messages name these positions,
  // so that a line of comments or a statement over several lines counts as the lines it takes.
  int pending_line = 1, pending_column = 1;
  int error_line = 0, error_column = 0;
  std::string error_text;  // the first message of the last failure (cmperrt)
  // A statement the session's owner understands itself (the model statements of a model
  // compile run): 0 not one of them, 1 taken (kept in source, not compiled), or -column when
  // refused with the message text in `message`.
  std::function<int(const std::string& text, std::string& message)> owner_statement;
};

CMPSTATE* cmp_state(CMPPGM* program);
// Makes a symbol record of a copy (listed by name unless it is a literal or a temporary).
CMPSYM* cmp_new_symbol(CMPSTATE& st, CMPCOPYSTATE& cp, const std::string& upper, char cls,
                       char type);
CMPCOPYSTATE* cmp_copy_state(CMPPGM* program);
// The frame of a copy (made on first use) and the storage each external slot reaches now,
// from the copy's symbols and the headers of its matrices and arrays: set(slot, base,
// limit), the limit in elements for a matrix (-1 for anything else). A template: the runs over
// states call it once a call, where a std::function of their captures would be allocated.
platform::language::Frame* cmp_frame_of(CMPSTATE& st, CMPCOPYSTATE& cp);
template <class Set>
void cmp_slot_bases(const CMPCOPYSTATE& cp, Set&& set) {
  for (std::size_t k = 0; k < cp.slot_syms.size(); ++k)
    set(static_cast<int>(k), cp.slot_syms[k] ? cp.slot_syms[k]->data : nullptr, -1L);
  // Matrices and arrays of element addresses take their storage from their headers now.
  for (const auto& b : cp.arrays) {
    const CMPMAT* m = b.mine ? b.mine->matrix : nullptr;
    const CMPARAY* a = b.mine ? b.mine->array : nullptr;
    if (b.mine && b.mine->cls == 'm') {
      set(b.slot, m ? static_cast<void*>(m->data) : nullptr,
          m && m->data ? static_cast<long>(m->count) : 0L);
      continue;
    }
    for (int i = 0; i < b.count; ++i)
      set(b.slot + i,
          a && a->elements && i < a->count ? static_cast<void*>(a->elements[i]) : nullptr, -1L);
  }
}
// Runs a copy's frame once as cmpfrun does (its active blocks in order, or the program); 1
// when the run failed, else 0.
int cmp_run_active(platform::language::Frame& f, const CMPRUNT& rt);
// Counts a run of the copy, at run-time state number `state`, that met an arithmetic fault.
void cmp_note_math_run(CMPCOPYSTATE& cp, double state);
std::string cmp_upper(const char* text, int len);
// The source lines of the stored program in entry `entry` of type `type` of catalog
// library.catalog; false when it cannot be read.
// Loads into the session, from its libraries, the stored FUNCTIONs and SUBROUTINEs that its
// statements call and do not define (and those these call in turn). The names that no
// library holds are left for the compiler to report.
void cmp_resolve_library_calls(CMPSTATE& st);
// The position of the ';' that ends the first statement of a text (quotes and comments
// skipped), or npos.
std::size_t cmp_statement_end(const std::string& text);
// Whether a name is a function the compiler knows without a definition (library, installed).
bool cmp_known_function(const CMPSTATE& st, const std::string& upper);
[[nodiscard]] bool cmp_stored_source(const std::string& library, const std::string& catalog,
                                     const std::string& entry, const std::string& type,
                                     std::vector<std::string>& lines);
// The one FUNCTION or SUBROUTINE the session's statements define: its first statement, count
// and kind; false when they define none or more than one.
bool cmp_only_unit(const CMPSTATE& st, int* first, int* count, char* kind);
// Appends a unit's signature to a CMPSUB list: UNIT, RESULT (FUNCTIONs only) and ARGS.
bool cmp_unit_signature(const CMPSTATE& st, SLIST* list, CMPSCRATCH& pool, int first, int count,
                        char kind);

}  // namespace qor
