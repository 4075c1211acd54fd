// Stand-in for the results and outputs services that the engine and the environment store
// call. Replaced by the results (output data sets and objects, generated views, the
// aggregation structure): until then the records of output objects and their define, locate
// and free routines live here. Batch and web reports (results/reports.h) and the aggregation
// structure (results/aggregation.h) are the results' own.
#pragma once
#include <cstdint>

#include "engine/names.h"
#include "results/aggregation.h"
#include "results/reports.h"

namespace qor {

struct RSKCON;
struct SLIST;
struct RSKOBJF;
struct RSKENV;
struct RSKVAR;
struct NameHead;

// The object entry of the output of that name; null when none.
RSKOBJF* rskout(RSKCON* con, const NameHead* name);

// The reader of a generated data set (the values of an earlier run, one per analysis part);
// its fields come with the generated views.
struct RSKGDS {
  void* reserved[8];
};

// An output data set descriptor (results/output_datasets.h).
struct RSKOUTD;

// Writes one observation of the descriptor's kind from the run's output record; 0.
int rskput(RSKCON* con, RSKOUTD* descriptor);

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
};

// An output object: the named home of one run's results.
struct RSKOUT {
  RSKOUT* link;
  std::int32_t role;
  unsigned char stored;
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

// Defines an output (name null or empty: "risk_results") with its destination path and looks
// for its directory; a directory that is not found leaves the path empty. 0 with *out set, or
// 1 after a message. properties and create are not read.
int rskoutd(RSKCON* con, RSKOBJF** out, const NameHead* name, SLIST* properties,
            const NameHead* destination, int create, RSKOBJF* existing);
// Locates the output's directory: the object name under the destination path (598/1416 when
// it is not there), else under env's output path, else under the hold environment's. 0 when
// found, with the path set; 1 with the path empty.
int rskoutv(RSKCON* con, RSKOUT* output, RSKENV* env, const NameHead* destination);
// Returns the output's file nodes to their free list and the zeroed record to its own.
void rskoutf(RSKCON* con, RSKOUT* output);

// The listing of an output record and the deletion of an output. The stand-in lists nothing;
// the deletion withdraws the object from the catalog.
void rskoutp(RSKCON* con, void* record);
int rskoutx(RSKCON* con, RSKOBJF* object);
// Copies the data of an output (its OUTPUT list) from source to target. The outputs' data
// directories are not kept yet, so the stand-in has nothing to copy; 0.
int import_output_data(RSKCON* con, RSKENV* source, RSKENV* target, SLIST* list);

}  // namespace qor

// The output data sets proper.
#include "results/output_datasets.h"
