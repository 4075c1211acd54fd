// Request and answer documents of the component server, read and written through the slist
// document service on lists of a private pool.
#include "platform/server/requests.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <utility>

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
  return std::move(doc.text);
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
  // An insertion into a list it holds cannot fail.
  (void)slinsc(list, value.data(), static_cast<int>(value.size()), name, -1, kSlAppend);
}

// Items written straight into a document, as the list of these items would be written.
int push_text(SLXMLDOC& doc, const char* name, const std::string& value, int level) {
  return pushXMLString(doc, name, static_cast<int>(std::strlen(name)), value.data(),
                       static_cast<int>(value.size()), level);
}

int push_number(SLXMLDOC& doc, const char* name, double value, int level) {
  return pushXMLNumber(doc, name, static_cast<int>(std::strlen(name)), value, level);
}

// The list of texts named name (the nil form when there are none).
int push_texts(SLXMLDOC& doc, const char* name, const std::vector<const std::string*>& texts,
               int level) {
  if (pushXMLListStart(doc, name, static_cast<int>(std::strlen(name)), texts.empty(), level) != 0)
    return 1;
  if (texts.empty()) return 0;
  for (const std::string* t : texts)
    if (push_text(doc, "", *t, level + 1) != 0) return 1;
  return pushXMLListEnd(doc, level);
}

// The arguments as the sublist ARGS: numbers as N, the others as S, NONE for one left out,
// SAME (empty) for one marked in same.
int push_arguments(SLXMLDOC& doc, const std::vector<CLSARG>& arguments, int level,
                   const std::vector<bool>& same = {}) {
  if (pushXMLListStart(doc, "ARGS", 4, arguments.empty(), level) != 0) return 1;
  if (arguments.empty()) return 0;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const CLSARG& a = arguments[i];
    int rc = i < same.size() && same[i] ? push_text(doc, "SAME", std::string(), level + 1)
             : a.kind == kClsNone       ? push_text(doc, "NONE", std::string(), level + 1)
             : a.kind == kClsNumber     ? push_number(doc, "", a.number, level + 1)
             : a.kind == kClsInteger
                 ? push_number(doc, "", static_cast<double>(a.integer), level + 1)
                 : push_text(doc, "", a.text, level + 1);
    if (rc != 0) return 1;
  }
  return pushXMLListEnd(doc, level);
}

// The first item of a name as item_text reads it: a text, a number (given as text only when
// asked), or a list (which item_text does not read).
struct FirstItem {
  bool seen = false;
  char type = 0;
  std::string text;
  double number = 0;

  void set_text(const char* t, int n) {
    if (seen) return;
    seen = true;
    type = kSlChar;
    text.assign(t, static_cast<std::size_t>(n));
  }
  void set_number(double value) {
    if (seen) return;
    seen = true;
    type = kSlNumber;
    number = value;
  }
  void set_list() {
    if (!seen) type = kSlList;
    seen = true;
  }
  // item_text's answer.
  bool get(std::string* out) const {
    if (!seen || type == kSlList) return false;
    if (type == kSlChar) {
      *out = text;
    } else {
      char buf[64];
      int n = xpsstr(buf, sizeof buf, "%.99f", number);
      out->assign(buf, static_cast<std::size_t>(n));
    }
    return true;
  }
  // std::atoi of item_text's answer (a one-digit whole number needs no text).
  bool get_int(int* out) const {
    if (seen && type == kSlNumber && number > -10 && number < 10 &&
        number == static_cast<int>(number)) {
      *out = static_cast<int>(number);
      return true;
    }
    std::string t;
    if (!get(&t)) return false;
    *out = std::atoi(t.c_str());
    return true;
  }
};

bool named(const char* name, int name_len, const char* as) {
  return name && static_cast<std::size_t>(name_len) == std::strlen(as) &&
         same_text(std::string_view(name, static_cast<std::size_t>(name_len)), as);
}

// The record of the item's name among items (other, emptied, for a name not among them).
FirstItem* item_named(const char* name, int name_len,
                      std::initializer_list<std::pair<FirstItem*, const char*>> items,
                      FirstItem* other) {
  for (const auto& [item, as] : items)
    if (named(name, name_len, as)) return item;
  *other = FirstItem{};
  return other;
}

// One argument item as read_arguments reads it (a list is left to that routine).
bool argument_item(const char* name, int name_len, char type, const char* text, int text_len,
                   double number, std::vector<CLSARG>* args) {
  CLSARG a;
  if (named(name, name_len, "NONE")) {
    a.kind = kClsNone;
  } else if (type == kSlChar) {
    a.kind = kClsText;
    a.text.assign(text, static_cast<std::size_t>(text_len));
  } else {
    a.kind = kClsNumber;
    a.number = number;
  }
  args->push_back(std::move(a));
  return true;
}

// A request read straight from its document: the items of the root as read_request reads them
// from the list. It gives up (and the list is read) on the rarer forms: a list among the
// arguments, a root whose one item is a list.
class RequestItems : public SlxmlItems {
 public:
  FirstItem id, log, listing, echo, cls, instance, method, slot;
  std::vector<CLSARG> args;
  std::vector<std::string_view> sources;  // where each argument's text stands
  bool have_args = false;
  int top_items = 0;
  bool first_is_list = false;
  bool head_only = false;  // give up at the arguments: only the items in front of them count
  bool at_args = false;    // given up there

  bool list_start(const char* name, int name_len) override {
    ++depth_;
    if (head_only && depth_ == 1 && named(name, name_len, "ARGS")) {
      at_args = true;
      return false;
    }
    if (depth_ > 1) {
      ++skip_;  // a list in a list: skipped, or (among the arguments) left to the list reading
      return !(in_ == kArgs && skip_ == 1);
    }
    top(name, name_len)->set_list();
    if (++top_items == 1) first_is_list = true;
    if (!have_args && named(name, name_len, "ARGS")) {
      have_args = true;
      in_ = kArgs;
    } else {
      in_ = kSkip;
    }
    return true;
  }
  bool list_end() override {
    --depth_;
    if (skip_ > 0) --skip_;
    if (depth_ == 0) in_ = kTop;
    return true;
  }
  bool text(const char* name, int name_len, const char* t, int n) override {
    if (in_ == kTop) {
      ++top_items;
      top(name, name_len)->set_text(t, n);
      return true;
    }
    if (in_ == kArgs && skip_ == 0) {
      sources.resize(args.size());
      sources.emplace_back(t, static_cast<std::size_t>(n));
      return argument_item(name, name_len, kSlChar, t, n, 0, &args);
    }
    return true;
  }
  bool number(const char* name, int name_len, double value) override {
    if (in_ == kTop) {
      ++top_items;
      top(name, name_len)->set_number(value);
      return true;
    }
    if (in_ == kArgs && skip_ == 0)
      return argument_item(name, name_len, kSlNumber, nullptr, 0, value, &args);
    return true;
  }

 private:
  enum { kTop, kArgs, kSkip } in_ = kTop;
  int depth_ = 0, skip_ = 0;
  FirstItem other_;
  FirstItem* top(const char* name, int name_len) {
    return item_named(name, name_len,
                      {{&id, "ID"},
                       {&log, "LOG"},
                       {&listing, "LISTING"},
                       {&echo, "ECHO"},
                       {&cls, "CLASS"},
                       {&instance, "INSTANCE"},
                       {&method, "METHOD"},
                       {&slot, "SLOT"}},
                      &other_);
  }
};

// The items of a request read through its list: as the direct reading gives them.
bool request_items_of_list(const std::string& text, RequestItems* items, CLSCALL& c) {
  Scratch s;
  SLXMLERROR error;
  if (xml2sl(s.pool, s.list, text.data(), static_cast<int>(text.size()), &error) != 0) {
    set_call_message(c, objmsg::kBadRequest, {without_level(slxml_error_text(error))});
    return false;
  }
  const SLIST* req = s.list;
  int only = 0;
  if (slnitm(req) == 1 && slitml(req, 1, &only) == 0 && only != 0) req = slistp(nullptr, only);
  auto first = [&](const char* name, FirstItem* item) {
    std::string t;
    if (item_text(req, name, &t)) {
      item->seen = true;
      item->type = kSlChar;
      item->text = std::move(t);
    } else if (slsrchn(req, name, -1) != 0) {
      item->set_list();  // present but not a text or number item_text reads
    }
  };
  first("ID", &items->id);
  first("LOG", &items->log);
  first("LISTING", &items->listing);
  first("ECHO", &items->echo);
  first("CLASS", &items->cls);
  first("INSTANCE", &items->instance);
  first("METHOD", &items->method);
  // A numeric SLOT is read as its value: its shortest text may be an exponent form (4e+01).
  double slot_number = 0;
  if (slgnd(req, "SLOT", -1, &slot_number, 0) == 0)
    items->slot.set_number(slot_number);
  else
    first("SLOT", &items->slot);
  if (int args = item_list(req, "ARGS")) {
    CLSCALL call;
    read_arguments(slistp(nullptr, args), &call);
    items->args = std::move(call.args);
  }
  return true;
}

// The request of the items read; false with the refusal's message in the call.
bool request_of(RequestItems& items, Request* r) {
  CLSCALL& c = r->call;
  items.id.get(&r->id);
  std::string flag;
  r->want_log = items.log.get(&flag) && flag == "1";
  r->want_listing = items.listing.get(&flag) && flag == "1";
  r->want_echo = items.echo.get(&flag) && flag == "1";
  items.cls.get(&c.cls);
  items.instance.get(&c.instance);
  items.method.get(&c.method);
  std::string slot;
  // A numeric SLOT is read as its value: its shortest text may be an exponent form (4e+01).
  if (items.slot.seen && items.slot.type == kSlNumber) {
    double slot_number = items.slot.number;
    if (slot_number >= 0 && slot_number <= 100000 && slot_number == static_cast<long>(slot_number))
      slot = std::to_string(static_cast<long>(slot_number));
  }
  if (!slot.empty() || items.slot.get(&slot)) {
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
  c.args = std::move(items.args);
  r->sources = std::move(items.sources);
  return true;
}

}  // namespace

bool read_request(const std::string& text, Request* r) {
  RequestItems items;
  if (slxml_read_items(text.data(), static_cast<int>(text.size()), nullptr, items) != 1 ||
      (items.top_items == 1 && items.first_is_list)) {
    items = RequestItems{};
    if (!request_items_of_list(text, &items, r->call)) return false;
  }
  return request_of(items, r);
}

int read_request_head_in(std::string_view start, Request* r) {
  RequestItems items;
  items.head_only = true;
  slxml_read_items(start.data(), static_cast<int>(start.size()), nullptr, items);
  bool named_call = !items.cls.text.empty() || !items.instance.text.empty();
  bool has_call = !items.method.text.empty() || items.slot.seen;
  if (!items.at_args || (items.top_items == 1 && items.first_is_list) || !named_call || !has_call)
    return -1;
  items.args.clear();
  return request_of(items, r) ? 1 : 0;
}

bool read_request_head(const std::string& text, Request* r) {
  RequestItems items;
  items.head_only = true;
  int whole = slxml_read_items(text.data(), static_cast<int>(text.size()), nullptr, items);
  // A request in another form, or one that names its call behind its arguments, is read whole.
  bool named_call = !items.cls.text.empty() || !items.instance.text.empty();
  bool has_call = !items.method.text.empty() || items.slot.seen;
  if ((whole != 1 && !items.at_args) || (items.top_items == 1 && items.first_is_list) ||
      (items.at_args && (!named_call || !has_call)))
    return read_request(text, r);
  items.args.clear();
  return request_of(items, r);
}

std::string write_request(const CLSCALL& call, const std::string& id, bool want_log,
                          bool want_listing, bool want_echo) {
  SLXMLDOC doc;
  int rc = createXMLrequestStart(doc);
  if (rc == 0 && !id.empty()) rc = push_text(doc, "ID", id, 1);
  if (rc == 0 && !call.cls.empty()) rc = push_text(doc, "CLASS", call.cls, 1);
  if (rc == 0 && !call.instance.empty()) rc = push_text(doc, "INSTANCE", call.instance, 1);
  if (rc == 0)
    rc = call.slot >= 0 && call.method.empty() ? push_number(doc, "SLOT", call.slot, 1)
                                               : push_text(doc, "METHOD", call.method, 1);
  if (rc == 0) rc = push_arguments(doc, call.args, 1);
  if (rc == 0 && want_log) rc = push_number(doc, "LOG", 1, 1);
  if (rc == 0 && want_listing) rc = push_number(doc, "LISTING", 1, 1);
  if (rc == 0 && want_echo) rc = push_number(doc, "ECHO", 1, 1);
  if (rc == 0) rc = createXMLfooter(doc);
  if (rc != 0) doc.text.clear();  // never a cut-off request
  return std::move(doc.text);
}

namespace {

bool holds_text(const CLSARG& a) {
  return a.kind != kClsNone && a.kind != kClsNumber && a.kind != kClsInteger;
}

bool lies_in(std::string_view part, std::string_view whole) {
  auto at = reinterpret_cast<std::uintptr_t>(part.data());
  auto from = reinterpret_cast<std::uintptr_t>(whole.data());
  return !part.empty() && at >= from && at - from + part.size() <= whole.size();
}

}  // namespace

UnchangedArguments::UnchangedArguments(const Request& request, std::string_view document) {
  if (request.want_echo) return;
  const std::vector<CLSARG>& args = request.call.args;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (!holds_text(args[i]) || args[i].text.size() < kEchoBelow) continue;
    std::string_view source = i < request.sources.size() ? request.sources[i] : std::string_view();
    if (lies_in(source, document) && source == args[i].text)
      sent_.push_back({i, source, {}});
    else
      sent_.push_back({i, {}, args[i].text});
  }
}

void UnchangedArguments::mark(Request* request) const {
  const std::vector<CLSARG>& args = request->call.args;
  request->same.assign(args.size(), false);
  for (const Sent& s : sent_) {
    std::string_view was = s.in_document.empty() ? std::string_view(s.copy) : s.in_document;
    if (s.position < args.size() && holds_text(args[s.position]))
      request->same[s.position] = args[s.position].text == was;
  }
}

std::string write_answer(int status, const Request& r, const AnswerNotes& notes) {
  const CLSCALL& c = r.call;
  // The result list, written straight after the header as createXML writes it.
  SLXMLDOC doc;
  std::vector<const std::string*> events;
  for (const std::string& e : c.events) events.push_back(&e);
  for (const std::string& e : notes.events) events.push_back(&e);
  int rc = createXMLheader(doc, status, c.message.data(), static_cast<int>(c.message.size()));
  // Room for the large parts at once: a large answer is not copied over as it grows.
  std::size_t room = doc.text.size() + c.result.size() + notes.log.size() + notes.listing.size();
  for (std::size_t i = 0; i < c.args.size(); ++i)
    if (i >= r.same.size() || !r.same[i]) room += c.args[i].text.size();
  if (room > (64u << 10)) doc.text.reserve(room + 4096);
  if (rc == 0) rc = pushXMLListStart(doc, nullptr, 0, false, 1);
  if (rc == 0 && !r.id.empty()) rc = push_text(doc, "ID", r.id, 2);
  if (rc == 0 && status == 0) {
    if (!c.made.empty()) rc = push_text(doc, "INSTANCE", c.made, 2);
    if (rc == 0) rc = push_number(doc, "RC", c.status, 2);
    if (rc == 0) rc = push_text(doc, "RESULT", c.result, 2);
    if (rc == 0) rc = push_arguments(doc, c.args, 2, r.same);
  }
  if (rc == 0) rc = push_texts(doc, "EVENTS", events, 2);
  if (rc == 0 && status == 0 && r.want_log) rc = push_text(doc, "LOG", notes.log, 2);
  if (rc == 0 && status == 0 && r.want_listing) rc = push_text(doc, "LISTING", notes.listing, 2);
  if (rc == 0) rc = pushXMLListEnd(doc, 1);
  if (rc == 0) rc = createXMLfooter(doc);
  if (rc == 0) return std::move(doc.text);
  // A result or note that XML cannot carry: the call ran, its answer is lost.
  std::string event;
  std::string why =
      object_message(objmsg::kAnswerFailed, {without_level(slxml_error_text(doc.error))}, &event);
  Scratch f;
  if (!r.id.empty()) add_text(f.list, "ID", r.id);
  (void)slinsd(f.list, 1, "RC", -1, kSlAppend);  // an insertion into a list it holds cannot fail
  SLIST* ev = nullptr;
  int ev_id = slnewl(f.pool, 0, &ev);
  add_text(ev, "", event);
  // An insertion into a list it holds cannot fail.
  (void)slinsl(f.list, ev_id, "EVENTS", -1, kSlAppend);
  SLXMLDOC fallback;
  createXML(fallback, 0, why.data(), static_cast<int>(why.size()), f.id);
  return fallback.text;
}

namespace {

// An answer read straight from its document, as answer_items reads it from the list: status
// and message of the root, the items of its result list (the root's list without a name) with
// the texts of EVENTS and the arguments of ARGS. It gives up (and the list is read) when the
// root has a second list without a name or an argument is a list.
class AnswerItems : public SlxmlItems {
 public:
  explicit AnswerItems(AnswerView* v) : v_(*v) {}
  FirstItem status, message, id, instance, rc, result, log, listing;
  bool have_result = false;

  bool list_start(const char* name, int name_len) override {
    ++depth_;
    if (depth_ == 1) {
      top(name, name_len)->set_list();
      if (name_len != 0) return enter(kSkip);
      if (have_result) return false;
      have_result = true;
      return enter(kResult);
    }
    if (depth_ == 2 && in_ == kResult) {
      in_result(name, name_len)->set_list();
      if (!have_events_ && named(name, name_len, "EVENTS")) {
        have_events_ = true;
        return enter(kEvents);
      }
      if (!have_args_ && named(name, name_len, "ARGS")) {
        have_args_ = true;
        return enter(kArgs);
      }
      return enter(kSkip);
    }
    if (in_ == kArgs) return false;
    return enter(kSkip);
  }
  bool list_end() override {
    --depth_;
    roles_.pop_back();
    in_ = roles_.empty() ? kTop : roles_.back();
    return true;
  }
  bool text(const char* name, int name_len, const char* t, int n) override {
    switch (in_) {
      case kTop:
        top(name, name_len)->set_text(t, n);
        break;
      case kResult:
        in_result(name, name_len)->set_text(t, n);
        break;
      case kEvents:
        v_.events.emplace_back(t, static_cast<std::size_t>(n));
        break;
      case kArgs:
        if (named(name, name_len, "SAME")) v_.same.push_back(v_.args.size());
        return argument_item(name, name_len, kSlChar, t, n, 0, &v_.args);
      case kSkip:
        break;
    }
    return true;
  }
  bool number(const char* name, int name_len, double value) override {
    if (in_ == kTop) top(name, name_len)->set_number(value);
    if (in_ == kResult) in_result(name, name_len)->set_number(value);
    if (in_ == kArgs) return argument_item(name, name_len, kSlNumber, nullptr, 0, value, &v_.args);
    return true;
  }

 private:
  enum Role { kTop, kResult, kEvents, kArgs, kSkip };
  AnswerView& v_;
  Role in_ = kTop;
  std::vector<Role> roles_;
  int depth_ = 0;
  bool have_events_ = false, have_args_ = false;
  FirstItem other_;

  bool enter(Role role) {
    roles_.push_back(role);
    in_ = role;
    return true;
  }
  FirstItem* top(const char* name, int name_len) {
    return item_named(name, name_len, {{&status, "status"}, {&message, "message"}}, &other_);
  }
  FirstItem* in_result(const char* name, int name_len) {
    return item_named(name, name_len,
                      {{&id, "ID"},
                       {&instance, "INSTANCE"},
                       {&rc, "RC"},
                       {&result, "RESULT"},
                       {&log, "LOG"},
                       {&listing, "LISTING"}},
                      &other_);
  }
};

// The answer's items; with stop, those in front of the result item of that name.
AnswerView answer_items(std::string_view text, const char* stop) {
  AnswerView v;
  {
    AnswerItems items(&v);
    if (slxml_read_items(text.data(), static_cast<int>(text.size()), stop, items) == 1) {
      if (!items.status.get_int(&v.status)) {
        v = AnswerView{};
        return v;
      }
      items.message.get(&v.message);
      if (!items.have_result) {
        v.events.clear();
        v.args.clear();
        v.same.clear();
        return v;
      }
      items.id.get(&v.id);
      items.instance.get(&v.instance);
      if (items.rc.get_int(&v.rc)) v.has_rc = true;
      items.result.get(&v.result);
      items.log.get(&v.log);
      items.listing.get(&v.listing);
      return v;
    }
    v = AnswerView{};
  }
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
    for (int i = 1; i <= slnitm(args); ++i) {
      SLITEM it{};
      slitem(args, i, &it);
      if (same_text(std::string_view(it.name, static_cast<std::size_t>(it.name_len)), "SAME"))
        v.same.push_back(static_cast<std::size_t>(i - 1));
    }
  }
  return v;
}

}  // namespace

AnswerView read_answer(const std::string& text) { return answer_items(text, nullptr); }

AnswerView read_answer_head(std::string_view text) { return answer_items(text, "RESULT"); }

}  // namespace qor::platform
