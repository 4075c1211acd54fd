// Portfolio file access: opening, filtering, closing, converting and deleting. A file open for
// output writes its two members under fresh names beside the stored ones (portfolio_writing.cpp);
// once the information member is complete, the close renames the data member and then the
// information member into place, so a reader never meets a half-written file (and a pair from an
// interrupted rename is refused by its creation times). Reading is in portfolio_reading.cpp.
#include "run/portfolio/portfolio_access.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "credit/partitions.h"
#include "engine/filters.h"
#include "engine/portfolio_objects.h"
#include "engine/position_filters.h"
#include "engine/run_context_startup.h"
#include "engine/search_path.h"
#include "envstore/env_files.h"
#include "envstore/env_transfer.h"
#include "host/generic.h"
#include "host/log.h"
#include "host/missing.h"
#include "run/portfolio/portfolio_access_parts.h"
#include "run/portfolio/read_statement.h"
#include "working/working_memory.h"

namespace qor {
namespace pfio {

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
std::string text_of(const RSKVAR* v) { return std::string(text_view(v)); }

std::string_view text_view(const RSKVAR* v) {
  if (!v || !v->value) return {};
  const char* p = static_cast<const char*>(v->value);
  return {p, static_cast<std::size_t>(text_length(p, text_width(v)))};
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

void put_text(char* into, int width, const char* text, int length) {
  std::memset(into, ' ', static_cast<std::size_t>(width));
  std::memcpy(into, text, static_cast<std::size_t>(std::clamp(length, 0, width)));
}

void set_text(RSKVAR* v, const char* text, int length) {
  if (!v || !v->value) return;
  put_text(static_cast<char*>(v->value), text_width(v), text, length);
}

bool packed_storage(const RSKVAR* v) {
  return v->storage_type.code == kStoreQuadratic || v->storage_type.code == kStoreCashFlows;
}

void internal_error(RSKCON* con) {
  if (con && con->exec) ++con->exec->internal_errors;
}

}  // namespace pfio

using namespace pfio;

namespace {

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

}  // namespace

namespace pfio {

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

}  // namespace pfio

namespace {

// Assigns a library reference to a directory and records a new one with the run context.
bool assign_libref(RSKCON* con, const char* directory, int length, char libref[8]) {
  const char* path = nullptr;
  int path_length = 0, newly = 0;
  char ref[9] = {};
  if (zlibnam(directory, length, ref, &path, &path_length, &newly, nullptr) != 0) return false;
  std::memset(libref, ' ', 8);
  std::memcpy(libref, ref, std::min<std::size_t>(8, std::strlen(ref)));
  if (newly) (void)rskpths(con, ref);  // unrecorded: stays assigned, loses nothing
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

}  // namespace

namespace pfio {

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

int read_quietly(XCFILE* f, void* bytes, std::size_t n) {
  if (n == 0) return 0;
  long got = 0;
  int rc = xcread(f, bytes, static_cast<long>(n), &got);
  if (rc == kHostEnd && got == 0) return kHostEnd;
  if (rc != 0 && rc != kHostEnd) return rc;
  return static_cast<std::size_t>(got) == n ? 0 : 1;
}

void explain_read(int rc) {
  if (rc != 0 && rc != kHostEnd && rc != 1) xprrlog(rc);
}

// Reads exactly n bytes: 0; kHostEnd when nothing was left; 1 for a short read; else the
// host's code (explained).
int read_bytes(XCFILE* f, void* bytes, std::size_t n) {
  int rc = read_quietly(f, bytes, n);
  explain_read(rc);
  return rc;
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

int finish_members(RSKCON* con, RSKTRA* h) {
  const RSKTDF* f = h->file;
  std::string dir = libref_directory(h->libref);
  std::string data = member_file(dir, f->file_name, f->file_length);
  RecoveryScope scope;
  scope.staged_prefix = kNewMemberPrefix;
  return data.empty() ? 0 : finish_save(con, data, dir, scope);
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

}  // namespace pfio

namespace {

// Closes both members: 0, or the host's code when a member could not be closed. A member being
// written is complete only once its close has written its end.
int close_members(RSKTRA* h) {
  int rc = 0;
  for (XCFILE* member : {h->data, h->info})
    if (int closed = member ? xcclose(member) : 0; closed != 0 && rc == 0) rc = closed;
  h->data = h->info = nullptr;
  return rc;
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
    (void)close_members(h);  // a failed open: nothing to keep
    free_writer(h);
    drop_reading(&h->reading);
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

// Closes both members. Every caller reads: a writer closes with close_portfolio_members and
// reads its result.
void rsktrac(RSKCON* con, RSKTRA* h) { (void)close_portfolio_members(con, h, true); }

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
  stop_reading_ahead(h);
  if (!h->writer) close_bucket_datasets(con);
  rskread_flat_end(h);
  const int closed = close_members(h);
  int result = 0;
  if (h->writer) {
    // New members that could not be closed are incomplete: the file stored before stays.
    if (keep && h->writer->info_written && closed == 0 && !h->writer->write_failed) {
      result = commit_new_members(con, h, env, catalog);
    } else {
      discard_new_members(h);
      if (keep && h->writer->info_written) {
        if (closed != 0) xprrlog(closed);
        xpmlog(598, 2529, h->file->name.length, h->file->name.text);
        result = 1;
      }
    }
  }
  free_writer(h);
  drop_levels(&h->read_levels);
  drop_reading(&h->reading);
  std::memset(h->libref, ' ', 8);
  if (h->filter) {
    rskpsfc(h->filter);
    xmtaskf(h->filter, sizeof(RSKPSF));
    h->filter = nullptr;
  }
  h->open = 0;
  return result;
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
