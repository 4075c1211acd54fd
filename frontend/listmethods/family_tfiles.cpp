// The transaction-file methods of the list-method class: creating a transaction file by reading
// its position source through the READ path, reading one back into one list per instrument
// (its variables, delta-gamma and cash-flow results), deleting one, and its get, store, names
// and template over the transaction-file family.
#include <algorithm>
#include <cstring>
#include <vector>

#include "components/portfolio_lists.h"
#include "components/risk_bodies.h"
#include "engine/data_sources.h"
#include "engine/environment_routines.h"
#include "engine/file_naming.h"
#include "engine/filters.h"
#include "engine/instrument_types.h"
#include "engine/names.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "engine/run_routines.h"
#include "engine/symbol_table.h"
#include "engine/working_memory.h"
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
constexpr int kTextRoom = 200;
constexpr int kResultsFailed = -1000;

int length_of(const std::string& s) { return static_cast<int>(s.size()); }

bool has_item(const SLIST* list, const char* name) {
  char probe[2];
  int length = 0;
  return list && slgnc(list, name, -1, probe, sizeof probe, &length) == 0;
}

// The chain of the filters named by the text items of a list, nodes from the task allocator,
// each put in front (the last name first). A name that is not a filter is logged and left
// out. The chain is given back when the object ends: nothing holds it after the read.
class FilterChain {
 public:
  FilterChain(RSKCON* con, const SLIST* list) {
    for (int i = 1; list && i <= slnitm(list); ++i) {
      char text[256];
      int length = 0;
      if (slitmc(list, i, text, sizeof text, &length) != 0 || length < 0) continue;
      std::string name = rsk_strip(
          std::string(text, static_cast<std::size_t>(std::min<int>(length, sizeof text - 1))));
      Counted key(name);
      if (!rskwhr(con, &key)) {
        xpslog("ERROR: Filter %*s not found.", length_of(name), name.data());
        continue;
      }
      auto* node = static_cast<NameListNode*>(xmtaska(sizeof(NameListNode), kPoolCleared));
      if (!node) continue;
      rskname(con, &node->name, name.data(), length_of(name));
      node->next = head_;
      head_ = node;
    }
  }
  ~FilterChain() {
    while (head_) {
      NameListNode* next = head_->next;
      xmtaskf(head_, sizeof(NameListNode));
      head_ = next;
    }
  }
  FilterChain(const FilterChain&) = delete;
  FilterChain& operator=(const FilterChain&) = delete;
  NameListNode* head() const { return head_; }

 private:
  NameListNode* head_ = nullptr;
};

// Sends a numbered message of set 598, formatted, as the method's text with status.
int fail_numbered(RsoFrame& f, int status, int number, int a_length, const char* a,
                  int b_length = 0, const char* b = nullptr) {
  char text[kTextRoom];
  int n = xpmstr(text, sizeof text, kSet, number, a_length, a, b_length, b);
  pscpsnd(f.call, 1, status);
  if (n > 0) pscpscd(f.call, 2, text, std::min(n, kTextRoom - 1));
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
  bool failed = rsoinsd(results, counts.in_file, "N", -1, c) != 0 ||
                rsoinsd(results, counts.presented, "TOTAL", -1, c) != 0 ||
                rsoinsd(results, counts.sources, "NFILES", -1, c) != 0 ||
                rsoinsd(results, counts.kept, "NSELECT", -1, c) != 0 ||
                rsoinsl(list, id, "RESULTS", -1, c) != 0;
  return failed ? 1 : 0;
}

// ---- The instruments of a file ----

std::string value_text(const RSKVAR* v) {
  if (!v || !v->value) return {};
  const char* p = static_cast<const char*>(v->value);
  int n = v->value_length > 0 ? v->value_length : v->storage_size;
  if (n <= 0 || p[0] == '\0') return {};
  std::string s(p, static_cast<std::size_t>(n));
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

int add_text(SLIST* list, const RSKVAR* v) {
  std::string text = value_text(v);
  return slinsc(list, text.data(), length_of(text), v->name.text, v->name.length, kSlAppend);
}

// The reference kinds and the computed variables are not the file's data; the delta-gamma and
// cash-flow results come as sublists of their own.
bool listed(const RSKVAR* v) {
  if (v->data_type == kTypeNameRef || v->data_type == kTypeIrRef || v->data_type == kTypeFxRef)
    return false;
  if (v->role == kRoleComputed) return false;
  return v->storage_type.code != kStoreQuadratic && v->storage_type.code != kStoreCashFlows;
}

// One item of a variable; 0, or 1 when it cannot be appended.
int add_variable(SLIST* list, const RSKVAR* v) {
  switch (v->storage_type.code) {
    case kStoreDouble: {
      double d = missing_value();
      if (v->value) std::memcpy(&d, v->value, sizeof d);
      return slinsd(list, d, v->name.text, v->name.length, kSlAppend) != 0;
    }
    case kStoreChar:
    case kStoreRefString:
    case kStoreCurString:
      return add_text(list, v) != 0;
    default:
      xebug("rsotdf: unknown stype code %i for %*s.", static_cast<int>(v->storage_type.code),
            static_cast<int>(v->name.length), v->name.text);
      return 0;
  }
}

using PackedFill = int (*)(RSKCON*, SLPOOL*, RSKVAR*, SLIST*, const char*, int);

// A sublist named after var filled by fill; 0, 1 when an item failed, 2 when no list.
int add_packed(RsoFrame& f, SLIST* instrument, RSKVAR* var, PackedFill fill) {
  SLIST* packed = nullptr;
  int id = slnewl(f.pool, 0, &packed);
  if (id <= 0) return 2;
  if (slinsl(instrument, id, var->name.text, var->name.length, kSlAppend) != 0) return 1;
  std::string caller = rso_name(f);
  return fill(f.con, f.pool, var, packed, caller.c_str(), length_of(caller)) != 0 ? 1 : 0;
}

// Every instrument the file delivers, one sublist each named after its instrument type: 0, 1
// when an item could not be appended (the walk goes on), 2 when a list could not be made.
int list_instruments(RsoFrame& f, RSKTRA* handle, SLIST* out) {
  RSKCON* con = f.con;
  int failed = 0;
  RSKCLS* type = nullptr;
  while (rsktra1(con, handle, &type) == 0) {
    SLIST* instrument = nullptr;
    int id = slnewl(f.pool, 0, &instrument);
    if (id <= 0) return 2;
    for (SystemVariable key : {kSysInstType, kSysInstID, kSysInstSource})
      if (const RSKVAR* v = con->system_vars[key]) failed |= add_text(instrument, v) != 0;
    for (VariableListNode* n = type ? type->members_head : nullptr; n; n = n->next)
      if (n->var && listed(n->var)) failed |= add_variable(instrument, n->var);
    if (type && type->quadratic && con->system_vars[kSysQuadValue]) {
      int rc = add_packed(f, instrument, con->system_vars[kSysQuadValue], &add_delta_gamma);
      if (rc == 2) return 2;
      failed |= rc;
    }
    if (type && type->cash_flows && con->system_vars[kSysCashFlows]) {
      int rc = add_packed(f, instrument, con->system_vars[kSysCashFlows], &add_cash_flow);
      if (rc == 2) return 2;
      failed |= rc;
    }
    const char* type_name = type ? type->name.text : "";
    int type_length = type ? type->name.length : 0;
    failed |= slinsl(out, id, type_name, type_length, kSlAppend) != 0;
  }
  return failed;
}

}  // namespace

const RsoObjectFamily& tfile_family() {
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
  if (rsoltyp(list, "TFILE", caller.c_str()) != 0) {
    rso_status(f, 1);
    return 1;
  }
  if (!has_item(list, "NAME")) return rso_fail(f, 1, "Error in input.");
  if (!has_item(list, "PATH"))
    return rso_fail(f, 1, "Path needs to be specified for the transaction file.");
  Counted name(rso_item(list, "NAME"));
  Counted path(rso_item(list, "PATH"));
  if (path.length > 0 && zfexist(path.text, path.length) != 0)
    return rso_fail(f, 1, "ERROR: path %*s does not exist.", static_cast<int>(path.length),
                    path.text);
  if (!has_item(list, "POSNAME"))
    return rso_fail(f, 1, "tsource needs to be specified for thetransaction file.");
  Counted source_name(rso_item(list, "POSNAME"));
  RSKOBJF* entry = rskpos(f.con, &source_name);
  auto* source = entry ? static_cast<RSKPOS*>(rssofiq(f.con, entry, 4)) : nullptr;
  if (!source)
    return rso_fail(f, 1, "Can't find tsource  %*s.", static_cast<int>(source_name.length),
                    source_name.text);
  FilterChain chain(f.con, f.arg(4).list);
  f.con->last_read = {};
  int rc = rskread(f.con, source, &name, &path, chain.head(), "        ");
  int status = rc;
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
  if (!con->exec || rskmem0(con) != 0 || rskmem1(con) != 0) {
    if (con->exec) rskmemf(con);
    return rso_fail(f, 1, "Can't create instrument files %*s.", n, t);
  }
  RSKTRA handle{};
  if (rsktrao(con, &handle, &name, 'I') != 0) {
    rskmemf(con);
    return rso_fail(f, 1, "Can't open instruments file %*s.", n, t);
  }
  FilterChain chain(con, f.arg(4).list);
  int walked = -1;
  if (!chain.head() || rsktraf(con, &handle, chain.head()) == 0)
    walked = list_instruments(f, &handle, out);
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
  bool ok = rsoinsc(list, "TFILE", -1, "OBJTYPE", -1, c) == 0 && text("NAME") && text("DESC") &&
            text("FILENAME") && text("INFONAME") && zero("NTYPES") && zero("NVALLIST") &&
            text("POSNAME") && zero("DATETIME") && text("PATH");
  if (!ok) return rso_fail(f, 1, tfile_family().template_failed);
  return rso_status(f, 0);
}

int rsotdfs(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  return rso_family_store(f, tfile_family(), f.arg(4).list);
}

}  // namespace qor
