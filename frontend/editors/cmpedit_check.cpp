// The compiled-subroutine editor's syntax check: a compile session that knows the method
// statements, fed the text line by line from the window (cmpeper, syntax), from the SOURCE
// member (cmpepcl) or whole by its full name (cmpepcb); results judged, stored and reported.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "compiler/method_session.h"
#include "frontend/editors/cmpedit.h"
#include "frontend/editors/cmpedit_util.h"
#include "host/frame_manager.h"
#include "host/library.h"
#include "host/log.h"
#include "host/module.h"
#include "host/pool.h"
#include "host/screen.h"

namespace qor {
namespace {

constexpr int kMarkerRoom = 12;  // the end marker and its terminating byte

// A line buffer from the host's task allocator, given back when it goes.
struct LineBuffer {
  char* data = nullptr;
  std::size_t size = 0;
  explicit LineBuffer(std::size_t n) : size(std::max<std::size_t>(n, kMarkerRoom)) {
    data = static_cast<char*>(xmtaska(size, kPoolPlain));
  }
  ~LineBuffer() {
    if (data) xmtaskf(data, size);
  }
  LineBuffer(const LineBuffer&) = delete;
  LineBuffer& operator=(const LineBuffer&) = delete;
};

// A message of the check: logged with report, else appended to the message text.
void tell(int report, CMPTEXT* msgtext, int number, int argument, bool with_argument) {
  if (report) {
    with_argument ? xpmlog(kCmpeSet, number, argument) : xpmlog(kCmpeSet, number);
  } else if (with_argument) {
    cmpe::append(msgtext, number, argument);
  } else {
    cmpe::append(msgtext, number);
  }
}

void rtrim(std::string& s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
}

// Feeds lines to the compiler and judges them, then the end and the units (the steps the
// window check and the member check share). next() gives the following line, false at the end.
int check_lines(CMPESESS* s, const std::function<bool(std::string&)>& next, int report,
                std::int32_t* position, CMPTEXT* msgtext, CMPTEXT* errtext) {
  CmpeFeed feed = s->feed ? s->feed : &cmpprss;
  std::int32_t pos = 0;
  int result = 0, lines = 0, last = 0, answer = 0;
  std::string line;
  cmpe::CommentScan comments;
  while (next(line)) {
    ++lines;
    rtrim(line);
    comments.scan(line, lines, false);
    last = static_cast<int>(line.size());
    answer = feed(&s->session, line.c_str(), 0, report ? nullptr : msgtext, errtext);
    result = line_error(report, answer, lines, &pos, msgtext);
    if (result != 0) break;
  }
  if (lines == 0) return kCheckEmpty;
  // A comment never closed took the rest of the text: an error at the place it begins.
  if ((result == 0 || result == 1) && comments.report_open(msgtext, &pos)) {
    if (position) *position = pos;
    return kCheckErrors;
  }
  if (result == 0 || result == 1) {
    // A text that ends inside a statement: the end marker's answer tells where (one warning).
    bool inside = answer == kCmpIncomplete;
    if (inside) {
      result = 1;
      answer = 0;
    }
    if (answer == 0) answer = feed(&s->session, kCmpEndMarker, 0, report ? nullptr : msgtext, errtext);
    int q = quit_error(report, answer, lines, last, &pos, msgtext);
    if (q != 0) result = q;
    if (inside && answer != kCmpIncomplete) tell(report, msgtext, 3161, 0, false);
  }
  if (result == 0 && cmpinf2(&s->session, 117) > 0) {
    // The text ended inside a FUNCTION or SUBROUTINE: its ENDSUB is missing. (A text that
    // ends inside a statement, an ENDSUB without its semicolon, is only warned about.)
    tell(report, msgtext, 3033, 0, false);
    pos = lines * 256 + last;
    result = kCheckErrors;
  }
  if (result == 0 || result == 1) {
    int units = cmpinf2(&s->session, 102);
    if (units != 1) {
      cmpe::append(msgtext, units > 1 ? 3179 : 3180, std::max(units, 0));
      result = kCheckErrors;
    }
  }
  if (position) *position = pos;
  return result;
}

// The line and column of the check's first error as the session places it (0 when it does
// not, as when a test plays the compiler).
void place_error(CMPESESS* s, int result, CMPESTATE* state) {
  state->errline = state->errcol = 0;
  if (result != kCheckErrors) return;
  int line = cmpinf2(&s->session, 118), column = cmpinf2(&s->session, 119);
  if (line > 0 && column > 0) {
    state->errline = line, state->errcol = column;
  } else if (state->errpos >= 256) {
    // An error at the end of the text (lines x 256 + the length of the last line).
    state->errline = state->errpos / 256, state->errcol = state->errpos % 256 + 1;
  }
}

// Stores the compiled subroutine of the last check as the CMPSUB member. 0 or -990.
int store(CMPESESS* s, CMPESTATE* state) {
  auto n = static_cast<std::uint16_t>(std::clamp<int>(state->desclen, 0, kCmpeDescription));
  CMPTEXT description{kCmpeDescription, n, state->description};
  if (cmpsavs(&s->session, state->cmpmem.fullname, -1, &state->kind, &description,
              &state->current) == 0)
    return 0;
  cmpe::append(&state->msgtext, 3110, static_cast<int>(std::strlen(state->cmpmem.fullname)),
               state->cmpmem.fullname);
  return kCheckNotStored;
}

CMPESESS session_of(FMCOM* fm, CMPESTATE* state) {
  CMPESESS s{};
  s.fm = fm;
  s.packages = state->packet_array;
  s.package_count = state->packet_count;
  return s;
}

}  // namespace

int cmpepi(FMCOM* fm, int install, int type, CMPESESS* session, CMPTEXT* msgtext) {
  if (!session) return kCheckCompiler;
  CMPTEXT** packages = session->packages;
  int count = session->package_count;
  if (type == 1) session->fm = fm;
  int failure = 0;
  if (install && wiinstl(kCompilerKey, kCompilerModule, 1) != 0) failure = 3001;
  if (!failure && type == 1) {
    session->session.parse_callback = &rskpars;
    session->session.semantic_callback = &rskcust;
    if (cmpints(&session->session) != 0) failure = 3003;
  } else if (!failure && cmppurs(&session->session) != 0) {
    failure = 3003;
  }
  if (!failure) {
    session->started = true;
    session->packages = packages;
    session->package_count = count;
    if (count > 0 && !rsxrlib(packages, count, &session->session)) failure = 3003;
  }
  if (!failure) {
    cmpamin(session->session.program);
    return 0;
  }
  if (msgtext) {
    cmpe::append(msgtext, failure);
    xebug("QORCMPE:%*s", static_cast<int>(msgtext->length), msgtext->text);
  }
  return kCheckCompiler;
}

int cmpept(CMPESESS* session, CMPTEXT* msgtext) {
  if (!session || !session->started) return 0;
  session->started = false;
  if (cmpends(&session->session) == 0) return 0;
  if (msgtext) {
    cmpe::append(msgtext, 3005);
    xebug("QORCMPE:%*s", static_cast<int>(msgtext->length), msgtext->text);
  }
  return kCheckCompiler;
}

int line_error(int report, int answer, int line, std::int32_t* position, CMPTEXT* msgtext) {
  if (answer == 0 || answer == kCmpIncomplete) return 0;
  if (answer == kCmpEnded) {
    if (report)
      xpmlog(kCmpeSet, 3161);
    else
      cmpe::append(msgtext, 3160, line);
    return 1;
  }
  if (position) *position = answer > 0 ? answer : -1;
  return kCheckErrors;
}

int quit_error(int report, int answer, int lines, int last_length, std::int32_t* position,
               CMPTEXT* msgtext) {
  std::int32_t pos = answer;
  int result = kCheckErrors;
  if (answer == kCmpEnded) {
    pos = lines;
    result = 0;
  } else if (answer == kCmpIncomplete) {
    pos = lines * 256 + last_length;
    tell(report, msgtext, 3161, 0, false);
    result = 1;
  } else if (answer == 0) {
    pos = lines;
    tell(report, msgtext, 3011, 0, false);
    tell(report, msgtext, 3033, 0, false);
  }
  if (position) *position = pos;
  return result;
}

int cmpeper(FMCOM* fm, CMPESESS* session, XNEBUF* text, const CMPTEXT*, int report,
            std::int32_t* position, CMPTEXT* msgtext, CMPTEXT* errtext) {
  if (cmpepi(fm, 0, 2, session, nullptr) != 0) return kCheckCompiler;
  cmpe::clear(msgtext);
  cmpe::clear(errtext);
  xneseek(text, kXneTop);
  LineBuffer buffer(kCmpeTextCapacity + 2);
  if (!buffer.data) {
    tell(report, msgtext, 3158, 0, false);
    return kCheckNoMemory;
  }
  auto next = [&](std::string& line) {
    int len = 0;
    if (xneread(text, buffer.data, static_cast<int>(buffer.size), &len) != 0) return false;
    line.assign(buffer.data, strnlen(buffer.data, buffer.size));
    return true;
  };
  return check_lines(session, next, report, position, msgtext, errtext);
}

int cmpepcl(FMCOM* fm, XLHANDLE* catalog, CMPESTATE* state, const CMPTEXT*, int report,
            int save) {
  XLMEMBER* member = nullptr;
  int rc = xlmopen(catalog, state->cmpent.text, state->cmpent.length, kSourceType, kXlInput,
                   nullptr, &member);
  long record = 0;
  if (rc != 0) xprrlog(rc);
  if (rc == 0 && (xlminfo(member, kXlmRecordLength, &record, nullptr, 0) != 0 || record <= 0)) {
    (void)xlmclos(member, 0);  // only read: nothing to keep
    rc = 1;
  }
  if (rc != 0) {
    cmpe::append(&state->msgtext, 3107, static_cast<int>(state->cmpent.length),
                 state->cmpent.text, kSourceType);
    return kCheckUnreadable;
  }
  LineBuffer buffer(static_cast<std::size_t>(record) + 1);
  if (!buffer.data) {
    tell(report, &state->msgtext, 3158, 0, false);
    (void)xlmclos(member, 0);  // only read: nothing to keep
    return kCheckNoMemory;
  }
  CMPESESS session = session_of(fm, state);
  if (cmpepi(fm, 1, 1, &session, nullptr) != 0) {
    (void)xlmclos(member, 0);  // only read: nothing to keep
    return kCheckCompiler;
  }
  cmpe::clear(&state->msgtext);
  cmpe::clear(&state->errtext);
  auto next = [&](std::string& line) {
    int len = 0;
    if (xlmgetl(member, buffer.data, static_cast<int>(buffer.size), &len) != 0) return false;
    line.assign(buffer.data, static_cast<std::size_t>(std::clamp<int>(len, 0, buffer.size - 1)));
    return true;
  };
  int result =
      check_lines(&session, next, report, &state->errpos, &state->msgtext, &state->errtext);
  place_error(&session, result, state);
  if ((result == 0 || result == 1) && save) {
    int stored = store(&session, state);
    if (stored != 0) result = stored;
  }
  if (cmpept(&session, &state->msgtext) != 0) result = kCheckCompiler;
  (void)xlmclos(member, 0);  // only read: nothing to keep
  return result;
}

int cmpepcb(FMCOM* fm, CMPESTATE* state, const CMPTEXT*, int report, int save) {
  CMPESESS session = session_of(fm, state);
  if (cmpepi(fm, 1, 1, &session, nullptr) != 0) return kCheckCompiler;
  cmpe::clear(&state->msgtext);
  cmpe::clear(&state->errtext);
  int rc = cmpprsc(&session.session, state->srcmem.fullname, -1, 0,
                   report ? nullptr : &state->msgtext, &state->errtext);
  // A syntax error is the check's finding, a text that cannot be read its own result; only
  // what remains is a failure of the compiler.
  int result = 0;
  if (rc > 0) {
    state->errpos = rc;
    result = kCheckErrors;
  } else if (rc == -3) {
    cmpe::append(&state->msgtext, 3107, static_cast<int>(state->cmpent.length),
                 state->cmpent.text, kSourceType);
    result = kCheckUnreadable;
  } else if (rc != 0) {
    result = kCheckCompiler;
  }
  if (result == 0 && save) result = store(&session, state);
  if (cmpept(&session, &state->msgtext) != 0) result = kCheckCompiler;
  return result;
}

void cmpeplp(int result, CMPESTATE* state, char* message) {
  const int elen = state->cmpent.length;
  const char* ent = state->cmpent.text;
  constexpr int kRoom = kFmMessageLength + 1;
  if (result == 0 || result == 1) {
    if (result == 1 && state->msgtext.length > 0)
      xpslog("%*s", static_cast<int>(state->msgtext.length), state->msgtext.text);
    xpmlog(kCmpeSet, 3174, elen, ent, kSourceType, static_cast<int>(state->errpos));
    if (message) cmpe::format(message, kRoom, kCmpeSet, 3149, elen, ent, kSourceType);
  } else if (result == kCheckErrors) {
    if (state->errline > 0)
      xpmlog(kCmpeSet, 3178, static_cast<int>(state->errline), static_cast<int>(state->errcol));
    else if (state->errpos > 0)
      xpmlog(kCmpeSet, 3176, static_cast<int>(state->errpos));
    else
      xpmlog(kCmpeSet, 3152);
    if (state->errtext.length > 0)
      xpslog("%*s", static_cast<int>(state->errtext.length), state->errtext.text);
    if (state->msgtext.length > 0)
      xpslog("%*s", static_cast<int>(state->msgtext.length), state->msgtext.text);
    xpmlog(kCmpeSet, 3177, elen, ent, kSourceType);
    if (!message) return;
    if (state->errline > 0)
      cmpe::format(message, kRoom, kCmpeSet, 3156, static_cast<int>(state->errline),
                   static_cast<int>(state->errcol), elen, ent, kSourceType);
    else if (state->errpos > 0)
      cmpe::format(message, kRoom, kCmpeSet, 3153, static_cast<int>(state->errpos), elen, ent,
                   kSourceType);
    else
      cmpe::format(message, kRoom, kCmpeSet, 3155, elen, ent, kSourceType);
  } else if (result == kCheckCompiler) {
    xpmlog(kCmpeSet, 3172, elen, ent, kSourceType);
    if (message) cmpe::format(message, kRoom, kCmpeSet, 3173, elen, ent, kSourceType);
  }
}

int syntax(FMCOM* fm, XUWINDOW* window, XNEBUF* text, int, CMPESTATE* state, CMPESESS* session,
           int report) {
  const int elen = state->cmpent.length;
  const char* ent = state->cmpent.text;
  if (xnelnbk(text) == 0) {
    cmpe::clear(&state->msgtext);
    cmpe::append(&state->msgtext, 3129, elen, ent, kSourceType);
    cmpedl2(fm, window, &state->msgtext, 'E', 1, 100);
    if (fm) {
      std::memset(fm->message, ' ', kFmMessageLength);
      fm->message[kFmMessageLength] = 0;
      int n = std::min<int>(state->msgtext.length, kFmMessageLength);
      std::memcpy(fm->message, state->msgtext.text, n);
      fm->message[n] = 0;
    }
    return kCheckEmpty;
  }
  if (report) xpmlog(kCmpeSet, 3131, elen, ent, kSourceType);
  int result = cmpeper(fm, session, text, nullptr, report, &state->errpos, &state->msgtext,
                       &state->errtext);
  place_error(session, result, state);
  if (result == 0 || result == 1) {
    state->textdirty = false;
    state->unsaved = true;
    xnemodf(text, kXneReset);
  } else {
    state->textdirty = true;
  }
  if (!report) return result;
  if (result == kCheckErrors) {
    // The box names the place and keeps what the check said about it.
    std::string details = cmpe::text_of(&state->msgtext);
    cmpe::clear(&state->msgtext);
    if (state->errline > 0)
      cmpe::append(&state->msgtext, 3604, static_cast<int>(state->errline),
                   static_cast<int>(state->errcol));
    else if (state->errpos > 0)
      cmpe::append(&state->msgtext, 3601, static_cast<int>(state->errpos));
    else
      cmpe::append(&state->msgtext, 3603);
    // The compiler's own text of the error (what the log holds too), then what the check
    // added to it.
    std::string reason = cmpe::text_of(&state->errtext);
    if (!reason.empty()) cmpe::append_text(&state->msgtext, reason);
    if (!details.empty() && details != reason) cmpe::append_text(&state->msgtext, details);
    cmpedl2(fm, window, &state->msgtext, 'E', 1, 100);
    // The log says the place and the compiler's text once: what the check added is logged
    // after them, the box's own lines are not.
    cmpe::clear(&state->msgtext);
    if (!details.empty() && details != reason) cmpe::append_text(&state->msgtext, details);
  }
  cmpeplp(result, state, fm ? fm->message : nullptr);
  return result;
}

int znamcre(const char* library, const char* catalog, int catalog_len, const char* entry,
            int entry_len, const char* type, int size, char* target) {
  std::string parts[4] = {cmpe::trimmed(library, 8), cmpe::trimmed(catalog, catalog_len),
                          cmpe::trimmed(entry, entry_len), cmpe::trimmed(type, 8)};
  std::string full;
  for (const std::string& p : parts) {
    if (p.empty()) continue;
    if (!full.empty()) full += '.';
    full += p;
  }
  if (static_cast<int>(full.size()) > size) return -1;
  std::memcpy(target, full.data(), full.size());
  if (static_cast<int>(full.size()) < size) target[full.size()] = 0;
  return static_cast<int>(full.size());
}

}  // namespace qor
