// The frame manager (routine vector 63, appendage QORFM): its common context, which serves
// as the list pool of the engine, and its stored-program loader. The platform provides the
// appendage itself; the named lists service attaches its list pool to the common context.
#pragma once
#include <cstdint>

namespace qor {

constexpr std::uint32_t kFrameManagerKey = 0x3003F;  // level 3, routine vector 63
constexpr int kFrameManagerCallbacks = 69;

// The common context of the frame manager. Its address is the list-pool handle.
struct FMCOM {
  const void* pool_name;     // the counted name given to dpdinit (such as "RADA")
  long list_slots;           // list slots of the loaded program (1279 for the engine)
  int initialised;           // dpdinit ran
  void* lists;               // the named-lists service's pool, attached by that service
  void* callbacks[kFrameManagerCallbacks];  // host routines the frame manager calls back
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
