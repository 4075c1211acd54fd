// Models of the environment: model specifications and model parameter sets, whose contents
// the host's model services keep in the environment's catalog. The engine keeps one small
// record per model so that projects and analyses can name it and the environment list it.
#pragma once
#include <cstdint>

#include "engine/names.h"
#include "records/properties.h"

namespace qor {

struct RSKCON;
struct RSKENV;

constexpr int kModelSpecification = 6;  // any other kind is a model parameter set

struct RSKMOD {
  RSKMOD* link;  // used only while free
  RSKNAME name;
  std::int32_t kind;
  RSKENV* env;          // the defining environment
  std::int32_t origin;  // kOriginCurrent, kOriginInherited or kOriginRedefined
  PropertyRecord properties;
};

RSKMOD* rskmsp(RSKCON* con, const NameHead* name);
RSKMOD* rskmod(RSKCON* con, const NameHead* name);
// Defines a model of the kind (length < 0: terminated name); an existing one of that name and
// kind is taken over. 0 with *out set, or 1 when memory runs out.
int rskmodd(RSKCON* con, const char* name, int length, int kind, const NameHead* description,
            RSKMOD** out);
// Prints the models of a kind: specifications (6) or parameter sets (any other).
void rskmodp(RSKCON* con, int kind);

}  // namespace qor
