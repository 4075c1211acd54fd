// The method statements METHOD, ENDMETHOD, BEGINBLOCK, ENDBLOCK and RUNMETHOD on a host compile
// context: the method-statement session with its method and block records, the parser
// callbacks that turn the statements into labels, RETURN and LINK, symbol declaration, error
// context, and methods stored in method libraries (member type RISK24, list GENTRANS).
#pragma once
#include <cstdint>

#include "engine/methods.h"
#include "records/rskcmp.h"
#include "host/compiler.h"
#include "host/pool.h"

namespace qor {

struct RSKCON;
struct RSKCMP;
struct SLPOOL;

constexpr int kMethodNameMax = 32;
constexpr int kMethodLibraryMax = 64;
constexpr int kMethodRefill = 5;  // method and block records are carved five at a time
constexpr char kKindNone = 'N';

// Semantic actions of the method grammar and their sub-actions.
constexpr int kActionMethod = 74;
constexpr int kActionBlock = 75;
constexpr int kSubMethod = 0, kSubEndMethod = 1, kSubDescription = 2, kSubKind = 3,
              kSubRunMethod = 4, kSubSkipGoto = 100, kSubSkipLabel = 101;
constexpr int kSubBeginBlock = 0, kSubEndBlock = 1;
constexpr int kRunMethodName = -1;  // RUNMETHOD's value with the method's name
constexpr int kRunMethodEnd = 100;  // RUNMETHOD's value at the end of the statement

// Error words of the compile context.
constexpr int kErrorStatement = 3000;
constexpr int kErrorMemory = 1016;

// One block of a method: labels "xBBLx<2j>" and "xBBLx<2j+1>" (j counts the session's
// blocks).
struct MethodBlock {
  MethodBlock* next;
  char start_label[20];
  char end_label[20];
  std::int32_t type;  // kBlockInit ... kBlockTerm
  unsigned char defined_here;
  std::int32_t start_statement;
  std::int32_t end_statement;
};

// One method of a compilation: labels "xLBLx<2k>" and "xLBLx<2k+1>".
struct MethodRecord {
  MethodRecord* next;
  char name[kMethodNameMax + 1];
  std::int32_t name_length;
  char member[kMethodNameMax + 1];  // the library member (catalog entry) that stores it
  std::int32_t member_length;
  char description[kMethodDescriptionMax + 1];
  std::int32_t description_length;
  char kind;  // I T P J V R S M, or kKindNone
  char start_label[20];
  char end_label[20];
  std::int32_t start_statement;
  std::int32_t end_statement;
  unsigned char referenced;             // a RUNMETHOD statement names it
  unsigned char complete;               // ENDMETHOD was taken
  unsigned char defined_here;           // a METHOD statement of this compilation defines it
  char library[kMethodLibraryMax + 1];  // the library text it was found under
  std::int32_t library_length;
  MethodBlock* blocks_head;
  MethodBlock* blocks_tail;
  unsigned char block_bits;    // 0x80 >> type for every block type it has
  unsigned char provisional;   // it uses a variable of provisional compiled shape
  unsigned char program_flag;  // the program flag its stored program carried
  // A method read from its library: the stored source, pushed once before the program ends.
  char* stored_source;
  std::int32_t stored_length;
  unsigned char loaded;
};

// The method-statement session of one host compile context.
struct MethodSession {
  CMPSESS* context;
  unsigned char own_context;
  QORPOOL* pool;
  unsigned char own_pool;
  RSKCON* con;  // set when the session compiles for a run
  unsigned char run_mode;
  CMPSACTCB custom;       // semantic actions other than 74 and 75
  CMPDECLCB declaration;  // symbol declaration
  void* output;
  long caller_word;
  MethodRecord* methods_head;
  MethodRecord* methods_tail;
  std::int32_t method_count;
  void* method_free;
  MethodRecord* current;  // the method between METHOD and ENDMETHOD
  unsigned char method_open;
  std::int32_t block_count;
  void* block_free;
  MethodBlock* current_block;
  unsigned char block_open;
  std::int32_t skip_count;
  MethodRecord* run_target;  // the method of the RUNMETHOD statement being read
  MethodBlock* run_block;
  MethodRecord* loading;  // the library method whose stored source is being pushed
  char phase;             // program phase letter
  double action_number;   // the value of _RSKACT_ while the program runs
  RSKCMP* compiler;
  SLPOOL* lists;  // named-list pool, made on first use
  // The method libraries to register (handle_liblist) and the library methods are stored in.
  const char* const* libraries;
  std::int32_t library_count;
  char output_library[8];
  // The catalog of the output library that receives stored methods; empty: RISK24.
  char output_catalog[kMethodNameMax + 1];
};

// Makes (or re-initialises) the session of a compile context; without a context it makes one
// and initialises the host parser. The session, or null after message 672/3000..3003.
MethodSession* rskcompi(CMPSESS* context, RSKCON* con, QORPOOL* pool, void* output,
                        CMPSACTCB custom, CMPDECLCB declaration, long caller_word);
// Ends the session of a context: its list pool, its own pool and context.
void rskcompe(CMPSESS* context);
// The session of a compile context, or null.
MethodSession* method_session(CMPSESS* context);
// 1 when the session has a complete method of that name.
int rskcompm(CMPSESS* context, const char* name, int length);
// The method grammar; and the semantic-action callback of its statements.
void* rskpars();
[[nodiscard]] int rskcust(CMPSACT* action);
// Adds the running action and method to an error of the compile session.
void cmpErrCallback(CMPERR* error, CMPSESS* context);
// At the end of a parse: a method left open is an error; pushes the library methods named by
// RUNMETHOD. 0.
int method_endcheck(CMPSESS* context);
// Pushes the stored source of every library method a RUNMETHOD names that this compilation
// does not define; 0, or 1 when one fails.
[[nodiscard]] int load_referenced_methods(MethodSession* session);
// Registers the methods stored in the session's method libraries.
void handle_liblist(CMPSESS* context);
// Reads a stored method's list (kind, description, blocks) and source; 0 or 1.
[[nodiscard]] int load_method(MethodSession* session, MethodRecord* method);
// Stores a method in the session's output library; 0 or the failing code.
[[nodiscard]] int write_method(CMPSESS* context, MethodRecord* method);
// Lists a method (name and kind, description, source lines) to the listing.
void list_method(CMPSESS* context, MethodRecord* method);
// The same lines handed one by one to `row` instead of the listing (the method listing table).
using MethodListingRow = void (*)(void* user, const char* text, int length);
void list_method(CMPSESS* context, MethodRecord* method, MethodListingRow row, void* user);
// A new method record of that name at the end of the session's methods, or null.
MethodRecord* create_method(MethodSession* session, const char* name, int length);
// A new block of a type at the end of a method's blocks, or null when memory is short.
MethodBlock* create_block(MethodSession* session, MethodRecord* method, int type);
// The method of that name (without regard to case), or null.
MethodRecord* find_method(MethodSession* session, const char* name, int length);

}  // namespace qor
