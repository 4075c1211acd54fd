// Stand-in for the environment's methods as the transformation sets and projects ask about
// them: whether a method of a name exists and may be read, and its kind. Replaced by the
// methods of the environment (the method record and rsktrn), whose record begins with the
// fields declared here.
#pragma once

#include "engine/names.h"

namespace qor {

struct RSKCON;
struct RSKOBJF;

// The leading fields of a method record.
struct MethodHead {
  void* next;
  RSKNAME name;
  char kind;  // the first letter of the kind keyword: 'T' transformation, 'P' price, ...
};

// The kind letter of the method of that name when it exists and may be read; 0 otherwise.
char method_kind(RSKCON* con, const NameHead* name);

}  // namespace qor
