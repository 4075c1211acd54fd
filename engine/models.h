// Models of the environment: model specifications and model parameter sets, whose contents
// the host's model services keep in the environment's catalog. The engine keeps one small
// record per model so that projects and analyses can name it and the environment list it.
#pragma once
#include <cstdint>

#include "engine/names.h"
#include "records/object_record.h"

namespace qor {

struct RSKCON;

constexpr int kModelSpecification = 6;  // any other kind is a model parameter set

// A model is an object record of the catalogue: the environment store enters the models it
// reads from the catalog as object records, and rskmodd makes the same record, so that every
// record of the two model tables has one layout. Its level is the model's origin.
using RSKMOD = RSKOBJF;

RSKMOD* rskmsp(RSKCON* con, const NameHead* name);
RSKMOD* rskmod(RSKCON* con, const NameHead* name);
// Defines a model of the kind (length < 0: terminated name); an existing one of that name and
// kind is taken over. 0 with *out set, or 1 when memory runs out.
[[nodiscard]] int rskmodd(RSKCON* con, const char* name, int length, int kind,
                          const NameHead* description, RSKMOD** out);
// Prints the models of a kind: specifications (6) or parameter sets (any other).
void rskmodp(RSKCON* con, int kind);

}  // namespace qor
