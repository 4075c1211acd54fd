// The transaction-file methods of the list-method class: creating a transaction file by reading
// its position source through the READ path, reading one back into one list per instrument
// (its variables, delta-gamma and cash-flow results), deleting one, and its get, store, names
// and template over the transaction-file family.
#include <algorithm>
#include <cstring>
#include <vector>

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
#include "envstore/list_access.h"
#include "frontend/listmethods/run_families.h"
#include "host/lists.h"
#include "host/log.h"
#include "host/message_format.h"
#include "host/missing.h"
#include "host/pool.h"
#include "records/object_record.h"
#include "records/properties.h"
#include "run/portfolio/portfolio_access.h"
#include "run/portfolio/read_statement.h"

namespace qor {

namespace {

constexpr int kTfileKind = 37;  // entry type RISK7
constexpr int kSet = 598;
// Size of the message buffer, terminator included, so at most 199 characters are sent.
constexpr int kTextRoom = 200;
constexpr int kResultsFailed = -1000;

int length_of(const std::string& s) { return static_cast<int>(s.size()); }

// Only the return code matters; the text read into the small probe is thrown away. A null list
// counts as not having the item.
bool has_item(const SLIST* list, const char* name) {
  char probe[2];
  int length = 0;
  return list && slgnc(list, name, -1, probe, sizeof probe, &length) == 0;
}

// Takes the pool as void* so that rsotdft can hand this function to the instrument walk as its
// list maker.
int new_list(void* pool, SLIST** list) { return slnewl(static_cast<SLPOOL*>(pool), 0, list); }

// Sends a numbered message of set 598, formatted, as the method's text with status.
int fail_numbered(RsoFrame& f, int status, int number, int a_length, const char* a,
                  int b_length = 0, const char* b = nullptr) {
  char text[kTextRoom];
  int n = xpmstr(text, sizeof text, kSet, number, a_length, a, b_length, b);
  // The method's own argument.
  (void)pscpsnd(f.call, 1, status);
  // The reported length is capped at what the buffer can hold. When nothing was formatted, only
  // the status is sent. The function returns 0 because the failure travels in the status argument,
  // not in the return value.
  if (n > 0) (void)pscpscd(f.call, 2, text, std::min(n, kTextRoom - 1));
  return 0;
}

// The counters of the last read as the RESULTS sublist; 0, or 1 when it cannot be made.
int add_results(RsoFrame& f, SLIST* list) {
  SLIST* results = nullptr;
  int id = slnewl(f.pool, 0, &results);
  if (id <= 0) return 1;
  const auto& counts = f.con->last_read;
  std::string caller = rso_name(f);
  const char* c = caller.c_str();
  // RESULTS is attached last, after its four counters are in, so the caller's list does not
  // receive a partly filled sublist.
  bool failed = rsoinsd(results, counts.in_file, "N", -1, c) != 0 ||
                rsoinsd(results, counts.presented, "TOTAL", -1, c) != 0 ||
                rsoinsd(results, counts.sources, "NFILES", -1, c) != 0 ||
                rsoinsd(results, counts.kept, "NSELECT", -1, c) != 0 ||
                rsoinsl(list, id, "RESULTS", -1, c) != 0;
  return failed ? 1 : 0;
}

}  // namespace

const RsoObjectFamily& tfile_family() {
  // The initialisers are positional and must follow the field order of RsoObjectFamily. The object
  // is built on first use and shared by the get, store, names, delete and template methods.
  static const RsoObjectFamily family{
      kTfileKind,
      kCatPortfolioFiles,
      &rsktdf,
      false,
      "tfile",
      nullptr,
      "Can't find tfile %*s.",
      "ERROR: fail to delete tfile %*s.",
      "Error: cannot get complete list of transaction files.",
      "Error in creating list for tfile %*s.",
      "Error in input.",
      "Error in setting tdata %*s.",
      "Error in creating list.",
  };
  return family;
}

// Creates a transaction file by reading its position source; the status sent is the READ
// path's own code (0, positive, -1 no instrument, -2 incomplete), or -1000 when RESULTS could
// not be made.
int rsotdfc(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  SLIST* list = f.arg(5).list;
  std::string caller = rso_name(f);
  // A list of the wrong type returns 1 after its status is sent, unlike the input errors below,
  // which go through rso_fail.
  if (rsoltyp(list, "TFILE", caller.c_str()) != 0) {
    rso_status(f, 1);
    return 1;
  }
  if (!has_item(list, "NAME")) return rso_fail(f, 1, "Error in input.");
  if (!has_item(list, "PATH"))
    return rso_fail(f, 1, "Path needs to be specified for the transaction file.");
  Counted name(rso_item(list, "NAME"));
  Counted path(rso_item(list, "PATH"));
  // Only a path with text is checked for existence. An empty PATH item passes and is handed to the
  // read as it is.
  if (path.length > 0 && zfexist(path.text, path.length) != 0)
    return rso_fail(f, 1, "ERROR: path %*s does not exist.", static_cast<int>(path.length),
                    path.text);
  if (!has_item(list, "POSNAME"))
    return rso_fail(f, 1, "tsource needs to be specified for thetransaction file.");
  Counted source_name(rso_item(list, "POSNAME"));
  RSKOBJF* entry = rskpos(f.con, &source_name);
  // A name with no entry and an entry whose object cannot be obtained both leave source null and
  // get the same message.
  auto* source = entry ? static_cast<RSKPOS*>(rssofiq(f.con, entry, 4)) : nullptr;
  if (!source)
    return rso_fail(f, 1, "Can't find tsource  %*s.", static_cast<int>(source_name.length),
                    source_name.text);
  FilterChain chain(f.con, f.arg(4).list);
  // Reset first, so that RESULTS describes this read and not an earlier one.
  f.con->last_read = {};
  int rc = rskread(f.con, source, &name, &path, chain.head(), "        ");
  int status = rc;
  // The counters are added even when the read failed. Only the status is replaced, and the message
  // is still chosen by rc: a read that gives -1 with RESULTS failing sends message 1830 with
  // status -1000.
  if (add_results(f, list) != 0) status = kResultsFailed;
  if (rc > 0)
    return fail_numbered(f, status, 1802, name.length, name.text, source_name.length,
                         source_name.text);
  if (rc == -1) return fail_numbered(f, status, 1830, name.length, name.text);
  if (rc == -2) return fail_numbered(f, status, 1829, name.length, name.text);
  return rso_status(f, status);
}

// Reads a transaction file into one list per instrument, in file order.
int rsotdft(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  RSKCON* con = f.con;
  Counted name(rso_text(f.arg(3), true));
  const int n = name.length;
  const char* t = name.text;
  if (!rsktdf(con, &name)) return rso_fail(f, 1, "Can't find transaction file %*s.", n, t);
  SLIST* out = f.arg(5).list;
  if (!out) {
    std::string caller = rso_name(f);
    xpmlog(kSet, 117, 10, "tfile list", length_of(caller), caller.data());
    rso_status(f, 1);
    return 1;
  }
  slclear(out, kSlWithSublists);
  // The two memory steps run in order and the second is skipped if the first fails. Either failure
  // is undone by one rskmemf, which is left out when there is no exec because nothing was set up
  // then.
  if (!con->exec || rskmem0(con) != 0 || rskmem1(con) != 0) {
    if (con->exec) rskmemf(con);
    return rso_fail(f, 1, "Can't create instrument files %*s.", n, t);
  }
  RSKTRA handle{};
  if (rsktrao(con, &handle, &name, 'I') != 0) {
    // The file did not open, so only the working memory is given back and rsktrac is not called.
    rskmemf(con);
    return rso_fail(f, 1, "Can't open instruments file %*s.", n, t);
  }
  FilterChain chain(con, f.arg(4).list);
  // -1 stands for filters that could not be applied, since the walk does not run in that case.
  // Without filters the walk starts directly.
  int walked = -1;
  InstrumentLists lists{f.pool, &new_list, f.pool, true, "rsotdft"};
  if (!chain.head() || rsktraf(con, &handle, chain.head()) == 0)
    walked = add_instruments(con, &handle, out, lists);
  // The file is closed before the memory is released, the reverse of the set-up. Both happen
  // before walked is examined, so the error returns below have nothing left to release.
  rsktrac(con, &handle);
  rskmemf(con);
  if (walked < 0) return rso_fail(f, 1, "Can't apply filters to transaction file %*s.", n, t);
  if (walked == 2) return rso_fail(f, 1, "Error in transactions list.");
  if (walked == 1)
    return rso_fail(f, 1, "Error in creating transaction list for tsource %*s.", n, t);
  return rso_status(f, 0);
}

// Deletes a transaction file: its member files and its catalog entry. A failed delete is
// reported; what the delete could not remove stays.
int rsotdff(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  std::string name = rso_text(f.arg(3), true);
  Counted key(name);
  RSKOBJF* file = rsktdf(f.con, &key);
  if (!file) return rso_fail(f, 1, tfile_family().not_found_delete, length_of(name), name.data());
  // The delete works on the catalog entry found above, so an unknown name is reported separately
  // and does not reach it.
  if (rsktrad(f.con, file) != 0)
    return rso_fail(f, 1, tfile_family().delete_failed, length_of(name), name.data());
  return rso_status(f, 0);
}

int rsotdfl(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  return rso_family_names(f, tfile_family(), f.arg(3).list, nullptr);
}

int rsotdfg(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  std::string name = rso_text(f.arg(3), true);
  Counted key(name);
  // The name is checked before the output list, so an unknown file is reported as such even when
  // the list is missing too.
  if (!rsktdf(f.con, &key))
    return rso_fail(f, 1, "Can't find tfile %*s.", length_of(name), name.data());
  if (!f.arg(4).list) {
    std::string caller = rso_name(f);
    xpmlog(kSet, 117, 10, "tfile list", length_of(caller), caller.data());
    rso_status(f, 1);
    return 1;
  }
  return rso_family_get(f, tfile_family(), name, f.arg(4).list);
}

// The template: ten items appended behind what the list holds.
int rsotdfn(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  SLIST* list = f.arg(3).list;
  std::string caller = rso_name(f);
  const char* c = caller.c_str();
  auto text = [&](const char* item) { return rsoinsc(list, "", 0, item, -1, c) == 0; };
  auto zero = [&](const char* item) { return rsoinsd(list, 0, item, -1, c) == 0; };
  // The items are added in this order and the chain stops at the first failure. Nothing is
  // cleared, so items added before a failure remain in the list.
  bool ok = rsoinsc(list, "TFILE", -1, "OBJTYPE", -1, c) == 0 && text("NAME") && text("DESC") &&
            text("FILENAME") && text("INFONAME") && zero("NTYPES") && zero("NVALLIST") &&
            text("POSNAME") && zero("DATETIME") && text("PATH");
  if (!ok) return rso_fail(f, 1, tfile_family().template_failed);
  return rso_status(f, 0);
}

int rsotdfs(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  // The list to store comes in argument 4; argument 3 is not read here.
  return rso_family_store(f, tfile_family(), f.arg(4).list);
}

}  // namespace qor
