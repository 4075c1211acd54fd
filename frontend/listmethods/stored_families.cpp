// The routines over the family rows of the stored objects: get (from the engine record, the
// saved list, or loaded first), store, delete, name lists, templates and the keyword lists of
// the code tables.
#include "frontend/listmethods/stored_families.h"

#include <cstring>
#include <string>

#include "components/object_lists.h"
#include "components/risk_bodies.h"
#include "engine/code_tables.h"
#include "engine/environment_routines.h"
#include "engine/rskcon.h"
#include "envstore/list_access.h"
#include "envstore/object_kinds.h"
#include "host/lists.h"
#include "host/log.h"
#include "records/object_record.h"
#include "records/properties.h"

namespace qor {

namespace {

constexpr int kSet = 598;

int length_of(const std::string& s) { return static_cast<int>(s.size()); }

}  // namespace

std::string rso_trimmed(const char* text, int length) {
  std::string s(text, static_cast<std::size_t>(length > 0 ? length : 0));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

int rso_absent(RsoFrame& f, int number, const char* label, int status) {
  std::string method = rso_name(f);
  xpmlog(kSet, number, static_cast<int>(std::strlen(label)), label, length_of(method),
         method.data());
  rso_status(f, status);
  return 1;
}

// A family that loads its objects for get reads the engine record after a read-access check
// and reports a name it cannot load as unknown; the others never load: an object not loaded
// yet answers its saved list as it stands in the catalog.
int rso_stored_get(RsoFrame& f, const RsoStoredFamily& fam) {
  std::string name = rso_text(f.arg(3));
  SLIST* list = f.arg(4).list;
  if (!fam.list_label) slclear(list, kSlWithSublists);
  Counted key(name);
  RSKOBJF* object = fam.base.find(f.con, &key);
  void* record = object && fam.base.get_loads ? rssofiq(f.con, object, kAccessRead) : nullptr;
  if (!object || (fam.base.get_loads && !record))
    return rso_fail(f, 1, fam.not_found, length_of(name), name.data());
  if (fam.list_label) {
    if (!list) return rso_absent(f, 117, fam.list_label);
    slclear(list, kSlWithSublists);
  }
  int rc = 1;
  if (fam.base.get_loads) {
    const ObjectKind* kind = object_kind(fam.base.kind);
    std::string method = rso_name(f);
    if (kind && kind->get) rc = kind->get(f.con, record, list, f.pool, method.c_str()) != 0;
  } else {
    rc = object_info_list(f.con, object, list, f.pool);
  }
  if (rc == 0 && fam.dataset_location) rc = set_dataset_location(list);
  if (rc != 0) return rso_fail(f, 1, fam.base.get_failed, length_of(name), name.data());
  return rso_status(f, 0);
}

// A family whose objects the variables refer to marks them changed once NAME was read,
// whether or not the definition then succeeds.
int rso_stored_store(RsoFrame& f, const RsoStoredFamily& fam, int n) {
  int rc = rso_family_store(f, fam.base, f.arg(n).list);
  bool name_read = rc == 0 && f.call->message != fam.base.name_missing;
  if (fam.marks_variables && name_read) f.con->var_rebuild_pending = 1;
  return rc;
}

int rso_stored_delete(RsoFrame& f, const RsoStoredFamily& fam) {
  int rc = rso_family_delete(f, fam.base, rso_text(f.arg(3)));
  if (fam.marks_variables && f.call->status_sent && f.call->status == 0)
    f.con->var_rebuild_pending = 1;
  return rc;
}

int rso_stored_names(RsoFrame& f, const RsoStoredFamily& fam,
                     bool (*keep)(RSKCON* con, RSKOBJF* object)) {
  return rso_family_names(f, fam.base, f.arg(3).list, keep);
}

int rso_stored_all_names(RsoFrame& f, const RsoStoredFamily& fam) {
  return rso_stored_names(f, fam);
}

int rso_stored_store_list(RsoFrame& f, const RsoStoredFamily& fam) {
  return rso_stored_store(f, fam, 3);
}

int rso_stored_store_after_integer(RsoFrame& f, const RsoStoredFamily& fam) {
  return rso_stored_store(f, fam, 4);
}

int rso_stored_template(RsoFrame& f, const RsoStoredFamily& fam) {
  SLIST* list = f.arg(3).list;
  const RsoTemplate& t = fam.tmpl;
  const ObjectKind* kind = object_kind(fam.base.kind);
  std::string method = rso_name(f);
  const char* caller = method.c_str();
  if (t.empties) slclear(list, kSlWithSublists);
  if (rsoinsc(list, kind->list_name, -1, "OBJTYPE", -1, caller) != 0)
    return rso_fail(f, 1, t.objtype_failed);
  for (int i = 0; i < t.count; ++i) {
    const RsoTemplateItem& item = t.items[i];
    int rc = 1;
    if (item.type == 'C') {
      rc = item.value ? rsoinsc(list, item.value, -1, item.name, -1, caller)
                      : rsoinsc(list, "", 0, item.name, -1, caller);
    } else if (item.type == 'N') {
      rc = rsoinsd(list, 0, item.name, -1, caller);
    } else {
      SLIST* sublist = nullptr;
      int id = slnewl(f.pool, 0, &sublist);
      if (id <= 0) {
        xpmlog(kSet, 113, length_of(method), method.data());
        if (t.unmade_returns) return 1;
      } else {
        rc = rsoinsl(list, id, item.name, -1, caller);
      }
    }
    if (rc != 0) return rso_fail(f, 1, item.failed);
  }
  return rso_status(f, 0);
}

int rso_code_keywords(RsoFrame& f, const CodeTable<CodeEntry>& table, SLIST* list,
                      const char* failed) {
  slclear(list, kSlWithSublists);
  int failures = 0;
  for (int i = 0; i < table.listed; ++i) {
    const CodeEntry& e = table.entries[i];
    std::string keyword = rso_trimmed(e.keyword, e.keyword_length);
    std::string label = rso_trimmed(e.label, e.label_length);
    if (slinsc(list, label.data(), length_of(label), keyword.data(), length_of(keyword),
               kSlAppend) != 0)
      ++failures;
  }
  if (failures) return rso_fail(f, 1, failed);
  return rso_status(f, 0);
}

}  // namespace qor
