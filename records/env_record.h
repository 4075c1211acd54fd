// The environment record RSKENV of one open environment (its catalog file and name, libref,
// key, description, inherit list, output path, recorded time and security block), the inherit
// node that chains records into inherit lists, and the record and node pools of the run
// context. The services that open, create and release environments build on them.
#pragma once
#include <cstdint>

#include "records/names.h"
#include "records/properties.h"

namespace qor {

struct RSKCON;
struct XLHANDLE;
struct InheritNode;

constexpr int kEnvFileRoom = 1024;
constexpr int kEnvKeyRoom = 41;  // LIBREF.CATALOG with its NUL

struct RSKENV {
  RSKENV* link;  // next free record while in the pool
  std::uint16_t file_capacity;
  std::uint16_t directory_length;  // of file: the directory with its '/'
  char* file;                      // the catalog's physical file name, NUL-terminated
  char file_buffer[kEnvFileRoom];
  std::int16_t catalog_length;
  char catalog[32];  // the catalog's member name, blank padded
  char libref[8];    // blank padded
  std::int16_t key_length;
  char* key;  // LIBREF.CATALOG in upper case
  char key_buffer[kEnvKeyRoom];
  XLHANDLE* library;  // the catalog while a listing holds it open; null otherwise
  std::int16_t description_length;
  char description[256];
  std::int32_t inherit_count;  // records whose inherit lists hold this one
  InheritNode* inherit_first;  // the environments this one inherits from, in INHERIT order
  InheritNode* inherit_last;
  std::int32_t inherit_names;  // names in the INHERIT item when the list was last built
  RSKPNAME output_path;        // ends with '/'
  char output_libref[8];       // blank when none is assigned
  double recorded_time;        // host date-time of the catalog file when opened or saved
  // The catalog file as this process last opened or saved it: its file serial number and its
  // modification time in nanoseconds; both 0 when it did not exist. A save replaces the file,
  // so another process's save shows as a change of either.
  std::uint64_t recorded_serial;
  std::int64_t recorded_mtime_ns;
  RSKSEC security;
  char engine[8];  // the library engine, blank padded
};

// A node of an inherit list and of the flattened inherit list of the run context.
struct InheritNode {
  InheritNode* next;
  InheritNode* previous;
  RSKENV* env;
};

// Takes a cleared record from the run context's pool (refilled ten at a time from the
// environment pool); null after 598/2797 (once) when memory runs out.
RSKENV* take_env_record(RSKCON* con);
// Clears a record and puts it back at the head of the pool.
void give_env_record(RSKCON* con, RSKENV* env);
// Appends a node for env to the list (first, last); 0, or 1 after 598/2797 (once).
[[nodiscard]] int append_inherit_node(RSKCON* con, InheritNode** first, InheritNode** last,
                                      RSKENV* env);
// Returns every node of a list to the node pool and empties the list.
void free_inherit_nodes(RSKCON* con, InheritNode** first, InheritNode** last);

}  // namespace qor
