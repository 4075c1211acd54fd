// Methods: definition through the environment store, the stored source with its line table,
// parsing through the method compile session one line at a time, clearing, deletion, the
// re-parse of every method, listing and printing.
#include "engine/methods.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "engine/environment_routines.h"
#include "records/rskcmp.h"
#include "engine/context_blocks.h"
#include "engine/free_list.h"
#include "engine/higher_routines.h"
#include "engine/linked_list.h"
#include "engine/object_define.h"
#include "engine/print_line.h"
#include "engine/rskcon.h"
#include "host/exit.h"
#include "host/log.h"

namespace qor {
namespace {

// Keeps methods as records of the environment: defines them, stores their source with a table of
// lines, parses, lists and deletes them. rsktrnd makes or reuses the record and rsktrni stores the
// text and, unless the environment is loading, parses it. parse_method opens the shared compile
// session with rskitrn and pushes the lines and then the end marker through rskptrn, which runs
// the name analysis at the marker. The compile block belongs to the context, so a parse resets the
// state left there by the one before. rsktrnc releases source and parse results before new text is
// stored or the record is freed.
constexpr int kMethodRecordRefill = 50;
constexpr int kOutOfMemoryExit = 1016;

void* env_take(RSKCON* con, std::size_t size) {
  QORPOOL* pool = con->env_pool;
  return pool ? pool->allocate(pool, size, kPoolPlain) : nullptr;
}

// The size must be the one the block was taken with, so callers free a block before they change
// the count or length it was computed from.
void env_give(RSKCON* con, void* block, std::size_t size) {
  if (block && con->env_pool) con->env_pool->free(con->env_pool, block, size, 0);
}

// Memory the source cannot do without: 598/500 and the end of the step.
void* env_take_or_exit(RSKCON* con, std::size_t size) {
  void* block = env_take(con, size);
  if (!block) {
    xpmlog(598, 500);
    xexit(kOutOfMemoryExit);
  }
  return block;
}

void set_description(RSKTRN* m, const NameHead* description) {
  m->description.capacity = kMethodDescriptionMax;
  // The text points into the record itself, so it needs no freeing. A longer description is cut at
  // kMethodDescriptionMax, and no closing NUL is written: readers must use the length.
  m->description.text = m->description_text;
  int n = description && description->text ? description->length : 0;
  n = std::min(n, kMethodDescriptionMax);
  if (n) std::memcpy(m->description_text, description->text, n);
  m->description.length = static_cast<std::uint16_t>(n);
}

bool is_end_marker(const char* line) {
  int n = static_cast<int>(std::strlen(line));
  while (n > 0 && line[n - 1] == ' ') --n;
  // Trailing blanks do not matter, but leading blanks or a different case keep a line from being
  // the marker.
  return n == static_cast<int>(std::strlen(kMethodEndMarker)) &&
         std::memcmp(line, kMethodEndMarker, n) == 0;
}

// The symbol name (upper case) starts with the prefix, compared without regard to case.
bool starts_with(const char* name, int length, const char* prefix, int prefix_length) {
  if (length < prefix_length) return false;
  for (int i = 0; i < prefix_length; ++i)
    if (name[i] != std::toupper(static_cast<unsigned char>(prefix[i]))) return false;
  return true;
}

void print_method(RSKCON*, PrintLine& line, RSKTRN* m, int full) {
  line.add_message(598, 91, m->name.length, m->name.text, method_kind_text(m->kind));
  if (m->description.length)
    line.add_message(598, 3, static_cast<int>(m->description.length), m->description.text);
  else
    line.add_message(598, 2);
  line.flush();
  if (!full) return;
  // The first and the last stored line are left out: of five lines the second to fourth are
  // printed, and of two lines none.
  for (int i = 1; i + 1 < m->line_count; ++i)
    xpmout(598, 2206, static_cast<int>(m->lines[i].length), m->lines[i].text);
}

}  // namespace

const char* method_kind_text(char kind) {
  switch (kind) {
    case kMethodInput:
      return "input";
    case kMethodPrice:
      return "price";
    case kMethodTrans:
      return "trans";
    case kMethodProject:
      return "project";
    case kMethodPostVar:
      return "postvar";
    case kMethodPostPrice:
      return "postprice";
    case kMethodUndefined:
      return "*undef*";
    default:
      return "*unknown*";
  }
}

RSKOBJF* rsktrn(RSKCON* con, const NameHead* name) {
  return static_cast<RSKOBJF*>(rsksym(con, catalogue_table(con, kCatMethods), name));
}

char method_kind(RSKCON* con, const NameHead* name) {
  // Asking for read access gets the record behind the catalogue entry. The result is 0 when there
  // is none, which callers can tell from a kind.
  auto* m = static_cast<const RSKTRN*>(higher.rssofiq(con, rsktrn(con, name), kAccessRead));
  return m ? m->kind : 0;
}

int rsktrnd(RSKCON* con, RSKOBJF** out, const NameHead* name, const NameHead* description,
            char kind, RSKOBJF* existing) {
  *out = nullptr;
  RSKOBJF* entry = existing;
  if (!entry && higher.rssofid(con, &entry, name, description, kObjMethod) != 0) return 1;
  // Taken before define_object, which fills entry->record. A redefined method is already in the
  // market's list, and appending it again would link the node twice and count it twice.
  bool fresh = entry->record == nullptr;
  if (define_object<RSKTRN>(con, out, name, description, entry, kObjMethod, &con->free->methods,
                            kMethodRecordRefill, &rsktrnc) != 0)
    return 1;
  auto* m = static_cast<RSKTRN*>(entry->record);
  if (fresh) {
    append_node(con->market->methods_head, con->market->methods_tail, m);
    ++con->market->methods_count;
  }
  m->kind = kind;
  set_description(m, description);
  con->env_changed = 1;
  // Tells the run that its methods must be built again; deletion sets it too.
  con->method_rebuild_pending = 1;
  return 0;
}

int rsktrni(RSKCON* con, RSKTRN* m, char* text, int length, int line_count, int keep, void* blocks,
            int block_count, int mode) {
  // Text without code is reported but counts as success, and it returns before the old source is
  // cleared.
  if (!text || line_count <= 0 || length <= 0) {
    xpslog("%2zMethod %*s has no code.", m->name.length, m->name.text);
    return 0;
  }
  rsktrnc(con, m);
  m->lines = static_cast<MethodLine*>(
      env_take_or_exit(con, sizeof(MethodLine) * static_cast<std::size_t>(line_count)));
  // With keep the record uses the caller's text in place, and source_kept stops rsktrnc from
  // freeing it; that text must outlive its use here. Otherwise the record owns a copy.
  if (keep) {
    m->source = text;
    m->source_kept = 1;
  } else {
    m->source = static_cast<char*>(env_take_or_exit(con, static_cast<std::size_t>(length)));
    std::memcpy(m->source, text, static_cast<std::size_t>(length));
    m->source_kept = 0;
  }
  m->source_length = length;
  m->line_count = line_count;
  // Line i starts after the NUL byte of line i - 1; a text with fewer lines than it claims
  // leaves the missing lines empty rather than reading past its end.
  char* at = m->source;
  char* end = m->source + length;
  for (int i = 0; i < line_count; ++i) {
    int n = at < end ? static_cast<int>(strnlen(at, static_cast<std::size_t>(end - at))) : 0;
    // "AB", NUL, "C", NUL with length 5 gives the lines "AB" and "C". With length 4 the C has no
    // NUL inside the text, so the second line is stored empty, because the parser reads lines as
    // NUL-terminated strings.
    if (at + n >= end) n = 0;  // a last line without its NUL is not taken
    m->lines[i] = {static_cast<std::uint16_t>(n + 1), static_cast<std::int16_t>(n),
                   at < end && n ? at : const_cast<char*>("")};
    if (at < end) at += n + 1;
  }
  if (block_count > 0) {
    m->blocks = blocks;
    m->block_count = block_count;
  }
  // While an environment is loading the text is stored without a parse, so success then says
  // nothing about its syntax.
  if (con->loading) return 0;
  int rc = rsktrns(con, m, mode);
  if (rc != 0) xpmlog(598, 3133, m->name.length, m->name.text);
  return rc;
}

namespace {

// The method's parse; 0, or 1 with the first message of the failure in *first (when given):
// the compiler's for a refused line, the checks' (captured in mode 1) at the end of the method.
int parse_method(RSKCON* con, RSKTRN* m, int mode, std::string* first) {
  m->parse.con = con;
  if (int rc = rskitrn(&m->parse)) return rc;
  RSKCMP* block = m->parse.compiler;
  // Set after rskitrn, which resets block->parse. The checks find the method's name and source
  // through this pointer.
  block->parse.method = m;
  if (m->line_count == 0) {
    m->parsed = 1;
    return 0;
  }
  auto take = [&](const char* text, int length) {
    // Keeps the first text only, since later errors often follow from the first.
    if (first && first->empty() && length > 0) first->assign(text, static_cast<std::size_t>(length));
  };
  // Every line is pushed whatever the one before gave; a line the compiler refused fails the
  // parse even though the end marker closes the method.
  int last = 0;
  bool refused = false;
  for (int i = 0; i < m->line_count; ++i) {
    last = rskptrn(&m->parse, m->lines[i].text, m->kind, mode);
    if (last > 0 && first && first->empty()) {
      char text[512];
      take(text, cmperrt(&block->session, text, sizeof text));
    }
    refused = refused || last > 0;
  }
  // A last result of -1 fails the method before the end marker is pushed, so its names are not
  // analysed.
  if (last == -1) {
    xpmlog(598, 3132, m->name.length, m->name.text);
    char format[256], text[512];
    if (first && first->empty() && wkread(598, 3132, format, sizeof format) >= 0)
      take(text, std::max(xpsstr(text, sizeof text, format, m->name.length, m->name.text), 0));
    return 1;
  }
  if (first) block->messages.length = 0;  // what the end's checks capture
  int end = rskptrn(&m->parse, kMethodEndMarker, m->kind, mode);
  // Both conditions are needed: the marker can end the method normally after an earlier line was
  // refused.
  if (end != kParseEnded || refused) {
    take(block->message_text, std::min<int>(block->messages.length, kCmpMessageCapacity - 1));
    return 1;
  }
  m->parsed = 1;
  m->builtin_flags = block->generation.builtin_flags;
  return 0;
}

}  // namespace

int rsktrns(RSKCON* con, RSKTRN* m, int mode) { return parse_method(con, m, mode, nullptr); }

namespace {

// A message as a caller words it into its own: without its level word, its first line only.
void put_message(std::string text, char* message, int room) {
  static const std::string kError = "ERROR: ";
  // With room enough, "ERROR: Bad name  " followed by a second line becomes "Bad name"; with room
  // 4 it becomes "Bad" and the closing NUL.
  if (text.compare(0, kError.size(), kError) == 0) text.erase(0, kError.size());
  if (std::size_t nl = text.find('\n'); nl != std::string::npos) text.resize(nl);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  if (!message || room <= 0) return;
  int n = std::min(static_cast<int>(text.size()), room - 1);
  std::memcpy(message, text.data(), static_cast<std::size_t>(n));
  message[n] = 0;
}

}  // namespace

int rskptrnk(RSKPARSE* parse, char* message, int room) {
  RSKCMP* block = parse ? parse->compiler : nullptr;
  if (!block) return 0;
  // The method's end marker ended the session's source: compiled, the session holds the method
  // alone and is of no further use (the next parse or run opens a session of its own).
  CMPSESS* session = &block->session;
  char work[64] = {};
  // The program's own error count is tested as well as the return code, so errors recorded during
  // the compilation count as failure.
  int rc = cmppdv(0, work, 0, session->program) != 0 || session->program->error_count != 0;
  block->state = kCmpFailed;
  if (rc) {
    char text[512];
    put_message(std::string(text, static_cast<std::size_t>(cmperrt(session, text, sizeof text))),
                message, room);
  }
  return rc;
}

int rsktrnk(RSKCON* con, RSKTRN* m, char* message, int room) {
  std::string first;
  int rc = parse_method(con, m, kCaptureMessages, &first);
  if (rc != 0) {
    put_message(first, message, room);
  } else if (m->line_count > 0 && rskptrnk(&m->parse, message, room) != 0) {
    rc = 1;
  }
  // parse_method may have set parsed before the compilation failed, so the mark is withdrawn here.
  if (rc != 0) m->parsed = 0;
  return rc != 0 ? 1 : 0;
}

int rsktrn0(RSKCON* con) {
  int result = 0;
  for (auto* m = static_cast<RSKTRN*>(con->market->methods_head); m; m = m->next) {
    int rc = rsktrns(con, m, 2);
    if (rc != 0) xpmlog(598, 3133, m->name.length, m->name.text);
    // One failed method does not stop the others; the result is the highest code of all.
    result = std::max(result, rc);
  }
  return result;
}

void rsktrnl(RSKCON* con, const NameHead* prefix) {
  // The catalogue holds every method of the open environments, loaded or not yet loaded.
  int methods = 0;
  for (RSKSYM* s = catalogue_table(con, kCatMethods)->head; s; s = s->list) ++methods;
  if (methods == 0) {
    xpmout(598, 92);
    return;
  }
  bool all = !prefix || !prefix->text || prefix->length == 0;
  if (all) xpmout(598, 90, methods);
  int number = 0;
  for (RSKSYM* s = catalogue_table(con, kCatMethods)->head; s; s = s->list) {
    // Skipped entries and those without a readable record do not advance number, so the numbers
    // can end below the total printed at the head.
    if (!all && !starts_with(s->name, s->length, prefix->text, prefix->length)) continue;
    auto* entry = static_cast<RSKOBJF*>(s->value);
    if (!entry) {
      xpmout(598, 3126, static_cast<int>(s->length), s->name);
      continue;
    }
    auto* m = static_cast<RSKTRN*>(higher.rssofiq(con, entry, kAccessRead));
    if (!m) {
      xpmout(598, 3127, entry->name.length, entry->name.text);
      continue;
    }
    PrintLine line;
    line.add("  %3i. ", ++number);
    print_method(con, line, m, 0);
  }
  xpsout(" ");
}

void rsktrnp(RSKCON* con, RSKTRN* m, int full) {
  PrintLine line;
  print_method(con, line, m, full);
}

void rsktrnpl(RSKCON* con, RSKTRN* m, const int* places) {
  // Three integers a line, so ten lines take 120 bytes. The old table is freed with the size
  // computed from the present line_count, which must still be the one it was made with. If memory
  // runs out, places stays null and no error is reported.
  std::size_t size = sizeof(std::int32_t) * 3 * static_cast<std::size_t>(m->line_count);
  if (m->places) env_give(con, m->places, size);
  m->places = nullptr;
  if (!places || m->line_count <= 0) return;
  m->places = static_cast<std::int32_t*>(env_take(con, size));
  if (m->places) std::copy(places, places + 3 * m->line_count, m->places);
}

void rsktrnc(RSKCON* con, RSKTRN* m) {
  rskctrn(&m->parse);
  // Must come before line_count is set to 0, as the size of the places table is computed from it.
  // The source and the line table are likewise freed while their sizes are still known.
  rsktrnpl(con, m, nullptr);
  if (m->source && !m->source_kept) env_give(con, m->source, m->source_length);
  if (m->lines) env_give(con, m->lines, sizeof(MethodLine) * m->line_count);
  m->lines = nullptr;
  m->line_count = 0;
  m->source = nullptr;
  m->source_length = 0;
  m->source_kept = 0;
  m->parsed = 0;
  m->translation = 0;
}

void rsktrnf(RSKCON* con, RSKTRN* m) {
  // The contents are released first, because the record itself goes back to the free list for
  // reuse by another method.
  rsktrnc(con, m);
  RSKMKT* mkt = con->market;
  if (unlink_node(mkt->methods_head, mkt->methods_tail, m)) --mkt->methods_count;
  con->env_changed = 1;
  con->method_rebuild_pending = 1;
  give_free_record(&con->free->methods, m);
}

int rskitrn(RSKPARSE* parse) {
  RSKCON* con = parse->con;
  parse->compiler = con->compiler;
  // Drops the references of an earlier parse, which would otherwise be added to by the new one.
  rskctrn(parse);
  if (higher.rskicmp(0, 0, con, 1) != 0) return 1;
  // Read again because rskicmp may have set up a different block than the one assigned above.
  RSKCMP* block = con->compiler;
  parse->compiler = block;
  block->parse = MethodParse{};
  // analyse_method_symbols tests these flags, so usage left from another method would fail this
  // one.
  block->generation.builtin_flags = 0;
  block->session.declaration_callback = higher.rskcmpd;
  block->echo = static_cast<unsigned char>(con->debug_codegen || con->debug_execution);
  return 0;
}

int rskptrn(RSKPARSE* parse, const char* line, char kind, int mode) {
  RSKCMP* block = parse->compiler;
  if (!block) return 1;
  block->parse.kind = kind;
  int rc = higher.rskpush(block, line, 0, mode);
  // The names are analysed only when the compiler accepted the end marker; other lines return the
  // compiler's result unchanged.
  if (rc > 0 || !is_end_marker(line)) return rc;
  int failed = analyse_method_symbols(parse, kind, mode);
  return failed ? kParseCheckFailed : rc;
}

void rskctrn(RSKPARSE* parse) {
  RSKCON* con = parse->con;
  if (RSKCMP* block = parse->compiler)
    block->echo = static_cast<unsigned char>(con && (con->debug_codegen || con->debug_execution));
  if (con && parse->head) {
    for (RSKREF* r = parse->head; r; r = r->next)
      if (r->full.text) env_give(con, r->full.text, r->full.length + 1u);
    give_free_list(&con->free->method_list_nodes, parse->head, parse->tail);
  }
  parse->head = parse->tail = nullptr;
  parse->count = 0;
  parse->assigned_count = 0;
  parse->value_assigned = parse->cashflow_assigned = parse->builtin_argument = 0;
}

}  // namespace qor
