// The frame manager (routine vector 63, appendage QORFM): its common context, which serves
// as the list pool of the engine, and its stored-program loader. The platform provides the
// appendage itself; the named lists service attaches its list pool to the common context.
#pragma once
#include <cstdint>

namespace qor {

constexpr std::uint32_t kFrameManagerKey = 0x3003F;  // level 3, routine vector 63
constexpr int kFrameManagerCallbacks = 69;

constexpr unsigned kFmReadOnly = 0x800;  // the catalog of the running editor is read-only
constexpr int kFmMessageLength = 200;

// The command that fmio delivered last: a host command code, or -1 with the word as typed.
struct FMCMD {
  int code;
  char word[33];        // upper case, NUL-terminated
  char operands[256];   // the rest of the command line, NUL-terminated
  int position;         // where xncnxcm stands in operands
};

// Print settings that fmpopt fills and abprtop changes.
struct FMPRINT {
  int append;           // 1: append to the print file, 0: replace it
  char object[33];      // entry to print (empty: the editor's own)
  char type[9];         // its entry type (blank: SOURCE)
  char file[256];       // the print file's path (empty: <catalog entry>.prt in WORK)
};

// The common context of the frame manager. Its address is the list-pool handle.
struct FMCOM {
  const void* pool_name;     // the counted name given to dpdinit (such as "RADA")
  long list_slots;           // list slots of the loaded program (1279 for the engine)
  int initialised;           // dpdinit ran
  void* lists;               // the named-lists service's pool, attached by that service
  void* callbacks[kFrameManagerCallbacks];  // host routines the frame manager calls back
  // The screen services' part of the context (platform/screen): who runs, the command that
  // fmio delivered last, the message line a window shows, the print settings and the texts
  // that afcache hands out.
  char identity[8];          // the running frame's identity, blank-padded
  unsigned flags;            // kFmReadOnly and others
  char message[kFmMessageLength + 1];  // the message line, NUL-terminated
  FMCMD command;
  FMPRINT print;
  char name_cache[2][33];    // afcache texts 3 (entry name) and 121 (entry type); empty: not yet
  short record_setting;      // the text editor's 16-bit record setting (0: the host's default)
};

// A host routine by routine vector and slot; a vector of 0 marks an empty slot.
struct FMSLOT {
  short vector;
  short slot;
};

// Host side (vector 63 and the conversion routines).
FMCOM* fmcomgt();
// Converts n (vector, slot) pairs into routine addresses (0 where the host has none).
std::uint32_t virv2g(const FMSLOT* table, void** vector_out, int n, void* task, void* pidb);
void* vir2g(FMSLOT routine);

// Module side: installs the frame manager, initialises its loader, registers the callback
// table and loads a stored program; the status of the last host call.
std::uint32_t fminit(const char* a1, const char* a2, long a3, long a4, long a5, long a6, long a7,
                     const void* a8, long a9, long a10);
// Builds the callback table into the common context; 0 or the host's error code.
std::uint32_t fmgfun();
// The callback table in slot order, as (host vector, slot) pairs.
extern const FMSLOT kFrameManagerCallbackTable[kFrameManagerCallbacks];

}  // namespace qor
