// Writing a portfolio file: the instruments into the data member, the level sets of the
// variables that keep them and the duplicate identifiers while they are written, then the
// information member; the two members are written under fresh names and put in place together.
#include "run/portfolio/portfolio_access.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/resolution.h"
#include "credit/partitions.h"
#include "engine/context_blocks.h"
#include "engine/portfolio_objects.h"
#include "engine/position_filters.h"
#include "engine/value_nodes.h"
#include "envstore/env_files.h"
#include "envstore/env_save.h"
#include "envstore/env_transfer.h"
#include "host/dates.h"
#include "host/log.h"
#include "host/missing.h"
#include "host/status.h"
#include "run/portfolio/portfolio_access_parts.h"
#include "support/hash_table.h"
#include "support/value_sets.h"
#include "working/working_memory.h"

namespace qor {

using namespace pfio;

namespace {

constexpr int kDuplicateReports = 20;
constexpr int kPositionReports = 40;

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
    LevelSet level;
    level.var = v;
    level.set = set;
    level.width = width;
    level.key = type == kZvNumeric ? 8 : width;
    w->levels.push_back(std::move(level));
    ++h->levels;
  }
  return 0;
}

LevelSet* level_set(PortfolioWriter* w, const RSKVAR* v) {
  auto it = w->level_of.find(v);
  return it == w->level_of.end() ? nullptr : &w->levels[static_cast<std::size_t>(it->second)];
}

// Adds a value (s->key bytes) to a level set. A value that is in its slot of the recent
// values is in the set already; one that the set took or had replaces its slot's value. A
// value the set cannot take marks it lost: its level array would lack the value, so the
// information member is not written (rsktriw).
void add_level(LevelSet* s, const void* value) {
  const auto key = static_cast<std::size_t>(s->key);
  if (s->key <= 0 || s->key > kRecentLevelBytes) {
    const int rc = zvadd(s->set, value);
    if (rc != kZvAdded && rc != kZvPresent) s->lost = true;
    return;
  }
  if (s->recent.empty()) {
    s->recent.assign(kRecentLevels * key, '\0');
    s->taken.assign(kRecentLevels, false);
  }
  const auto* bytes = static_cast<const unsigned char*>(value);
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  std::size_t i = 0;
  for (std::uint64_t word; i + 8 <= key; i += 8) {
    std::memcpy(&word, bytes + i, 8);
    hash = (hash ^ word) * 0x100000001b3ULL;
    hash ^= hash >> 29;
  }
  for (; i < key; ++i) hash = (hash ^ bytes[i]) * 0x100000001b3ULL;
  const std::size_t slot = (hash ^ (hash >> 32)) % kRecentLevels;
  char* kept = s->recent.data() + slot * key;
  if (s->taken[slot] && std::memcmp(kept, value, key) == 0) return;
  int rc = zvadd(s->set, value);
  if (rc != kZvAdded && rc != kZvPresent) {
    s->lost = true;
    return;
  }
  std::memcpy(kept, value, key);
  s->taken[slot] = true;
}

void add_text_level(LevelSet* s, const char* text, int length) {
  s->padded.assign(static_cast<std::size_t>(s->width), ' ');
  std::memcpy(s->padded.data(), text, static_cast<std::size_t>(std::clamp(length, 0, s->width)));
  add_level(s, s->padded.data());
}
// The factor names of the current quadratic value; an unknown name is reported.
void collect_quad_value(RSKCON* con, RSKTRA* h, LevelSet* s, RSKCLS* type, std::string_view id) {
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
void collect_cash_flows(RSKCON* con, RSKTRA* h, LevelSet* s, RSKCLS* type, std::string_view id) {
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

// The level sets an instrument of a type adds its values to, found once for the type.
void find_level_sets(RSKCON* con, PortfolioWriter* w, RSKCLS* type, TypeWriting* t) {
  using Level = TypeWriting::Level;
  for (VariableListNode* n = type->members_head; n; n = n->next) {
    RSKVAR* v = n->var;
    LevelSet* s = v ? level_set(w, v) : nullptr;
    if (!s || v->storage_type.code == kStoreRefString) continue;
    if (v->kind == kKindReference)
      t->members.push_back({v, s, Level::kReference});
    else if (packed_storage(v))
      continue;  // below, by the type's flags
    else
      t->members.push_back({v, s, v->storage_type.code == kStoreDouble ? Level::kNumber : Level::kText});
  }
  // The packed parts' variables need not be members of the type; a set keeps a level once.
  if (type->quadratic && sys(con, kSysQuadValue)) t->quad = level_set(w, sys(con, kSysQuadValue));
  if (type->cash_flows && sys(con, kSysCashFlows)) t->cash = level_set(w, sys(con, kSysCashFlows));
  const SystemVariable named[3] = {kSysInstID, kSysInstType, kSysInstSource};
  for (int i = 0; i < 3; ++i) {
    RSKVAR* v = sys(con, named[i]);
    t->named[i] = v ? level_set(w, v) : nullptr;
  }
}

void collect_levels(RSKCON* con, RSKTRA* h, RSKCLS* type, const TypeWriting& t,
                    std::string_view id) {
  using Level = TypeWriting::Level;
  for (const TypeWriting::Member& m : t.members) {
    RSKVAR* v = m.var;
    if (m.kind == Level::kReference) {
      collect_reference(m.set, v);
    } else if (m.kind == Level::kNumber) {
      double d = number_of(v);
      add_level(m.set, &d);
    } else if (v->value) {
      add_text_level(m.set, static_cast<const char*>(v->value), text_width(v));
    }
  }
  if (t.quad) collect_quad_value(con, h, t.quad, type, id);
  if (t.cash) collect_cash_flows(con, h, t.cash, type, id);
  for (LevelSet* s : t.named)
    if (s && s->var->value)
      add_text_level(s, static_cast<const char*>(s->var->value), text_width(s->var));
}

// ---- Duplicate identifiers ----

void init_duplicates(PortfolioWriter* w) {
  w->buckets.assign(static_cast<std::size_t>(std::max(1, zhashsz(8000))), -1);
  w->entries.clear();
  w->entries.reserve(static_cast<std::size_t>(kPfDuplicateCapacity));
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

void check_fields(RSKTRA* h, RSKCLS* type, std::string_view id, std::string_view source) {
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

}  // namespace

namespace pfio {

void discard_new_members(RSKTRA* h) {
  PortfolioWriter* w = h->writer;
  std::string dir = libref_directory(h->libref);
  for (int i = 0; i < 2; ++i) {
    std::string path = i == 0 ? member_file(dir, w->data_member, w->data_length)
                              : member_file(dir, w->info_member, w->info_length);
    // Clean-up of a write that failed: a new member that cannot be deleted is never read (it
    // has no intent record), and the next write replaces it.
    if (!path.empty() && zfexist(path.data(), static_cast<int>(path.size())) == 0)
      (void)zfildel(path.data(), static_cast<int>(path.size()));
  }
}
// Puts the two new members in place together: an intent record beside the data member names
// both, so that a writer killed between the two renames leaves a pair that the next reader or
// writer completes, never new data beside old information. 0 or 1.
// With catalog given, the pair goes in place together with env's catalog: the object that
// names the new members is written into a staged copy of the catalog (by catalog), and the
// record beside the catalog names the pair and that copy, which is put in place last. A READ
// stopped anywhere then leaves the object and the members of the same writing.
int commit_new_members(RSKCON* con, RSKTRA* h, RSKENV* env,
                       const std::function<int(RSKENV* staged)>& catalog) {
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
    ok = together.file(env->file, env->file, kStagedCatalog, staged_catalog_file(env)) &&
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

}  // namespace pfio

namespace {

// The data member is written in blocks of about this many bytes.
constexpr std::size_t kPendingBlock = 1 << 18;

// Hands the pending bytes of the data member to its stream: 0, or the host's code (explained).
int flush_pending(RSKTRA* h) {
  std::string& out = h->writer->pending;
  int rc = write_bytes(h->data, out.data(), out.size());
  out.clear();
  return rc;
}

}  // namespace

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
  if (w->last_type != type) {
    auto found = w->types.find(type);
    if (found == w->types.end()) {
      TypeWriting t;
      if (get_class_size(con, type, &t.layout) != 0) return 2;
      find_level_sets(con, w, type, &t);
      found = w->types.emplace(type, std::move(t)).first;
    }
    w->last_type = type;
    w->last = &found->second;
  }
  const TypeWriting& writing = *w->last;
  const TypeLayout& layout = writing.layout;

  std::string_view id = text_view(sys(con, kSysInstID));
  std::string_view source = text_view(sys(con, kSysInstSource));
  if (id.size() > 256) id = id.substr(0, 256);
  if (source.size() > 32) source = source.substr(0, 32);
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
    if (write_bucket_dataset1(con, id.data(), static_cast<int>(id.size()), partition) != 0) {
      w->write_failed = true;
      return kRcWrite;
    }
  } else {
    // The record, the instrument data and the packed parts go into the pending block, which
    // is handed to the stream once it is large.
    std::string& out = w->pending;
    const std::size_t at = out.size();
    out.resize(at + kPfRecordSize + static_cast<std::size_t>(layout.size));
    auto* bytes = reinterpret_cast<unsigned char*>(out.data() + at);
    pf_write_record(record, bytes);
    unsigned char* data = bytes + kPfRecordSize;
    for_each_placed(type, [&](RSKVAR* v, int place) {
      if (v->value && !packed_storage(v) && place + v->storage_size <= layout.size)
        std::memcpy(data + place, v->value, static_cast<std::size_t>(v->storage_size));
    });
    out.append(quad).append(cash);
    if ((out.size() >= kPendingBlock && flush_pending(h) != 0) ||
        write_bucket_dataset2(con, id.data(), static_cast<int>(id.size()), partition) != 0) {
      w->write_failed = true;
      return kRcWrite;
    }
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
  collect_levels(con, h, type, writing, id);
  return 0;
}

int rsktriw(RSKCON* con, RSKTRA* h) {
  if (null_or_closed(con, h, "rsktriw") || !h->writer) return kRcFailure;
  PortfolioWriter* w = h->writer;
  RSKTDF* f = h->file;
  // The instruments still pending go to the data member first.
  if (flush_pending(h) != 0) {
    w->write_failed = true;
    return kRcWrite;
  }
  // The types used, in the environment's order.
  std::vector<RSKCLS*> used;
  auto* first = con->instrument_block ? static_cast<RSKCLS*>(con->instrument_block->types_head)
                                      : nullptr;
  for (RSKCLS* t = first; t; t = t->next)
    if (w->types.count(t)) used.push_back(t);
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
    if (s->lost) {
      xpmlog(598, 9768, v->name.length, v->name.text, f->name.length, f->name.text);
      con->out_of_memory = 1;
      return kRcFailure;
    }
    char* levels = nullptr;
    int rc = zvbuild(s->set, 1, &levels);
    if (rc != 0 && zvcount(s->set) > 0) {
      xpmlog(598, 500);
      con->out_of_memory = 1;
      return kRcFailure;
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
  if (write_bytes(h->info, bytes, kPfHeaderSize) != 0) return kRcWrite;
  for (RSKCLS* t : used) {
    PFRECORD r{};
    r.type = kPfType;
    r.checksum = h->record_checksum;
    r.type_checksum = w->types[t].layout.checksum;
    pf_set_name(&r.name, t->name.text, t->name.length);
    pf_write_record(r, bytes);
    if (write_bytes(h->info, bytes, sizeof bytes) != 0) return kRcWrite;
  }
  PFRECORD size{};
  size.type = kPfLevelBuffer;
  size.length = largest;
  size.checksum = h->record_checksum;
  pf_write_record(size, bytes);
  if (write_bytes(h->info, bytes, sizeof bytes) != 0) return kRcWrite;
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
      return kRcWrite;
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

int rsktra_duplicates(const RSKTRA* h) { return h && h->writer ? h->writer->duplicates : 0; }

}  // namespace qor
