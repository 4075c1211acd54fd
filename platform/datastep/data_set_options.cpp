// Applying the input data set options WHERE=, FIRSTOBS= and OBS= (see data_set_options.h).
// The condition is compiled once, like a one-statement program, over the data set's row: each
// column is bound by its (renamed) name to its place in the row, and _W_ receives the truth.
#include "platform/datastep/data_set_options.h"

#include <cctype>

#include "host/dataset.h"
#include "host/log.h"
#include "platform/language/compiler.h"
#include "platform/language/runtime.h"

namespace qor::platform::language {

InputFilter::InputFilter() = default;
InputFilter::~InputFilter() = default;
InputFilter::InputFilter(InputFilter&&) noexcept = default;
InputFilter& InputFilter::operator=(InputFilter&&) noexcept = default;

bool InputFilter::prepare(const DataSetRef& ref, const std::string& extra_where,
                          const std::vector<data::Column>& columns, const std::string& shown) {
  std::string where = ref.where;
  if (!extra_where.empty())
    where = where.empty() ? extra_where : "(" + where + ") and (" + extra_where + ")";
  if (where.empty()) {
    first_index_ = ref.firstobs - 1;
    stop_index_ = ref.obs;
    return true;
  }
  CompileSession session;
  for (const data::Column& c : columns) {
    std::string name = c.name;
    for (auto& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    for (const auto& [old_name, new_name] : ref.rename)
      if (old_name == name) name = new_name;
    session.bind_external(name, c.type == kXoCharacter, 0, c.offset, c.length);
  }
  session.push("_W_ = (" + where + ")", ref.line, ref.column);
  std::shared_ptr<const Program> p = session.compile();
  if (!p) {
    session.diagnostics().log();
    xpmlog(kDataStepMessageSet, 49, shown.c_str());
    return false;
  }
  for (const CompileNote& n : session.notes())
    if (n.number == 23) {  // a name that is not a column: a new variable, always missing
      xpmlog(kDataStepMessageSet, 50, shown.c_str(), n.name.c_str());
      return false;
    }
  program_ = p;
  frame_ = std::make_unique<Frame>(p);
  symbol_ = p->find_symbol("_W_");
  first_index_ = 0;
  stop_index_ = -1;
  first_passed_ = ref.firstobs;
  last_passed_ = ref.obs;
  return true;
}

InputFilter::Verdict InputFilter::test(const unsigned char* row) {
  if (!program_) return Verdict::kTake;
  frame_->set_base(0, const_cast<unsigned char*>(row));
  frame_->run();
  double v = frame_->number(symbol_);
  if (!(v == v && v != 0)) return Verdict::kSkip;
  ++passed_;
  if (last_passed_ >= 0 && passed_ > last_passed_) return Verdict::kStop;
  if (passed_ < first_passed_) return Verdict::kSkip;
  return Verdict::kTake;
}

}  // namespace qor::platform::language
