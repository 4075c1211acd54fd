// The variables task of the action editor (QORHELP.RSKACT.ACTVARS.FRAME): a task beside the
// editor's window that lists the variables of its ALLVARS list by kind and those of VARLIST,
// with the action's KIND and DESC editable. Its three objects SELF, MODEL and FRAME live on the
// shared object layer and their ids go into the editor's share list (SHARE), so the editor
// reaches them with a method call: MODEL's _UPDATE_ takes KIND and DESC from the share list,
// FRAME's _REFRESH_ shows the task again. A change of KIND or DESC in the task (in a script:
// `task ACTVARS KIND=... DESC=...`) goes into the share list with NOSAVE "Y".
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/classes.h"
#include "host/frame_manager.h"
#include "host/lists.h"
#include "host/screen.h"
#include "platform/objects/object_monitor.h"
#include "platform/screen/screen.h"

namespace qor::platform::screen {
namespace {

constexpr const char* kEntry = "QORHELP.RSKACT.ACTVARS.FRAME";
constexpr const char* kSelfClass = "ActVarsSelf";
constexpr const char* kModelClass = "ActVarsModel";
constexpr const char* kFrameClass = "ActVarsFrame";

// One run of the task: its id and list (the editor's, valid while the task runs) and the ids of
// its objects.
struct VarsTask {
  int id = 0;
  SLIST* args = nullptr;
  std::string self, model, frame;
};

struct Tasks {
  std::mutex mu;
  std::vector<std::shared_ptr<VarsTask>> runs;
};

Tasks& runs() {
  static Tasks t;
  return t;
}

std::string item_text(const SLIST* list, const char* name) {
  int at = list ? slsrchn(list, name, -1) : 0;
  if (at <= 0) return {};
  char buf[1024];
  buf[0] = 0;
  slstrng(list, at, buf, sizeof buf);
  std::string s(buf);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

SLIST* sublist(const SLIST* list, const char* name) {
  int id = 0;
  return list && slgnl(list, name, -1, &id) == 0 && id ? slistp(nullptr, id) : nullptr;
}

void set_text(SLIST* list, const char* name, const std::string& value) {
  if (!list) return;
  int n = static_cast<int>(value.size());
  if (slsnc(list, name, -1, value.c_str(), n) == kSlNotFound)
    // An insertion into a list it holds cannot fail.
    (void)slinsc(list, value.c_str(), n, name, -1, kSlAppend);
}

// The task still runs (its list is the editor's and still there).
bool running(const VarsTask* t) { return t && t->args && fmtskc(t->id) == 1; }

// The names of a list's items: the NAME item of each sublist, or a character item itself.
std::vector<std::string> names_in(const SLIST* list) {
  std::vector<std::string> out;
  int n = slnitm(list);
  for (int i = 1; i <= n; ++i) {
    SLITEM it{};
    if (slitem(list, i, &it) != 0) continue;
    if (it.type == kSlList) {
      std::string name = item_text(slistp(nullptr, it.sublist), "NAME");
      if (!name.empty()) out.push_back(name);
    } else if (it.type == kSlChar) {
      out.emplace_back(it.text, static_cast<std::size_t>(it.text_len));
    }
  }
  return out;
}

// What the task shows: the action's kind and description, the variables by kind, the
// variables the text refers to.
std::vector<std::string> task_lines(const VarsTask* t) {
  std::vector<std::string> lines;
  SLIST* share = sublist(t->args, "SHARE");
  // The fields as the task holds them, else as the share list gives them.
  for (const char* name : {"KIND", "DESC"})
    lines.push_back(std::string(name) + "=" +
                    item_text(slsrchn(t->args, name, -1) > 0 ? t->args : share, name));
  if (std::string nosave = item_text(share, "NOSAVE"); !nosave.empty())
    lines.push_back("NOSAVE=" + nosave);
  SLIST* all = sublist(t->args, "ALLVARS");
  for (const char* kind : {"P", "I", "T", "J"}) {
    std::string line = std::string(kind) + ":";
    for (const std::string& n : names_in(sublist(all, kind))) line += " " + n;
    lines.push_back(line);
  }
  std::string refs = "VARLIST:";
  for (const std::string& n : names_in(sublist(t->args, "VARLIST"))) refs += " " + n;
  lines.push_back(refs);
  return lines;
}

// MODEL's _UPDATE_: the editable fields the task holds take the share list's KIND and DESC.
int update(void* state, CLSCALL*) {
  auto* t = static_cast<VarsTask*>(state);
  if (!running(t)) return 1;
  SLIST* share = sublist(t->args, "SHARE");
  for (const char* name : {"KIND", "DESC"})
    if (share && slsrchn(share, name, -1) > 0 && slsrchn(t->args, name, -1) > 0)
      set_text(t->args, name, item_text(share, name));
  return 0;
}

// FRAME's _REFRESH_: the task is shown again.
int refresh(void* state, CLSCALL*) {
  auto* t = static_cast<VarsTask*>(state);
  if (!running(t)) return 1;
  if (Screen* s = current()) s->refresh_task(t->id, kEntry, task_lines(t));
  return 0;
}

// SELF's _UPDATE_: both.
int update_all(void* state, CLSCALL* call) {
  int rc = update(state, call);
  return rc != 0 ? rc : refresh(state, call);
}

void* construct(DOXCTX*, void* parent) { return parent; }

void register_classes() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct Spec {
      const char* name;
      const char* id;
      std::vector<CLSMETHOD> methods;
    };
    const Spec specs[] = {
        {kSelfClass, "ACTVARS.SELF", {{"_UPDATE_", {}, &update_all}}},
        {kModelClass, "ACTVARS.MODEL", {{"_UPDATE_", {}, &update}}},
        {kFrameClass, "ACTVARS.FRAME", {{"_REFRESH_", {}, &refresh}}},
    };
    for (const Spec& s : specs) {
      CLSCLASS c;
      c.name = s.name;
      c.class_id = s.id;
      c.module = "qorhost";
      c.methods = s.methods;
      c.construct = &construct;
      c.description = "The action editor's variables task";
      clsregister(c);
    }
  });
}

// Ends the objects of runs whose task has ended.
void forget_ended() {
  Tasks& r = runs();
  std::lock_guard lk(r.mu);
  for (auto it = r.runs.begin(); it != r.runs.end();) {
    if (running(it->get())) {
      ++it;
      continue;
    }
    for (const std::string* id : {&(*it)->self, &(*it)->model, &(*it)->frame}) {
      if (id->empty()) continue;
      CLSCALL c;
      c.instance = *id;
      c.method = "Delete";
      object_monitor().call(c);
    }
    it = r.runs.erase(it);
  }
}

// The task starts: its objects are made and named in the share list, then it is shown.
int start(Screen& screen, const std::string& entry, SLIST* args) {
  forget_ended();
  register_classes();
  auto t = std::make_shared<VarsTask>();
  t->id = fmtskn(nullptr);
  t->args = args;
  std::string why;
  bool ok = make_bound_instance("", kSelfClass, t.get(), &t->self, &why) == 0 &&
            make_bound_instance("", kModelClass, t.get(), &t->model, &why) == 0 &&
            make_bound_instance("", kFrameClass, t.get(), &t->frame, &why) == 0;
  if (SLIST* share = sublist(args, "SHARE"); ok && share) {
    set_text(share, "SELF", t->self);
    set_text(share, "MODEL", t->model);
    set_text(share, "FRAME", t->frame);
  }
  {
    Tasks& r = runs();
    std::lock_guard lk(r.mu);
    r.runs.push_back(t);
  }
  if (std::string(screen.kind()) == "terminal") {
    screen.start_task(t->id, entry, args);
    // Its window shows the task's lines (the kind, the description and the variables).
    screen.refresh_task(t->id, entry, task_lines(t.get()));
  } else
    screen.show(entry, task_lines(t.get()));
  return 0;
}

// KIND or DESC changed in the task: into the share list, with NOSAVE "Y", and shown again.
int changed(Screen& screen, const std::string& entry, SLIST* args) {
  SLIST* share = sublist(args, "SHARE");
  if (!share) return 1;
  for (const char* name : {"KIND", "DESC"})
    if (slsrchn(args, name, -1) > 0) set_text(share, name, item_text(args, name));
  set_text(share, "NOSAVE", "Y");
  std::vector<std::string> lines;
  {
    Tasks& r = runs();
    std::lock_guard lk(r.mu);
    for (const auto& t : r.runs)
      if (t->args == args) lines = task_lines(t.get());
  }
  screen.show(entry, lines);
  return 0;
}

const bool registered = [] {
  DialogEntry e;
  e.name = kEntry;
  e.scripted = &start;
  e.terminal = &start;
  register_dialog(e);
  register_task_change(kEntry, &changed);
  return true;
}();

}  // namespace
}  // namespace qor::platform::screen
