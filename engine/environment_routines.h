// The environment store's routines (routine vector 383) that floors below it call: declared
// here and defined by the environment store, whose headers include this one. Below the store
// they are reached through their slots (engine/higher_routines.h), never by name.
#pragma once

#include "host/lists.h"
#include "records/env_record.h"
#include "records/names.h"
#include "records/object_record.h"

namespace qor {

struct ObjectKind;
struct PropertyRecord;
struct PropertyStamp;
struct RSKCLS;
struct RSKCON;
struct RSKENV;
struct RSKGRP;
struct RSKOBJF;
struct RSKSEC;

// Deletes the catalog, data set and index named catalog in directory when the catalog exists
// (message 598/3052 first when message is set) and, with delete_output, the output path
// (a directory or a file). 0, or 1 after 598/3076 or 598/3077 for what could not be deleted.
[[nodiscard]] int rssenvz(RSKCON* con, const char* directory, int directory_length,
                          const char* catalog, int catalog_length, const NameHead* output_path,
                          int message, int delete_output);

// The object's engine record, loaded through its kind's set routine when not loaded yet;
// request (read 4, write 2, execute 1, 0 none) is checked first. Null after a message.
void* rssofiq(RSKCON* con, RSKOBJF* object, int request);
[[nodiscard]] int rssofif(RSKCON* con, RSKOBJF* object);
[[nodiscard]] int rssprpb(RSKCON* con, RSKGRP* aggregation, const char* libref);
// Registers an object being defined in the current environment (write access to it and to
// the environment is checked) and stamps its description. 0 with *out set, or 1 after a
// message.
[[nodiscard]] int rssofid(RSKCON* con, RSKOBJF** out, const NameHead* name,
                          const NameHead* description, int kind);
// Makes the temporary environment WORK.TEMP___ current (leftover files of an earlier one are
// deleted). 0, or the exit code with which the step must end (1008, 1012) after a message.
[[nodiscard]] int rssenvt(RSKCON* con);
// Rebuilds the list of available environments from the search path; 0, or 1 when a library
// cannot be listed.
[[nodiscard]] int rssenla(RSKCON* con);
// Records the environment last used in the user profile; 0, 1 when the profile entry cannot
// be read, -1 when no list can be made.
[[nodiscard]] int rssenlt(RSKCON* con);
// Saves type into the current environment: list, when given, is completed and written and
// stays the caller's. 0, or 1 after a message.
[[nodiscard]] int rssclsa(RSKCON* con, RSKCLS* type, SLIST* list);
// 1 when the request (kAccessRead, kAccessWrite or kAccessExecute) is granted, 0 when denied,
// checked as mode says; any other mode grants. A null block or environment has nothing to
// check. name and kind identify the object's entry in env's catalog, from which an unloaded
// block is loaded first.
[[nodiscard]] int rsssec(RSKCON* con, RSKSEC* security, int request, RSKENV* env, const char* name,
                         int length, int kind, int mode);
// Reports the block's rights, each request checked with mode: into list (OWNER, GROUP, the
// nine code bits, READ, WRITE, EXEC and CHANGE_SEC), or as eleven listing lines when list is
// null. 0.
int rssseca(RSKCON* con, RSKSEC* security, RSKENV* env, const char* name, int length, int kind,
            int mode, SLIST* list);
// The description of a kind; null outside 0..40.
const ObjectKind* object_kind(int kind);
// The display name of a kind into out (at most 40 bytes and a NUL): its length, or -1 after
// 598/3100 for a kind without one.
[[nodiscard]] int rssobds(int kind, char* out);
// Sets the description (at most 256 characters; null leaves it, an empty one empties it) and
// takes state and modification time from source, or state 1 without one. A record in state 0
// is cleared first. 0; when no storage can be had for the text it is left empty.
int rssptyd(RSKCON* con, PropertyRecord* properties, const NameHead* description,
            const PropertyStamp* source);
// The registered report of that name, or null.
RSKOBJF* rssrpt(RSKCON* con, const NameHead* name);
// Replaces the search path by the profile entry's directories (WORK and RISKSAMP follow the
// session's librefs); an empty or missing entry leaves the path as it is. 0, 1 when the entry
// cannot be read or a directory cannot be added, -1 when no list can be made.
[[nodiscard]] int rsspthl(RSKCON* con);
// Saves the current environment: a work copy into its hold environment, else only its
// variable lists. 0 saved or nothing to save; 1 failed (the hold environment is unchanged).
[[nodiscard]] int rssenva(RSKCON* con);
// The end moves: files that wait in the temporary directory go to the hold environment. 0, or
// 1 when the hold's catalog cannot be opened or no work list can be made.
[[nodiscard]] int rssenvx(RSKCON* con);
// Removes the repository registration of every output that lies in the WORK library's
// directory. 0.
int rssoutz(RSKCON* con);
// The display text of a method-variable type code into buf; its length.
int rsstrnt(int code, char* buf, int room);

}  // namespace qor
