// Value sets (the distinct levels of a numeric or character column, numbered by arrival and
// flattened in sorted order), the height-balanced trees they rest on, and a general quicksort.
#pragma once
#include <cstddef>

#include "host/pool.h"

namespace qor {

// The fields every tree node begins with; the caller's data, key included, follows.
struct ZTRENODE {
  ZTRENODE* left;
  ZTRENODE* right;
  short balance;  // height of the right subtree minus that of the left: -1, 0 or +1
};

// Compares the keys of two nodes: negative, 0 or positive.
using ZTRECMP = int (*)(const void* a, const void* b, int key_length, int key_offset);

// A level node: the tree fields, the level's number, then the key at ZVALSET::key_offset.
struct ZVNODE {
  ZTRENODE* left;
  ZTRENODE* right;
  short balance;
  int number;  // arrival number, or sorted position after a renumbering flatten
};

struct ZVALSET {
  ZTRENODE* root;
  QORPOOL* pool;
  int type;        // 1 numeric, 2 character
  int width;       // bytes of one flattened level: 16 numeric, the declared width character
  int key_offset;  // offset of the key in a level node
  int format;      // numeric format code for printing levels (89 by default); 0 character
  ZTRECMP compare;
  int count;         // distinct values, also the next arrival number
  int fill_position; // running position while flattening
  char* levels;      // flattened levels, or null
  std::size_t levels_size;
};

constexpr int kZvNumeric = 1;
constexpr int kZvCharacter = 2;
constexpr int kZvDefaultFormat = 89;

// Value-set results.
constexpr int kZvAdded = 0;
constexpr int kZvPresent = 1;
constexpr int kZvNullArgument = 86;
constexpr int kZvNoMemory = 8601;
constexpr int kZvBadType = 8602;
constexpr int kZvBadWidth = 8603;
constexpr int kZvInsertFailed = 8604;
constexpr int kZvTreeMismatch = 8605;
constexpr int kZvFlattenMismatch = 8606;
constexpr int kZvNoOut = 8607;

[[nodiscard]] int zvinit(ZVALSET** out, QORPOOL* pool, int type, int width, int format);
[[nodiscard]] int zvadd(ZVALSET* set, const void* value);
ZVNODE* zvfind(ZVALSET* set, const void* value);
// Mode 0 places each level at its arrival number; mode 1 in sorted order, renumbering levels.
[[nodiscard]] int zvbuild(ZVALSET* set, int mode, char** out);
// The level number of a value (-1: not in the set), the count of levels and the width of a
// level: values.
int zvseqno(ZVALSET* set, const void* value);
int zvcount(const ZVALSET* set);
int zvsize(const ZVALSET* set);
int zvterm(ZVALSET* set);  // a free: not nodiscard

ZTRENODE* ztrebdf(ZTRENODE** root, ZTRENODE* node, int key_length, int key_offset,
                  ZTRECMP compare);
ZTRENODE* ztrefdf(ZTRENODE** root, const ZTRENODE* key, int key_length, int key_offset,
                  ZTRECMP compare);

// Three-way comparisons of two nodes' keys (numbers, bytes): their sign, a value.
int CompD(const void* a, const void* b, int key_length, int key_offset);
int CompC(const void* a, const void* b, int key_length, int key_offset);
int ztrecc(const void* a, const void* b, int key_length, int key_offset);

void zqsort(void* collection, int low, int high, int (*compare)(void*, int, int),
            void (*swap)(void*, int, int));

}  // namespace qor
