// The listing of a method: its name and kind, its description and its source lines as the
// host's source lister gives them between the method's labels.
#include <algorithm>
#include <cstring>

#include "compiler/method_session.h"
#include "host/log.h"

namespace qor {
namespace {

constexpr int kCompileSet = 672;
constexpr int kEngineSet = 598;

int kind_message(char kind) {
  switch (kind) {
    case 'I':
      return 6751;
    case 'P':
      return 6752;
    case 'T':
      return 6753;
    case 'J':
      return 6754;
    case 'V':
      return 6757;
    case 'R':
      return 6758;
    default:
      return 6750;
  }
}

CMPTEXT counted(const char* text) {
  auto n = static_cast<std::uint16_t>(std::strlen(text));
  return CMPTEXT{n, n, const_cast<char*>(text)};
}

}  // namespace

void list_method(CMPSESS* context, MethodRecord* m) { list_method(context, m, nullptr, nullptr); }

// Each line goes to the listing (no row routine) or, formatted from its message, to the row
// routine.
void list_method(CMPSESS* context, MethodRecord* m, MethodListingRow row, void* user) {
  if (!context || !m) return;
  auto put = [&](int number, auto... args) {
    if (!row) {
      xpmout(kCompileSet, number, args...);
      return;
    }
    char format[256], line[1024];
    if (wkread(kCompileSet, number, format, sizeof format) < 0) return;
    int n = xpsstr(line, sizeof line, format, args...);
    row(user, line, std::clamp(n, 0, static_cast<int>(sizeof line) - 1));
  };
  char kind[64];
  if (wkread(kEngineSet, kind_message(m->kind), kind, sizeof kind) < 0) kind[0] = 0;
  put(1012, m->name_length, m->name, kind);
  put(1013, m->description_length, m->description);
  CMPTEXT start = counted(m->start_label), end = counted(m->end_label);
  CMPTEXT* lines = nullptr;
  int count = 0;
  if (cmplsrc(context->program, &start, &end, &lines, &count) != 0) return;
  for (int i = 0; i < count; ++i) put(1015, i + 1, static_cast<int>(lines[i].length), lines[i].text);
}

}  // namespace qor
