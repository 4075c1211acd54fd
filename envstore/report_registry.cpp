// The report registry and the report-run symbols. Registered reports are object-catalogue
// records of kind 1 in the registered-report table; their type codes, like those of the batch
// and web reports, are positions in the report type names of the options block.
#include "envstore/report_registry.h"

#include <cstring>
#include <string>
#include <vector>

#include "engine/options.h"
#include "engine/rskcon.h"
#include "engine/type_names.h"
#include "envstore/env_internal.h"
#include "records/env_record.h"
#include "engine/list_pool.h"
#include "envstore/object_catalog.h"
#include "envstore/object_internal.h"
#include "envstore/output_properties.h"
#include "host/dataset.h"
#include "host/log.h"
#include "host/symbols.h"
#include "results/reports.h"

namespace qor {
namespace {

// Builds a registry of reports from the index data sets of the open environments and gives
// registered, batch and web reports type codes from one set of names. rssrptl drives this: it sets
// up the type names, runs load_report for each environment on the inherit chain, where an
// observation becomes a catalogue record, then codes the batch and web reports. It does not empty
// the registry; rssrptc does that. rssrpt looks a report up by name, and rssrepi separately
// publishes an output as global symbols.
constexpr int kRegisteredReportKind = 1;
constexpr int kReportNameMax = 32;
constexpr int kTypeNameMax = 32;

// The code of a report type name, appended to the type names when new; 0 for an empty name.
int type_code(RSKCON* con, const char* text, int length) {
  while (length > 0 && text[length - 1] == ' ') --length;
  if (length <= 0 || !con->options) return 0;
  // Cut before the lookup, so that the search and the append see the same text: two names alike in
  // their first 32 characters share one code.
  if (length > kTypeNameMax) length = kTypeNameMax;
  TypeNamesVector* names = &con->options->type_names;
  // A lookup result of 0 means unknown and leads to an append; if that fails too, the report is
  // left with code 0.
  int code = rskgtys(con, names, text, length);
  if (code == 0 && rskgtya(con, names, text, length, &code) != 0) return 0;
  return code;
}

int trimmed_length(const char* text, int length) {
  while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '\0')) --length;
  return length;
}

// The columns of a report index data set: numbers (0 when absent) and widths.
struct IndexColumns {
  int name = 0, type = 0, description = 0, report_type = 0;
};

int find(XODS* ds, const char* name) {
  int number = 0;
  if (xvfind(ds, name, static_cast<int>(std::strlen(name)), &number, 0) != 0) return 0;
  return number;
}

// An absent column or a failed read gives an empty string, so a data set without REPTYPE still
// registers its reports, with type code 0.
std::string column_text(XODS* ds, int number, int room) {
  std::string text(static_cast<std::size_t>(room), ' ');
  if (number <= 0 || xvget1c(ds, number, text.data(), room) != 0) return std::string();
  text.resize(static_cast<std::size_t>(trimmed_length(text.data(), room)));
  return text;
}

// Registers one observation's report for env.
void register_report(RSKCON* con, RSKENV* env, const std::string& application,
                     const std::string& application_type, const std::string& description,
                     const std::string& report_type) {
  // Without a description the name is built from both application fields, so "ABC" and "X" give
  // "ABC.X"; either form is then cut to 32 characters.
  std::string name = description.empty() ? application + "." + application_type : description;
  if (name.size() > kReportNameMax) name.resize(kReportNameMax);
  NameHead n{0, static_cast<std::uint16_t>(name.size()), name.data()};
  NameHead entry{0, static_cast<std::uint16_t>(application.size()),
                 const_cast<char*>(application.data())};
  RSKOBJF* object = nullptr;
  if (add_objf(con, kCatRegisteredReports, &entry, &n, env, env == con->environment, nullptr,
               kRegisteredReportKind, &object) != 0 ||
      !object)
    return;
  std::memset(object->application_type, ' ', sizeof object->application_type);
  std::memcpy(object->application_type, application_type.data(),
              application_type.size() < 8 ? application_type.size() : 8);
  object->report_type =
      type_code(con, report_type.data(), static_cast<int>(report_type.size()));
}

// The batch or web report's type name and the place of its code.
struct TypedReport {
  const NameHead* type;
  std::int32_t* code;
};

// Any position but the batch one is taken for web reports, so only those two may be passed:
// another would cast the record to the wrong type.
TypedReport typed_report(int position, void* record) {
  if (position == kCatBatchReports) {
    auto* r = static_cast<RSKREP*>(record);
    return {&r->type, &r->type_code};
  }
  auto* w = static_cast<RSKWEB*>(record);
  return {&w->type, &w->type_code};
}

// Collects the objects into a vector first, so that callers may unlink symbols while they loop.
// Both callers check for a current catalogue before calling.
std::vector<RSKOBJF*> table_objects(RSKCON* con, int position) {
  std::vector<RSKOBJF*> objects;
  RSKTBL* table = catalogue_table(con, position);
  for (RSKSYM* s = table->buckets ? table->head : nullptr; s; s = s->list)
    if (s->value) objects.push_back(static_cast<RSKOBJF*>(s->value));
  return objects;
}

}  // namespace

void load_report(RSKCON* con, RSKENV* env) {
  int catalog_length = trimmed_length(env->catalog, env->catalog_length);
  if (xdfxst2(env->libref, env->catalog, catalog_length, "INDEX   ") != 0) return;
  XOOPENREQ request{};
  std::memcpy(request.libref, env->libref, sizeof request.libref);
  std::memset(request.member, ' ', sizeof request.member);
  std::memcpy(request.member, env->catalog, catalog_length);
  request.member_length = catalog_length;
  std::memcpy(request.memtype, "DATA    ", 8);
  request.mode = kXoModeInput;
  XODS* ds = nullptr;
  int rc = xoopen(&ds, &request);
  if (rc != 0 || !ds) {
    if (rc != 0) xprrlog(rc);
    return;
  }
  IndexColumns c{find(ds, "APPLNAME"), find(ds, "APPLTYPE"), find(ds, "DESCRIPT"),
                 find(ds, "REPTYPE")};
  if (!c.name || !c.type || !c.description) {
    xprrlog(kXoNoSuchVariable);
    (void)xoclose(ds, 0);  // only read: nothing to keep
    return;
  }
  // Reads until the first nonzero code. End of data is the normal end; another code is logged, and
  // the reports registered so far stay.
  while ((rc = xoget(ds)) == 0)
    register_report(con, env, column_text(ds, c.name, 8), column_text(ds, c.type, 8),
                    column_text(ds, c.description, 84), column_text(ds, c.report_type, 32));
  if (rc != kXoEndOfData) xprrlog(rc);
  (void)xoclose(ds, 0);  // only read: nothing to keep
}

RSKOBJF* rssrpt(RSKCON* con, const NameHead* name) {
  if (!con->current_catalogue) return nullptr;
  return static_cast<RSKOBJF*>(rsksym(con, catalogue_table(con, kCatRegisteredReports), name));
}

int rssrptl(RSKCON* con) {
  if (con->options) rskgtyi(con, &con->options->type_names, kTypeNameMax);
  for (auto* n = static_cast<InheritNode*>(con->inherit_tail); n; n = n->previous)
    if (n->env) load_report(con, n->env);
  if (!con->current_catalogue) return 0;
  int result = 0;
  // Runs after the environments are loaded, so a batch report whose type an index already named
  // gets the same code: if that type got 5, the report gets 5.
  for (int position : {kCatBatchReports, kCatWebReports})
    for (RSKOBJF* object : table_objects(con, position)) {
      void* record = rssofiq(con, object, 0);
      if (!record) {
        result = 1;
        continue;
      }
      TypedReport r = typed_report(position, record);
      *r.code = type_code(con, r.type->text, r.type->length);
    }
  return result;
}

int rssrptc(RSKCON* con) {
  if (!con->current_catalogue) return 0;
  RSKTBL* table = catalogue_table(con, kCatRegisteredReports);
  for (RSKOBJF* object : table_objects(con, kCatRegisteredReports)) {
    NameHead name{0, object->name.length, object->name.text};
    // The symbol goes before the record is freed: the lookup name points at the record's own text,
    // and the table must not keep a freed record.
    rsksymf(con, table, &name);
    free_object(con, object);
  }
  return 0;
}

int rssrepi(RSKCON* con, RSKOUT* output) {
  XJSYMTAB* symbols = xalanch(con->session);
  int libref_length = trimmed_length(output->libref, 8);
  char currency[3];
  // Zero bytes become blanks so that REPCURR gets three characters: 'U', 'S', 0 gives "US ".
  for (int i = 0; i < 3; ++i) currency[i] = con->report_currency[i] ? con->report_currency[i] : ' ';
  if (xjsympc(symbols, "RESLIB1", -1, output->libref, libref_length, 'G') != 0 ||
      xjsympc(symbols, "REPCURR", -1, currency, 3, 'G') != 0)
    return 1;
  SLPOOL* pool = env_list_pool(con);
  SLIST* byvars = nullptr;
  if (!pool || !slnewl(pool, 0, &byvars)) return 1;
  struct Drop {
    SLIST* list;
    ~Drop() { sldel(list, kSlWithSublists); }
  } drop{byvars};
  char libref[9] = {};
  std::memcpy(libref, output->libref, 8);
  if (rssprlb(con, libref, byvars) != 0) return 1;
  std::vector<std::string> names;
  std::string joined;
  for (int i = 1; i <= slnitm(byvars); ++i) {
    int id = 0;
    char name[257];
    int length = 0;
    SLIST* sub = slitml(byvars, i, &id) == 0 ? slistp(nullptr, id) : nullptr;
    if (!sub || slgnc(sub, "NAME", -1, name, sizeof name, &length) != 0) continue;
    names.emplace_back(name, static_cast<std::size_t>(length < 256 ? length : 256));
    if (!joined.empty()) joined.push_back(' ');
    joined += names.back();
  }
  // An output without BY variables succeeds here, with RESLIB1 and REPCURR set and the CC symbols
  // untouched.
  if (names.empty()) return 0;
  // The extra 1 reserves a byte of the room, so 1023 joined characters pass and 1024 do not. Three
  // names of 256 join to 770 and pass; four join to 1027 and are refused.
  if (joined.size() + 1 > kByVariablesRoom) {
    xpmlog(598, 1427, static_cast<int>(names.size()), static_cast<long>(joined.size()),
           kByVariablesRoom - 1);
    return 1;
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Nonempty names joined within 1023 characters number at most 512, so the suffix has at most
    // three digits and a symbol such as "CCVAR512" just fits before the ending zero.
    char symbol[9];
    std::snprintf(symbol, sizeof symbol, "CCVAR%i", static_cast<int>(i + 1));
    if (xjsympc(symbols, symbol, -1, names[i].data(), static_cast<int>(names[i].size()), 'G') != 0)
      return 1;
  }
  if (xjsympc(symbols, "CCVARS", -1, joined.data(), static_cast<int>(joined.size()), 'G') != 0 ||
      xjsympn(symbols, "CCNVAR", -1, static_cast<double>(names.size()), 'G') != 0)
    return 1;
  return 0;
}

}  // namespace qor
