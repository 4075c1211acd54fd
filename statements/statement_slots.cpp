// The list readers of statement_slots.h: a slot's list copied out in order, so that handlers
// can walk the lists of an option record side by side.
#include "statements/statement_slots.h"

#include <cstdint>

#include "host/missing.h"

namespace qor::stmt {

std::vector<std::string> texts_of(const RSKSTMT* s, int n) {
  std::vector<std::string> out;
  const RSKSLOT* slot = rskslot(s, n);
  if (!slot || slot->list_kind != kPsListTexts) return out;
  for (const char* t = rsknext(&slot->list, nullptr); t; t = rsknext(&slot->list, t))
    out.emplace_back(t);
  return out;
}

std::vector<double> numbers_of(const RSKSTMT* s, int n) {
  const RSKSLOT* slot = rskslot(s, n);
  if (!slot || slot->list_kind != kPsListNumbers || !slot->list.buffer) return {};
  const auto* v = static_cast<const double*>(slot->list.buffer);
  return std::vector<double>(v, v + slot->list.used);
}

double number_value(const RSKSTMT* s, int n) {
  const RSKSLOT* slot = given(s, n);
  if (!slot) return missing_value();
  return slot->fill == 2 ? slot->constant : slot->value.number;
}

std::vector<int> counts_of(const RSKSTMT* s, int n) {
  const RSKSLOT* slot = rskslot(s, n);
  if (!slot || slot->list_kind != kPsListCounts || !slot->list.buffer) return {};
  const auto* v = static_cast<const std::int32_t*>(slot->list.buffer);
  return std::vector<int>(v, v + slot->list.used);
}

}  // namespace qor::stmt
