// The saved form of a named list: a compact little-endian binary encoding that keeps item
// order, names, types, sublists and the exact bits of numbers, preceded by a label.
#pragma once
#include <string>

#include "host/lists.h"

namespace qor::platform::lists {

// Encodes a list and its sublists; false when a list contains itself or nests too deeply.
bool encode_list(const SLIST* list, const std::string& label, std::string* out);
// Decodes into target (its items are replaced); sublists become new lists in the target's
// pool. false on malformed input, leaving target empty.
bool decode_list(const std::string& bytes, SLIST* target, std::string* label);

}  // namespace qor::platform::lists
