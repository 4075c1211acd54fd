// Choice values that the RADA grammar records with numbers of its own, and the engine codes
// they stand for. Handlers turn a recorded value into the engine's code through this one
// table.
#include <cmath>

#include "procrisk/rada_grammar.h"

namespace qor {
namespace {

struct CodeMap {
  RskCode which;
  int grammar;  // the value the grammar records
  int engine;   // the engine's code
};

constexpr CodeMap kCodes[] = {
    // GENERATOR: BEST and TWISTER 0, FAURE 1, SOBOL 2, LECUYER 3, LECUYERANTI 4,
    // TWISTERANTI 5; the engine numbers its generators Faure 1 ... Antithetic Twister 6.
    {RskCode::Generator, 0, 5},
    {RskCode::Generator, 1, 1},
    {RskCode::Generator, 2, 2},
    {RskCode::Generator, 3, 3},
    {RskCode::Generator, 4, 4},
    {RskCode::Generator, 5, 6},
    // ADJUSTMIS: NONE 1, BASE 2; the engine's flag is 0 for NONE and 1 for BASE.
    {RskCode::AdjustMis, 1, 0},
    {RskCode::AdjustMis, 2, 1},
    // CASHFLOW ANALYSIS: TRADITIONAL 0, PARTIALDUR 1, another analysis's name 3; the engine's
    // gap modes are 0, 3 and 99.
    {RskCode::CashflowAnalysis, 0, 0},
    {RskCode::CashflowAnalysis, 1, 3},
    {RskCode::CashflowAnalysis, 3, 99},
};

// The engine's code of an option that was not written.
int absent(RskCode which) {
  switch (which) {
    case RskCode::Generator: return 5;  // Twister
    case RskCode::AdjustMis: return 1;  // BASE
    case RskCode::CashflowAnalysis: return 0;
  }
  return -1;
}

}  // namespace

int rskgcode(RskCode which, double grammar_value, bool given) {
  if (!given) return absent(which);
  if (!std::isfinite(grammar_value) || grammar_value != std::floor(grammar_value)) return -1;
  for (const CodeMap& c : kCodes)
    if (c.which == which && c.grammar == static_cast<int>(grammar_value)) return c.engine;
  return -1;
}

}  // namespace qor
