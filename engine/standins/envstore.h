// Stand-in for the environment services of routine vector 383 that the engine calls: object
// registration and lookup in the catalogue tables, properties, access checks and their
// display, display texts of object kinds and access codes, the save of an instrument type as
// a named list, and a current environment WORK.TEMP___ whose catalog the engine's data set
// readers can open.
// Replaced by the environment store (vector 383, environment records, object catalog, access
// rights; then its object lists): the real records take over from the ones declared here and
// the store's routines take these names.
#pragma once
#include <cstdint>

#include "engine/names.h"
#include "engine/properties.h"

namespace qor {

struct RSKCON;
struct SLIST;
struct XLHANDLE;

// An open environment: its catalog (file, member name, library) and what the engine reads of it.
struct RSKENV {
  RSKENV* link;
  std::uint16_t file_capacity;
  std::uint16_t directory_length;  // of file: the library's directory with its '/'
  char* file;                      // the catalog's physical file name, NUL-terminated
  char file_buffer[1024];
  std::int16_t catalog_length;
  char catalog[32];  // the catalog's member name, blank padded
  char libref[8];    // blank padded
  std::int16_t key_length;
  char* key;  // LIBREF.CATALOG in upper case
  char key_buffer[41];
  XLHANDLE* library;  // the catalog while a reader holds it open (xlopen); null otherwise
  std::int16_t description_length;
  char description[256];
  std::int32_t inherit_count;
  void* inherit_first;
  void* inherit_last;
  std::int32_t inherit_names;
  RSKPNAME output_path;
  char output_libref[8];
  double recorded_time;
  RSKSEC security;
  char engine[8];
};

// Object entry: one named object of an open environment in its kind's catalogue table.
struct RSKOBJF {
  RSKOBJF* link;
  RSKNAME name;
  std::int32_t kind;
  RSKNAME entry_name;
  RSKENV* env;
  std::int32_t level;  // 1 current environment, 2 inherited, 3 inherited and redefined
  void* record;        // the engine record, null until defined or loaded
  PropertyRecord properties;
};

// Object kinds that the engine registers.
constexpr int kObjTimeGrid = 18;
constexpr int kObjStatisticsSet = 23;

// The catalogue position that holds objects of a kind, or -1 for a kind without a table.
int object_table_of_kind(int kind);

// Makes WORK.TEMP___ the current environment when there is none; 0, or 1 when WORK is not
// available.
int rssenvt(RSKCON* con);

// Registers an object being defined in the current environment: creates or replaces its
// entry in the kind's table and stamps its description. 0 with *entry set, or 1 after a message.
int rssofid(RSKCON* con, RSKOBJF** entry, const NameHead* name, const NameHead* description,
            int kind);
// The engine record of an entry (null for a null entry or one not loaded).
void* rssofiq(RSKCON* con, RSKOBJF* entry, int request);
// The registered report of that name in the report registry, or null.
void* rssrpt(RSKCON* con, const NameHead* name);
// Stores a copy of the description (at most 256 characters) and, when given, the stamp; 0, or
// 1 when memory runs out.
int rssptyd(RSKCON* con, PropertyRecord* properties, const NameHead* description,
            const PropertyStamp* stamp);
// 1 when the request is granted, 0 when refused. The stand-in grants every request.
int rsssec(RSKCON* con, RSKSEC* security, int request, RSKENV* env, const char* name, int length,
           int kind, int mode);
// Reports the owner, group and access code of an object: into list, or to the listing when
// list is null (the stand-in prints the owner). 0.
int rssseca(RSKCON* con, RSKSEC* security, RSKENV* env, const char* name, int length, int kind,
            int mode, SLIST* list);
// The display name of an object kind into buf (room for 40 bytes and a NUL); its length.
int rssobds(int kind, char* buf);
// The display text of a variable role or access code of the method language into buf; its
// length.
int rsstrnt(int code, char* buf, int room);
// Saves an instrument type into the current environment's catalog, which the caller holds open
// (RSKENV::library); 0, or 1 when it cannot be written.
int rssclsa(RSKCON* con, struct RSKCLS* type, int flags);

}  // namespace qor
