// Requests and answers of the component server: a request document names the class, instance,
// method or slot and the arguments; an answer document carries the status, a message and the
// call's result list (ID, INSTANCE, RC, RESULT, ARGS, EVENTS, LOG, LISTING).
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "host/classes.h"

namespace qor::platform {

struct Request {
  CLSCALL call;
  std::string id;         // the client's ID item, given back in the answer
  bool want_log = false;  // LOG 1
  bool want_listing = false;
};

// Reads a request document; false with the refusal's message in request->call (status 2).
bool read_request(const std::string& text, Request* request);
// Only what routes a request: ID, CLASS, INSTANCE, METHOD or SLOT, read from in front of its
// arguments, which are neither read nor copied (the server hands the document on as it came;
// the worker reads it whole). A request that names its call behind its arguments, or has
// another form, is read whole. LOG and LISTING behind the arguments are not read.
bool read_request_head(const std::string& text, Request* request);
// read_request_head on the first part of a document (the rest is not at hand): 1 with the
// request, 0 with the refusal (as the whole document gives them) when the items that route
// it stand in front of the arguments within start; -1 when the whole document is needed.
int read_request_head_in(std::string_view start, Request* request);
// A request document for the call (client side and the server's own forwarding); empty when
// an argument holds a text XML cannot carry.
std::string write_request(const CLSCALL& call, const std::string& id, bool want_log,
                          bool want_listing);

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
  std::vector<CLSARG> args;
};
AnswerView read_answer(const std::string& text);
// Only what an answer holds in front of its RESULT: status, message, ID, INSTANCE and RC (what
// the server needs of a worker's answer, however large its arguments are).
AnswerView read_answer_head(std::string_view text);

}  // namespace qor::platform
