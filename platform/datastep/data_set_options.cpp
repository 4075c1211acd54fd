// Applying the input data set options WHERE=, FIRSTOBS= and OBS= (see data_set_options.h).
// Each condition is parsed and compiled once by the WHERE service, its names bound to the
// places in the row of the columns of those (renamed) names.
#include "platform/datastep/data_set_options.h"

#include <cctype>

#include "host/dataset.h"
#include "host/log.h"
#include "platform/data/where_condition.h"
#include "platform/language/runtime.h"

namespace qor::platform::language {

// Builds and runs the row filter of one input data set. The prepare method turns each condition
// into a compiled WhereCondition plus its evaluator, then fixes the FIRSTOBS= and OBS= window by
// position, or by count of passing rows when a condition exists. After that, test judges the rows
// in reading order, since it keeps a running count. The defaulted members stand here because the
// header only forward-declares the condition types their destruction needs.
InputFilter::InputFilter() = default;
InputFilter::~InputFilter() = default;
InputFilter::InputFilter(InputFilter&&) noexcept = default;
InputFilter& InputFilter::operator=(InputFilter&&) noexcept = default;

bool InputFilter::add(const std::string& text, int line, int column, const DataSetRef& ref,
                      const std::vector<data::Column>& columns, const std::string& shown) {
  auto where = std::make_unique<data::WhereCondition>();
  if (where->parse(text, line, column) != data::WhereFault::None) {
    where->diagnostics().log();
    xpmlog(kDataStepMessageSet, 49, shown.c_str());
    return false;
  }
  for (std::size_t i = 0; i < where->names().size(); ++i) {
    for (const data::Column& c : columns) {
      std::string name = c.name;
      // Names are compared in upper case, the form in which the condition's names and the rename
      // pairs are kept.
      for (auto& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      for (const auto& [old_name, new_name] : ref.rename)
        if (old_name == name) name = new_name;
      if (name == where->names()[i])
        where->bind(i, {c.type == kXoCharacter, c.offset, c.type == kXoCharacter ? c.length : 8});
    }
    if (!where->bound(i)) {
      xpmlog(kDataStepMessageSet, 50, shown.c_str(), where->spellings()[i].c_str());
      return false;
    }
  }
  if (where->compile() != data::WhereFault::None) {
    where->diagnostics().log();
    xpmlog(kDataStepMessageSet, 49, shown.c_str());
    return false;
  }
  // Must follow a successful compile: the evaluator takes the compiled program when it is
  // constructed, and would otherwise have no frame to run.
  tests_.emplace_back(*where);
  conditions_.push_back(std::move(where));
  return true;
}

bool InputFilter::prepare(const DataSetRef& ref,
                          const std::vector<const DataStmt*>& where_statements,
                          const std::vector<data::Column>& columns, const std::string& shown) {
  if (!ref.where.empty() && !add(ref.where, ref.where_line, ref.where_column, ref, columns, shown))
    return false;
  for (const DataStmt* w : where_statements)
    if (!add(w->where, w->where_line, w->where_column, ref, columns, shown)) return false;
  if (conditions_.empty()) {
    // FIRSTOBS=3 OBS=5 gives first index 2 and stop index 5, so the 0-based rows 2, 3 and 4 are
    // read.
    first_index_ = ref.firstobs - 1;
    stop_index_ = ref.obs;
  } else {
    first_passed_ = ref.firstobs;
    last_passed_ = ref.obs;
  }
  return true;
}

InputFilter::Verdict InputFilter::test(const unsigned char* row) {
  if (conditions_.empty()) return Verdict::kTake;
  for (data::WhereEvaluator& passes : tests_)
    if (!passes(row)) return Verdict::kSkip;
  ++passed_;
  // With FIRSTOBS=3 OBS=5 passing rows 1 and 2 are skipped, 3 to 5 taken, and the sixth ends the
  // input.
  if (last_passed_ >= 0 && passed_ > last_passed_) return Verdict::kStop;
  if (passed_ < first_passed_) return Verdict::kSkip;
  return Verdict::kTake;
}

}  // namespace qor::platform::language
