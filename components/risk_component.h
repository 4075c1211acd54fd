// The Risk component: its interface (156 slots in slot order), the component state of an
// instance with its run context, the steps that begin and end every method, and the class that
// module qorsvr registers.
#pragma once
#include <string>
#include <vector>

#include "host/classes.h"
#include "host/pool.h"
#include "host/slist_documents.h"

namespace qor {

struct RSKCON;
struct SLIST;
struct SLPOOL;

// The state of one Risk instance: its engine connection, the answer being built, the message
// and status of the current call and the lists the current call made.
struct rskdox_state {
  QORPOOL* pool;        // the state's own pool "RSKDOX"
  RSKCON* con;          // the run context; none until the connection is made
  void* graph;          // the graph instance (RSKGRAF) of the graph methods; none when it
                        // could not be made
  char temp_name[256];  // temporary file name area (used by no method yet)
  void* utility;        // the utility extension behind it (none)
  SLXMLDOC* answer;     // the answer document; its buffer is kept between calls
  int answer_length;
  SLIST* request;  // the current call's request list (and, for most methods, its result)
  int request_id;
  SLIST* graph_list;
  int graph_list_id;
  short message_capacity;
  short message_length;  // 0: no message
  char* message;
  char message_area[1024];
  int status;         // the answer's status item: 0 success, 1 failure
  SLIST* call_lists;  // the ids of every list the current call made
  int call_lists_id;
  int owner_task;
  int previous_task;
  std::string* work;  // the catalog-entry methods' work buffer
};

// Creates the state and its engine connection; null when either fails (the message logged).
rskdox_state* rskdox_init();
// Ends a state with its run context; null is accepted.
void rskdox_term(rskdox_state* state);
// Makes the engine connection when there is none; 0, or 1 with the message set.
[[nodiscard]] int initJW(rskdox_state* state);
// The first step of every method: format entries, the previous call's lists, the per-call
// fields and a new request list.
void initMethod(rskdox_state* state, int* length);
void initXML(rskdox_state* state, int* length);
// A new list in place from pool, registered as a list of the current call; its id (0: none).
int rsk_slnewl(rskdox_state* state, SLIST** place, SLPOOL* pool, int size);
// Clears and frees every list of the current call.
void rsk_slclear(rskdox_state* state);
// The last step of every method.
void uninitMethod(rskdox_state* state);
// Moving the host's format-component entries to the calling task and back; 0 when an entry
// moved, else 1. A value, not a status: an owner with no entries has nothing to lend, and the
// method runs the same.
int setfmcomp(rskdox_state* state);
int unsetfmcomp(rskdox_state* state);
// Builds the answer (status, message, the result list when result_id is not 0) and ends the
// method; the answer text, or null when the document cannot be built (logged).
const std::string* rsk_answer(rskdox_state* state, int result_id, int* length);
// rsk_answer with the result list whatever the status (a failure that still describes what it
// found).
const std::string* rsk_answer_with(rskdox_state* state, int result_id, int* length);
// Sets the message (a format of the host's formatter and its arguments) and status 1.
void rsk_fail(rskdox_state* state, const char* format, ...);
// Fails the call with a numbered message of the catalogue (its arguments as texts, %s in the
// text): the message is the catalogue's text, and the log gets the numbered message.
void rsk_fail_message(rskdox_state* state, int set, int number,
                      const std::vector<std::string>& args);
// The same message without changing the status.
void rsk_note_message(rskdox_state* state, int set, int number,
                      const std::vector<std::string>& args);
// Sets a message without changing the status.
void rsk_note(rskdox_state* state, const char* format, ...);
// The run context's list pool.
SLPOOL* rsk_list_pool(rskdox_state* state);
// Makes the state's graph instance, ending any it has; 0, or 1 with the message set and no
// graph instance. Ends the state's graph instance (none is accepted); 0.
[[nodiscard]] int initGraphInstance(rskdox_state* state);
// Ends the graph instance of the state (none is accepted); always 0.
int uninitGraphInstance(rskdox_state* state);

// A method body: the state and the call's arguments; the answer, or null.
using RskBody = const std::string* (*)(rskdox_state* state, CLSCALL* call, int* length);

enum RskSlotKind { kFrame, kNoBody, kLater };
struct RskSlot {
  int slot;
  const char* name;
  std::vector<CLSPARM> parms;
  RskSlotKind kind;
};
// The 156 slots of the Risk interface in slot order.
const std::vector<RskSlot>& risk_slots();
// The body of a slot (the environment methods and the others as they are built); null when
// the slot's method is not available in this version.
RskBody risk_body(int slot);
// The implementation of a call: the component state, the body, the answer copied out.
[[nodiscard]] int risk_implementation(void* state, CLSCALL* call);
// The Risk class as module qorsvr registers it.
CLSCLASS risk_class();

// Numbered messages of the Risk component (set kSlxmlMessageSet).
constexpr int kRiskNoProfile = 50, kRiskProfileNotSaved = 51, kRiskInheritSkipped = 52,
              kRiskNameTooLong = 53, kRiskMissingItems = 54, kRiskMethodSyntax = 55,
              kRiskLibrefsUnassigned = 56, kRiskNamesNothing = 57, kRiskNotADate = 58,
              kRiskNoMarketData = 59, kRiskDeletedInUse = 60,
              kRiskDeletedUsed = 61;

// Class and interface identifiers.
constexpr const char* kRskV1m0Clsid = "6B753977-AC84-48F8-B9CC-FA6C95831CF7";
constexpr const char* kRskV1m0Iid = "24604A01-D9B6-4CD6-9A30-878AFAEAE229";
constexpr const char* kTrnV1m0Clsid = "A23B6439-9E2E-4D18-8C8F-A440A04B0530";
constexpr const char* kTrnV1m0Iid = "B600E9DA-32E5-4EAE-B3FB-4ABFFB166335";

}  // namespace qor
