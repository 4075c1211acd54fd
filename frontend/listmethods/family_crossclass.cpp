// Cross-classifications: their family row and its methods. Risk-factor categories: the
// category names, the variables that carry a category, defining a category and the empty
// category list; a category lives in the engine only and nothing of it is saved.
#include <string>

#include "components/risk_bodies.h"
#include "engine/categories.h"
#include "engine/cross_classes.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "engine/symbol_table.h"
#include "envstore/list_access.h"
#include "frontend/listmethods/stored_families.h"
#include "host/lists.h"
#include "host/log.h"

namespace qor {

namespace {

constexpr int kCrossClassKind = 35;  // entry type RISK5
constexpr const char* kNewCrossClass = "Error in creating a new cross class.";
// DESC and HIERARCHIES fail with this spelling, NAME with the one above. The two texts are
// separate messages, so merging them would change what is reported.
constexpr const char* kNewCrossClassParts = "Error in creating a new crossclass.";

// The family row passes the item count 3 beside this array, so an item added here also needs that
// number raised.
const RsoTemplateItem kCrossClassTemplate[] = {
    {"NAME", 'C', kNewCrossClass},
    {"DESC", 'C', kNewCrossClassParts},
    {"HIERARCHIES", 'L', kNewCrossClassParts},
};

// The %*s messages take an int length before the text pointer, so the size is narrowed here once
// for all of them.
int length_of(const std::string& s) { return static_cast<int>(s.size()); }

}  // namespace

// The row is built on the first call and lives until the program ends, so the reference stays
// valid for every method below. Its fields are filled by position: moving one of the message texts
// would attach it to another failure without a compile error. The null after the "cannot find"
// text stands where the data source families give a list title.
const RsoStoredFamily& crossclass_family() {
  static const RsoStoredFamily family{
      {kCrossClassKind, kCatCrossClasses, &rskccs, false, "cross class", nullptr,
       "Cross class %*s cannot be found. Unsuccessful delete attempt.",
       "ERROR: fail to delete cross class %*s.",
       "ERROR: One or more existing classes are not in the returned list.",
       "ERROR: cannot get info for cross class %*s.", "Cross class name not defined.",
       "Error in setting cross class %*s.", kNewCrossClass},
      "ERROR: cannot find cross class %*s.",
      nullptr,
      false,
      false,
      {true, false, kNewCrossClass, kCrossClassTemplate, 3},
  };
  return family;
}

// The five cross-class methods differ only in the shared operation they name as template argument.
// Whatever is particular to cross classes comes from the row, so a change of wording or template
// belongs there.
int rsoccsn(RSOCALL* c, RSOOBJECT* o, const RSOMDESC* m, void*) {
  return rso_run<rso_stored_template>(c, o, m, crossclass_family());
}
int rsoccsf(RSOCALL* c, RSOOBJECT* o, const RSOMDESC* m, void*) {
  return rso_run<rso_stored_delete>(c, o, m, crossclass_family());
}
int rsoccsg(RSOCALL* c, RSOOBJECT* o, const RSOMDESC* m, void*) {
  return rso_run<rso_stored_get>(c, o, m, crossclass_family());
}
// The integer argument is read and not used.
int rsoccss(RSOCALL* c, RSOOBJECT* o, const RSOMDESC* m, void*) {
  return rso_run<rso_stored_store_after_integer>(c, o, m, crossclass_family());
}
int rsoccsl(RSOCALL* c, RSOOBJECT* o, const RSOMDESC* m, void*) {
  return rso_run<rso_stored_all_names>(c, o, m, crossclass_family());
}

// ---- Risk-factor categories ----

int rsocatn(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  // An answer of zero or more from rso_enter ends the call with that code; only a negative one
  // lets the method go on. The frame's arguments are read after this test for that reason.
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  SLIST* list = f.arg(3).list;
  std::string caller = rso_name(f);
  slclear(list, kSlWithSublists);
  // The item OBJTYPE = CATEGORY marks the list for the type check in rsocatd. NAME starts empty
  // and has to be filled in before then, since rsocatd refuses a name of length zero. If the first
  // insertion fails, the second is not tried.
  if (rsoinsc(list, "CATEGORY", -1, "OBJTYPE", -1, caller.c_str()) != 0 ||
      rsoinsc(list, "", 0, "NAME", -1, caller.c_str()) != 0)
    return rso_fail(f, 1, "Error in creating a new risk factor category.");
  return rso_status(f, 0);
}

// Creates the category, or clears and renames one of that name, in the engine only.
int rsocatd(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  SLIST* list = f.arg(3).list;
  std::string caller = rso_name(f);
  // A list of another type ends the call with status and answer 1 before its NAME is looked at.
  if (rsoltyp(list, "CATEGORY", caller.c_str()) != 0) {
    rso_status(f, 1);
    return 1;
  }
  ListText name{};
  if (rsogetc(list, "NAME", -1, &name, caller.c_str()) != 0 || name.length <= 0)
    return rso_fail(f, 1, "Risk factor category name not defined.");
  // The name is counted text, so the key is built from pointer and length. The test above has
  // already ruled out a length of zero or less, which the cast to size_t would otherwise turn into
  // a huge number.
  Counted key(std::string(name.text, static_cast<std::size_t>(name.length)));
  if (rskcatd(f.con, &key, nullptr) != 0)
    return rso_fail(f, 1, "Error in setting risk factor category %*s.", name.length, name.text);
  return rso_status(f, 0);
}

// The categories come from the variables' definitions: the list changes nothing.
int rsocats(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  return rso_status(f, 0);
}

// Checks that the category exists; the category itself stays.
int rsocatf(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  std::string name = rso_text(f.arg(3));
  if (name.empty()) return rso_absent(f, 115, "rf category name", 0);
  Counted key(name);
  // This is a lookup only. A known name gives status 0 with nothing removed, so rsocatl still
  // lists it afterwards.
  if (!rskcat(f.con, &key))
    return rso_fail(f, 1, "RF category %*s cannot be found. Unsuccessful delete attempt.",
                    length_of(name), name.data());
  return rso_status(f, 0);
}

int rsocatl(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  SLIST* list = f.arg(3).list;
  std::string caller = rso_name(f);
  slclear(list, kSlWithSublists);
  SLIST* names = nullptr;
  // The new list has two handles: the pointer is used to fill it, the id to attach it to the
  // result. An id of zero or less means that it was not created, and the loop is then skipped.
  int id = slnewl(f.pool, 0, &names);
  if (id > 0) {
    for (RSKSYM* sym = catalogue_table(f.con, kCatCategories)->head; sym; sym = sym->list) {
      const auto* category = static_cast<const RiskFactorCategory*>(sym->value);
      if (category)
        // An insertion into a list it holds cannot fail.
        (void)slinsc(names, category->name.text, category->name.length, nullptr, 0, kSlAppend);
    }
  }
  // The id is tested first, so a list that was not created is never attached. With no categories
  // defined, CATEGORIES is still there as an empty sublist and the status is 0.
  if (id <= 0 || rsoinsl(list, id, "CATEGORIES", -1, caller.c_str()) != 0)
    return rso_fail(f, 1, "Error: cannot get complete list of risk factor categories.");
  return rso_status(f, 0);
}

// The name is not checked: an empty name finds nothing. A category that no variable carries
// answers its NOTE with status 1.
int rsocatg(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  std::string name = rso_text(f.arg(3));
  SLIST* list = f.arg(4).list;
  std::string caller = rso_name(f);
  slclear(list, kSlWithSublists);
  Counted key(name);
  const RiskFactorCategory* category = rskcat(f.con, &key);
  if (!category)
    return rso_fail(f, 1, "ERROR: cannot find risk factor category: %*s.", length_of(name),
                    name.data());
  // The result list has already been cleared, so the caller gets it empty along with the note.
  if (!category->members_head || category->member_count == 0)
    return rso_fail(f, 1, "NOTE: No variable definition contains risk factor category: %*s.",
                    length_of(name), name.data());
  // A failed insertion is counted and the walk goes on. With three variables and one failure the
  // list holds the other two names, yet the status is 1.
  int failed = 0;
  for (const VariableListNode* node = category->members_head; node; node = node->next) {
    // A node without a variable is passed over and is not a failure.
    if (!node->var) continue;
    if (rsoinsc(list, node->var->name.text, node->var->name.length, "VARNAME", -1,
                caller.c_str()) != 0)
      ++failed;
  }
  if (failed)
    return rso_fail(f, 1, "Error in creating the variable list for rf category %*s.",
                    static_cast<int>(category->name.length), category->name.text);
  return rso_status(f, 0);
}

}  // namespace qor
