// Code submission (routine vector 31): a submission area accumulates program text; a run
// saves and sets the options asked for, runs the text through the program driver on a task of
// its own (a thread the caller waits for), restores the options and keeps the status.
#include <cstring>
#include <exception>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/log.h"
#include "host/options.h"
#include "host/submit.h"
#include "platform/kernel/exit.h"
#include "platform/program/driver.h"

namespace qor {

struct QORSUBMIT {
  struct Option {
    std::string name;
    unsigned char type;
    long number;
    std::string text;
  };
  std::string text;  // accumulated since the last run
  bool prepared = false;
  int echo = kXalEchoNone;
  std::vector<Option> options;
  bool ran = false;
  int status = 0;
};

}  // namespace qor

namespace qor::platform {
namespace {

constexpr int kSet = 31;

// The driver runs one program at a time: submissions are serialised. A submission made by
// submitted code (on a submission task) runs while its parent waits, so it does not lock.
std::mutex& run_mutex() {
  static std::mutex mu;
  return mu;
}
thread_local int submission_depth = 0;

struct SavedOption {
  bool restore = false;
  long number = 0;
  std::string text;
};

bool read_text_option(const char* name, std::string* out) {
  for (int room = 1024; room <= (1 << 20); room *= 4) {
    std::vector<char> buf(static_cast<std::size_t>(room));
    if (xoptcgt(name, buf.data(), room) != 0) return false;
    std::size_t n = std::strlen(buf.data());
    if (n + 1 < static_cast<std::size_t>(room)) {
      out->assign(buf.data(), n);
      return true;
    }
  }
  return false;  // longer than any option value can sensibly be: not restored
}

// Saves the current value of each option and sets the new one, in order.
std::vector<SavedOption> set_options(const std::vector<QORSUBMIT::Option>& options) {
  std::vector<SavedOption> saved(options.size());
  for (std::size_t i = 0; i < options.size(); ++i) {
    const auto& o = options[i];
    SavedOption& s = saved[i];
    const char* name = o.name.c_str();
    int got = 1, set = 1;
    if (o.type == kXalBoolean) {
      int v = 0;
      got = xoptbgt(name, &v);
      s.number = v;
      if (got == 0) set = xoptbst(name, static_cast<int>(o.number != 0));
    } else if (o.type == kXalInteger) {
      got = xoptigt(name, &s.number);
      if (got == 0) set = xoptist(name, o.number);
    } else {
      got = read_text_option(name, &s.text) ? 0 : 1;
      if (got == 0) set = xoptcst(name, o.text.c_str());
    }
    if (got != 0)
      xpmlog(kSet, 3, name);
    else if (set != 0)
      xpmlog(kSet, 4, name);
    s.restore = got == 0 && set == 0;
  }
  return saved;
}

// Puts the saved values back in reverse order, so that an option named twice ends with the
// value it had before the run.
void restore_options(const std::vector<QORSUBMIT::Option>& options,
                     const std::vector<SavedOption>& saved) {
  for (std::size_t i = options.size(); i-- > 0;) {
    if (!saved[i].restore) continue;
    const char* name = options[i].name.c_str();
    int rc = options[i].type == kXalBoolean   ? xoptbst(name, static_cast<int>(saved[i].number))
             : options[i].type == kXalInteger ? xoptist(name, saved[i].number)
                                              : xoptcst(name, saved[i].text.c_str());
    if (rc != 0) xpmlog(kSet, 5, name);
  }
}

void echo_text(const std::string& text, int mode) {
  if (mode == kXalEchoNone) return;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (mode == kXalEchoLog)
      xpslog("%s", line.c_str());
    else
      xpsout("%s", line.c_str());
  }
}

// Runs the text through the driver on a task of its own; returns the driver's result.
int run_as_task(const std::string& text, bool* started) {
  int rc = 1;
  int depth = submission_depth + 1;
  auto body = [&] {
    submission_depth = depth;
    try {
      rc = run_guarded([&] { return run_program_text(text); });
    } catch (const std::exception& e) {
      xpmlog(kSet, 8, e.what());
      rc = 1;
    } catch (...) {
      xpmlog(kSet, 8, "unknown exception");
      rc = 1;
    }
  };
  try {
    std::thread task(body);
    task.join();
    *started = true;
  } catch (const std::exception& e) {
    xpmlog(kSet, 6, e.what());
    *started = false;
  }
  return rc;
}

}  // namespace

bool running_submitted_code() { return submission_depth > 0; }

}  // namespace qor::platform

namespace qor {

using platform::kSet;

int xalinit(QORSUBMIT** area) {
  if (!area) return 99;
  *area = new (std::nothrow) QORSUBMIT;
  return *area ? 0 : 1;
}

int xalbufs(QORSUBMIT* area, const char* text, long length) {
  if (!area || (!text && length != 0) || length < -1) {
    xpmlog(kSet, 9, length);
    return 99;
  }
  if (length == -1) length = static_cast<long>(std::strlen(text));
  area->text.append(text ? text : "", static_cast<std::size_t>(length));
  area->prepared = false;  // new text must be prepared again
  return 0;
}

int xalstup(QORSUBMIT* area, int echo, int count, const XALOPTION* options) {
  if (!area || count < 0 || (count > 0 && !options)) return 99;
  std::vector<QORSUBMIT::Option> copied;
  for (int i = 0; i < count; ++i) {
    const XALOPTION& o = options[i];
    if (!o.name || !*o.name) {
      xpmlog(kSet, 10, i + 1);
      return 99;
    }
    if (o.type != kXalBoolean && o.type != kXalInteger && o.type != kXalCharacter) {
      xpmlog(kSet, 2, o.name, static_cast<int>(o.type));
      return 99;
    }
    copied.push_back({o.name, o.type, o.number, o.text ? o.text : ""});
  }
  area->options = std::move(copied);
  area->echo = echo;
  area->prepared = true;
  return 0;
}

int xalproc(QORSUBMIT* area) {
  if (!area) return 99;
  if (!area->prepared) {
    xpmlog(kSet, 1);
    return 1;
  }
  std::unique_lock<std::mutex> lock(platform::run_mutex(), std::defer_lock);
  if (platform::submission_depth == 0) lock.lock();
  std::string text = std::move(area->text);
  area->text.clear();
  area->prepared = false;
  auto saved = platform::set_options(area->options);
  platform::echo_text(text, area->echo);
  bool started = false;
  int rc = platform::run_as_task(text, &started);
  platform::restore_options(area->options, saved);
  if (!started) {
    area->text = std::move(text);  // kept for another attempt
    area->prepared = true;
    return 1;
  }
  area->ran = true;
  area->status = rc == 0 ? 0 : (rc > 0 ? -rc : rc);
  if (rc != 0) xpmlog(kSet, 7, rc);
  return 0;
}

int xalstat(QORSUBMIT* area, int* status) {
  if (!area || !status) return 99;
  *status = area->ran ? area->status : 0;
  return area->ran ? 0 : 1;
}

int xalterm(QORSUBMIT* area) {
  if (!area) return 99;
  delete area;
  return 0;
}

}  // namespace qor
