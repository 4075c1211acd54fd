// Score models: the RUN_SCORE built-in of counterparty methods. It is installed in every compile
// session, checked at compile time (the counterparty types' models are loaded at the first use
// in generated action code) and, at run time, evaluates the model of the current counterparty's
// type with its arguments bound by name to risk variables.
#pragma once

#include "host/compiler.h"

namespace qor {

struct RSKCMP;
struct RSKVAR;
struct cptytype;

// One counterparty type's model in the compiler block's list: the host's model record first
// (so the records chain for the model-list service), then the type, the loaded function and
// one bound variable per model argument (null when none was found), and per argument and
// program copy the counted text a character argument is passed as.
struct ScoreModel {
  CMPMODEL model;
  ScoreModel* next;
  cptytype* type;
  CMPFUNC* function;
  RSKVAR** variables;
  CMPTEXT* texts;  // copies x arguments
};

// The compiler block's score models: the head and tail of the list, and whether the model-list
// service loaded them.
struct ScoreModels {
  ScoreModel* head;
  ScoreModel* tail;
  int loaded;
};

// Installs RUN_SCORE (numeric result) with its check and run-time routine; 0, or the host's
// code after 598/3410. A fresh session has no score models loaded.
[[nodiscard]] int install_scorefunc(RSKCMP* block, CMPPGM* program);
// The compile-time check: in generated action code the models are loaded on first use; in a
// method's source RUN_SCORE belongs to counterparty methods. 0 accepted, 1 refused.
[[nodiscard]] int rskscr0(CMPCALL* call, CMPSYM** args, int n);
// Loads the models of the counterparty types and binds their arguments; 0 or 1.
[[nodiscard]] int initializeScoreModels(RSKCMP* block);
// Binds the arguments of one loaded model to the risk variables of their names; 0 or 1.
[[nodiscard]] int getScoreVariables(RSKCMP* block, ScoreModel* model);
// Runs the current counterparty's model for the calling copy; the model's status, or 1.
[[nodiscard]] int rskgscr(CMPCALL* call, CMPARGS* args, CMPPGM* program, void* pdv, void* second);

}  // namespace qor
