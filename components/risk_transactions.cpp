// Transaction (portfolio) files: their list, one file's list, creating a file by reading a
// transaction source through position filters, deleting it, every instrument of a file with
// its values, delta-gamma data and cash flows, and the distinct values of a variable over
// several files.
#include <algorithm>
#include <cstring>
#include <string>

#include "components/object_lists.h"
#include "components/portfolio_lists.h"
#include "components/risk_bodies.h"
#include "components/run_lists.h"
#include "engine/data_sources.h"
#include "engine/environment_routines.h"
#include "engine/file_naming.h"
#include "engine/filters.h"
#include "engine/instrument_types.h"
#include "engine/names.h"
#include "engine/portfolio_objects.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "engine/run_routines.h"
#include "engine/symbol_table.h"
#include "working/working_memory.h"
#include "envstore/environment.h"
#include "host/lists.h"
#include "host/log.h"
#include "host/missing.h"
#include "host/pool.h"
#include "host/slist_documents.h"
#include "records/object_record.h"
#include "records/properties.h"
#include "run/portfolio/portfolio_access.h"
#include "run/portfolio/read_statement.h"

namespace qor {

namespace {

// Reads a document into the request list; false when it is not one.
// A copy of the request list, registered with the call; null when it cannot be made.
SLIST* copy_request(rskdox_state* s) {
  SLIST* copy = nullptr;
  // The copy is made through rsk_slnewl, so it is recorded in call_lists and freed by the
  // rsk_slclear of the next initMethod. That keeps it usable after initXML has put a new, empty
  // list in s->request.
  if (rsk_slnewl(s, &copy, rsk_list_pool(s), 0) <= 0 ||
      slcopy(rsk_list_pool(s), s->request, slid(copy)) <= 0)
    return nullptr;
  return copy;
}

const std::string* tfiles_list(rskdox_state* s, CLSCALL*, int* length) {
  initMethod(s, length);
  // A failure here only sets the status. rsk_answer then passes 0 instead of request_id, so a
  // partly filled list is not handed out.
  if (add_object_names(s->con, kCatPortfolioFiles, s->request) != 0)
    rsk_fail(s, "%1zError: cannot get complete list of transaction files.");
  return rsk_answer(s, s->request_id, length);
}

const std::string* tfile_info(rskdox_state* s, CLSCALL* c, int* length) {
  initMethod(s, length);
  Counted name(rsk_strip(c->args[0].text));
  // rsk_name_fits has already set the message and the failing status when it returns false, so the
  // answer can be built at once.
  if (!rsk_name_fits(s, name.value)) return rsk_answer(s, 0, length);
  RSKOBJF* object = rsktdf(s->con, &name);
  if (!object)
    rsk_fail(s, "%1zCan't find tfile %*s.", static_cast<int>(name.length), name.text);
  else if (object_info_list(s->con, object, s->request, rsk_list_pool(s)) != 0)
    rsk_fail(s, "%1zError in creating list for tfile %*s.", static_cast<int>(name.length),
             name.text);
  return rsk_answer(s, s->request_id, length);
}

bool has_item(const SLIST* list, const char* name) {
  // Only the return code of slgnc counts; the text it reads into this small buffer is thrown away.
  char text[8];
  int text_length = 0;
  return slgnc(list, name, -1, text, sizeof text, &text_length) == 0;
}

// The read counts of the last READ as the RESULTS sublist; 0, or 1 when it cannot be made.
int add_results(rskdox_state* s) {
  // The counts come from con->last_read, so this must run after rskread and before anything else
  // resets them. The list is made as one of the call's own and then linked under RESULTS by its
  // id.
  SLIST* results = nullptr;
  int id = rsk_slnewl(s, &results, rsk_list_pool(s), 0);
  if (id <= 0) return 1;
  const auto& counts = s->con->last_read;
  // The return codes are or-ed together, so every insertion is tried and one nonzero code is
  // enough to fail. The number after each name is its length, as 5 for TOTAL, and must change with
  // the name.
  int failed = slinsd(results, counts.in_file, "N", 1, kSlAppend);
  failed |= slinsd(results, counts.presented, "TOTAL", 5, kSlAppend);
  failed |= slinsd(results, counts.sources, "NFILES", 6, kSlAppend);
  failed |= slinsd(results, counts.kept, "NSELECT", 7, kSlAppend);
  failed |= slinsl(s->request, id, "RESULTS", 7, kSlAppend);
  return failed ? 1 : 0;
}

// args[1] is the filter document and args[2] the input naming the new file, its path and its
// source. Both are read into s->request, one after the other. Each check answers on its own
// failure, so rskread is reached only with a plain name, an accepted path and a source that was
// found.
const std::string* create_tfile(rskdox_state* s, CLSCALL* c, int* length) {
  initMethod(s, length);
  if (!rsk_read_document(s, c->args[1], "Invalid filter XML")) {
    return rsk_answer(s, 0, length);
  }
  // The filters must be copied before initXML below, which replaces s->request with a new list for
  // the second document.
  SLIST* filters = copy_request(s);
  if (!filters) {
    rsk_fail(s, "Invalid filter XML");
    return rsk_answer(s, 0, length);
  }
  initXML(s, length);
  if (!rsk_read_document(s, c->args[2], "Invalid input XML")) {
    return rsk_answer(s, 0, length);
  }
  if (!has_item(s->request, "NAME")) {
    rsk_fail(s, "%1zError in input.");
    return rsk_answer(s, 0, length);
  }
  if (!has_item(s->request, "PATH")) {
    rsk_fail(s, "%1zEPath needs to be specified for the transaction file.");
    return rsk_answer(s, 0, length);
  }
  Counted name(rsk_strip(rsk_text_item(s->request, "NAME")));
  if (check_plain_name(&name, "portfolio file") != 0) {
    rsk_fail(s, "%1zThe transaction file name %*s is not a name: give a name without a path or special characters.",
             static_cast<int>(name.length), name.text);
    return rsk_answer(s, 0, length);
  }
  Counted path(rsk_strip(rsk_text_item(s->request, "PATH")));
  // An empty path passes. A given one is refused only when both zfexist and zisdir return nonzero,
  // so a zero from either accepts it.
  if (path.length > 0 && zfexist(path.text, path.length) != 0 &&
      zisdir(path.text, path.length) != 0) {
    rsk_fail(s, "%1zThe path %*s does not exist.", static_cast<int>(path.length), path.text);
    return rsk_answer(s, 0, length);
  }
  if (!has_item(s->request, "POSNAME")) {
    rsk_fail(s, "%1ztsource needs to be specified for the transaction file.");
    return rsk_answer(s, 0, length);
  }
  Counted source_name(rsk_strip(rsk_text_item(s->request, "POSNAME")));
  // The source is found in two steps: rskpos gives the object record, and rssofiq turns that into
  // the RSKPOS that rskread needs. Null from either step ends in the same message.
  RSKOBJF* object = rskpos(s->con, &source_name);
  auto* source = object ? static_cast<RSKPOS*>(rssofiq(s->con, object, kAccessRead)) : nullptr;
  if (!source) {
    rsk_fail(s, "%1zCan't find tsource  %*s.", static_cast<int>(source_name.length),
             source_name.text);
    return rsk_answer(s, 0, length);
  }
  FilterChain chain(s->con, filters);
  // Cleared before the read, so that RESULTS cannot show counts left by an earlier one.
  s->con->last_read = {};
  int rc = rskread(s->con, source, &name, &path, chain.head(), "        ");
  // A positive code, -1 and -2 each have their own message. add_results runs only past those
  // three, and adds RESULTS to the input list itself, so a successful answer also carries NAME,
  // PATH and POSNAME back.
  if (rc > 0)
    rsk_fail(s, "%1zError in read position data sets %*s for %*s.",
             static_cast<int>(source_name.length), source_name.text,
             static_cast<int>(name.length), name.text);
  else if (rc == -1)
    rsk_fail(s, "%1zNo position in portfolio %*s.", static_cast<int>(name.length), name.text);
  else if (rc == -2)
    rsk_fail(s, "%1zError in read in position data sets, possibly incomplete portfolio %*s.",
             static_cast<int>(name.length), name.text);
  else if (add_results(s) != 0) {
    rsk_fail(s, "%1zError in creating new slist");
    // Replaces the 1 set by rsk_fail. It is still nonzero, so rsk_answer leaves the list out while
    // the answer carries this status.
    s->status = -1000;
  }
  return rsk_answer(s, s->request_id, length);
}

const std::string* delete_tfile(rskdox_state* s, CLSCALL* c, int* length) {
  initMethod(s, length);
  Counted name(rsk_strip(c->args[0].text));
  if (!rsk_name_fits(s, name.value)) return rsk_answer(s, 0, length);
  RSKOBJF* object = rsktdf(s->con, &name);
  if (!object) {
    rsk_fail(s, "%1zCan't find tfile %*s.", static_cast<int>(name.length), name.text);
    return rsk_answer(s, 0, length);
  }
  // The users are collected before rsktrad removes the file, and are reported only when the
  // deletion succeeds.
  const std::string users = rsk_users_of(s, kObjPortfolioFile, name.value);
  if (rsktrad(s->con, object) != 0)
    rsk_fail(s, "ERROR: Cannot delete tfile %*s.", static_cast<int>(name.length), name.text);
  else
    rsk_note_deleted_in_use(s, "portfolio file", name.value, users);
  return rsk_answer(s, 0, length);
}

// ---- The instruments of a file ----

int new_list(void* state, SLIST** list) {
  // A callback for InstrumentLists: state must be the rskdox_state of the running call. Lists made
  // here are recorded with that call and freed with it.
  auto* s = static_cast<rskdox_state*>(state);
  return rsk_slnewl(s, list, rsk_list_pool(s), 0);
}

const std::string* tfile_trans_list(rskdox_state* s, CLSCALL* c, int* length) {
  initMethod(s, length);
  if (!rsk_read_document(s, c->args[1], "Invalid inputXML")) {
    return rsk_answer(s, 0, length);
  }
  // A document without items means no filters, and the whole file is then listed.
  SLIST* filters = slnitm(s->request) > 0 ? copy_request(s) : nullptr;
  initXML(s, length);
  RSKCON* con = s->con;
  Counted name(rsk_strip(c->args[0].text));
  if (!rsk_name_fits(s, name.value)) return rsk_answer(s, 0, length);
  if (!rsktdf(con, &name)) {
    rsk_fail(s, "%1zCan't find transaction file %*s.", static_cast<int>(name.length), name.text);
    return rsk_answer(s, 0, length);
  }
  // rskmem1 runs only after rskmem0 returned 0. If either fails, rskmemf releases what was set up;
  // without con->exec neither has run and there is nothing to release.
  if (!con->exec || rskmem0(con) != 0 || rskmem1(con) != 0) {
    if (con->exec) rskmemf(con);
    rsk_fail(s, "Can't create instrument file %*s.", static_cast<int>(name.length), name.text);
    return rsk_answer(s, 0, length);
  }
  RSKTRA handle{};
  if (rsktrao(con, &handle, &name, 'I') != 0) {
    // The file did not open, so only the working memory is given back and rsktrac is not called.
    rskmemf(con);
    rsk_fail(s, "%1zCan't open instruments file %*s.", static_cast<int>(name.length), name.text);
    return rsk_answer(s, 0, length);
  }
  FilterChain chain(con, filters);
  // Stays 0 when the filters cannot be applied, so the checks after the walk do not replace that
  // message.
  int walked = 0;
  InstrumentLists lists{rsk_list_pool(s), &new_list, s, false, "GetTfileTransList"};
  if (chain.head() && rsktraf(con, &handle, chain.head()) != 0)
    rsk_fail(s, "%1zCan't apply filters to transaction file %*s.", static_cast<int>(name.length),
             name.text);
  else
    walked = add_instruments(con, &handle, s->request, lists);
  // Reached on success and on failure alike once the file is open: the file is closed first, then
  // the working memory is released.
  rsktrac(con, &handle);
  rskmemf(con);
  if (walked == 2)
    rsk_fail(s, "1zError in transactions list.");
  else if (walked == 1)
    rsk_fail(s, "1zError in creating transaction list for tsource %*s.",
             static_cast<int>(name.length), name.text);
  return rsk_answer(s, s->request_id, length);
}

// ---- The values of a variable over portfolio files ----

const std::string* trans_var_values(rskdox_state* s, CLSCALL* c, int* length) {
  initMethod(s, length);
  if (!rsk_read_document(s, c->args[1], "Invalid XML of tfile list to read", true)) {
    return rsk_answer(s, 0, length);
  }
  // The file names move to a copy because get_value below collects the values in the new
  // s->request.
  SLIST* files = copy_request(s);
  initXML(s, length);
  std::string var = rsk_strip(c->args[0].text);
  int failed = files ? 0 : 1;
  for (int i = 1; files && i <= slnitm(files); ++i) {
    char text[256];
    int text_length = 0;
    // An item that cannot be read as text is skipped and does not fail the call.
    if (slitmc(files, i, text, sizeof text, &text_length) != 0 || text_length < 0) continue;
    // The length is cut to what the buffer can hold: a reported 300 becomes 255.
    std::string file = rsk_strip(std::string(text, static_cast<std::size_t>(
                                                       std::min<int>(text_length, sizeof text - 1))));
    // Once failed is positive it stays so, but the remaining files are still visited. All files
    // add to the same s->request.
    failed = std::max(failed, get_value(s->con, file.data(), static_cast<int>(file.size()),
                                        var.data(), static_cast<int>(var.size()), s->request));
  }
  if (failed) rsk_fail(s, "Error in creating values list.");
  return rsk_answer(s, s->request_id, length);
}

}  // namespace

// The bodies have internal linkage, so this switch is the way to reach them. A slot that is not
// listed gives null, which the caller must test before calling.
RskBody risk_transaction_body(int slot) {
  switch (slot) {
    case 46: return &tfiles_list;
    case 47: return &tfile_info;
    case 48: return &create_tfile;
    case 49: return &delete_tfile;
    case 50: return &tfile_trans_list;
    case 112: return &trans_var_values;
    default: return nullptr;
  }
}

}  // namespace qor
