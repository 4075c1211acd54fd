// The frame of the list-method class: the class-method protocol on the shared object layer,
// the method-table routine, the instance block, the class methods init, term, debug and error,
// the PWPATH check and login, the skeleton every list method follows, and the class that module
// qorlst1 registers.
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "engine/audit.h"
#include "engine/rskcon.h"
#include "engine/run_context_startup.h"
#include "frontend/listmethods/list_methods.h"
#include "host/dates.h"
#include "host/lists.h"
#include "host/log.h"
#include "host/message_format.h"
#include "host/module.h"
#include "host/slist_documents.h"
#include "records/routine_vectors.h"

namespace qor {

namespace {

constexpr int kSet = 598;
constexpr unsigned kEnvServicesKey = 0xE017F;
constexpr int kFrontEndMode = 1;
constexpr int kInitFailedResult = -496;
constexpr int kTextRoom = 200;
constexpr int kIdentityRoom = 32;

const char* name_text(const RSOMDESC* m) { return m && m->name ? m->name : ""; }
int name_length(const RSOMDESC* m) { return m && m->name ? m->length : 0; }

}  // namespace

// ---- The class-method protocol ----

int posargs(RSOCALL* call, RSOOBJECT*, int min, int max, const char* kinds, RSOARG* args) {
  const auto& given = call->call->args;
  for (int position = 3; position <= max; ++position) {
    auto at = static_cast<std::size_t>(position - 3);
    RSOARG& out = args[at];
    out = RSOARG{};
    if (at >= given.size()) {
      if (position <= min) {
        xpmlog(kSet, 117, 8, "argument", static_cast<int>(call->call->method.size()),
               call->call->method.data());
        return 1;
      }
      continue;
    }
    const CLSARG& a = given[at];
    if (a.kind == kClsNone) continue;
    switch (kinds[at]) {
      case kRsoText:
        if (a.text.size() > static_cast<std::size_t>(kRsoTextMax)) {
          xpmlog(kSet, 3910, position, static_cast<int>(call->call->method.size()),
                 call->call->method.data(), static_cast<int>(a.text.size()));
          return 1;
        }
        out.text = a.text.data();
        out.length = static_cast<std::int16_t>(a.text.size());
        break;
      case kRsoList:
        out.list = at < call->lists.size() ? call->lists[at] : nullptr;
        out.list_id = at < call->list_ids.size() ? call->list_ids[at] : 0;
        if (!out.list) continue;
        break;
      case kRsoChar:
        out.ch = a.text.empty() ? ' ' : a.text[0];
        break;
      case kRsoInteger:
        out.integer = a.integer;
        break;
      default:
        out.number = a.number;
        break;
    }
    out.given = true;
  }
  return 0;
}

int pscpsnd(RSOCALL* call, int position, double value) {
  if (position != 1) return 1;
  call->status_sent = true;
  call->status = value;
  return 0;
}

int pscpscd(RSOCALL* call, int position, const char* text, int length) {
  if (position != 2 || length < 0) return 1;
  call->message_sent = true;
  call->message.assign(text ? text : "", static_cast<std::size_t>(length));
  return 0;
}

int posend(RSOOBJECT*, const char*, int, RSOCALL*, unsigned) { return 0; }

int afsend(RSOCALL* call, const char* method, int length) {
  if (call) call->sends.emplace_back(method, static_cast<std::size_t>(std::max(length, 0)));
  return 0;
}

// ---- Shared routines ----

int rsoself(RSOOBJECT* object, RSOINST** block, void** second, const char* name, int length) {
  if (!object) {
    xpmlog(kSet, 119, length, name);
    *block = nullptr;
    return 1;
  }
  if (!object->instance) {
    xpmlog(kSet, 99, length, name);
    *block = nullptr;
    return 1;
  }
  *block = object->instance;
  if (!second) return 0;
  if (!object->instance->second) {
    xpmlog(kSet, 100, length, name);
    *second = nullptr;
    return 1;
  }
  *second = object->instance->second;
  return 0;
}

int rsomnam(const char* name, int length, const char* expected) {
  if (length <= 0) return 0;
  int expected_length = static_cast<int>(std::strlen(expected));
  int n = std::max(length, expected_length);
  bool equal = true;
  for (int i = 0; i < n && equal; ++i) {
    char a = i < length ? name[i] : ' ';
    char b = i < expected_length ? expected[i] : ' ';
    equal = a == b;
  }
  if (equal) return 0;
  xpmlog(kSet, 101, length, name, expected_length, expected);
  xebug("Method %*s called function expecting method %*s.", length, name, expected_length,
        expected);
  return 1;
}

int rsoherr(RSOOBJECT*, RSOCALL* call, int set, int number, long value) {
  // A counted text: the length byte, then at most 200 characters.
  char text[kTextRoom + 1];
  std::memset(text, ' ', sizeof text);
  if (set != 0) {
    char formatted[kTextRoom + 1];
    int n = xpmstr(formatted, sizeof formatted, set, number);
    n = std::clamp(n, 0, kTextRoom);
    std::memcpy(text + 1, formatted, static_cast<std::size_t>(n));
    text[0] = static_cast<char>(n);
  }
  (void)value;
  int rc = afsend(call, "_HANDLE_ERROR_", 14);
  if (rc != 0 && set != 0) xpmlog(set, number);
  return rc;
}

int rsofptr(const void* handle, RSOREQUEST* request, int count, const RsoEntry* entries,
            RsoConvert convert) {
  if (!handle || !request) return 0;
  auto* block = new (std::nothrow) RsoEntry[static_cast<std::size_t>(std::max(count, 0))];
  if (!block) {
    xpmlog(kSet, 102);
    return 1;
  }
  std::fill(block, block + count, nullptr);
  std::copy(entries, entries + count, block);
  int code = convert ? convert(block, count) : 0;
  if (code != 0) {
    xebug("rsofptr: bad return code %li from xyidv2g.", static_cast<long>(code));
    if (request->status) *request->status = code;
    delete[] block;  // a refused table is never handed out
    return 1;
  }
  if (request->status) *request->status = 0;
  if (request->table) {
    request->table->count = count;
    request->table->entries = block;
  }
  return 0;
}

// ---- The skeleton ----

std::string rso_text(const RSOARG& arg, bool strip) {
  if (!arg.given || !arg.text) return "";
  std::string s(arg.text, static_cast<std::size_t>(std::max<int>(arg.length, 0)));
  if (strip)
    while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string rso_name(const RsoFrame& f) { return f.slot ? f.slot->name : ""; }

int rso_enter(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, RsoFrame* f) {
  f->call = call;
  f->object = object;
  f->slot = rso_slot_named(std::string(name_text(method),
                                       static_cast<std::size_t>(name_length(method))));
  f->pool = call->pool;
  if (!f->slot) return 1;
  RSOINST* block = nullptr;
  if (rsoself(object, &block, nullptr, name_text(method), name_length(method)) != 0) {
    (void)pscpsnd(call, 1, std::max(f->slot->no_instance, 0));  // the method's own argument
    return 1;
  }
  f->con = block->con;
  if (f->con && f->con->debug_af)
    xpslog("NOTE: Method %*s called.", name_length(method), name_text(method));
  if (int rc = posargs(call, object, f->slot->min, f->slot->max, f->slot->kinds, f->args))
    return rc;
  for (std::size_t i = 0; i < f->slot->labels.size(); ++i) {
    const char* label = f->slot->labels[i];
    if (!label) continue;
    const RSOARG& a = f->args[i];
    bool absent = f->slot->kinds[i] == kRsoList ? !a.list : !a.given || a.length <= 0;
    if (!absent) continue;
    xpmlog(kSet, f->slot->kinds[i] == kRsoList ? 117 : 115, static_cast<int>(std::strlen(label)),
           label, name_length(method), name_text(method));
    (void)pscpsnd(call, 1, 1);  // the method's own argument
    return 1;
  }
  return -1;
}

int rso_fail(RsoFrame& f, int status, const char* format, ...) {
  char text[kTextRoom];
  std::va_list ap;
  va_start(ap, format);
  int n = xvpsstr(text, sizeof text, format, ap);
  va_end(ap);
  n = std::clamp(n, 0, kTextRoom - 1);
  // The method's own argument.
  (void)pscpsnd(f.call, 1, status);
  (void)pscpscd(f.call, 2, text, n);
  return 0;
}

int rso_fail_message(RsoFrame& f, int status, int set, int number, const char* argument) {
  char format[kTextRoom];
  if (wkread(set, number, format, sizeof format) < 0)
    std::snprintf(format, sizeof format, "Message %d/%d", set, number);
  xpmlog(set, number, argument);
  return rso_fail(f, status, format, argument);
}

int rso_status(RsoFrame& f, int status) {
  (void)pscpsnd(f.call, 1, status);  // the method's own argument
  return 0;
}

// ---- Class methods ----

int rsoinit(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  if (posend(object, name_text(method), name_length(method), call, 0x401) != 0) {
    object->status |= kRsoInitFailed;
    return kInitFailedResult;
  }
  auto* block = new (std::nothrow) RSOINST{nullptr, nullptr};
  if (!block) {
    object->status |= kRsoInitFailed;
    xpmlog(kSet, 103);
    return -1;
  }
  if (wiinstl(kEngineKey, "QORENGIN", 1) != 0 || wiinstl(kEnvServicesKey, "QORENVSV", 1) != 0) {
    xebug("Cannot load QORENGIN appendage.");
    object->status |= kRsoInitFailed;
    delete block;  // the block goes back: no object keeps a block without a run context
    return kInitFailedResult;
  }
  int exit_code = 0;
  if (start_run_context(&block->con, kFrontEndMode, nullptr, nullptr, &exit_code) != 0) {
    rskterm(block->con);
    object->status |= kRsoInitFailed;
    delete block;
    return kInitFailedResult;
  }
  object->instance = block;
  block->con->outputs_registered = 1;
  return 0;
}

int rsoterm(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  if (object->instance) {
    rskterm(object->instance->con);
    *object->instance = RSOINST{nullptr, nullptr};
    delete object->instance;
    object->instance = nullptr;
  }
  return posend(object, name_text(method), name_length(method), call, 0x401);
}

// On an object whose init failed the debug method goes through rsoself like every list
// method, so it touches no run context.
int rsodebg(RSOCALL*, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RSOINST* block = nullptr;
  if (rsoself(object, &block, nullptr, name_text(method), name_length(method)) != 0) return 1;
  RSKCON* con = block->con;
  con->debug = con->debug == 0 ? 1 : 0;
  xpslog("NOTE: debugging flag is now %s.", con->debug ? "ON" : "OFF");
  return 0;
}

int rsoerr(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*) { return -1; }

int rsoempty(RSOCALL*, RSOOBJECT*, const RSOMDESC*, void*) { return 0; }

int rsombir(RSOCALL* call, RSOOBJECT*, const RSOMDESC*, void*) {
  static const char kText[] = "Method not implemented yet.";
  // The method's own argument.
  (void)pscpsnd(call, 1, 1);
  (void)pscpscd(call, 2, kText, static_cast<int>(sizeof kText - 1));
  return 0;
}

int rsopwth(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  return rso_status(f, f.con->private_library ? 1 : 0);
}

namespace {

// A name cut to 32 characters, upper-cased, as the environment store compares identities.
std::string identity(const std::string& name) {
  std::string s = name.substr(0, kIdentityRoom);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The server's own user (by its effective user id) and whether group is one of its groups.
bool may_log_in(const std::string& user, const std::string& group_name) {
  passwd pw{};
  passwd* found = nullptr;
  char buffer[4096];
  if (getpwuid_r(geteuid(), &pw, buffer, sizeof buffer, &found) != 0 || !found) return false;
  if (identity(user) != identity(found->pw_name)) return false;
  if (identity(group_name).empty()) return true;
  int count = 64;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  if (getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) {
    groups.resize(static_cast<std::size_t>(count));
    if (getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) return false;
  }
  groups.resize(static_cast<std::size_t>(count));
  for (gid_t g : groups) {
    struct group gr {};
    struct group* match = nullptr;
    char gbuf[4096];
    if (getgrgid_r(g, &gr, gbuf, sizeof gbuf, &match) == 0 && match &&
        identity(match->gr_name) == identity(group_name))
      return true;
  }
  return false;
}

}  // namespace

// Login: only as the operating-system user the server runs as, with an empty group or one of
// that user's groups; anything else is refused and the identity stays as it was.
int rsolgin(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  std::string user = rso_text(f.arg(3));
  std::string group = rso_text(f.arg(4));
  if (!may_log_in(user, group)) {
    int n = std::min(static_cast<int>(user.size()), kIdentityRoom);
    return rso_fail(f, 1, "ERROR: login as %*s refused.", n, user.data());
  }
  RSKCON* con = f.con;
  set_session_identity(con, user.data(), std::min(static_cast<int>(user.size()), kIdentityRoom),
                       group.data(), std::min(static_cast<int>(group.size()), kIdentityRoom));
  object->logged_in = 1;
  rso_status(f, 0);
  if (con->audit) {
    // When no audit file can be assigned (reported), the records go to the listing.
    if (con->audit_fileref[0] == ' ' || con->audit_fileref[0] == 0) (void)rskadti(con);
    char when[64];
    int width = audit_datetime(con, wzdttme(), when, sizeof when);
    rskadtp(con, kSet, 3900, width, when, con->user_name_length, con->user_name);
  }
  return 0;
}

// ---- The class on the object layer ----

// Runs a class method (init or term) on the object outside any call of the transport.
int rso_run_class_method(RSOOBJECT* object, RsoEntry entry, const char* name) {
  CLSCALL transport;
  transport.method = name;
  RSOCALL call;
  call.call = &transport;
  call.pool = object->pool;
  RSOMDESC m{name, static_cast<int>(std::strlen(name))};
  return entry(&call, object, &m, nullptr);
}

// The answer of a call: an slist document whose status and message are what the method sent
// into arguments 1 and 2, with RETURN (the value returned to the host), SENT (1 when a status
// was sent), SENDS (the methods sent to the frame) and INFO (a copy of the information list,
// when given). A text that XML cannot carry (a byte of another encoding in a data set's value
// or in the message) leaves the message and INFO out: the status, RETURN and SENT still go,
// with the writer's numbered message in place of the method's.
std::string rso_answer(const RSOCALL& call, int returned, const SLIST* info) {
  SLPOOL* pool = slpool_new(4);
  SLIST* list = nullptr;
  int id = slnewl(pool, 0, &list);
  // An insertion into a list it holds cannot fail.
  (void)slinsd(list, returned, "RETURN", -1, kSlAppend);
  (void)slinsd(list, call.status_sent ? 1 : 0, "SENT", -1, kSlAppend);
  SLIST* sends = nullptr;
  int sends_id = slnewl(pool, 0, &sends);
  for (const std::string& s : call.sends)
    // An insertion into a list it holds cannot fail.
    (void)slinsc(sends, s.data(), static_cast<int>(s.size()), nullptr, 0, kSlAppend);
  (void)slinsl(list, sends_id, "SENDS", -1, kSlAppend);
  SLIST* copy = nullptr;
  int copy_id = info ? slnewl(pool, 0, &copy) : 0;
  bool with_info = copy_id && slcopy(pool, info, copy_id) &&
                   slinsl(list, copy_id, "INFO", -1, kSlAppend) == 0;
  const int status = static_cast<int>(call.status);
  SLXMLDOC doc;
  if (createXML(doc, status, call.message.data(), static_cast<int>(call.message.size()), id) !=
      0) {
    std::string why = slxml_error_text(doc.error);
    if (why.rfind("ERROR: ", 0) == 0) why.erase(0, 7);
    why = "[" + std::to_string(kSlxmlMessageSet) + "/" + std::to_string(doc.error.number) + "] " +
          why;
    if (with_info) slditm(list, slnitm(list));  // INFO is the last item
    if (createXML(doc, status, why.data(), static_cast<int>(why.size()), id) != 0)
      createXML(doc, status, why.data(), static_cast<int>(why.size()), 0);
  }
  slpool_free(pool);
  return doc.text;
}

int rso_take_lists(RSOOBJECT* object, CLSCALL* c, RSOCALL* call) {
  call->lists.assign(c->args.size(), nullptr);
  call->list_ids.assign(c->args.size(), 0);
  for (std::size_t i = 0; i < c->args.size(); ++i) {
    CLSARG& a = c->args[i];
    if (a.kind != kClsList) continue;
    int id = slnewl(object->pool, 0, &call->lists[i]);
    call->list_ids[i] = id;
    SLXMLERROR error;
    if (id > 0 && !a.text.empty() &&
        xml2sl(object->pool, call->lists[i], a.text.data(), static_cast<int>(a.text.size()),
               &error) != 0) {
      c->message = slxml_error_text(error);
      for (int made : call->list_ids)
        if (made > 0) slfree(object->pool, made, kSlWithSublists);
      call->list_ids.assign(c->args.size(), 0);
      return 2;
    }
  }
  return 0;
}

void rso_return_lists(RSOOBJECT* object, CLSCALL* c, RSOCALL* call) {
  for (std::size_t i = 0; i < c->args.size() && i < call->list_ids.size(); ++i) {
    if (call->list_ids[i] <= 0) continue;
    SLXMLDOC doc;
    createXMLrequest(doc, call->list_ids[i]);
    c->args[i].text = std::move(doc.text);
    slfree(object->pool, call->list_ids[i], kSlWithSublists);
    call->list_ids[i] = 0;
  }
}

RSOOBJECT* rso_make_object(DOXCTX* ctx, RsoEntry init, const char* init_name, const char* what,
                           int message) {
  auto* object = new (std::nothrow) RSOOBJECT;
  if (!object) {
    if (ctx) ctx->error = std::string("The ") + what + " object could not be created.";
    return nullptr;
  }
  object->pool = slpool_new(16);
  object->init_result = rso_run_class_method(object, init, init_name);
  if (object->init_result != 0) xpmlog(kSet, message, object->init_result);
  return object;
}

void rso_end_object(RSOOBJECT* object, RsoEntry term, const char* term_name) {
  (void)rso_run_class_method(object, term, term_name);  // the object ends either way
  slpool_free(object->pool);
  delete object;
}

namespace {

// The object of an instance: made with its list pool, init run on it. An object whose init
// failed is kept: its methods answer their no-instance status.
void* construct(DOXCTX* ctx, void*) {
  return rso_make_object(ctx, &rsoinit, "rsoinit", "list-method", 3911);
}

void destruct(void* state) {
  rso_end_object(static_cast<RSOOBJECT*>(state), &rsoterm, "rsoterm");
}

// Every call of a slot passes through here: list arguments become lists of the object's pool,
// the slot's entry point runs, and the lists go back into the arguments as documents.
int run_slot(void* state, CLSCALL* c) {
  auto* object = static_cast<RSOOBJECT*>(state);
  const RsoSlot* slot = rso_slot_named(c->method);
  if (!object || !slot) return 1;
  RSOCALL call;
  call.call = c;
  call.pool = object->pool;
  if (int rc = rso_take_lists(object, c, &call)) return rc;
  RSOMDESC m{slot->name, static_cast<int>(std::strlen(slot->name))};
  int returned = slot->entry(&call, object, &m, nullptr);
  rso_return_lists(object, c, &call);
  c->result = rso_answer(call, returned);
  return 0;
}

const char* parm_name(const RsoSlot& s, std::size_t i) {
  static const char* const kNames[] = {"arg3", "arg4", "arg5", "arg6", "arg7", "arg8"};
  if (i < s.labels.size() && s.labels[i]) return s.labels[i];
  return kNames[std::min<std::size_t>(i, 5)];
}

}  // namespace

CLSCLASS list_method_class() {
  CLSCLASS cls;
  cls.name = kListMethodsClass;
  cls.class_id = kListMethodsClsid;
  cls.module = "qorlst1";
  // The layer numbers slots from 0: slot 0 has no method, so slot n is method n.
  CLSMETHOD none;
  none.name = "_unused_";
  cls.methods.push_back(none);
  auto add = [&cls](const RsoSlot& s, CLSROUTINE routine) {
    CLSMETHOD m;
    m.name = s.name;
    for (std::size_t i = 0; s.kinds[i] != 0; ++i)
      m.parms.push_back(CLSPARM{parm_name(s, i), s.kinds[i]});
    m.routine = routine;
    cls.methods.push_back(std::move(m));
  };
  // Init and term run when an instance is made and deleted.
  for (const RsoSlot& s : rso_slots()) add(s, s.slot == 1 || s.slot == 2 ? nullptr : &run_slot);
  // The methods in no slot of the host's table follow, so that a call by name finds them.
  for (const RsoSlot& s : rso_unslotted()) add(s, &run_slot);
  cls.construct = &construct;
  cls.destruct = &destruct;
  return cls;
}

}  // namespace qor
