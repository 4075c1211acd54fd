// Arrays: adding and checking elements, building the element and maturity vectors (sorted
// by maturity unless the role is VAR), time-grid arrays with the leading zero point of the
// cash-flow bucket arrays, value copies, derivative vectors, clearing and printing.
#include "engine/arrays.h"

#include <cstring>

#include "engine/context_blocks.h"
#include "engine/environment_routines.h"
#include "engine/higher_routines.h"
#include "engine/print_line.h"
#include "engine/rskcon.h"
#include "engine/time_grids.h"
#include "engine/variables.h"
#include "host/log.h"
#include "host/missing.h"
#include "support/runtime.h"

namespace qor {
namespace {

constexpr int kElementRefill = 1000;
// A first grid point at or below this many years counts as zero already, so prepare_grid_array
// adds no further zero point in front of it.
constexpr double kLeadingZeroLimit = 1.110223024625157e-16;

int points_of(const RSKVAR* a) { return static_cast<int>(a->dimension); }

template <class T>
T* take_vector(RSKCON* con, int n, const char* label) {
  // The memory comes cleared, which rskaryb relies on for the leading zero point. Callers must
  // test for null, which is also the result when the context has no current pool.
  std::size_t size = sizeof(T) * n;
  QORPOOL* pool = con->current_pool;
  auto* v = pool ? static_cast<T*>(pool->allocate(pool, size, kPoolCleared)) : nullptr;
  if (!v) {
    // Reported at every failure, not only the first of the context.
    con->out_of_memory = 1;
    xpmlog(598, 2797, static_cast<long>(size), label);
  }
  return v;
}

template <class T>
void give_vector(RSKCON* con, T*& v, int n) {
  // The size goes back to the pool with the block, so n must be the count the vector was taken
  // with. Clearing the caller's pointer makes a second release do nothing.
  if (v && con->current_pool) con->current_pool->free(con->current_pool, v, sizeof(T) * n, 0);
  v = nullptr;
}

// Releases the vectors of the last build; the derivative vectors are made anew on demand.
void release_vectors(RSKCON* con, RSKVAR* a) {
  give_vector(con, a->element_vector, a->points);
  give_vector(con, a->maturities, a->points);
  give_vector(con, a->first_derivatives, a->points);
  give_vector(con, a->second_derivatives, a->points);
  // Reset only after the four releases above, since each takes its size from points. Zero then
  // marks the array as not built for value_points.
  a->points = 0;
}

bool same_code(const char* a, const char* b) { return wzstcom(a, 3, b, 3) == 0; }

void report_not_found(RSKCON* con, const RSKVAR* a, const NameHead& element) {
  CodeText t = type_label(con, a->data_type);
  xpmlog(598, 1683, static_cast<int>(element.length), element.text, t.length, t.text,
         a->name.length, a->name.text);
}

// Shell sort of the points by maturity, elements moved along; equal maturities never move.
// 1 when nothing moved or a maturity is missing, else 0.
int sortmat(VariableListNode** elements, double* maturities, int n) {
  // Checked before the first swap, so a single missing maturity leaves the whole list in its order
  // of definition.
  for (int i = 0; i < n; ++i)
    if (is_missing(maturities[i])) return 1;
  bool moved = false;
  // The gap halves down to 1, and that last pass is a plain insertion sort that completes the
  // order. With maturities 3, 1, 2 the only gap is 1: the first step gives 1, 3, 2 and the second
  // 1, 2, 3.
  for (int gap = n / 2; gap > 0; gap /= 2) {
    for (int i = gap; i < n; ++i) {
      for (int j = i - gap; j >= 0 && maturities[j] > maturities[j + gap]; j -= gap) {
        std::swap(maturities[j], maturities[j + gap]);
        std::swap(elements[j], elements[j + gap]);
        moved = true;
      }
    }
  }
  return moved ? 0 : 1;
}

// Time-grid array: finds its grid and sets the dimension; 0, or 1 after a message.
int prepare_grid_array(RSKCON* con, RSKVAR* a, bool* leading_zero) {
  RSKTGD* grid = static_cast<RSKTGD*>(higher.rssofiq(con, rsktgd(con, &a->lag_grid_name), kAccessRead));
  if (!grid) {
    xpmlog(598, 1682, a->name.length, a->name.text, a->lag_grid_name.length, a->lag_grid_name.text);
    return 1;
  }
  // The two bucket arrays are recognised by identity with the context's system variables, not by
  // name.
  bool bucket = a == con->system_vars[kSysCFBucket] || a == con->system_vars[kSysCumBucket];
  *leading_zero = bucket && grid->head && grid->head->years > kLeadingZeroLimit;
  // Recomputed from the grid at each build. A grid of 4 points starting at 0.25 years gives a
  // bucket array dimension 5 and any other array dimension 4.
  a->dimension = grid->count + (*leading_zero ? 1 : 0);
  a->lag_grid = grid;
  return 0;
}

// Element array: the run-list node of each element, in list order; the largest refusal.
int gather_elements(RSKCON* con, RSKVAR* a, int n) {
  // The loop goes on after a refusal so that one build reports every bad element. An element that
  // is not found leaves a null in its place.
  int result = 0;
  int i = 0;
  for (NameListNode* e = a->elements_head; e && i < n; e = e->next, ++i) {
    VariableListNode* node = rskvf(con, &e->name);
    a->element_vector[i] = node;
    if (!node) {
      report_not_found(con, a, e->name);
      result = 1;
    } else if (check_element(con, a, node->var) != 0) {
      result = 1;
    }
  }
  return result;
}

}  // namespace

int check_element(RSKCON* con, RSKVAR* a, RSKVAR* v) {
  CodeText at = type_label(con, a->data_type);
  const int n = v->name.length, an = a->name.length;
  // The tests run from kind to data type to role to currencies and stop at the first that fails,
  // so an element gets at most one message per call.
  if (v->kind != kKindFactor) {
    CodeText k = kind_label(con, v->kind);
    xpmlog(598, 1685, n, v->name.text, at.length, at.text, an, a->name.text, k.length, k.text);
    return 1;
  }
  if (v->data_type != kTypeNum) {
    CodeText t = type_label(con, v->data_type);
    xpmlog(598, 1687, n, v->name.text, at.length, at.text, an, a->name.text, t.length, t.text);
    return 1;
  }
  // While the context is loading, only the kind and the numeric type are enforced; role and
  // currencies are compared when the check runs again outside loading, as rskaryb does through
  // gather_elements.
  if (con->loading) return 0;
  bool ir = a->role == kRoleIr, fx = a->role == kRoleFxRole;
  // An array of role kRoleFxRole also takes kRoleFxSpot factors, while kRoleIr takes only its own
  // role. Arrays of other roles accept a factor of any role and skip the currency comparison.
  if ((ir && v->role != kRoleIr) || (fx && v->role != kRoleFxRole && v->role != kRoleFxSpot)) {
    CodeText vr = role_label(con, v->role), ar = role_label(con, a->role);
    xpmlog(598, 1688, n, v->name.text, at.length, at.text, an, a->name.text, vr.length, vr.text,
           ar.length, ar.text);
    return 1;
  }
  if (ir || fx) {
    auto disagree = [&](const char* vc, const char* ac) {
      if (same_code(vc, ac)) return false;
      xpmlog(598, 1689, n, v->name.text, at.length, at.text, an, a->name.text, n, v->name.text, 3,
             vc, an, a->name.text, 3, ac);
      return true;
    };
    if (disagree(v->currency, a->currency)) return 1;
    // The second currency matters only for exchange-rate arrays; interest-rate arrays compare
    // currency alone.
    if (fx && disagree(v->from_currency, a->from_currency)) return 1;
  }
  return 0;
}

int rskarya(RSKCON* con, RSKVAR* a, const NameHead* element) {
  if (a->data_type != kTypeArray) {
    CodeText t = type_label(con, a->data_type);
    xpmlog(598, 1681, static_cast<int>(element->length), element->text, a->name.length,
           a->name.text, t.length, t.text);
    return 1;
  }
  // A refused element is not added, so that it does not fail every later build.
  RSKVAR* v = rskvar(con, element);
  // During loading, a name that is unknown or not yet a factor is accepted as it stands, and
  // rskaryb resolves it later. Outside loading, both cases are refused as not found.
  if (v && v->kind == kKindFactor) {
    if (check_element(con, a, v) != 0) return 1;
  } else if (!con->loading) {
    report_not_found(con, a, *element);
    return 1;
  }
  if (append_name_node(con, &a->elements_head, &a->elements_tail, element->text, element->length,
                       kElementRefill) != 0)
    return 1;
  // Raised only after the name is in the list, so that dimension matches the list length from
  // which rskaryb sizes its vectors.
  a->dimension += 1;
  return 0;
}

int rskaryb(RSKCON* con, RSKVAR* a) {
  // The old vectors must go first, while points still holds the count they were taken with. A
  // build that fails later therefore leaves no vectors of the previous one.
  release_vectors(con, a);
  bool leading_zero = false;
  // For a time-grid array this sets dimension, so it has to come before the test for an empty
  // array.
  if (a->array_flag && prepare_grid_array(con, a, &leading_zero) != 0) return 1;
  if (a->dimension < 1) {
    xpmlog(598, 1680, a->name.length, a->name.text);
    return 1;
  }
  int n = points_of(a);
  int result = 0;
  if (!a->array_flag) {
    a->element_vector = take_vector<VariableListNode*>(con, n, "array elements list");
    if (!a->element_vector) return 1;
    // Set as soon as the first vector exists, so that after a failure further down the next
    // release hands back the right size.
    a->points = n;
    result = gather_elements(con, a, n);
    if (result) return result;
  }
  if (a->data_type != kTypeArray) {
    xebug("rskaryb: unknown type %i for %*s.", a->data_type, a->name.length, a->name.text);
    n = 1;
  }
  a->value_length = static_cast<std::int16_t>(n);
  // Each point holds one 8-byte double: 12 points need 96 bytes.
  a->storage_size = 8 * n;
  a->maturities = take_vector<double>(con, n, "array maturity values list");
  if (!a->maturities) return 1;
  a->points = n;
  if (a->array_flag) {
    // With a leading zero the grid starts at index 1, and index 0 keeps the 0.0 of the cleared
    // memory. A bucket array on a grid of 0.25 and 0.5 gets maturities 0, 0.25, 0.5.
    int i = leading_zero ? 1 : 0;
    for (TimeGridElement* e = a->lag_grid->head; e && i < n; e = e->next)
      a->maturities[i++] = e->years;
    return result;
  }
  for (int i = 0; i < n; ++i) {
    const VariableListNode* node = a->element_vector[i];
    a->maturities[i] = node ? node->var->maturity_years : missing_value();
  }
  // The result of sortmat tells only whether points moved, not a failure, so it is not tested.
  // From here on, point i means the element in sorted place i, which need not be the i-th name in
  // the list.
  if (a->role != kRoleVar) sortmat(a->element_vector, a->maturities, n);
  return result;
}

int rskaryc(RSKCON* con, RSKVAR* a) {
  rsklstf(con, &a->elements_head, &a->elements_tail);
  release_vectors(con, a);
  // Without this, rskarya would count new elements on top of the old ones and the next build would
  // size its vectors for names no longer in the list.
  a->dimension = 0;
  return 0;
}

namespace {

// The points of a value copy; 0 after the internal error of routine when there are none.
int value_points(const RSKVAR* a, const char* routine) {
  if (a->points < 1) {
    xebug("%s: no elements for array %*s.", routine, a->name.length, a->name.text);
    return 0;
  }
  return a->points;
}

double* values_of(RSKVAR* v) { return static_cast<double*>(v->value); }

}  // namespace

// Gives a built array its starting values: missing at the points of a time-grid array, otherwise
// the current values of its element factors. Returns 1 when the array is not built or has no value
// storage.
int rskaryi(RSKCON*, RSKVAR* a) {
  int n = value_points(a, "rskaryi");
  if (!n || !a->value) return 1;
  for (int i = 0; i < n; ++i) {
    if (a->array_flag)
      values_of(a)[i] = missing_value();
    else if (a->element_vector[i])
      values_of(a)[i] = *values_of(a->element_vector[i]->var);
  }
  return 0;
}

// Refreshes the array from its factors point by point. Time-grid arrays have no factors behind
// them, so they are left alone and count as success.
int rskaryl(RSKCON*, RSKVAR* a) {
  if (a->array_flag) return 0;
  int n = value_points(a, "rskaryl");
  if (!n || !a->value) return 1;
  for (int i = 0; i < n; ++i)
    if (a->element_vector[i]) values_of(a)[i] = *values_of(a->element_vector[i]->var);
  return 0;
}

// The reverse of rskaryl: each point is written back to the factor at that sorted place. If one
// factor stands at two points, the later point's value remains.
int rskarys(RSKCON*, RSKVAR* a) {
  if (a->array_flag) return 0;
  int n = value_points(a, "rskarys");
  if (!n || !a->value) return 1;
  for (int i = 0; i < n; ++i)
    if (a->element_vector[i]) *values_of(a->element_vector[i]->var) = values_of(a)[i];
  return 0;
}

int rskaryd(RSKCON* con, RSKVAR* a, int selector) {
  // Selector 1 means the first derivatives and any other value the second. The reference lets the
  // release below clear the field itself, so a failed allocation leaves it null.
  double*& vector = selector == 1 ? a->first_derivatives : a->second_derivatives;
  give_vector(con, vector, a->points);
  int n = a->points;
  double* d = take_vector<double>(con, n, "array of derivatives");
  if (!d) return 1;
  // Each value stays at its element's point; a point without an element is missing.
  for (int i = 0; i < n; ++i) {
    // A time-grid array has no element vector, so array_flag has to be tested before indexing; all
    // its derivatives come out missing.
    const VariableListNode* node = a->array_flag ? nullptr : a->element_vector[i];
    d[i] = !node           ? missing_value()
           : selector == 1 ? node->var->first_derivative
                           : node->var->second_derivative;
  }
  vector = d;
  return 0;
}

void rskaryp(RSKCON* con, RSKVAR* a) {
  const char* keyword = nullptr;
  int keyword_length = rskcndt(con, a->data_type, &keyword);
  CodeText r = role_label(con, a->role);
  PrintLine line;
  line.add_message(598, 2041, keyword_length, keyword, a->name.length, a->name.text, a->currency,
                   a->from_currency, r.length, r.text);
  const NameHead& d = a->properties.description;
  if (d.length) line.add_message(598, 2026, static_cast<int>(d.length), d.text);
  line.flush();
  if (a->array_flag) {
    line.add_message(598, 2034, a->lag_grid_name.length, a->lag_grid_name.text);
    line.flush();
    return;
  }
  int i = 0;
  for (NameListNode* e = a->elements_head; e && i < a->dimension; e = e->next, ++i) {
    // Once built, point i is the element sorted into place i: its own name goes with its
    // currency and maturity.
    const bool built = a->element_vector && i < a->points;
    const VariableListNode* node = built ? a->element_vector[i] : nullptr;
    const RSKNAME& name = node ? node->var->name : e->name;
    line.add_message(598, 2042, i + 1, name.length, name.text);
    if (built) {
      // A null point comes from a build in which gather_elements did not find the name; the line
      // then shows the name at that place in the list.
      if (!node) {
        line.add("*not found*");
      } else {
        const RSKVAR* v = node->var;
        line.add("    %3s %3s %g", v->currency, v->from_currency, v->maturity_years);
        const NameHead& vd = v->properties.description;
        if (vd.length) line.add_message(598, 2026, static_cast<int>(vd.length), vd.text);
      }
    }
    line.flush();
  }
  xpsout("");
}

}  // namespace qor
