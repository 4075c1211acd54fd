// The monitor of the object-model runtime: instances, their ticket locks, the call frame
// (argument checks, entry, guarded run, trace and counters) and the end of instances.
#include "platform/objects/object_monitor.h"

#include <cctype>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <mutex>

#include "host/log.h"
#include "host/slist_documents.h"
#include "platform/kernel/exit.h"
#include "platform/kernel/log_sink.h"

namespace qor::platform {
namespace {

// One live object. The map and each running or waiting call share ownership, so the memory
// outlasts removal from the map. Its own mutex guards the tickets and the ended flag, while the
// children list is guarded by the monitor's mutex.
struct Instance {
  std::string id;
  const CLSCLASS* cls = nullptr;
  void* state = nullptr;
  std::string parent;
  std::vector<std::string> children;
  std::vector<std::pair<void (*)(void*), void*>> on_end;
  // These values are copied into the call's context before a method runs and back afterwards,
  // which is how they last from one call to the next.
  void* user[2] = {nullptr, nullptr};
  // The ticket lock: calls enter in the order they took their tickets.
  std::mutex mu;
  std::condition_variable turn;
  unsigned long next_ticket = 0;
  unsigned long serving = 0;
  bool ended = false;
};

// State shared by the whole monitor, all under mu. This lock is held for short look-ups and
// updates only, never while class code runs, since that code may come back into the monitor.
struct MonitorState {
  std::mutex mu;
  std::map<std::string, std::shared_ptr<Instance>> instances;
  std::string prefix;
  unsigned long next_id = 0;
  int trace = 0;
  bool counting = false;
  // The counters in the order they were first named or counted, and where each name is.
  std::vector<ObjectCounter> counters;
  // Stores positions rather than pointers, because the vector may move its elements when it grows.
  std::map<std::string, std::size_t> counter_at;
};

// The counter of a name, made with no calls when it has none yet (the lock held).
ObjectCounter& counter_of(MonitorState& s, const std::string& name) {
  // emplace offers the position the next push_back will fill; if the name is already known, the
  // offer is ignored and the old position is used. The returned reference lasts only until another
  // counter is added.
  auto [it, made] = s.counter_at.emplace(name, s.counters.size());
  if (made) s.counters.push_back(ObjectCounter{name});
  return s.counters[it->second];
}

MonitorState& state() {
  static MonitorState s;
  return s;
}

// Returns shared ownership, so the caller can go on using the instance after the lock is released,
// even if another thread ends it meanwhile.
std::shared_ptr<Instance> find(const std::string& id) {
  auto& s = state();
  std::lock_guard lk(s.mu);
  auto it = s.instances.find(id);
  return it == s.instances.end() ? nullptr : it->second;
}

// Waits for the instance's turn; false (and the turn given on) when it has ended meanwhile.
bool enter(Instance& in) {
  std::unique_lock lk(in.mu);
  unsigned long ticket = in.next_ticket++;
  in.turn.wait(lk, [&] { return in.serving == ticket; });
  if (!in.ended) return true;
  // An ended instance still has to move the queue along, or the callers with later tickets would
  // never wake.
  ++in.serving;
  in.turn.notify_all();
  return false;
}

void leave(Instance& in) {
  std::lock_guard lk(in.mu);
  ++in.serving;
  // All waiters are woken because each waits for its own number; waking just one could pick a
  // caller whose turn has not come.
  in.turn.notify_all();
}

// Runs body under the step boundary: xexit ends it with *exit_code set; any other escape ends
// it with code 1.
int guarded(const std::function<int()>& body, bool* exited, int* exit_code) {
  // This flag tells a body that returned 1 from an exit with code 1: rc is 1 in both cases, but
  // exited is true only in the second.
  bool returned = false;
  int rc = 1;
  try {
    rc = run_guarded([&] {
      int r = body();
      returned = true;
      return r;
    });
  } catch (...) {
    rc = 1;
  }
  *exited = !returned;
  *exit_code = rc;
  return rc;
}

// The counter is raised before use, so the first id is the prefix followed by 1. Numbers are not
// given out again after an instance ends.
std::string new_id() {
  auto& s = state();
  std::lock_guard lk(s.mu);
  return s.prefix + std::to_string(++s.next_id);
}

// The map entry and the link from the parent are made under one lock, so no other thread sees one
// without the other. If the parent is not in the map, the instance is entered without a link.
void add(const std::shared_ptr<Instance>& in) {
  auto& s = state();
  std::lock_guard lk(s.mu);
  s.instances[in->id] = in;
  if (!in->parent.empty()) {
    auto p = s.instances.find(in->parent);
    if (p != s.instances.end()) p->second->children.push_back(in->id);
  }
}

// Only the map's reference goes. The parent's children list keeps the id, which does no harm as
// end_instance skips ids that find() no longer knows.
void forget(const std::string& id) {
  auto& s = state();
  std::lock_guard lk(s.mu);
  s.instances.erase(id);
}

// Ends an instance whose turn the caller holds: its children first, then its end
// notifications and its state. The turn is given on.
void end_instance(Instance& in) {
  std::vector<std::string> children;
  {
    std::lock_guard lk(state().mu);
    // The ids are copied because find() and forget() below take the same mutex, which therefore
    // cannot be held across the loop.
    children = in.children;
  }
  for (const std::string& c : children) {
    std::shared_ptr<Instance> child = find(c);
    // enter() waits for a call still running in the child. A child that has already ended returns
    // false and needs nothing more.
    if (child && enter(*child)) end_instance(*child);
  }
  // The notifications run before destruct, while the state still exists.
  for (auto& [notify, user] : in.on_end) notify(user);
  if (in.cls && in.cls->destruct && in.state) {
    bool exited = false;
    int code = 0;
    // An exit or exception from destruct is caught here, so the instance is still marked as ended
    // and its turn still passed on.
    guarded(
        [&] {
          in.cls->destruct(in.state);
          return 0;
        },
        &exited, &code);
  }
  in.state = nullptr;
  {
    std::lock_guard lk(in.mu);
    // The flag is set before leave() passes the turn on, so each caller already waiting wakes to
    // find the instance ended. The lock is needed because enter() reads the flag under it.
    in.ended = true;
  }
  forget(in.id);
  leave(in);
}

const char* kind_text(char kind) {
  switch (kind) {
    case kClsText:
      return "a text";
    case kClsInteger:
      return "an integer";
    case kClsNumber:
      return "a number";
    case kClsChar:
      return "a single character";
    case kClsList:
      return "a list";
    default:
      return "left out";
  }
}

// Brings the arguments to the kinds of the method's parameters; false with the message set.
bool check_arguments(CLSCALL& c, const CLSMETHOD& m) {
  if (c.args.size() != m.parms.size()) {
    set_call_message(c, objmsg::kArgCount,
                     {m.name, std::to_string(m.parms.size()), std::to_string(c.args.size())});
    return false;
  }
  for (std::size_t i = 0; i < c.args.size(); ++i) {
    CLSARG& a = c.args[i];
    char want = m.parms[i].kind;
    // A left-out argument passes for any kind and keeps kClsNone, so the method itself must deal
    // with it.
    if (a.kind == kClsNone) continue;
    bool ok = false;
    switch (want) {
      case kClsText:  // a list arrives as its document, the text methods read requests from
        ok = a.kind == kClsText || a.kind == kClsList;
        break;
      case kClsList:
        ok = a.kind == kClsText || a.kind == kClsList;
        break;
      case kClsChar:
        ok = a.kind == kClsText && a.text.size() == 1;
        break;
      case kClsNumber:
        ok = a.kind == kClsNumber || a.kind == kClsInteger;
        break;
      case kClsInteger:
        // A number counts as an integer only if it is finite, whole and below 2147483648 in size:
        // 3.0 becomes 3, while 3.5 and 2147483648.0 are refused. The range test comes before the
        // cast, so the value fits even a 32-bit long.
        ok = (a.kind == kClsNumber && std::isfinite(a.number) && a.number == std::trunc(a.number) &&
              std::fabs(a.number) < 2147483648.0) ||
             a.kind == kClsInteger;
        if (ok && a.kind == kClsNumber) a.integer = static_cast<long>(a.number);
        break;
      default:
        break;
    }
    if (!ok) {
      set_call_message(c, objmsg::kArgKind,
                       {std::to_string(i + 1) + " (" + m.parms[i].name + ") of method " + m.name,
                        kind_text(want)});
      return false;
    }
    if (want == kClsNumber && a.kind == kClsInteger) a.number = static_cast<double>(a.integer);
    // The kind is rewritten last because the conversions above still need to know what the
    // argument was when it arrived.
    a.kind = want;
  }
  return true;
}

// Runs after check_arguments, so the kinds are the declared ones. Texts and lists are written out
// in full, whatever their length.
std::string trace_arguments(const CLSCALL& c, const CLSMETHOD& m) {
  std::string out;
  for (std::size_t i = 0; i < c.args.size() && i < m.parms.size(); ++i) {
    const CLSARG& a = c.args[i];
    out += std::string(" ") + m.parms[i].name + "=";
    if (a.kind == kClsInteger)
      out += std::to_string(a.integer);
    else if (a.kind == kClsNumber)
      out += std::to_string(a.number);
    else if (a.kind == kClsNone)
      out += "(none)";
    else
      out += a.text;
    out += " ";
  }
  return out;
}

}  // namespace

// Enters the methods of a new instance's class with zero calls, so that the counters also show
// methods that are never called. The "class::method" key must match the one built in
// ObjectMonitor::call.
void name_counters(const CLSCLASS& cls) {
  auto& s = state();
  std::lock_guard lk(s.mu);
  if (!s.counting) return;
  for (const CLSMETHOD& m : cls.methods) counter_of(s, cls.name + "::" + m.name);
}

// The calls of one method are added up over all instances of its class, since the name holds no
// instance id.
void count_call(const std::string& name, double seconds) {
  auto& s = state();
  std::lock_guard lk(s.mu);
  if (!s.counting) return;
  ObjectCounter& k = counter_of(s, name);
  ++k.calls;
  k.seconds += seconds;
}

namespace {

int trace_level() {
  std::lock_guard lk(state().mu);
  return state().trace;
}

// A refused request returns kCallRefused; a class that was found but could not make the instance
// normally returns kCallAnswered with a non-zero status. An empty parent means that a client asked
// with New.
int create(CLSCALL& c, const std::string& parent, void* parent_state) {
  std::string why;
  if (c.cls.empty()) {
    set_call_message(c, objmsg::kNoClass, {});
    return kCallRefused;
  }
  const CLSCLASS* cls = clsfind(c.cls, &why);
  if (!cls) {
    // Tells the two failures apart by the exact text clsfind sets: no module known for the class,
    // or a module that did not deliver it.
    set_call_message(
        c, why == "no module offers it" ? objmsg::kUnknownClass : objmsg::kClassUnavailable,
        {c.cls, why});
    return kCallRefused;
  }
  auto in = std::make_shared<Instance>();
  in->id = new_id();
  in->cls = cls;
  in->parent = parent;
  // The context lives only on this stack frame, so a constructor must not keep the pointer to it.
  DOXCTX ctx;
  ctx.call = &c;
  ctx.instance = in->id;
  bool exited = false;
  int code = 0;
  if (cls->construct)
    guarded(
        [&] {
          in->state = cls->construct(&ctx, parent_state);
          return 0;
        },
        &exited, &code);
  // A class without a constructor is accepted with a null state, but one that has a constructor
  // must return a state; null means it refused.
  if (exited || (cls->construct && !in->state)) {
    if (exited) {
      c.status = 1;
      set_call_message(c, objmsg::kExited, {std::to_string(code)});
      return kCallAnswered;
    }
    std::string why = ctx.error.empty() ? "the class gives no reason" : ctx.error;
    // A class may refuse to be made this way (status 2: made only by another instance): a
    // client's New of it is a refused request.
    if (ctx.status == 2 && parent.empty()) {
      set_call_message(c, objmsg::kNotByNew, {cls->name, why});
      return kCallRefused;
    }
    c.status = ctx.status == 2 ? 2 : 1;
    set_call_message(c, objmsg::kNotMade, {cls->name, why});
    return kCallAnswered;
  }
  // The instance enters the map only after its constructor has succeeded, so no other call can
  // reach a half-made one.
  add(in);
  name_counters(*cls);
  c.cls = cls->name;
  c.instance = in->id;
  c.made = in->id;
  c.status = 0;
  if (trace_level() > 0)
    xpslog("DOX RETURN 0={class:%p}->%sClassNew(): new-comp={%p}, new-compref={%p}", cls,
           cls->name.c_str(), in->state, in.get());
  return kCallAnswered;
}

}  // namespace

// The casts matter because tolower is undefined for negative values, which a plain char above 127
// can have.
bool same_text(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::string object_message(int number, const std::vector<std::string>& args, std::string* event) {
  char format[512], text[2048];
  // If the message cannot be read, its number stands in for the text, so the caller still gets
  // something to report.
  if (wkread(kSlxmlMessageSet, number, format, sizeof format) < 0)
    std::snprintf(format, sizeof format, "message %d", number);
  // The four slots start as empty strings, so a message with fewer arguments still has valid
  // pointers. Arguments past the fourth appear only in the event.
  const char* a[4] = {"", "", "", ""};
  for (std::size_t i = 0; i < args.size() && i < 4; ++i) a[i] = args[i].c_str();
  xpsstr(text, sizeof text, format, a[0], a[1], a[2], a[3]);
  if (event) {
    *event = std::to_string(kSlxmlMessageSet) + "/" + std::to_string(number);
    for (const std::string& s : args) *event += " " + s;
  }
  return text;
}

void set_call_message(CLSCALL& c, int number, const std::vector<std::string>& args) {
  std::string event;
  std::string text = object_message(number, args, &event);
  // The message is replaced each time while the events pile up, so a call that sets two messages
  // keeps the last text and both events.
  c.message = "[" + std::to_string(kSlxmlMessageSet) + "/" + std::to_string(number) + "] " + text;
  c.events.push_back(event);
}

int ObjectMonitor::call(CLSCALL& c) {
  // New comes before the instance look-up, since there is no instance yet. A slot of 0 or more
  // turns this meaning off, and the same holds for Delete below.
  if (same_text(c.method, "New") && c.slot < 0) {
    if (!c.args.empty()) {
      set_call_message(c, objmsg::kArgCount, {"New", "0", std::to_string(c.args.size())});
      return kCallRefused;
    }
    return create(c, "", nullptr);
  }
  std::shared_ptr<Instance> in = find(c.instance);
  if (!in) {
    if (c.instance.empty()) {
      set_call_message(c, objmsg::kNeedInstance, {});
      return kCallRefused;
    }
    // Status 8 stands for an instance that is missing, of another class or already ended; doxsend
    // turns it into -1.
    c.status = 8;
    set_call_message(c, objmsg::kNoInstance, {c.instance});
    return kCallAnswered;
  }
  if (!c.cls.empty() && !same_text(c.cls, in->cls->name) && !same_text(c.cls, in->cls->class_id)) {
    set_call_message(c, objmsg::kNoInstance, {c.instance + " of class " + c.cls});
    c.status = 8;
    return kCallAnswered;
  }
  c.cls = in->cls->name;
  if (same_text(c.method, "Delete") && c.slot < 0) {
    // Delete queues like any other call, so calls with earlier tickets finish first, and those
    // behind it are told that the instance has ended.
    if (!enter(*in)) {
      c.status = 8;
      set_call_message(c, objmsg::kEndedFirst, {});
      return kCallAnswered;
    }
    end_instance(*in);
    c.status = 0;
    return kCallAnswered;
  }
  const CLSMETHOD* m = nullptr;
  // The slot is used only when no method name is given; with a name present, the name decides. A
  // slot past the last method leaves m null and is refused below.
  if (c.slot >= 0 && c.method.empty()) {
    if (static_cast<std::size_t>(c.slot) < in->cls->methods.size()) m = &in->cls->methods[c.slot];
  } else {
    for (const CLSMETHOD& k : in->cls->methods)
      if (same_text(k.name, c.method)) m = &k;
  }
  if (!m) {
    set_call_message(
        c, c.method.empty() && c.slot < 0 ? objmsg::kNoMethodName : objmsg::kNoMethod,
        {in->cls->name, c.method.empty() ? "in slot " + std::to_string(c.slot) : c.method});
    return kCallRefused;
  }
  // The arguments belong to the caller, so they are checked before a ticket is drawn, and a bad
  // call is refused without waiting.
  if (!check_arguments(c, *m)) return kCallRefused;
  c.method = m->name;
  if (!enter(*in)) {
    c.status = 8;
    set_call_message(c, objmsg::kEndedFirst, {});
    return kCallAnswered;
  }
  int level = trace_level();
  std::string what = in->cls->name + "::" + m->name;
  if (level > 0)
    xpslog("DOX CALL {compRef:%p}->%s(): %s", in.get(), what.c_str(),
           trace_arguments(c, *m).c_str());
  DOXCTX ctx;
  ctx.call = &c;
  ctx.instance = in->id;
  ctx.user[0] = in->user[0];
  ctx.user[1] = in->user[1];
  // The routine reaches its context through the call. The pointer is cleared after the run because
  // ctx ends with this function.
  c.ctx = &ctx;
  // The clock starts after enter(), so the counted seconds leave out the time spent waiting for
  // the turn.
  auto start = std::chrono::steady_clock::now();
  bool exited = false;
  int code = 0;
  // A method without a routine gives status 3. If the routine exits instead of returning, the
  // status is replaced by 1 below.
  int status = guarded([&] { return m->routine ? m->routine(in->state, &c) : 3; }, &exited, &code);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  c.ctx = nullptr;
  // The values are copied back while the turn is still held, so the next call in the queue sees
  // them; this happens after an exit too.
  in->user[0] = ctx.user[0];
  in->user[1] = ctx.user[1];
  if (exited) {
    status = 1;
    set_call_message(c, objmsg::kExited, {std::to_string(code)});
  }
  c.status = status;
  // A failed call hands back no result text, even if the routine had already written part of one.
  if (status != 0) c.result.clear();
  if (level > 0) {
    if (status == 0)
      xpslog("DOX RETURN 0={compRef:%p}->%s():  retval=%s ", in.get(), what.c_str(),
             c.result.c_str());
    else
      xpslog("DOX RETURN %d={compRef:%p}->%s() : text=%s", status, in.get(), what.c_str(),
             c.message.c_str());
  }
  count_call(what, seconds);
  leave(*in);
  return kCallAnswered;
}

// Ends one top instance per pass and then searches again, because ending it also removes its
// children and so changes the map.
void ObjectMonitor::end_all() {
  for (;;) {
    std::shared_ptr<Instance> top;
    {
      auto& s = state();
      std::lock_guard lk(s.mu);
      // An instance whose parent is no longer in the map counts as a top one, so it is not left
      // behind. The lock is released after the search because end_instance takes it again.
      for (auto& [id, in] : s.instances)
        if (in->parent.empty() || !s.instances.count(in->parent)) {
          top = in;
          break;
        }
    }
    if (!top) return;
    if (enter(*top))
      end_instance(*top);
    else
      forget(top->id);
  }
}

std::vector<std::string> ObjectMonitor::instances() {
  auto& s = state();
  std::lock_guard lk(s.mu);
  std::vector<std::string> out;
  for (auto& [id, in] : s.instances) out.push_back(id + " " + in->cls->name);
  return out;
}

std::size_t ObjectMonitor::instance_count() {
  std::lock_guard lk(state().mu);
  return state().instances.size();
}

// Affects only ids made from now on; existing instances keep theirs, and the running number does
// not start again.
void ObjectMonitor::set_id_prefix(const std::string& prefix) {
  std::lock_guard lk(state().mu);
  state().prefix = prefix;
}

void ObjectMonitor::set_trace(int level) {
  std::lock_guard lk(state().mu);
  state().trace = level;
}

// Turning counting off keeps the totals reached so far, and turning it on again adds to them.
void ObjectMonitor::set_counting(bool on) {
  std::lock_guard lk(state().mu);
  state().counting = on;
}

std::vector<ObjectCounter> ObjectMonitor::counters() {
  std::lock_guard lk(state().mu);
  return state().counters;
}

void ObjectMonitor::write_counters() {
  // Works on the copy that counters() returns, so the log is written without holding the monitor's
  // lock.
  for (const ObjectCounter& k : counters()) {
    char secs[32];
    std::snprintf(secs, sizeof secs, "%.6f", k.seconds);
    xpmlog(kSlxmlMessageSet, objmsg::kMonitorLine, k.name.c_str(), std::to_string(k.calls).c_str(),
           secs);
  }
}

ObjectMonitor& object_monitor() {
  static ObjectMonitor m;
  return m;
}

// Calls create() directly because ObjectMonitor::call passes no parent or parent state. A refusal
// and a non-zero status both come back as 1, with the message in why.
int make_bound_instance(const std::string& parent, const std::string& cls, void* parent_state,
                        std::string* id, std::string* why) {
  CLSCALL c;
  c.cls = cls;
  c.method = "New";
  int rc = create(c, parent, parent_state);
  if (rc != kCallAnswered || c.status != 0) {
    if (why) *why = c.message;
    return 1;
  }
  if (id) *id = c.made;
  return 0;
}

int add_end_notification(const std::string& instance, void (*notify)(void*), void* user) {
  std::shared_ptr<Instance> in = find(instance);
  if (!in || !notify) return 1;
  in->on_end.emplace_back(notify, user);  // only the instance's own running call adds
  return 0;
}

}  // namespace qor::platform

namespace qor {

// The instance behind ctx becomes the parent, so the new one ends together with it. On failure the
// reason is left in the context, where create() picks it up if a constructor made the request.
int doxnew(DOXCTX* ctx, const std::string& cls, void* parent_state, std::string* id) {
  if (!ctx) return 1;
  std::string why;
  if (platform::make_bound_instance(ctx->instance, cls, parent_state, id, &why) != 0) {
    ctx->status = 1;
    ctx->error = why;
    return 1;
  }
  // The id is recorded in the running call only when the caller asked for it through id.
  if (ctx->call && id) ctx->call->made = *id;
  return 0;
}

int doxonend(DOXCTX* ctx, void (*notify)(void* user), void* user) {
  if (!ctx) return 1;
  return platform::add_end_notification(ctx->instance, notify, user);
}

// Returns the method's status, or -1 when the message did not reach a live instance: status 3
// comes back as 3, status 8 as -1. The caller's name is used only in the trace.
int doxsend(const std::string& caller, const std::string& instance, const std::string& method) {
  if (instance.empty() || method.empty()) return -1;
  CLSCALL c;
  c.instance = instance;
  c.method = method;
  if (platform::trace_level() > 0)
    xpslog("DOX SEND %s->%s: %s", caller.c_str(), instance.c_str(), method.c_str());
  int rc = platform::object_monitor().call(c);
  if (rc != platform::kCallAnswered || c.status == 8) return -1;
  return c.status;
}

}  // namespace qor
