// The dependency resolution of a run: its actions (transformation-set entries, pricing and input
// actions of instrument types, project, post-var and post-price methods), the reader and writer
// lists of variables, the dependency matrix with its execution order, and the listings.
#pragma once
#include <cstdint>

#include "records/actions.h"
#include "records/change_masks.h"
#include "compiler/dependency_matrix.h"
#include "engine/rskvar.h"

namespace qor {

struct RSKCON;
struct RSKVAR;
struct RSKTRN;
struct RSKPMX;
struct RSKCLS;
struct RSKREF;
struct NameListNode;

// A node of an action's written-variable list.
struct WrittenNode {
  WrittenNode* next;
  RSKVAR* var;
};

// A node of an instrument type's reference table: a reference variable its pricing method
// uses, the one or two instrument variables that select what it refers to, and the reference;
// then what the current instrument's reference resolves to: its target and, for an
// exchange-rate reference, its rate.
struct TypeReference {
  TypeReference* next;
  RSKVAR* var;
  RSKVAR* first;
  RSKVAR* second;
  RSKREF* ref;
  RSKVAR* target;
  struct RSKFX* rate;
};

// A list of actions linked through their next word.
struct ActionList {
  RSKACT* head;
  RSKACT* tail;
  std::int32_t count;
};

// The resolution state of a run, kept beside the market block's risk-factor and array lists.
struct RunResolution {
  ActionList transformations;  // the run's transformation actions, in resolution order
  ActionList projects, post_var, post_price;
  DependencyMatrix matrix;
  // The per-state action-list records: market states and the base case.
  ActiveActions state_list, base_list;
  unsigned char post_var_uses_factors, post_price_uses_factors;
  unsigned char quad_trace;  // EXECLST names QUAD_VALUE
  void* free_actions;        // action records of the lists
  void* free_written;        // written-variable nodes
};

// Check bits of a risk factor: an input of an activated, of a suppressed action.
constexpr unsigned char kCheckActivated = 1, kCheckSuppressed = 2;
// Status of an action in a per-state list.
constexpr unsigned char kStatusInactive = 0, kStatusActive = 1, kStatusSuppressed = 2;
// The result of an entry that is already resolved in this run: skipped, no action.
constexpr int kAlreadyResolved = -101;
// The deepest nesting of transformation sets.
constexpr int kMaxSetDepth = 30;

// The run's resolution state, made on first use; null after 598/2797.
RunResolution* run_resolution(RSKCON* con);

// Resets the resolution state before a run.
[[nodiscard]] int rskrsv0(RSKCON* con);
// Translates a method once per run; 0, or the translator's code (1 on later calls after a
// failure).
[[nodiscard]] int rskrsvt(RSKCON* con, RSKTRN* method);
// Input actions of an instrument type (READ).
[[nodiscard]] int rskrsv1(RSKCON* con, RSKCLS* type);
// Transformation sets by name.
[[nodiscard]] int rskrsv2(RSKCON* con, const NameListNode* names);
// Pricing actions of every type in use.
[[nodiscard]] int rskrsv3(RSKCON* con);
// The pricing action of one type.
[[nodiscard]] int rskrsv4(RSKCON* con, RSKCLS* type);
// Prepares a type once.
[[nodiscard]] int rskrsv5(RSKCON* con, RSKCLS* type);
// Prepares a type once when its pricing method exists (rskrsv5); a type whose pricing method is
// not defined is left unprepared and 0 is answered, so that passes over every type (the working
// memory, READ) fail only for what uses it: an instrument of the type, written or priced,
// prepares it then and reports the missing method.
[[nodiscard]] int prepare_if_defined(RSKCON* con, RSKCLS* type);
// The pricing action of a type into a change mask of `bytes` bytes.
[[nodiscard]] int rskrsvm(RSKCON* con, RSKCLS* type, unsigned char* mask, int bytes);
// Marks the first writer of a model variable, and the producers it needs, used.
[[nodiscard]] int rskrsvs(RSKCON* con, RSKVAR* var);
// Dependencies, variable check, matrix and execution order.
[[nodiscard]] int rskrsvd(RSKCON* con, int check_pricing);
// Project, post-var and post-price methods by name.
[[nodiscard]] int rskrsv6(RSKCON* con, const NameListNode* names);
[[nodiscard]] int rskrsv7(RSKCON* con, const NameListNode* names);
[[nodiscard]] int rskrsv8(RSKCON* con, const NameListNode* names);
// Prints an action (to the log when log is set); brief leaves out a method's source.
void rskactp(RSKCON* con, const RSKACT* action, int log, int brief);

// Pieces that the steps share.
// Whether a method reference is a market reference on a variable that is not constant.
bool market_reference(const RSKREF* ref);
// The elements of an array that is not defined over a time grid (none for any other variable).
int array_element_count(const RSKVAR* var);
RSKVAR* array_element(const RSKVAR* var, int i);
// The method references of a general transformation (null for other actions).
RSKREF* action_references(const RSKACT* action);
// Gives the actions of a list, with their written-variable nodes, back; the list is empty.
void release_actions(RunResolution* r, ActionList* list);
// Takes a cleared action record; null after 598/2797.
RSKACT* take_action(RSKCON* con);
// Adds `action` to the reader list of `var` once; 0, or 1 when out of memory.
[[nodiscard]] int add_reader(RSKCON* con, RSKVAR* var, RSKACT* action);
// Registers `action` as writer of `var` in `slot` (elements of an array in slot 0); 0, or 1
// on a write conflict or when out of memory.
[[nodiscard]] int add_writer(RSKCON* con, RSKVAR* var, RSKACT* action, int slot);
// The input (outputs false: the matrix's rows) or output (the columns) variables of a linear
// transformation: their count and the variable at a position (null for a row or column that
// names no variable of the run).
int linear_variable_count(const RSKACT* action, bool outputs);
RSKVAR* linear_variable(const RSKACT* action, bool outputs, int i);
// Prints one action, brief, to the listing after a prefix on the same line.
void print_action_line(RSKCON* con, const RSKACT* action, const char* prefix);
// Prints the ordered transformation list.
void print_ordered(RSKCON* con, const RunResolution& r);
// The debug listings of the factors and the dependencies.
void print_factors(RSKCON* con);
void print_dependencies(RSKCON* con);

}  // namespace qor
