// Methods stored in method libraries: entry <method> of type RISK24 in the library's catalog
// RISK24, written through the host's stored-program service with the list items KIND and
// METHODBLOCK; the entry's description holds the method's name as written, so that readers
// find methods by name. Also the registration of a library's methods, their loading on
// RUNMETHOD and the push of their stored source before the program ends.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "compiler/method_session.h"
#include "records/rskcmp.h"
#include "host/exit.h"
#include "host/library.h"
#include "host/lists.h"
#include "host/log.h"

namespace qor {
namespace {

constexpr int kCompileSet = 672;
constexpr const char* kMethodType = "RISK24  ";
constexpr const char* kMethodCatalog = "RISK24";
constexpr const char* kMethodLabel = "GENTRANS";

// The session's named-list pool, made on first use; without one the step cannot go on.
SLPOOL* method_lists(MethodSession* session) {
  if (!session->lists) {
    session->lists = slpool_new(8);
    if (!session->lists) xexit(1008);
    afcachi(session->lists);
  }
  return session->lists;
}

// The libref of a library text (its first level, upper case, blank padded); WORK when none.
void libref_of(const char* text, int length, char* libref) {
  std::memset(libref, ' ', 8);
  int n = 0;
  while (n < length && text[n] != '.') ++n;
  while (n > 0 && text[n - 1] == ' ') --n;
  if (n == 0) {
    std::memcpy(libref, "WORK", 4);
    return;
  }
  for (int i = 0; i < n && i < 8; ++i)
    libref[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
}

CMPSLNAME stored_name(const char* libref, const char* member, int member_length) {
  CMPSLNAME name{};
  std::memcpy(name.libref, libref, 8);
  name.member_len = std::min(member_length, kMethodNameMax);
  std::memcpy(name.member, member, name.member_len);
  std::memcpy(name.type, kMethodType, 8);
  std::memcpy(name.label, kMethodLabel, 8);
  return name;
}

CMPTEXT counted(const char* text, int length) {
  auto n = static_cast<std::uint16_t>(length);
  return CMPTEXT{n, n, const_cast<char*>(text)};
}

// Reads KIND, DESC, NAME and the blocks of a stored method's list into its record.
int read_method_list(MethodSession* session, MethodRecord* m, SLIST* list) {
  char text[kMethodDescriptionMax + 2];
  int length = 0;
  if (slgnc(list, "NAME", -1, text, kMethodNameMax + 1, &length) == 0 && length > 0) {
    m->name_length = std::min(length, kMethodNameMax);
    std::memcpy(m->name, text, m->name_length);
    m->name[m->name_length] = 0;
  }
  if (slgnc(list, "KIND", -1, text, 2, &length) == 0 && length > 0) m->kind = text[0];
  if (slgnc(list, "DESC", -1, text, kMethodDescriptionMax + 1, &length) == 0) {
    m->description_length = std::min(length, kMethodDescriptionMax);
    std::memcpy(m->description, text, m->description_length);
    m->description[m->description_length] = 0;
  }
  int id = 0;
  if (slgnl(list, "METHODBLOCK", -1, &id) != 0) return 0;  // a method without blocks
  int count = 0;
  SLIST* blocks = slistp(nullptr, id, &count);
  for (int i = 0; blocks && i + 3 <= count; i += 3) {
    long type = -1;
    int rc = slitmi(blocks, i + 3, &type);
    if (rc != 0 || type < 0 || type > 4) {
      xpmlog(kCompileSet, 1014, "BLOCKTYPE", m->name_length, m->name, rc);
      return 1;
    }
    if (!create_block(session, m, static_cast<int>(type))) {
      xpmlog(kCompileSet, 2004);
      return 1;
    }
  }
  return 0;
}

// Adds the METHODBLOCK sublist of a method's blocks; failures are reported and the store
// goes on.
void add_block_list(SLPOOL* pool, MethodRecord* m, SLIST* list) {
  SLIST* blocks = nullptr;
  int id = slnewl(pool, 0, &blocks);
  if (!id) {
    xpmlog(kCompileSet, 2006, m->name_length, m->name);
    return;
  }
  for (MethodBlock* b = m->blocks_head; b; b = b->next) {
    const struct {
      const char* name;
      long value;
    } items[] = {{"STMTSTART", b->start_statement - m->start_statement},
                 {"STMTEND", b->end_statement - m->start_statement},
                 {"BLOCKTYPE", b->type}};
    for (const auto& item : items)
      if (int rc = slinsi(blocks, item.value, item.name, -1, kSlAppend); rc != 0)
        xpmlog(kCompileSet, 1014, item.name, m->name_length, m->name, rc);
  }
  if (int rc = slinsl(list, id, "METHODBLOCK", -1, kSlAppend); rc != 0) {
    xpmlog(kCompileSet, 1014, "METHODBLOCK", m->name_length, m->name, rc);
    slfree(pool, id, kSlWithSublists);
  }
}

// Writes the list as the method's catalog entry, replacing an older one in one transaction;
// the description is the method's name. 0 or the host's code.
int write_entry(const char* libref, const char* catalog_name, MethodRecord* m,
                const SLIST* list) {
  XLHANDLE* catalog = nullptr;
  int rc = xlopen(libref, catalog_name[0] ? catalog_name : kMethodCatalog, -1, kXlUpdate,
                  &catalog);
  if (rc != 0) return rc;
  XLMEMBER* entry = nullptr;
  rc = xlmopen(catalog, m->name, m->name_length, kMethodType, kXlOutput, m->name, &entry);
  if (rc == 0) {
    rc = afwrlst(entry, list, kMethodLabel);
    int closed = xlmclos(entry, rc == 0 ? 0 : kXlmDiscard);
    if (rc == 0) rc = closed;
  }
  xlclose(catalog);
  return rc;
}

// Logs the lines of captured compiler messages from the first "ERROR" on.
void log_messages(const CMPTEXT& messages) {
  std::string text(messages.text, messages.length);
  std::size_t from = text.find("ERROR");
  if (!text.empty()) xpslog("%s", text.substr(from == std::string::npos ? 0 : from).c_str());
}

// Registers the methods stored in one library.
void register_library(MethodSession* session, const char* text) {
  int length = static_cast<int>(std::strlen(text));
  char libref[9] = {};
  libref_of(text, length, libref);
  XHLINFO info{};
  if (int rc = xhlinf2(libref, &info); rc != 0) {
    xprrlog(rc);
    return;
  }
  bool v6 = std::strncmp(info.engine, "V6", 2) == 0;
  XLHANDLE* catalog = nullptr;
  int rc = xlopen(libref, kMethodCatalog, -1, kXlInput, &catalog);
  if (rc == kHostNotFound) return;  // the library holds no stored method
  if (rc != 0) {
    xprrlog(rc);
    return;
  }
  XLDIR* dir = nullptr;
  if ((rc = xldopen(catalog, kMethodType, &dir)) != 0) {
    xprrlog(rc);
    xlclose(catalog);
    return;
  }
  XLENTRY entry{};
  while (xldread(dir, &entry) == 0) {
    const char* name = !v6 && entry.description[0] ? entry.description : entry.name;
    int name_length = static_cast<int>(std::strlen(name));
    if (name_length > kMethodNameMax) {
      name = entry.name;
      name_length = static_cast<int>(std::strlen(name));
    }
    MethodRecord* m = find_method(session, name, name_length);
    if (!m && !(m = create_method(session, name, name_length))) break;
    if (m->defined_here) continue;
    m->member_length = static_cast<std::int32_t>(std::strlen(entry.name));
    std::memcpy(m->member, entry.name, m->member_length + 1);
    m->library_length = std::min(length, kMethodLibraryMax);
    std::memcpy(m->library, text, m->library_length);
    m->library[m->library_length] = 0;
  }
  xldclos(dir);
  xlclose(catalog);
}

}  // namespace

void handle_liblist(CMPSESS* context) {
  MethodSession* session = method_session(context);
  if (!session) return;
  for (int i = 0; i < session->library_count; ++i)
    if (session->libraries[i]) register_library(session, session->libraries[i]);
}

int load_method(MethodSession* session, MethodRecord* m) {
  char libref[9] = {};
  libref_of(m->library, m->library_length, libref);
  CMPSLNAME name = stored_name(libref, m->member, m->member_length);
  SLPOOL* pool = method_lists(session);
  SLIST* list = nullptr;
  if (!slnewl(pool, 0, &list)) return 1;
  CMPPGM* program = session->context->program;
  unsigned char kept = program->program_flag;
  program->program_flag = 0;
  CMPSRC source{};
  int rc = cmpisl(program, &name, list, &source);
  m->program_flag = program->program_flag;
  program->program_flag = kept;
  if (rc == 0) rc = read_method_list(session, m, list);
  if (rc == 0 && source.length > 0) {
    m->stored_source =
        static_cast<char*>(session->pool->allocate(session->pool, source.length + 1, kPoolPlain));
    if (!m->stored_source) {
      rc = 1;
    } else {
      std::memcpy(m->stored_source, source.text, source.length);
      m->stored_source[source.length] = 0;
      m->stored_length = source.length;
    }
  }
  sldel(list, kSlWithSublists);
  return rc ? 1 : 0;
}

int load_referenced_methods(MethodSession* session) {
  char text[kCmpMessageCapacity];
  char error[kCmpErrorCapacity];
  for (bool pushed = true; pushed;) {
    pushed = false;
    for (MethodRecord* m = session->methods_head; m; m = m->next) {
      if (!m->referenced || m->complete || m->loaded || !m->stored_source) continue;
      CMPTEXT messages{sizeof text, 0, text};
      CMPTEXT errors{sizeof error, 0, error};
      m->loaded = 1;
      session->loading = m;
      int rc = cmpprss(session->context, m->stored_source, 0, &messages, &errors);
      session->loading = nullptr;
      if (rc > 0 || !m->complete) {
        xpmlog(kCompileSet, 1021, m->name_length, m->name);
        log_messages(messages);
        return 1;
      }
      pushed = true;  // its source may name further library methods
      break;
    }
  }
  return 0;
}

int write_method(CMPSESS* context, MethodRecord* m) {
  MethodSession* session = method_session(context);
  if (!session || !m) return 1;
  SLPOOL* pool = method_lists(session);
  SLIST* list = nullptr;
  if (!slnewl(pool, 0, &list)) {
    xpmlog(kCompileSet, 1011, m->name_length, m->name);
    return 1;
  }
  int rc = slinsc(list, &m->kind, 1, "KIND", -1, kSlAppend);
  if (rc != 0) {
    xpmlog(kCompileSet, 1014, "KIND", m->name_length, m->name, rc);
    sldel(list, kSlWithSublists);
    return rc;
  }
  if (m->blocks_head) add_block_list(pool, m, list);
  char libref[9] = {};
  libref_of(session->output_library, static_cast<int>(strnlen(session->output_library, 8)), libref);
  CMPSLNAME name = stored_name(libref, m->name, m->name_length);
  CMPTEXT description = counted(m->description, m->description_length);
  CMPTEXT start = counted(m->start_label, static_cast<int>(std::strlen(m->start_label)));
  CMPTEXT end = counted(m->end_label, static_cast<int>(std::strlen(m->end_label)));
  rc = cmposl(context->program, &name, &description, &start, &end, nullptr, 0, list, kCmpOslList);
  if (rc == 0 && (rc = write_entry(libref, session->output_catalog, m, list)) != 0)
    xpmlog(kCompileSet, 1022, m->name_length, m->name, libref, rc);
  sldel(list, kSlWithSublists);
  return rc;
}

}  // namespace qor
