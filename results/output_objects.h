// Output objects: the named home of one run's results (a directory, the library assigned to
// it and the list of data sets and cube files the run wrote there), with their definition,
// the rules that make and locate their directory, their listing, freeing and deletion.
#pragma once
#include <cstdint>
#include <string>

#include "engine/names.h"

namespace qor {

struct RSKCON;
struct SLIST;
struct RSKOBJF;
struct RSKENV;

constexpr int kObjOutput = 39;

// Sizes of the fields of an output's file nodes and cube entries.
constexpr int kOutputFileTextMax = 40;
constexpr int kCubeNameMax = 32;
constexpr int kCubeKindMax = 32;
constexpr int kCubeTextMax = 2000;  // PROPERTIES and URL
constexpr int kCubeVariableMax = 32;

// A counted text of a fixed field.
template <int N>
struct FieldText {
  std::int32_t length;
  char text[N];
};

// One file of an output (a form entry): a data set (form 0) or a cube file (form 1).
struct RSKOUTFILE {
  RSKOUTFILE* link;
  std::int32_t form;
  std::int32_t kind;  // the output data set kind it stands for
  RSKNAME member;
  FieldText<kOutputFileTextMax> label;
};

// One cube entry of an output.
struct RSKCUBE {
  FieldText<kCubeNameMax> name;
  FieldText<kCubeKindMax> kind;
  FieldText<kCubeTextMax> properties;
  FieldText<kCubeTextMax> url;
  FieldText<kCubeVariableMax> variable;
  double date;
  // A simulation's cube: the value date of each horizon, as its rows and cells carry them
  // (from the context's memory pool); none for the other kinds.
  double* dates;
  std::int32_t date_count;
};

// Run roles of an output object.
constexpr int kRoleMarketState = 1;
constexpr int kRolePositionValuation = 2;
constexpr int kRoleAggregation = 3;
constexpr int kRoleResult = 4;

// An output object: the named home of one run's results.
struct RSKOUT {
  RSKOUT* link;
  std::int32_t role;  // kRole...; 0 counts as a result in messages
  unsigned char stored;  // 1: the run writes the output ("stored in"); 0: reads it
  RSKNAME name;
  RSKPNAME path;            // the output's directory; length 0 when not found
  char libref[8];           // the libref in use for the directory, blank padded
  RSKPNAME destination;     // the path as the user gave it; empty: the environment's
  char saved_libref[8];     // the libref read back from the saved list, blank padded
  RSKNAME project;
  double run_time;
  RSKNAME run_name;
  RSKOUTFILE* files_head;
  RSKOUTFILE* files_tail;
  std::int32_t file_count;
  RSKCUBE* cubes;  // from the context's memory pool
  std::int32_t cube_count;
  unsigned char web_reports;
  unsigned char missing;  // the directory could not be found when the environment opened
};

// The object entry of the output of that name (the current environment's and inherited
// ones); null when none.
RSKOBJF* rskout(RSKCON* con, const NameHead* name);

// Defines (or, with existing, redefines) an output: a null or empty name becomes
// "risk_results", blanks and slashes of the name become underscores (598/1402). With create
// the output's directory is made (make_output_directory; failure 598/1401 and 1). Without it
// the directory is looked for (rskoutv); one that is not found leaves the path empty and the
// output defined: opening the environment marks it missing. 0 with *out set, or 1 after a
// message. properties is not read.
[[nodiscard]] int rskoutd(RSKCON* con, RSKOBJF** out, const NameHead* name, SLIST* properties,
            const NameHead* destination, int create, RSKOBJF* existing);

// Makes the output's directory: the output's name under the destination path (expanded and
// made when missing) or under env's output path (made when missing). An existing directory
// is kept as it is (598/1414). 0 with the path set, or 1 after a message.
[[nodiscard]] int make_output_directory(RSKCON* con, RSKOUT* output, RSKENV* env,
                          const NameHead* destination);

// Locates the output's directory: the object name under the destination path (598/1416 when
// it is not there, 598/1417 when it is no directory), else under env's output path, else,
// env being the current environment, under the hold environment's. 0 when found, with the
// path set; 1 with the path empty.
[[nodiscard]] int rskoutv(RSKCON* con, RSKOUT* output, RSKENV* env, const NameHead* destination);

// Assigns a library to the output's directory (tried first from its last component; a newly
// named one is recorded among the run's libraries), sets the host symbol RESLIB1 to it and
// empties the forms list; 0, or 1 after 598/1415 with the libref cleared.
[[nodiscard]] int open_output(RSKCON* con, RSKOUT* output);

// Opens an output for a run: its library when open is set, the note 598/1400 on where the
// role's output is stored or read, the reset of the output observation (setup_output), the
// project and run names of the running execution block and the run's date-time (the time of
// the open when the run set none). 0 or the failing step's code.
[[nodiscard]] int rskouto(RSKCON* con, RSKOUT* output, int open);

// Returns the output's file nodes to their free list and the zeroed record to its own.
void rskoutf(RSKCON* con, RSKOUT* output);

// Lists an output record (an RSKOUT) to the procedure output.
void rskoutp(RSKCON* con, void* record);

// Deletes an output: its directory, found as the name under the destination path, the
// environment's output path or the hold environment's, is removed when it lies in the
// current environment's output path and moved to the garbage directory otherwise; then the
// object is withdrawn from the catalog. 0, or 1 when its files or its entry could not be
// removed (598/3601).
[[nodiscard]] int rskoutx(RSKCON* con, RSKOBJF* object);

// Copies the data of an output (its OUTPUT list) from source to target: the output's directory
// is located in the source (rskoutv), made in the target and every member of the source's
// directory copied into it; a failed copy leaves the target's members as they were. 0, or 1
// after a message.
[[nodiscard]] int import_output_data(RSKCON* con, RSKENV* source, RSKENV* target, SLIST* list);

// The directory of the environment's output of that name, for a run that reads what an earlier
// run wrote there: the directory of that name (the case of its letters aside) under the current
// environment's output path or, while the run works on a copy, under the hold environment's.
// Empty when there is none.
std::string environment_output_directory(RSKCON* con, const char* name, int name_length);

// The directory parent/name when name is a single path component (not empty, ".", "..",
// and without "/"); false, with out untouched, otherwise.
bool output_directory_of(const char* parent, int parent_length, const char* name,
                         int name_length, std::string* out);

}  // namespace qor
