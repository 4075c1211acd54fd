// What the definition statements share: the object's name (s1) and description (s2), cursors
// that walk a slot's text or number list in step with the lists beside it, and the define and
// store steps around the filling of an object.
#pragma once
#include <algorithm>
#include <cstring>
#include <string>

#include "engine/names.h"
#include "engine/rskcon.h"
#include "envstore/object_catalog.h"
#include "host/log.h"
#include "host/procparse.h"
#include "statements/statement_slots.h"
#include "statements/statements.h"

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

// The length of a name (length below 0: up to its NUL), trailing blanks left out: a value.
inline int text_length(const char* text) { return text ? static_cast<int>(std::strlen(text)) : 0; }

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

// Stores the statement's access request in the run context and defines the statement's object
// through the define service of its kind (called with the run context, the entry pointer, the
// name and the description). The object's record, with its catalogue entry through *entry;
// null when it fails, after 670/1089 with the object word (when one is given), *rc then the
// service's failure (at least 1).
template <class Record, class Define>
Record* define_object(RSKCON* con, RSKSTMT* s, Define define, const char* word, RSKOBJF** entry,
                      int* rc) {
  con->statement_access = get_security_access(con, s, false);
  NameHead name = object_name(s), description = object_description(s);
  *entry = nullptr;
  if (int r = define(con, entry, &name, &description); r != 0 || !*entry) {
    if (word) xpmlog(670, 1089, word, static_cast<int>(name.length), name.text);
    *rc = std::max(r, 1);
    return nullptr;
  }
  return static_cast<Record*>((*entry)->record);
}

// Stores the object in the current environment; rssofis's result, after 670/1090 with the
// object word when it failed.
[[nodiscard]] inline int store_object(RSKCON* con, RSKSTMT* s, RSKOBJF* entry, const char* word) {
  int r = rssofis(con, entry, nullptr);
  if (r != 0) xpmlog(670, 1090, word, c_name(object_name(s)).c_str());
  return r;
}

}  // namespace qor::stmt
