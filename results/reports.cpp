// Batch and web reports: definition with the shared name space, lookup, listing and freeing,
// and the submission of source files.
#include "results/reports.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "records/code_submission.h"
#include "engine/higher_routines.h"
#include "engine/object_define.h"
#include "engine/rskcon.h"
#include "engine/search_path.h"
#include "engine/symbol_table.h"
#include "records/object_record.h"
#include "engine/environment_routines.h"
#include "host/generic.h"
#include "host/log.h"

namespace qor {
namespace {

// Both definition routines hand this count to define_object together with their sort's free-list
// anchor.
constexpr int kRecordRefill = 10;
constexpr int kCodeRoom = 1024;

// The result of rsksym is cast without a check, so position must name a catalogue table whose
// entries are RSKOBJF.
RSKOBJF* find_in(RSKCON* con, int position, const NameHead* name) {
  return static_cast<RSKOBJF*>(rsksym(con, catalogue_table(con, position), name));
}

void clear_report(RSKCON*, RSKREP* report) { *report = RSKREP{}; }

// A path that names a file the submission can read: not a directory, not one it cannot open.
bool readable_file(const std::string& path) {
  // With the error_code overload a failed status query counts as "not a regular file" instead of
  // throwing.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  // Opening the file is the test for read access; the stream closes again on return.
  std::ifstream in(path);
  return in.good();
}
void clear_web(RSKCON*, RSKWEB* report) { *report = RSKWEB{}; }

// Puts a record at the head of its sort's free list: with A at the anchor, pushing R gives R, then
// A. A record must be pushed only once, since pushing the current head again would link it to
// itself.
template <class Record>
void push_free(void** anchor, Record* record) {
  *record = Record{};
  // The link is set after the reset, which would otherwise wipe it and cut off the rest of the
  // list.
  record->link = static_cast<Record*>(*anchor);
  *anchor = record;
}

// A report name that another sort of report holds already is refused: batch and web reports
// and the registered reports share one name space.
bool name_taken(RSKCON* con, const NameHead* name, int own_kind) {
  // Stays 0 while no other sort holds the name. The caller's own sort is not looked up, so a
  // repeated name of the same sort passes on to define_object.
  int message = 0;
  if (own_kind == kObjBatchReport && rskweb(con, name))
    message = 1425;  // a web report
  else if (own_kind == kObjWebReport && rskrep(con, name))
    message = 1428;  // a batch report
  else if (higher.rssrpt(con, name))
    message = 1429;  // a registered report
  if (message == 0) return false;
  xpmlog(598, message, static_cast<int>(name->length), name->text);
  return true;
}

// Indexed by WebReportKind, so the order must follow kWebSim, kWebPlc, kWebPls.
const char* const kKinds[] = {"SIM", "PLC", "PLS"};

}  // namespace

RSKOBJF* rskrep(RSKCON* con, const NameHead* name) {
  return find_in(con, kCatBatchReports, name);
}

RSKOBJF* rskweb(RSKCON* con, const NameHead* name) { return find_in(con, kCatWebReports, name); }

// Every answer has three characters, which rskwebp and make_bmlist rely on when they pass a length
// of 3.
const char* web_kind_text(int kind) { return kind >= 0 && kind <= 2 ? kKinds[kind] : "???"; }

int rskrepd(RSKCON* con, RSKOBJF** out, const NameHead* name, const NameHead* description,
            const NameHead* file, const NameHead* type, const NameHead* sample,
            RSKOBJF* existing) {
  // Cleared before the first check, so a caller sees null after any refusal.
  if (out) *out = nullptr;
  if (!name || name->length == 0 || name_taken(con, name, kObjBatchReport)) return 1;
  RSKOBJF* entry = nullptr;
  if (define_object<RSKREP>(con, &entry, name, description, existing, kObjBatchReport,
                            &con->free->batch_reports, kRecordRefill, &clear_report) != 0)
    return 1;
  auto* report = static_cast<RSKREP*>(entry->record);
  if (file && file->length) {
    if (!con->loading) {
      RSKPNAME found{};
      // The path found here is dropped and the name is stored as given; rsksfde searches again on
      // each run, so a file that turns up later still works.
      if (rskpthy(con, file, &found, 0) != 0)
        xpmlog(598, 1922, static_cast<int>(file->length), file->text,
               static_cast<int>(name->length), name->text);
    }
    rskpnam(con, &report->file, file->text, file->length);
  }
  if (type && type->length) rskname(con, &report->type, type->text, type->length);
  if (sample && sample->length) rskpnam(con, &report->sample, sample->text, sample->length);
  if (out) *out = entry;
  return 0;
}

void rskrepf(RSKCON* con, RSKREP* report) {
  if (report) push_free(&con->free->batch_reports, report);
}

void rskrepp(RSKCON*, void* record) {
  auto* r = static_cast<RSKREP*>(record);
  if (!r) return;
  xpmout(598, 2245, r->name.length, r->name.text);
  xpmout(598, 2246, r->file.length, r->file.text);
  xpsout("Type=%*s, Sample Output=%*s.", r->type.length, r->type.text, r->sample.length,
         r->sample.text);
  xpsout(" ");
}

int rskrepr(RSKCON* con, RSKREP* report) {
  return rsksfde(con, report->file.text, report->file.length);
}

// The unnamed head after name is ignored. The description is kept in the record itself, so
// define_object gets a null one.
int rskwebd(RSKCON* con, RSKOBJF** out, const NameHead* name, const NameHead*,
            const NameHead* description, const NameHead* type, const NameHead* host,
            const NameHead* code_base, int kind, NameHead* addresses, int address_count,
            int bookmark, RSKOBJF* existing) {
  if (out) *out = nullptr;
  if (!name || name->length == 0 || name_taken(con, name, kObjWebReport)) return 1;
  RSKOBJF* entry = nullptr;
  if (define_object<RSKWEB>(con, &entry, name, nullptr, existing, kObjWebReport,
                            &con->free->web_reports, kRecordRefill, &clear_web) != 0)
    return 1;
  auto* report = static_cast<RSKWEB*>(entry->record);
  // Assigning a NameHead copies the pointer and length, not the characters, so the caller's text
  // must outlive the record; the same holds for host and code_base.
  if (description) report->description = *description;
  if (type && type->length) rskname(con, &report->type, type->text, type->length);
  if (host) report->host = *host;
  if (code_base) report->code_base = *code_base;
  report->kind = kind;
  report->bookmark = bookmark;
  report->addresses = addresses;
  // A null table forces the count to 0, so loops bounded by address_count never index it.
  report->address_count = addresses ? address_count : 0;
  if (out) *out = entry;
  return 0;
}

void rskwebf(RSKCON* con, RSKWEB* report) {
  if (report) push_free(&con->free->web_reports, report);
}

void rskwebp(RSKCON*, void* record) {
  auto* w = static_cast<RSKWEB*>(record);
  if (!w) return;
  xpsout("%n  Listing of Web Report Object %*s", w->name.length, w->name.text);
  xpsout("      Category= %*s", w->type.length, w->type.text);
  if (w->description.length > 0)
    xpsout("      Desc= %*s", w->description.length, w->description.text);
  if (w->code_base.length > 0)
    xpsout("      Webhost/Codebase= %*s/%*s", w->host.length, w->host.text, w->code_base.length,
           w->code_base.text);
  else
    xpsout("      Webhost= %*s", w->host.length, w->host.text);
  xpsout("      Kind= %*s", 3, web_kind_text(w->kind));
  for (int i = 0; i < w->address_count; ++i) {
    const NameHead& a = w->addresses[i];
    // The first address carries the label; later ones are padded to line up beneath it.
    if (i == 0)
      xpsout("      Email Addressees= %*s", a.length, a.text);
    else
      xpsout("                        %*s", a.length, a.text);
  }
  xpsout(" ");
}

int rsksfde(RSKCON* con, const char* text, int length) {
  // A null text with a negative length becomes an empty name rather than reaching strlen.
  if (length < 0) length = text ? static_cast<int>(std::strlen(text)) : 0;
  NameHead file{static_cast<std::uint16_t>(length), static_cast<std::uint16_t>(length),
                const_cast<char*>(text)};
  RSKPNAME found{};
  if (rskpthy(con, &file, &found, 0) != 0) return kSourceMissing;
  std::string path(found.text, found.length);
  if (!readable_file(path)) return kSourceMissing;
  // Built from the path the search found, not from the name the caller gave.
  std::string statement = "%inc \"" + path + "\";";
  if (generic_output()) {
    // Generic output hides the directory in the log line only: "/a/b/rep.txt" is shown as
    // "rep.txt" after the placeholder, while the submitted statement keeps the full path.
    std::size_t slash = path.find_last_of('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    xpslog("%3zStart submitting: %%inc \"<System-specific pathname>%*s\";",
           static_cast<int>(base.size()), base.c_str());
  } else {
    xpslog("%3zStart submitting: %*s", static_cast<int>(statement.size()), statement.c_str());
  }
  // The file is submitted and run: a file that cannot be read or whose code fails answers 1
  // (the host has said why).
  int rc = higher.zsubmit(statement.c_str(), -1, con->submission, 0, 0, nullptr);
  // The first zsubmit passed 0 as its fourth argument and only queued the include; the code read
  // here goes in with 1, which runs what is queued.
  char code[kCodeRoom] = {};
  wkread(598, 5900, code, sizeof code);
  // The entry count passed to zsubmit below must match this array.
  const SubmitOption kQuiet[] = {{"NOTES", 0, nullptr, kOptionBoolean},
                                 {"SOURCE", 0, nullptr, kOptionBoolean}};
  // Submitted even when the include was refused, so the closing log line always pairs with the
  // opening one and both statuses are known.
  int ran = higher.zsubmit(code, -1, con->submission, 1, 2, kQuiet);
  xpslog("%3zEnd submitting.");
  // Any nonzero status is folded into 1; a raw 2 passed through would read as kSourceMissing.
  return rc != 0 || ran != 0 ? 1 : 0;
}

}  // namespace qor
