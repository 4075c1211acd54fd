// The compiled-subroutine editor's dialogs: the save and open dialogs (MODSAVE, MODOPEN), the
// message dialog (MSGDLG, the model editor's message boxes) and the help program (RISKHELP). Each builds its argument list in a
// pool of its own, runs the entry, reads the answer back and frees the list.
#include <algorithm>
#include <cstring>
#include <string>

#include "frontend/editors/cmpedit.h"
#include "frontend/editors/cmpedit_util.h"
#include "frontend/editors/model_edit.h"
#include "host/frame_manager.h"
#include "host/lists.h"
#include "host/screen.h"

namespace qor {
namespace {

constexpr const char* kHelpLibrary = "QORHELP";

// A pool with one argument list; both go when it goes.
struct ArgList {
  SLPOOL* pool = slpool_new(4);
  SLIST* list = nullptr;
  ArgList() {
    if (pool) slnewl(pool, 0, &list);
  }
  ~ArgList() {
    if (pool) slpool_free(pool);
  }
  ArgList(const ArgList&) = delete;
  ArgList& operator=(const ArgList&) = delete;
  SLIST* sublist() {
    SLIST* l = nullptr;
    return pool && slnewl(pool, 0, &l) ? l : nullptr;
  }
};

using cmpe::blank_line;
using cmpe::put_text;

// A returned text item, trimmed ("" when absent).
std::string answer_text(const SLIST* list, const char* name) {
  char buf[1024];
  int n = 0;
  if (slgnc(list, name, -1, buf, sizeof buf, &n) != 0) return {};
  return cmpe::trimmed(buf, std::clamp<int>(n, 0, static_cast<int>(sizeof buf)));
}

// The dialog's RC: the frame's answer when the list holds it, else -2 (it did not run).
int answer_rc(int frame_rc, const SLIST* list) {
  double rc = 0;
  if (slgnd(list, "RC", 2, &rc, 0) != 0) return -2;
  return static_cast<int>(rc) == frame_rc ? frame_rc : -2;
}

// The name items every catalog dialog passes.
bool put_names(SLIST* list, const char* library, const EditName* catalog, const EditName* entry,
               const char* type) {
  std::string lib(library, 8), typ(type, strnlen(type, 8));
  while (!lib.empty() && lib.back() == ' ') lib.pop_back();
  while (!typ.empty() && typ.back() == ' ') typ.pop_back();
  auto counted = [](const EditName* n) {
    return std::string(n->text, std::clamp<int>(n->length, 0, 32));
  };
  return put_text(list, "LIBN", lib) && put_text(list, "MEMN", counted(catalog)) &&
         put_text(list, "OBJN", counted(entry)) && put_text(list, "TYPN", typ);
}

void read_names(const SLIST* list, char* library, EditName* catalog, EditName* entry) {
  cmpe::set_library(library, answer_text(list, "LIBN"));
  cmpe::set_name(catalog, answer_text(list, "MEMN"));
  cmpe::set_name(entry, answer_text(list, "OBJN"));
}

}  // namespace

int cmpedls(FMCOM* fm, XUWINDOW*, char* library, EditName* catalog, EditName* entry,
            const char* type, std::int16_t* desclen, char* description) {
  blank_line(fm);
  ArgList a;
  std::string desc(description, std::clamp<int>(*desclen, 0, kCmpeDescription));
  if (!a.list || !put_names(a.list, library, catalog, entry, type) ||
      !put_text(a.list, "DESC", desc) || slinsd(a.list, 0, "RC", 2, kSlAppend) != 0)
    return -999;
  int rc = answer_rc(afxqf(fm, kHelpLibrary, "MODEL", "MODSAVE", "FRAME", a.list), a.list);
  if ((rc == 1 || rc == 2) &&
      !cmpe::names_valid(fm, answer_text(a.list, "LIBN"), answer_text(a.list, "MEMN"),
                         answer_text(a.list, "OBJN")))
    return -1;
  if (rc == 1 || rc == 2) read_names(a.list, library, catalog, entry);
  if (rc > 0) {
    char buf[kCmpeDescription + 1];
    int n = 0;
    if (slgnc(a.list, "DESC", -1, buf, sizeof buf, &n) == 0) {
      n = std::clamp<int>(n, 0, kCmpeDescription);
      std::memcpy(description, buf, n);
      description[n] = 0;
      *desclen = static_cast<std::int16_t>(n);
    }
  }
  return rc;
}

int cmpedlo(FMCOM* fm, XUWINDOW*, char* library, EditName* catalog, EditName* entry,
            const char* type) {
  blank_line(fm);
  ArgList a;
  if (!a.list || !put_names(a.list, library, catalog, entry, type) ||
      slinsd(a.list, 0, "RC", 2, kSlAppend) != 0)
    return -999;
  int rc = answer_rc(afxqf(fm, kHelpLibrary, "MODEL", "MODOPEN", "FRAME", a.list), a.list);
  if (rc > 0) read_names(a.list, library, catalog, entry);
  return rc;
}

// The message boxes are the model editor's: the same frame, the same rules.
int cmpedlq(FMCOM* fm, XUWINDOW* window, SLIST* messages, char type, int buttons,
            const char* title) {
  return mdledlq(fm, window, messages, type, buttons, title);
}

int cmpedl1(FMCOM* fm, XUWINDOW* window, SLIST* messages, char type, int buttons, int title) {
  return mdledl1(fm, window, messages, type, buttons, title);
}

int cmpedl2(FMCOM* fm, XUWINDOW* window, const CMPTEXT* text, char type, int buttons,
            int title) {
  return mdledl2(fm, window, text, type, buttons, title);
}

int cmpedl3(FMCOM* fm, XUWINDOW* window, int number, char type, int buttons, int title) {
  return mdledl3(fm, window, number, type, buttons, title);
}

int cmpedlh(FMCOM* fm, XUWINDOW*) {
  blank_line(fm);
  ArgList a;
  if (!a.list || !put_text(a.list, "TOPIC", "SUBROUTINE2") ||
      slinsd(a.list, 0, "RC", 2, kSlAppend) != 0)
    return -999;
  return afxqax(fm, kHelpLibrary, "RISKUI", "RISKHELP", "QAX", a.list);
}

}  // namespace qor
