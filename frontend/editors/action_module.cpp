// The action editor's host-callable routines: actedit (an action name and a mode: the member
// <name>.RISK24 of catalog QORUSER.PROFILE) and actedvr (a catalog entry name and a mode), and
// entryparts, which splits an entry name of three or four levels.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "engine/environment_routines.h"
#include "engine/run_context_startup.h"
#include "envstore/environment.h"
#include "frontend/editors/action_edit.h"
#include "records/names.h"
#include "frontend/editors/cmpedit_util.h"
#include "host/classes.h"
#include "host/frame_manager.h"
#include "host/screen.h"

namespace qor {
namespace {

constexpr int kBadArguments = -998;
constexpr int kArgsUnreadable = 1;  // the call status when the arguments cannot be read
constexpr int kMessageRoom = 200;

bool is_number(const CLSARG& a) { return a.kind == kClsNumber || a.kind == kClsInteger; }
bool is_text(const CLSARG& a) { return a.kind == kClsText || a.kind == kClsChar; }

// The single-character mode, in upper case; 0 when there is none.
char mode_of(const CLSARG& a) {
  if (a.text.size() != 1) return 0;
  return static_cast<char>(std::toupper(static_cast<unsigned char>(a.text[0])));
}
bool editor_mode(char mode) { return mode == 'B' || mode == 'N' || mode == 'E'; }

// The answers in arguments 1 and 2; the call's text result (what a client of qor call sees) is
// the result, a blank and the message, or the editor's message line when there is no message.
void answer(CLSCALL* call, int result, const std::string& message, const std::string& line = "") {
  posretd(call, 1, result);
  posretc(call, 2, message.c_str(), static_cast<int>(message.size()));
  const std::string& shown = message.empty() ? line : message;
  call->result = std::to_string(result) + (shown.empty() ? "" : " " + shown);
}

std::string message(int set, int number) {
  char buf[kMessageRoom + 1];
  int n = cmpe::format(buf, sizeof buf, set, number);
  return std::string(buf, static_cast<std::size_t>(std::clamp(n, 0, kMessageRoom)));
}

void put_counted(EditName* name, const std::string& text) {
  std::memset(name->text, ' ', sizeof name->text);
  std::size_t n = std::min(text.size(), sizeof name->text);
  std::memcpy(name->text, text.data(), n);
  name->length = static_cast<std::int16_t>(n);
}

// An 8-character field, upper case and blank padded.
void put_field(char* field, std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::memset(field, ' ', 8);
  std::memcpy(field, text.data(), std::min<std::size_t>(text.size(), 8));
}

// The editor's message line as the answer's text.
std::string line_of(const FMCOM& fm) { return acte::trimmed(fm.message, kFmMessageLength); }

}  // namespace

int entryparts(const char* name, int length, const char* default_type, char* library,
               EditName* catalog, EditName* entry, char* type, char* buffer, int* buffer_len) {
  char parts[4][33] = {};
  int count = 0;
  // A library or type of more than 8 characters would be cut to another name: refused too.
  if (znamdiv(name, length, 4, parts, &count) != 0 || count < 3 || std::strlen(parts[0]) > 8 ||
      std::strlen(parts[3]) > 8) {
    int n = cmpe::format(buffer, kMessageRoom + 1, 421, 3012);
    if (buffer_len) *buffer_len = std::clamp(n, 0, kMessageRoom);
    return kBadArguments;
  }
  put_field(library, parts[0]);
  put_counted(catalog, parts[1]);
  put_counted(entry, parts[2]);
  if (count == 4)
    put_field(type, parts[3]);
  else
    std::memcpy(type, default_type, 8);
  if (buffer_len) *buffer_len = 0;
  return 0;
}

int actedit(void*, CLSCALL* call) {
  if (call->args.size() != 5 || !is_number(call->args[0]) || !is_text(call->args[1]) ||
      !is_number(call->args[2]) || !is_text(call->args[3]) || !is_text(call->args[4]))
    return kArgsUnreadable;
  EDITPARM block{};
  block.marker = 'S';
  FMCOM* fm = fmcomgt();
  char mode = mode_of(call->args[3]);
  std::string name = call->args[4].text.substr(0, 256);
  if (name.empty() || !editor_mode(mode)) {
    answer(call, kBadArguments, message(kActeSet, 7900));
    return 0;
  }
  std::memset(block.objname.text, ' ', sizeof block.objname.text);
  std::memcpy(block.objname.text, name.data(), name.size());
  block.objname.length = static_cast<std::int16_t>(name.size());
  block.mode = mode;
  // The action is the member <name>.RISK24 of QORUSER.PROFILE: it must be an entry name.
  std::string entry = acte::trimmed(name.c_str(), static_cast<int>(name.size()));
  if (znamver(entry.c_str(), static_cast<int>(entry.size()), kActeNameMax) != 0) {
    answer(call, kBadArguments, message(kActeSet, 7900));
    return 0;
  }
  put_field(block.libname, "QORUSER");
  put_counted(&block.catname, "PROFILE");
  put_counted(&block.entname, entry);
  std::memcpy(block.memtype, kActionType, 8);
  int result = actedpt(&block, fm);
  answer(call, result, "", line_of(*fm));
  return 0;
}

int actedvr(void*, CLSCALL* call) {
  if (call->args.size() != 4 || !is_number(call->args[0]) || !is_text(call->args[1]) ||
      !is_text(call->args[2]) || !is_text(call->args[3]))
    return kArgsUnreadable;
  EDITPARM block{};
  block.marker = 'S';
  FMCOM* fm = fmcomgt();
  char mode = mode_of(call->args[3]);
  const std::string& name = call->args[2].text;
  if (name.empty() || !editor_mode(mode)) {
    answer(call, kBadArguments, message(kActeSet, 7900));
    return 0;
  }
  block.mode = mode;
  char buffer[kMessageRoom + 1] = {};
  int length = 0;
  if (entryparts(name.c_str(), static_cast<int>(name.size()), kActionType, block.libname,
                 &block.catname, &block.entname, block.memtype, buffer, &length) != 0) {
    answer(call, kBadArguments, std::string(buffer, static_cast<std::size_t>(length)));
    return 0;
  }
  int result = actedpt(&block, fm);
  answer(call, result, std::string(buffer, static_cast<std::size_t>(length)), line_of(*fm));
  return 0;
}

int actedenv(void*, CLSCALL* call) {
  if (call->args.size() != 5 || !is_number(call->args[0]) || !is_text(call->args[1]) ||
      !is_text(call->args[2]) || !is_text(call->args[3]) || !is_text(call->args[4]))
    return kArgsUnreadable;
  FMCOM* fm = fmcomgt();
  char mode = mode_of(call->args[3]);
  std::string env = call->args[2].text, name = call->args[4].text;
  char parts[4][33] = {};
  int count = 0;
  if (name.empty() || name.size() > kActeNameMax || !editor_mode(mode) ||
      znamdiv(env.c_str(), static_cast<int>(env.size()), 2, parts, &count) != 0 || count != 2 ||
      std::strlen(parts[0]) > 8) {
    answer(call, kBadArguments, message(kActeSet, 7900));
    return 0;
  }
  RSKCON* con = nullptr;
  int exit_code = 0;
  if (start_run_context(&con, 0, nullptr, nullptr, &exit_code) != 0 || !con) {
    if (con) rskterm(con);
    answer(call, kActeNoParse, message(kActeSet, 7947));
    return 0;
  }
  const auto env_len = static_cast<std::uint16_t>(env.size());
  NameHead head{env_len, env_len, env.data()};
  if (rssenvl(con, &head, nullptr, nullptr, 0, nullptr, 0, 0, 0, nullptr) != 0) {
    rskterm(con);
    std::string lib = parts[0], cat = parts[1];
    char buf[kMessageRoom + 1];
    int n = acte::format(buf, sizeof buf, 7980, lib.c_str(), static_cast<int>(cat.size()),
                         cat.c_str());
    answer(call, 1, std::string(buf, static_cast<std::size_t>(std::clamp(n, 0, kMessageRoom))));
    return 0;
  }
  EDITPARM block{};
  block.marker = 'S';
  block.mode = mode;
  put_field(block.libname, parts[0]);
  put_counted(&block.catname, parts[1]);
  std::memset(block.objname.text, ' ', sizeof block.objname.text);
  std::memcpy(block.objname.text, name.data(), name.size());
  block.objname.length = static_cast<std::int16_t>(name.size());
  int result = actedpe(&block, fm, con);
  std::string line = line_of(*fm);
  // Every save of the editor saved the environment already; this keeps anything else.
  if (result >= 0 && rssenva(con) != 0) result = 1;
  rskterm(con);
  answer(call, result, "", line);
  return 0;
}

}  // namespace qor
