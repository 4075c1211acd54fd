// The compiled form of a QOR program: register bytecode per code unit (the program and each
// user function), constant pools, the label table, symbols, arrays and call sites. A Program is
// immutable once compiled and is shared by every frame that runs it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/language/syntax_tree.h"

namespace qor::platform::language {

// The operations in the order of Op, one row each: its name, its name in listings, and whether
// the batch engine runs it (Yes, No, NumericArray: only on a numeric array, PureCall: only a call
// of a pure library function). The enum, the interpreter's dispatch table, the listings' names
// and the batch engine's choice are all expanded from this list.
//   DataIo: a = index in Program::data_statements: run by the frame's DataStepIo
//   Mod: a = MOD(b, c)
//   SumAdd: a = SUM(b, c): the sum statement (missing operands are skipped)
#define QOR_BASE_OPS(X) \
  X(Mov, "MOV", Yes)                \
  X(Add, "ADD", Yes)                \
  X(Sub, "SUB", Yes)                \
  X(Mul, "MUL", Yes)                \
  X(Div, "DIV", Yes)                \
  X(Pow, "POW", Yes)                \
  X(Neg, "NEG", Yes)                \
  X(MinOp, "MIN", Yes)              \
  X(MaxOp, "MAX", Yes)              \
  X(Eq, "EQ", Yes)                  \
  X(Ne, "NE", Yes)                  \
  X(Lt, "LT", Yes)                  \
  X(Le, "LE", Yes)                  \
  X(Gt, "GT", Yes)                  \
  X(Ge, "GE", Yes)                  \
  X(SEq, "SEQ", No)                 \
  X(SNe, "SNE", No)                 \
  X(SLt, "SLT", No)                 \
  X(SLe, "SLE", No)                 \
  X(SGt, "SGT", No)                 \
  X(SGe, "SGE", No)                 \
  X(And, "AND", Yes)                \
  X(Or, "OR", Yes)                  \
  X(Not, "NOT", Yes)                \
  X(InNum, "INNUM", Yes)            \
  X(InStr, "INSTR", No)             \
  X(Jmp, "JMP", Yes)                \
  X(Loop, "LOOP", Yes)              \
  X(Jt, "JT", Yes)                  \
  X(Jf, "JF", Yes)                  \
  X(Log, "LOG", Yes)                \
  X(Exp, "EXP", Yes)                \
  X(Sqrt, "SQRT", Yes)              \
  X(Abs, "ABS", Yes)                \
  X(NormCdf, "NORMCDF", Yes)        \
  X(CallN, "CALLN", PureCall)       \
  X(Call, "CALL", No)               \
  X(UCall, "UCALL", No)             \
  X(LoadX, "LOADX", Yes)            \
  X(StoreX, "STOREX", Yes)          \
  X(SLoadX, "SLOADX", No)           \
  X(SStoreX, "SSTOREX", No)         \
  X(AIdx, "AIDX", Yes)              \
  X(ALoad, "ALOAD", NumericArray)   \
  X(AStore, "ASTORE", NumericArray) \
  X(SALoad, "SALOAD", No)           \
  X(SAStore, "SASTORE", No)         \
  X(SLoadK, "SLOADK", No)           \
  X(SLoadV, "SLOADV", No)           \
  X(SStore, "SSTORE", No)           \
  X(SCat, "SCAT", No)               \
  X(N2S, "N2S", No)                 \
  X(S2N, "S2N", No)                 \
  X(DoInit, "DOINIT", Yes)          \
  X(DoTest, "DOTEST", Yes)          \
  X(Link, "LINK", Yes)              \
  X(Return, "RETURN", Yes)          \
  X(RetNum, "RETNUM", No)           \
  X(RetStr, "RETSTR", No)           \
  X(Stop, "STOP", Yes)              \
  X(Abort, "ABORT", Yes)            \
  X(Delete, "DELETE", Yes)          \
  X(Halt, "HALT", Yes)              \
  X(SetError, "SETERROR", Yes)      \
  X(PutBegin, "PUTBEGIN", No)       \
  X(PutText, "PUTTEXT", No)         \
  X(PutNum, "PUTNUM", No)           \
  X(PutStr, "PUTSTR", No)           \
  X(PutAt, "PUTAT", No)             \
  X(PutPlus, "PUTPLUS", No)         \
  X(PutNewLine, "PUTNEWLINE", No)   \
  X(PutEnd, "PUTEND", No)           \
  X(PutAll, "PUTALL", No)           \
  X(File, "FILE", No)               \
  X(DataIo, "DATAIO", No)           \
  X(Mod, "MOD", Yes)                \
  X(SumAdd, "SUMADD", Yes)

// Pairs of operations that the code generator fuses when one follows the other. The first of
// the two takes the fused operation; the second stays in place, so a jump to it runs it alone
// and the fused handler runs both and moves on past the pair. On any rare path (a missing
// operand, a fault, a missing base) the fused handler runs the pair one operation at a time.
#define QOR_FUSED_PAIRS(X)                                                                 \
  X(Add, Add) X(Add, Sub) X(Add, Mul) X(Add, Div) X(Sub, Add) X(Sub, Sub) X(Sub, Mul)        \
  X(Sub, Div) X(Mul, Add) X(Mul, Sub) X(Mul, Mul) X(Mul, Div) X(Div, Add) X(Div, Sub)        \
  X(Div, Mul) X(Div, Div) X(Mod, Add) X(Mod, Div) X(Div, Log) X(Sqrt, Mul) X(Exp, Mul)       \
  X(NormCdf, Mul) X(Mul, Neg) X(Neg, Mul) X(Log, Add) X(Add, Mov) X(Sub, Mov) X(Mul, Mov)    \
  X(Div, Mov) X(Add, StoreX) X(Sub, StoreX) X(Mul, StoreX) X(Div, StoreX) X(LoadX, LoadX)   \
  X(LoadX, Mul) X(LoadX, Add) X(LoadX, Sub) X(LoadX, Div) X(Add, Loop) X(Lt, Jf) X(Le, Jf)   \
  X(Gt, Jf) X(Ge, Jf) X(Eq, Jf) X(Ne, Jf) X(Lt, Jt) X(Le, Jt) X(Gt, Jt) X(Ge, Jt) X(Eq, Jt)  \
  X(Ne, Jt) X(Mov, Mov)

enum class Op : std::uint16_t {
#define QOR_BASE_OP(name, text, batch) name,
  QOR_BASE_OPS(QOR_BASE_OP)
#undef QOR_BASE_OP
#define QOR_FUSED_OP(first, second) first##_##second,
  QOR_FUSED_PAIRS(QOR_FUSED_OP)
#undef QOR_FUSED_OP
  Native,  // in CodeUnit::run_code only: runs CodeUnit::native[flags]
  Count_
};

// The first operation of a fused pair (an operation that is not fused is its own).
Op base_op(Op op);

// a, b, c, d are register numbers, offsets, targets or table indices, as each op says.
struct Instr {
  Op op;
  std::uint16_t flags;
  std::int32_t a, b, c, d;
};

// The addresses control may go to after the operation at pc: the next one, a jump's target,
// LINK's routine and its return place (none: the run ends there).
std::vector<int> successors(const Instr& in, int pc);

struct Place {
  int line = 0, column = 0;
};

// One PUT value's layout: list, named (x=), formatted or column output.
struct PutSpec {
  enum Mode : std::uint8_t { List, Named, Formatted, Column } mode = List;
  int format = -1;    // index in Program::formats, -1 none
  int name = -1;      // index in Program::strings of "NAME=" for named output
  int col_from = 0, col_to = 0;
};

struct CallArg {
  bool is_char = false;
  int reg = 0;          // numeric register or string register of the value
  // Subroutine OUTARGS: where the callee's parameter value goes back (var cell or char area).
  int out_kind = 0;     // 0 none, 1 numeric cell, 2 char area, 3 numeric external, 4 array elem
                        // (5 array held outside, 6 numeric array of the program: installed calls;
                        // 7 the resizable array that DYNAMIC_ARRAY resizes)
  int out_cell = 0, out_len = 0, out_aux = 0;
};

// Library calls with at most this many arguments, all numeric, and a numeric result run
// through Op::CallN (no character arguments or result to prepare).
constexpr int kMaxDirectArgs = 8;

struct CallSite {
  int function = 0;     // library function index, or unit index for user functions
  bool dest_char = false;
  int dest = 0;
  std::vector<CallArg> args;
};

struct InSet {
  std::vector<double> lo, hi;      // numeric values and ranges
  std::vector<std::string> texts;  // character values
};

struct ArrayInfo {
  std::string name;
  bool is_char = false;
  int length = 8;
  std::vector<int> lower, extent;  // per dimension
  std::vector<int> cells;          // numeric cell or char-area offset of every element
  // Numeric elements held outside the frame: 'm' contiguous doubles at the base of slot
  // external_slot, 'a' one slot per element (slots external_slot ...), no cells.
  char external_kind = 0;
  int external_slot = -1;
  int external_count = 0;
  // A temporary array of a FUNCTION or SUBROUTINE that DYNAMIC_ARRAY resizes (external_kind
  // 'd'): its elements live in the running activation (Activation::resizable[resizable]),
  // each dimension's current extent in a numeric register of the unit (extent_cells), and
  // every call starts it again from its declared extents and initial values.
  int resizable = -1;
  std::vector<int> extent_cells;
  std::vector<double> initial;
};

struct Symbol {
  std::string name;     // upper case
  std::string display;  // as first written
  bool is_char = false;
  int cell = 0;          // numeric register, or offset in the character area
  int length = 8;
  bool retained = false, automatic = false, dropped = false, kept = false;
  bool temporary = false;  // element of a _TEMPORARY_ array (not a variable of the step)
  int external_slot = -1, external_offset = 0;
  FormatSpec format, informat;
  std::string label;
};

// A straight run of numeric operations compiled to machine code: run(R, B) runs the
// operations [pc of its head, end) on the registers R and the bases B of external storage, and
// returns -1, or the address of the operation whose rare path is needed (the operations before
// it ran; it did not), where the VM goes on with the operation's own handler.
using NativeRun = int (*)(double* registers, char* const* bases);
// A run that finishes the program, looped over consecutive states: loop(R, B, &states) runs
// the run for state `next` and each later one below `count`; after each state the base of
// every slot the run reaches moves on by the slot's step (bytes, step[slot], one per external
// slot). It returns -1 when every state is done, or the operation handed back for state
// `next`, whose bases are then that state's.
struct NativeStates {
  long next = 0;
  long count = 0;
  const long* step = nullptr;
};
using NativeLoop = int (*)(double* registers, char** bases, NativeStates* states);
struct NativeBlock {
  NativeRun run = nullptr;
  NativeLoop loop = nullptr;  // the run over states (runs that finish the program only)
  int end = 0;
  // The program's own unit only: the operation at `end` ends the run (HALT, or RETURN with no
  // LINK pending), so a run entered at the head with no LINK pending is done when the machine
  // code hands nothing back.
  bool finishes = false;
};

struct CodeUnit {
  std::string name;
  std::vector<Instr> code;
  // What the scalar VM runs when runs of the unit have machine code (empty otherwise): the
  // code with Op::Native at the head of every run.
  std::vector<Instr> run_code;
  std::vector<NativeBlock> native;
  std::vector<Place> places;    // the source place of every instruction
  std::vector<double> num_init; // initial numeric registers (missing, retained values, constants)
  std::vector<char> chr_init;   // initial character area (blanks and retained values)
  int str_regs = 0;
  // User functions: parameters (cell or char offset), the OUTARGS flags, the result type.
  std::vector<int> param_cells;
  std::vector<char> param_char;
  std::vector<int> param_len;
  std::vector<char> param_out;
  bool is_subroutine = false, returns_char = false;
  int return_length = 0;
  // The unit's resizable arrays (Program::arrays indexes, in the order of their storage).
  std::vector<int> resizable_arrays;
};

struct LabelEntry {
  std::string name;
  int pc = 0;
};

// A function installed into one compile session by its host (compile-time check and run-time
// routine supplied from outside the library). Calls reach it through Op::Call with
// kInstalledCall in the flags; the VM hands each argument as an address and a length.
constexpr std::uint16_t kInstalledCall = 1;
// With kInstalledCall: DYNAMIC_ARRAY, which the VM runs itself on the calling activation (its
// first argument has out_kind 7, the array; the others are the new extents).
constexpr std::uint16_t kResizeArray = 2;
// AIdx of a resizable array: the dimension's extent is the register extent_cells[d].
constexpr std::uint16_t kResizableIndex = 1;
struct InstalledArg {
  bool is_char = false;
  bool is_name = false;   // a variable: writes through addr reach the variable
  int array = -1;         // an array bound outside the program (Program::arrays index)
  char* addr = nullptr;   // double for numbers, characters for text
  int length = 8;
  bool elements = false;  // a numeric array of the program: addr holds `length` doubles (a copy)
};
class Frame;
struct InstalledFunction;
using InstalledRunner = int (*)(Frame& frame, const InstalledFunction& fn, InstalledArg* args,
                                int n, InstalledArg& result);
struct InstalledFunction {
  std::string name;                 // upper case
  int nargs = 0;                    // 0: counted by the host's check
  std::string arg_types;            // 'n' or 'c' per declared argument
  std::vector<std::uint8_t> arg_attr;  // 0x20 by reference, 0x08 array
  int result = 2;                   // 1 none (CALL), 2 numeric, 3 character
  int result_length = 8;
  InstalledRunner run = nullptr;
  void* host = nullptr;             // the host's record of the function
};

struct Program {
  std::vector<CodeUnit> units;          // units[0] is the program itself
  std::vector<Symbol> symbols;          // variables of the program (unit 0), in PDV order
  std::vector<ArrayInfo> arrays;
  std::vector<std::string> strings;     // character constant pool
  std::vector<FormatSpec> formats;
  std::vector<PutSpec> puts;
  std::vector<CallSite> calls;
  std::vector<InSet> in_sets;
  std::vector<LabelEntry> labels;       // statement labels of unit 0 with their addresses
  std::vector<std::shared_ptr<const DataStmt>> data_statements;  // DATA step input/output
  int external_slots = 0;
  int n_symbol = -1, error_symbol = -1; // _N_ and _ERROR_ registers
  std::vector<InstalledFunction> installed;  // functions installed by the compile session's host
  std::shared_ptr<void> native_memory;  // the machine code of the units' native runs

  int find_symbol(const std::string& upper_name) const;
  int find_label(const std::string& upper_name) const;
  // The name of the variable or array held at external slot `slot` (a member of a structure
  // at `offset` in it); null when none is.
  const char* external_name(int slot, long offset) const;
};

}  // namespace qor::platform::language
