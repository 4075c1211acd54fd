// The model editor's dialogs and viewers: each builds the frame's argument list in the editor's
// list pool, runs the frame of catalog QORHELP.MODEL (modal, or as a task beside the window)
// and reads the answer back. A modal dialog's list goes before the routine returns, on every
// path; a viewer's list stays with its task and goes once the task has ended.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "frontend/editors/cmpedit_util.h"
#include "frontend/editors/model_edit.h"
#include "host/frame_manager.h"
#include "host/lists.h"
#include "host/screen.h"

namespace qor {
namespace {

constexpr const char* kHelpLibrary = "QORHELP";
constexpr const char* kCatalog = "MODEL";
constexpr int kLineRoom = kFmMessageLength + 1;
constexpr int kIntervalRoom = 20;

using cmpe::blank_line;
using cmpe::put_text;

// A list of the editor's pool, freed when it goes unless released.
struct ArgList {
  SLPOOL* pool;
  SLIST* list = nullptr;
  explicit ArgList(FMCOM* fm) : pool(mdle_pool(fm)) { slnewl(pool, 0, &list); }
  ~ArgList() {
    if (list) slfree(pool, slid(list), kSlWithSublists);
  }
  ArgList(const ArgList&) = delete;
  ArgList& operator=(const ArgList&) = delete;
  SLIST* release() {
    SLIST* l = list;
    list = nullptr;
    return l;
  }
};

bool put_int(SLIST* list, const char* name, long value) {
  return slinsi(list, value, name, -1, kSlAppend) == 0;
}

// A sublist item that is a copy of source (an empty sublist when source is null).
bool put_copy(FMCOM* fm, SLIST* list, const char* name, const SLIST* source, SLIST** made) {
  SLIST* l = nullptr;
  int id = slnewl(mdle_pool(fm), 0, &l);
  if (!id) return false;
  if (source && !slcopy(mdle_pool(fm), source, id)) {
    slfree(mdle_pool(fm), id, kSlWithSublists);
    return false;
  }
  if (slinsl(list, id, name, -1, kSlAppend) != 0) {
    slfree(mdle_pool(fm), id, kSlWithSublists);
    return false;
  }
  if (made) *made = l;
  return true;
}

// A returned text item, trimmed of trailing blanks; empty when absent. *present whether the
// list holds it.
std::string answer_text(const SLIST* list, const char* name, bool* present = nullptr) {
  char buf[kMdleText + 1];
  int n = 0;
  if (present) *present = false;
  if (!list || slgnc(list, name, -1, buf, sizeof buf, &n) != 0) return {};
  if (present) *present = true;
  return cmpe::trimmed(buf, std::clamp<int>(n, 0, kMdleText));
}

// The RC the frame left in the list; missing when it left none.
bool answer_rc(const SLIST* list, int* rc) {
  double v = 0;
  if (slsrchn(list, "RC", 2) <= 0 || slgnd(list, "RC", 2, &v, 0) != 0) return false;
  *rc = static_cast<int>(v);
  return true;
}

void put_counted(CMPTEXT* target, const std::string& value) {
  if (!target) return;
  auto n = static_cast<std::uint16_t>(std::min<std::size_t>(value.size(), target->capacity));
  std::memcpy(target->text, value.data(), n);
  target->length = n;
}

// RC_MSG into the caller's message text (length 0 when it is empty).
void take_message(const SLIST* list, CMPTEXT* msgtext) {
  if (!msgtext) return;
  put_counted(msgtext, answer_text(list, "RC_MSG"));
}

// Runs a modal frame of the model catalog. true when it ran (*rc its result as the common rule
// gives it), false when the host could not run it (*rc the host's code, low 16 bits).
bool run_modal(FMCOM* fm, const char* entry, SLIST* args, int* rc) {
  int host = afxqf(fm, kHelpLibrary, kCatalog, entry, "FRAME", args);
  if (host < -1) {
    *rc = static_cast<std::int16_t>(host & 0xFFFF);
    return false;
  }
  *rc = host;
  return true;
}

// The frames with an RC, RC_MSG answer: RC as the frame left it.
int rc_dialog(FMCOM* fm, const char* entry, SLIST* args, CMPTEXT* msgtext) {
  if (!put_int(args, "RC", 0) || !put_text(args, "RC_MSG", " ")) return kMdleNoMemory;
  int rc = 0;
  if (!run_modal(fm, entry, args, &rc)) return rc;
  int left = rc;
  answer_rc(args, &left);
  take_message(args, msgtext);
  return left;
}

// The sublist of list named name, or null.
SLIST* sublist(const SLIST* list, const char* name) {
  int id = 0;
  if (!list || slgnl(list, name, -1, &id) != 0 || !id) return nullptr;
  return slistp(nullptr, id);
}

// Replaces the items of target by those of source (a frame's answer into the caller's list).
bool copy_back(FMCOM* fm, const SLIST* source, SLIST* target) {
  if (!source || !target || source == target) return true;
  return slclear(target, kSlWithSublists) == 0 && slcopy(mdle_pool(fm), source, slid(target));
}

// DATASEL and OUTSEL: HOW, PATH and DSN; read back when RC > 0. A frame that cannot run
// answers 0; its list goes like every other.
int data_dialog(FMCOM* fm, const char* entry, int how, CMPTEXT* path, CMPTEXT* dsn) {
  blank_line(fm);
  ArgList a(fm);
  std::string p = path && path->length ? std::string(path->text, path->length) : " ";
  std::string d = dsn && dsn->length ? std::string(dsn->text, dsn->length) : " ";
  if (!a.list || !put_int(a.list, "HOW", how) || !put_text(a.list, "PATH", p) ||
      !put_text(a.list, "DSN", d) || !put_int(a.list, "RC", 0))
    return kMdleNoMemory;
  int rc = 0;
  if (!run_modal(fm, entry, a.list, &rc)) return 0;
  if (!answer_rc(a.list, &rc)) return -3;
  if (rc > 0) {
    bool present = false;
    std::string v = answer_text(a.list, "PATH", &present);
    if (present && !v.empty()) put_counted(path, v);
    v = answer_text(a.list, "DSN", &present);
    if (present && !v.empty()) put_counted(dsn, v);
  }
  return rc;
}

void read_names(const SLIST* list, const char* lib_item, const char* cat_item,
                const char* ent_item, char* library, EditName* catalog, EditName* entry) {
  std::memset(library, ' ', 8);
  cmpe::set_library(library, answer_text(list, lib_item));
  cmpe::set_name(catalog, answer_text(list, cat_item));
  cmpe::set_name(entry, answer_text(list, ent_item));
}

std::string counted(const EditName* n) { return cmpe::name_text(n); }
std::string type_text(const char* type) { return cmpe::trimmed(type, 8); }

void take_description(const SLIST* list, std::int16_t* desclen, char* description) {
  std::string d = answer_text(list, "DESC");
  auto n = std::min<std::size_t>(d.size(), kMdleDescription);
  std::memcpy(description, d.data(), n);
  description[n] = 0;
  *desclen = static_cast<std::int16_t>(n);
}

void take_interval(const SLIST* list, const char* name, CMPTEXT* interval) {
  bool present = false;
  std::string v = answer_text(list, name, &present);
  if (present && interval) put_counted(interval, v.substr(0, kIntervalRoom));
}

// The RC of the environment and catalog dialogs: as the frame left it; -2 when it could not
// run or left none.
int named_rc(FMCOM* fm, const char* entry, SLIST* args) {
  int rc = 0;
  if (!run_modal(fm, entry, args, &rc)) return -2;
  if (!answer_rc(args, &rc)) return -2;
  return rc;
}

// The property list of the environment dialogs: a list of the editor's pool named by its
// identifier.
struct Property {
  ArgList list;
  explicit Property(FMCOM* fm) : list(fm) {}
};

// ---- Viewer lists: kept while their task runs ----
struct Kept {
  std::mutex mu;
  std::multimap<int, int> by_task;  // task, list id
};

Kept& kept() {
  static Kept k;
  return k;
}

// Frees the lists of tasks that no longer run.
void forget_ended(FMCOM* fm) {
  Kept& k = kept();
  std::lock_guard lk(k.mu);
  for (auto it = k.by_task.begin(); it != k.by_task.end();) {
    if (fmtskc(it->first) == 1) {
      ++it;
      continue;
    }
    slfree(mdle_pool(fm), it->second, kSlWithSublists);
    it = k.by_task.erase(it);
  }
}

void keep(int task, SLIST* list) {
  Kept& k = kept();
  std::lock_guard lk(k.mu);
  k.by_task.emplace(task, slid(list));
}

bool put_frame_names(FMCOM* fm, SLIST* args, const char* frame) {
  char name3[33] = {}, name121[33] = {};
  if (fm && fm->name_cache[0][0])
    std::memcpy(name3, fm->name_cache[0], 32);
  else
    afcache(fm, 3, name3, sizeof name3);
  if (fm && fm->name_cache[1][0])
    std::memcpy(name121, fm->name_cache[1], 32);
  else
    afcache(fm, 121, name121, sizeof name121);
  return put_text(args, "LIBNAME", kHelpLibrary) && put_text(args, "CATALOG", kCatalog) &&
         put_text(args, name3, frame) && put_text(args, name121, "FRAME");
}

// Starts a viewer task on its list; the list then belongs to the task.
int start_viewer(FMCOM* fm, const char* frame, ArgList& a, const char* options, int* task) {
  int id = fmctsk2(fm, kHelpLibrary, kCatalog, frame, "FRAME", options, a.list);
  if (task) *task = id > 0 ? id : 0;
  if (id > 0) keep(id, a.release());
  return 0;
}

// The statements of the fit options (RESTRICT, TEST, ESTIMATE, BOUNDS) in the model text that the
// dialog showed (its copy, `shown`): each is checked through mdlests, which names its
// parameters in PARAMETERS; one that does not pass is dropped and its message added to msgtext.
// The number dropped, or -1 when memory is short.
// Why a statement was dropped, on one line: the check's first message without the level and
// line the compiler puts before it (it names the statement and the column), or else the kind
// and the statement's text.
std::string dropped_reason(const char* kind, const std::string& text, const CMPTEXT* said) {
  std::string why = cmpe::text_of(said);
  why = why.substr(0, why.find('\n'));
  for (bool more = true; more;) {
    more = false;
    for (const char* prefix : {"ERROR: ", "WARNING: ", "NOTE: "})
      if (why.rfind(prefix, 0) == 0) why.erase(0, std::strlen(prefix)), more = true;
    if (why.rfind("Line ", 0) == 0) {
      std::size_t colon = why.find(": ");
      if (colon != std::string::npos &&
          why.find_first_not_of("0123456789", 5) == colon) {
        why.erase(0, colon + 2);
        more = true;
      }
    }
  }
  std::string one;
  for (char c : std::string(kind) + " " + text) {
    bool blank = std::isspace(static_cast<unsigned char>(c)) != 0;
    if (blank && (one.empty() || one.back() == ' ')) continue;
    one += blank ? ' ' : c;
  }
  while (!one.empty() && one.back() == ' ') one.pop_back();
  return why.empty() ? one : why;
}

int check_statements(FMCOM* fm, SLIST* shown, CMPTEXT* msgtext) {
  int dropped = 0;
  static const struct {
    const char* name;
    char kind;
  } kKinds[] = {{"RESTRICT", 'R'}, {"TEST", 'T'}, {"ESTIMATE", 'E'}, {"BOUNDS", 'B'}};
  for (const auto& k : kKinds) {
    SLIST* l = sublist(shown, k.name);
    for (int i = slnitm(l); l && i >= 1; --i) {
      int id = 0;
      if (slityp(l, i) != kSlList || slitml(l, i, &id) != 0 || !id) continue;
      SLIST* st = slistp(nullptr, id);
      std::string text = answer_text(st, "TEXT");
      if (text.empty()) continue;
      std::string label = answer_text(st, "NAME");
      ArgList lines(fm);
      SLIST* parms = sublist(st, "PARAMETERS");
      if (!parms && !put_copy(fm, st, "PARAMETERS", nullptr, &parms)) return -1;
      if (!lines.list || !put_text(lines.list, "", text)) return -1;
      char msg[kMdleText], err[kMdleText];
      CMPTEXT m{kMdleText, 0, msg}, e{kMdleText, 0, err};
      std::int32_t position = 0;
      if (mdlests(fm, k.kind, label.c_str(), static_cast<int>(label.size()), lines.list, 0,
                  parms, &position, &m, &e) == 0)
        continue;
      if (msgtext) cmpe::append_text(msgtext, dropped_reason(k.name, text, m.length ? &m : &e));
      slditm(l, i);
      slfree(mdle_pool(fm), id, kSlWithSublists);
      ++dropped;
    }
  }
  return dropped;
}

}  // namespace

int mdledle(FMCOM* fm, XUWINDOW*, SLIST* modspec, SLIST* eqnlist, CMPTEXT* msgtext) {
  blank_line(fm);
  ArgList a(fm);
  SLIST* eqns = nullptr;
  if (!a.list || !put_copy(fm, a.list, "MODSPEC", modspec, nullptr) ||
      !put_copy(fm, a.list, "EQNLIST", nullptr, &eqns))
    return kMdleNoMemory;
  int rc = rc_dialog(fm, "EQUATION", a.list, msgtext);
  if (rc >= 0 && !copy_back(fm, eqns, eqnlist)) return kMdleNoMemory;
  return rc;
}

int mdledlv(FMCOM* fm, XUWINDOW*, SLIST* variables, char mode, SLIST* modspec,
            CMPTEXT* msgtext) {
  blank_line(fm);
  ArgList a(fm);
  SLIST* shown = nullptr;
  if (!a.list || !put_copy(fm, a.list, "CMPVARS", variables, nullptr) ||
      !put_text(a.list, "MODE", std::string(1, mode)) ||
      !put_copy(fm, a.list, "MODSPEC", modspec, &shown))
    return kMdleNoMemory;
  int rc = rc_dialog(fm, "VARSEDIT", a.list, msgtext);
  if (rc == 1 && !copy_back(fm, shown, modspec)) return kMdleNoMemory;
  return rc;
}

int mdledlm(FMCOM* fm, XUWINDOW*, SLIST* modspec, const CMPTEXT* dsname, char mode,
            SLIST* varmap, CMPTEXT* msgtext) {
  blank_line(fm);
  ArgList a(fm);
  SLIST* shown = nullptr;
  SLIST* map = nullptr;
  std::string ds = dsname && dsname->length ? std::string(dsname->text, dsname->length) : " ";
  if (!a.list || !put_copy(fm, a.list, "MODSPEC", modspec, &shown) ||
      !put_text(a.list, "IDSNAME", ds) || !put_text(a.list, "MODE", std::string(1, mode)) ||
      !put_copy(fm, a.list, "IVARMAP", varmap, &map))
    return kMdleNoMemory;
  int rc = rc_dialog(fm, "VARMAP", a.list, msgtext);
  if (rc >= 0 && (!copy_back(fm, shown, modspec) || !copy_back(fm, map, varmap)))
    return kMdleNoMemory;
  return rc;
}

int mdledlf(FMCOM* fm, XUWINDOW*, char mode, SLIST* modspec, CMPTEXT* msgtext) {
  blank_line(fm);
  ArgList a(fm);
  SLIST* shown = nullptr;
  if (!a.list || !put_copy(fm, a.list, "MODSPEC", modspec, &shown) ||
      !put_text(a.list, "MODE", std::string(1, mode)))
    return kMdleNoMemory;
  const std::uint64_t before = mdle_list_hash(modspec);
  int rc = rc_dialog(fm, "FITSPEC", a.list, msgtext);
  if (rc != 1) return rc;
  int dropped = check_statements(fm, shown, msgtext);
  if (dropped < 0 || !copy_back(fm, shown, modspec)) return kMdleNoMemory;
  if (dropped > 0) return 2;
  // OK with nothing changed leaves the options as they were.
  return mdle_list_hash(modspec) == before ? 0 : 1;
}

int mdledla(FMCOM* fm, XUWINDOW*, int how, CMPTEXT* path, CMPTEXT* dsn) {
  return data_dialog(fm, "DATASEL", how, path, dsn);
}

int mdledlb(FMCOM* fm, XUWINDOW*, int how, CMPTEXT* path, CMPTEXT* dsn) {
  return data_dialog(fm, "OUTSEL", how, path, dsn);
}

int mdledld(FMCOM* fm, XUWINDOW*, CMPTEXT* name) {
  blank_line(fm);
  ArgList a(fm);
  std::string n = name && name->length ? std::string(name->text, name->length) : " ";
  if (!a.list || !put_text(a.list, "DATASETNAME", n)) return kMdleNoMemory;
  int host = afxqf(fm, kHelpLibrary, "WNV", "DSETSEL", "FRAME", a.list);
  if (host < -1) return 0;
  std::string v = answer_text(a.list, "DATASETNAME");
  std::size_t b = v.find_first_not_of(' ');
  v = b == std::string::npos ? std::string() : v.substr(b);
  put_counted(name, v);
  return name ? name->length : 0;
}

int mdledlw(FMCOM* fm, XUWINDOW*, std::int32_t taskid, char* library, EditName* catalog,
            EditName* entry, const char* type, std::int16_t* desclen, char* description,
            CMPTEXT* interval) {
  blank_line(fm);
  ArgList a(fm);
  Property prop(fm);
  std::string intv = interval ? std::string(interval->text, interval->length) : std::string();
  if (!a.list || !prop.list.list || !put_text(prop.list.list, "INTERVAL", intv) ||
      !put_int(a.list, "RISKOBJ", taskid) || !put_text(a.list, "TYPN", type_text(type)) ||
      !put_text(a.list, "OBJN", counted(entry)) ||
      !put_int(a.list, "PROPERTY", slid(prop.list.list)) || !put_int(a.list, "RC", 0))
    return kMdleNoMemory;
  int rc = named_rc(fm, "RISKSAVE", a.list);
  if (rc > 0 && !cmpe::names_valid(fm, answer_text(prop.list.list, "ENVLIB"),
                                   answer_text(prop.list.list, "ENVNAME"),
                                   answer_text(prop.list.list, "NAME")))
    return -1;
  if (rc > 0) {
    SLIST* p = prop.list.list;
    std::memset(library, ' ', 8);
    cmpe::set_library(library, answer_text(p, "ENVLIB"));
    cmpe::set_name(catalog, answer_text(p, "ENVNAME"));
    cmpe::set_name(entry, answer_text(p, "NAME"));
    take_description(p, desclen, description);
    take_interval(p, "INTERVAL", interval);
  }
  return rc;
}

int mdledlr(FMCOM* fm, XUWINDOW*, std::int32_t taskid, char* library, EditName* catalog,
            EditName* entry, const char* type) {
  blank_line(fm);
  ArgList a(fm);
  Property prop(fm);
  if (!a.list || !prop.list.list || !put_int(a.list, "RISKOBJ", taskid) ||
      !put_text(a.list, "TYPN", type_text(type)) || !put_text(a.list, "OBJN", counted(entry)) ||
      !put_int(a.list, "PROPERTY", slid(prop.list.list)) || !put_int(a.list, "RC", 0))
    return kMdleNoMemory;
  int rc = named_rc(fm, "RISKOPEN", a.list);
  if (rc > 0)
    read_names(prop.list.list, "ENVLIB", "ENVNAME", "NAME", library, catalog, entry);
  return rc;
}

int mdledls(FMCOM* fm, XUWINDOW*, char* library, EditName* catalog, EditName* entry,
            const char* type, std::int16_t* desclen, char* description, CMPTEXT* interval) {
  blank_line(fm);
  ArgList a(fm);
  std::string desc(description, static_cast<std::size_t>(
                                    std::clamp<int>(*desclen, 0, kMdleDescription)));
  std::string intv = interval ? std::string(interval->text, interval->length) : std::string();
  if (!a.list || !put_text(a.list, "LIBN", cmpe::trimmed(library, 8)) ||
      !put_text(a.list, "MEMN", counted(catalog)) || !put_text(a.list, "OBJN", counted(entry)) ||
      !put_text(a.list, "TYPN", type_text(type)) || !put_text(a.list, "DESC", desc) ||
      !put_text(a.list, "INTV", intv) || !put_int(a.list, "RC", 0))
    return kMdleNoMemory;
  int rc = named_rc(fm, "MODSAVE", a.list);
  if ((rc == 1 || rc == 2) &&
      !cmpe::names_valid(fm, answer_text(a.list, "LIBN"), answer_text(a.list, "MEMN"),
                         answer_text(a.list, "OBJN")))
    return -1;
  if (rc == 1 || rc == 2) read_names(a.list, "LIBN", "MEMN", "OBJN", library, catalog, entry);
  if (rc > 0) {
    take_description(a.list, desclen, description);
    take_interval(a.list, "INTV", interval);
  }
  return rc;
}

int mdledlo(FMCOM* fm, XUWINDOW*, char* library, EditName* catalog, EditName* entry,
            const char* type) {
  blank_line(fm);
  ArgList a(fm);
  if (!a.list || !put_text(a.list, "LIBN", cmpe::trimmed(library, 8)) ||
      !put_text(a.list, "MEMN", counted(catalog)) || !put_text(a.list, "OBJN", counted(entry)) ||
      !put_text(a.list, "TYPN", type_text(type)) || !put_int(a.list, "RC", 0))
    return kMdleNoMemory;
  int rc = named_rc(fm, "MODOPEN", a.list);
  if (rc > 0) read_names(a.list, "LIBN", "MEMN", "OBJN", library, catalog, entry);
  return rc;
}

int mdledlq(FMCOM* fm, XUWINDOW*, SLIST* messages, char type, int buttons, const char* title) {
  blank_line(fm);
  ArgList a(fm);
  SLIST* lines = nullptr;
  SLIST* labels = nullptr;
  if (!a.list || !put_copy(fm, a.list, "MSGLIST", messages, &lines)) return kMdleNoMemory;
  std::string wname = title && *title ? std::string(title) : std::string(" ");
  if (!put_text(a.list, "WTYPE", std::string(1, type)) ||
      !put_copy(fm, a.list, "PBLIST", nullptr, &labels))
    return kMdleNoMemory;
  char text[kLineRoom];
  bool own = buttons >= 8600 && buttons <= 8699;
  int n = cmpe::format(text, sizeof text, own ? 598 : kMdleSet, buttons);
  for (const std::string& label : cmpe::button_labels(std::string(text, static_cast<std::size_t>(n))))
    if (!put_text(labels, "", label)) return kMdleNoMemory;
  if (!put_text(a.list, "WNAME", wname) || !put_int(a.list, "RC", 0)) return kMdleNoMemory;
  int host = afxqf(fm, kHelpLibrary, kCatalog, "MSGDLG", "FRAME", a.list);
  if (host < -1) return host;
  int rc = host;
  answer_rc(a.list, &rc);
  return rc;
}

int mdledl1(FMCOM* fm, XUWINDOW* window, SLIST* messages, char type, int buttons, int title) {
  char text[kLineRoom];
  cmpe::format(text, sizeof text, kMdleSet, title);
  return mdledlq(fm, window, messages, type, buttons, text);
}

int mdledl2(FMCOM* fm, XUWINDOW* window, const CMPTEXT* text, char type, int buttons,
            int title) {
  ArgList a(fm);
  std::string t = text && text->length > 0 ? cmpe::text_of(text) : std::string(" ");
  if (!a.list || !put_text(a.list, "", t)) return -1;
  return mdledl1(fm, window, a.list, type, buttons, title);
}

int mdledl3(FMCOM* fm, XUWINDOW* window, int number, char type, int buttons, int title) {
  char text[kLineRoom];
  int n = cmpe::format(text, sizeof text, kMdleSet, number);
  auto len = static_cast<std::uint16_t>(n);
  CMPTEXT c{len, len, text};
  return mdledl2(fm, window, &c, type, buttons, title);
}

int mdledlh(FMCOM* fm, XUWINDOW*) {
  blank_line(fm);
  ArgList a(fm);
  if (!a.list || !put_text(a.list, "TOPIC", "MPE") || !put_int(a.list, "RC", 0))
    return kMdleNoMemory;
  int host = afxqax(fm, kHelpLibrary, "RISKUI", "RISKHELP", "QAX", a.list);
  if (host < -1) return host;
  int rc = host;
  answer_rc(a.list, &rc);
  return rc;
}

int mdledlg(FMCOM* fm, XUWINDOW*, const std::string& dsname, const std::string& varname,
            const std::string& idname) {
  blank_line(fm);
  forget_ended(fm);
  ArgList a(fm);
  if (!a.list) return kMdleNoMemory;
  if (!dsname.empty() && (!put_text(a.list, "DSNAME", dsname) || !put_text(a.list, "INTERVAL", "1")))
    return kMdleNoMemory;
  if (!varname.empty() && !put_text(a.list, "VARNAME", varname)) return kMdleNoMemory;
  if (!idname.empty() && !put_text(a.list, "IDNAME", idname)) return kMdleNoMemory;
  if (!put_frame_names(fm, a.list, "TSVIEWER")) return kMdleNoMemory;
  SLIST* args = a.list;
  int task = 0;
  int rc = start_viewer(fm, "TSVIEWER", a, "C", &task);
  // The viewer names the graph file it wrote: its path goes into the message line.
  std::string graph = task > 0 ? answer_text(args, "GRAPH") : std::string();
  if (!graph.empty())
    cmpe::to_line(fm, 598, 8602, varname.c_str(), idname.empty() ? "_OBS_" : idname.c_str(),
                  graph.c_str());
  return rc;
}

int mdledlt(FMCOM* fm, XUWINDOW*, const std::string& dsname) {
  blank_line(fm);
  forget_ended(fm);
  ArgList a(fm);
  if (!a.list || (!dsname.empty() && !put_text(a.list, "DSNAME", dsname)) ||
      !put_frame_names(fm, a.list, "TBVIEWER"))
    return kMdleNoMemory;
  return start_viewer(fm, "TBVIEWER", a, "C", nullptr);
}

int mdledlp(FMCOM* fm, XUWINDOW*, const SLIST* results, int table) {
  blank_line(fm);
  forget_ended(fm);
  ArgList a(fm);
  SLIST* copy = nullptr;
  if (!a.list || !put_copy(fm, a.list, "_COPY_", results, &copy)) return kMdleNoMemory;
  if (!put_int(a.list, "MODSPEC", slid(copy)) || !put_int(a.list, "TABNO", table) ||
      !put_frame_names(fm, a.list, "MODPEST"))
    return kMdleNoMemory;
  return start_viewer(fm, "MODPEST", a, "S", nullptr);
}

int mdledlc(FMCOM* fm, XUWINDOW*, SLIST* results, const char* frame, int* task) {
  blank_line(fm);
  forget_ended(fm);
  if (task) *task = 0;
  ArgList a(fm);
  std::string entry = frame ? cmpe::trimmed(frame, 8) : std::string("MODPEST");
  if (!a.list || !put_text(a.list, "MODE", "B") ||
      !put_int(a.list, "MODSPEC", results ? slid(results) : 0) ||
      !put_frame_names(fm, a.list, entry.c_str())) {
    if (results) slfree(mdle_pool(fm), slid(results), kSlWithSublists);
    return kMdleNoMemory;
  }
  int started = 0;
  int rc = start_viewer(fm, entry.c_str(), a, "C", &started);
  if (task) *task = started;
  if (results && started > 0)
    keep(started, results);
  else if (results)
    slfree(mdle_pool(fm), slid(results), kSlWithSublists);
  return rc;
}

}  // namespace qor
