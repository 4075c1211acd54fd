// The submission area of a run context and the submission of generated QOR code: long lines
// are broken at blanks (never inside a quoted string or a comment), the text is echoed when
// asked, host options are saved and set for the run and restored after it, and the text runs
// through the host's code submission service.
#include "records/code_submission.h"

#include <string>

#include "records/rskcmp.h"
#include "engine/rskcon.h"
#include "host/log.h"
#include "host/options.h"
#include "host/pool.h"
#include "host/submit.h"

namespace qor {
namespace {

constexpr int kEngineSet = 598;
constexpr int kUnavailable = static_cast<int>(0x8012b802u);  // host: submission unavailable
constexpr int kOptionStep = 5;

// Makes the save array hold count options; false after a message when memory is short.
bool realloc_opts(SubmissionArea* area, int count) {
  if (count <= area->save_capacity) return true;
  if (area->saved) xmtaskf(area->saved, sizeof(SavedOption) * area->save_capacity);
  area->saved = nullptr;
  int capacity = area->save_capacity;
  while (capacity < count) capacity += kOptionStep;
  area->saved = static_cast<SavedOption*>(xmtaska(sizeof(SavedOption) * capacity, kPoolCleared));
  area->save_capacity = area->saved ? capacity : 0;
  if (!area->saved)
    xpmlog(kEngineSet, 2797, static_cast<long>(sizeof(SavedOption) * capacity),
           "system options array");
  return area->saved != nullptr;
}

// Saves a character option's text behind the texts saved before and sets the new one. A text
// that no longer fits into the save room is reported and the option is left as it is.
void modify_text_option(SubmissionArea* area, const SubmitOption& o, int* used,
                        SavedOption* saved) {
  saved->text = nullptr;
  long length = xoptclen(o.name);
  if (length < 0) {
    xpmlog(kEngineSet, 8119, o.name);
  } else if (length + 1 > kSubmitSaveRoom - *used) {
    xpmlog(kEngineSet, 8123, o.name, kSubmitSaveRoom);
    return;
  } else if (xoptcgt(o.name, area->save_text + *used, kSubmitSaveRoom - *used) != 0) {
    xpmlog(kEngineSet, 8119, o.name);
  } else {
    saved->text = area->save_text + *used;
    *used += static_cast<int>(length) + 1;
  }
  if (xoptcst(o.name, o.text ? o.text : "") != 0) {
    xpmlog(kEngineSet, 8120, o.name);
    saved->text = nullptr;
  }
}

// Saves the current value of every option and sets the new one; false when nothing could be
// changed.
bool modify_sysopts(SubmissionArea* area, int count, const SubmitOption* options) {
  area->save_text[0] = 0;
  if (!realloc_opts(area, count)) return false;
  int used = 0;
  for (int i = 0; i < count; ++i) {
    const SubmitOption& o = options[i];
    SavedOption& saved = area->saved[i];
    saved = SavedOption{-1, nullptr};
    if (o.type == kOptionBoolean || o.type == kOptionInteger) {
      int flag = 0;
      long number = 0;
      int got = o.type == kOptionBoolean ? xoptbgt(o.name, &flag) : xoptigt(o.name, &number);
      if (got != 0) xpmlog(kEngineSet, 8119, o.name);
      saved.value = got != 0 ? -1 : (o.type == kOptionBoolean ? flag : number);
      int set = o.type == kOptionBoolean ? xoptbst(o.name, o.value != 0 ? 1 : 0)
                                         : xoptist(o.name, o.value);
      if (set != 0) {
        xpmlog(kEngineSet, 8120, o.name);
        saved.value = -1;
      }
    } else if (o.type == kOptionCharacter) {
      modify_text_option(area, o, &used, &saved);
    } else {
      xpmlog(kEngineSet, 8118, o.name);
    }
  }
  return true;
}

// Puts back every option's saved value.
void reset_sysopts(SubmissionArea* area, int count, const SubmitOption* options) {
  for (int i = 0; i < count; ++i) {
    const SubmitOption& o = options[i];
    const SavedOption& saved = area->saved[i];
    int rc = 0;
    if (o.type == kOptionBoolean && saved.value != -1)
      rc = xoptbst(o.name, static_cast<int>(saved.value));
    else if (o.type == kOptionInteger && saved.value != -1)
      rc = xoptist(o.name, saved.value);
    else if (o.type == kOptionCharacter && saved.text)
      rc = xoptcst(o.name, saved.text);
    else if (o.type > kOptionCharacter)
      xpmlog(kEngineSet, 8121, o.name);
    if (rc != 0) xpmlog(kEngineSet, 8122, o.name);
  }
}

}  // namespace

void prepare_qorcode(char* text, long length) {
  enum { kCode, kQuoted, kComment } state = kCode;
  char quote = 0;
  long line_start = 0, candidate = -1, comment_start = 0;
  for (long i = 0; i < length; ++i) {
    char c = text[i];
    if (c == '\n') {
      line_start = i + 1;
      candidate = -1;
      continue;
    }
    if (state == kCode) {
      if (c == ' ') {
        candidate = i;
      } else if (c == '\'' || c == '"') {
        state = kQuoted;
        quote = c;
      } else if (c == '/' && i + 1 < length && text[i + 1] == '*') {
        state = kComment;
        comment_start = i;
      }
    } else if (state == kQuoted) {
      if (c == quote) state = kCode;
    } else if (c == '/' && text[i - 1] == '*' && i - 1 > comment_start + 1) {
      state = kCode;
    }
    // The line would grow beyond its length: break it at the last blank of code, if any.
    if (i - line_start >= kSubmitLineLength && candidate >= line_start) {
      text[candidate] = '\n';
      line_start = candidate + 1;
      candidate = -1;
    }
  }
}

SubmissionArea* zsubini(RSKCON* con) {
  auto* area = static_cast<SubmissionArea*>(xmtaska(sizeof(SubmissionArea), kPoolCleared));
  if (!area) {
    xpmlog(kEngineSet, 2797, static_cast<long>(sizeof(SubmissionArea)),
           "internal qorcode submission");
    return nullptr;
  }
  area->con = con;
  int rc = xalinit(&area->task);
  if (rc == kUnavailable) {
    area->unavailable = 1;
  } else if (rc != 0 || !area->task) {
    xpmlog(kEngineSet, 8111, rc);
    xmtaskf(area, sizeof *area);
    return nullptr;
  }
  return area;
}

RSKCON* zsubcon(SubmissionArea* area) { return area ? area->con : nullptr; }

int zsubmitz(const char* text, long length, SubmissionArea* area, int run, int count,
             const SubmitOption* options, int echo) {
  if (length == 0) return 0;
  if (!area || !text || count < 0 || (count > 0 && !options)) return 99;
  std::string code(text, length < 0 ? std::char_traits<char>::length(text) : length);
  prepare_qorcode(code.data(), static_cast<long>(code.size()));
  if (echo == -1)
    xpslog("SUBMITTING: %*s", static_cast<int>(code.size()), code.data());
  else if (echo != 0)
    xpsout("SUBMITTING: %*s", static_cast<int>(code.size()), code.data());
  bool changed = run && count > 0 && modify_sysopts(area, count, options);
  // Options set for this submission are put back on every path, also when it cannot run.
  auto restore = [&] {
    if (changed) reset_sysopts(area, count, options);
  };
  if (int rc = xalbufs(area->task, code.data(), static_cast<long>(code.size())); rc != 0) {
    xpmlog(kEngineSet, 8114, rc);
    restore();
    return rc;
  }
  if (int rc = xalstup(area->task, 0, 0, nullptr); rc != 0) {
    xpmlog(kEngineSet, 8115, rc);
    restore();
    return rc;
  }
  if (!run) {
    area->state = 1;
    return 0;
  }
  int result = xalproc(area->task);
  if (result == 0) {
    int status = 0;
    result = xalstat(area->task, &status);
    if (result == 0 && status < 0) {
      xpmlog(kEngineSet, 8116, status);
      result = status;
    }
  }
  if (result != 0) xpmlog(kEngineSet, 8117, result);
  area->state = 2;
  restore();
  return result;
}

int zsubmit(const char* text, long length, SubmissionArea* area, int run, int count,
            const SubmitOption* options) {
  RSKCON* con = zsubcon(area);
  if (con && con->compiler && con->compiler->session.program)
    cmpodse(con->compiler->session.program);
  int echo = con ? con->static_trace.submit : 0;
  return zsubmitz(text, length, area, run, count, options, echo);
}

void zsubend(SubmissionArea* area) {
  if (!area) return;
  if (!area->unavailable && area->task) xalterm(area->task);
  if (area->saved) xmtaskf(area->saved, sizeof(SavedOption) * area->save_capacity);
  xmtaskf(area, sizeof *area);
}

}  // namespace qor
