// The object layer in process, with the test class module: calls on one instance serialise,
// different instances run side by side, Delete waits for a running call, ended instances and
// bound instances of an ended parent answer 8, xexit ends the call only, arguments written by
// the method come back, and bad requests are refused with the layer's messages.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "host/classes.h"
#include "platform/kernel/log_sink.h"
#include "platform/objects/object_monitor.h"

namespace qor::platform {
namespace {

CLSARG text(const std::string& t) {
  CLSARG a;
  a.kind = kClsText;
  a.text = t;
  return a;
}
CLSARG number(double v) {
  CLSARG a;
  a.kind = kClsNumber;
  a.number = v;
  return a;
}
// A default CLSARG holds a place in the argument list without a value; the method "Optional" below
// sees it as an argument left out.
CLSARG none() { return CLSARG{}; }

// Two levels of outcome: rc says whether the monitor carried out the call or refused it, and
// call.status is what the carried-out call ended with. A deleted instance, for example, gives rc
// kCallAnswered with status 8.
struct Answer {
  int rc;
  CLSCALL call;
};

// An empty instance addresses the class Test, as New needs; otherwise the class stays empty and
// the instance id alone finds the target. A slot of -1 means the method is looked up by name. The
// same CLSCALL carries the request in and the answer out, so the returned args are as the method
// left them.
Answer run(const std::string& instance, const std::string& method, std::vector<CLSARG> args = {},
           int slot = -1) {
  Answer a;
  a.call.cls = instance.empty() ? "Test" : "";
  a.call.instance = instance;
  a.call.method = method;
  a.call.slot = slot;
  a.call.args = std::move(args);
  a.rc = object_monitor().call(a.call);
  return a;
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a failed New
// the id is returned all the same, and the calls made with it fail in turn.
std::string make() {
  Answer a = run("", "New");
  EXPECT_EQ(a.rc, kCallAnswered) << a.call.message;
  EXPECT_EQ(a.call.status, 0) << a.call.message;
  return a.call.made;
}

TEST(ObjectLayer, CallsOnOneInstanceSerialiseAndInstancesRunSideBySide) {
  std::string one = make();
  Answer a, b;
  // Both threads call the same instance, so one Sleep has to wait for the other. Each thread
  // writes its own Answer, and the joins come before either is read.
  std::thread ta([&] { a = run(one, "Sleep", {number(60)}); });
  std::thread tb([&] { b = run(one, "Sleep", {number(60)}); });
  ta.join();
  tb.join();
  EXPECT_EQ(a.call.status, 0);
  EXPECT_EQ(b.call.status, 0);
  // Each answers how many calls were ever inside the instance at once.
  EXPECT_EQ(a.call.result, "1");
  EXPECT_EQ(b.call.result, "1");

  // With a second instance the two calls have different targets, and both Meet calls must come
  // back with "met".
  std::string two = make();
  Answer m1, m2;
  std::thread t1([&] { m1 = run(one, "Meet"); });
  std::thread t2([&] { m2 = run(two, "Meet"); });
  t1.join();
  t2.join();
  EXPECT_EQ(m1.call.result, "met");
  EXPECT_EQ(m2.call.result, "met");
  EXPECT_EQ(run(one, "Delete").call.status, 0);
  EXPECT_EQ(run(two, "Delete").call.status, 0);
}

TEST(ObjectLayer, DeleteWaitsForTheRunningCallAndLaterCallsAnswer8) {
  std::string target = make();
  // The journal is read through a second instance, because a call on the target would wait behind
  // its running Sleep. What the target does shows up in the watcher's journal, so the journal is
  // shared between instances.
  std::string watcher = make();
  Answer slow;
  // The length 301 marks this call in the shared journal; the 60 of the test above could not be
  // told apart from its entries.
  std::thread t([&] { slow = run(target, "Sleep", {number(301)}); });
  bool started = false;
  // Delete must be sent while Sleep is inside the target, so the loop polls every 10 ms for the
  // "sleep 301;" entry and gives up after 120 seconds instead of hanging.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!started && std::chrono::steady_clock::now() < deadline) {
    started = run(watcher, "Journal").call.result.find("sleep 301;") != std::string::npos;
    if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(started);
  Answer del = run(target, "Delete");
  t.join();
  EXPECT_EQ(del.call.status, 0);
  EXPECT_EQ(slow.call.status, 0);
  std::string journal = run(watcher, "Journal").call.result;
  // The search for the end of the instance starts at the "slept 301;" entry, so an "ended" entry
  // written before the Sleep finished does not count.
  std::size_t slept = journal.find("slept 301;");
  ASSERT_NE(slept, std::string::npos);
  EXPECT_NE(journal.find("ended after 0;", slept), std::string::npos) << journal;

  struct Case {
    const char* what;
    std::string method;
  } cases[] = {{"method after Delete", "Count"}, {"Delete again", "Delete"}};
  for (const Case& c : cases) {
    Answer after = run(target, c.method);
    EXPECT_EQ(after.rc, kCallAnswered) << c.what;
    EXPECT_EQ(after.call.status, 8) << c.what;
    // back() on an empty container is undefined, hence the ASSERT in front of it.
    ASSERT_FALSE(after.call.events.empty()) << c.what;
    EXPECT_EQ(after.call.events.back(), "690/29 " + target) << c.what;
  }
  run(watcher, "Delete");
}

// The id of the child comes back both as the result and as made. The child answers calls of its
// own until its parent is deleted; after that it gives status 8, the same answer as an instance
// that was deleted directly.
TEST(ObjectLayer, BoundInstanceEndsWithItsParent) {
  std::string parent = make();
  Answer made = run(parent, "Child");
  ASSERT_EQ(made.call.status, 0) << made.call.message;
  std::string child = made.call.result;
  EXPECT_EQ(made.call.made, child);
  EXPECT_EQ(run(child, "Count").call.result, "1");
  EXPECT_EQ(run(parent, "Delete").call.status, 0);
  EXPECT_EQ(run(child, "Count").call.status, 8);
}

TEST(ObjectLayer, XexitEndsTheCallNotTheProcess) {
  std::string id = make();
  // The exit code 3 is not the status: the call ends with status 1, an empty result, and the code
  // in the event and the message.
  Answer ended = run(id, "Exit", {number(3)});
  EXPECT_EQ(ended.rc, kCallAnswered);
  EXPECT_EQ(ended.call.status, 1);
  EXPECT_TRUE(ended.call.result.empty());
  ASSERT_FALSE(ended.call.events.empty());
  EXPECT_EQ(ended.call.events.back(), "690/33 3");
  EXPECT_NE(ended.call.message.find("exit code 3"), std::string::npos);
  EXPECT_EQ(run(id, "Count").call.result, "1");  // the instance goes on
  run(id, "Delete");
}

TEST(ObjectLayer, ArgumentsAndResults) {
  std::string id = make();
  // The method writes to its arguments, and the changes come back in place: 2.5 is doubled to 5
  // and "x" becomes "x!", each keeping its kind.
  Answer ret = run(id, "Ret", {number(2.5), text("x")});
  EXPECT_EQ(ret.call.status, 0);
  EXPECT_EQ(ret.call.result, "ok");
  ASSERT_EQ(ret.call.args.size(), 2u);
  EXPECT_EQ(ret.call.args[0].kind, kClsNumber);
  EXPECT_EQ(ret.call.args[0].number, 5.0);
  EXPECT_EQ(ret.call.args[1].kind, kClsText);
  EXPECT_EQ(ret.call.args[1].text, "x!");

  struct Case {
    const char* what;
    std::string method;
    int slot;
    std::vector<CLSARG> args;
    int rc;
    std::string result;  // or the event of a refusal
  };
  // The rows run in order on one instance, and the Count rows rely on it: the first gives 1 and
  // the second 2. The second also spells the name "count", so the lookup ignores case. In the
  // refusal "690/25 Echo 1 2", Echo takes 1 argument and was given 2. Text is not turned into a
  // number, even when it reads as one like "5".
  const Case cases[] = {
      {"by name", "Echo", -1, {text("hi")}, kCallAnswered, "hi"},
      {"by slot", "", 0, {text("slot")}, kCallAnswered, "slot"},
      {"state kept", "Count", -1, {}, kCallAnswered, "1"},
      {"state kept again", "count", -1, {}, kCallAnswered, "2"},
      {"an argument left out", "Optional", -1, {text("a"), none()}, kCallAnswered, "a|(none)"},
      {"unknown method", "Nothing", -1, {}, kCallRefused, "690/24 Test Nothing"},
      {"slot past the table", "", 99, {}, kCallRefused, "690/24 Test in slot 99"},
      {"too many arguments", "Echo", -1, {text("a"), text("b")}, kCallRefused, "690/25 Echo 1 2"},
      {"text for an integer",
       "Sleep",
       -1,
       {text("5")},
       kCallRefused,
       "690/26 1 (ms) of method Sleep an integer"},
      {"fraction for an integer",
       "Sleep",
       -1,
       {number(1.5)},
       kCallRefused,
       "690/26 1 (ms) of method Sleep an integer"},
  };
  for (const Case& c : cases) {
    Answer a = run(id, c.method, c.args, c.slot);
    EXPECT_EQ(a.rc, c.rc) << c.what << ": " << a.call.message;
    if (c.rc == kCallAnswered) {
      EXPECT_EQ(a.call.status, 0) << c.what;
      EXPECT_EQ(a.call.result, c.result) << c.what;
    } else {
      ASSERT_FALSE(a.call.events.empty()) << c.what;
      EXPECT_EQ(a.call.events.back(), c.result) << c.what;
    }
  }
  // Built by hand, since run() always addresses the class Test when there is no instance.
  Answer unknown;
  unknown.call.cls = "NoSuchClass";
  unknown.call.method = "New";
  EXPECT_EQ(object_monitor().call(unknown.call), kCallRefused);
  EXPECT_EQ(unknown.call.events.back(), "690/22 NoSuchClass no module offers it");
  run(id, "Delete");
}

TEST(ObjectLayer, TraceAndCounters) {
  std::FILE* log = std::tmpfile();
  ASSERT_NE(log, nullptr);
  // Trace lines go to a temporary file until the stream is set back to stderr below. That has to
  // happen before the file is closed, or later log lines would go to a closed stream, so no ASSERT
  // belongs in between.
  set_log_stream(log);
  object_monitor().set_trace(1);
  object_monitor().set_counting(true);
  std::string id = make();
  run(id, "Echo", {text("traced")});
  run(id, "Exit", {number(4)});
  object_monitor().set_trace(0);
  object_monitor().set_counting(false);
  set_log_stream(stderr);
  // Moves back to the start, which C also requires between writing to a stream and reading from
  // it.
  std::rewind(log);
  std::string lines;
  char buf[512];
  while (std::fgets(buf, sizeof buf, log)) lines += buf;
  std::fclose(log);
  EXPECT_NE(lines.find("DOX CALL {compRef:"), std::string::npos) << lines;
  EXPECT_NE(lines.find("->Test::Echo():  text=traced "), std::string::npos) << lines;
  EXPECT_NE(lines.find("->Test::Echo():  retval=traced "), std::string::npos) << lines;
  EXPECT_NE(lines.find("DOX RETURN 1={compRef:"), std::string::npos) << lines;
  bool counted = false;
  for (const ObjectCounter& k : object_monitor().counters())
    if (k.name == "Test::Echo") counted = k.calls >= 1;
  EXPECT_TRUE(counted);
  // New named a counter for every method of the class, in slot order.
  const CLSCLASS* cls = clsfind("Test");
  ASSERT_NE(cls, nullptr);
  std::vector<std::string> named;
  // Counters of other classes may be in the list too, so it is cut down to the names that start
  // with "Test::" before the order is compared.
  for (const ObjectCounter& k : object_monitor().counters())
    if (k.name.rfind("Test::", 0) == 0) named.push_back(k.name);
  std::vector<std::string> slots;
  for (const CLSMETHOD& m : cls->methods) slots.push_back("Test::" + m.name);
  // Compares just the first names, as many as the class has methods. The min keeps the range
  // inside the vector when fewer counters were named, and the comparison then fails by length.
  EXPECT_EQ(std::vector<std::string>(named.begin(), named.begin() + std::min(named.size(),
                                                                            slots.size())),
            slots);
  run(id, "Delete");
}

}  // namespace
}  // namespace qor::platform
