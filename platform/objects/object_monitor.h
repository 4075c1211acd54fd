// The object-model runtime's monitor: the instances of this process, each with its class, its
// state and a first-come-first-served lock, so that the calls on one instance run one at a time
// in arrival order and different instances side by side. New, Delete and method calls all enter
// through call().
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "host/classes.h"

namespace qor::platform {

// Results of ObjectMonitor::call besides the call status in the record.
constexpr int kCallAnswered = 0;  // the call record holds the answer (status, result, args)
constexpr int kCallRefused = 2;   // the request was bad; the record's message says why

// Message numbers of the layer (set kSlxmlMessageSet).
namespace objmsg {
constexpr int kNoClass = 21, kUnknownClass = 22, kClassUnavailable = 23, kNoMethod = 24,
              kArgCount = 25, kArgKind = 26, kTooLarge = 27, kTooMany = 28, kNoInstance = 29,
              kWorkerDead = 30, kEndedFirst = 31, kPeer = 32, kExited = 33, kNoMethodName = 34,
              kNoWorker = 35, kSocketHeld = 36, kSocketFailed = 37, kNeedInstance = 38,
              kWorkerEnded = 39, kMonitorLine = 40, kAnswerFailed = 41, kServerArgs = 42,
              kWorkerLost = 43, kWorkerSaving = 44, kWorkerStopped = 45, kFailedSilently = 46,
              kNotByNew = 47, kNotMade = 48, kFailedUnnumbered = 49,
              kBadRequest = 20;
}
// The text of message (set 690, number) with its arguments, and the event "690/number args".
std::string object_message(int number, const std::vector<std::string>& args,
                           std::string* event = nullptr);
// Sets the record's message ("[690/number] text") and adds its event.
void set_call_message(CLSCALL& call, int number, const std::vector<std::string>& args);

// Names of classes, methods and request items compare without regard to case.
bool same_text(std::string_view a, std::string_view b);

struct ObjectCounter {
  std::string name;  // "Class::Method"
  long calls = 0;
  double seconds = 0;
};

class ObjectMonitor {
 public:
  // Runs one request: New (method "New" with the class), Delete (method "Delete" with the
  // instance) or a method by name or slot. kCallAnswered or kCallRefused.
  int call(CLSCALL& call);
  // Ends every instance as Delete does (children before their parent).
  void end_all();
  std::vector<std::string> instances();  // "id class" per instance
  std::size_t instance_count();
  // Ids of instances made here are prefix + a number.
  void set_id_prefix(const std::string& prefix);
  void set_trace(int level);   // above 0: "DOX CALL" and "DOX RETURN" lines in the log
  void set_counting(bool on);  // counts calls and their times per "Class::Method"
  std::vector<ObjectCounter> counters();
  void write_counters();  // the counters to the log
};

ObjectMonitor& object_monitor();
// Counts one call of "Class::Method" that took seconds, when counting is on.
void count_call(const std::string& name, double seconds);
// Names a counter with no calls for every method of the class ("Class::Method", in slot
// order) that has none yet, when counting is on: the counters then list every method of a
// class that has an instance, called or not.
void name_counters(const CLSCLASS& cls);

// Used by doxnew: an instance of a class bound to a parent instance (ended with it).
int make_bound_instance(const std::string& parent, const std::string& cls, void* parent_state,
                        std::string* id, std::string* why);
int add_end_notification(const std::string& instance, void (*notify)(void*), void* user);

}  // namespace qor::platform
