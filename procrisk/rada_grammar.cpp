// The RADA grammar block: the statement tables of the four groups of statements merged into
// the one table that the host parser reads.
#include "procrisk/rada_grammar.h"

#include <vector>

#include "procrisk/grammar_tables.h"

namespace qor {

const PSGRAMMAR* riskg() {
  static const std::vector<PSSTATEMENT> statements = [] {
    std::vector<PSSTATEMENT> all;
    for (const PSSTATEMENT* group :
         {rada::kEnvironmentStatements, rada::kDeclareStatements, rada::kObjectStatements,
          rada::kAnalysisStatements, rada::kProjectStatements})
      for (const PSSTATEMENT* s = group; s->words; ++s) all.push_back(*s);
    all.push_back({});
    return all;
  }();
  static const PSGRAMMAR grammar = {"RADA", statements.data()};
  return &grammar;
}

}  // namespace qor
