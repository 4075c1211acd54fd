// Access rights of environments and their objects: the nine-bit access code SECCODE of a
// security block (owner, group and everybody may read, write and execute), the check of one
// request with the guest flag and the block's cache, and the saved SECURITIES sublist.
#pragma once

#include "engine/environment_routines.h"
#include "records/properties.h"
#include "host/lists.h"

namespace qor {

struct RSKCON;
struct RSKENV;

// SECCODE bits. Without kSecCodesSet every request is granted. The group bits are a request
// shifted left by 3, the owner bits by 6.
constexpr int kSecCodesSet = 0x200;
constexpr int kSecReadSelf = 0x100, kSecWriteSelf = 0x80, kSecExecSelf = 0x40;
constexpr int kSecReadGroup = 0x20, kSecWriteGroup = 0x10, kSecExecGroup = 0x08;
constexpr int kSecReadAll = 0x04, kSecWriteAll = 0x02, kSecExecAll = 0x01;
constexpr int kSecEverything = 0x1FF;

// Modes of rsssec.
constexpr int kSecCheckEnvironment = 1;  // the environment's own block (entry INHERIT)
constexpr int kSecCheckBlock = 2;        // the given block
constexpr int kSecCheckEnvFirst = 3;     // the environment, then the block
constexpr int kSecCheckBlockFirst = 4;   // the block, then the environment

// One request against one block: 1 granted, 0 denied.
[[nodiscard]] int get_access_right(RSKCON* con, RSKSEC* security, int request, RSKENV* env,
                                   const char* name, int length, int kind);
// Reads owner, group and SECCODE of the named entry (of the kind's entry type) of env's
// catalog into the block; 0, or 1 when the entry cannot be read (the block stays unloaded).
[[nodiscard]] int load_sec_info(RSKSEC* security, RSKENV* env, const char* name, int length,
                                int kind);

// The owner part of the block from the list's SECURITIES sublist (blank owner and group and
// SECCODE 0 when it has none); the block is then loaded. 0.
int rsssecr(RSKSEC* security, const SLIST* list);
// Writes the SECURITIES sublist of the list (emptied, or made in pool and appended) when the
// block has an owner and its codes are set; 0, or 1 when it cannot be written.
[[nodiscard]] int rsssecg(RSKSEC* security, SLIST* list, SLPOOL* pool);
// Sets the block's SECCODE; a block without an owner first takes the session's default
// security. 0.
int rsssecd(RSKCON* con, RSKSEC* security, int seccode);
// Sets the block's rights from the nine numeric items READ_SELF .. EXEC_ALL of list (a missing
// item grants), allowed to the owner or when write is granted on the block; 0, or -1 when not
// allowed (nothing changes). reserved is not read.
[[nodiscard]] int rsssecs(RSKCON* con, RSKSEC* security, RSKENV* env, const char* name, int length,
                          int kind, int reserved, const SLIST* list);

}  // namespace qor
