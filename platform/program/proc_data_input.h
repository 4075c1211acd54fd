// What the data set procedures share: the words of a statement (options as NAME or
// NAME=value) and the opening of their input data set with its messages.
#pragma once
#include <string>
#include <vector>

#include "host/dataset.h"

namespace qor::platform {

struct StatementWord {
  std::string name;   // upper case
  std::string value;  // as written; empty without '='
  bool has_value = false;
};

// The words of a statement after its first `skip` words; "A = b" and "A=b" both give A with b.
std::vector<StatementWord> statement_words(const std::string& text, int skip);

// Opens "libref.member" or "member" (WORK) for input; reports failures (message 203/55 for a
// bad name, the status text and 203/50 when the data set cannot be opened). The libref and
// member come back upper case.
[[nodiscard]] int open_procedure_input(const std::string& proc, const std::string& name,
                                       XODS** handle, std::string* libref, std::string* member);

// "DATE9.", "COMMA16.2", "$CHAR10." from a format's name, width and decimals.
std::string format_attribute_text(const std::string& name, int width, int decimals);

}  // namespace qor::platform
