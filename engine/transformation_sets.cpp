// Transformation sets: definition through the environment store, elements appended in order
// and checked against the methods, parameter matrices and transformation sets of the
// environment, emptying, freeing and printing.
#include "engine/transformation_sets.h"

#include <cstring>

#include "engine/environment_routines.h"
#include "engine/higher_routines.h"
#include "engine/linked_list.h"
#include "engine/market_data_registry.h"
#include "engine/methods.h"
#include "engine/object_define.h"
#include "engine/parameter_matrices.h"
#include "records/properties.h"
#include "engine/rskcon.h"
#include "host/log.h"

namespace qor {
namespace {

// Builds sets of named transformations, where an element is a method, a parameter matrix or
// another set. rskprsa appends an element and then checks its name against the environment,
// working out the kind when the caller gave none. Elements hold names, not pointers to the
// objects. Sets and elements return to free lists in the context when they are emptied or freed.
constexpr int kSetRefill = 10;
constexpr int kElementRefill = 20;
constexpr char kTransformationKind = 'T';

// A set that is not found, or for which rssofiq answers null to a read request, counts as absent
// to the callers.
RSKPRS* readable_set(RSKCON* con, const NameHead* name) {
  return static_cast<RSKPRS*>(higher.rssofiq(con, rskprs(con, name), kAccessRead));
}

RSKPMX* readable_matrix(RSKCON* con, const NameHead* name) {
  return static_cast<RSKPMX*>(higher.rssofiq(con, rskpmx(con, name), kAccessRead));
}

// Messages name the set and then the element.
void warn(const RSKPRS* set, const TransformationElement* e, int number) {
  xpmlog(598, number, set->name.length, set->name.text, e->name.length, e->name.text);
}

// The checks of a method element: 0, or 9 when the method is no transformation.
int check_method(const RSKPRS* set, const TransformationElement* e, char kind) {
  if (kind == kTransformationKind) return 0;
  warn(set, e, 1228);
  return 9;
}

// The checks of a parameter matrix element: 0, or 9 when the matrix is not ready.
int check_matrix(RSKCON* con, const RSKPRS* set, const TransformationElement* e,
                 const RSKPMX* matrix) {
  if (parameter_matrix_ready(con, matrix)) return 0;
  warn(set, e, 1281);
  return 9;
}

// Resolves an element of any kind: a method first, then a parameter matrix, then a set.
int resolve_any(RSKCON* con, const RSKPRS* set, TransformationElement* e) {
  // The order decides when one name fits several objects: a method hides a matrix, and a matrix
  // hides a set. A zero from method_kind means that there is no such method.
  if (char kind = method_kind(con, &e->name)) {
    e->kind = kElementMethod;
    return check_method(set, e, kind);
  }
  if (const RSKPMX* matrix = readable_matrix(con, &e->name)) {
    // The kind found is written to the element before the check, so it stays recorded even when
    // the answer is 9.
    e->kind = kElementMatrix;
    return check_matrix(con, set, e, matrix);
  }
  if (readable_set(con, &e->name)) {
    e->kind = kElementSet;
    return 0;
  }
  warn(set, e, 3129);
  // Nothing of that name was found, and the element keeps kElementAny.
  return 8;
}

// When the kind was stated, a missing object only brings a warning and the answer is 0. With
// kElementAny the same missing name answers 8, because no kind could be settled.
int check_element(RSKCON* con, const RSKPRS* set, TransformationElement* e) {
  switch (e->kind) {
    case kElementSet:
      if (!readable_set(con, &e->name)) warn(set, e, 1221);
      return 0;
    case kElementMethod: {
      char kind = method_kind(con, &e->name);
      if (kind) return check_method(set, e, kind);
      warn(set, e, 1222);
      return 0;
    }
    case kElementMatrix: {
      const RSKPMX* matrix = readable_matrix(con, &e->name);
      if (matrix) return check_matrix(con, set, e, matrix);
      warn(set, e, 1280);
      return 0;
    }
    default:
      return resolve_any(con, set, e);
  }
}

}  // namespace

// Ready means that the matrix exists, names an input data set, and that rskids finds that name. A
// null matrix is allowed and answers false.
bool parameter_matrix_ready(RSKCON* con, const RSKPMX* matrix) {
  return matrix && matrix->inputds.length > 0 && rskids(con, &matrix->inputds) != nullptr;
}

RSKOBJF* rskprs(RSKCON* con, const NameHead* name) {
  return static_cast<RSKOBJF*>(rsksym(con, catalogue_table(con, kCatTransformationSets), name));
}

int rskprsd(RSKCON* con, RSKOBJF** out, const NameHead* name, const NameHead* description,
            RSKOBJF* existing) {
  *out = nullptr;
  return define_object<RSKPRS>(con, out, name, description, existing, kObjTransformationSet,
                               &con->free->transformation_sets, kSetRefill, &rskprsc);
}

// Answer 1 means that nothing was added. After 0, 8 or 9 the element is in the set, so a caller
// must not add it again because of a nonzero answer.
int rskprsa(RSKCON* con, RSKPRS* set, int kind, const NameHead* name) {
  if (!name || !name->text) {
    xebug("rskprsa: NULL name.");
    return 1;
  }
  auto* e = take_context_record<TransformationElement>(con, &con->free->transformation_elements,
                                                       con->env_pool, kElementRefill,
                                                       "add elements to a list");
  if (!e) return 1;
  rskname(con, &e->name, name->text, name->length);
  // A kind outside the known range is not refused; it becomes kElementAny and is worked out from
  // the name.
  e->kind = kind >= kElementSet && kind <= kElementMatrix ? kind : kElementAny;
  // Linked and counted before the check, which may still change the element's kind.
  append_node(set->head, set->tail, e);
  ++set->count;
  return check_element(con, set, e);
}

void rskprsc(RSKCON* con, RSKPRS* set) {
  // Hands over the whole chain from head to tail, so the pointers are cleared right after: those
  // elements no longer belong to the set.
  give_free_list(&con->free->transformation_elements, set->head, set->tail);
  set->head = set->tail = nullptr;
  set->count = 0;
}

void rskprsf(RSKCON* con, RSKPRS* set) {
  // The elements must go back first, since the memset wipes the only pointers to them. The record
  // is zeroed before it joins the free list, so that the list's link is not wiped.
  rskprsc(con, set);
  std::memset(static_cast<void*>(set), 0, sizeof *set);
  give_free_record(&con->free->transformation_sets, set);
}

void rskprsp(RSKCON*, RSKPRS* set) {
  xpmout(598, 2171, set->name.length, set->name.text);
  xpmout(598, 2173, set->count);
  int number = 0;
  for (const TransformationElement* e = set->head; e; e = e->next) {
    // Indexed by element kind, so the order of these messages must match the kind constants. The
    // range test below keeps an unexpected kind from reading outside the array.
    static constexpr int kLine[] = {2174, 2175, 2178, 2179};
    int kind = e->kind >= kElementSet && e->kind <= kElementMatrix ? e->kind : kElementAny;
    xpmout(598, kLine[kind], ++number, e->name.length, e->name.text);
  }
}

int rskprsr() {
  xebug("rskprsr: prs remove function not written yet.");
  return 0;
}

int rskprsl() {
  xebug("rskprsl: prs loading function not written yet.");
  return 1;
}

int rskprss() {
  xebug("rskprss: prs store function not written yet.");
  return 1;
}

}  // namespace qor
