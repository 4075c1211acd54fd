// Stand-in for the results and outputs: outputs are found in their catalogue table, and output
// objects are defined, located and freed as plain records (the output data sets and rskput are
// the results' own, results/output_datasets.h). Replaced by the results (output data sets and
// objects, generated views, the aggregation structure).
#include "engine/standins/results.h"

#include <cstring>
#include <string>

#include "engine/free_list.h"
#include "engine/object_define.h"
#include "engine/rskcon.h"
#include "envstore/env_record.h"
#include "envstore/object_catalog.h"
#include "host/log.h"
#include "support/file_naming.h"

namespace qor {
namespace {

constexpr int kRecordRefill = 10;
constexpr const char kDefaultOutputName[] = "risk_results";

// Locates the output's directory (see rskoutv); report: log 598/1416 for a destination path
// without it.
int locate_output(RSKCON* con, RSKOUT* output, RSKENV* env, const NameHead* destination,
                  bool report);

RSKOBJF* find_in(RSKCON* con, int position, const NameHead* name) {
  return static_cast<RSKOBJF*>(rsksym(con, catalogue_table(con, position), name));
}

// The output's file nodes go back to the context's free list.
void drop_files(RSKCON* con, RSKOUT* output) {
  while (RSKOUTFILE* node = output->files_head) {
    output->files_head = node->link;
    std::memset(node, 0, sizeof *node);
    node->link = static_cast<RSKOUTFILE*>(con->free->output_files);
    con->free->output_files = node;
  }
  output->files_tail = nullptr;
  output->file_count = 0;
}

void clear_output(RSKCON* con, RSKOUT* output) {
  drop_files(con, output);
  *output = RSKOUT{};
}


// A directory name joined under parent; true when it exists as a directory.
bool directory_under(const char* parent, int parent_length, const NameHead& name,
                     std::string* out) {
  std::string path(parent, static_cast<std::size_t>(parent_length));
  if (!path.empty() && path.back() != '/') path.push_back('/');
  path.append(name.text, name.length);
  if (zisdir(path.data(), static_cast<int>(path.size())) != 0) return false;
  *out = path;
  return true;
}

template <class Record>
void push_free(void** anchor, Record* record) {
  *record = Record{};
  record->link = static_cast<Record*>(*anchor);
  *anchor = record;
}

}  // namespace

RSKOBJF* rskout(RSKCON* con, const NameHead* name) { return find_in(con, kCatOutputs, name); }

int rskoutd(RSKCON* con, RSKOBJF** out, const NameHead* name, SLIST*,
            const NameHead* destination, int, RSKOBJF* existing) {
  if (out) *out = nullptr;
  // The name becomes a directory name: blanks and slashes turn into underscores.
  std::string text = name && name->length > 0 ? std::string(name->text, name->length)
                                               : std::string(kDefaultOutputName);
  bool replaced = false;
  for (char& c : text)
    if (c == ' ' || c == '/') c = '_', replaced = true;
  if (replaced) xpmlog(598, 1402, static_cast<int>(text.size()), text.data());
  NameHead given{0, static_cast<std::uint16_t>(text.size()), text.data()};
  RSKOBJF* entry = nullptr;
  if (define_object<RSKOUT>(con, &entry, &given, nullptr, existing, kObjOutput,
                            &con->free->output_objects, kRecordRefill, &clear_output) != 0)
    return 1;
  auto* output = static_cast<RSKOUT*>(entry->record);
  std::memset(output->libref, ' ', sizeof output->libref);
  std::memset(output->saved_libref, ' ', sizeof output->saved_libref);
  if (destination && destination->length > 0)
    rskpnam(con, &output->destination, destination->text, destination->length);
  // A directory that is not found is reported by the check of the environment's outputs.
  locate_output(con, output, entry->env ? entry->env : con->environment, destination, false);
  if (out) *out = entry;
  return 0;
}

int rskoutv(RSKCON* con, RSKOUT* output, RSKENV* env, const NameHead* destination) {
  return locate_output(con, output, env, destination, true);
}

namespace {

int locate_output(RSKCON* con, RSKOUT* output, RSKENV* env, const NameHead* destination,
                  bool report) {
  output->path.length = 0;
  std::memset(output->libref, ' ', sizeof output->libref);
  NameHead name{0, output->name.length, output->name.text};
  std::string found;
  bool ok = false;
  if (destination && destination->length > 0) {
    ok = directory_under(destination->text, destination->length, name, &found);
    if (!ok && report) xpmlog(598, 1416, static_cast<int>(name.length), name.text);
  }
  if (!ok && env) ok = directory_under(env->output_path.text, env->output_path.length, name, &found);
  RSKENV* hold = con->second_environment;
  if (!ok && env && env == con->environment && hold)
    ok = directory_under(hold->output_path.text, hold->output_path.length, name, &found);
  if (!ok) return 1;
  rskpnam(con, &output->path, found.data(), static_cast<int>(found.size()));
  return 0;
}

}  // namespace

void rskoutf(RSKCON* con, RSKOUT* output) {
  if (!output) return;
  drop_files(con, output);
  push_free(&con->free->output_objects, output);
}

void rskoutp(RSKCON*, void*) {}
int rskoutx(RSKCON* con, RSKOBJF* object) { return rssofif(con, object); }
int import_output_data(RSKCON*, RSKENV*, RSKENV*, SLIST*) { return 0; }

}  // namespace qor
