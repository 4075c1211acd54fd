// Helpers of the action editor: its messages (set 598) into the message line and into the
// parser's message buffers, the header and trailer lines of a stored action, and the state's
// lists made and freed together.
#include <algorithm>
#include <cstdarg>
#include <cstring>

#include "frontend/editors/action_edit.h"
#include "frontend/editors/cmpedit_util.h"
#include "frontend/editors/edit_hold.h"
#include "host/compiler.h"
#include "host/frame_manager.h"
#include "host/lists.h"
#include "host/log.h"

namespace qor {
namespace acte {
namespace {

int vformat(char* buf, int room, int number, std::va_list ap) {
  return cmpe::vformat(buf, room, kActeSet, number, ap);
}

// Appends text to the buffer as far as its capacity allows.
void put(CMPTEXT* buffer, const char* text, int n) {
  // The amount is cut to the space left, so a full buffer gives 0 and a negative count from the
  // formatter stays negative; both leave at the next test, before memcpy could take them as a
  // size.
  n = std::min(n, buffer->capacity - buffer->length);
  if (n <= 0) return;
  std::memcpy(buffer->text + buffer->length, text, static_cast<std::size_t>(n));
  buffer->length = static_cast<std::uint16_t>(buffer->length + n);
}

}  // namespace

int format(char* buf, int room, int number, ...) {
  std::va_list ap;
  va_start(ap, number);
  int n = vformat(buf, room, number, ap);
  va_end(ap);
  return n;
}

void to_line(FMCOM* fm, int number, ...) {
  if (!fm) return;
  cmpe::blank_line(fm);
  std::va_list ap;
  va_start(ap, number);
  vformat(fm->message, kFmMessageLength + 1, number, ap);
  va_end(ap);
}

// Messages collect in one buffer, with a separator before each one that follows earlier text. What
// does not fit is cut by put: with capacity 100 and length 95, a one-character separator leaves
// room for four characters of the message.
void append(CMPTEXT* buffer, int number, ...) {
  if (!buffer || !buffer->text || buffer->length >= buffer->capacity) return;
  if (buffer->length > 0) {
    char sep[4];
    int n = xpsstr(sep, sizeof sep, "%%n");
    put(buffer, sep, n);
  }
  char text[kActeHeaderMax + 1];
  std::va_list ap;
  va_start(ap, number);
  int n = vformat(text, sizeof text, number, ap);
  va_end(ap);
  put(buffer, text, n);
}

// Works on fixed fields that may lack a terminator: the text ends at the first null or at length,
// whichever comes first, and then loses its trailing blanks. "AB" and two blanks with length 4
// give "AB"; leading blanks stay.
std::string trimmed(const char* text, int length) {
  if (!text || length <= 0) return {};
  int n = static_cast<int>(strnlen(text, static_cast<std::size_t>(length)));
  while (n > 0 && text[n - 1] == ' ') --n;
  return std::string(text, static_cast<std::size_t>(n));
}

const char* kind_word(const char* kind, int length) {
  // Clearing bit 0x20 turns a lower-case ASCII letter into upper case ('p', 0x70, becomes 'P',
  // 0x50). Only the first character decides, and an empty or null kind ends as NONE.
  char c = length > 0 && kind ? static_cast<char>(kind[0] & ~0x20) : ' ';
  switch (c) {
    case 'I': return "INPUT";
    case 'P': return "PRICE";
    case 'T': return "TRANS";
    case 'J': return "PROJECT";
    default: return "NONE";
  }
}

// The two descriptors point into the state's own characters, with lengths clamped to the field
// sizes; the casts are there because CMPTEXT holds a plain char pointer.
std::string header_line(const ACTESTATE* state) {
  CMPTEXT name{kActeNameMax,
               static_cast<std::uint16_t>(std::clamp<int>(state->actname.length, 0, kActeNameMax)),
               const_cast<char*>(state->actname.text)};
  CMPTEXT desc{kActeDescMax,
               static_cast<std::uint16_t>(std::clamp<int>(state->actdesc.length, 0, kActeDescMax)),
               const_cast<char*>(state->actdesc.text)};
  char line[kActeHeaderMax + 1];
  int n = cmpmhdr(&name, &desc, kind_word(state->kind.text, state->kind.length), line,
                  sizeof line);
  return std::string(line, static_cast<std::size_t>(n));
}

std::string trailer_line() {
  char line[kActeHeaderMax + 1];
  return std::string(line, static_cast<std::size_t>(cmpmtrl(line, sizeof line)));
}

}  // namespace acte

// The pool and all five lists are made in locals first. On failure the pool is freed and the state
// is left untouched, so the caller has nothing to undo.
int acteint(FMCOM* fm, const EDITPARM* block, ACTESTATE* state) {
  SLPOOL* pool = slpool_new(8);
  SLIST* lists[5] = {};
  bool ok = pool != nullptr;
  for (SLIST*& l : lists) ok = ok && slnewl(pool, kActeListAttr, &l) != 0 && l;
  if (!ok) {
    if (pool) slpool_free(pool);
    xpmlog(kActeSet, 7901);
    acte::to_line(fm, 7901);
    return kActeNoMemory;
  }
  state->pool = pool;
  state->actlist = lists[0];
  state->refvars = lists[1];
  state->namelist = lists[2];
  state->varcat = lists[3];
  state->share = lists[4];
  state->kind.capacity = kActeKindMax;
  state->kind.length = 0;
  // kind, msgtext and errtext point at arrays inside this same state, so the state must stay where
  // it is while they are in use.
  state->kind.text = state->kind_chars;
  state->mode = block->mode;
  std::memcpy(state->libname, block->libname, sizeof state->libname);
  state->catname = block->catname;
  state->entname = block->entname;
  std::memcpy(state->memtype, block->memtype, sizeof state->memtype);
  // The object name fills two fields: trimmed, it is the action name; untrimmed and up to
  // kActeDescMax, the first description. "AB" and three blanks with length 5 give a name of 2 and
  // a description of 5.
  int n = std::clamp<int>(block->objname.length, 0, kActeDescMax);
  std::string name = acte::trimmed(block->objname.text, std::min(n, kActeNameMax));
  state->actname.length = static_cast<std::int16_t>(name.size());
  std::memcpy(state->actname.text, name.data(), name.size());
  state->actdesc.length = static_cast<std::int16_t>(n);
  std::memcpy(state->actdesc.text, block->objname.text, static_cast<std::size_t>(n));
  state->needcheck = 1;
  state->msgtext = CMPTEXT{sizeof state->msg_chars, 0, state->msg_chars};
  state->errtext = CMPTEXT{sizeof state->err_chars, 0, state->err_chars};
  state->msgbuf = &state->msgtext;
  state->msgbuf2 = &state->errtext;
  return 0;
}

// The lists go with the pool, so their pointers are cleared too, and a second call does nothing.
// codelist is not touched, since it came from the caller of acteedp.
void actetrm(ACTESTATE* state) {
  if (state->pool) slpool_free(state->pool);
  state->pool = nullptr;
  state->actlist = state->refvars = state->namelist = state->varcat = state->share = nullptr;
  state->codeseg = state->stmttext = nullptr;
}

namespace acte {

// hasrun picks what is held: the action name as a "method" in an environment, or the entry name as
// an "action" in a catalog. hasrun and the names must therefore be set first; an empty name takes
// no hold.
int take_hold(const ACTESTATE* state, std::string* holder) {
  bool method = state->hasrun == 'Y';
  const EditName& name = method ? state->actname : state->entname;
  int n = std::clamp<int>(name.length, 0, kActeNameMax);
  if (n == 0) return edwin::kHoldNone;
  return edwin::take_hold(state, trimmed(state->libname, 8), cmpe::name_text(&state->catname),
                          std::string(name.text, static_cast<std::size_t>(n)),
                          method ? "method" : "action", holder);
}

}  // namespace acte
}  // namespace qor
