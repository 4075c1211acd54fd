// The host's global control block (translation tables, thread-kernel handle, parse block)
// and process-information block, made once per process; and the host text services that
// read the translation tables.
#include <unistd.h>

#include <cctype>
#include <cstring>

#include "host/module.h"
#include "host/text.h"
#include "host/threads.h"

namespace qor {
namespace {

QORGCB make_global_block() {
  QORGCB g{};
  for (int c = 0; c < 256; ++c) {
    auto b = static_cast<unsigned char>(c);
    unsigned char up = (b >= 'a' && b <= 'z') ? b - 'a' + 'A' : b;
    unsigned char lo = (b >= 'A' && b <= 'Z') ? b - 'A' + 'a' : b;
    g.upcase[c] = up;
    g.xlate[0][c] = b;
    g.xlate[1][c] = lo;
    g.xlate[2][c] = up;
    g.xlate[3][c] = (b < 0x20 || b == 0x7F) ? ' ' : b;
    g.xlate[4][c] = b;
  }
  g.qx_handle = qxkernel();
  return g;
}

}  // namespace

QORGCB* higlobal() {
  static QORGCB g = make_global_block();
  return &g;
}

QORHSTAT* histatus() {
  static QORHSTAT status{};
  return &status;
}

QORPIDB* hipidb() {
  static QORPIDB p{static_cast<long>(::getpid()), nullptr};
  return &p;
}

void wzstrup(char* text, int length) {
  if (!text) return;
  if (length < 0) length = static_cast<int>(std::strlen(text));
  const unsigned char* t = higlobal()->xlate[2];
  for (int i = 0; i < length; ++i) text[i] = static_cast<char>(t[static_cast<unsigned char>(text[i])]);
}

void wzstrlo(char* text, int length) {
  if (!text) return;
  if (length < 0) length = static_cast<int>(std::strlen(text));
  const unsigned char* t = higlobal()->xlate[1];
  for (int i = 0; i < length; ++i) text[i] = static_cast<char>(t[static_cast<unsigned char>(text[i])]);
}

// This host has no double-byte mode; the helpers treat every byte as a character of its own.
int wzsxcmn(const char* a, int la, const char* b, int lb, int) {
  const unsigned char* up = higlobal()->upcase;
  if (!a) la = 0;
  if (!b) lb = 0;
  int n = la > lb ? la : lb;
  for (int i = 0; i < n; ++i) {
    int ca = up[i < la ? static_cast<unsigned char>(a[i]) : ' '];
    int cb = up[i < lb ? static_cast<unsigned char>(b[i]) : ' '];
    if (ca != cb) return ca > cb ? i + 1 : -(i + 1);
  }
  return 0;
}

int wzsxoff(const char*, int, int) { return 1; }

}  // namespace qor
