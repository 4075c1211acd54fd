// Texts of paths, dates and times; with option GENERIC on they print in a fixed form so that
// logs and listings are reproducible.
#include <cmath>
#include <cstdio>

#include "host/dates.h"
#include "host/generic.h"
#include "host/missing.h"
#include "host/options.h"

namespace qor {
namespace {

const char* const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                               "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// Hours are not wrapped at 24, so 90000 seconds gives 25:00:00; callers wanting a time of day pass
// less than 86400.
std::string clock_text(double seconds) {
  if (!std::isfinite(seconds)) return ".";
  long s = static_cast<long>(std::floor(seconds));
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02ld:%02ld:%02ld", s / 3600, (s / 60) % 60, s % 60);
  return buf;
}

std::string calendar_text(double date) {
  int m, d, y;
  // The conversion must succeed before m is used, since m - 1 indexes kMonths.
  if (is_missing(date) || zidmdyd(date, &m, &d, &y) != 0) return ".";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d%s%04d", d, kMonths[m - 1], y);
  return buf;
}

}  // namespace

bool generic_output() {
  int on = 0;
  // A failed option lookup counts as off.
  return xoptbgt("GENERIC", &on) == 0 && on;
}

std::string folder_text(std::string_view name) {
  // The WORK folder of a process is named qorwork- and six random characters.
  constexpr std::string_view kWorkPrefix = "qorwork-";
  // Only the prefix and the total length of 14 are checked; the last six characters may be
  // anything.
  if (generic_output() && name.size() == kWorkPrefix.size() + 6 &&
      name.substr(0, kWorkPrefix.size()) == kWorkPrefix)
    return "WORK";
  return std::string(name);
}

std::string path_text(std::string_view path) {
  if (!generic_output()) return std::string(path);
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  // Trailing slashes are gone by now, so "/tmp/data/" gives "<path>/data" and not an empty last
  // name.
  auto slash = path.rfind('/');
  return "<path>/" + folder_text(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string date_text(double date) { return generic_output() ? "<date>" : calendar_text(date); }

std::string time_text(double seconds) {
  // The remainder drops whole days: 90061 becomes 3661, printed 01:01:01.
  return generic_output() ? "<time>" : clock_text(std::fmod(seconds, 86400.0));
}

std::string datetime_text(double datetime) {
  if (generic_output()) return "<datetime>";
  if (!std::isfinite(datetime)) return ".";
  // Rounding down, not toward zero, keeps the clock part from going negative: -1 is day -1 at
  // 23:59:59.
  double day = std::floor(datetime / 86400.0);
  return calendar_text(day) + ":" + clock_text(datetime - day * 86400.0);
}

std::string elapsed_text(double seconds) {
  if (generic_output()) return "<elapsed>";
  char buf[64];
  if (!std::isfinite(seconds)) return ".";
  // From one minute on the form is minutes:seconds, with no hours: 3725 prints as 62:05.00.
  if (seconds < 60) std::snprintf(buf, sizeof buf, "%.2f seconds", seconds);
  else std::snprintf(buf, sizeof buf, "%ld:%05.2f", static_cast<long>(seconds / 60),
                     std::fmod(seconds, 60.0));
  return buf;
}

}  // namespace qor
