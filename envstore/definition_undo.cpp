// The list of a replaced object kept across a definition, and its putting back.
#include "envstore/definition_undo.h"

#include "engine/environment_routines.h"
#include "envstore/object_catalog.h"
#include "envstore/object_kinds.h"
#include "records/object_record.h"

namespace qor {

DefinitionUndo::DefinitionUndo(RSKCON* con, RSKOBJF* old) : con_(con), replaced_(old != nullptr) {
  if (!old) return;
  const ObjectKind* kind = object_kind(old->kind);
  // Without a set function the object could not be defined again from a list, so none is kept and
  // put_back does nothing for this kind.
  if (!kind || !kind->set) return;
  pool_ = slpool_new(4);
  if (!pool_ || slnewl(pool_, 0, &list_) <= 0) {
    list_ = nullptr;
    return;
  }
  int rc = old->record ? (kind->get ? kind->get(con, old->record, list_, pool_, "") : 1)
                       : rssofil(con, old, list_);
  // A list that was not filled completely must not be used; put_back takes the null as nothing to
  // restore, and pool_ stays set for the destructor.
  if (rc != 0) list_ = nullptr;
  kind_ = old->kind;
}

DefinitionUndo::~DefinitionUndo() {
  if (pool_) slpool_free(pool_);
}

void DefinitionUndo::put_back(RSKOBJF* now) {
  // Tested before list_, because a replaced object whose list could not be kept also has a null
  // list_ and must not be dropped as if it were new.
  if (!replaced_) {
    if (now) rssofdx(con_, now);
    return;
  }
  const ObjectKind* kind = list_ ? object_kind(kind_) : nullptr;
  if (!kind) return;
  void* record = nullptr;
  kind->set(con_, list_, pool_, "", &record, nullptr);
}

}  // namespace qor
