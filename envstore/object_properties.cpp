// Property records of environment objects and their PROPERTIES sublist.
#include "envstore/object_properties.h"

#include <cstring>
#include <string>

#include "engine/rskcon.h"
#include "envstore/access_rights.h"
#include "envstore/env_internal.h"
#include "envstore/list_access.h"
#include "engine/list_pool.h"
#include "envstore/object_internal.h"
#include "envstore/object_kinds.h"
#include "host/missing.h"

namespace qor {

// Updates the description and the stamp independently. A null description leaves the present text
// alone, while an empty one sets its length to 0 and keeps the buffer. Without a source the state
// becomes kPropertiesSet and the modification time stays as it was.
int rssptyd(RSKCON* con, PropertyRecord* properties, const NameHead* description,
            const PropertyStamp* source) {
  NameHead& d = properties->description;
  if (properties->stamp == kStampNone) d = NameHead{};
  if (description) {
    int length = description->text ? description->length : 0;
    if (length > kDescriptionMax) length = kDescriptionMax;
    // The buffer is replaced only when it is too small: with a capacity of 40, a text of 25 is
    // copied in place, while one of 60 gets a new block of 60 and the old 40 go back to the pool.
    if (length > d.capacity) {
      QORPOOL* pool = con->env_pool;
      auto* text = pool ? static_cast<char*>(pool->allocate(pool, length, kPoolPlain)) : nullptr;
      if (d.text && d.capacity && pool) pool->free(pool, d.text, d.capacity, 0);
      d = NameHead{};
      if (!text) {
        // Running out of memory is reported but does not fail the call: the object goes on with an
        // empty description, and length 0 keeps the copy below away from the null text.
        report_alloc_failure(con, length, "property description");
        length = 0;
      } else {
        d.text = text;
        d.capacity = static_cast<std::uint16_t>(length);
      }
    }
    if (length) std::memmove(d.text, description->text, length);
    d.length = static_cast<std::uint16_t>(length);
  }
  if (source) {
    properties->stamp = source->kind;
    properties->modified = source->time;
  } else {
    properties->stamp = kPropertiesSet;
  }
  return 0;
}

int rssptyg(RSKCON*, const PropertyRecord* properties, SLIST* list) {
  const NameHead& d = properties->description;
  // Adding the results with + rather than joining them with || makes both inserts run, so MODIFIED
  // is still tried when DESC fails.
  return rsoinsc(list, d.text ? d.text : "", d.length, "DESC", -1, "") +
         rsoinsd(list, properties->modified, "MODIFIED", -1, "");
}

int rssptya(RSKCON* con, PropertyRecord* properties, const SLIST* list) {
  if (properties->stamp == kPropertiesLoaded) return 0;
  PropertyStamp loaded{kPropertiesLoaded, missing_value()};
  int id = 0;
  const SLIST* saved = slgnl(list, "PROPERTIES", -1, &id) == 0 ? slistp(nullptr, id) : nullptr;
  // Without a saved sublist the record is still stamped as loaded, with a missing time and its
  // description untouched, so the next call returns at once.
  if (!saved) return rssptyd(con, properties, nullptr, &loaded);
  // Properties read from the saved list are saved again when the object is stored again.
  properties->security.has_properties = 1;
  (void)slgnd(saved, "MODIFIED", -1, &loaded.time, missing_value());  // absent, the default stands
  SLITEM item{};
  int at = slsrchn(saved, "DESC", -1);
  NameHead text{};
  if (at > 0 && slitem(saved, at, &item) == 0 && item.type == kSlChar) {
    text.text = const_cast<char*>(item.text);
    // The limit comes before the cast because a length of 65536 would otherwise wrap to 0. rssptyd
    // then shortens the text further to kDescriptionMax.
    text.length = static_cast<std::uint16_t>(item.text_len > 0xFFFF ? 0xFFFF : item.text_len);
  }
  // An empty text keeps the description that was set without a source.
  bool keep = text.length == 0 && properties->stamp == kPropertiesSet;
  return rssptyd(con, properties, keep ? nullptr : &text, &loaded);
}

// Works by reading the whole saved list, replacing its property and security items and writing it
// back, so the object's other items survive.
int rssptys(RSKCON* con, RSKENV* env, const NameHead* name, int kind,
            PropertyRecord* properties) {
  SLPOOL* pool = env_list_pool(con);
  SLIST* list = nullptr;
  // One byte more than the type, zeroed, because rssobex writes 8 characters and no terminator.
  char type[9] = {};
  if (!env || !name || !pool || !slnewl(pool, 0, &list) || rssobex(kind, type) != 0) return 1;
  std::string entry = two_level_name(env) + "." + std::string(name->text, name->length) + "." +
                      trimmed(type, 8);
  char description[257] = {};
  int rc = 1;
  if (slfile('R', entry.data(), static_cast<int>(entry.size()), slid(list), description) == 0) {
    // The chain stops at the first failing step, so the stored entry is rewritten only from a
    // fully updated list.
    SLIST* saved = properties_sublist(list, pool);
    if (saved && rssptyg(con, properties, saved) == 0 &&
               rsssecg(&properties->security, list, pool) == 0 &&
               slfile('W', entry.data(), static_cast<int>(entry.size()), slid(list),
                      description) == 0) {
      con->env_changed = 1;
      rc = 0;
    }
  }
  sldel(list, kSlWithSublists);
  return rc;
}

}  // namespace qor
