// The action editor's dialogs, frames of the help library QORHELP.RSKACT: the variables dialog
// that runs as a task beside the window (ACTVARS) and its refresh, the save and open dialogs
// (ACTSAVE, ACTOPEN), the message dialog (MSGDLG) and the help program (RISKHELP).
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/editors/action_edit.h"
#include "frontend/editors/cmpedit_util.h"
#include "host/classes.h"
#include "host/frame_manager.h"
#include "host/lists.h"
#include "host/log.h"
#include "host/screen.h"

namespace qor {
namespace {

constexpr const char* kHelpLibrary = "QORHELP";
constexpr const char* kDialogCatalog = "RSKACT";
constexpr unsigned kTaskStarting = 0x40000;  // the frame task starts a task of its own
constexpr int kLineRoom = kFmMessageLength + 1;

// A pool with one argument list; both go when it goes.
struct ArgList {
  SLPOOL* pool = slpool_new(4);
  SLIST* list = nullptr;
  explicit ArgList(int attributes = kActeListAttr) {
    if (pool) slnewl(pool, attributes, &list);
  }
  ~ArgList() {
    if (pool) slpool_free(pool);
  }
  ArgList(const ArgList&) = delete;
  ArgList& operator=(const ArgList&) = delete;
};

using cmpe::blank_line;
using cmpe::put_text;

// The pool of the variables dialog's lists: they live as long as its task may run.
SLPOOL* task_pool() {
  static SLPOOL* pool = slpool_new(4);
  return pool;
}

// The save and open dialogs: ACTNAMES, ACTION and RC in, RC and ACTION back. The frame runner
// answers the frame's RC, or a host code below -1 when the frame could not run.
int name_dialog(FMCOM* fm, const char* entry, SLIST* namelist, EditName* actname) {
  blank_line(fm);
  ArgList a;
  std::string name(actname->text, static_cast<std::size_t>(std::clamp<int>(actname->length, 0, 32)));
  if (!a.list || slinsl(a.list, slid(namelist), "ACTNAMES", -1, kSlAppend) != 0 ||
      !put_text(a.list, "ACTION", name) || slinsd(a.list, 0, "RC", -1, kSlAppend) != 0)
    return kActeNoMemory;
  int code = afxqf(fm, kHelpLibrary, kDialogCatalog, entry, "FRAME", a.list);
  double rc = 0;
  int result = -2;
  if (code >= -1 && slgnd(a.list, "RC", -1, &rc, 0) == 0) result = static_cast<int>(rc);
  if (result >= 0) {
    char buf[kActeHeaderMax + 1];
    int n = 0;
    if (slgnc(a.list, "ACTION", -1, buf, sizeof buf, &n) == 0) {
      std::string chosen = acte::trimmed(buf, std::clamp<int>(n, 0, kActeHeaderMax));
      std::size_t lead = chosen.find_first_not_of(' ');
      chosen.erase(0, lead == std::string::npos ? chosen.size() : lead);
      // The name becomes the METHOD statement's name: only a name is taken.
      if (!chosen.empty() &&
          znamver(chosen.data(), static_cast<int>(chosen.size()), kActeNameMax) != 0) {
        std::string shown = cmpe::shown_name(chosen);
        acte::to_line(fm, 7997, shown.c_str());
        xpmlog(kActeSet, 7997, shown.c_str());
        result = -1;
        chosen.clear();
      }
      if (!chosen.empty()) {
        chosen.resize(std::min<std::size_t>(chosen.size(), kActeNameMax));
        actname->length = static_cast<std::int16_t>(chosen.size());
        std::memcpy(actname->text, chosen.data(), chosen.size());
      }
    }
  }
  // The names list is the caller's: the argument list lets go of it before it is freed.
  if (int at = slsrchn(a.list, "ACTNAMES", -1); at > 0) slditm(a.list, at);
  return result;
}

}  // namespace

int actedlv(FMCOM* fm, XUWINDOW* window, ACTEGEOM* geometry, char mode, SLIST* refvars,
            SLIST* varcat, SLIST* share, int* task) {
  if (!window) geometry->window_rows = geometry->window_cols = -1;
  SLIST* list = nullptr;
  if (!task_pool() || !slnewl(task_pool(), kActeVarsAttr, &list) || !list) return kActeNoMemory;
  char entry_item[33] = {}, type_item[33] = {};
  int en = afcache(fm, 3, entry_item, sizeof entry_item);
  int tn = afcache(fm, 121, type_item, sizeof type_item);
  bool ok = en > 0 && tn > 0 && put_text(list, "MODE", std::string(1, mode)) &&
            slinsd(list, geometry->screen_rows, "NROW", -1, kSlAppend) == 0 &&
            slinsd(list, geometry->screen_cols, "NCOL", -1, kSlAppend) == 0 &&
            slinsd(list, geometry->window_rows, "EROW", -1, kSlAppend) == 0 &&
            slinsd(list, geometry->window_cols, "ECOL", -1, kSlAppend) == 0 &&
            slinsl(list, slid(refvars), "VARLIST", -1, kSlAppend) == 0 &&
            slinsl(list, slid(varcat), "ALLVARS", -1, kSlAppend) == 0 &&
            slinsl(list, slid(share), "SHARE", -1, kSlAppend) == 0 &&
            put_text(list, "LIBNAME", kHelpLibrary) && put_text(list, "CATALOG", kDialogCatalog) &&
            slinsc(list, "ACTVARS", 7, entry_item, en, kSlAppend) == 0 &&
            slinsc(list, "FRAME", 5, type_item, tn, kSlAppend) == 0;
  if (!ok) {
    sldel(list, 0);  // the sublists are the editor's
    return kActeNoMemory;
  }
  if (fm) fm->flags |= kTaskStarting;
  fmctsk2(fm, kHelpLibrary, kDialogCatalog, "ACTVARS", "FRAME", "ACR", list);
  if (fm) fm->flags &= ~kTaskStarting;
  *task = fmtskn(fm);
  if (*task == 0) return 9999;
  fmtskk(0, 0);  // the editor's own window comes back to the front
  return 0;
}

// The id of an object the share list names (a text or a number); empty when it names none.
std::string object_id(const SLIST* share, const char* name) {
  int at = slsrchn(share, name, -1);
  if (at <= 0) return {};
  char buf[64] = {};
  slstrng(share, at, buf, sizeof buf);
  std::string id = acte::trimmed(buf, static_cast<int>(sizeof buf) - 1);
  std::size_t b = id.find_first_not_of(' ');
  return b == std::string::npos || id == "0" ? std::string() : id.substr(b);
}

int actedlr(FMCOM*, SLIST* share) {
  std::string self = object_id(share, "SELF"), model = object_id(share, "MODEL"),
              frame = object_id(share, "FRAME");
  if (self.empty() || model.empty() || frame.empty()) return -1;
  doxsend(self, model, "_UPDATE_");
  return doxsend(self, frame, "_REFRESH_");
}

int actedls(FMCOM* fm, XUWINDOW*, SLIST* namelist, EditName* actname) {
  return name_dialog(fm, "ACTSAVE", namelist, actname);
}

int actedlo(FMCOM* fm, XUWINDOW*, SLIST* namelist, EditName* actname) {
  return name_dialog(fm, "ACTOPEN", namelist, actname);
}

int actedlq(FMCOM* fm, XUWINDOW*, SLIST* messages, char kind, int buttons,
            const CMPTEXT* title) {
  char text[kLineRoom];
  int n = acte::format(text, sizeof text, buttons);
  ArgList a;
  SLIST* labels = nullptr;
  if (!a.list || !slnewl(a.pool, kActeListAttr, &labels) || !labels) return kActeNoMemory;
  for (const std::string& label : cmpe::button_labels(std::string(text, static_cast<std::size_t>(n))))
    if (!put_text(labels, "", label)) return kActeNoMemory;
  std::string wname = title && title->length > 0 && title->text
                          ? std::string(title->text, title->length)
                          : std::string(" ");
  if (slinsl(a.list, slid(messages), "MSGLIST", -1, kSlAppend) != 0 ||
      !put_text(a.list, "WTYPE", std::string(1, kind)) ||
      slinsl(a.list, slid(labels), "PBLIST", -1, kSlAppend) != 0 ||
      !put_text(a.list, "WNAME", wname) || slinsd(a.list, 0, "RC", -1, kSlAppend) != 0)
    return kActeNoMemory;
  int code = afxqf(fm, kHelpLibrary, kDialogCatalog, "MSGDLG", "FRAME", a.list);
  int result = code;
  double rc = 0;
  if (code >= -1) result = slgnd(a.list, "RC", -1, &rc, code) == 0 ? static_cast<int>(rc) : code;
  if (int at = slsrchn(a.list, "MSGLIST", -1); at > 0) slditm(a.list, at);  // the caller's
  return result;
}

int actedl1(FMCOM* fm, XUWINDOW* window, SLIST* messages, char kind, int buttons, int title) {
  char text[kLineRoom];
  int n = acte::format(text, sizeof text, title);
  CMPTEXT counted{static_cast<std::uint16_t>(n), static_cast<std::uint16_t>(n), text};
  return actedlq(fm, window, messages, kind, buttons, &counted);
}

int actedl2(FMCOM* fm, XUWINDOW* window, const CMPTEXT* text, char kind, int buttons, int title) {
  ArgList a;
  std::string t = text && text->length > 0 && text->text ? std::string(text->text, text->length)
                                                          : std::string(" ");
  if (!a.list || !put_text(a.list, "", t)) return -1;
  return actedl1(fm, window, a.list, kind, buttons, title);
}

int actedl3(FMCOM* fm, XUWINDOW* window, int number, char kind, int buttons, int title) {
  char text[kLineRoom];
  int n = acte::format(text, sizeof text, number);
  CMPTEXT counted{static_cast<std::uint16_t>(n), static_cast<std::uint16_t>(n), text};
  return actedl2(fm, window, &counted, kind, buttons, title);
}

int actedlh(FMCOM* fm, XUWINDOW*) {
  blank_line(fm);
  ArgList a;
  if (!a.list || !put_text(a.list, "TOPIC", "METHOD2") ||
      slinsd(a.list, 0, "RC", -1, kSlAppend) != 0)
    return kActeNoMemory;
  int code = afxqax(fm, kHelpLibrary, "RISKUI", "RISKHELP", "QAX", a.list);
  if (code < -1) return code;
  double rc = 0;
  return slgnd(a.list, "RC", -1, &rc, code) == 0 ? static_cast<int>(rc) : code;
}

}  // namespace qor
