// The component state of a Risk instance: its creation with the engine connection (the two
// engine appendages, then a run context in component mode), its end, and the steps that begin
// and end every method call.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "components/risk_bodies.h"
#include "components/risk_component.h"
#include "engine/rskcon.h"
#include "engine/run_context_startup.h"
#include "host/lists.h"
#include "host/log.h"
#include "host/module.h"
#include "host/named_objects.h"
#include "modules/vectors/vector381.h"
#include "modules/vectors/vector383.h"
#include "records/names.h"

namespace qor {

namespace {

constexpr unsigned kEnvServicesKey = 0xE017F;
constexpr int kRunContextComponentMode = 1;
constexpr int kMessageRoom = 1024;

// The task word of the calling task. Every call of a worker's instances runs on its one
// calling thread, so the word is that of the main task.
int calling_task() { return xtaskno(); }

// The chain of the host's format-component entries in the calling task's table; null when the
// task keeps none.
QORNENT* format_entries(int task) {
  return xnamget(task, kNamedPointer, "__DPD_ROOT", 10);
}

void set_message(rskdox_state* s, const char* format, std::va_list ap) {
  int n = xvpsstr(s->message_area, kMessageRoom, format, ap);
  if (n < 0) n = 0;
  if (n >= kMessageRoom) n = kMessageRoom - 1;
  s->message_length = static_cast<short>(n);
}

}  // namespace

SLPOOL* rsk_list_pool(rskdox_state* s) {
  return s && s->con ? static_cast<SLPOOL*>(s->con->list_pool) : nullptr;
}

void rsk_fail(rskdox_state* s, const char* format, ...) {
  std::va_list ap;
  va_start(ap, format);
  set_message(s, format, ap);
  va_end(ap);
  s->status = 1;
}

void rsk_failn(rskdox_state* s, int room, const char* format, ...) {
  std::va_list ap;
  va_start(ap, format);
  set_message(s, format, ap);
  va_end(ap);
  if (room > 0 && s->message_length >= room) s->message_length = static_cast<short>(room - 1);
  s->status = 1;
}

void rsk_note_message(rskdox_state* s, int set, int number, const std::vector<std::string>& args) {
  char format[512];
  if (wkread(set, number, format, sizeof format) < 0)
    std::snprintf(format, sizeof format, "Message %d/%d", set, number);
  const char* a[4] = {"", "", "", ""};
  for (std::size_t i = 0; i < args.size() && i < 4; ++i) a[i] = args[i].c_str();
  xpmlog(set, number, a[0], a[1], a[2], a[3]);
  rsk_note(s, format, a[0], a[1], a[2], a[3]);
}

void rsk_fail_message(rskdox_state* s, int set, int number, const std::vector<std::string>& args) {
  rsk_note_message(s, set, number, args);
  s->status = 1;
}

bool rsk_name_fits(rskdox_state* s, const std::string& name) {
  constexpr std::size_t kRoom = sizeof(RSKNAME{}.buffer);
  if (name.size() <= kRoom) return true;
  // A long text given for a name (a whole document, say) is shown by its start.
  constexpr std::size_t kShown = 48;
  const std::string shown = name.size() <= kShown ? name : name.substr(0, kShown - 8) + "...";
  rsk_fail_message(s, kSlxmlMessageSet, kRiskNameTooLong, {shown, std::to_string(kRoom)});
  return false;
}

std::string rsk_missing_items(const SLIST* request,
                              std::initializer_list<std::pair<const char*, char>> items) {
  std::string missing;
  for (const auto& [name, type] : items) {
    int at = slsrchn(request, name, -1);
    SLITEM item{};
    bool ok = at > 0 && slitem(request, at, &item) == 0 &&
              (type == 'C' ? item.type == kSlChar
               : type == 'L'
                   ? item.type == kSlList
                   : item.type == kSlNumber || item.type == kSlInteger || item.type == kSlShort);
    if (!ok) missing += (missing.empty() ? "" : " ") + std::string(name);
  }
  return missing;
}

bool rsk_read_document(rskdox_state* s, const CLSARG& arg, const char* failure,
                       bool empty_answer) {
  SLXMLERROR error;
  if (s->request &&
      xml2sl(rsk_list_pool(s), s->request, arg.text.data(), static_cast<int>(arg.text.size()),
             &error) == 0)
    return true;
  // The answer's message is the method's own text; what is wrong with the document and where
  // goes to the log and the answer's events as its numbered message.
  if (error.number != 0) xpmlog(kSlxmlMessageSet, error.number, error.detail.c_str());
  if (empty_answer) initXML(s, nullptr);
  rsk_fail(s, "%s", failure);
  return false;
}

int rsk_read_request(rskdox_state* s, const CLSARG& arg) {
  return rsk_read_document(s, arg, "Invalid inputXML") ? 0 : 1;
}

void rsk_note(rskdox_state* s, const char* format, ...) {
  std::va_list ap;
  va_start(ap, format);
  set_message(s, format, ap);
  va_end(ap);
}

int initJW(rskdox_state* s) {
  if (s->con) return 0;
  if (wiinstl(kEngineKey, "QORENGIN", 1) != 0) {
    rsk_note(s, "%1zUnable to load a QORENGIN appendage.");
    return 1;
  }
  if (wiinstl(kEnvServicesKey, "QORENVSV", 1) != 0) {
    rsk_note(s, "%1zUnable to load a QORENVSV appendage.");
    return 1;
  }
  RSKCON* con = nullptr;
  int exit_code = 0;
  if (start_run_context(&con, kRunContextComponentMode, nullptr, nullptr, &exit_code) != 0) {
    // A partly built context is ended here: the state is handed out only when connected.
    rskterm(con);
    rsk_note(s, "%1zUnable to initialize the RSKCON structure.");
    return 1;
  }
  s->con = con;
  // Without a graph instance the state still works; the graph methods then fail.
  (void)initGraphInstance(s);
  s->owner_task = calling_task();
  s->previous_task = 0;
  s->call_lists_id = slnewl(rsk_list_pool(s), 0, &s->call_lists);
  return 0;
}

rskdox_state* rskdox_init() {
  QORPOOL* pool = xmpoolc(sizeof(rskdox_state) + 4096, 4096, 0);
  if (!pool) return nullptr;
  void* block = pool->allocate(pool, sizeof(rskdox_state), kPoolCleared);
  if (!block) {
    char text[kMessageRoom];
    xpsstr(text, sizeof text, "%1zUnable to create memory pool for DOX.");
    xpslog("%s", text);
    xmpoold(pool);
    return nullptr;
  }
  auto* s = static_cast<rskdox_state*>(block);
  std::memset(s, 0, sizeof *s);
  s->pool = pool;
  s->answer = new SLXMLDOC;
  s->work = new std::string;
  s->message = s->message_area;
  s->message_capacity = kMessageRoom;
  s->message_length = 0;
  if (initJW(s) != 0) {
    xpslog("%.*s", static_cast<int>(s->message_length), s->message);
    rskdox_term(s);
    return nullptr;
  }
  s->request_id = slnewl(rsk_list_pool(s), 0, &s->request);
  return s;
}

void rskdox_term(rskdox_state* s) {
  if (!s) return;
  SLPOOL* lists = rsk_list_pool(s);
  if (lists) {
    rsk_slclear(s);
    if (s->request && slistp(lists, s->request_id)) slfree(lists, s->request_id, kSlWithSublists);
    if (s->call_lists && slistp(lists, s->call_lists_id)) slfree(lists, s->call_lists_id, 0);
  }
  s->request = nullptr;
  s->call_lists = nullptr;
  uninitGraphInstance(s);
  if (s->con) rskterm(s->con);
  s->con = nullptr;
  delete s->answer;
  delete s->work;
  xmpoold(s->pool);
}

int rsk_slnewl(rskdox_state* s, SLIST** place, SLPOOL* pool, int) {
  SLIST* list = nullptr;
  int id = slnewl(pool, 0, &list);
  if (id <= 0 || !list) return 0;
  // A list the call cannot record would outlive the call: it is not handed out.
  if (s->call_lists && slinsi(s->call_lists, id, nullptr, 0, -1) != 0) {
    sldel(list, 0);
    return 0;
  }
  if (place) *place = list;
  return id;
}

void rsk_slclear(rskdox_state* s) {
  SLPOOL* pool = rsk_list_pool(s);
  if (!pool || !s->call_lists) return;
  int n = slnitm(s->call_lists);
  for (int i = 1; i <= n; ++i) {
    long id = 0;
    if (slitmi(s->call_lists, i, &id) != 0 || id <= 0) continue;
    if (slistp(pool, static_cast<int>(id))) slfree(pool, static_cast<int>(id), kSlWithSublists);
  }
  slclear(s->call_lists, 0);
  if (s->request && !slistp(pool, s->request_id)) s->request = nullptr;
}

void initXML(rskdox_state* s, int* length) {
  if (length) *length = 0;
  s->answer_length = 0;
  s->message_length = 0;
  s->status = 0;
  s->request = nullptr;
  s->request_id = rsk_slnewl(s, &s->request, rsk_list_pool(s), 0);
}

void initMethod(rskdox_state* s, int* length) {
  setfmcomp(s);
  rsk_slclear(s);
  initXML(s, length);
}

void uninitMethod(rskdox_state* s) { unsetfmcomp(s); }

namespace {

// Hands every entry of the calling task's format-component chain that task `from` owns to task
// `to`, noting `previous` as its previous task. True when an entry moved.
bool move_format_entries(int caller, int from, int to, int previous) {
  bool moved = false;
  for (QORNENT* e = format_entries(caller); e; e = e->next) {
    if (e->owner_task != from) continue;
    e->owner_task = to;
    e->previous_task = previous;
    moved = true;
  }
  return moved;
}

}  // namespace

// Lends the format-component entries of the task that made the instance to the calling task for
// the length of a method: every entry the owner task holds passes to the calling task, and the
// state remembers the owner as the previous task. 0 when an entry moved, else 1.
int setfmcomp(rskdox_state* s) {
  int caller = calling_task();
  // A method that ended without giving the entries back returns them first, so that the owner
  // that made the instance is never forgotten.
  if (s->owner_task == caller && s->previous_task != 0 && s->previous_task != caller)
    unsetfmcomp(s);
  int owner = s->owner_task;
  if (!move_format_entries(caller, owner, caller, owner)) return 1;
  s->previous_task = owner;
  s->owner_task = caller;
  return 0;
}

// Gives the lent entries back: every entry the state's owner (the calling task, while lent) holds
// returns to the previous task, which is the owner again. 0 when an entry moved, else 1.
int unsetfmcomp(rskdox_state* s) {
  int caller = calling_task();
  int owner = s->owner_task;
  int previous = s->previous_task;
  if (previous == 0) return 1;  // nothing was lent
  if (!move_format_entries(caller, owner, previous, caller)) return 1;
  s->owner_task = previous;
  s->previous_task = caller;
  return 0;
}

const std::string* rsk_answer(rskdox_state* s, int result_id, int* length) {
  return rsk_answer_with(s, s->status == 0 ? result_id : 0, length);
}

const std::string* rsk_answer_with(rskdox_state* s, int result_id, int* length) {
  int rc = createXML(*s->answer, s->status, s->message_length > 0 ? s->message : nullptr,
                     s->message_length, result_id);
  uninitMethod(s);
  if (rc != 0) {
    xpmlog(kSlxmlMessageSet, s->answer->error.number, s->answer->error.detail.c_str());
    return nullptr;
  }
  s->answer_length = static_cast<int>(s->answer->text.size());
  if (length) *length = s->answer_length;
  return &s->answer->text;
}

}  // namespace qor
