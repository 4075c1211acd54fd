// Slot readers of the definition statements: the object's name (s1) and description (s2), and
// cursors that walk a slot's text or number list in step with the lists beside it.
#pragma once
#include <cstring>
#include <string>

#include "engine/names.h"
#include "host/procparse.h"
#include "statements/statement_slots.h"

namespace qor::stmt {

// A name or description value of a slot as a name argument; empty when not written.
inline NameHead name_value(const RSKSTMT* s, int n) {
  const RSKSLOT* slot = given(s, n);
  if (!slot || slot->value_kind != kPsName || !slot->value.name.text) return name_of("", 0);
  return name_of(slot->value.name.text, slot->value.name.length);
}
inline NameHead object_name(const RSKSTMT* s) { return name_value(s, 1); }
inline NameHead object_description(const RSKSTMT* s) { return name_value(s, 2); }

// A counted name as a terminated text, for messages that take a %s.
inline std::string c_name(const NameHead& name) {
  return name.text ? std::string(name.text, name.length) : std::string();
}

inline int text_length(const char* text) {
  return text ? static_cast<int>(std::strlen(text)) : 0;
}

// Walks the texts of a slot's text list (empty texts included), one per call; null at the
// end. The texts may be changed in place.
class TextCursor {
 public:
  TextCursor(const RSKSTMT* s, int n) {
    const RSKSLOT* slot = given(s, n);
    if (slot && slot->list_kind == kPsListTexts) list_ = &slot->list;
  }
  char* next() {
    if (!list_) return nullptr;
    current_ = rsknext(list_, current_);
    return const_cast<char*>(current_);
  }

 private:
  const RSKLIST* list_ = nullptr;
  const char* current_ = nullptr;
};

// Walks the numbers of a slot's number list; 0 once they are used up.
class NumberCursor {
 public:
  NumberCursor(const RSKSTMT* s, int n) {
    const RSKSLOT* slot = given(s, n);
    if (slot && slot->list_kind == kPsListNumbers && slot->list.buffer) {
      values_ = static_cast<const double*>(slot->list.buffer);
      count_ = slot->list.used;
    }
  }
  bool more() const { return index_ < count_; }
  double next() { return more() ? values_[index_++] : 0; }

 private:
  const double* values_ = nullptr;
  int count_ = 0;
  int index_ = 0;
};

}  // namespace qor::stmt
