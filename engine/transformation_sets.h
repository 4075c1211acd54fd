// Transformation sets (RSKPRS): named, ordered lists of the transformations a project applies
// to market states: transformation methods, parameter matrices and other transformation sets.
// An element keeps its name whatever the checks find when it is added.
#pragma once
#include <cstdint>

#include "engine/names.h"

namespace qor {

struct RSKCON;
struct RSKOBJF;
struct RSKPMX;

constexpr int kObjTransformationSet = 36;

// Element kinds; kElementAny when added asks for whatever exists by the name.
constexpr int kElementAny = 0, kElementSet = 1, kElementMethod = 2, kElementMatrix = 3;

struct TransformationElement {
  TransformationElement* next;  // the free-list link while free
  std::int32_t kind;            // kElementSet, kElementMethod, kElementMatrix; 0 unresolved
  RSKNAME name;
};

struct RSKPRS {
  RSKPRS* link;  // used only while free
  RSKNAME name;
  TransformationElement* head;  // in the order added
  TransformationElement* tail;
  std::int32_t count;
};

RSKOBJF* rskprs(RSKCON* con, const NameHead* name);
// 0 with *out set, or 1 when registration or memory fails.
[[nodiscard]] int rskprsd(RSKCON* con, RSKOBJF** out, const NameHead* name,
                          const NameHead* description, RSKOBJF* existing);
// Appends an element of a kind (kElementAny: a method, else a parameter matrix, else a
// transformation set of that name). 0; 8 when nothing of that name exists (kind any); 9 when
// the element is a method that is no transformation or a matrix that is not ready; 1 for a
// null name or when memory runs out. A named object that is missing is warned about.
[[nodiscard]] int rskprsa(RSKCON* con, RSKPRS* set, int kind, const NameHead* name);
void rskprsc(RSKCON* con, RSKPRS* set);
void rskprsf(RSKCON* con, RSKPRS* set);
void rskprsp(RSKCON* con, RSKPRS* set);
// Removing a transformation set is not provided: reports so and returns 0. Reached by its
// name, not through routine vector 381, whose slot of that number belongs to projects.
int rskprsr();
// Loading and storing a transformation set on their own are not provided: each reports so and
// returns 1 (sets travel with the environment's object lists).
[[nodiscard]] int rskprsl();
[[nodiscard]] int rskprss();

// A parameter matrix is ready for a transformation when its definition names a market data
// source and that source is registered.
bool parameter_matrix_ready(RSKCON* con, const RSKPMX* matrix);

}  // namespace qor
