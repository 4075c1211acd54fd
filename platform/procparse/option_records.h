// Statement nodes and option records of the procedure statement parser: their memory (one pool
// per parse), storing and appending values, and a one-line dump used by traces and tests.
#pragma once
#include <cstdint>
#include <string>

#include "host/procparse.h"

namespace qor::platform::procparse {

class Records {
 public:
  explicit Records(QORPOOL* pool) : pool_(pool) {}

  // A new node with its option record; null when memory is short.
  RSKSTMT* new_statement(const std::string& name, int slots);

  // Each returns false when memory is short or the slot's list holds another kind.
  [[nodiscard]] bool store_number(RSKSLOT* slot, double v);
  [[nodiscard]] bool store_name8(RSKSLOT* slot, const std::string& v);
  [[nodiscard]] bool store_name(RSKSLOT* slot, const std::string& v);
  [[nodiscard]] bool store_text(RSKSLOT* slot, const std::string& v);
  void set_constant(RSKSLOT* slot, double c);
  [[nodiscard]] bool append_number(RSKSLOT* slot, double v);
  [[nodiscard]] bool append_text(RSKSLOT* slot, const std::string& v);
  bool append_count(RSKSLOT* slot, std::int32_t v);

  // Entries of the slot's list (strings of a text list).
  static int entries(const RSKSLOT* slot);
  // The last string of a text list, or empty.
  static std::string last_text(const RSKSLOT* slot);

 private:
  char* copy(const std::string& v);
  [[nodiscard]] bool reserve(RSKSLOT* slot, int kind, std::size_t more, std::size_t unit,
                             std::size_t step);
  QORPOOL* pool_;
};

// "NAME flags{1,3} s1+['a','b'] s2=n'desc' s7:=1 s9=64": the keyword, the flags set and every
// slot that was written. Values: number, n8'xxxxxxxx' (8-character name with its blanks),
// n'name', 'text', :=constant; lists +[...] (texts quoted), counts #[...]; a list written
// empty shows as +[].
std::string dump_statement(const RSKSTMT* s);

}  // namespace qor::platform::procparse
