// Portfolio file access. A file open for output writes its two members under fresh names
// beside the stored ones; once the information member is complete, the close renames the data
// member and then the information member into place, so a reader never meets a half-written
// file (and a pair from an interrupted rename is refused by its creation times).
#include "run/portfolio/portfolio_access.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "compiler/resolution.h"
#include "credit/partitions.h"
#include "engine/code_tables.h"
#include "engine/context_blocks.h"
#include "engine/currencies.h"
#include "engine/file_naming.h"
#include "engine/filters.h"
#include "engine/instrument_types.h"
#include "engine/lag_values.h"
#include "engine/portfolio_objects.h"
#include "engine/position_filters.h"
#include "engine/rskcon.h"
#include "engine/run_context_startup.h"
#include "engine/run_routines.h"
#include "engine/search_path.h"
#include "engine/value_nodes.h"
#include "engine/variables.h"
#include "envstore/env_files.h"
#include "envstore/env_save.h"
#include "envstore/env_transfer.h"
#include "envstore/object_catalog.h"
#include "host/dates.h"
#include "host/formats.h"
#include "host/generic.h"
#include "host/library.h"
#include "host/log.h"
#include "host/missing.h"
#include "host/pool.h"
#include "records/env_record.h"
#include "records/object_record.h"
#include "records/properties.h"
#include "records/run_structures.h"
#include "run/portfolio/portfolio_file.h"
#include "run/portfolio/read_statement.h"
#include "run/pricing/instrument_dependencies.h"
#include "support/hash_table.h"
#include "support/value_sets.h"
#include "working/working_memory.h"

namespace qor {

// One variable's level set while writing.
struct LevelSet {
  RSKVAR* var;
  ZVALSET* set;
  int width;
};

// One identifier of the duplicate table: its three hashes and where the identifier itself lies
// in the table's text (compared when the hashes agree).
struct DuplicateEntry {
  std::int32_t next;
  std::uint32_t hash[3];
  std::uint32_t at, length;
};

struct PortfolioWriter {
  QORPOOL* pool;  // the level sets' pool when the run has no working pool
  bool own_pool;
  std::vector<LevelSet> levels;
  std::unordered_map<const RSKVAR*, int> level_of;
  std::vector<std::int32_t> buckets;
  std::vector<DuplicateEntry> entries;
  std::string duplicate_ids;  // the identifiers of the entries, one after another
  std::int32_t duplicates = 0;
  std::unordered_map<const RSKCLS*, TypeLayout> layouts;  // the types written, with layouts
  PFHEADER header{};
  char data_member[32];  // the new members' names
  int data_length = 0;
  char info_member[32];
  int info_length = 0;
  bool info_written = false;
};

struct ReadLevels {
  RSKVAR* var;
  std::int32_t count, size;
  std::string values;
};
struct PortfolioLevels {
  std::vector<ReadLevels> arrays;
};

namespace {

// The variables point at the level arrays of the file being read (the dependency resolution
// reads them there) while the handle keeps them; forget clears those pointers.
void publish_levels(PortfolioLevels* read, bool forget) {
  if (!read) return;
  for (ReadLevels& l : read->arrays) {
    l.var->levels = forget ? nullptr : reinterpret_cast<unsigned char*>(l.values.data());
    l.var->level_count = forget ? 0 : l.count;
    l.var->level_size = forget ? 0 : l.size;
  }
}

// Drops the level arrays a handle keeps.
void drop_levels(PortfolioLevels** read) {
  publish_levels(*read, true);
  delete *read;
  *read = nullptr;
}

}  // namespace

namespace {

constexpr char kMemberType[] = "PUTILITY";
constexpr int kDuplicateReports = 20;
constexpr int kPositionReports = 40;

// ---- Variables and their values ----

bool has_room(const RSKVAR* v) {
  return v->kind != kKindReference && v->role != kRoleInstValue && v->role != kRoleComputed;
}

int text_width(const RSKVAR* v) { return v->value_length > 0 ? v->value_length : v->storage_size; }

RSKVAR* sys(RSKCON* con, SystemVariable slot) { return con->system_vars[slot]; }

double number_of(const RSKVAR* v) {
  if (!v || !v->value) return missing_value();
  double d;
  std::memcpy(&d, v->value, sizeof d);
  return d;
}

void set_number(RSKVAR* v, double d) {
  if (v && v->value) std::memcpy(v->value, &d, sizeof d);
}

// The text of a character variable without trailing blanks.
std::string text_of(const RSKVAR* v) {
  if (!v || !v->value) return {};
  const char* p = static_cast<const char*>(v->value);
  return std::string(p, static_cast<std::size_t>(text_length(p, text_width(v))));
}

// The declared-length text, blanks included, where the variable holds it.
std::string_view full_text_view(const RSKVAR* v) {
  if (!v || !v->value) return {};
  return {static_cast<const char*>(v->value), static_cast<std::size_t>(text_width(v))};
}

// The declared-length text, blanks included.
std::string full_text_of(const RSKVAR* v) {
  if (!v || !v->value) return {};
  return std::string(static_cast<const char*>(v->value), static_cast<std::size_t>(text_width(v)));
}

void set_text(RSKVAR* v, const char* text, int length) {
  if (!v || !v->value) return;
  int width = text_width(v);
  auto* p = static_cast<char*>(v->value);
  std::memset(p, ' ', static_cast<std::size_t>(width));
  std::memcpy(p, text, static_cast<std::size_t>(std::clamp(length, 0, width)));
}

// Calls f(variable, offset) for each variable of the type with a place in the instruments
// buffer, at the offsets the type's layout gives.
template <class F>
void for_each_placed(RSKCLS* type, F f) {
  int end = 0;
  for (VariableListNode* n = type->members_head; n; n = n->next) {
    RSKVAR* v = n->var;
    if (!v) continue;
    bool room = has_room(v);
    int at = rskalgn(end, &v->storage_type);
    end = at + (room ? v->storage_size : 0);
    if (room) f(v, at);
  }
}

bool packed_storage(const RSKVAR* v) {
  return v->storage_type.code == kStoreQuadratic || v->storage_type.code == kStoreCashFlows;
}

void internal_error(RSKCON* con) {
  if (con && con->exec) ++con->exec->internal_errors;
}

std::string name_text(const NameHead& n) {
  return n.text ? std::string(n.text, n.length) : std::string();
}

RSKTDF* object_file(RSKCON* con, RSKOBJF* entry, int request) {
  return entry ? static_cast<RSKTDF*>(rssofiq(con, entry, request)) : nullptr;
}

// ---- Directories and members ----

// A libref without its padding (blanks, or the NULs of a record never assigned one).
std::string trimmed_libref(const char* libref) {
  std::string s(libref, 8);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

std::string libref_directory(const char* libref) {
  const char* path = nullptr;
  int length = 0;
  std::string ref = trimmed_libref(libref);
  if (ref.empty() || zlib2ph(ref.c_str(), &path, &length) != 0 || !path) return {};
  return std::string(path, static_cast<std::size_t>(length));
}

std::string member_file(const std::string& directory, const char* member, int length) {
  char path[kPathRoom];
  int n = 0;
  if (directory.empty() ||
      zxname(path, sizeof path, &n, member, length, kMemberType, directory.data(),
             static_cast<int>(directory.size())) != 0)
    return {};
  return std::string(path, static_cast<std::size_t>(n));
}

PfMemberContext member_context(const RSKTRA* h, bool data) {
  PfMemberContext ctx;
  const RSKTDF* f = h->file;
  ctx.object = std::string(f->name.text, f->name.length);
  if (data) ctx.member.assign(f->file_name, static_cast<std::size_t>(f->file_length));
  else ctx.member.assign(f->info_name, static_cast<std::size_t>(f->info_length));
  ctx.path = member_file(libref_directory(h->libref), ctx.member.data(),
                         static_cast<int>(ctx.member.size()));
  return ctx;
}

// Assigns a library reference to a directory and records a new one with the run context.
bool assign_libref(RSKCON* con, const char* directory, int length, char libref[8]) {
  const char* path = nullptr;
  int path_length = 0, newly = 0;
  char ref[9] = {};
  if (zlibnam(directory, length, ref, &path, &path_length, &newly, nullptr) != 0) return false;
  std::memset(libref, ' ', 8);
  std::memcpy(libref, ref, std::min<std::size_t>(8, std::strlen(ref)));
  if (newly) rskpths(con, ref);
  return true;
}

bool environment_libref(RSKCON* con, RSKENV* env, char libref[8]) {
  if (!env || env->output_path.length == 0) return false;
  if (trimmed_libref(env->output_libref).empty() &&
      !assign_libref(con, env->output_path.text, env->output_path.length, env->output_libref))
    return false;
  std::memcpy(libref, env->output_libref, 8);
  return true;
}

// Makes the directory of a file written when it does not exist yet; 0, or 1 after 598/1744.
int make_file_dir(const RSKPNAME& path, const RSKTDF* f) {
  if (zfexist(path.text, path.length) == 0) return 0;
  int rc = zmkdir(path.text, path.length);
  if (rc == 0) return 0;
  xpmlog(598, 1744, path.length, path.text, f->name.length, f->name.text, rc);
  return 1;
}

int prepare_dir_write(RSKCON* con, RSKTRA* h, RSKENV* env) {
  RSKTDF* f = h->file;
  if (f->path.length > 0) {
    if (make_file_dir(f->path, f) != 0) return 1;
    return assign_libref(con, f->path.text, f->path.length, h->libref) ? 0 : 1;
  }
  // A new environment's output directory is made by the first file written there.
  if (env && env->output_path.length > 0 && make_file_dir(env->output_path, f) != 0) return 1;
  return environment_libref(con, env, h->libref) ? 0 : 1;
}

bool members_in(const RSKTDF* f, const char* libref) {
  std::string ref = trimmed_libref(libref);
  return !ref.empty() && zdfxst(ref.c_str(), f->file_name, f->file_length, kMemberType) == 0 &&
         zdfxst(ref.c_str(), f->info_name, f->info_length, kMemberType) == 0;
}

int prepare_dir_read(RSKCON* con, RSKTRA* h, RSKENV* env) {
  RSKTDF* f = h->file;
  if (f->path.length > 0) {
    if (assign_libref(con, f->path.text, f->path.length, h->libref) && members_in(f, h->libref))
      return 0;
    xpmlog(598, 1754, f->name.length, f->name.text, f->path.length, f->path.text);
  }
  // An environment whose output directory does not exist yet (an unsaved work copy that has
  // written nothing) holds no members: it is passed over without assigning a library, so a
  // read that finds its file further on logs no error.
  auto found_in = [&](RSKENV* e) {
    return e && e->output_path.length > 0 &&
           zfexist(e->output_path.text, e->output_path.length) == 0 &&
           environment_libref(con, e, h->libref) && members_in(f, h->libref);
  };
  if (found_in(env)) return 0;
  if (env && env == con->environment && found_in(con->second_environment)) return 0;
  xpmlog(598, 1755, f->name.length, f->name.text);
  std::memset(h->libref, ' ', 8);
  return 1;
}

int open_member(RSKTRA* h, const char* member, int length, int mode, XCFILE** out) {
  XCREQ request{};
  std::memcpy(request.libref, h->libref, 8);
  request.member = member;
  request.member_len = length;
  std::memcpy(request.member_type, kMemberType, 8);
  request.mode = mode | 0x2000000;
  int rc = xcopen(&request, out);
  if (rc != 0) {
    xprrlog(rc);
    *out = nullptr;
    return 1;
  }
  return 0;
}

int write_bytes(XCFILE* f, const void* bytes, std::size_t n) {
  if (n == 0) return 0;
  int rc = xcwrite(f, bytes, static_cast<long>(n));
  if (rc != 0) xprrlog(rc);
  return rc;
}

// Reads exactly n bytes: 0; kHostEnd when nothing was left; 1 for a short read; else the
// host's code (explained).
int read_bytes(XCFILE* f, void* bytes, std::size_t n) {
  if (n == 0) return 0;
  long got = 0;
  int rc = xcread(f, bytes, static_cast<long>(n), &got);
  if (rc == kHostEnd && got == 0) return kHostEnd;
  if (rc != 0 && rc != kHostEnd) {
    xprrlog(rc);
    return rc;
  }
  return static_cast<std::size_t>(got) == n ? 0 : 1;
}

// ---- The instrument types as the environment has them now ----

PfTypeLookup type_lookup(RSKCON* con) {
  return [con](const std::string& name, PfTypeInfo* info) {
    NameHead head{0, static_cast<std::uint16_t>(name.size()), const_cast<char*>(name.data())};
    RSKCLS* type = rskcls(con, &head);
    if (!type) return false;
    TypeLayout layout{};
    if (get_class_size(con, type, &layout) != 0) return false;
    info->size = layout.size;
    info->checksum = layout.checksum;
    return true;
  };
}

RSKCLS* find_type(RSKCON* con, const PfName& name) {
  NameHead head{0, static_cast<std::uint16_t>(name.length), const_cast<char*>(name.text)};
  return rskcls(con, &head);
}

// ---- Level sets ----

bool keeps_levels(const RSKVAR* v) {
  if (v->kind == kKindReference) return true;
  if (v->kind != kKindSystem && v->kind != kKindInstrument) return false;
  int storage = v->storage_type.code;
  return has_attr(v, kAttrClass) || v->data_type == kTypeInterval ||
         v->data_type == kTypeCurcode || v->role == kRoleClass || storage == kStoreCurString ||
         storage == kStoreQuadratic || storage == kStoreCashFlows;
}

int level_width(const RSKVAR* v, int* type) {
  *type = kZvCharacter;
  if (v->kind == kKindReference) return 32;
  switch (v->storage_type.code) {
    case kStoreDouble:
      *type = kZvNumeric;
      return 16;
    case kStoreChar:
      return std::max(1, text_width(v));
    case kStoreCurString:
    case kStoreCashFlows:
      return 3;
    case kStoreQuadratic:
      return 32;
    default:
      return 0;
  }
}

int init_var_levels(RSKCON* con, RSKTRA* h) {
  PortfolioWriter* w = h->writer;
  h->levels = 0;
  for (RSKVAR* v = con->variables_head; v; v = v->next) {
    if (!keeps_levels(v)) continue;
    int type = 0;
    int width = level_width(v, &type);
    if (width <= 0) continue;
    ZVALSET* set = nullptr;
    if (zvinit(&set, w->pool, type, width, type == kZvNumeric ? kZvDefaultFormat : 0) != 0) {
      xpmlog(598, 500);
      con->out_of_memory = 1;
      return 1;
    }
    w->level_of[v] = static_cast<int>(w->levels.size());
    w->levels.push_back({v, set, width});
    ++h->levels;
  }
  return 0;
}

LevelSet* level_set(PortfolioWriter* w, const RSKVAR* v) {
  auto it = w->level_of.find(v);
  return it == w->level_of.end() ? nullptr : &w->levels[static_cast<std::size_t>(it->second)];
}

void add_text_level(LevelSet* s, const char* text, int length) {
  std::string value(static_cast<std::size_t>(s->width), ' ');
  std::memcpy(value.data(), text, static_cast<std::size_t>(std::clamp(length, 0, s->width)));
  zvadd(s->set, value.data());
}

// The factor count of the current quadratic value and the count of the current cash flows
// (0 without their buffers).
std::int32_t quad_count(const RSKEXEC* x) {
  std::int32_t n = 0;
  if (x && x->dg_copies[0]) std::memcpy(&n, x->dg_copies[0], 4);
  return x ? std::clamp(n, 0, x->dg_factors) : 0;
}
std::int32_t cash_count(const RSKEXEC* x) {
  std::int32_t n = 0;
  if (x && x->cf_copies[0]) std::memcpy(&n, x->cf_copies[0], 4);
  return x ? std::clamp(n, 0, x->cf_count) : 0;
}

// The factor names of the current quadratic value; an unknown name is reported.
void collect_quad_value(RSKCON* con, RSKTRA* h, LevelSet* s, RSKCLS* type, const std::string& id) {
  RSKEXEC* x = con->exec;
  if (!x || !x->dg_copies[0]) return;
  std::int32_t n = quad_count(x);
  DeltaGammaLayout d = delta_gamma_layout(n);
  for (std::int32_t i = 0; i < n; ++i) {
    const char* name = reinterpret_cast<const char*>(x->dg_copies[0] + d.entries + 40 * i);
    int length = 32;
    while (length > 0 && name[length - 1] == ' ') --length;
    NameHead head{0, static_cast<std::uint16_t>(length), const_cast<char*>(name)};
    if (!rskvar(con, &head) && family_occasion(&h->counters, kFamilyReferences))
      xpmlog(598, 1761, static_cast<int>(i + 1), type->name.length, type->name.text,
             static_cast<int>(id.size()), id.data(), length, name);
    add_text_level(s, name, 32);
  }
}

// The cash-flow currencies of the current instrument, upper-cased; an unknown one is
// reported.
void collect_cash_flows(RSKCON* con, RSKTRA* h, LevelSet* s, RSKCLS* type, const std::string& id) {
  RSKEXEC* x = con->exec;
  if (!x || !x->cf_copies[0]) return;
  std::int32_t n = cash_count(x);
  CashFlowLayout c = cash_flow_layout(n);
  for (std::int32_t i = 0; i < n; ++i) {
    char code[4] = {};
    std::memcpy(code, x->cf_copies[0] + c.currencies + 3 * i, 3);
    for (char& ch : code) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (!rskcur(con, code) && family_occasion(&h->counters, kFamilyCurrencies))
      xpmlog(598, 1762, 3, code, type->name.length, type->name.text, static_cast<int>(id.size()),
             id.data());
    add_text_level(s, code, 3);
  }
}

void collect_reference(LevelSet* s, RSKVAR* ref) {
  char key[kReferenceKeyMax + 1] = {};
  std::string first = full_text_of(ref->ref_var1);
  std::string second = full_text_of(ref->ref_var2);
  int length = reference_key(first.data(), static_cast<int>(first.size()),
                             ref->ref_var2 ? second.data() : nullptr,
                             static_cast<int>(second.size()), key);
  add_text_level(s, key, std::min(length, kReferenceKeyMax));
}

void collect_levels(RSKCON* con, RSKTRA* h, RSKCLS* type, const std::string& id) {
  PortfolioWriter* w = h->writer;
  for (VariableListNode* n = type->members_head; n; n = n->next) {
    RSKVAR* v = n->var;
    LevelSet* s = v ? level_set(w, v) : nullptr;
    if (!s || v->storage_type.code == kStoreRefString) continue;
    if (v->kind == kKindReference) {
      collect_reference(s, v);
    } else if (packed_storage(v)) {
      continue;  // below, by the type's flags
    } else if (v->storage_type.code == kStoreDouble) {
      double d = number_of(v);
      zvadd(s->set, &d);
    } else if (v->value) {
      add_text_level(s, static_cast<const char*>(v->value), text_width(v));
    }
  }
  // The packed parts' variables need not be members of the type; a set keeps a level once.
  LevelSet* quad = type->quadratic && sys(con, kSysQuadValue) ? level_set(w, sys(con, kSysQuadValue))
                                                              : nullptr;
  if (quad) collect_quad_value(con, h, quad, type, id);
  LevelSet* cash = type->cash_flows && sys(con, kSysCashFlows)
                       ? level_set(w, sys(con, kSysCashFlows))
                       : nullptr;
  if (cash) collect_cash_flows(con, h, cash, type, id);
  const SystemVariable named[3] = {kSysInstID, kSysInstType, kSysInstSource};
  for (SystemVariable slot : named) {
    RSKVAR* v = sys(con, slot);
    LevelSet* s = v ? level_set(w, v) : nullptr;
    if (s && v->value) add_text_level(s, static_cast<const char*>(v->value), text_width(v));
  }
}

// ---- Duplicate identifiers ----

void init_duplicates(PortfolioWriter* w) {
  w->buckets.assign(static_cast<std::size_t>(std::max(1, zhashsz(8000))), -1);
  w->entries.clear();
  w->duplicate_ids.clear();
  w->duplicates = 0;
}

// Twice the buckets, once the entries outnumber them: chains stay short however large the
// file (the order within a chain does not matter).
void grow_duplicate_buckets(PortfolioWriter* w) {
  w->buckets.assign(w->buckets.size() * 2 + 1, -1);
  const auto n = static_cast<std::uint32_t>(w->buckets.size());
  for (std::size_t e = 0; e < w->entries.size(); ++e) {
    DuplicateEntry& entry = w->entries[e];
    std::int32_t& head = w->buckets[entry.hash[0] % n];
    entry.next = head;
    head = static_cast<std::int32_t>(e);
  }
}

// Identifiers are compared at the variable's declared length: the same text without the
// blanks that pad it to that length.
void check_duplicates(RSKTRA* h, std::string_view id) {
  PortfolioWriter* w = h->writer;
  // The padding eight blanks at a time, then blank by blank.
  constexpr std::uint64_t kBlanks = 0x2020202020202020ULL;
  for (std::uint64_t word; id.size() >= 8; id.remove_suffix(8)) {
    std::memcpy(&word, id.data() + id.size() - 8, sizeof word);
    if (word != kBlanks) break;
  }
  while (!id.empty() && id.back() == ' ') id.remove_suffix(1);
  // Once the table is full, later instruments are not checked.
  if (w->entries.size() >= static_cast<std::size_t>(kPfDuplicateCapacity)) return;
  std::uint32_t hash[3] = {0, 0, 0};
  const std::uint32_t m[3] = {259, 261, 263};
  for (unsigned char c : id)
    for (int i = 0; i < 3; ++i) hash[i] = hash[i] * m[i] + c;
  std::size_t bucket = hash[0] % static_cast<std::uint32_t>(w->buckets.size());
  for (std::int32_t e = w->buckets[bucket]; e >= 0; e = w->entries[static_cast<std::size_t>(e)].next) {
    const DuplicateEntry& entry = w->entries[static_cast<std::size_t>(e)];
    // Equal hashes alone do not make a duplicate: the identifiers must agree too.
    if (std::equal(hash, hash + 3, entry.hash) &&
        std::string_view(w->duplicate_ids).substr(entry.at, entry.length) == id) {
      ++w->duplicates;
      if (w->duplicates <= kDuplicateReports)
        xpmlog(598, 1721, static_cast<int>(id.size()), id.data(),
               static_cast<long>(h->kept + 1), h->file->name.length, h->file->name.text);
      else if (w->duplicates == kDuplicateReports + 1)
        xpmlog(598, 1722, kDuplicateReports);
      return;
    }
  }
  DuplicateEntry entry{w->buckets[bucket], {hash[0], hash[1], hash[2]},
                       static_cast<std::uint32_t>(w->duplicate_ids.size()),
                       static_cast<std::uint32_t>(id.size())};
  w->duplicate_ids.append(id);
  w->entries.push_back(entry);
  w->buckets[bucket] = static_cast<std::int32_t>(w->entries.size() - 1);
  if (w->entries.size() > w->buckets.size()) grow_duplicate_buckets(w);
}

// ---- Position fields ----

void check_fields(RSKTRA* h, RSKCLS* type, const std::string& id, const std::string& source) {
  if (!type->short_position || !type->collateral) return;
  double s = number_of(type->short_position), c = number_of(type->collateral);
  if (is_missing(s) || is_missing(c) || s == 0 || c == 0) return;
  ++h->position_reports;
  if (h->position_reports <= kPositionReports)
    xpmlog(598, 1995, type->name.length, type->name.text, static_cast<int>(id.size()), id.data(),
           static_cast<int>(source.size()), source.data());
  else if (h->position_reports == kPositionReports + 1)
    xpmlog(598, 1996, kPositionReports);
}

// ---- Packed parts from and to the run's buffers ----

// The current quadratic value packed: the buffer's bytes with its working space zeroed.
std::string pack_quad(RSKCON* con) {
  RSKEXEC* x = con->exec;
  std::int32_t n = quad_count(x);
  DeltaGammaLayout d = delta_gamma_layout(n);
  std::string out(static_cast<std::size_t>(d.size), '\0');
  if (x && x->dg_copies[0]) std::memcpy(out.data(), x->dg_copies[0], out.size());
  std::memcpy(out.data(), &n, 4);
  for (std::int32_t i = 0; i < n; ++i) std::memset(out.data() + d.entries + 40 * i + 32, 0, 8);
  std::memset(out.data() + d.work, 0, static_cast<std::size_t>(d.size - d.work));
  return out;
}

std::string pack_cash(RSKCON* con) {
  RSKEXEC* x = con->exec;
  PfCashflows c;
  std::int32_t n = cash_count(x);
  // The sections lie where the storage's capacity puts them.
  CashFlowLayout l = cash_flow_layout(x ? x->cf_count : n);
  for (std::int32_t i = 0; i < n; ++i) {
    const unsigned char* b = x->cf_copies[0];
    c.currencies.emplace_back(reinterpret_cast<const char*>(b + l.currencies + 3 * i), 3);
    double date, amount;
    std::memcpy(&date, b + l.dates + 8 * i, 8);
    std::memcpy(&amount, b + l.amounts + 8 * i, 8);
    c.dates.push_back(date);
    c.amounts.push_back(amount);
  }
  return pf_pack_cashflows(c);
}

int unpack_quad(RSKCON* con, const std::string& bytes) {
  RSKEXEC* x = con->exec;
  std::int32_t n = 0;
  if (bytes.size() < 4) return 1;
  std::memcpy(&n, bytes.data(), 4);
  if (n < 0 || pf_quadratic_size(n) != bytes.size()) return 1;
  if (!x) return 0;
  if (rskmedg(con, sys(con, kSysQuadValue), n, x->dg_copies[0] ? 1 : 0) != 0) return 1;
  std::memcpy(x->dg_copies[0], bytes.data(), bytes.size());
  return 0;
}

int unpack_cash(RSKCON* con, const std::string& bytes) {
  RSKEXEC* x = con->exec;
  PfCashflows c;
  if (!pf_unpack_cashflows(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &c))
    return 1;
  if (!x) return 0;
  auto n = static_cast<std::int32_t>(c.dates.size());
  if (rskmecf(con, sys(con, kSysCashFlows), n, x->cf_copies[0] ? 1 : 0) != 0) return 1;
  CashFlowLayout l = cash_flow_layout(n);
  unsigned char* b = x->cf_copies[0];
  std::memcpy(b, &n, 4);
  for (std::int32_t i = 0; i < n; ++i) {
    std::memcpy(b + l.currencies + 3 * i, c.currencies[static_cast<std::size_t>(i)].data(), 3);
    std::memcpy(b + l.dates + 8 * i, &c.dates[static_cast<std::size_t>(i)], 8);
    std::memcpy(b + l.amounts + 8 * i, &c.amounts[static_cast<std::size_t>(i)], 8);
  }
  x->cf_count = std::max(x->cf_count, n);
  return 0;
}

// ---- Resetting the instrument variables ----

// Copies the initial values over the current ones, keeping InstNumber and InstTotal.
void reset_current(RSKCON* con) {
  RSKEXEC* x = con->exec;
  if (!x || !x->instvar_current || !x->instvar_initial || x->instvar_size <= 0) return;
  double number = number_of(sys(con, kSysInstNumber));
  double total = number_of(sys(con, kSysInstTotal));
  std::memcpy(x->instvar_current, x->instvar_initial, static_cast<std::size_t>(x->instvar_size));
  set_number(sys(con, kSysInstNumber), number);
  set_number(sys(con, kSysInstTotal), total);
}

void set_defaults(RSKCON* con, RSKCLS* type, int depth) {
  if (!type || depth > 64) return;
  set_defaults(con, type->base, depth + 1);
  for (RSKVAL* v = type->defaults_head; v; v = v->link) rskvalx(con, v);
}

// ---- The writer's new members ----

// The new members are named after the writing process ("_PFNEW<pid>_<counter><kind>"), so
// that those a killed writer left behind can be told from those a live one is writing.
void temp_member_name(char* out, int* length, char kind) {
  static std::atomic<unsigned> counter{0};
  auto pid = static_cast<unsigned>(::getpid());
  char text[40];
  int n = xpsstr(text, sizeof text, "_PFNEW%X_%X%c", pid, counter.fetch_add(1), kind);
  n = std::min(n, 32);
  std::memset(out, ' ', 32);
  std::memcpy(out, text, static_cast<std::size_t>(n));
  *length = n;
}

// Removes the new members in a directory whose writing process is gone, as the temporary
// members of data sets are.
void remove_orphaned_members(const std::string& directory) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.rfind(kNewMemberPrefix, 0) != 0) continue;
    char* stop = nullptr;
    unsigned long pid = std::strtoul(name.c_str() + 6, &stop, 16);
    if (pid == 0 || !stop || *stop != '_') continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    std::error_code ignored;
    fs::remove(it->path(), ignored);
  }
}

void discard_new_members(RSKTRA* h) {
  PortfolioWriter* w = h->writer;
  std::string dir = libref_directory(h->libref);
  for (int i = 0; i < 2; ++i) {
    std::string path = i == 0 ? member_file(dir, w->data_member, w->data_length)
                              : member_file(dir, w->info_member, w->info_length);
    if (!path.empty() && zfexist(path.data(), static_cast<int>(path.size())) == 0)
      zfildel(path.data(), static_cast<int>(path.size()));
  }
}

// Puts the two new members in place together: an intent record beside the data member names
// both, so that a writer killed between the two renames leaves a pair that the next reader or
// writer completes, never new data beside old information. 0 or 1.
// With catalog given, the pair goes in place together with env's catalog: the object that
// names the new members is written into a staged copy of the catalog (by catalog), and the
// record beside the catalog names the pair and that copy, which is put in place last. A READ
// stopped anywhere then leaves the object and the members of the same writing.
int commit_new_members(RSKCON* con, RSKTRA* h, RSKENV* env = nullptr,
                       const std::function<int(RSKENV* staged)>& catalog = {}) {
  PortfolioWriter* w = h->writer;
  const RSKTDF* f = h->file;
  std::string dir = libref_directory(h->libref);
  std::string from[2] = {member_file(dir, w->data_member, w->data_length),
                         member_file(dir, w->info_member, w->info_length)};
  std::string to[2] = {member_file(dir, f->file_name, f->file_length),
                       member_file(dir, f->info_name, f->info_length)};
  bool ok = !from[0].empty() && !from[1].empty() && !to[0].empty() && !to[1].empty();
  if (ok && catalog) {
    // The catalog is replaced whole: the environment's lock keeps a save of another process
    // (which writes into the catalog in place when there is no work copy) from meeting it.
    // Taken before the portfolio lock, in the order every save takes the two.
    EnvLock env_lock(directory_of(env), catalog_name(env));
    PortfolioLock alone(dir, true);
    StagedSave together(con, directory_of(env), kNewMemberPrefix);
    together.written(from[1], to[1], false);
    together.written(from[0], to[0], false);
    RSKENV staged{};
    staged_catalog_record(env, &staged);
    ok = together.file(env->file, env->file, false, true, staged_catalog_file(env)) &&
         catalog(&staged) == 0 && together.commit();
  } else if (ok) {
    PortfolioLock alone(dir, true);
    StagedSave pair(con, dir, kNewMemberPrefix);
    pair.written(from[1], to[1], false);
    pair.written(from[0], to[0], true);
    ok = pair.commit();
  }
  if (!ok) xpmlog(598, 1748, "portfolio", f->name.length, f->name.text);
  return ok ? 0 : 1;
}

// Completes the pair of a writer that was killed after its intent record: 0, or nonzero when
// the record is damaged or cannot be carried out (598/3224 or 598/3225); the pair is then not
// read or written.
int finish_members(RSKCON* con, RSKTRA* h) {
  const RSKTDF* f = h->file;
  std::string dir = libref_directory(h->libref);
  std::string data = member_file(dir, f->file_name, f->file_length);
  RecoveryScope scope;
  scope.staged_prefix = kNewMemberPrefix;
  return data.empty() ? 0 : finish_save(con, data, dir, scope);
}

void free_writer(RSKTRA* h) {
  PortfolioWriter* w = h->writer;
  if (!w) return;
  for (LevelSet& s : w->levels) zvterm(s.set);
  if (w->own_pool && w->pool) xmpoold(w->pool);
  delete w;
  h->writer = nullptr;
}

// ---- Opening ----

int open_output(RSKCON* con, RSKTRA* h) {
  RSKTDF* f = h->file;
  auto* w = new (std::nothrow) PortfolioWriter();
  if (!w) {
    xpmlog(598, 500);
    con->out_of_memory = 1;
    return 1;
  }
  h->writer = w;
  w->pool = con->project_pool;
  if (!w->pool) {
    w->pool = xmpoolc(16384, 16384, 2);
    w->own_pool = true;
  }
  PFHEADER& header = w->header;
  header.checksum = get_checksum_v300();
  std::memcpy(header.version, kPfVersion, 8);
  pf_set_name(&header.name, f->name.text, f->name.length);
  header.kind = 'T';
  header.created = header.modified = wzdttme();
  pf_set_name(&header.source, f->source_name.text, f->source_name.length);
  if (finish_members(con, h) != 0) return 1;
  remove_orphaned_members(libref_directory(h->libref));
  temp_member_name(w->data_member, &w->data_length, 'T');
  temp_member_name(w->info_member, &w->info_length, 'I');
  unsigned char bytes[kPfHeaderSize];
  pf_write_header(header, bytes);
  if (open_member(h, w->data_member, w->data_length, kXcOutput, &h->data) != 0) return 1;
  if (write_bytes(h->data, bytes, sizeof bytes) != 0) return 1;
  if (open_member(h, w->info_member, w->info_length, kXcOutput, &h->info) != 0) return 1;
  if (init_var_levels(con, h) != 0) return 1;
  init_duplicates(w);
  h->instruments = 0;
  h->types = 0;
  f->store_flat = h->full;
  return 0;
}

int read_header(RSKTRA* h, XCFILE* f, bool data, PFHEADER* header) {
  unsigned char bytes[kPfHeaderSize];
  PfMemberContext ctx = member_context(h, data);
  if (read_bytes(f, bytes, sizeof bytes) != 0) {
    xpmlog(598, 1783, ctx.object.c_str(), path_text(ctx.path).c_str(), 0L);
    return 2;
  }
  return pf_check_header(bytes, h->old_names != 0, ctx, header) ? 2 : 0;
}

int open_input(RSKCON* con, RSKTRA* h) {
  RSKTDF* f = h->file;
  if (finish_members(con, h) != 0) return 1;
  if (open_member(h, f->file_name, f->file_length, kXcInput, &h->data) != 0) return 1;
  if (open_member(h, f->info_name, f->info_length, kXcInput, &h->info) != 0) return 1;
  PFHEADER data{}, info{};
  if (int rc = read_header(h, h->data, true, &data)) return rc;
  if (int rc = read_header(h, h->info, false, &info)) return rc;
  if (pf_check_pair(data, info, member_context(h, true)) != 0) return 2;
  f->instruments = info.instruments;
  f->types = info.types;
  f->created = info.created;
  f->levels = info.levels;
  f->type_length = info.type_length;
  f->id_length = info.id_length;
  f->source_length = info.source_length;
  h->instruments = info.instruments;
  h->types = info.types;
  h->levels = info.levels;
  set_number(sys(con, kSysInstTotal), info.instruments);
  // The information member is read from its start by rsktrir.
  xcpoint(h->info, 0);
  return 0;
}

void close_members(RSKTRA* h) {
  if (h->data) xcclose(h->data);
  if (h->info) xcclose(h->info);
  h->data = h->info = nullptr;
}

// ---- Reading ----

// Reads a part of length bytes that follows a record. The part grows as its bytes arrive, so
// a damaged length meets the end of the member instead of a huge allocation.
int read_part(RSKCON* con, RSKTRA* h, std::int32_t length, std::string* out) {
  out->clear();
  if (length < 0) length = 0;
  constexpr std::size_t kChunk = 65536;
  int rc = 0;
  while (rc == 0 && out->size() < static_cast<std::size_t>(length)) {
    std::size_t at = out->size();
    std::size_t n = std::min(kChunk, static_cast<std::size_t>(length) - at);
    out->resize(at + n);
    rc = read_bytes(h->data, out->data() + at, n);
  }
  if (rc == 0) return 0;
  if (rc == kHostEnd || rc == 1) {
    internal_error(con);
    xebug("rsktra1: unexpected end of file.");
    h->end = 1;
    return kPfEnd;
  }
  h->end = 1;
  return 2;
}

int read_transaction(RSKCON* con, RSKTRA* h, RSKCLS** out) {
  h->partition = -1;
  PFRECORD record{};
  RSKCLS* type = nullptr;
  if (!h->flat) {
    unsigned char bytes[kPfRecordSize];
    int rc = read_bytes(h->data, bytes, sizeof bytes);
    if (rc == kHostEnd) {
      if (h->file->store_flat) return kPfEnd;
      h->flat = 1;
    } else if (rc == 1) {
      internal_error(con);
      xebug("rsktra1: unexpected end of file.");
      h->end = 1;
      return kPfEnd;
    } else if (rc != 0) {
      h->end = 1;
      return 2;
    } else {
      pf_read_record(bytes, h->old_names != 0, &record);
      // The member's file is worked out only for a message, not for every record.
      PfContextSource context([h] { return member_context(h, true); });
      if (record.type != kPfInstrument ||
          pf_check_record(record, true, static_cast<long>(h->presented + 1), type_lookup(con),
                          context) != 0) {
        if (record.type != kPfInstrument) {
          PfMemberContext ctx = context();
          xpmlog(598, 1777, static_cast<long>(h->presented + 1), ctx.object.c_str(),
                 path_text(ctx.path).c_str());
        }
        h->end = 1;
        return 2;
      }
      type = find_type(con, record.name);
      h->partition = read_bucket_dataset2(con, record.id, record.id_length);
    }
  }
  if (h->flat) {
    // A simple position read again from the portfolio source's data sets.
    int rc = rskread_flat_position(con, h, &type);
    if (rc != 0) return rc;
    std::string flat_id = full_text_of(sys(con, kSysInstID));
    h->partition = read_bucket_dataset1(con, flat_id.data(), static_cast<int>(flat_id.size()));
    h->presented += 1;
    set_number(sys(con, kSysInstNumber), number_of(sys(con, kSysInstNumber)) + 1);
    *out = type;
    return 0;
  }
  if (!type) return kPfEnd;
  reset_current(con);
  std::string data, quad, cash;
  if (int rc = read_part(con, h, record.length, &data)) return rc;
  if (int rc = read_part(con, h, record.quad_length, &quad)) return rc;
  if (int rc = read_part(con, h, record.cash_length, &cash)) return rc;
  set_text(sys(con, kSysInstType), record.name.text, record.name.length);
  set_text(sys(con, kSysInstID), record.id, record.id_length);
  set_text(sys(con, kSysInstSource), record.source.text, record.source.length);
  for_each_placed(type, [&](RSKVAR* v, int at) {
    if (v->value && !packed_storage(v) && at + v->storage_size <= record.length)
      std::memcpy(v->value, data.data() + at, static_cast<std::size_t>(v->storage_size));
  });
  if ((!quad.empty() && unpack_quad(con, quad) != 0) ||
      (!cash.empty() && unpack_cash(con, cash) != 0)) {
    PfMemberContext ctx = member_context(h, true);
    xpmlog(598, 1783, ctx.object.c_str(), path_text(ctx.path).c_str(),
           static_cast<long>(h->presented + 1));
    h->end = 1;
    return 2;
  }
  h->presented += 1;
  set_number(sys(con, kSysInstNumber), number_of(sys(con, kSysInstNumber)) + 1);
  *out = type;
  return 0;
}

// Reads the whole information member from its start; 0, or 1 after the message.
int load_info(RSKCON* con, RSKTRA* h, PfInfo* info) {
  std::string bytes;
  char buffer[8192];
  if (xcpoint(h->info, 0) != 0) return 1;
  for (;;) {
    long got = 0;
    int rc = xcread(h->info, buffer, sizeof buffer, &got);
    if (got > 0) bytes.append(buffer, static_cast<std::size_t>(got));
    if (rc == kHostEnd || (rc == 0 && got == 0)) break;
    if (rc != 0) {
      xprrlog(rc);
      return 1;
    }
  }
  return pf_read_info_member(bytes, h->old_names != 0, member_context(h, false), type_lookup(con),
                             info);
}

bool null_or_closed(RSKCON* con, RSKTRA* h, const char* routine) {
  if (!h || !h->file) {
    internal_error(con);
    xebug("%s: null instruments file", routine);
    return true;
  }
  if (!h->open) {
    internal_error(con);
    xebug("%s: instruments file not open", routine);
    return true;
  }
  return false;
}

// The WHERE texts of the named filters joined as (a) OR (b); unknown names are reported.
int filter_text(RSKCON* con, const NameListNode* filters, std::string* text) {
  int rc = 0;
  for (const NameListNode* n = filters; n; n = n->next) {
    NameHead head{0, n->name.length, const_cast<char*>(n->name.text)};
    RSKOBJF* entry = rskwhr(con, &head);
    auto* filter = entry ? static_cast<RSKWHR*>(rssofiq(con, entry, kAccessRead)) : nullptr;
    if (!filter) {
      xpmlog(598, 1313, n->name.length, n->name.text);
      rc = 1;
      continue;
    }
    std::string piece = name_text(filter->text);
    if (piece.empty()) continue;
    *text = text->empty() ? piece : "(" + *text + ") OR (" + piece + ")";
  }
  return rc;
}

// ---- Printing ----

void print_variable(RSKVAR* v) {
  int n = v->name.length;
  const char* name = v->name.text;
  switch (v->storage_type.code) {
    case kStoreDouble: {
      double d = number_of(v);
      if (is_missing(d)) xpmout(598, 1883, n, name);
      else if (v->format_width > 0)
        xpsout("  %*s=%*.*f", n, name, v->format_width, std::max(v->format_decimals, 0), d);
      else xpsout("  %*s=%.96f", n, name, d);
      return;
    }
    case kStoreChar: {
      std::string text = text_of(v);
      if (text.empty()) xpmout(598, 1883, n, name);
      else xpsout("  %*s=\"%*s\"", n, name, static_cast<int>(text.size()), text.data());
      return;
    }
    case kStoreCurString: {
      std::string text = full_text_of(v);
      text.resize(3, ' ');
      if (text == "   ") xpmout(598, 1883, n, name);
      else xpsout("  %*s=%3s", n, name, text.data());
      return;
    }
    default:
      xpmout(598, 1886, n, name, static_cast<int>(v->storage_type.code));
  }
}

void print_quad(RSKCON* con) {
  RSKEXEC* x = con->exec;
  if (!x || !x->dg_copies[0]) return;
  std::int32_t n = quad_count(x);
  DeltaGammaLayout d = delta_gamma_layout(n);
  const unsigned char* b = x->dg_copies[0];
  auto at = [&](std::int64_t offset) {
    double v;
    std::memcpy(&v, b + offset, 8);
    return v;
  };
  xpsout("%n%*tQuadratic %mValue Approximation. N Factors=%i.", 4, n);
  xpsout(" %wBase value=%g.", at(d.base));
  xpsout("%n%+*t   N  Name          Center  Derivative   2nd Deriv %n", 4);
  for (std::int32_t i = 0; i < n; ++i) {
    const char* name = reinterpret_cast<const char*>(b + d.entries + 40 * i);
    char line[1024];
    int k = xpsstr(line, sizeof line, "%+*t%4i  %8s  %10.84f  %10.84f  %m", 4, i + 1, name,
                   at(d.centres + 8 * i), at(d.first + 8 * i));
    std::string text(line, static_cast<std::size_t>(std::max(k, 0)));
    for (std::int32_t j = 0; j <= i; ++j) {
      k = xpsstr(line, sizeof line, "%10.84f  ", at(d.second + 8 * (i * (i + 1) / 2 + j)));
      text.append(line, static_cast<std::size_t>(std::max(k, 0)));
    }
    xpsout("%s", text.c_str());
  }
}

void print_cash(RSKCON* con) {
  RSKEXEC* x = con->exec;
  if (!x || !x->cf_copies[0]) return;
  std::int32_t n = cash_count(x);
  CashFlowLayout l = cash_flow_layout(x->cf_count);
  const unsigned char* b = x->cf_copies[0];
  xpsout("%n%*tCash Flows. N Values=%i.", 4, n);
  xpsout("%n%+*tN  Currency       Date       Value %n", 4);
  for (std::int32_t i = 0; i < n; ++i) {
    char code[4] = {};
    std::memcpy(code, b + l.currencies + 3 * i, 3);
    double date, amount;
    std::memcpy(&date, b + l.dates + 8 * i, 8);
    std::memcpy(&amount, b + l.amounts + 8 * i, 8);
    std::string when = date_text(con, date);
    xpsout("%+*t%4i  %3s       %*s  %10.85f", 4, i + 1, code, static_cast<int>(when.size()),
           when.data(), amount);
  }
}

}  // namespace

// ---- The routines ----

std::string rsktra_directory(const RSKTRA* h) { return h ? libref_directory(h->libref) : std::string(); }

int rsktras(RSKCON* con, RSKTRA* h, const NameHead* name, int flag) {
  if (!h || !name) return 1;
  RSKOBJF* entry = rsktdf(con, name);
  h->file = object_file(con, entry, flag == 'O' ? kAccessWrite : kAccessRead);
  if (!h->file) return 1;
  RSKENV* env = entry->env ? entry->env : con->environment;
  // An environment saved under the older version holds its files' names in the older form.
  h->old_names = flag != 'O' && env && std::memcmp(env->engine, kPfOldNameVersion, 8) == 0;
  int rc = flag == 'O' ? prepare_dir_write(con, h, env) : prepare_dir_read(con, h, env);
  if (rc) xpmlog(598, 1745, h->file->name.length, h->file->name.text);
  return rc;
}

namespace {

// The partition numbers that READ stored beside the file, read along with its instruments.
void open_partitions(RSKCON* con, RSKTRA* h) {
  // A READ that is partitioning keeps its own partition data sets.
  if (partitions_made(con)) return;
  if (set_partition_target(con, h->libref, h->file->file_name, h->file->file_length) != 0) return;
  if (!bucket_datasets_exist(con) || open_bucket_dataset1(con, 1) != 0 ||
      open_bucket_dataset2(con, 1) != 0)
    close_bucket_datasets(con);
}

}  // namespace

namespace {

// A file read whole; false when it cannot be read.
bool read_whole_file(const std::string& path, std::string* bytes) {
  std::FILE* f = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char buffer[65536];
  bytes->clear();
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes->append(buffer, n);
  bool ok = std::ferror(f) == 0;
  return std::fclose(f) == 0 && ok;
}

bool write_whole_file(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// A member of the older form with its name records in the current one: the header and every
// record read in the older form and written in the current one, the bytes that follow a record
// (an instrument's values and packed parts, a level array) as they are. False when the member
// does not end with its last record.
bool rewrite_old_names(const std::string& in, bool data, std::string* out) {
  if (in.size() < kPfHeaderSize) return false;
  *out = in;
  auto* bytes = reinterpret_cast<unsigned char*>(out->data());
  const auto* from = reinterpret_cast<const unsigned char*>(in.data());
  PFHEADER header{};
  pf_read_header(from, true, &header);
  pf_write_header(header, bytes);
  std::size_t at = kPfHeaderSize;
  while (at + kPfRecordSize <= in.size()) {
    PFRECORD record{};
    pf_read_record(from + at, true, &record);
    pf_write_record(record, bytes + at);
    std::int64_t follows =
        data ? static_cast<std::int64_t>(record.length) + record.quad_length + record.cash_length
             : (record.type == kPfLevels ? record.length : 0);
    if (follows < 0) return false;
    at += kPfRecordSize + static_cast<std::size_t>(follows);
  }
  return at == in.size();
}

}  // namespace

namespace {

// Opens the members of a handle whose file and directory are prepared (rc 0), or cleans it up
// after the preparation failed (rc nonzero); the result of the open.
int open_prepared(RSKCON* con, RSKTRA* h, int flag, int rc) {
  if (rc == 0) {
    h->record_checksum = get_id_checksum_v300();
    h->end = h->flat = 0;
    // Readers open the members together; a writer starts alone. A reader that finds a killed
    // writer's pair unfinished completes it alone.
    std::string dir = libref_directory(h->libref);
    PortfolioLock lock(dir, flag != 'I');
    if (flag == 'I' && h->file) {
      std::string data = member_file(dir, h->file->file_name, h->file->file_length);
      if (!data.empty() && save_committing(data)) lock.take_alone();
    }
    rc = flag == 'I' ? open_input(con, h) : open_output(con, h);
    if (rc == 0 && flag == 'I') open_partitions(con, h);
  }
  if (rc != 0) {
    if (h->file) xpmlog(598, 1748, "portfolio", h->file->name.length, h->file->name.text);
    if (h->writer) discard_new_members(h);
    close_members(h);
    free_writer(h);
    std::memset(h->libref, ' ', 8);
    h->open = 0;
  } else {
    h->open = 1;
  }
  h->presented = h->kept = 0;
  set_number(sys(con, kSysInstNumber), 0);
  return rc;
}

}  // namespace

int rsktrao(RSKCON* con, RSKTRA* h, const NameHead* name, int flag) {
  if (!h) return 99;
  set_number(sys(con, kSysInstTotal), missing_value());
  int rc = 0;
  if (flag != 'I' && flag != 'O') {
    internal_error(con);
    xebug("rsktrao: invalid flag %i.", flag);
    rc = 99;
  } else if (!(con->import[0] && h->file)) {
    rc = rsktras(con, h, name, flag);
  }
  return open_prepared(con, h, flag, rc);
}

int copy_portfolio_from_v6(RSKCON* con, const RSKTDF* file, RSKENV* source, RSKENV* target,
                           const char* info, int info_length) {
  if (!file || !source || !target || !info || info_length <= 0 ||
      info_length > static_cast<int>(sizeof file->info_name))
    return 1;
  // Both sides are the environments' output directories: the record's own path is not theirs.
  RSKTDF from = *file, to = *file;
  from.path.length = to.path.length = 0;
  std::memset(to.info_name, ' ', sizeof to.info_name);
  std::memcpy(to.info_name, info, static_cast<std::size_t>(info_length));
  to.info_length = static_cast<std::int16_t>(info_length);
  RSKTRA in{}, out{};
  in.file = &from;
  out.file = &to;
  if (prepare_dir_read(con, &in, source) != 0 || prepare_dir_write(con, &out, target) != 0) {
    xpmlog(598, 1745, from.name.length, from.name.text);
    return 1;
  }
  // Each member read whole, its name records rewritten, and written beside its target; both
  // are renamed into place only when both are complete.
  struct Member {
    PfMemberContext from, to;
    bool data;
    std::string temporary;
  } members[] = {{member_context(&in, true), member_context(&out, true), true, {}},
                 {member_context(&in, false), member_context(&out, false), false, {}}};
  namespace fs = std::filesystem;
  std::error_code ec;
  auto discard = [&] {
    for (Member& m : members)
      if (!m.temporary.empty()) fs::remove(m.temporary, ec);
  };
  for (Member& m : members) {
    std::string bytes;
    if (!read_whole_file(m.from.path, &bytes)) {
      xpmlog(598, 1755, from.name.length, from.name.text);
      discard();
      return 1;
    }
    std::string rewritten;
    if (!rewrite_old_names(bytes, m.data, &rewritten)) {
      xpmlog(598, 1783, m.from.object.c_str(), path_text(m.from.path).c_str(), 0L);
      discard();
      return 2;
    }
    m.temporary = m.to.path + ".converting";
    if (!write_whole_file(m.temporary, rewritten)) {
      xpmlog(598, 1748, "portfolio", to.name.length, to.name.text);
      discard();
      return 1;
    }
  }
  for (Member& m : members) {
    fs::rename(m.temporary, m.to.path, ec);
    if (ec) {
      xpmlog(598, 1748, "portfolio", to.name.length, to.name.text);
      discard();
      return 1;
    }
    m.temporary.clear();
  }
  return 0;
}

int rsktraf(RSKCON* con, RSKTRA* h, const NameListNode* filters) {
  if (!filters) return 0;
  if (null_or_closed(con, h, "rsktraf")) return 1;
  if (!h->data) {
    internal_error(con);
    xebug("rsktraf: file not open");
    return 99;
  }
  std::string text;
  int rc = filter_text(con, filters, &text);
  if (h->filter) {
    rskpsfc(h->filter);
    xmtaskf(h->filter, sizeof(RSKPSF));
    h->filter = nullptr;
  }
  if (text.empty()) return rc;
  NameHead head{static_cast<std::uint16_t>(text.size()), static_cast<std::uint16_t>(text.size()),
                text.data()};
  if (rskpsfo(con, &head, &h->filter) != 0) {
    h->filter = nullptr;
    xpmlog(598, 1747, h->file->name.length, h->file->name.text);
    return 99;
  }
  return rc;
}

void rsktrac(RSKCON* con, RSKTRA* h) { close_portfolio_members(con, h, true); }

int close_portfolio_members(RSKCON* con, RSKTRA* h, bool keep) {
  return close_portfolio_members(con, h, keep, nullptr, {});
}

int close_portfolio_members(RSKCON* con, RSKTRA* h, bool keep, RSKENV* env,
                            const std::function<int(RSKENV* staged)>& catalog) {
  if (!h) {
    internal_error(con);
    xebug("rsktrac: null instruments file pointer");
    return 1;
  }
  if (!h->file) {
    internal_error(con);
    xebug("rsktrac: null instruments file object address");
    return 1;
  }
  if (!h->open) return 0;
  if (!h->writer) close_bucket_datasets(con);
  rskread_flat_end(h);
  close_members(h);
  int result = 0;
  if (h->writer) {
    if (keep && h->writer->info_written)
      result = commit_new_members(con, h, env, catalog);
    else
      discard_new_members(h);
  }
  free_writer(h);
  drop_levels(&h->read_levels);
  std::memset(h->libref, ' ', 8);
  if (h->filter) {
    rskpsfc(h->filter);
    xmtaskf(h->filter, sizeof(RSKPSF));
    h->filter = nullptr;
  }
  h->open = 0;
  return result;
}

int rsktrai(RSKCON* con, RSKCLS* type) {
  if (!type) return 0;
  reset_current(con);
  for_each_placed(type, [](RSKVAR* v, int) {
    if (v->value && !packed_storage(v))
      std::memset(v->value, 0, static_cast<std::size_t>(v->storage_size));
  });
  const SystemVariable blanks[4] = {kSysCurrency, kSysCounterpartyID, kSysNettingSetID, kSysALtype};
  for (SystemVariable slot : blanks) set_text(sys(con, slot), "", 0);
  set_defaults(con, type, 0);
  set_text(sys(con, kSysInstType), type->name.text, type->name.length);
  if (con->exec) con->exec->current_type = type;
  return 0;
}

namespace {

// Resolves the current instrument's currency variables, prepares its type for pricing and
// resolves its references without binding them; false when any of them fails.
bool instrument_resolves(RSKCON* con, RSKCLS* type) {
  if (!con->exec) return true;  // nothing to resolve against outside a run
  int failed = 0;
  for (VariableListNode* n = type->currencies_head; n; n = n->next)
    failed |= get_currency(con, n->var);
  if (type->price.set && type->pricing_state == 0 && rskrsv5(con, type) != 0) return false;
  for (TypeReference* r = type->references; r; r = r->next) failed |= get_reference(con, r, 0);
  return failed == 0;
}

}  // namespace

int rsktraw(RSKCON* con, RSKTRA* h, RSKCLS* type) {
  if (null_or_closed(con, h, "rsktraw") || !type || !h->writer) return 1;
  PortfolioWriter* w = h->writer;
  if (con->exec) con->exec->current_type = type;
  RSKVAR* number = sys(con, kSysInstNumber);
  RSKVAR* total = sys(con, kSysInstTotal);
  double number_before = number_of(number), total_before = number_of(total);
  h->presented += 1;
  double next = (is_missing(number_before) ? 0 : number_before) + 1;
  set_number(number, next);
  set_number(total, next);
  if (h->filter && !rskpsfe(h->filter)) {
    set_number(number, number_before);
    set_number(total, total_before);
    return 1;
  }
  // An instrument whose currencies or references cannot be resolved would only fail when it
  // is priced: it is not written.
  if (!instrument_resolves(con, type)) return 2;
  auto found = w->layouts.find(type);
  if (found == w->layouts.end()) {
    TypeLayout layout{};
    if (get_class_size(con, type, &layout) != 0) return 2;
    found = w->layouts.emplace(type, layout).first;
  }
  const TypeLayout& layout = found->second;

  std::string id = text_of(sys(con, kSysInstID)), source = text_of(sys(con, kSysInstSource));
  if (id.size() > 256) id.resize(256);
  if (source.size() > 32) source.resize(32);
  PFRECORD record{};
  record.type = kPfInstrument;
  record.length = layout.size;
  record.checksum = h->record_checksum;
  record.type_checksum = layout.checksum;
  pf_set_name(&record.name, type->name.text, type->name.length);
  record.id_length = static_cast<std::int16_t>(id.size());
  std::memcpy(record.id, id.data(), id.size());
  pf_set_name(&record.source, source.data(), static_cast<int>(source.size()));
  check_fields(h, type, id, source);
  std::string quad = type->quadratic ? pack_quad(con) : std::string();
  std::string cash = type->cash_flows ? pack_cash(con) : std::string();
  if (!quad.empty()) {
    std::int32_t n = 0;
    std::memcpy(&n, quad.data(), 4);
    record.count = n;
  }
  if (!cash.empty()) {
    std::int32_t n = 0;
    std::memcpy(&n, cash.data(), 4);
    record.count = n;
  }
  record.quad_length = static_cast<std::int32_t>(quad.size());
  record.cash_length = static_cast<std::int32_t>(cash.size());
  check_duplicates(h, full_text_view(sys(con, kSysInstID)));

  int partition = get_bucket(con, id.data(), static_cast<int>(id.size()));
  if (!h->file->store_flat && !type->quadratic && !type->cash_flows) {
    write_bucket_dataset1(con, id.data(), static_cast<int>(id.size()), partition);
  } else {
    unsigned char bytes[kPfRecordSize];
    pf_write_record(record, bytes);
    std::string data(static_cast<std::size_t>(layout.size), '\0');
    for_each_placed(type, [&](RSKVAR* v, int at) {
      if (v->value && !packed_storage(v) && at + v->storage_size <= layout.size)
        std::memcpy(data.data() + at, v->value, static_cast<std::size_t>(v->storage_size));
    });
    if (write_bytes(h->data, bytes, sizeof bytes) != 0 ||
        write_bytes(h->data, data.data(), data.size()) != 0 ||
        write_bytes(h->data, quad.data(), quad.size()) != 0 ||
        write_bytes(h->data, cash.data(), cash.size()) != 0)
      return 3;
    write_bucket_dataset2(con, id.data(), static_cast<int>(id.size()), partition);
  }
  h->kept += 1;
  h->instruments = h->kept;
  RSKTDF* f = h->file;
  auto widen = [](std::int16_t* field, std::size_t n) {
    *field = static_cast<std::int16_t>(std::max<std::size_t>(static_cast<std::size_t>(*field), n));
  };
  widen(&f->type_length, static_cast<std::size_t>(type->name.length));
  widen(&f->id_length, id.size());
  widen(&f->source_length, source.size());
  collect_levels(con, h, type, id);
  return 0;
}

int rsktriw(RSKCON* con, RSKTRA* h) {
  if (null_or_closed(con, h, "rsktriw") || !h->writer) return 1;
  PortfolioWriter* w = h->writer;
  RSKTDF* f = h->file;
  // The types used, in the environment's order.
  std::vector<RSKCLS*> used;
  auto* first = con->instrument_block ? static_cast<RSKCLS*>(con->instrument_block->types_head)
                                      : nullptr;
  for (RSKCLS* t = first; t; t = t->next)
    if (w->layouts.count(t)) used.push_back(t);
  // The level arrays of the sets with levels, in the environment's variable order.
  struct Array {
    LevelSet* set;
    char* levels;
    int count;
  };
  std::vector<Array> arrays;
  std::int32_t largest = 0;
  for (RSKVAR* v = con->variables_head; v; v = v->next) {
    LevelSet* s = level_set(w, v);
    if (!s) continue;
    char* levels = nullptr;
    int rc = zvbuild(s->set, 1, &levels);
    if (rc != 0 && zvcount(s->set) > 0) {
      xpmlog(598, 500);
      con->out_of_memory = 1;
      return 1;
    }
    int count = zvcount(s->set);
    if (count <= 0 || !levels) continue;
    arrays.push_back({s, levels, count});
    largest = std::max(largest, count * s->width);
  }
  f->instruments = h->instruments;
  f->types = static_cast<std::int16_t>(used.size());
  f->levels = static_cast<std::int16_t>(arrays.size());
  f->created = w->header.created;
  h->types = f->types;
  PFHEADER header = w->header;
  header.kind = 'I';
  header.instruments = h->instruments;
  header.types = f->types;
  header.levels = f->levels;
  header.type_length = f->type_length;
  header.id_length = f->id_length;
  header.source_length = f->source_length;
  unsigned char bytes[kPfRecordSize];
  pf_write_header(header, bytes);
  if (write_bytes(h->info, bytes, kPfHeaderSize) != 0) return 2;
  for (RSKCLS* t : used) {
    PFRECORD r{};
    r.type = kPfType;
    r.checksum = h->record_checksum;
    r.type_checksum = w->layouts[t].checksum;
    pf_set_name(&r.name, t->name.text, t->name.length);
    pf_write_record(r, bytes);
    if (write_bytes(h->info, bytes, sizeof bytes) != 0) return 2;
  }
  PFRECORD size{};
  size.type = kPfLevelBuffer;
  size.length = largest;
  size.checksum = h->record_checksum;
  pf_write_record(size, bytes);
  if (write_bytes(h->info, bytes, sizeof bytes) != 0) return 2;
  for (const Array& a : arrays) {
    PFRECORD r{};
    r.type = kPfLevels;
    r.length = a.count * a.set->width;
    r.checksum = h->record_checksum;
    pf_set_name(&r.name, a.set->var->name.text, a.set->var->name.length);
    r.count = a.count;
    r.level_size = static_cast<std::int16_t>(a.set->width);
    pf_write_record(r, bytes);
    if (write_bytes(h->info, bytes, sizeof bytes) != 0 ||
        write_bytes(h->info, a.levels, static_cast<std::size_t>(r.length)) != 0)
      return 2;
  }
  for (LevelSet& s : w->levels) {
    zvterm(s.set);
    s.set = nullptr;
  }
  w->levels.clear();
  w->level_of.clear();
  w->info_written = true;
  return 0;
}

int rsktra0(RSKCON* con, RSKTRA* h, int mode) {
  if (!h || !h->open || h->end) return 1;
  PFHEADER header{};
  if (!(mode & 1)) {
    if (xcpoint(h->data, 0) != 0 || read_header(h, h->data, true, &header) != 0) {
      h->end = 1;
      return 2;
    }
  }
  if (mode > 0) {
    if (xcpoint(h->info, 0) != 0 || read_header(h, h->info, false, &header) != 0) {
      h->end = 1;
      return 2;
    }
  }
  rskread_flat_end(h);
  rewind_bucket_datasets(con);
  h->flat = 0;
  h->presented = h->kept = 0;
  set_number(sys(con, kSysInstNumber), 0);
  set_number(sys(con, kSysInstTotal), h->instruments);
  return 0;
}

int rsktra1(RSKCON* con, RSKTRA* h, RSKCLS** out) {
  if (out) *out = nullptr;
  if (null_or_closed(con, h, "rsktra1")) return 1;
  if (h->end) return kPfEnd;
  for (;;) {
    RSKCLS* type = nullptr;
    if (int rc = read_transaction(con, h, &type)) return rc;
    if (h->run_part) {
      if (h->partition >= 0) {
        if (h->parts <= 0 || h->partition % h->parts != h->part - 1) continue;
      } else {
        double number = number_of(sys(con, kSysInstNumber));
        if (number < static_cast<double>(h->first)) continue;
        if (number > static_cast<double>(h->last)) return kPfEnd;
      }
    }
    if (h->filter && !rskpsfe(h->filter)) continue;
    h->kept += 1;
    if (con->exec) con->exec->current_type = type;
    if (type)
      for (VariableListNode* n = type->members_head; n; n = n->next) rskcpdv(n->var);
    for (SystemVariable slot : {kSysInstType, kSysInstID, kSysInstSource}) rskcpdv(sys(con, slot));
    if (out) *out = type;
    return 0;
  }
}

int rsktrir(RSKCON* con, RSKTRA* h, int levels) {
  if (null_or_closed(con, h, "rsktrir")) return 1;
  // The instruments set up from here on come from this file; the set-up messages name it.
  if (RSKEXEC* exec = con->exec) {
    exec->setup.file_name = h->file->name.text;
    exec->setup.file_name_length = h->file->name.length;
  }
  PfInfo info;
  if (load_info(con, h, &info) != 0) {
    h->end = 1;
    return 1;
  }
  int rc = 0;
  for (const PFRECORD& r : info.types) {
    RSKCLS* type = find_type(con, r.name);
    if (!type) {
      internal_error(con);
      xebug("rsktrir: get_class_name: class %*s not found.", r.name.length, r.name.text);
      rc = std::max(rc, 1);
      continue;
    }
    type->in_use = 1;
    if (type->price.set) rc = std::max(rc, rskrsv4(con, type) ? 1 : 0);
  }
  if (!levels) return rc;
  auto* read = new (std::nothrow) PortfolioLevels();
  if (!read) {
    con->out_of_memory = 1;
    xpmlog(598, 1780, info.buffer_size, h->file->name.length, h->file->name.text);
    return 99;
  }
  drop_levels(&h->read_levels);
  h->read_levels = read;
  for (const PfLevels& l : info.levels) {
    NameHead head{0, static_cast<std::uint16_t>(l.record.name.length),
                  const_cast<char*>(l.record.name.text)};
    RSKVAR* v = rskvar(con, &head);
    if (!v) {
      internal_error(con);
      xebug("rsktrir: get_var_values: variable %*s not found.", l.record.name.length,
            l.record.name.text);
      rc = std::max(rc, 1);
      continue;
    }
    read->arrays.push_back({v, l.record.count, l.record.level_size, l.values});
  }
  publish_levels(read, false);
  return rc;
}

const char* rsktra_levels(const RSKTRA* h, const RSKVAR* var, int* count, int* size) {
  if (!h || !h->read_levels) return nullptr;
  for (const ReadLevels& l : h->read_levels->arrays)
    if (l.var == var) {
      *count = l.count;
      *size = l.size;
      return l.values.data();
    }
  return nullptr;
}

int rsktra_duplicates(const RSKTRA* h) { return h && h->writer ? h->writer->duplicates : 0; }

void rsktrap(RSKCON* con, RSKTRA* h, RSKCLS* type) {
  if (!h || !type) return;
  std::string id = text_of(sys(con, kSysInstID)), source = text_of(sys(con, kSysInstSource));
  xpmout(598, 1876, static_cast<long>(h->presented));
  xpmout(598, 1877, static_cast<int>(id.size()), id.data());
  xpmout(598, 1878, type->name.length, type->name.text);
  xpmout(598, 1879, static_cast<int>(source.size()), source.data());
  for (VariableListNode* n = type->members_head; n; n = n->next) {
    RSKVAR* v = n->var;
    if (!v || v->kind == kKindReference || packed_storage(v)) continue;
    print_variable(v);
  }
  if (type->quadratic) print_quad(con);
  if (type->cash_flows) print_cash(con);
}

void rsktrip(RSKCON* con, RSKTRA* h) {
  if (null_or_closed(con, h, "rsktrip")) return;
  PfInfo info;
  if (load_info(con, h, &info) != 0) {
    h->end = 1;
    return;
  }
  const RSKTDF* f = h->file;
  xpmout(598, 1831, f->name.length, f->name.text);
  xpmout(598, 1832, info.header.instruments, static_cast<int>(info.header.types),
         static_cast<int>(info.header.levels));
  int number = 0;
  for (const PFRECORD& r : info.types) {
    if (++number > 100) {
      xpmout(598, 1838, 100);
      break;
    }
    xpmout(598, 1837, number, r.name.length, r.name.text);
  }
  xpmout(598, 1833, static_cast<int>(info.buffer_size));
  for (const PfLevels& l : info.levels) {
    xpmout(598, 1834, l.record.name.length, l.record.name.text);
    xpmout(598, 1835, static_cast<int>(l.record.count), static_cast<int>(l.record.level_size));
    for (int i = 0; i < l.record.count; ++i) {
      if (i == 50) {
        xpmout(598, 1838, 50);
        break;
      }
      const char* level = l.values.data() + static_cast<std::size_t>(i) * l.record.level_size;
      int width = l.record.level_size;
      while (width > 0 && level[width - 1] == ' ') --width;
      int lead = 0;
      while (lead < width && level[lead] == ' ') ++lead;
      xpmout(598, 1836, i + 1, width - lead, level + lead);
    }
  }
  xpmout(598, 1839);
}

int rsktrad(RSKCON* con, RSKOBJF* object) {
  RSKTDF* f = object_file(con, object, 0);
  if (!f) return 1;
  // Where the two members lie: the object's own directory, its environment's output
  // directory, then, for the current environment, the second environment's.
  std::vector<std::string> places;
  if (f->path.length > 0) places.emplace_back(f->path.text, f->path.length);
  RSKENV* env = object->env ? object->env : con->environment;
  if (env && env->output_path.length > 0)
    places.emplace_back(env->output_path.text, env->output_path.length);
  if (env && env == con->environment && con->second_environment &&
      con->second_environment->output_path.length > 0)
    places.emplace_back(con->second_environment->output_path.text,
                        con->second_environment->output_path.length);
  std::string current;
  if (con->environment && con->environment->output_path.length > 0)
    current.assign(con->environment->output_path.text, con->environment->output_path.length);
  auto same_dir = [](std::string a, std::string b) {
    while (a.size() > 1 && a.back() == '/') a.pop_back();
    while (b.size() > 1 && b.back() == '/') b.pop_back();
    return !a.empty() && a == b;
  };
  // The members are found first and removed only once the environment store has withdrawn
  // the object: a withdrawal it refuses (an object of an inherited environment, no write
  // access) leaves the file whole.
  std::string dir;
  std::string files[2];
  for (const std::string& place : places) {
    std::string found[2] = {member_file(place, f->file_name, f->file_length),
                            member_file(place, f->info_name, f->info_length)};
    bool both = true;
    for (const std::string& file : found)
      both = both && !file.empty() && zfexist(file.data(), static_cast<int>(file.size())) == 0;
    if (!both) continue;
    dir = place;
    files[0] = found[0];
    files[1] = found[1];
    break;
  }
  RSKNAME name{};
  rskname(con, &name, f->name.text, f->name.length);
  int rc = rssofif(con, object);
  if (rc != 0) return rc;
  int failed = 0;
  if (!dir.empty()) {
    if (same_dir(dir, current)) {
      for (const std::string& file : files)
        failed |= zfildel(file.data(), static_cast<int>(file.size())) != 0;
    } else if (rskgbgc(con) != 0) {
      failed = 1;
    } else {
      std::string bin(con->work_directory_path.text, con->work_directory_path.length);
      if (!bin.empty() && bin.back() != '/') bin.push_back('/');
      for (const std::string& file : files) {
        std::string to = bin + file.substr(file.find_last_of('/') + 1);
        failed |= zmvfile(file.data(), static_cast<int>(file.size()), to.data(),
                          static_cast<int>(to.size())) != 0;
      }
    }
  }
  // A member that could not be removed is a failure even when the object is gone.
  if (failed) xpmlog(598, 3600, name.length, name.text);
  return failed;
}

}  // namespace qor
