// The data set options of an input data set as the DATA step (SET, MERGE) and the procedures
// (DATA=) apply them: the WHERE= condition (with the DATA step's WHERE statements) compiled
// by the WHERE service over the data set's columns, seen by their names after RENAME=, and the
// window of FIRSTOBS= and OBS= over the observations read (over those that satisfy the
// conditions, when there are any). The options are parsed by the DATA step's parser
// (parse_data_set_list) into a DataSetRef.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/dataset_file.h"
#include "platform/datastep/data_statements.h"

namespace qor::platform::data {
class WhereCondition;
class WhereEvaluator;
}  // namespace qor::platform::data

namespace qor::platform::language {

class InputFilter {
 public:
  InputFilter();
  ~InputFilter();
  InputFilter(InputFilter&&) noexcept;
  InputFilter& operator=(InputFilter&&) noexcept;

  // Takes the options of ref; where_statements are further conditions (the DATA step's WHERE
  // statements) that a row must satisfy as well. columns: the data set's, as laid out in its
  // rows. False after messages naming the data set as `shown`.
  [[nodiscard]] bool prepare(const DataSetRef& ref,
                             const std::vector<const DataStmt*>& where_statements,
                             const std::vector<data::Column>& columns, const std::string& shown);

  // The 0-based index of the first observation to read, and the index to stop before (-1:
  // the end of the data).
  std::int64_t first_index() const { return first_index_; }
  std::int64_t stop_index() const { return stop_index_; }

  // What becomes of the row just read: taken, skipped, or the end of the input reached.
  enum class Verdict { kTake, kSkip, kStop };
  Verdict test(const unsigned char* row);

  bool has_condition() const { return !conditions_.empty(); }

 private:
  [[nodiscard]] bool add(const std::string& text, int line, int column, const DataSetRef& ref,
                         const std::vector<data::Column>& columns, const std::string& shown);

  std::vector<std::unique_ptr<data::WhereCondition>> conditions_;
  std::vector<data::WhereEvaluator> tests_;
  std::int64_t first_index_ = 0, stop_index_ = -1;
  // With a condition FIRSTOBS= and OBS= count the rows that satisfy it.
  std::int64_t passed_ = 0, first_passed_ = 1, last_passed_ = -1;
};

}  // namespace qor::platform::language
