// What a refused definition puts back: the object a definition is about to replace, kept as its
// list before the definition runs (the list of its engine record, or its saved list when it was
// never loaded), or nothing for a name that is new. A definition that a Set method refuses thus
// leaves the session as it was.
#pragma once

#include "host/lists.h"

namespace qor {

struct RSKCON;
struct RSKOBJF;

class DefinitionUndo {
 public:
  // old: the object of the name before the definition; null when the name is new.
  DefinitionUndo(RSKCON* con, RSKOBJF* old);
  ~DefinitionUndo();
  DefinitionUndo(const DefinitionUndo&) = delete;
  DefinitionUndo& operator=(const DefinitionUndo&) = delete;

  // After a refused definition (now: the object of the name after it): a new object is dropped
  // without touching the catalog, a replaced one is defined again from its old list.
  void put_back(RSKOBJF* now);

 private:
  RSKCON* con_;
  bool replaced_;
  int kind_ = -1;
  SLPOOL* pool_ = nullptr;
  SLIST* list_ = nullptr;  // null: nothing to put back
};

}  // namespace qor
