// Output objects (slots 142 to 146 and 156) and the property lists a run stores with its output
// library (slots 196 to 199): the output family row, its delete, the contents list of an output
// (its result data sets and cubes with their labels, the graphs they draw and its project's
// reports) and the four property readers.
#include <cstring>
#include <string>

#include "components/output_members.h"
#include "components/risk_bodies.h"
#include "engine/environment_routines.h"
#include "engine/rskcon.h"
#include "engine/symbol_table.h"
#include "envstore/output_lists.h"
#include "envstore/output_properties.h"
#include "frontend/listmethods/output_families.h"
#include "frontend/listmethods/stored_families.h"
#include "host/lists.h"
#include "records/object_record.h"
#include "results/output_objects.h"

namespace qor {

namespace {

constexpr int kOutputKind = 39;  // entry type RISK9

// The number of rows here is repeated as the 3 in output_family, so a row added or removed must
// change that number too.
const RsoTemplateItem kOutputTemplate[] = {
    {"NAME", 'C', "Error in creating list."},
    {"DESC", 'C', "Error in creating list."},
    {"PATH", 'C', "Error in creating list."},
};

int length_of(const std::string& s) { return static_cast<int>(s.size()); }

// The sublist of an item of list, or null.
SLIST* sublist(SLPOOL* pool, SLIST* list, const char* name) {
  // A lookup that fails or an id with no list behind it both end as null, so callers need only one
  // test.
  int id = 0;
  return slgnl(list, name, -1, &id) == 0 ? slistp(pool, id) : nullptr;
}

// Works in a fixed order: find the output, empty the list, load the record, let rssoutg lay out
// the items, resolve the directory, assign the libref, then fill the sublists from the library.
// Each step uses what the one before it left in the record or the list. A failure after the list
// is emptied leaves it empty or partly filled.
int contents(RsoFrame& f, const RsoStoredFamily& fam) {
  std::string name = rso_text(f.arg(3));
  const char* text = name.data();
  const int n = length_of(name);
  Counted key(name);
  RSKOBJF* object = fam.base.find(f.con, &key);
  // This return comes before the list is touched, so an unknown name leaves the caller's list as
  // it was.
  if (!object) return rso_fail(f, 1, "Can't find output %*s.", n, text);
  SLIST* list = f.arg(4).list;
  if (!list) return rso_absent(f, 117, "output list");
  slclear(list, kSlWithSublists);
  auto* output = static_cast<RSKOUT*>(rssofiq(f.con, object, kAccessRead));
  if (!output) return rso_fail(f, 1, "ERROR in creating list for output %*s.", n, text);
  std::string method = rso_name(f);
  SLIST* datasets = nullptr;
  SLIST* cubes = nullptr;
  // The tests run left to right: rssoutg must succeed before DATASET and HCUB are looked up, and a
  // missing one of either ends the method.
  if (rssoutg(f.con, output, list, f.pool, method.c_str()) != 0 ||
      !(datasets = sublist(f.pool, list, "DATASET")) || !(cubes = sublist(f.pool, list, "HCUB")))
    return rso_fail(f, 1, "Error in geting sublist for output %*s.", n, text);
  // Whatever rssoutg left in the two sublists is dropped; add_output_members fills them again
  // under the assigned libref.
  slclear(datasets, kSlWithSublists);
  slclear(cubes, kSlWithSublists);

  NameHead destination{0, output->destination.length, output->destination.text};
  if (rskoutv(f.con, output, object->env, &destination) != 0) {
    // The method still fails here, but PATH and LIBNAME are set first, so the caller finds
    // placeholder text in both items.
    slsnc(list, "PATH", 4, "Non-existent", -1);
    slsnc(list, "LIBNAME", 7, " ", 1);
    return rso_fail(f, 1, "Cannot find the directory for output %*s.", n, text);
  }
  if (rssoutl(f.con, object) != 0)
    return rso_fail(f, 1, "Cannot assign libname for output %*s.", n, text);
  // The libref is read only after rssoutl has succeeded. It is a field of 8 characters and is
  // trimmed for use as a name: "OUT1" followed by four blanks gives a LIBNAME of length 4.
  std::string libref = rso_trimmed(output->libref, 8);
  slsnc(list, "PATH", 4, output->path.text, output->path.length);
  slsnc(list, "LIBNAME", 7, libref.data(), length_of(libref));

  SLIST* reports = nullptr;
  // The new list comes from the frame's pool and is known both by id and by pointer: the id links
  // it into the output's list, the pointer is used to fill it. An id of zero or less means that no
  // list was made.
  int reports_id = slnewl(f.pool, 0, &reports);
  if (reports_id <= 0) return rso_fail(f, 1, "Error in creating a new list for reports.");
  add_output_members(libref.c_str(), datasets, cubes, reports);
  if (slinsl(list, reports_id, "REPORTS", 7, kSlAppend) != 0)
    return rso_fail(f, 1, "Error in creating reports list.");
  // The reports list is already linked as REPORTS, so entries added through the pointer show up in
  // the caller's list, and a failure here leaves REPORTS in place.
  if (add_project_reports(f.con, output, reports, true) != 0)
    return rso_fail(f, 1, "ERROR: fail to make reports list ");
  return rso_status(f, 0);
}

// The delete service's own result is the status.
int remove(RsoFrame& f, const RsoStoredFamily& fam) {
  std::string name = rso_text(f.arg(3));
  Counted key(name);
  RSKOBJF* object = fam.base.find(f.con, &key);
  if (!object) return rso_fail(f, 1, "Cannot find output %*s.", length_of(name), name.data());
  return rso_status(f, rskoutx(f.con, object));
}

// One property list of the output library (the first 8 characters of the reference) into the
// list; a blank reference reads nothing.
template <int (*Read)(RSKCON*, const char*, SLIST*)>
int property_list(RsoFrame& f, const char* failed) {
  // A reference such as "OUTPUTLIB1" is cut to "OUTPUTLI". An empty argument stays empty and takes
  // the blank path below, which returns status 0 with an emptied list.
  std::string libref = rso_text(f.arg(3)).substr(0, 8);
  SLIST* list = f.arg(4).list;
  slclear(list, kSlWithSublists);
  if (rso_trimmed(libref.data(), length_of(libref)).empty()) return rso_status(f, 0);
  // The reader gets exactly 8 characters, padded with blanks: "OUTLIB" is passed with two blanks
  // after it.
  libref.resize(8, ' ');
  if (Read(f.con, libref.c_str(), list) != 0) return rso_fail(f, 1, failed);
  return rso_status(f, 0);
}

// The reader is a template argument, so the four property methods share this entry code and differ
// only in reader and failure text. A result of zero or more from rso_enter ends the call with that
// result; only a negative one goes on to the list.
template <int (*Read)(RSKCON*, const char*, SLIST*)>
int property_method(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, const char* failed) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  return property_list<Read>(f, failed);
}

}  // namespace

// The row is built on the first call and then shared by reference. It gives the handlers their
// lookup function, failure texts and template, so a change here reaches all the output methods
// that pass it to rso_run.
const RsoStoredFamily& output_family() {
  static const RsoStoredFamily family{
      {kOutputKind, kCatOutputs, &rskout, false, "output", nullptr, "Cannot find output %*s.",
       "Cannot find output %*s.", "Error: cannot get complete list of outputs.",
       "Error in creating list for output %*s.", "Error in input.", "Error in setting touta %*s.",
       "Error in creating list."},
      "Can't find output %*s.",
      nullptr,
      false,
      false,
      {false, false, "Error in creating list.", kOutputTemplate, 3},
  };
  return family;
}

// Delete and contents run handlers written in this file; the other four output methods hand the
// same family row to the shared stored-object handlers.
int rsooutf(RSOCALL* c, RSOOBJECT* o, const RSOMDESC* m, void*) {
  return rso_run<remove>(c, o, m, output_family());
}
int rsooutl(RSOCALL* c, RSOOBJECT* o, const RSOMDESC* m, void*) {
  return rso_run<rso_stored_all_names>(c, o, m, output_family());
}
int rsooutg(RSOCALL* c, RSOOBJECT* o, const RSOMDESC* m, void*) {
  return rso_run<rso_stored_get>(c, o, m, output_family());
}
int rsoouts(RSOCALL* c, RSOOBJECT* o, const RSOMDESC* m, void*) {
  return rso_run<rso_stored_store_after_integer>(c, o, m, output_family());
}
int rsooutn(RSOCALL* c, RSOOBJECT* o, const RSOMDESC* m, void*) {
  return rso_run<rso_stored_template>(c, o, m, output_family());
}
int rsooutt(RSOCALL* c, RSOOBJECT* o, const RSOMDESC* m, void*) {
  return rso_run<contents>(c, o, m, output_family());
}
int rsoprlb(RSOCALL* c, RSOOBJECT* o, const RSOMDESC* m, void*) {
  return property_method<rssprlb>(c, o, m,
                                  "Error: cannot get complete list of output by variables.");
}
int rsoprlr(RSOCALL* c, RSOOBJECT* o, const RSOMDESC* m, void*) {
  return property_method<rssprlr>(c, o, m,
                                  "Error: cannot get complete list of output run options.");
}
int rsoprlp(RSOCALL* c, RSOOBJECT* o, const RSOMDESC* m, void*) {
  return property_method<rssprlp>(c, o, m,
                                  "Error: cannot get complete list of output project info.");
}
int rsoprlg(RSOCALL* c, RSOOBJECT* o, const RSOMDESC* m, void*) {
  return property_method<rssprlg>(c, o, m,
                                  "Error: cannot get complete list of general output info.");
}

}  // namespace qor
