// Name records: object names (capacity 32), path names (capacity 1024) and library names
// (capacity 8), and the node of a list of names. Plain aggregates; the text is counted, never
// terminated. Their setters and compare are the engine's (engine/names.h).
#pragma once
#include <cstdint>

namespace qor {

// The head that every counted name shares: capacity, length and a pointer to the text.
struct NameHead {
  std::uint16_t capacity;
  std::uint16_t length;
  char* text;
};

// A counted name with its own buffer. The setters point text at buffer.
template <int N>
struct NameRecord : NameHead {
  char buffer[N];
};

using RSKNAME = NameRecord<32>;     // object names
using RSKPNAME = NameRecord<1024>;  // data set, directory and file paths
using RSKLNAME = NameRecord<8>;     // library names

// A node of a name list; the link comes first so that free nodes chain through it.
struct NameListNode {
  NameListNode* next;
  RSKNAME name;
};

}  // namespace qor
