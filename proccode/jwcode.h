// Procedure JWCODE: reads a stored environment and writes, into a text file, the procedure
// RADA and COMPILE steps that recreate it. The step (qorgencd) parses its statements with the
// grammar jwcodeg, checks the options and runs the writer driver jwsrc; jwmkdata writes the
// definition data sets that the written program reads back.
#pragma once
#include <cstdint>

#include "host/procparse.h"

namespace qor {

struct RSKCON;

// A text argument of the writer: a 16-bit length and the characters (NUL-terminated when
// the pointer is set).
struct JwText {
  std::int16_t length = 0;
  const char* text = nullptr;
};

// Option slots of the JWCODE statements.
constexpr int kJwEnvironment = 1;  // ENVIRONMENT OPEN=
constexpr int kJwOut = 2;          // LIST OUT=
constexpr int kJwNewEnv = 3;       // NEWENV=
constexpr int kJwSlot4 = 4;        // no keyword: always empty
constexpr int kJwArrays = 5;
constexpr int kJwCategories = 6;
constexpr int kJwRefs = 7;
constexpr int kJwTypes = 8;
constexpr int kJwVariables = 9;
constexpr int kJwSlots = 9;
// Statement flags of LIST.
constexpr int kJwFlagDump = 1;     // 0x40 of the flag byte
constexpr int kJwFlagInclude = 2;  // 0x20

// Exit codes of the step.
constexpr int kJwExitParse = 3000;       // a parse error, or no statement
constexpr int kJwExitFailed = 1;         // nothing written, or the program is not complete
constexpr int kJwExitNoEngine = 9999;    // the engine appendage cannot be loaded

// The entry of module qorgencd: runs the current step and leaves it with xexit.
[[noreturn]] void qorgencd();

// The grammar of a JWCODE step: PROC JWCODE, ENVIRONMENT and LIST. Never null.
const PSGRAMMAR* jwcodeg();

// What the statements of a step ask for: the last value of each slot and the two flags.
struct JwRequest {
  JwText slot[kJwSlots + 1];  // [1] .. [9]
  bool dump = false;
  bool include = false;
  int empty_slot = 0;  // the slot given with an empty value (reported), 0 when none
};
// Collects the statements' options; an option given with an empty value is reported with
// 670/(3000 + slot) and the rest of that statement is not looked at.
JwRequest jwcollect(const RSKSTMT* statements);

// The 0-based offset of the first byte of buf that differs from value; -1 when length is 0
// or every byte equals value.
int vzsnbl(const char* buf, int length, int value);

// The writer driver: opens environment env and writes the program that recreates it into
// the file out (written beside it and renamed into place at the end). 0 written, 1 a write
// or a statement writer failed, 2 the environment was not found or the output not opened.
[[nodiscard]] int jwsrc(RSKCON* con, JwText env, JwText out, JwText newenv, JwText slot4,
                        JwText arrays, JwText categories, JwText refs, JwText types,
                        JwText variables, bool dump, bool include);

// Data-set mode: opens env and runs WRITECATEGORIES, WRITEVARS, WRITEREFS, WRITETYPES and
// WRITEARRAYS (in this order) for the data sets given. The largest result, 0 when none ran.
[[nodiscard]] int jwmkdata(RSKCON* con, JwText env, JwText outpath, JwText arrays,
                           JwText categories, JwText refs, JwText types, JwText variables);

}  // namespace qor
