// Portfolio-file objects: the environment's record of one portfolio file (object kind 37,
// catalogue entry "TFILE"): its name, where its members lie, the portfolio source it was read
// from, its filters and its counts; defined, looked up, cleared and freed here (the run prints them,
// run/portfolio/portfolio_print.h).
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/names.h"
#include "engine/run_routines.h"

namespace qor {

struct RSKCON;
struct RSKOBJF;

constexpr int kObjPortfolioFile = 37;

// One filter name of a portfolio file; the nodes of a file lie in one block.
struct TdfFilterNode {
  TdfFilterNode* next;
  std::int16_t length;
  char name[32];
};

// The portfolio-file object: the fields that its object list carries.
struct RSKTDF {
  RSKTDF* link;  // next record while free
  RSKNAME name;
  RSKPNAME path;         // the members' directory; empty: the environment's output directory
  RSKNAME source_name;   // the portfolio source the file was read from
  double created;        // date and time the file was created
  double instruments;    // N
  std::int16_t types;    // NTYPES
  std::int16_t levels;   // NVALLIST
  // The largest InstType, InstID and InstSource lengths, as in the file header.
  std::int16_t type_length;
  std::int16_t id_length;
  std::int16_t source_length;
  TdfFilterNode* filters;
  std::size_t filter_block_size;  // bytes of the filters' block in the environment pool
  unsigned char store_flat;       // STORE_FLAT_RESULTS
  std::int16_t file_length;
  char file_name[32];  // blank filled
  std::int16_t info_length;
  char info_name[32];  // blank filled
  RSKOBJF* entry;
};


// The object entry of the portfolio file of that name (inherited environments included), or
// null.
RSKOBJF* rsktdf(RSKCON* con, const NameHead* name);

// Defines (or redefines, keeping its counts) a portfolio file (object kind 37) with its
// portfolio source name (or none), path and member names; 0 with *out set, or 1.
[[nodiscard]] int rsktdfd(RSKCON* con, RSKOBJF** out, const NameHead* name, const NameHead* source,
                          const NameHead* description, const NameHead* path, RSKOBJF* existing);
// Gives the record's filter block back and empties its path.
void rsktdfc(RSKCON* con, RSKTDF* file);
// Clears the record and puts it on the free list.
void rsktdff(RSKCON* con, RSKTDF* file);

// The member names of an object name: the data member is the name blank padded to 32; the
// information member ends in "Info", appended below 29 characters and over characters 29 to
// 32 otherwise. Lengths out.
void portfolio_member_names(const char* name, int length, char data[32], std::int16_t* data_length,
                            char info[32], std::int16_t* info_length);

}  // namespace qor
