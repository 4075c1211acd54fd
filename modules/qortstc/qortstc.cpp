// qortstc: the component class Test for the tests of the object layer and the server. Its
// methods echo, count (state kept between calls), sleep (recording how many calls run inside
// one instance at once), end by xexit, write into their arguments, make a bound instance, issue
// messages and log lines, tell their process id, meet another instance, and answer an slist
// document.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "host/classes.h"
#include "host/exit.h"
#include "host/lists.h"
#include "host/log.h"
#include "host/module.h"
#include "host/slist_documents.h"

namespace {

struct TestState {
  long count = 0;
  std::atomic<int> inside{0};
  std::atomic<int> most_inside{0};
};

// What happened across instances, in order: sleeps ending and instances ending.
std::mutex journal_mu;
std::string journal;
std::atomic<int> meeting{0};

void note(const std::string& what) {
  std::lock_guard lk(journal_mu);
  journal += what + ";";
}

TestState* state_of(void* s) { return static_cast<TestState*>(s); }

int echo(void*, qor::CLSCALL* c) {
  c->result = c->args[0].text;
  return 0;
}

int count(void* s, qor::CLSCALL* c) {
  c->result = std::to_string(++state_of(s)->count);
  return 0;
}

int sleep_for(void* s, qor::CLSCALL* c) {
  TestState* t = state_of(s);
  note("sleep " + std::to_string(c->args[0].integer));
  int now = ++t->inside;
  int most = t->most_inside.load();
  while (now > most && !t->most_inside.compare_exchange_weak(most, now)) {
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(std::clamp(c->args[0].integer, 0L, 5000L)));
  --t->inside;
  note("slept " + std::to_string(c->args[0].integer));
  c->result = std::to_string(t->most_inside.load());
  return 0;
}

int exit_with(void*, qor::CLSCALL* c) { qor::xexit(static_cast<int>(c->args[0].integer)); }

int write_back(void*, qor::CLSCALL* c) {
  qor::posretd(c, 1, c->args[0].number * 2);
  std::string text = c->args[1].text + "!";
  qor::posretc(c, 2, text.data(), static_cast<int>(text.size()));
  c->result = "ok";
  return 0;
}

int optional(void*, qor::CLSCALL* c) {
  c->result =
      c->args[0].text + "|" + (c->args[1].kind == qor::kClsNone ? "(none)" : c->args[1].text);
  return 0;
}

int child(void* s, qor::CLSCALL* c) {
  std::string id;
  if (qor::doxnew(c->ctx, "Test", s, &id) != 0) return 1;
  c->result = id;
  return 0;
}

int log_lines(void*, qor::CLSCALL* c) {
  qor::xpmlog(qor::kSlxmlMessageSet, 40, "Test::Log", "1", "0");
  qor::xpslog("Test log line");
  qor::xpsout("Test listing line");
  c->result = "logged";
  return 0;
}

int pid(void*, qor::CLSCALL* c) {
  c->result = std::to_string(static_cast<long>(getpid()));
  return 0;
}

// Waits (at most 10 seconds) until another instance's Meet runs at the same time.
int meet(void*, qor::CLSCALL* c) {
  ++meeting;
  bool met = false;
  for (int i = 0; i < 1000 && !met; ++i) {
    met = meeting.load() >= 2;
    if (!met) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  c->result = met ? "met" : "alone";
  return 0;
}

int read_journal(void*, qor::CLSCALL* c) {
  std::lock_guard lk(journal_mu);
  c->result = journal;
  return 0;
}

// Reads the list argument and answers it back as an answer document.
int document(void*, qor::CLSCALL* c) {
  qor::SLPOOL* pool = qor::slpool_new(4);
  qor::SLIST* list = nullptr;
  int id = qor::slnewl(pool, 0, &list);
  qor::SLXMLERROR error;
  qor::SLXMLDOC doc;
  const std::string& text = c->args[0].text;
  if (qor::xml2sl(pool, list, text.data(), static_cast<int>(text.size()), &error) != 0) {
    std::string why = qor::slxml_error_text(error);
    qor::createXML(doc, 1, why.data(), static_cast<int>(why.size()), 0);
  } else {
    qor::createXML(doc, 0, nullptr, 0, id);
  }
  qor::slpool_free(pool);
  c->result = doc.text;
  return 0;
}

void* construct(qor::DOXCTX*, void*) { return new TestState; }

void destruct(void* s) {
  note("ended after " + std::to_string(state_of(s)->count));
  delete state_of(s);
}

void qortstc() {
  qor::CLSCLASS cls;
  cls.name = "Test";
  cls.class_id = "0E5A7C10-2B1D-4F6A-9C3E-7D8B5A4F2E10";
  cls.module = "qortstc";
  cls.methods = {
      {"Echo", {{"text", qor::kClsText}}, &echo},
      {"Count", {}, &count},
      {"Sleep", {{"ms", qor::kClsInteger}}, &sleep_for},
      {"Exit", {{"code", qor::kClsInteger}}, &exit_with},
      {"Ret", {{"value", qor::kClsNumber}, {"text", qor::kClsText}}, &write_back},
      {"Optional", {{"a", qor::kClsText}, {"b", qor::kClsText}}, &optional},
      {"Child", {}, &child},
      {"Log", {}, &log_lines},
      {"Pid", {}, &pid},
      {"Meet", {}, &meet},
      {"Journal", {}, &read_journal},
      {"Document", {{"request", qor::kClsList}}, &document},
  };
  cls.construct = &construct;
  cls.destruct = &destruct;
  qor::clsregister(cls);
}

}  // namespace

QOR_MODULE(QORTSTC, "qortstc", qortstc, qor::kModuleAppendage)
