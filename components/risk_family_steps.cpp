// The object-family steps: each one the same for every kind of object, parameterised by the
// kind's family descriptor.
#include <string>

#include "components/object_lists.h"
#include "components/risk_bodies.h"
#include "components/risk_families.h"
#include "engine/rskcon.h"
#include "envstore/definition_undo.h"
#include "envstore/object_catalog.h"
#include "records/object_record.h"
#include "host/lists.h"
#include "host/log.h"

namespace qor {

namespace {

// Appends one template item; 0, or 1 with the item's message set.
int add_template_item(const RskFamily& f, rskdox_state* s, const RskTemplateItem& item) {
  int rc = 0;
  switch (item.type) {
    case 'C':
      rc = slinsc(s->request, "", 0, item.name, -1, kSlAppend);
      break;
    case 'N':
      rc = slinsd(s->request, 0.0, item.name, -1, kSlAppend);
      break;
    case 'L': {
      SLIST* list = nullptr;
      int id = rsk_slnewl(s, &list, rsk_list_pool(s), 0);
      if (id <= 0) {
        rsk_failn(s, f.room, item.message);
        return 1;
      }
      if (slinsl(s->request, id, item.name, -1, kSlAppend) != 0) {
        rsk_failn(s, f.room, item.insert_message ? item.insert_message : item.message);
        return 1;
      }
      return 0;
    }
    default:
      rc = 1;
  }
  if (rc != 0) rsk_failn(s, f.room, item.message);
  return rc != 0 ? 1 : 0;
}

}  // namespace

const std::string* family_template(const RskFamily& f, rskdox_state* s, int* length) {
  initMethod(s, length);
  const ObjectKind* kind = object_kind(f.kind);
  if (!kind || slinsc(s->request, kind->list_name, -1, "OBJTYPE", 7, kSlAppend) != 0) {
    rsk_failn(s, f.room, f.template_message);
    return rsk_answer(s, 0, length);
  }
  for (int i = 0; i < f.template_count; ++i)
    if (add_template_item(f, s, f.template_items[i]) != 0) return rsk_answer(s, 0, length);
  return rsk_answer(s, s->request_id, length);
}

const std::string* family_info(const RskFamily& f, rskdox_state* s, CLSCALL* c, int* length) {
  initMethod(s, length);
  Counted name(rsk_strip(c->args[0].text));
  RSKOBJF* object = f.lookup(s->con, &name);
  if (!object)
    rsk_failn(s, f.room, f.info_not_found, static_cast<int>(name.length), name.text);
  else if (object_info_list(s->con, object, s->request, rsk_list_pool(s)) != 0)
    rsk_failn(s, f.room, f.no_info, static_cast<int>(name.length), name.text);
  return rsk_answer(s, s->request_id, length);
}

// The object is stored only when its definition succeeded without an error logged; what Set then raises (the time
// grids' variable rebuild) follows only a stored object.
const std::string* family_set(const RskFamily& f, rskdox_state* s, const CLSARG& xml,
                              int* length) {
  initMethod(s, length);
  if (rsk_read_request(s, xml) == 0) {
    char text[256];
    int text_length = 0;
    if (slgnc(s->request, "NAME", 4, text, sizeof text, &text_length) != 0) {
      rsk_failn(s, f.room, f.no_name);
    } else {
      std::string name = rsk_text_item(s->request, "NAME");
      Counted counted(name);
      if (!rsk_name_fits(s, name) || !rsk_references_exist(s, f.kind, name))
        return rsk_answer(s, 0, length);
      DefinitionUndo before(s->con, f.lookup(s->con, &counted));
      RSKOBJF* object = nullptr;
      const long errors = xperrors();
      int rc = f.set(s->con, s->request, rsk_list_pool(s), "", &object, nullptr);
      // A definition that logged an error (an item naming nothing that exists, say) is
      // refused, not stored with a part left out.
      if (rc != 0 || !object || xperrors() != errors ||
          rssofis(s->con, object, s->request) != 0) {
        rsk_failn(s, f.room, f.set_failed, static_cast<int>(name.size()), name.data());
        before.put_back(f.lookup(s->con, &counted));
      } else if (f.after_change) {
        f.after_change(s->con);
      }
    }
  }
  return rsk_answer(s, f.set_answers_list ? s->request_id : 0, length);
}

// An object that could not be removed (inherited, no write access, a catalog fault) is
// reported, not claimed as deleted: it would come back at the next open.
const std::string* family_delete(const RskFamily& f, rskdox_state* s, CLSCALL* c, int* length) {
  initMethod(s, length);
  Counted name(rsk_strip(c->args[0].text));
  RSKOBJF* object = f.lookup(s->con, &name);
  if (!object) {
    rsk_failn(s, f.room, f.delete_not_found, static_cast<int>(name.length), name.text);
    return rsk_answer(s, f.delete_answers_list ? s->request_id : 0, length);
  }
  // Deleted as asked; the answer names what still uses the object, and every later run of
  // those names the missing object again.
  const std::string users = rsk_users_of(s, f.kind, name.value);
  if (rssofif(s->con, object) != 0) {
    rsk_failn(s, f.room, "ERROR: Cannot delete %s %*s.", f.kind_word,
              static_cast<int>(name.length), name.text);
  } else {
    if (f.after_change) f.after_change(s->con);
    rsk_note_deleted_in_use(s, f.kind_word, name.value, users);
  }
  return rsk_answer(s, f.delete_answers_list ? s->request_id : 0, length);
}

const std::string* family_list(const RskFamily& f, rskdox_state* s, int* length) {
  initMethod(s, length);
  if (add_object_names(s->con, object_table_of_kind(f.kind), s->request) != 0)
    rsk_failn(s, f.room, f.list_failed);
  return rsk_answer(s, s->request_id, length);
}

}  // namespace qor
