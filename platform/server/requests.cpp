// Request and answer documents of the component server, read and written through the slist
// document service on lists of a private pool.
#include "platform/server/requests.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "host/lists.h"
#include "host/log.h"
#include "host/missing.h"
#include "host/slist_documents.h"
#include "platform/objects/object_monitor.h"

namespace qor::platform {
namespace {

// A pool and one list, freed together.
struct Scratch {
  SLPOOL* pool = slpool_new(8);
  SLIST* list = nullptr;
  int id = 0;
  Scratch() { id = slnewl(pool, 0, &list); }
  ~Scratch() { slpool_free(pool); }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
};

// The item of a name at the top of the list, as text (numbers in their shortest form).
bool item_text(const SLIST* list, const char* name, std::string* out) {
  int pos = 0;
  for (int i = 1; i <= slnitm(list) && pos == 0; ++i) {
    SLITEM it{};
    slitem(list, i, &it);
    if (same_text(std::string_view(it.name, static_cast<std::size_t>(it.name_len)), name)) pos = i;
  }
  if (pos == 0) return false;
  SLITEM it{};
  slitem(list, pos, &it);
  if (it.type == kSlChar) {
    out->assign(it.text, static_cast<std::size_t>(it.text_len));
  } else if (it.type == kSlNumber || it.type == kSlInteger || it.type == kSlShort) {
    double v = it.type == kSlNumber ? it.number : static_cast<double>(it.integer);
    char buf[64];
    int n = xpsstr(buf, sizeof buf, "%.99f", v);
    out->assign(buf, static_cast<std::size_t>(n));
  } else {
    return false;
  }
  return true;
}

int item_list(const SLIST* list, const char* name) {
  for (int i = 1; i <= slnitm(list); ++i) {
    SLITEM it{};
    slitem(list, i, &it);
    if (it.type == kSlList &&
        same_text(std::string_view(it.name, static_cast<std::size_t>(it.name_len)), name))
      return it.sublist;
  }
  return 0;
}

std::string request_text_of(int list_id) {
  SLXMLDOC doc;
  createXMLrequest(doc, list_id);
  return doc.text;
}

std::string without_level(std::string text) {
  for (const char* p : {"ERROR: ", "WARNING: ", "NOTE: "})
    if (text.rfind(p, 0) == 0) return text.substr(std::strlen(p));
  return text;
}

bool read_arguments(const SLIST* args, CLSCALL* call) {
  for (int i = 1; i <= slnitm(args); ++i) {
    SLITEM it{};
    slitem(args, i, &it);
    CLSARG a;
    if (same_text(std::string_view(it.name, static_cast<std::size_t>(it.name_len)), "NONE")) {
      a.kind = kClsNone;
    } else if (it.type == kSlChar) {
      a.kind = kClsText;
      a.text.assign(it.text, static_cast<std::size_t>(it.text_len));
    } else if (it.type == kSlNumber) {
      a.kind = kClsNumber;
      a.number = it.number;
    } else if (it.type == kSlInteger || it.type == kSlShort) {
      a.kind = kClsNumber;
      a.number = static_cast<double>(it.integer);
    } else if (it.type == kSlList) {
      a.kind = kClsList;
      a.text = request_text_of(it.sublist);
    }
    call->args.push_back(std::move(a));
  }
  return true;
}

void add_text(SLIST* list, const char* name, const std::string& value) {
  slinsc(list, value.data(), static_cast<int>(value.size()), name, -1, kSlAppend);
}

// The arguments as the sublist ARGS: numbers as N, the others as S, NONE for one left out.
void add_arguments(SLPOOL* pool, SLIST* list, const std::vector<CLSARG>& arguments) {
  SLIST* args = nullptr;
  int args_id = slnewl(pool, 0, &args);
  for (const CLSARG& a : arguments) {
    if (a.kind == kClsNone)
      add_text(args, "NONE", "");
    else if (a.kind == kClsNumber)
      slinsd(args, a.number, nullptr, 0, kSlAppend);
    else if (a.kind == kClsInteger)
      slinsd(args, static_cast<double>(a.integer), nullptr, 0, kSlAppend);
    else
      add_text(args, "", a.text);
  }
  slinsl(list, args_id, "ARGS", -1, kSlAppend);
}

}  // namespace

bool read_request(const std::string& text, Request* r) {
  Scratch s;
  SLXMLERROR error;
  CLSCALL& c = r->call;
  if (xml2sl(s.pool, s.list, text.data(), static_cast<int>(text.size()), &error) != 0) {
    set_call_message(c, objmsg::kBadRequest, {without_level(slxml_error_text(error))});
    return false;
  }
  const SLIST* req = s.list;
  int only = 0;
  if (slnitm(req) == 1 && slitml(req, 1, &only) == 0 && only != 0) req = slistp(nullptr, only);
  item_text(req, "ID", &r->id);
  std::string flag;
  r->want_log = item_text(req, "LOG", &flag) && flag == "1";
  r->want_listing = item_text(req, "LISTING", &flag) && flag == "1";
  item_text(req, "CLASS", &c.cls);
  item_text(req, "INSTANCE", &c.instance);
  item_text(req, "METHOD", &c.method);
  std::string slot;
  // A numeric SLOT is read as its value: its shortest text may be an exponent form (4e+01).
  double slot_number = 0;
  if (slgnd(req, "SLOT", -1, &slot_number, 0) == 0 && slot_number >= 0 && slot_number <= 100000 &&
      slot_number == static_cast<long>(slot_number))
    slot = std::to_string(static_cast<long>(slot_number));
  if (!slot.empty() || item_text(req, "SLOT", &slot)) {
    char* end = nullptr;
    long n = std::strtol(slot.c_str(), &end, 10);
    if (slot.empty() || *end != '\0' || n < 0 || n > 100000) {
      set_call_message(c, objmsg::kBadRequest, {"SLOT " + slot + " is not a slot number"});
      return false;
    }
    c.slot = static_cast<int>(n);
  }
  if (c.cls.empty() && c.instance.empty()) {
    set_call_message(c, objmsg::kNoClass, {});
    return false;
  }
  if (c.method.empty() && c.slot < 0) {
    set_call_message(c, objmsg::kNoMethodName, {});
    return false;
  }
  if (int args = item_list(req, "ARGS")) read_arguments(slistp(nullptr, args), &c);
  return true;
}

std::string write_request(const CLSCALL& call, const std::string& id, bool want_log,
                          bool want_listing) {
  Scratch s;
  if (!id.empty()) add_text(s.list, "ID", id);
  if (!call.cls.empty()) add_text(s.list, "CLASS", call.cls);
  if (!call.instance.empty()) add_text(s.list, "INSTANCE", call.instance);
  if (call.slot >= 0 && call.method.empty())
    slinsd(s.list, call.slot, "SLOT", -1, kSlAppend);
  else
    add_text(s.list, "METHOD", call.method);
  add_arguments(s.pool, s.list, call.args);
  if (want_log) slinsd(s.list, 1, "LOG", -1, kSlAppend);
  if (want_listing) slinsd(s.list, 1, "LISTING", -1, kSlAppend);
  SLXMLDOC doc;
  createXMLrequest(doc, s.id);
  return doc.text;
}

std::string write_answer(int status, const Request& r, const AnswerNotes& notes) {
  const CLSCALL& c = r.call;
  Scratch s;
  if (!r.id.empty()) add_text(s.list, "ID", r.id);
  if (status == 0) {
    if (!c.made.empty()) add_text(s.list, "INSTANCE", c.made);
    slinsd(s.list, c.status, "RC", -1, kSlAppend);
    add_text(s.list, "RESULT", c.result);
    add_arguments(s.pool, s.list, c.args);
  }
  SLIST* events = nullptr;
  int events_id = slnewl(s.pool, 0, &events);
  for (const std::string& e : c.events) add_text(events, "", e);
  for (const std::string& e : notes.events) add_text(events, "", e);
  slinsl(s.list, events_id, "EVENTS", -1, kSlAppend);
  if (status == 0 && r.want_log) add_text(s.list, "LOG", notes.log);
  if (status == 0 && r.want_listing) add_text(s.list, "LISTING", notes.listing);
  SLXMLDOC doc;
  if (createXML(doc, status, c.message.data(), static_cast<int>(c.message.size()), s.id) == 0)
    return doc.text;
  // A result or note that XML cannot carry: the call ran, its answer is lost.
  std::string event;
  std::string why =
      object_message(objmsg::kAnswerFailed, {without_level(slxml_error_text(doc.error))}, &event);
  Scratch f;
  if (!r.id.empty()) add_text(f.list, "ID", r.id);
  slinsd(f.list, 1, "RC", -1, kSlAppend);
  SLIST* ev = nullptr;
  int ev_id = slnewl(f.pool, 0, &ev);
  add_text(ev, "", event);
  slinsl(f.list, ev_id, "EVENTS", -1, kSlAppend);
  SLXMLDOC fallback;
  createXML(fallback, 0, why.data(), static_cast<int>(why.size()), f.id);
  return fallback.text;
}

namespace {

// The answer's items; with stop, those in front of the result item of that name.
AnswerView answer_items(const std::string& text, const char* stop) {
  AnswerView v;
  Scratch s;
  if (xml2sl_until(s.pool, s.list, text.data(), static_cast<int>(text.size()), stop, nullptr) != 0)
    return v;
  std::string status;
  if (!item_text(s.list, "status", &status)) return v;
  v.status = std::atoi(status.c_str());
  item_text(s.list, "message", &v.message);
  int result = 0;
  for (int i = 1; i <= slnitm(s.list); ++i) {
    SLITEM it{};
    slitem(s.list, i, &it);
    if (it.type == kSlList && it.name_len == 0) result = it.sublist;
  }
  const SLIST* r = slistp(nullptr, result);
  if (!r) return v;
  item_text(r, "ID", &v.id);
  item_text(r, "INSTANCE", &v.instance);
  std::string rc;
  if (item_text(r, "RC", &rc)) {
    v.rc = std::atoi(rc.c_str());
    v.has_rc = true;
  }
  item_text(r, "RESULT", &v.result);
  item_text(r, "LOG", &v.log);
  item_text(r, "LISTING", &v.listing);
  if (const SLIST* ev = slistp(nullptr, item_list(r, "EVENTS")))
    for (int i = 1; i <= slnitm(ev); ++i) {
      SLITEM it{};
      slitem(ev, i, &it);
      if (it.type == kSlChar) v.events.emplace_back(it.text, static_cast<std::size_t>(it.text_len));
    }
  if (const SLIST* args = slistp(nullptr, item_list(r, "ARGS"))) {
    CLSCALL c;
    read_arguments(args, &c);
    v.args = std::move(c.args);
  }
  return v;
}

}  // namespace

AnswerView read_answer(const std::string& text) { return answer_items(text, nullptr); }

AnswerView read_answer_head(const std::string& text) { return answer_items(text, "RESULT"); }

}  // namespace qor::platform
