// The outputs of runs: the list of the environment's output objects and the detail of one
// output: its OUTPUT list, where it lies now, the data sets, views and cubes that are really
// there with their labels, the graphs they can draw and the reports of its project.
#include <algorithm>
#include <cctype>
#include <string>

#include "components/object_lists.h"
#include "components/output_members.h"
#include "components/risk_bodies.h"
#include "components/risk_runs.h"
#include "engine/environment_routines.h"
#include "engine/output_routines.h"
#include "engine/projects.h"
#include "engine/rskcon.h"
#include "envstore/object_catalog.h"
#include "envstore/object_kinds.h"
#include "envstore/output_lists.h"
#include "host/lists.h"
#include "host/log.h"
#include "records/env_record.h"
#include "results/output_objects.h"

namespace qor {

namespace {

// Answers two requests about outputs, the list of their names and the detail of one. Each body
// fills the request list that initMethod prepares and ends by answering with that list's id, or
// with 0 after a failure message. The detail is built in a fixed order: the list made from the
// output's record, then its location, then its library, and last the members found through that
// library. risk_output_body ties slot numbers to the bodies.
constexpr int kReadAccess = 4;

const std::string* outputs_list(rskdox_state* s, CLSCALL*, int* length) {
  initMethod(s, length);
  if (add_object_names(s->con, object_table_of_kind(kObjOutput), s->request) != 0) {
    rsk_fail(s, "%1zError: cannot get complete list of outputs.");
    return rsk_answer(s, 0, length);
  }
  return rsk_answer(s, s->request_id, length);
}

const std::string* output_detail(rskdox_state* s, CLSCALL* c, int* length) {
  initMethod(s, length);
  RSKCON* con = s->con;
  Counted name(rsk_strip(c->args[0].text));
  if (!rsk_name_fits(s, name.value)) return rsk_answer(s, 0, length);
  const int n = static_cast<int>(name.length);
  RSKOBJF* object = rskout(con, &name);
  if (!object) {
    rsk_fail(s, "Can't find output %*s.", n, name.text);
    return rsk_answer(s, 0, length);
  }
  auto* output = static_cast<RSKOUT*>(rssofiq(con, object, kReadAccess));
  if (!output) {
    rsk_fail(s, "ERROR in creating list for output %*s.", n, name.text);
    return rsk_answer(s, 0, length);
  }
  SLPOOL* pool = rsk_list_pool(s);
  int datasets_id = 0, cubes_id = 0;
  SLIST* datasets = nullptr;
  SLIST* cubes = nullptr;
  // The order matters: rssoutg fills the request list first, and only then can DATASET and HCUB be
  // looked up in it by id and turned into pointers. If either sublist is absent, the whole request
  // fails.
  if (rssoutg(con, output, s->request, pool, "GetOutputDetail") != 0 ||
      slgnl(s->request, "DATASET", -1, &datasets_id) != 0 ||
      slgnl(s->request, "HCUB", -1, &cubes_id) != 0 || !(datasets = slistp(pool, datasets_id)) ||
      !(cubes = slistp(pool, cubes_id))) {
    rsk_fail(s, "Error in getting sublist for output %*s.", n, name.text);
    return rsk_answer(s, 0, length);
  }
  // Emptied but still attached to the request list, so what is added later through these two
  // pointers shows up in the answer, and nothing listed before is left beside it.
  slclear(datasets, kSlWithSublists);
  slclear(cubes, kSlWithSublists);

  NameHead destination{0, output->destination.length, output->destination.text};
  // On failure the client still gets a usable list: a marker as the path, a blank library name and
  // the two sublists already emptied above.
  if (rskoutv(con, output, object->env, &destination) != 0) {
    slsnc(s->request, "PATH", 4, "Non-existent", -1);
    slsnc(s->request, "LIBNAME", 7, " ", 1);
    rsk_fail(s, "Cannot find the directory for output %*s.", n, name.text);
    return rsk_answer_with(s, s->request_id, length);  // the list as it stands
  }
  // Has to precede the reading of output->libref below and the member search, which is given
  // nothing but that libref to find the library by.
  if (rssoutl(con, object) != 0) {
    rsk_fail(s, "Cannot assign libname for output %*s.", n, name.text);
    return rsk_answer(s, 0, length);
  }
  // The field is read as exactly eight characters, so a shorter name comes padded: "RDLIB   "
  // becomes "RDLIB" with length 5.
  std::string libref = rsk_strip(std::string(output->libref, 8)).substr(0, 8);
  slsnc(s->request, "PATH", 4, output->path.text, output->path.length);
  slsnc(s->request, "LIBNAME", 7, libref.data(), static_cast<int>(libref.size()));

  SLIST* reports = nullptr;
  int reports_id = rsk_slnewl(s, &reports, pool, 0);
  if (reports_id <= 0) {
    rsk_fail(s, "Error in creating a new list for reports.");
    return rsk_answer(s, 0, length);
  }
  add_output_members(libref.c_str(), datasets, cubes, reports);
  if (slinsl(s->request, reports_id, "REPORTS", 7, kSlAppend) != 0) {
    rsk_fail(s, "Error in creating reports list.");
    return rsk_answer(s, 0, length);
  }
  // The reports list is already attached as REPORTS, and the project's reports join those of the
  // members through the same pointer.
  if (add_project_reports(con, output, reports, false) != 0) {
    rsk_fail(s, "ERROR: fail to make reports list ");
    return rsk_answer(s, 0, length);
  }
  return rsk_answer(s, s->request_id, length);
}

}  // namespace

// A null result means the slot is not an output method; risk_project_body asks here last and
// passes that null on to its own caller.
RskBody risk_output_body(int slot) {
  switch (slot) {
    case 66:
      return &outputs_list;
    case 67:
      return &output_detail;
    default:
      return nullptr;
  }
}

}  // namespace qor
