// The action record: one unit of generated method work (an input or pricing method of an
// instrument type, a general or linear transformation of a transformation set, the delta-gamma
// pricing of a type, a project, post-var or post-price method), with the block labels, the
// action number and the line range its generated text gets.
#pragma once
#include <cstdint>

#include "records/names.h"

namespace qor {

struct RSKVAR;

// Block kinds of an action, in label order.
constexpr int kBlockInit = 0, kBlockInstInit = 1, kBlockMain = 2, kBlockInstTerm = 3,
              kBlockTerm = 4;

// Action types.
constexpr int kActionTypeMethod = 3, kActionTypeDeltaGamma = 4, kActionTypeLinear = 5;
// Origins of actions that belong to no instrument type.
constexpr int kOriginTransformationSet = 5, kOriginProject = 8, kOriginPostMethod = 9;
// Dependency flags: some action depends on this one; this one depends on some action.
constexpr unsigned char kHasDependents = 32, kHasProducers = 64;
// Matrix index of an action that has no row in the dependency matrix.
constexpr std::uint32_t kNoMatrixIndex = 0xFFFFFFFFu;

struct RSKACT {
  RSKACT* next;
  std::int32_t type;  // kActionTypeMethod, kActionTypeDeltaGamma, kActionTypeLinear
  std::int32_t origin;
  void* object;  // the method record, parameter matrix or Quad_Value
  void* written_head;
  void* written_tail;
  unsigned char resolved;
  unsigned char input_free;  // 2 when the action reads no market variable
  std::int16_t sequence;     // 1-based execution position; 0 while unnumbered
  std::uint32_t matrix_index;
  unsigned char used;
  unsigned char dependency_flags;
  std::int32_t number;     // the value of _RSKACT_ while the action runs; 0 until labelled
  std::int32_t labels[5];  // block label numbers by kind; 0: no such block
  char label[32];          // "_ACT%i", NUL-terminated
  void* value_reference;
  std::int32_t first_line, last_line;  // the method's lines in the generated program
  RSKNAME method_name;                 // the name of the method behind the action
  // The variables the action's method flags "reset": _RESET saves them before the method runs
  // and restores them afterwards.
  RSKVAR** reset_vars;
  std::int32_t reset_count;
};

// The name of the method behind an action.
const NameHead* action_method_name(const RSKACT* action);
// The variables of the action's method flagged "reset", and their count.
RSKVAR* const* action_reset_variables(const RSKACT* action, int* count);

}  // namespace qor
