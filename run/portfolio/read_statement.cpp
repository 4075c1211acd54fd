// The READ statement: driver, data-source opening, column binding, the Simple layout, the
// per-instrument writer and the flat reading of simple positions (see read_statement.h).
#include "run/portfolio/read_statement.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <system_error>

#include "compiler/method_text.h"
#include "compiler/resolution.h"
#include "credit/partitions.h"
#include "engine/audit.h"
#include "engine/context_blocks.h"
#include "engine/data_sources.h"
#include "engine/file_naming.h"
#include "engine/instrument_types.h"
#include "engine/portfolio_objects.h"
#include "engine/rskcon.h"
#include "engine/run_context_startup.h"
#include "engine/search_path.h"
#include "engine/variables.h"
#include "envstore/env_files.h"
#include "envstore/object_catalog.h"
#include "envstore/object_lists.h"
#include "host/dataset.h"
#include "host/dates.h"
#include "host/generic.h"
#include "host/lists.h"
#include "host/log.h"
#include "host/missing.h"
#include "records/actions.h"
#include "records/execution_block.h"
#include "records/object_record.h"
#include "records/properties.h"
#include "records/rskcmp.h"
#include "records/run_structures.h"
#include "run/driver/action_runner.h"
#include "run/portfolio/portfolio_access.h"
#include "run/portfolio/read_layouts.h"
#include "working/working_memory.h"
#include "engine/file_naming.h"

namespace qor {

// The flat reading of one portfolio file open for input: its portfolio source, the next data
// source of the list, the one open and, for a one-type data source, its type.
struct FlatReading {
  ReadRun run;
  RSKPOS* portfolio = nullptr;
  NameListNode* next = nullptr;
  ReadSource source{};
  RSKCLS* type = nullptr;
  bool open = false;
  bool started = false;
};

double var_number(const RSKVAR* v) {
  double d = missing_value();
  if (v && v->value) std::memcpy(&d, v->value, sizeof d);
  return d;
}
void set_var_number(RSKVAR* v, double d) {
  if (v && v->value) std::memcpy(v->value, &d, sizeof d);
}

void set_var_text(RSKVAR* v, const char* text, int length) {
  if (!v || !v->value || v->value_length <= 0) return;
  auto* to = static_cast<char*>(v->value);
  int n = std::clamp(length, 0, static_cast<int>(v->value_length));
  std::memset(to, ' ', static_cast<std::size_t>(v->value_length));
  if (n > 0) std::memcpy(to, text, static_cast<std::size_t>(n));
  rskcpdv(v);
}

int text_length(const char* text, int length) {
  // Eight bytes at a time while each is a blank or a zero byte (no bit but 0x20 set): the
  // fields are mostly padding.
  constexpr std::uint64_t kNotPadding = ~0x2020202020202020ULL;
  for (std::uint64_t word; length >= 8; length -= 8) {
    std::memcpy(&word, text + length - 8, sizeof word);
    if (word & kNotPadding) break;
  }
  while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '\0')) --length;
  return length;
}

bool same_id(const ReadText& a, const ReadText& b) {
  return a.length == b.length && std::memcmp(a.text, b.text, static_cast<std::size_t>(a.length)) == 0;
}

namespace {

RSKVAR* sys(RSKCON* con, SystemVariable slot) { return con->system_vars[slot]; }

bool same_upper(const char* text, int length, const char* word) {
  int n = static_cast<int>(std::strlen(word));
  if (text_length(text, length) != n) return false;
  for (int i = 0; i < n; ++i)
    if (std::toupper(static_cast<unsigned char>(text[i])) != word[i]) return false;
  return true;
}

// The variable is read from instrument data: an input variable, one of the layouts' own
// columns, or a risk factor (the factors of a quadratic value).
bool readable(const RSKVAR* v) {
  return has_attr(v, kAttrInput) || v->role == kRoleInputVar || v->kind == kKindFactor;
}

bool timing_on(const RSKCON* con) { return !con->no_timer && !generic_output(); }

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

const RSKNAME& source_name(const ReadSource* s) { return s->source->name; }

// The instrument types in definition order.
RSKCLS* first_type(RSKCON* con) {
  return con->instrument_block ? static_cast<RSKCLS*>(con->instrument_block->types_head) : nullptr;
}

bool host_missing_column(int rc) {
  return (static_cast<unsigned>(rc) & kXoStatusMask) ==
         (static_cast<unsigned>(kXoNoSuchVariable) & kXoStatusMask);
}

// True when a READ puts its new members in place together with the environment's catalog: the
// environment is written directly (no work copy), its catalog is there and not held open, and
// the members lie in its folder or its output folder, where a recovery of its catalog may
// place them.
bool stores_with_catalog(RSKCON* con, const RSKTRA& handle) {
  namespace fs = std::filesystem;
  RSKENV* env = con->environment;
  if (!env || !env->file || con->second_environment || con->env_state.temporary || env->library)
    return false;
  std::error_code ec;
  if (!fs::is_regular_file(env->file, ec)) return false;
  fs::path members = fs::absolute(rsktra_directory(&handle), ec).lexically_normal();
  auto within = [&](const std::string& root) {
    if (root.empty()) return false;
    fs::path rel = members.lexically_relative(fs::absolute(root, ec).lexically_normal());
    return !rel.empty() && *rel.begin() != "..";
  };
  std::string output(env->output_path.text ? env->output_path.text : "", env->output_path.length);
  return within(directory_of(env)) || within(output);
}

}  // namespace

// ---- Messages and rows ----

bool counted_message(ReadSource* s) { return s->messages++ < kReadMessageLimit; }

void check_message_limit(ReadSource* s) {
  if (s->messages > kReadMessageLimit && !s->limit_reached) {
    s->limit_reached = 1;
    xpmlog(598, 1805, kReadMessageLimit, source_name(s).length, source_name(s).text);
  }
}

int next_row(ReadSource* s) {
  int rc = xoget(s->dataset);
  if (rc == 0) return 0;
  if (rc != kXoEndOfData) xprrlog(rc);
  return -1;
}

void fetch_row(ReadSource* s) {
  if (s->selection) (void)xyvget(s->selection, 0);  // a made selection cannot fail
}

void report_layout(ReadRun* run, RSKCLS* type, int kind) {
  auto& done = run->layout_reported;
  if (std::find(done.begin(), done.end(), type) != done.end()) return;
  done.push_back(type);
  if (kind == 1)
    xpmlog(598, 1824, type->name.length, type->name.text, "CASHFLOWS", "CASH_FLOW");
  else
    xpmlog(598, 1824, type->name.length, type->name.text, "QUADRATIC", "QUADRATIC");
}

// ---- Opening a data source ----

int rskread_open_dataset(RSKCON* con, const NameHead* portfolio, const NameHead* name,
                         ReadSource* out) {
  std::memset(static_cast<void*>(out), 0, sizeof *out);
  if (portfolio) out->portfolio = *portfolio;
  RSKOBJF* object = rskdat(con, name);
  auto* source = object ? static_cast<RSKDAT*>(rssofiq(con, object, kAccessRead)) : nullptr;
  if (!source) {
    xpmlog(598, 1803, name->length, name->text, out->portfolio.length, out->portfolio.text);
    return 1;
  }
  out->source = source;
  char path[kPathRoom] = {};
  int rc = rskpthg(con, &source->dataset, "DATASET ", 1, out->libref, &out->member, path, 0);
  if (rc != 0) {
    xpmlog(598, 1804, source->dataset.length, source->dataset.text, name->length, name->text,
           out->portfolio.length, out->portfolio.text);
    return rc;
  }
  // The display name: LIBREF.MEMBER.
  int lib = text_length(out->libref, 8);
  std::string full(out->libref, static_cast<std::size_t>(lib));
  full += '.';
  full.append(out->member.text, static_cast<std::size_t>(std::clamp<int>(out->member.len, 0, 32)));
  for (char& c : full) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  out->full_length = static_cast<std::int32_t>(std::min(full.size(), sizeof out->full_name));
  std::memcpy(out->full_name, full.data(), static_cast<std::size_t>(out->full_length));

  out->messages = out->limit_reached = 0;
  XOOPENREQ request;
  std::memset(&request, 0, sizeof request);
  std::memcpy(request.libref, out->libref, 8);
  std::memset(request.member, ' ', sizeof request.member);
  std::memcpy(request.member, out->member.text, static_cast<std::size_t>(out->member.len));
  request.member_length = out->member.len;
  std::memset(request.memtype, ' ', sizeof request.memtype);
  request.mode = kXoModeInput;
  request.flag = 1;
  XODS* handle = nullptr;
  rc = xoopen(&handle, &request);
  if (rc != 0 || !handle) {
    xprrlog(rc);
    xpmlog(598, 1810, static_cast<int>(out->member.len), out->member.text, name->length,
           name->text, -1, out->full_length, out->full_name);
    return 1;
  }
  out->dataset = handle;
  return 0;
}

void rskread_close_dataset(ReadSource* s) {
  if (s->selection) xvgett(s->selection);
  if (s->dataset) (void)xoclose(s->dataset, 0);  // only read: nothing to keep
  s->selection = nullptr;
  s->dataset = nullptr;
}

// ---- Column binding ----

void clear_bindings(RSKCON* con) {
  for (RSKVAR* v = con->variables_head; v; v = v->next) {
    v->found = 0;
    v->column = 0;
  }
}

int list_count(const VariableListNode* list) {
  int n = 0;
  for (; list; list = list->next) ++n;
  return n;
}

int start_binding(ReadSource* s, int count) {
  int rc = xvgeti(s->dataset, count, &s->selection);
  if (rc != 0) {
    xprrlog(rc);
    s->selection = nullptr;
    xpmlog(598, 1811, static_cast<int>(s->member.len), s->member.text, source_name(s).length,
           source_name(s).text, -1, s->full_length, s->full_name);
    return 1;
  }
  return 0;
}

int finish_binding(ReadSource* s) { return s->selection && xvgete(s->selection) == 0 ? 0 : 1; }

int get_var(ReadSource* s, RSKVAR* v, const char* column, int length) {
  if ((v->type_class != 1 && v->type_class != 2) || !v->value) return 1;
  int number = 0;
  int rc = kXoNoSuchVariable;
  if (column && length > 0) rc = xvfind(s->dataset, column, length, &number, 0);
  if (rc != 0 || number < 1) {
    column = v->name.text;
    length = v->name.length;
    number = 0;
    rc = xvfind(s->dataset, column, length, &number, 0);
  }
  v->column = rc == 0 && number > 0 ? number : 0;
  if (!v->column) {
    if (rc != 0 && !host_missing_column(rc) && counted_message(s)) xprrlog(rc);
    return 1;
  }
  XVDESC d;
  if (int status = xvname(s->dataset, number, &d); status != 0) {
    if (counted_message(s)) xprrlog(status);
    return 1;
  }
  if (d.type != v->type_class) {
    if (counted_message(s))
      xpmlog(598, v->type_class == 1 ? 1816 : 1817, length, column,
             static_cast<int>(s->member.len), s->member.text, source_name(s).length,
             source_name(s).text, v->name.length, v->name.text, -1, s->full_length,
             s->full_name);
    return 1;
  }
  v->found = 1;
  int size = v->type_class == 1 ? 8 : v->value_length;
  if (int status = xvgetd(s->selection, number, 0, v->value, size); status != 0) {
    v->found = 0;
    if (counted_message(s)) {
      xprrlog(status);
      xpmlog(598, 1815, length, column, static_cast<int>(s->member.len), s->member.text,
             source_name(s).length, source_name(s).text, -1, s->full_length, s->full_name);
    }
    return 1;
  }
  return 0;
}

int check_var(ReadSource* s, RSKVAR* v) {
  if (v && v->found) return 0;
  if (counted_message(s))
    xpmlog(598, 1812, v ? v->name.length : 0, v ? v->name.text : "",
           static_cast<int>(s->member.len), s->member.text, source_name(s).length,
           source_name(s).text, -1, s->full_length, s->full_name);
  return 1;
}

int map_variable_names(RSKCON* con, ReadSource* s, RSKCLS* type) {
  int result = 0;
  for (ColumnMapping* m = s->source->mappings_head; m; m = m->next) {
    RSKVAR* v = rskvar(con, &m->variable);
    if (!v) {
      xpmlog(598, 1808, m->variable.length, m->variable.text, source_name(s).length,
             source_name(s).text, -1, s->full_length, s->full_name);
      result = 1;
      continue;
    }
    if (type && v != sys(con, kSysInstID) && !rskvc(con, type, &m->variable)) {
      xpmlog(598, 1823, m->variable.length, m->variable.text, source_name(s).length,
             source_name(s).text, type->name.length, type->name.text);
      result = 1;
      continue;
    }
    if (v->found) continue;
    if (!readable(v)) {
      xpmlog(598, 1017, v->name.length, v->name.text, source_name(s).length, source_name(s).text);
      continue;
    }
    if (v->data_type == kTypeArray) {
      xpmlog(598, 1019, v->name.length, v->name.text, source_name(s).length, source_name(s).text);
      continue;
    }
    const char* column = m->column;
    int length = text_length(m->column, m->column_length);
    // The counterparty columns keep their short names.
    bool empty = length == 0;
    if (same_upper(v->name.text, v->name.length, "COUNTERPARTYID") &&
        (empty || same_upper(column, length, "COUNTERPARTYID"))) {
      column = "CPTYID";
      length = 6;
    } else if (same_upper(v->name.text, v->name.length, "COUNTERPARTYTYPE") &&
               (empty || same_upper(column, length, "COUNTERPARTYTYPE"))) {
      column = "CPTYTYPE";
      length = 8;
    }
    if (get_var(s, v, column, length) != 0) {
      if (counted_message(s))
        xpmlog(598, 1812, length, column, static_cast<int>(s->member.len), s->member.text,
               source_name(s).length, source_name(s).text, -1, s->full_length, s->full_name);
      result = 1;
    }
  }
  return result;
}

int lookup_variables(RSKCON*, ReadSource* s, VariableListNode* list) {
  // A variable get_var cannot bind (no such column, or one of the other type, which it says)
  // is read as missing: nothing more to do here.
  for (VariableListNode* n = list; n; n = n->next) {
    RSKVAR* v = n->var;
    if (!v || !readable(v) || v->found) continue;
    if (same_upper(v->name.text, std::min<int>(v->name.length, 32), "COUNTERPARTYID"))
      (void)get_var(s, v, "CPTYID", 6);
    else if (same_upper(v->name.text, std::min<int>(v->name.length, 32), "COUNTERPARTYTYPE"))
      (void)get_var(s, v, "CPTYTYPE", 8);
    else
      (void)get_var(s, v, nullptr, 0);
  }
  return 0;
}

// ---- Identifier and type of a row ----

namespace {

// The bytes read of a character column as text: its length, at most that of a ReadText.
int text_column_width(ReadSource* s, int column) {
  for (const ReadSource::TextColumn& c : s->text_columns)
    if (c.column == column) return c.width;
  int width = static_cast<int>(sizeof(ReadText::text));
  XVDESC d;
  if (xvname(s->dataset, column, &d) == 0 && d.length > 0) width = std::min(width, d.length);
  for (ReadSource::TextColumn& c : s->text_columns)
    if (c.column == 0) {
      c = {column, width};
      break;
    }
  return width;
}

// The text of a character column of the current row (only its first length bytes are set).
int read_text_column(ReadSource* s, const RSKVAR* v, ReadText* out) {
  out->length = 0;
  if (!v || v->column < 1) return 1;
  int width = text_column_width(s, v->column);
  if (xvget1c(s->dataset, v->column, out->text, width) != 0) return 1;
  out->length = text_length(out->text, width);
  return 0;
}

// The instrument type a row's text names, looked up once per text and data source.
RSKCLS* type_named(RSKCON* con, ReadSource* s, const char* text, int length) {
  const int kept = static_cast<int>(std::size(s->types_seen));
  for (int i = 0; i < std::min(s->types_count, kept); ++i) {
    const ReadSource::TypeSeen& t = s->types_seen[i];
    if (t.length == length && std::memcmp(t.text, text, static_cast<std::size_t>(length)) == 0)
      return t.type;
  }
  NameHead name{0, static_cast<std::uint16_t>(length), const_cast<char*>(text)};
  RSKCLS* type = rskcls(con, &name);
  if (type) {
    ReadSource::TypeSeen& t = s->types_seen[s->types_count++ % kept];
    std::memcpy(t.text, text, static_cast<std::size_t>(length));
    t.length = length;
    t.type = type;
  }
  return type;
}

void report_unreadable(ReadSource* s, const RSKVAR* v) {
  if (counted_message(s))
    xpmlog(598, 1806, v ? v->name.length : 0, v ? v->name.text : "",
           static_cast<int>(s->member.len), s->member.text, source_name(s).length,
           source_name(s).text, -1, s->full_length, s->full_name);
}

}  // namespace

int read_id_value(RSKCON* con, ReadSource* s, ReadText* id) {
  return read_text_column(s, sys(con, kSysInstID), id);
}

int read_insttype_value(RSKCON* con, ReadSource* s, ReadText* type_text, const ReadText* id,
                        RSKCLS** type) {
  *type = nullptr;
  if (read_text_column(s, sys(con, kSysInstType), type_text) != 0) {
    report_unreadable(s, sys(con, kSysInstType));
    return 1;
  }
  const int length = std::min(type_text->length, 32);
  *type = length > 0 ? type_named(con, s, type_text->text, length) : nullptr;
  if (!*type) {
    if (counted_message(s))
      xpmlog(598, 1807, type_text->length, type_text->text, id->length, id->text,
             source_name(s).length, source_name(s).text);
    return 1;
  }
  return 0;
}

// ---- Writing one instrument ----

int write_transaction(ReadRun* run, ReadSource* s, RSKCLS* type, const ReadText* id) {
  RSKCON* con = run->con;
  if (id->length <= 0) {
    // An instrument without an identifier cannot be found or told from the others.
    if (counted_message(s))
      xpmlog(598, 1841, sys(con, kSysInstID)->name.length, sys(con, kSysInstID)->name.text,
             static_cast<int>(s->member.len), s->member.text, source_name(s).length,
             source_name(s).text, -1, s->full_length, s->full_name);
    ++run->refused;
    return 0;
  }
  set_var_text(sys(con, kSysInstType), type->name.text, type->name.length);
  set_var_text(sys(con, kSysInstID), id->text, id->length);
  set_var_text(sys(con, kSysInstSource), source_name(s).text, source_name(s).length);
  for (VariableListNode* n = type->members_head; n; n = n->next) rskcpdv(n->var);

  // The input methods see the number of the instrument being read in both counters.
  RSKVAR* number = sys(con, kSysInstNumber);
  RSKVAR* total = sys(con, kSysInstTotal);
  double kept_number = var_number(number), kept_total = var_number(total);
  double next = (is_missing(kept_number) ? 0 : kept_number) + 1;
  set_var_number(number, next);
  set_var_number(total, next);
  // A failed run runs no more input methods; its failure flag ends the read.
  for (int i = 0; i < type->input_count && i < kMaxInputActions; ++i)
    if (type->inputs[i].set && rskexac(con, &type->input_actions[i]) != 0) break;
  set_var_number(number, kept_number);
  set_var_number(total, kept_total);

  if (!run->handle) return 0;
  // A long read notes its progress every kReadNoteStep instruments.
  if (++run->written % kReadNoteStep == 0)
    xpmlog(598, 1813, static_cast<long>(run->written), run->file.length, run->file.text);
  if (rsktraw(con, run->handle, type) == 2) {
    if (run->refused < kReadMessageLimit)
      xpmlog(598, 1707, type->name.length, type->name.text, id->length, id->text,
             source_name(s).length, source_name(s).text, run->file.length, run->file.text);
    else if (run->refused == kReadMessageLimit)
      xpmlog(598, 1708, kReadMessageLimit, run->file.length, run->file.text);
    ++run->refused;
  }
  return 0;
}

// ---- The Simple layout ----

int rskread_open_flat_one_type(ReadRun* run, ReadSource* s, RSKCLS** out) {
  RSKCON* con = run->con;
  *out = nullptr;
  RSKDAT* d = s->source;
  RSKCLS* type = rskcls(con, &d->type_name);
  if (!type) {
    xpmlog(598, 1821, d->type_name.length, d->type_name.text, d->name.length, d->name.text);
    return 1;
  }
  if (type->cash_flows || type->quadratic) {
    report_layout(run, type, type->cash_flows ? 1 : 2);
    return 1;
  }
  if (start_binding(s, type->members_count + con->lists.system.count) != 0) return 1;
  int rc = map_variable_names(con, s, type);
  rc = std::max(rc, lookup_variables(con, s, con->lists.system.head));
  rc = std::max(rc, lookup_variables(con, s, type->members_head));
  RSKVAR* inst_type = sys(con, kSysInstType);
  if (inst_type && inst_type->found)
    xpmlog(598, 1818, inst_type->name.length, inst_type->name.text,
           static_cast<int>(s->member.len), s->member.text, d->name.length, d->name.text,
           inst_type->name.length, inst_type->name.text, type->name.length, type->name.text);
  rc = std::max(rc, check_var(s, sys(con, kSysInstID)));
  if (rc != 0) return rc;
  if (finish_binding(s) != 0) return 1;
  rsktrai(con, type);
  *out = type;
  return 0;
}

int rskread_read_flat_one_type(RSKCON* con, ReadSource* s, ReadText* id) {
  if (next_row(s) != 0) return -1;
  if (read_id_value(con, s, id) != 0) {
    report_unreadable(s, sys(con, kSysInstID));
    return 1;
  }
  return 0;
}

int rskread_open_flat_many_types(ReadRun* run, ReadSource* s) {
  RSKCON* con = run->con;
  if (start_binding(s, con->lists.instruments.count + con->lists.system.count) != 0) return 1;
  if (int rc = map_variable_names(con, s, nullptr); rc != 0) return rc;
  lookup_variables(con, s, con->lists.system.head);
  lookup_variables(con, s, con->lists.instruments.head);
  int rc = check_var(s, sys(con, kSysInstType));
  rc = std::max(rc, check_var(s, sys(con, kSysInstID)));
  if (rc != 0) return rc;
  return finish_binding(s);
}

int rskread_read_flat_many_types(ReadRun* run, ReadSource* s, RSKCLS** type, ReadText* id) {
  RSKCON* con = run->con;
  *type = nullptr;
  check_message_limit(s);
  if (next_row(s) != 0) return -1;
  if (read_id_value(con, s, id) != 0) {
    report_unreadable(s, sys(con, kSysInstID));
    return 1;
  }
  ReadText type_text;
  if (read_insttype_value(con, s, &type_text, id, type) != 0) return 1;
  return 0;
}

int read_flat_dataset(ReadRun* run, ReadSource* s) {
  RSKCON* con = run->con;
  ReadText id;
  if (s->source->type_name.length > 0) {
    RSKCLS* type = nullptr;
    if (int rc = rskread_open_flat_one_type(run, s, &type); rc != 0) return rc;
    for (;;) {
      int rc = rskread_read_flat_one_type(con, s, &id);
      if (rc < 0) return -1;
      if (rc > 0) continue;
      fetch_row(s);
      write_transaction(run, s, type, &id);
    }
  }
  if (int rc = rskread_open_flat_many_types(run, s); rc != 0) return rc;
  for (;;) {
    RSKCLS* type = nullptr;
    int rc = rskread_read_flat_many_types(run, s, &type, &id);
    if (rc < 0) return 0;
    if (rc > 0) continue;
    if (type->cash_flows || type->quadratic) {
      report_layout(run, type, type->cash_flows ? 1 : 2);
      continue;
    }
    rsktrai(con, type);
    fetch_row(s);
    write_transaction(run, s, type, &id);
  }
}

// ---- Reading a portfolio source ----

int get_input_actions(RSKCON* con) {
  int result = 0;
  for (RSKCLS* type = first_type(con); type; type = type->next) {
    result = std::max(result, rskrsv1(con, type));
    if (type->price.set) result = std::max(result, prepare_if_defined(con, type));
  }
  return result;
}

int read_pos(ReadRun* run, RSKPOS* pos, int* count) {
  RSKCON* con = run->con;
  *count = 0;
  int result = 0;
  bool unread = false;
  for (NameListNode* n = pos->sources_head; n; n = n->next) {
    ++*count;
    ReadSource s;
    if (rskread_open_dataset(con, &pos->name, &n->name, &s) != 0) {
      unread = true;
      continue;
    }
    if (con->audit) {
      char when[64] = {};
      audit_datetime(con, wzdttme(), when, sizeof when);
      rskadtp(con, 598, 3907, con->user_name_length, con->user_name, when, n->name.length,
              n->name.text, s.full_length, s.full_name);
    }
    clear_bindings(con);
    int rc = 0;
    switch (s.source->format) {
      case kFormatSimple:
        rc = read_flat_dataset(run, &s);
        break;
      case kFormatSparse:
        rc = read_sparse_dataset(run, &s);
        break;
      case kFormatCashFlow:
        rc = read_cashflows_dataset(run, &s);
        break;
      case kFormatQuadratic:
        rc = read_quad_value_dataset(run, &s);
        break;
      case 5:
        xebug("rskread: Points type ds %*s not supported", n->name.length, n->name.text);
        rc = 1;
        break;
      default:
        xebug("rskread: bad ds format code %i for %*s", s.source->format, n->name.length,
              n->name.text);
        rc = 1;
        break;
    }
    rskread_close_dataset(&s);
    result = std::max(result, rc == -1 ? 0 : rc);
  }
  return unread ? kSourceUnread : result;
}

// ---- The driver ----

namespace {

// The saved form of a portfolio-file object that a READ redefines, put back when the READ fails.
struct PreviousObject {
  SLPOOL* pool = nullptr;
  SLIST* list = nullptr;
  RSKOBJF* object = nullptr;
  ~PreviousObject() {
    if (pool) slpool_free(pool);
  }
  void keep(RSKCON* con, const NameHead* name) {
    // An object the session has not used yet is loaded from its catalog first: a failed READ
    // must find it to put it back, or it would delete the file that is there.
    RSKOBJF* entry = rsktdf(con, name);
    auto* file = entry ? static_cast<RSKTDF*>(entry->record ? entry->record
                                                            : rssofiq(con, entry, kAccessRead))
                       : nullptr;
    if (!file) return;
    pool = slpool_new(0);
    int id = pool ? slnewl(pool, 0, &list) : 0;
    if (!pool || id <= 0 || !list || rsstdfg(con, file, list, pool, "rskread") != 0) {
      list = nullptr;
      return;
    }
    object = entry;
  }
  void restore(RSKCON* con) {
    // Restores what the read took; a failure was reported.
    if (object && list) (void)rsstdfs(con, list, pool, "rskread", nullptr, object);
  }
};

// The REREAD_SIMPLE_POSITIONS check of MINIMIZE_PORTFOLIO_SIZE: the full flag stays 0 only when
// no instrument type has an input method.
unsigned char minimize_check(RSKCON* con) {
  for (RSKCLS* type = first_type(con); type; type = type->next) {
    if (type->input_count < 1) continue;
    xpslog("%2zIgnoring the REREAD_SIMPLE_POSITIONS option. To use the "
           "REREAD_SIMPLE_POSITIONS option in the READ statement, no instrument in the "
           "environment can contain an input method. The instrument \"%*s\" has %li input "
           "methods.",
           type->name.length, type->name.text, static_cast<long>(type->input_count));
    return 1;
  }
  xpslog("%3zSpecifying MINIMIZE_PORTFOLIO_SIZE lessens the size of the portfolio file. However, "
         "it requires any RUNPROJECT using this portfolio to look back to the original data set "
         "specified with the Portfolio Data Source objects. Changing any of these data sets "
         "between this READ and the subsequent RUNPROJECT that uses this portfolio may induce "
         "inconsistencies which would cause the RUNPROJECT to fail.");
  return 0;
}

// Simple positions are read back from Simple data sources only: a source with another layout
// keeps every position in the file, or its instruments of plain types would be lost.
bool sources_all_simple(RSKCON* con, RSKPOS* pos) {
  for (NameListNode* n = pos->sources_head; n; n = n->next) {
    RSKOBJF* object = rskdat(con, &n->name);
    auto* d = object ? static_cast<RSKDAT*>(rssofiq(con, object, kAccessRead)) : nullptr;
    if (d && d->format != kFormatSimple) {
      xpmlog(598, 1826, d->name.length, d->name.text);
      return false;
    }
  }
  return true;
}

// The audit records of a READ: started (3906) and ended (3908).
void audit_read(RSKCON* con, int number, const NameHead* file, const RSKPOS* pos, int result) {
  if (!con->audit) return;
  char when[64] = {};
  audit_datetime(con, wzdttme(), when, sizeof when);
  if (number == 3906)
    rskadtp(con, 598, 3906, con->user_name_length, con->user_name, when, file->length, file->text,
            pos->name.length, pos->name.text);
  else
    rskadtp(con, 598, 3908, con->user_name_length, con->user_name, when, file->length, file->text,
            pos->name.length, pos->name.text, result != 0 ? "failed" : "succeeded");
}

// Step 6: working memory, resolution and the input program. 0, or the failing step's code.
int prepare_run(RSKCON* con, const NameHead* file) {
  auto step = [&](int rc, int message) {
    if (rc != 0) xpmlog(598, message, file->length, file->text);
    return rc;
  };
  if (!con->exec) return step(1, 2741);
  if (int rc = step(rskmem0(con), 2741)) return rc;
  if (int rc = step(rskrsv0(con), 2742)) return rc;
  if (int rc = step(rskmem1(con), 9508)) return rc;
  if (int rc = step(get_input_actions(con), 2746)) return rc;
  if (int rc = step(rskmem2(con), 2741)) return rc;
  con->exec->working_memory = 0;
  if (int rc = step(rskgen0(con), 2747)) return rc;
  if (int rc = step(rskgen1(con), 2747)) return rc;
  return step(rskgcmp(con), 2748);
}

// Step 7: a library reference names the directory of the portfolio file.
void library_path(const char* libref, const NameHead* file, NameHead* path) {
  if (!libref || libref[0] == '\0' || text_length(libref, 8) == 0) return;
  char name[9] = {};
  for (int i = 0; i < 8; ++i)
    name[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(libref[i])));
  const char* where = nullptr;
  int length = 0;
  int n = text_length(name, 8);
  name[n] = '\0';
  if (zlib2ph(name, &where, &length) != 0 || !where) {
    xpmlog(670, 1179, name);
    return;
  }
  if (path->length > 0) xpmlog(670, 1181, file->length, file->text);
  path->text = const_cast<char*>(where);
  path->length = static_cast<std::uint16_t>(length);
}

}  // namespace

int rskread1(RSKCON* con, RSKPOS* pos, const NameHead* file, NameHead* path,
             NameListNode* filters, const char* libref, int full) {
  auto partition_start = std::chrono::steady_clock::now();
  if (bucket_mitigants(con, file) != 0) return 1;
  int partitioned = partitions_made(con);
  if (partitioned && timing_on(con))
    xpslog("%3zPartitioning migitigants required %f seconds.", seconds_since(partition_start));
  if (!pos) return 1;
  if (pos->source_count < 1) {
    xpmlog(598, 1801, pos->name.length, pos->name.text, file->length, file->text);
    return 1;
  }
  xpslog(" ");
  xpmlog(598, 2779, file->length, file->text);
  auto start = std::chrono::steady_clock::now();

  RSKTRA handle{};
  ReadRun run{con, &handle, *file, 0, {}};
  PreviousObject previous;
  RSKOBJF* object = nullptr;
  bool memory = false;
  int sources = 0;
  int result = 0;
  do {
    if (rskpre0(con) != 0) result = 1;
    if (!sys(con, kSysInstType)) {
      xebug("rskread: read_pos: null sysvar.type.");
      result = 1;
    }
    if (!sys(con, kSysInstID)) {
      xpmlog(598, 1253, "InstID");
      result = 1;
    }
    if (result != 0) break;
    audit_read(con, 3906, file, pos, 0);
    memory = con->exec != nullptr;
    if ((result = prepare_run(con, file)) != 0) break;
    if (con->exec) con->exec->memory[kMemPricing] += static_cast<std::int32_t>(rskmcmp(con));

    library_path(libref, file, path);
    previous.keep(con, file);
    if (rsktdfd(con, &object, file, &pos->name, nullptr, path, nullptr) != 0 || !object) {
      xpmlog(598, 2743, file->length, file->text);
      object = nullptr;
      result = 1;
      break;
    }
    if ((result = rskexax(con, kBlockInit)) != 0) {
      xpmlog(598, 2822);
      break;
    }
    handle.full = static_cast<unsigned char>(full ? 1 : 0);
    if (!full) handle.full = minimize_check(con);
    if (!handle.full && !sources_all_simple(con, pos)) handle.full = 1;
    if ((result = rsktrao(con, &handle, file, 'O')) != 0) {
      xpmlog(598, 2744, file->length, file->text);
      break;
    }
    if (filters && (result = rsktraf(con, &handle, filters)) != 0) {
      xpmlog(598, 2745, file->length, file->text);
      break;
    }
    // Without its partition data sets the file would lose the partition of every position.
    if (partitioned &&
        (set_partition_target(con, handle.libref, handle.file->file_name,
                              handle.file->file_length) != 0 ||
         open_bucket_dataset1(con, 2) != 0 || open_bucket_dataset2(con, 2) != 0)) {
      xpmlog(598, 1827, file->length, file->text);
      result = 1;
      break;
    }
    long errors_before = xperrors();
    int rc = read_pos(&run, pos, &sources);
    // A source that cannot be found or opened fails the READ, and so does any error while its
    // sources are read (a column missing or of the wrong type, a row that cannot be read): the
    // file would otherwise be written without those instruments, or their values, (or, with
    // none read, deleted) over the one that is there.
    if (rc == kSourceUnread) {
      result = 1;
    } else if (rc != 0 || xperrors() > errors_before) {
      xpmlog(598, 2749, file->length, file->text);
      result = 1;
    } else if (handle.open && handle.instruments < 1 && previous.object) {
      // Sources that hold no instrument do not empty a portfolio file that is there: deleting
      // the file first asks for that.
      xpmlog(598, 1840, pos->name.length, pos->name.text, file->length, file->text);
      result = 1;
    }
    if ((rc = rskexax(con, kBlockTerm)) != 0) {
      xpmlog(598, 2823);
      result = rc;
      break;
    }
    // The closing records make the new members replace the old ones when the file closes.
    if ((rc = rsktriw(con, &handle)) != 0) result = rc;
  } while (false);

  // The closing sequence: a failed READ keeps the partition data sets it found.
  release_buckets(con, result > 0 ? 1 : 0);
  double in_file = handle.open ? handle.instruments : 0;
  double presented = handle.open ? handle.presented : 0;
  double kept = handle.open ? handle.kept : 0;
  // Without a work copy the object is written into a staged copy of the environment's catalog
  // and put in place with the new members, under one record: a READ stopped anywhere leaves the
  // object and the members of one writing. Otherwise (a work copy, whose save commits it, or
  // members outside the environment's folders) the members are put in place before the object
  // that names them is stored: a READ stopped in between leaves the old object, never an object
  // whose members are missing.
  bool stored = false;
  if (handle.open && result <= 0 && object && stores_with_catalog(con, handle)) {
    RSKENV* env = con->environment;
    auto write_object = [&](RSKENV* staged) {
      RSKENV* bound = object->env;
      auto level = object->level;
      con->environment = staged;
      int rc = rssofis(con, object, nullptr);
      con->environment = env;
      object->env = env;
      object->level = bound == env ? level : kLevelRebound;
      return rc;
    };
    if (close_portfolio_members(con, &handle, true, env, write_object) != 0) result = 1;
    stored = result <= 0;
  } else if (handle.open && close_portfolio_members(con, &handle, result <= 0) != 0) {
    result = 1;
  }
  if (result > 0) {
    xpmlog(598, 1802, file->length, file->text, pos->name.length, pos->name.text);
  } else if (object && !stored) {
    if (int rc = rssofis(con, object, nullptr); rc != 0) {
      xpmlog(598, 2740, file->length, file->text);
      result = rc;
    }
  }
  if (in_file < 1) xpmlog(598, 1809, file->length, file->text);
  if (timing_on(con)) {
    double elapsed = seconds_since(start);
    xpmlog(598, 2777, std::floor(elapsed / 60), std::fmod(elapsed, 60.0));
  }
  xpmlog(598, 1800, file->length, file->text, pos->name.length, pos->name.text, in_file,
         presented, sources, kept);
  con->last_read.in_file = in_file;
  con->last_read.presented = presented;
  con->last_read.kept = kept;
  con->last_read.sources = sources;
  if (result > 0 && previous.object) {
    // A failed READ leaves the portfolio file that was there as it was.
    previous.restore(con);
  } else if (in_file <= 0 || result > 0) {
    if (object) {
      if (in_file <= 0 && result <= 0) xpmlog(598, 1830, file->length, file->text);
      (void)rsktrad(con, object);  // a failure is said (598/3600); the READ fails either way
    }
    if (result <= 0) result = -1;
  }
  if (memory) {
    rskmemp(con, 4112, file->length, 0);
    rskmemf(con);
  }
  audit_read(con, 3908, file, pos, result);
  return result;
}

int rskread(RSKCON* con, RSKPOS* source, const NameHead* file, NameHead* path,
            NameListNode* filters, const char* libref) {
  return rskread1(con, source, file, path, filters, libref, 1);
}

// ---- Flat reading ----

namespace {

void close_flat_source(FlatReading* f) {
  if (f->open) rskread_close_dataset(&f->source);
  f->open = false;
  f->type = nullptr;
}

// Opens the next Simple data source: 0, -1 after the last (or at a first one of another
// layout), 1 on failure.
int open_flat_source(RSKCON* con, FlatReading* f) {
  if (!f->next) return -1;
  NameListNode* n = f->next;
  f->next = n->next;
  bool first = !f->started;
  f->started = true;
  clear_bindings(con);
  if (rskread_open_dataset(con, &f->portfolio->name, &n->name, &f->source) != 0) return 1;
  f->open = true;
  if (f->source.source->format != kFormatSimple) {
    close_flat_source(f);
    return first ? -1 : 1;
  }
  int rc = f->source.source->type_name.length > 0
               ? rskread_open_flat_one_type(&f->run, &f->source, &f->type)
               : rskread_open_flat_many_types(&f->run, &f->source);
  if (rc != 0) {
    close_flat_source(f);
    return 1;
  }
  return 0;
}

}  // namespace

int rskread_flat_position(RSKCON* con, RSKTRA* h, RSKCLS** out) {
  *out = nullptr;
  if (!h || !h->file) return 1;
  FlatReading* f = h->flat_reading;
  if (!f) {
    RSKOBJF* object = rskpos(con, &h->file->source_name);
    auto* pos = object ? static_cast<RSKPOS*>(rssofiq(con, object, kAccessRead)) : nullptr;
    if (!pos) {
      xpmlog(670, 1133, h->file->source_name.length, h->file->source_name.text);
      return 1;
    }
    f = new FlatReading;
    f->run.con = con;
    f->run.file = h->file->name;
    f->portfolio = pos;
    f->next = pos->sources_head;
    h->flat_reading = f;
  }
  for (;;) {
    if (!f->open) {
      if (int rc = open_flat_source(con, f); rc != 0) return rc;
    }
    ReadText id;
    RSKCLS* type = f->type;
    int rc = type ? rskread_read_flat_one_type(con, &f->source, &id)
                  : rskread_read_flat_many_types(&f->run, &f->source, &type, &id);
    if (rc < 0) {
      close_flat_source(f);
      continue;
    }
    if (rc > 0 || !type || type->cash_flows || type->quadratic) continue;
    rsktrai(con, type);
    fetch_row(&f->source);
    set_var_text(sys(con, kSysInstType), type->name.text, type->name.length);
    set_var_text(sys(con, kSysInstID), id.text, id.length);
    const RSKNAME& name = f->source.source->name;
    set_var_text(sys(con, kSysInstSource), name.text, name.length);
    for (VariableListNode* n = type->members_head; n; n = n->next) rskcpdv(n->var);
    *out = type;
    return 0;
  }
}

void rskread_flat_end(RSKTRA* h) {
  if (!h || !h->flat_reading) return;
  close_flat_source(h->flat_reading);
  delete h->flat_reading;
  h->flat_reading = nullptr;
}

}  // namespace qor
