// Output object lists. The writer puts the output's run, its directory and its files and cubes
// in the list; the reader defines the output and re-creates its file nodes and cube entries,
// after checking that every text fits its field. The libref, check and termination services
// work on the outputs of the object catalogue.
#include "envstore/output_lists.h"

#include <cstring>
#include <string>
#include <vector>

#include "engine/environment_routines.h"
#include "engine/free_list.h"
#include "engine/rskcon.h"
#include "engine/search_path.h"
#include "envstore/cube_metadata.h"
#include "records/env_record.h"
#include "envstore/list_access.h"
#include "envstore/list_items.h"
#include "envstore/object_catalog.h"
#include "envstore/object_internal.h"
#include "host/library.h"
#include "host/log.h"
#include "host/missing.h"
#include "engine/file_naming.h"

namespace qor {
namespace {

constexpr int kFileRefill = 20;
constexpr int kFileNameMax = 32;  // a file node's member name

template <int N>
int put_field(SLIST* list, const FieldText<N>& field, const char* name, const char* caller) {
  return rsoinsc(list, field.text, field.length, name, -1, caller);
}

// The length of a blank-padded field without its trailing blanks.
int trimmed_length(const char* field, int room) {
  while (room > 0 && (field[room - 1] == ' ' || field[room - 1] == '\0')) --room;
  return room;
}

// One text of the list that is longer than its field: 598/1426 naming it; true.
bool too_long(const char* what, const char* item, int item_length, const ListText& output,
              int room) {
  xpmlog(598, 1426, what, item_length, item, output.length, output.text, room);
  return true;
}

// True when an item name or text of DATASET or HCUB does not fit its field.
bool files_too_long(const SLIST* files, const ListText& output) {
  for (int i = 1; i <= slnitm(files); ++i) {
    SLITEM item{};
    if (slitem(files, i, &item) != 0) continue;
    if (item.name_len > kFileNameMax)
      return too_long("name", item.name, item.name_len, output, kFileNameMax);
    if (item.type == kSlChar && item.text_len > kOutputFileTextMax)
      return too_long("text", item.name, item.name_len, output, kOutputFileTextMax);
  }
  return false;
}

// True when a cube entry's name or one of its texts does not fit its field.
bool cubes_too_long(const SLIST* cubes, const ListText& output) {
  struct Field {
    const char* item;
    int room;
  };
  static const Field kFields[] = {{"KIND", kCubeKindMax},
                                  {"PROPERTIES", kCubeTextMax},
                                  {"URL", kCubeTextMax},
                                  {"VARIABLE", kCubeVariableMax}};
  for (int i = 1; i <= slnitm(cubes); ++i) {
    SLITEM item{};
    if (slitem(cubes, i, &item) != 0) continue;
    if (item.name_len > kCubeNameMax)
      return too_long("name", item.name, item.name_len, output, kCubeNameMax);
    const SLIST* cube = item.type == kSlList ? slistp(nullptr, item.sublist) : nullptr;
    if (!cube) continue;
    for (const Field& f : kFields) {
      int at = slsrchn(cube, f.item, -1);
      SLITEM text{};
      if (at > 0 && slitem(cube, at, &text) == 0 && text.type == kSlChar && text.text_len > f.room)
        return too_long(f.item, item.name, item.name_len, output, f.room);
    }
  }
  return false;
}

template <int N>
void set_field(FieldText<N>* field, const char* text, int length) {
  field->length = length > N ? N : length;
  if (field->length > 0) std::memcpy(field->text, text, field->length);
}

// A text item of a cube entry, one blank when absent.
template <int N>
void cube_text(const SLIST* cube, const char* name, FieldText<N>* field) {
  SLITEM item{};
  int at = slsrchn(cube, name, -1);
  if (at > 0 && slitem(cube, at, &item) == 0 && item.type == kSlChar)
    set_field(field, item.text, item.text_len);
  else
    set_field(field, " ", 1);
}

// Appends one file node per item of files (form 0 data sets, 1 cube files).
int read_files(RSKCON* con, RSKOUT* output, const SLIST* files, int form) {
  for (int i = 1; i <= slnitm(files); ++i) {
    SLITEM item{};
    if (slitem(files, i, &item) != 0) return 1;
    auto* node = take_context_record<RSKOUTFILE>(con, &con->free->output_files, con->env_pool,
                                                 kFileRefill, "add elements to a list");
    if (!node) return 1;
    node->form = form;
    rskname(con, &node->member, item.name, item.name_len);
    if (item.type == kSlChar) set_field(&node->label, item.text, item.text_len);
    if (output->files_tail)
      output->files_tail->link = node;
    else
      output->files_head = node;
    output->files_tail = node;
    ++output->file_count;
  }
  return 0;
}

// The horizon dates of a simulation's cube record (item DATES, absent for the other kinds and in
// the records of older runs); 0, or 1 when there is no room for them.
int read_cube_dates(RSKCON* con, const SLIST* entry, SLPOOL* pool, RSKCUBE* cube, const char* c) {
  int at = slsrchn(entry, "DATES", -1);
  SLIST* dates = nullptr;
  if (at <= 0 || rsoitml(entry, at, pool, &dates, c) != 0 || !dates) return 0;
  int count = slnitm(dates);
  if (count <= 0) return 0;
  std::size_t size = sizeof(double) * static_cast<std::size_t>(count);
  QORPOOL* memory = con->env_pool;
  cube->dates = memory ? static_cast<double*>(memory->allocate(memory, size, kPoolCleared))
                       : nullptr;
  if (!cube->dates) {
    xpmlog(598, 2797, static_cast<long>(size), "open_cube_file()");
    return 1;
  }
  for (int k = 1; k <= count; ++k) {
    SLITEM item{};
    cube->dates[k - 1] = slitem(dates, k, &item) == 0 && item.type == kSlNumber ? item.number
                                                                                : missing_value();
  }
  cube->date_count = count;
  return 0;
}

int read_cubes(RSKCON* con, RSKOUT* output, const SLIST* cubes, SLPOOL* pool, const char* c) {
  int count = slnitm(cubes);
  if (count <= 0) return 0;
  std::size_t size = sizeof(RSKCUBE) * static_cast<std::size_t>(count);
  QORPOOL* memory = con->env_pool;
  auto* array = memory ? static_cast<RSKCUBE*>(memory->allocate(memory, size, kPoolCleared))
                       : nullptr;
  if (!array) {
    xpmlog(598, 2797, static_cast<long>(size), "open_cube_file()");
    return 1;
  }
  output->cubes = array;
  output->cube_count = count;
  for (int i = 1; i <= count; ++i) {
    RSKCUBE& cube = array[i - 1];
    char name[kCubeNameMax + 1];
    int length = slitmn(cubes, i, name, sizeof name);
    set_field(&cube.name, name, length < 0 ? 0 : length);
    SLIST* entry = nullptr;
    if (rsoitml(cubes, i, pool, &entry, c) != 0) return 1;
    cube_text(entry, "KIND", &cube.kind);
    cube_text(entry, "PROPERTIES", &cube.properties);
    cube_text(entry, "URL", &cube.url);
    cube_text(entry, "VARIABLE", &cube.variable);
    cube.date = optional_number(entry, "DATE");
    if (read_cube_dates(con, entry, pool, &cube, c) != 0) return 1;
  }
  return 0;
}

// An optional text item set as a name, one blank when absent.
void optional_name(RSKCON* con, const SLIST* list, const char* item, RSKNAME* name) {
  SLITEM value{};
  int at = slsrchn(list, item, -1);
  if (at > 0 && slitem(list, at, &value) == 0 && value.type == kSlChar)
    rskname(con, name, value.text, value.text_len);
  else
    rskname(con, name, " ", 1);
}

// The directory paths compared, ignoring one trailing '/' on either.
bool same_directory(const char* a, int la, const char* b, int lb) {
  if (la > 0 && a[la - 1] == '/') --la;
  if (lb > 0 && b[lb - 1] == '/') --lb;
  return la == lb && std::memcmp(a, b, la) == 0;
}

bool blank(const char* field, int room) { return trimmed_length(field, room) == 0; }

}  // namespace

int rssoutg(RSKCON*, RSKOUT* output, SLIST* list, SLPOOL* pool, const char* caller) {
  const char* c = caller ? caller : "";
  if (rsoinsc(list, "OUTPUT", -1, "OBJTYPE", -1, c) || put_name(list, output->name, "NAME", c) ||
      put_name(list, output->project, "PROJECT", c) ||
      put_name(list, output->run_name, "RUNNAME", c) ||
      rsoinsd(list, output->run_time, "RUNTIME", -1, c) ||
      put_name(list, output->destination, "DESTINPATH", c))
    return 1;
  // An insertion into a list it holds cannot fail.
  (void)put_name(list, output->path, "PATH", c);
  (void)rsoinsc(list, output->libref, trimmed_length(output->libref, 8), "LIBNAME", -1, c);
  SLIST* datasets = new_named_sublist(list, pool, "DATASET", c);
  SLIST* cubes = datasets ? new_named_sublist(list, pool, "HCUB", c) : nullptr;
  if (!cubes) return 1;
  for (RSKOUTFILE* f = output->files_head; f; f = f->link)
    // An insertion into a list it holds cannot fail.
    (void)rsoinsc(f->form ? cubes : datasets, f->label.text, f->label.length, f->member.text,
                  f->member.length, c);
  if (output->cube_count <= 0) return 0;
  SLIST* all = nullptr;
  if (!slnewl(pool, 0, &all)) {
    xpmlog(598, 113, static_cast<int>(std::strlen(c)), c);
    return 1;
  }
  for (int i = 0; i < output->cube_count; ++i) {
    const RSKCUBE& cube = output->cubes[i];
    SLIST* entry = nullptr;
    if (!slnewl(pool, 0, &entry)) {
      xpmlog(598, 113, static_cast<int>(std::strlen(c)), c);
      sldel(all, kSlWithSublists);
      return 1;
    }
    put_field(entry, cube.kind, "KIND", c);
    put_field(entry, cube.properties, "PROPERTIES", c);
    put_field(entry, cube.url, "URL", c);
    put_field(entry, cube.variable, "VARIABLE", c);
    // An insertion into a list it holds cannot fail.
    (void)rsoinsd(entry, cube.date, "DATE", -1, c);
    if (cube.date_count > 0) {
      SLIST* dates = new_named_sublist(entry, pool, "DATES", c);
      if (!dates) {
        sldel(all, kSlWithSublists);
        sldel(entry, kSlWithSublists);
        return 1;
      }
      // An insertion into a list it holds cannot fail.
      for (int k = 0; k < cube.date_count; ++k) (void)rsoinsd(dates, cube.dates[k], "DATE", -1, c);
    }
    // An insertion into a list it holds cannot fail.
    (void)rsoinsl(all, slid(entry), cube.name.text, cube.name.length, c);
  }
  if (rsoinsl(list, slid(all), "CUBE", -1, c) != 0) {
    sldel(all, kSlWithSublists);
    return 1;
  }
  return 0;
}

int rssouts(RSKCON* con, SLIST* list, SLPOOL* pool, const char* caller, RSKOBJF** out,
            RSKOBJF* owner) {
  const char* c = caller ? caller : "";
  if (out) *out = nullptr;
  ListText name{}, destination{};
  SLIST* datasets = nullptr;
  SLIST* cube_files = nullptr;
  if (rsogetc(list, "NAME", -1, &name, c) || rsogetc(list, "DESTINPATH", -1, &destination, c) ||
      rsogetl(list, "DATASET", -1, &datasets, c) || rsogetl(list, "HCUB", -1, &cube_files, c))
    return 1;
  int cube_id = 0;
  SLIST* cubes = slgnl(list, "CUBE", -1, &cube_id) == 0 ? slistp(nullptr, cube_id) : nullptr;
  // Texts that do not fit are refused before the output is (re)defined.
  if (files_too_long(datasets, name) || files_too_long(cube_files, name) ||
      (cubes && cubes_too_long(cubes, name)))
    return 1;

  NameHead n = head_of(name.text, name.length), d = head_of(destination.text, destination.length);
  RSKOBJF* object = nullptr;
  if (rskoutd(con, &object, &n, nullptr, &d, 0, owner) != 0 || !object) return 1;
  auto* output = static_cast<RSKOUT*>(object->record);
  if (!output) return 1;
  if (out) *out = object;
  optional_name(con, list, "PROJECT", &output->project);
  optional_name(con, list, "RUNNAME", &output->run_name);
  std::memset(output->saved_libref, ' ', sizeof output->saved_libref);
  SLITEM libref{};
  int at = slsrchn(list, "LIBNAME", -1);
  if (at > 0 && slitem(list, at, &libref) == 0 && libref.type == kSlChar)
    std::memcpy(output->saved_libref, libref.text, libref.text_len < 8 ? libref.text_len : 8);
  output->run_time = optional_number(list, "RUNTIME");
  if (read_files(con, output, datasets, 0) || read_files(con, output, cube_files, 1)) return 1;
  if (cubes && read_cubes(con, output, cubes, pool, c)) return 1;
  return 0;
}

int rssoutl(RSKCON* con, RSKOBJF* object) {
  auto* output = object ? static_cast<RSKOUT*>(rssofiq(con, object, 0)) : nullptr;
  if (!output) return 1;
  if (!blank(output->libref, 8)) return 0;
  if (output->path.length == 0) return 1;  // no directory was found for the output
  RSKENV* env = object->env ? object->env : con->environment;
  const char* engine = env ? env->engine : nullptr;
  char libref[9] = {};
  bool newly = false;
  bool found = false;
  if (!blank(output->saved_libref, 8)) {
    std::memcpy(libref, output->saved_libref, 8);
    XHLINFO info{};
    if (xhlinf2(libref, &info) != 0) {
      if (xhlasn2(libref, output->path.text, output->path.length, engine) != 0) return 1;
      found = newly = true;
    } else if (same_directory(info.path, info.path_len, output->path.text, output->path.length)) {
      found = true;
    }
  }
  if (!found) {
    const char* path = nullptr;
    int path_length = 0, made = 0;
    if (zlibnm2(output->path.text, output->path.length, libref, &path, &path_length, &made,
                engine) != 0)
      return 1;
    newly = made != 0;
  }
  for (int i = 0; i < 8; ++i) output->libref[i] = libref[i] ? libref[i] : ' ';
  if (newly) (void)rskpths(con, output->libref);  // unrecorded: stays assigned, loses nothing
  return 0;
}

int rssoutv(RSKCON* con) {
  if (!con->current_catalogue) return 0;
  RSKTBL* table = catalogue_table(con, kCatOutputs);
  std::vector<RSKOBJF*> outputs;
  for (RSKSYM* s = table->buckets ? table->head : nullptr; s; s = s->list)
    if (s->value) outputs.push_back(static_cast<RSKOBJF*>(s->value));
  for (RSKOBJF* object : outputs) {
    auto* output = static_cast<RSKOUT*>(rssofiq(con, object, 0));
    if (!output) {
      NameHead name = head_of(object->name.text, object->name.length);
      rsksymf(con, table, &name);
      free_object(con, object);
      continue;
    }
    NameHead destination = head_of(output->destination.text, output->destination.length);
    if (rskoutv(con, output, object->env, &destination) != 0) {
      xpmlog(598, 1418, static_cast<int>(output->name.length), output->name.text);
      output->missing = 1;
      continue;
    }
    output->missing = 0;
    if (!con->outputs_registered || rssoutl(con, object) != 0) continue;
    if (rssrmbx(con, output->libref)) rssrmbr(con, output);
  }
  return 0;
}

bool output_in_work(const RSKCON* con, const RSKOUT* output) {
  const RSKPNAME& work = con->work_library_path;
  int n = work.length;
  if (n > 0 && work.text[n - 1] == '/') --n;
  if (n == 0 || output->path.length < n || std::memcmp(output->path.text, work.text, n) != 0)
    return false;
  // The WORK directory itself or a path below it, not a sibling that shares its prefix.
  return output->path.length == n || output->path.text[n] == '/';
}

int rssoutz(RSKCON* con) {
  if (!con->current_catalogue) return 0;
  RSKTBL* table = catalogue_table(con, kCatOutputs);
  for (RSKSYM* s = table->buckets ? table->head : nullptr; s; s = s->list) {
    auto* object = static_cast<RSKOBJF*>(s->value);
    auto* output = object ? static_cast<RSKOUT*>(object->record) : nullptr;
    if (output && output_in_work(con, output)) rssrmbd(con, output);
  }
  return 0;
}

}  // namespace qor
