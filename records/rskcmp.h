// The run context's compiler block RSKCMP and the compile session it drives on the host
// compiler (routine vector 139): opening or reusing a session, pushing statements, finishing
// and compiling, program copies, action slots, function libraries and symbol lookups.
#pragma once
#include <cstddef>
#include <cstdint>

#include "records/run_structures.h"
#include "host/compiler.h"
#include "host/pool.h"

namespace qor {

struct RSKCON;
struct RSKACT;
struct NameHead;
struct MethodSession;
struct MethodCurves;
struct CashflowSymbols;

// Session states.
constexpr unsigned char kCmpNothing = 0;   // nothing pushed since the session opened
constexpr unsigned char kCmpPushed = 1;    // statements pushed
constexpr unsigned char kCmpCompiled = 2;  // compiled
constexpr unsigned char kCmpFailed = 255;  // the compile failed

// Session modes: procedure COMPILE's session and an engine session.
constexpr unsigned char kCmpModeCompile = 1;
constexpr unsigned char kCmpModeEngine = 2;

// Capture modes of rskpush: none, capture the parser's messages, capture and report failures.
constexpr int kCaptureNone = 0;
constexpr int kCaptureMessages = 1;
constexpr int kCaptureReport = 2;

constexpr int kCmpMessageCapacity = 2048;
constexpr int kCmpErrorCapacity = 1024;
constexpr std::size_t kCmpPoolSize = 16384;

// The names of the block kinds INIT, INST_INIT, MAIN, INST_TERM and TERM, in kind order.
extern const char kBlockKindNames[5][10];

// One save record of an action slot: a buffer the action restores between runs.
struct ActionSave {
  void* buffer;
  std::int32_t size;
  std::int32_t capacity;
  unsigned char restored;
};

// An action slot: what the action built-ins (_RESET, _DGVAL, _LINTRANS, _ARRU) keep per
// program copy of one generated call.
struct ActionSlot {
  RSKCON* con;
  RSKACT* action;
  void* variable;             // the engine variable (RSKVAR) that _ARRU updates
  CMPSYM* array;              // its resolved array symbol
  double stamp;               // the state stamp the symbol was resolved in
  std::int32_t line, column;  // the compiled call
  ActionSave* saves;          // _RESET: one save record per variable it restores
  std::int32_t save_count;
  unsigned char trace;
  void* target;  // _ARRU of a reference variable: the array it refers to (RSKVAR) at stamp
};

// Built-in usage bits of GenerationContext::builtin_flags, set by the built-ins' compile-time
// checks: CF_VERTICES, SET_DER, N_CASH_FLOWS and CASHFLOW belong to price methods.
constexpr std::uint16_t kUsesRegisterFx = 0x0001, kUsesPvCashflow = 0x0002,
                        kUsesCfVertices = 0x0008, kUsesSetDer = 0x0010, kUsesNCashFlows = 0x0020,
                        kUsesCashflow = 0x0040, kUsesGetFxSpot = 0x4000,
                        kUsesCashflowOptional = 0x8000;  // a cash-flow call's optional number

// Set by the action generator while it pushes an action; cleared when a session is reused.
struct GenerationContext {
  RSKACT* action;
  void* method;  // the method being generated (RSKTRN)
  std::int32_t in_action;
  char group;                   // 'S' counterparty, 'M' mitigation, 'P' pricing, 'J' project,
                                // 'V' post-var, 'R' post-price methods
  char method_kind;             // the kind letter of the current method
  std::uint16_t builtin_flags;  // built-in usage bits (0x0008 CF_VERTICES, 0x0010 SET_DER, ...)
  std::int32_t layout;          // structure-layout flag
  void* owner;                  // the instrument type (RSKCLS) whose action is generated, or null
};

// The method-parse area: cleared at each parse start.
struct MethodParse {
  void* method;
  char kind;
  std::int32_t flags;
};

// A node of a program's dynamic-storage list: the node and its buffer come from the task
// allocator; reusing a session releases them.
struct DynamicStorage {
  DynamicStorage* next;
  void* buffer;
  std::size_t size;
};

// The compiler block. One per run context, zeroed, kept for the context's whole life. Storage
// of a compiled program is bound through structures (base + offset); the data-vector binding
// of the host is not used, so the block has no data-vector tables.
struct RSKCMP {
  RSKCON* owner;
  unsigned char open;   // 1 while a compile session exists
  unsigned char state;  // kCmpNothing ... kCmpFailed
  CMPSESS session;      // the host's session parameters; session.program is copy 0
  QORPOOL* pool;        // the session pool: every per-session allocation
  std::int32_t memory_used;
  // Block labels: the action of block label number k at entry k - 1.
  RSKACT** blocks;
  std::int32_t block_count;
  std::int32_t block_capacity;
  // Per program copy: jump table, active list and active count.
  std::int32_t** jump_tables;
  std::int32_t** active_lists;
  std::int32_t* active_counts;
  unsigned char echo;
  std::int32_t end_argument;
  CMPTEXT messages;  // the parser's messages for the last statement
  char message_text[kCmpMessageCapacity];
  CMPTEXT errors;  // the parser's error text for the last statement
  char error_text[kCmpErrorCapacity];
  unsigned char statement_failed;
  ActionSlot* slots;
  std::int32_t slots_used;
  std::int32_t slots_allocated;
  GenerationContext generation;
  MethodParse parse;
  unsigned char mode;
  std::int32_t statement_number;
  void* score_models;      // the score models of RUN_SCORE
  MethodSession* methods;  // the method-statement session of the compile context
  // The run structures of the session (kept with the block: they live as long as the
  // session, and rskcmpf forgets them at every open and end).
  RunStructures structures;
  // The reference-name lists of the methods generated in the session (built-in checks).
  MethodCurves* curves;
  // The cash-flow symbols the session's methods name (made on first use).
  CashflowSymbols* cashflows;
  // Per program copy from copy 1 on: the copy's own area of the run's instrument variables
  // (instvar_current of `instrument_base`, instrument_size bytes), over which its symbols of
  // those variables are linked, so that each copy may price an instrument of its own. Null
  // until the first such symbol is linked; the copies are then filled before they price.
  unsigned char** instrument_areas;
  std::int32_t instrument_copies;
  std::int32_t instrument_size;
  unsigned char* instrument_base;
};

// Allocates the zeroed block and installs the host compiler appendage; a failed install is
// reported (the block is still made: opening a session then fails).
RSKCMP* rskxcmp();
// Opens (or, with fresh 0, reuses) the run context's compile session; 0, or 1.
[[nodiscard]] int rskicmp(int echo, int end_argument, RSKCON* con, int fresh);
// Procedure COMPILE's set-up on its own compiler handle (given nonzero) or a fresh session;
// 0, 1 or 3.
[[nodiscard]] int rskcmp0(RSKCON* con, CMPPGM* handle, int given, int library_count,
                          CMPTEXT** libraries);
// Ends the session: releases the pool and the host session and zeroes the block.
void rskecmp(RSKCON* con);
// Pushes one statement; the host parser's result (above 0 on failure).
[[nodiscard]] int rskpush(RSKCMP* block, const char* text, int parser_argument, int capture);
// Finishes and compiles the session; 0, or 1.
[[nodiscard]] int rskgcmp(RSKCON* con);
// Ends the session's source: the library methods named by RUNMETHOD, the common return label
// and the jump tables, and the end marker; 0, or 1 (the session is then failed).
[[nodiscard]] int end_program_source(RSKCMP* block);
// Compiles one program copy after the source ended; 0, or 1.
[[nodiscard]] int generate_code(RSKCMP* block, int copy);
// Reserves one action slot per program copy; the first index, or -1.
[[nodiscard]] int rskaref(RSKCMP* block);
// Program copy i of the session (copy 0 unless the run gives each worker its own).
CMPPGM* rskcmpg(RSKCON* con, int copy);
// The number of program copies: the run's worker count, at least 1.
int rskcmp_copies(RSKCON* con);
// The copies that are distinct programs: the worker count with a program per worker, else 1;
// and the distinct copy a copy number stands for (itself, or 0 without a program per worker).
// Tables and symbols kept per copy are kept per distinct copy. Both are values.
int program_copies(RSKCON* con);
int program_copy(RSKCON* con, int copy);
// Bytes the compiled program uses; 0 without a compiler block.
long rskmcmp(RSKCON* con);
// Sets a session option; the host's result.
[[nodiscard]] int rskocmp(RSKCMP* block, int option, int value);
// Builds the function-library descriptors of the run context in pool; 0, or 1.
[[nodiscard]] int rskxcmp_liblist(RSKCON* con, QORPOOL* pool, std::int32_t* memory_count);

// Symbol lookups of post-processing set-up in copy 0. lookup_sym: the data address of a
// numeric symbol (also into *address), else the symbol or null. lookup_array: the address of
// element "name[index]" (counted from 1) of an array, matrix or variable, or null.
void* lookup_sym(RSKCON* con, const char* name, int length, const char* qualifier, void** address);
void lookup_array(RSKCON* con, const NameHead* element, void** address);

// Cleared bytes from the session pool, counted in the block's memory; null after 598/2797 with
// the label (once: the run context's out-of-memory flag is then set).
void* take_session_memory(RSKCMP* block, std::size_t size, const char* label);
// Equal names without regard to case.
bool same_name(const char* a, int a_length, const char* b, int b_length);

// Grows a block from pool to new_size bytes (new bytes zeroed), copying old_size bytes and
// freeing the old block; null when the pool has no room (the old block stays).
void* grow_pool_block(QORPOOL* pool, void* old, std::size_t old_size, std::size_t new_size);

// Symbol declaration of the compile session (the method compiler's).
CMPSYM* rskcmpd(const char* name, int length, char cls, char type, CMPSESS* context);

}  // namespace qor
