// The action editor's check of an action's text with the engine's method parser: the start and
// end of the method parse (actepi, actept; a run context of its own when the launcher gave
// none), the check line by line with its header and end (acteper, line_error, quit_error), the
// check as the editor runs it (syntax) and its report to the log (acteplp).
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/run_context_startup.h"
#include "envstore/method_lists.h"
#include "frontend/editors/action_edit.h"
#include "host/frame_manager.h"
#include "host/lists.h"
#include "host/log.h"
#include "host/module.h"
#include "host/screen.h"
#include "records/rskcmp.h"
#include "records/routine_vectors.h"

namespace qor {
namespace {

constexpr const char* kEndMethod = "endmethod;";
constexpr int kEndMethodLength = 10;
constexpr int kReadRoom = 8192;

// Whether the line is an ENDMETHOD statement (first word, in any case, then blank or ';').
bool ends_method(const char* line) {
  while (*line == ' ') ++line;
  constexpr std::size_t n = 9;
  return strncasecmp(line, "ENDMETHOD", n) == 0 && (line[n] == 0 || line[n] == ' ' || line[n] == ';');
}

// One line to the parser. The engine's parser takes an ENDMETHOD line like any statement: the
// method ends there, so its end is checked at once and answered as the end of the method
// (-2, or the answer of the failed check); from then on every line is answered as the end.
int feed(ACTEPARSE* p, const char* line, char kind, int mode) {
  if (p->feed) return p->feed(&p->parse, line, kind, mode);
  if (p->ended) return kParseEnded;
  int rc = rskptrn(&p->parse, line, kind, mode);
  if (rc == 0 && ends_method(line)) rc = rskptrn(&p->parse, kMethodEndMarker, kind, mode);
  if (rc == kParseEnded) p->ended = 1;
  return rc;
}

int info(ACTEPARSE* p, int which) {
  if (p->info) return p->info(&p->parse, which);
  return p->parse.compiler ? cmpinf2(&p->parse.compiler->session, which) : 0;
}

void clear(CMPTEXT* t) {
  if (t) t->length = 0;
}

// Appends a text to a message buffer ("%n" between two), as far as it has room.
void append_text(CMPTEXT* into, const std::string& text) {
  if (!into || !into->text || text.empty()) return;
  std::string add = into->length > 0 ? "%n" + text : text;
  int n = std::min<int>(static_cast<int>(add.size()), into->capacity - into->length);
  if (n <= 0) return;
  std::memcpy(into->text + into->length, add.data(), static_cast<std::size_t>(n));
  into->length = static_cast<std::uint16_t>(into->length + n);
}

// Adds what the parser captured for the last statement to the editor's buffers, which keep
// every message of the check (the parser's own buffers hold one statement's).
void collect(ACTEPARSE* p, ACTESTATE* state) {
  RSKCMP* block = p->parse.compiler;
  if (!block) return;
  auto add = [](CMPTEXT* into, CMPTEXT& from) {
    if (!into || !into->text || from.length == 0 || !from.text) return;
    std::string text(from.text, std::min<int>(from.length, from.capacity));
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    if (text.empty()) return;
    if (into->length >= into->capacity) return;
    append_text(into, text);
    from.length = 0;
  };
  add(state->msgbuf, block->messages);
  add(state->msgbuf2, block->errors);
}

// The text of a buffer, at most its capacity - 1 characters.
std::string text_of(const CMPTEXT* t) {
  if (!t || !t->text || t->length == 0) return {};
  return std::string(t->text, std::min<int>(t->length, std::max(t->capacity - 1, 0)));
}

}  // namespace

int actepi(int start, ACTEPARSE* parse, RSKCON* con, CMPTEXT* msgbuf) {
  auto internal = [&](int number) {
    acte::append(msgbuf, number);
    if (msgbuf) xebug("QOREDIT:%*s", static_cast<int>(msgbuf->length), msgbuf->text);
    return kActeNoParse;
  };
  if (start) {
    if (wiinstl(kEngineKey, "QORENGIN", 1) != 0) return internal(7938);
    if (!con) {
      int exit_code = 0;
      RSKCON* made = nullptr;
      if (start_run_context(&made, 0, nullptr, nullptr, &exit_code) != 0 || !made) {
        if (made) rskterm(made);
        acte::append(msgbuf, 7947);
        return kActeNoParse;
      }
      parse->own = made;
      con = made;
    }
    parse->parse.con = con;
  }
  if (!parse->parse.con || rskitrn(&parse->parse) != 0) return internal(7939);
  return 0;
}

int actept(ACTEPARSE* parse) {
  rskctrn(&parse->parse);
  if (parse->own) {
    // The run context made for the check ends with the editor run (AUTOSAVE and audit too).
    rskterm(parse->own);
    parse->own = nullptr;
    parse->parse = RSKPARSE{};
  }
  return 0;
}

int line_error(ACTESTATE* state, int answer, int line) {
  if (answer == 0 || answer == kCmpIncomplete) return 0;
  if (answer == kParseEnded) {
    state->endedline = line;
    acte::append(state->msgbuf, 7943, line);
    return 1;
  }
  if (answer > 0) {
    state->errpos = answer;
  } else if (answer != kParseCheckFailed) {
    state->errpos = -1;
  }
  return kActeParseError;
}

int quit_error(ACTESTATE* state, int answer, int lines, int result) {
  // The method ended cleanly: the position of an earlier failed check is kept.
  if (answer == kParseEnded) return result;
  if (answer == kCmpIncomplete) {
    state->errpos = lines * 256 + kEndMethodLength;
    acte::append(state->msgbuf, 7944);
    return 1;
  }
  if (answer == 0) {
    state->errpos = lines;
    acte::append(state->msgbuf, 7945);
    acte::append(state->msgbuf, 7946);
  } else if (answer > 0) {
    state->errpos = answer;
  }
  return kActeParseError;
}

namespace {

constexpr std::int32_t kUnsetPosition = -2147483647;

struct TextEnd {
  int lines = 0;
  int last = 0;
};

// The check of the text's lines between the header and the end; the lines fed and the length of
// the last into *end.
int check_text(ACTEPARSE* parse, XNEBUF* text, ACTESTATE* state, char kind, int mode,
               long count, TextEnd* end) {
  std::string header = acte::header_line(state);
  feed(parse, header.c_str(), kind, mode);
  collect(parse, state);
  // The header is the check's own line: the messages count the text's lines from 1.
  if (!parse->feed && parse->parse.compiler)
    cmpopt2(&parse->parse.compiler->session, kCmpOptionLineBase, 1);
  xneseek(text, kXneTop);
  std::vector<char> buf(kReadRoom);
  int result = 0, lines = 0, last = 0, answer = 0;
  for (long i = 1; i <= count; ++i) {
    int len = 0;
    if (xneread(text, buf.data(), kReadRoom, &len) != 0) break;
    len = std::clamp(len, 0, kReadRoom - 1);
    while (len > 0 && buf[len - 1] == ' ') --len;
    buf[len] = 0;
    ++lines;
    last = len;
    answer = feed(parse, buf.data(), kind, mode);
    collect(parse, state);
    result = line_error(state, answer, lines);
    if (result != 0) break;
  }
  if (lines == 0) return kActeEmpty;
  end->lines = lines;
  end->last = last;
  if ((result == 0 || result == 1) && answer == kCmpIncomplete) {
    acte::append(state->msgbuf, 7944);
    state->errpos = lines * 256 + last;
    result = kActeEndsInside;
  }
  if (result == 0 || result == 1) {
    int r = feed(parse, kEndMethod, kind, mode);
    collect(parse, state);
    if (r == 0) {
      r = feed(parse, kMethodEndMarker, kind, mode);
      collect(parse, state);
    }
    result = quit_error(state, r, lines, result);
  }
  if (result == 0 || result == 1) {
    if (info(parse, 115) <= 0) {
      acte::append(state->msgbuf, 7948);
      result = kActeParseError;
    } else if (int units = info(parse, 102); units > 0) {
      acte::append(state->msgbuf, 7949, units);
      result = kActeParseError;
    }
  }
  return result;
}

}  // namespace

int acteper(ACTEPARSE* parse, XNEBUF* text, ACTESTATE* state, int interactive) {
  if (actepi(0, parse, parse->parse.con, state->msgbuf) != 0) return kActeNoParse;
  parse->ended = 0;
  state->endedline = 0;
  clear(state->msgbuf);
  clear(state->msgbuf2);
  if (RSKCMP* block = parse->parse.compiler) {
    block->messages.length = 0;
    block->errors.length = 0;
  }
  char kind = state->kind.length > 0 ? static_cast<char>(state->kind.text[0] & ~0x20) : ' ';
  int mode = interactive & 1;
  long count = xnelnbk(text);
  if (count <= 0) return kActeEmpty;
  // errpos is kept from an earlier check unless this one sets it; then its line and column
  // are found as well.
  const std::int32_t kept = state->errpos;
  state->errpos = kUnsetPosition;
  TextEnd end;
  int result = check_text(parse, text, state, kind, mode, count, &end);
  // A text that parses is compiled as a run compiles it: a call of a function that no library
  // of the environment holds is an error of the check too, at its line and column.
  if (result == 0 && !parse->feed && parse->ended) {
    char message[512];
    if (rskptrnk(&parse->parse, message, sizeof message) != 0) {
      append_text(state->msgbuf, message);
      state->errpos = std::max(info(parse, 119), 1);
      result = kActeParseError;
    }
  }
  if (state->errpos == kUnsetPosition) {
    state->errpos = kept;
  } else if (state->errpos <= 0) {
    state->errline = state->errcol = 0;
  } else {
    // A statement's error as the session places it (the header line not counted); an error
    // at the end of the text after the last character.
    int line = info(parse, 118), column = info(parse, 119);
    bool placed = line >= 1 && column > 0;
    state->errline = placed ? std::min(line, end.lines) : end.lines;
    state->errcol = placed ? column : end.last + 1;
  }
  return result;
}

void acteplp(int result, ACTESTATE* state, char* message) {
  if (state->errpos > 0) {
    xpmlog(kActeSet, 7931, static_cast<int>(state->errpos));
  } else {
    xpmlog(kActeSet, 7932);
  }
  if (result == kActeEndsInside) {
    for (const CMPTEXT* t : {state->msgbuf2, state->msgbuf})
      if (std::string s = text_of(t); !s.empty()) xpslog("%*s", static_cast<int>(s.size()), s.data());
  }
  xpmlog(kActeSet, 7933);
  if (!message) return;
  std::memset(message, ' ', kFmMessageLength);
  message[kFmMessageLength] = 0;
  int nl = std::clamp<int>(state->actname.length, 0, kActeNameMax);
  std::string first = text_of(state->msgbuf);
  first = first.substr(0, first.find("%n"));
  if (state->errpos > 0 && state->errline > 0) {
    acte::format(message, kFmMessageLength + 1, 7998, static_cast<int>(state->errline),
                 static_cast<int>(state->errcol), nl, state->actname.text);
  } else if (state->errpos > 0) {
    acte::format(message, kFmMessageLength + 1, 7934, static_cast<int>(state->errpos), nl,
                 state->actname.text);
  } else if (!first.empty()) {
    // No place: what the check found is the message.
    std::memcpy(message, first.data(), std::min<std::size_t>(first.size(), kFmMessageLength));
  } else {
    acte::format(message, kFmMessageLength + 1, 7935, nl, state->actname.text);
  }
}

int syntax(FMCOM* fm, XUWINDOW* window, XNEBUF* text, ACTESTATE* state, ACTEPARSE* parse,
           int interactive) {
  if (xnelnbk(text) <= 0) {
    clear(state->msgbuf);
    acte::append(state->msgbuf, 7914);
    if (interactive) actedl2(fm, window, state->msgbuf, 'E', 7950, 7960);
    if (fm) {
      std::memset(fm->message, ' ', kFmMessageLength);
      fm->message[kFmMessageLength] = 0;
      std::string s = text_of(state->msgbuf);
      std::memcpy(fm->message, s.data(), std::min<std::size_t>(s.size(), kFmMessageLength));
    }
    return kActeEmpty;
  }
  int nl = std::clamp<int>(state->actname.length, 0, kActeNameMax);
  if (interactive) xpmlog(kActeSet, 7913, nl, state->actname.text);
  int result = acteper(parse, text, state, interactive);
  if (result == 0 || result == 1) {
    state->needcheck = 0;
    state->changed = 1;
    xnemodf(text, kXneReset);
  } else {
    state->needcheck = 1;
  }
  if (interactive && (result == kActeParseError || result == kActeEndsInside)) {
    acteplp(result, state, fm ? fm->message : nullptr);
    // The box names the place and keeps what the check found.
    std::string details = text_of(state->msgbuf);
    clear(state->msgbuf);
    if (state->errpos > 0 && state->errline > 0) {
      acte::append(state->msgbuf, 7999, static_cast<int>(state->errline),
                   static_cast<int>(state->errcol));
    } else if (state->errpos > 0) {
      acte::append(state->msgbuf, 7973, static_cast<int>(state->errpos));
    } else {
      acte::append(state->msgbuf, 7974);
    }
    append_text(state->msgbuf, details);
    actedl2(fm, window, state->msgbuf, 'E', 7950, 7960);
  } else if (interactive && result == 1 && state->msgbuf->length > 0) {
    // Clean, but not all of it was checked (an ENDMETHOD before the last line): said in the
    // message line and the log.
    std::string first = text_of(state->msgbuf);
    first = first.substr(0, first.find("%n"));
    // An ENDMETHOD before the last line is what the person must know first, before any
    // warning of the parser.
    if (state->endedline > 0) {
      char said[kFmMessageLength + 1];
      int n = acte::format(said, sizeof said, 7943, static_cast<int>(state->endedline));
      first.assign(said, static_cast<std::size_t>(std::max(n, 0)));
    }
    if (fm) {
      std::memset(fm->message, ' ', kFmMessageLength);
      fm->message[kFmMessageLength] = 0;
      std::memcpy(fm->message, first.data(), std::min<std::size_t>(first.size(), kFmMessageLength));
    }
    xpslog("%*s", static_cast<int>(first.size()), first.data());
  } else if (interactive && result == 0) {
    // A clean check says so: the message line never keeps what an earlier command said.
    acte::to_line(fm, 7933);
  }
  if (interactive) clear(state->msgbuf);
  // The variables the text refers to, as the engine lists them for a method.
  RSKTRN method{};
  method.parse = parse->parse;
  // Without its variables the check lists no references.
  (void)rsstrna(&method, state->pool, "syntax", state->refvars);
  return 0;
}

}  // namespace qor
