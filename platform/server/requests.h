// Requests and answers of the component server: a request document names the class, instance,
// method or slot and the arguments; an answer document carries the status, a message and the
// call's result list (ID, INSTANCE, RC, RESULT, ARGS, EVENTS, LOG, LISTING).
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/classes.h"

namespace qor::platform {

// An argument of this many bytes or more that the call leaves as it came is not written back
// into the answer's ARGS (the client holds it already), unless the request asks with ECHO 1:
// its place holds an empty item named SAME. Arguments the call wrote always come back.
constexpr std::size_t kEchoBelow = 64u << 10;

struct Request {
  CLSCALL call;
  std::string id;         // the client's ID item, given back in the answer
  bool want_log = false;  // LOG 1
  bool want_listing = false;
  bool want_echo = false;  // ECHO 1: every argument comes back, however large
  // Per argument (set by whoever ran the call): true when it is answered as SAME.
  std::vector<bool> same;
  // Per argument, as read_request found it: its text where it stands whole in the document
  // read (empty otherwise). Valid while that document lives.
  std::vector<std::string_view> sources;
};

// Reads a request document; false with the refusal's message in request->call (status 2).
[[nodiscard]] bool read_request(const std::string& text, Request* request);
// Only what routes a request: ID, CLASS, INSTANCE, METHOD or SLOT, read from in front of its
// arguments, which are neither read nor copied (the server hands the document on as it came;
// the worker reads it whole). A request that names its call behind its arguments, or has
// another form, is read whole. LOG and LISTING behind the arguments are not read.
[[nodiscard]] bool read_request_head(const std::string& text, Request* request);
// read_request_head on the first part of a document (the rest is not at hand): 1 with the
// request, 0 with the refusal (as the whole document gives them) when the items that route
// it stand in front of the arguments within start; -1 when the whole document is needed.
[[nodiscard]] int read_request_head_in(std::string_view start, Request* request);
// A request document for the call (client side and the server's own forwarding); empty when
// an argument holds a text XML cannot carry.
std::string write_request(const CLSCALL& call, const std::string& id, bool want_log,
                          bool want_listing, bool want_echo = false);
// The arguments of the call that are answered as SAME: those of kEchoBelow bytes or more, when
// the request does not ask for them. Taken before the call, checked after it.
class UnchangedArguments {
 public:
  // document: the request's text as read (it outlives this record); an argument that stands
  // whole in it is compared with it there rather than copied.
  UnchangedArguments(const Request& request, std::string_view document);
  // request->same from what the call left in the arguments.
  void mark(Request* request) const;

 private:
  struct Sent {
    std::size_t position;
    std::string_view in_document;  // where it stands in the document, or empty
    std::string copy;              // else a copy of it
  };
  std::vector<Sent> sent_;
};

struct AnswerNotes {
  std::string log;
  std::string listing;
  std::vector<std::string> events;
};

// The answer document: status 0 (the call ran; RC holds its status) or 2 (refused).
std::string write_answer(int status, const Request& request, const AnswerNotes& notes);

// What a client reads out of an answer document.
struct AnswerView {
  int status = -1;  // -1: not an answer document
  std::string message, id, instance, result, log, listing;
  int rc = 0;
  bool has_rc = false;
  std::vector<std::string> events;
  std::vector<CLSARG> args;       // an argument answered as SAME is an empty text here
  std::vector<std::size_t> same;  // the positions (from 0) of the arguments answered as SAME
};
AnswerView read_answer(const std::string& text);
// Only what an answer holds in front of its RESULT: status, message, ID, INSTANCE and RC (what
// the server needs of a worker's answer, however large its arguments are).
AnswerView read_answer_head(std::string_view text);

}  // namespace qor::platform
