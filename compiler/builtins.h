// The engine's built-in functions of the method language: their installation into every
// compile session, the compile-time checks (argument forms, marks for the host, per-copy work
// records) and the run-time routines of _TRACE, _TRACECHECK, _ARRU and _RESET. The run-time
// routines of the others belong to the pricing engine.
#pragma once
#include <cstdint>

#include "host/compiler.h"

namespace qor {

struct RSKCON;
struct RSKCMP;
struct RSKVAR;
struct RSKACT;

// Built-in usage bits of the generation context.
constexpr std::uint16_t kUseRegisterFx = 0x0001, kUsePvCashflow = 0x0002, kUseCfVertices = 0x0008,
                        kUseSetDer = 0x0010, kUseNCashFlows = 0x0020, kUseCashflow = 0x0040,
                        kUseGetFxSpot = 0x4000, kUseCashflowOptional = 0x8000;

// Argument marks (first flag byte / fourth flag byte of a host symbol).
struct ArgumentMark {
  unsigned char first, fourth;
};
constexpr ArgumentMark kMarkRead{0x40, 0}, kMarkByName{0, 0x40}, kMarkWritten{0x02, 0x80},
    kMarkOutputArray{0xA0, 0x80}, kMarkCurve{0x22, 0x80}, kMarkNameArgument{0x60, 0x80},
    kMarkInfo{0x80, 0};
// The host's argument flag (third flag byte): the symbol is an argument of a FUNCTION or
// SUBROUTINE definition.
constexpr unsigned char kSymArgument = 0x01;

// Node flags of a method's reference-name list.
constexpr unsigned char kCurveCashflow = 0x40, kCurvePvCashflow = 0x02, kCurveRegisterFx = 0x01;

// The work record a check prepares for each program copy of a call of PMXELEM, RLAG,
// PV_CASHFLOW or REGISTER_FX; the run-time routine finds the calling copy's record in the
// call's site block (an array of one record per copy).
struct RSKLPARGH {
  RSKCON* con;
  std::int32_t code;  // 53 RLAG, PV_CASHFLOW, REGISTER_FX; PMXELEM 50, 51, 52
  void* object;       // the parameter matrix or the variable, when not a reference
  char name1[32];     // blank padded: the variable's name, or PMXELEM's row name
  char name2[32];     // PMXELEM's column name
  std::int32_t row_selector, column_selector;  // -1 all, -2 by name, -3 by number
  RSKVAR* variable;
  unsigned char is_reference;
  unsigned char result_argument;  // PMXELEM with one selector omitted: the result's flag
  // PMXELEM at run time: this copy's own vector of a row or column (from the session pool).
  double* vector;
  std::int32_t vector_length;
};
constexpr std::int32_t kSelectAll = -1, kSelectByName = -2, kSelectByNumber = -3;

// The work areas of a MAT_POWER or MAT_EXP call for one program copy (order x order doubles
// each), prepared while an action is generated.
struct MatrixWork {
  std::int32_t order;
  void* areas[3];
  std::int32_t held;  // run time: the order its own areas are sized for (0: none taken yet)
};

// A node of a method's reference-name list: an array reference a cash-flow or curve call
// names.
struct CurveName {
  CurveName* next;
  unsigned char flags;
  std::uint16_t length;
  char* text;
};

// The reference-name list of one method generated in the session, and whether the method
// uses named curves (PV_CASHFLOW and REGISTER_FX given a reference name).
struct MethodCurves {
  MethodCurves* next;
  void* method;
  CurveName* head;
  CurveName* tail;
  unsigned char named_curves;
};
// The list of a method (made when make is set and it has none); null.
MethodCurves* method_curves(RSKCMP* block, void* method, int make);

// Installs the engine's built-ins into a program; 0, or 1 after 598/3410.
[[nodiscard]] int install_builtins(RSKCMP* block, CMPPGM* program);

// ---- supporting routines of the checks ----

// Looks the engine variable up by the part of the name before the first "."; accepts a
// variable of the wanted kind given without "." or a reference variable of the wanted data
// type; 0, or 1 (598/3324 for PARAMETER, else 598/3321, unless quiet).
[[nodiscard]] int checkArg(RSKCON* con, const char* name, int length, int kind, int data_type,
                           RSKVAR** var, int* is_reference, int quiet);
// The argument must be a character literal naming an ARRAY reference variable; 0, or 1 after
// 598/3432.
[[nodiscard]] int checkRefArg(RSKCON* con, const CMPSYM* arg, const CMPCALL* call, int position);
// Makes the argument a matrix bound by address, one header per copy, with the curve mark;
// 0, or 1.
[[nodiscard]] int setup_curve(CMPPGM* program, CMPSYM* arg, RSKCON* con);
// 0..4 for INIT, INST_INIT, MAIN, INST_TERM, TERM (compared over the name's length), else 5.
int get_block(const char* name, int length);

// The number a running call passes in a numeric argument.
double number_argument(const CMPARG& arg);
// Sets a mark on an argument symbol (literals and temporaries included); a name the built-in
// takes is also marked as a built-in's argument for the method checks.
void mark(CMPSYM* arg, ArgumentMark m);
// An omitted argument: absent, or the empty literal the parser gives for f(a, , b).
bool omitted(const CMPSYM* arg);
// The run context of a check or run-time routine whose user data is the compiler block.
RSKCON* call_context(const CMPCALL* call);
// The compiler block of a call.
RSKCMP* call_block(const CMPCALL* call);
// A cleared RSKLPARGH record per copy, handed to the call's site; null after 598/2797.
RSKLPARGH* make_lpargh(CMPCALL* call);
// Adds a name to the reference-name list of the method being generated (once, without regard
// to case); 0, or 1 when memory is short (the out-of-memory flag is then set).
[[nodiscard]] int add_curve_name(RSKCMP* block, const char* name, int length, unsigned char flags);
// Makes a matrix result argument for a matrix built-in: a matrix symbol bound by address with
// a header per copy of dims dimensions; null after 598/2797 with the label.
CMPSYM* make_matrix_result(CMPCALL* call, CMPSYM* arg, int dims, const char* label);
// The variable a name argument names (the part before the first "."), or null.
RSKVAR* named_variable(RSKCON* con, const CMPSYM* arg);

// ---- checks ----
[[nodiscard]] int rskpme0(CMPCALL* call, CMPSYM** args, int n);
[[nodiscard]] int rsklgn0(CMPCALL* call, CMPSYM** args, int n);
[[nodiscard]] int rskref0(CMPCALL* call, CMPSYM** args, int n);
[[nodiscard]] int cshflw0(CMPCALL* call, CMPSYM** args, int n);
[[nodiscard]] int rskder0(CMPCALL* call, CMPSYM** args, int n);
[[nodiscard]] int rskpvcf0(CMPCALL* call, CMPSYM** args, int n);
[[nodiscard]] int rskregfx0(CMPCALL* call, CMPSYM** args, int n);
[[nodiscard]] int rskgetfx0(CMPCALL* call, CMPSYM** args, int n);
[[nodiscard]] int rskoutv0(CMPCALL* call, CMPSYM** args, int n);
// ANALYSIS_INFO and MLEVEL take any arguments: always 0.
int rskant0(CMPCALL* call, CMPSYM** args, int n);
int rskmlvl0(CMPCALL* call, CMPSYM** args, int n);
[[nodiscard]] int rskmpw0(CMPCALL* call, CMPSYM** args, int n);
[[nodiscard]] int rskmexp0(CMPCALL* call, CMPSYM** args, int n);

// ---- run-time routines of this subsystem ----
// The trace routines answer 0 always (the trace line is all they do).
int rsktrc(CMPCALL* call, CMPARGS* args, CMPPGM* program, void* pdv, void* second);
int rsktrcc(CMPCALL* call, CMPARGS* args, CMPPGM* program, void* pdv, void* second);
[[nodiscard]] int rskarru(CMPCALL* call, CMPARGS* args, CMPPGM* program, void* pdv, void* second);
[[nodiscard]] int rskrset(CMPCALL* call, CMPARGS* args, CMPPGM* program, void* pdv, void* second);

// Whether tracing applies to a run of a program copy: the traced worker (when one is selected
// and each worker has its own copy) and the TRACE state range.
bool trace_applies(RSKCON* con, const CMPPGM* program);
// Whether the TRACE statement selects an action's method: all methods, or the named ones.
bool method_traced(const RSKCON* con, const RSKACT* action);

// Sizes the save records of every _RESET slot for every program copy from the variables'
// current sizes, on the compiling task, so that no worker takes memory from the shared session
// pool; 0, or 1 after 598/2797.
[[nodiscard]] int size_reset_slots(RSKCMP* block);

}  // namespace qor
