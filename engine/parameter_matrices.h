// Parameter matrices (RSKPMX): named matrices of numbers whose rows and columns carry names,
// read for each run from the data set of a market data source; a linear transformation
// carries a MEAN and a STD vector besides. Also their row and column name indexes (RSKPID).
#pragma once
#include <cstdint>

#include "engine/names.h"

namespace qor {

struct RSKCON;
struct RSKOBJF;
struct VariableListNode;

constexpr int kObjParameterMatrix = 21;

// One name of an index: the name at a position, with its letter case and upper-cased.
struct RSKPIDE {
  RSKPIDE* chain;  // next entry of the bucket
  char name[32];
  char upper[32];
  std::int16_t length;
  std::int32_t position;  // 0-based
};

struct RSKPID {
  RSKPIDE** heads;
  std::int32_t nbuckets;
  RSKPIDE* entries;         // count entries, entry i for position i
  unsigned char allocated;  // the arrays exist (0 for rows numbered without names)
  unsigned char given;      // the names came from the definition, not from the data
  std::int32_t count;
  double countd;
  unsigned char working;  // the arrays belong to the run's working pool
  std::int32_t capacity;  // entries allocated (count may fall below it)
};

struct RSKPMX {
  RSKPMX* link;  // used only while free
  RSKNAME name;
  RSKNAME inputds;          // the market data source of the data
  unsigned char transform;  // 1 linear transformation (LinTrans), 0 parameters
  RSKPID rows;
  RSKPID cols;
  double* values;    // rows.count x cols.count, row by row; then MEAN and STD of a transformation
  double* block;     // the run's working block: one double per column, rowflags, values
  double* rowflags;  // 1.0 when a given row was found in the data, else 0.0
  VariableListNode** rowvars;  // the run's variable named like each row
  VariableListNode** colvars;  // the same for each column
  unsigned char prepared;      // prepared for a linear transformation in this run
};

// Index of the name (length < 0: terminated; at most 32 characters used, case ignored).
RSKPIDE* rskpid(RSKCON* con, RSKPID* index, const char* name, int length);
// Stores a name at a position and indexes it unless another position has it (598/1981).
[[nodiscard]] int rskpida(RSKCON* con, RSKPID* index, const char* name, int length, int position);
// Creates an index for count names, in the run's working pool when working is set, else in the
// environment pool. 0, or 1 after 598/2797.
[[nodiscard]] int rskpidm(RSKCON* con, RSKPID* index, int count, int working);

RSKOBJF* rskpmx(RSKCON* con, const NameHead* name);
[[nodiscard]] int rskpmxd(RSKCON* con, RSKOBJF** out, const NameHead* name,
                          const NameHead* description, const NameHead* source, int transform,
                          RSKOBJF* existing);
// Releases the matrix's names and values; 0, so it is not nodiscard.
int rskpmxc(RSKCON* con, RSKPMX* matrix);
void rskpmxf(RSKCON* con, RSKPMX* matrix);
void rskpmxp(RSKCON* con, RSKPMX* matrix);
// Loads every matrix of the environment's table; 1 when one is not delivered.
[[nodiscard]] int rskpmx0(RSKCON* con);
// Reads the values of every matrix the run needs (pricing: also those used in pricing); 1 when
// one failed.
[[nodiscard]] int rskpmx1(RSKCON* con, int pricing);
// Prepares a matrix for a linear transformation: its names (from the data when not given) and
// the run's variables of its rows and columns. 0, or the number of checks that failed.
[[nodiscard]] int rskpmxi(RSKCON* con, RSKPMX* matrix);

}  // namespace qor
