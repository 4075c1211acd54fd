// Report type names and the filing of reports by type.
#include "components/report_lists.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "components/output_members.h"
#include "engine/environment_routines.h"
#include "engine/file_naming.h"
#include "engine/options.h"
#include "engine/output_routines.h"
#include "engine/rskcon.h"
#include "engine/search_path.h"
#include "engine/symbol_table.h"
#include "engine/type_names.h"
#include "envstore/output_lists.h"
#include "envstore/report_registry.h"
#include "host/lists.h"
#include "host/log.h"
#include "records/object_record.h"
#include "results/output_datasets.h"
#include "results/output_objects.h"
#include "results/reports.h"

namespace qor {

namespace {

// The name of a report type code; empty when the code names nothing.
std::string type_name(RSKCON* con, int code) {
  // Code 0 is answered before the options are looked at, so it has a name even when the run
  // context has no options.
  if (code == 0) return kUnspecifiedReportType;
  NameHead out{};
  if (!con->options || rskgtyg(con, &con->options->type_names, code, &out) != 0 || !out.text)
    return "";
  return std::string(out.text, out.length);
}

// The objects of a catalogue table in table order.
template <class Visit>
void each_object(RSKCON* con, int table, Visit visit) {
  // The next symbol is read after visit returns, so visit must not remove the current one from the
  // table.
  for (RSKSYM* sym = catalogue_table(con, table)->head; sym; sym = sym->list)
    if (sym->value) visit(static_cast<RSKOBJF*>(sym->value));
}

// The over-time graph has no member of its own: it shares the description of the sensitivity
// plot.
constexpr const char* kOverTimeGraph = "SimulationOverTime";
// These two stand in for the name and label that output_kind_info gives for a member's graph.
constexpr const char* kOverTimeKeyword = "SIMTIME";
constexpr int kOverTimeMessage = 5123;

// The lengths are compared first, so a mere prefix never matches and the index stays inside both
// texts. The casts are needed because toupper is undefined for negative values other than EOF.
bool same_ignoring_case(const std::string& a, const char* b) {
  std::size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

int get_report_types(RSKCON* con, SLIST* list, bool named) {
  // Without options there are no type names, which counts as success with nothing added.
  if (!con->options) return 0;
  TypeNamesVector* names = &con->options->type_names;
  std::vector<std::string> sorted;
  // Codes count from 1 to count inclusive. Code 0 is left out; add_reports_by_types adds its item
  // itself when it is needed.
  for (int code = 1; code <= names->count; ++code) {
    std::string name = type_name(con, code);
    if (!name.empty()) sorted.push_back(std::move(name));
  }
  // unique drops only neighbouring duplicates, so the sort must come first: VaR, Cash, VaR becomes
  // Cash, VaR, VaR and then Cash, VaR. The order is by character code, so capitals come before
  // small letters.
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  int failed = 0;
  for (const std::string& name : sorted) {
    int length = static_cast<int>(name.size());
    if (slinsc(list, name.data(), length, named ? name.data() : nullptr, named ? length : 0,
               kSlAppend) != 0)
      failed = 1;
  }
  return failed;
}

int add_report_by_type(RSKCON* con, SLPOOL* pool, SLIST* list, int type_code, const char* name,
                       int name_length, const char* item_name, int item_name_length) {
  // A code without a name is filed with the unspecified reports rather than dropped.
  std::string type = type_name(con, type_code);
  if (type.empty()) type = kUnspecifiedReportType;
  int sub_id = 0;
  SLIST* sub = nullptr;
  if (slgnl(list, type.data(), static_cast<int>(type.size()), &sub_id) == 0 && sub_id > 0)
    sub = slistp(nullptr, sub_id);
  if (!sub) {
    sub_id = slnewl(pool, 0, &sub);
    if (sub_id <= 0) {
      xpmlog(598, 113, 18, "add_report_by_type");
      return 1;
    }
    // Until this insert succeeds no other list holds the sublist, so a failure has to free it
    // here. Afterwards it stays in list, even if adding the report below fails.
    if (slinsl(list, sub_id, type.data(), static_cast<int>(type.size()), kSlAppend) != 0) {
      slfree(pool, sub_id, kSlWithSublists);
      return 1;
    }
  }
  return slinsc(sub, name, name_length, item_name, item_name ? item_name_length : 0, kSlAppend) != 0
             ? 1
             : 0;
}

int add_reports_by_types(RSKCON* con, SLPOOL* pool, SLIST* list, SLIST* types,
                         const std::function<std::string(const RSKOBJF*)>& registered_item) {
  // Both calls must come before the walk over the registered reports, which reads the table they
  // rebuild.
  rssrptc(con);
  (void)rssrptl(con);  // a report that cannot be loaded is reported and left out
  int failed = 0;
  each_object(con, kCatRegisteredReports, [&](RSKOBJF* report) {
    // The item text is a local copy that has to live until the report is filed, because only its
    // pointer is passed on.
    std::string item = registered_item(report);
    failed |= add_report_by_type(con, pool, list, report->report_type, report->name.text,
                                 report->name.length, item.data(), static_cast<int>(item.size()));
  });
  each_object(con, kCatBatchReports, [&](RSKOBJF* object) {
    // An object may have no record yet; its type code then counts as 0 and it is filed as
    // unspecified.
    auto* report = static_cast<RSKREP*>(object->record);
    failed |= add_report_by_type(con, pool, list, report ? report->type_code : 0, object->name.text,
                                 object->name.length, nullptr, 0);
  });
  each_object(con, kCatWebReports, [&](RSKOBJF* object) {
    auto* report = static_cast<RSKWEB*>(object->record);
    failed |= add_report_by_type(con, pool, list, report ? report->type_code : 0, object->name.text,
                                 object->name.length, "HTML", 4);
  });
  failed |= get_report_types(con, types);
  // This runs after all three walks, when the sublist is complete. The item count is tested too,
  // since a sublist can exist without reports when adding its first one failed.
  int unspecified = 0;
  if (slgnl(list, kUnspecifiedReportType, -1, &unspecified) == 0 && unspecified > 0 &&
      slnitm(slistp(nullptr, unspecified)) > 0)
    failed |= slinsc(types, "_Unspecified_", -1, kUnspecifiedReportType, -1, kSlAppend) != 0;
  return failed;
}

int report_kind(RSKCON* con, const std::string& name, std::string* text,
                const std::function<std::string(const RSKOBJF*)>& registered_text) {
  // Cleared first, so that the kinds without a text need not touch it.
  text->clear();
  // The built-in graph reports: each member's graph is described by the member's name and label.
  auto graph = [&](const char* keyword, int message) {
    char buffer[256];
    // When the message cannot be read, the text is the keyword and a blank, as in "SIMTIME ".
    int n = wkread(598, message, buffer, sizeof buffer);
    *text = std::string(keyword) + " " + (n > 0 ? std::string(buffer, n) : "");
    return kReportGraph;
  };
  int count = 0;
  const OutputMember* members = output_members(&count);
  for (int i = 0; i < count; ++i) {
    // Members without a graph are skipped first, because the comparison takes the length of the
    // graph name and cannot take null.
    if (!members[i].graph || !same_ignoring_case(name, members[i].graph)) continue;
    const OutputKindInfo* kind = output_kind_info(members[i].kind);
    return graph(kind->name, kind->label);
  }
  if (same_ignoring_case(name, kOverTimeGraph)) return graph(kOverTimeKeyword, kOverTimeMessage);
  // The key holds its length in 16 bits; without the cap, a name of 65537 characters would wrap to
  // length 1 and could match another report.
  const auto length = static_cast<std::uint16_t>(std::min<std::size_t>(name.size(), 0xFFFF));
  // The key borrows the characters of name without copying them. The order of the lookups decides
  // when kinds share a name: built-in graph, then batch, web and registered report.
  NameHead key{length, length, const_cast<char*>(name.data())};
  if (rskrep(con, &key)) return kReportBatch;
  if (rskweb(con, &key)) return kReportWeb;
  if (RSKOBJF* report = rssrpt(con, &key)) {
    *text = registered_text(report);
    return kReportRegistered;
  }
  return kReportNone;
}

int report_file_path(RSKCON* con, RSKOBJF* output_object, RSKOUT* output, const NameHead* file,
                     std::string* full) {
  // An output that no run of this session opened has no library yet: its directory is
  // located and assigned as the contents of an output are, so that the report's symbols can
  // name it.
  std::string libref(output->libref, sizeof output->libref);
  // The libref is a fixed-width field, so all blanks means that none is assigned.
  if (libref.find_first_not_of(' ') == std::string::npos) {
    NameHead destination{0, output->destination.length, output->destination.text};
    // Without a libref the path below fails.
    if (rskoutv(con, output, output_object->env, &destination) == 0)
      (void)rssoutl(con, output_object);
  }
  RSKPNAME path{};
  // When the file is not found, full is left as the caller passed it.
  if (rskpthy(con, file, &path, 1) != 0) return 1;
  // The file as a full path: a search-path directory may be relative.
  char buffer[kPathRoom];
  int length = 0;
  // If no full path can be made, the path as found is returned and the call still succeeds.
  if (zfulpth(path.text, path.length, buffer, sizeof buffer, &length) != 0)
    full->assign(path.text, static_cast<std::size_t>(path.length));
  else
    full->assign(buffer, static_cast<std::size_t>(length));
  return 0;
}

}  // namespace qor
