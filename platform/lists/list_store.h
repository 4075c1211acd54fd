// The inside of named lists: items, lists and pools, shared by the list operations and the
// saved form. Lists of a pool are found by id through one process-wide registry.
#pragma once
#include <string>
#include <vector>

#include "host/lists.h"

namespace qor {

struct SlItem {
  char type = kSlChar;
  std::string name;
  std::string text;
  double number = 0;
  long integer = 0;
  int sublist = 0;
};

struct SLIST {
  int id = 0;
  SLPOOL* pool = nullptr;
  int attributes = 0;
  std::vector<SlItem> items;
};

}  // namespace qor

namespace qor::platform::lists {

// A name argument as text: a negative length means NUL-terminated; null gives "".
std::string name_text(const char* name, int len);
// Inserts an item at a 1-based position (kSlAppend or count+1 append); 0 or kSlBadArgument.
int insert_item(SLIST* list, SlItem item, int position);
// The lists a pool holds now (so that a test can show that repeated work keeps none).
int pool_list_count(SLPOOL* pool);

}  // namespace qor::platform::lists
