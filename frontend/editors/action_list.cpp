// The action list GENTRANS as the action editor reads and writes it: NAME, VERSION, DESC, KIND
// and CODESEGMENT (STMTTEXT: header line, one item per text line named by its number, trailer
// line; BUFLEN), its conversion to and from the text, the RISK24 catalog member, and the
// editor's three store steps: reading an action, writing it and the closing step.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "envstore/env_save.h"
#include "frontend/editors/action_edit.h"
#include "frontend/editors/cmpedit_util.h"
#include "frontend/editors/edit_hold.h"
#include "host/compiler.h"
#include "host/frame_manager.h"
#include "host/library.h"
#include "host/lists.h"
#include "host/log.h"
#include "host/pool.h"
#include "host/screen.h"

namespace qor {
namespace {

constexpr int kReadRoom = 8192;  // a text line as the text editor hands it out

// The digits of a positive number.
int digits(long n) { return static_cast<int>(std::to_string(n).size()); }

int name_length(const EditName& n) { return std::clamp<int>(n.length, 0, 32); }

// A save that was refused shows why in a box the person closes (OK).
void refusal_box(FMCOM* fm, XUWINDOW* window, const char* text, int length) {
  CMPTEXT counted{static_cast<std::uint16_t>(length), static_cast<std::uint16_t>(length),
                  const_cast<char*>(text)};
  actedl2(fm, window, &counted, 'E', 7950, 7963);
}

// Sets a character item by name, appending it when the list has none.
bool set_text(SLIST* list, const char* name, const char* text, int length) {
  int rc = slsnc(list, name, -1, text, length);
  if (rc == kSlNotFound) rc = slinsc(list, text, length, name, -1, kSlAppend);
  return rc == 0;
}

CMPTEXT counted(std::string& s) {
  auto n = static_cast<std::uint16_t>(std::min<std::size_t>(s.size(), 65535));
  return CMPTEXT{n, n, s.data()};
}

// A character item by name, trailing blanks dropped; dflt when the list has none.
std::string text_item(const SLIST* list, const char* name, const char* dflt) {
  char buf[kActeHeaderMax + 1];
  int n = 0;
  if (slgnc(list, name, -1, buf, sizeof buf, &n) == kSlNotFound) return dflt;
  return acte::trimmed(buf, std::clamp<int>(n, 0, static_cast<int>(sizeof buf) - 1));
}

// The sublist of a name in parent, made and attached when it is missing; null on failure.
SLIST* sublist_of(SLPOOL* pool, SLIST* parent, const char* name) {
  int id = 0;
  if (slgnl(parent, name, -1, &id) == 0 && id) {
    if (SLIST* l = slistp(nullptr, id)) return l;
  }
  SLIST* made = nullptr;
  id = slnewl(pool, kActeListAttr, &made);
  if (!id || !made) return nullptr;
  int at = slsrchn(parent, name, -1);
  int rc = at > 0 ? slsnl(parent, name, -1, id) : slinsl(parent, id, name, -1, kSlAppend);
  if (rc != 0) {
    sldel(made, kSlWithSublists);
    return nullptr;
  }
  return made;
}

// CODESEGMENT and STMTTEXT of the action list, made when missing; false when one cannot be.
bool segments(ACTESTATE* state) {
  state->codeseg = sublist_of(state->pool, state->actlist, "CODESEGMENT");
  state->stmttext = state->codeseg ? sublist_of(state->pool, state->codeseg, "STMTTEXT") : nullptr;
  return state->stmttext != nullptr;
}

// The failure of a list step: two messages logged (the second with the name), the second in
// the message line.
int list_failure(FMCOM* fm, ACTESTATE* state, int first, int second, int result) {
  xpmlog(kActeSet, first);
  xpmlog(kActeSet, second, name_length(state->actname), state->actname.text);
  acte::to_line(fm, second, name_length(state->actname), state->actname.text);
  return result;
}

// The first default name "Method<i>" that the method names do not hold. With n names the
// numbers 1 to n + 1 are tried, so one of them is always free.
void default_name(ACTESTATE* state) {
  int n = slnitm(state->namelist);
  if (n < 1) return;
  char candidate[kActeNameMax + 1];
  int length = 0;
  for (int i = 1; i <= n + 1; ++i) {
    length = acte::format(candidate, sizeof candidate, kActeDefaultNameMsg, digits(i), i);
    if (slsrchc(state->namelist, candidate, length, 0, 1, 1) == 0) break;
  }
  state->actname.length = static_cast<std::int16_t>(length);
  std::memcpy(state->actname.text, candidate, static_cast<std::size_t>(length));
}

void drop_list(SLIST*& list) {
  if (list) sldel(list, kSlWithSublists);
  list = nullptr;
}

// The entry, the member type and the message line for a member message.
void member_message(FMCOM* fm, int logged, int shown, const EditName* entry) {
  int n = name_length(*entry);
  xpmlog(kActeSet, logged, n, entry->text, "RISK24");
  acte::to_line(fm, shown, n, entry->text, "RISK24");
}

// Opens the RISK24 member of the entry. A refusal logs the host's text and the first message
// and shows the second (null); a warning of the host is logged and the member opened.
XLMEMBER* open_member(FMCOM* fm, XLHANDLE* catalog, const EditName* entry, int mode, int logged,
                      int shown) {
  XLMEMBER* member = nullptr;
  int rc = xlmopen(catalog, entry->text, name_length(*entry), kActionType, mode, nullptr, &member);
  if (rc < 0 || !member) {
    xprrlog(rc);
    member_message(fm, logged, shown, entry);
    return nullptr;
  }
  if (rc > 0) xprrlog(rc);
  return member;
}

// The lines of the text, trailing blanks dropped; a line longer than kActeLineMax is cut
// (598/7912 logged for it, 598/7915 once in the message line and the log). The characters
// taken, one more for the end of each line; kActeNoMemory when a line cannot be read.
int text_lines(FMCOM* fm, XNEBUF* text, std::vector<std::string>& out) {
  long n = xnelnbk(text);
  if (n <= 0) return 0;
  std::vector<char> line(kReadRoom);
  xneseek(text, kXneTop);
  int total = 0;
  bool warned = false;
  for (long i = 1; i <= n; ++i) {
    int len = 0;
    if (xneread(text, line.data(), kReadRoom, &len) != 0) return kActeNoMemory;
    len = std::clamp(len, 0, kReadRoom - 1);
    while (len > 0 && line[len - 1] == ' ') --len;
    if (len > kActeLineMax) {
      len = kActeLineMax;
      xpmlog(kActeSet, 7912, static_cast<int>(i - 1));
      if (!warned) {
        warned = true;
        acte::to_line(fm, 7915);
        xpmlog(kActeSet, 7915);
      }
    }
    out.emplace_back(line.data(), static_cast<std::size_t>(len));
    total += len + 1;
  }
  return total;
}

}  // namespace

int ed2list(FMCOM* fm, XNEBUF* text, SLIST* stmttext) {
  std::vector<std::string> lines;
  int total = text_lines(fm, text, lines);
  if (total <= 0) return total;
  int width = digits(static_cast<long>(lines.size()));
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (cmpcsgl(stmttext, lines[i].data(), static_cast<int>(lines[i].size()),
                static_cast<long>(i + 1), width) != 0)
      return kActeNoMemory;
  return total;
}

int list2ed(SLIST* stmttext, XNEBUF* text) {
  int count = slnitm(stmttext);
  if (count < 3) return 0;
  xneseek(text, kXneEnd);
  int appended = 0;
  for (int i = 2; i <= count - 1; ++i) {
    SLITEM item{};
    if (slitem(stmttext, i, &item) != 0 || item.type != kSlChar || item.text_len < 0)
      continue;  // an item that is no character item
    std::string line = acte::trimmed(item.text, std::min(item.text_len, kActeEditorLineMax));
    if (xnewrit(text, line.data(), static_cast<int>(line.size())) != 0) return -1;
    ++appended;
  }
  return appended;
}

int read_list(FMCOM* fm, ACTESTATE* state, XNEBUF* text) {
  if (!segments(state)) return list_failure(fm, state, 7920, 7921, kActeNoMemory);
  std::string name = text_item(state->actlist, "NAME", "");
  if (!name.empty()) {
    name.resize(std::min<std::size_t>(name.size(), kActeNameMax));
    state->actname.length = static_cast<std::int16_t>(name.size());
    std::memcpy(state->actname.text, name.data(), name.size());
  }
  if (state->actname.length <= 0) default_name(state);
  state->actdesc.length = 0;
  std::string desc = text_item(state->actlist, "DESC", "");
  bool ok = true;
  if (!desc.empty()) {
    desc.resize(std::min<std::size_t>(desc.size(), kActeDescMax));
    state->actdesc.length = static_cast<std::int16_t>(desc.size());
    std::memcpy(state->actdesc.text, desc.data(), desc.size());
    ok = set_text(state->share, "DESC", desc.data(), static_cast<int>(desc.size()));
  }
  const SLIST* from = state->mode == kActeNew && state->codelist && state->kind.length == 0
                          ? state->codelist
                          : state->actlist;
  std::string kind = text_item(from, "KIND", "I");
  kind.resize(std::min<std::size_t>(kind.size(), kActeKindMax));
  if (kind.empty()) kind = "T";
  state->kind.length = static_cast<std::uint16_t>(kind.size());
  std::memcpy(state->kind_chars, kind.data(), kind.size());
  ok = ok && set_text(state->share, "KIND", kind.data(), static_cast<int>(kind.size()));
  if (!ok) return list_failure(fm, state, 7920, 7921, kActeNoMemory);
  double buflen = 0;
  (void)slgnd(state->codeseg, "BUFLEN", -1, &buflen, 0);  // absent, the default stands
  state->buflen = buflen;
  state->changed = 0;
  int lines = list2ed(state->stmttext, text);
  if (lines < 0) return list_failure(fm, state, 7922, 7921, -1);
  xnemodf(text, kXneReset);
  return lines;
}

int write_list(FMCOM* fm, ACTESTATE* state, XNEBUF* text) {
  if (!segments(state)) return list_failure(fm, state, 7925, 7926, kActeNoMemory);
  std::string header = acte::header_line(state), trailer = acte::trailer_line();
  std::vector<std::string> lines;
  if (text_lines(fm, text, lines) < 0) return list_failure(fm, state, 7925, 7926, -1);
  std::vector<CMPTEXT> body;
  for (std::string& l : lines) body.push_back(counted(l));
  CMPTEXT h = counted(header), t = counted(trailer);
  double buflen = 0;
  int nl = name_length(state->actname);
  bool ok = cmpcsgw(state->actlist, &h, body.data(), static_cast<int>(body.size()), &t,
                    &buflen) == 0 &&
            set_text(state->actlist, "NAME", state->actname.text, nl) &&
            set_text(state->actlist, "VERSION", kActionVersion, 8) &&
            set_text(state->actlist, "DESC", state->actdesc.text,
                     std::clamp<int>(state->actdesc.length, 0, kActeDescMax)) &&
            set_text(state->actlist, "KIND", state->kind.text, state->kind.length);
  if (!ok) {
    xpmlog(kActeSet, 7922);
    xpmlog(kActeSet, 7926, nl, state->actname.text);
    acte::to_line(fm, 7926, nl, state->actname.text);
    return -1;
  }
  state->buflen = buflen;
  return slnitm(state->stmttext);
}

int acterd(FMCOM* fm, XLHANDLE* catalog, const EditName* entry, ACTESTATE* state) {
  int en = name_length(*entry);
  if (xlmfind(catalog, entry->text, en, kActionType) != 0) return kActeMissing;
  XLMEMBER* member = open_member(fm, catalog, entry, kXlInput, 7982, 7983);
  if (!member) return kActeNotReadable;
  long size = 0;
  (void)xlminfo(member, kXlmSize, &size, nullptr, 0);  // an open entry always has a size
  if (size <= 0) {
    (void)xlmclos(member, 0);  // only read: nothing to keep
    return kActeEmpty;
  }
  // The host reads the member through a buffer of its size; none means no memory for it.
  void* buffer = xmtaska(static_cast<std::size_t>(size), kPoolPlain);
  SLIST* list = nullptr;
  char label[kActeLabelMax + 1] = {};
  bool ok = buffer && slnewl(state->pool, kActeListAttr, &list) != 0 && list;
  ok = ok && afrdlst(member, list, label, sizeof label) == 0;
  (void)xlmclos(member, 0);  // only read: nothing to keep
  if (buffer) xmtaskf(buffer, static_cast<std::size_t>(size));
  if (!ok) {
    xpmlog(kActeSet, 7984);
    if (list) sldel(list, kSlWithSublists);
    member_message(fm, 7982, 7983, entry);
    return kActeNoMemory;
  }
  std::string l = acte::trimmed(label, static_cast<int>(sizeof label) - 1);
  if (l.empty()) l = kActionLabel;
  std::memcpy(state->label, l.c_str(), l.size() + 1);
  drop_list(state->actlist);
  state->actlist = list;
  state->codeseg = state->stmttext = nullptr;
  return 0;
}

int actewr(FMCOM* fm, XLHANDLE* catalog, const EditName* entry, SLIST* list, const char* label) {
  int en = name_length(*entry);
  XLMEMBER* member = open_member(fm, catalog, entry, kXlOutput, 7985, 7986);
  if (!member) return kActeNotWritable;
  std::string l = acte::trimmed(label, std::min<int>(label ? static_cast<int>(std::strlen(label)) : 0, 40));
  if (l.empty()) l = kActionLabel;
  int wrote = afwrlst(member, list, l.c_str());
  int closed = xlmclos(member, wrote == 0 ? 0 : kXlmDiscard);
  if (wrote == 0 && closed == 0) {
    xpmlog(kActeSet, 7988, en, entry->text, "RISK24");
    return 0;
  }
  member_message(fm, 7985, 7986, entry);
  return wrote != 0 ? wrote : closed;
}

int read(FMCOM* fm, XUWINDOW* window, ACTEPARSE* parse, XLHANDLE* catalog, ACTESTATE* state,
         XNEBUF* text) {
  if (state->hasrun != 'Y') {
    int rc = acterd(fm, catalog, &state->entname, state);
    if (rc == kActeMissing && state->mode == kActeNew) return 0;
    if (rc == kActeMissing) {
      acte::to_line(fm, 7981, name_length(state->entname), state->entname.text, "RISK24");
      return kActeMissing;
    }
    if (rc != 0) return rc;
  } else if (int rc = actein(fm, parse, state->mode, &state->actname, state->actlist)) {
    if (rc == kActeNotReadable) return rc;
    acte::to_line(fm, 7981, name_length(state->actname), state->actname.text, "RISK24");
    return kActeMissing;
  }
  int lines = read_list(fm, state, text);
  if (lines < 0) return kActeNoMemory;
  (void)syntax(fm, window, text, state, parse, 0);  // its outcome is kept in the state
  int nl = name_length(state->actname);
  if (state->mode == kActeNew) {
    acte::to_line(fm, 7923, nl, state->actname.text);
    xpmlog(kActeSet, 7929, nl, state->actname.text);
  } else {
    xpmlog(kActeSet, 7924, lines);
    acte::to_line(fm, 7923, nl, state->actname.text);
    xpmlog(kActeSet, 7923, nl, state->actname.text);
  }
  state->existed = state->mode == kActeEdit ? 1 : 0;
  state->changed = 0;
  xnemodf(text, kXneReset);
  return 0;
}

int write(FMCOM* fm, XUWINDOW* window, ACTEPARSE* parse, XLHANDLE* catalog, ACTESTATE* state,
          XNEBUF* text, int ask_name, int report) {
  if (ask_name) {
    if (actelst(fm, parse, state->namelist) < 0) return -1;
    if (actedls(fm, window, state->namelist, &state->actname) < 0) return -1;
    // The window shows the new name in its title when it sets it after the save.
  }
  int nl = name_length(state->actname);
  // An action another window edits is not written over: the text stays in this window.
  if (std::string holder; acte::take_hold(state, &holder) == edwin::kHoldTaken) {
    char said[sizeof state->msg_chars];  // the box says it whole, past the message line's room
    int n = acte::format(said, sizeof said, 7936, nl, state->actname.text, holder.c_str());
    refusal_box(fm, window, said, n);
    acte::to_line(fm, 7936, nl, state->actname.text, holder.c_str());
    xpmlog(kActeSet, 7936, nl, state->actname.text, holder.c_str());
    return -1;
  }
  if (write_list(fm, state, text) < 0) return kActeNoMemory;
  int rc = state->hasrun == 'Y'
               ? acteout(fm, parse, state->actlist)
               : actewr(fm, catalog, &state->entname, state->actlist, state->label);
  if (rc != 0 && state->hasrun == 'Y') {
    // A save refused because another session saved the environment since it was opened says
    // who, and what to do; the text stays in the window.
    std::string saver = rssenvsv(parse->parse.con);
    if (!saver.empty()) {
      std::string env = acte::trimmed(state->libname, 8) + "." + cmpe::name_text(&state->catname);
      char said[sizeof state->msg_chars];
      int n = acte::format(said, sizeof said, 7940, nl, state->actname.text, env.c_str(),
                           saver.c_str());
      refusal_box(fm, window, said, n);
      acte::to_line(fm, 7940, nl, state->actname.text, env.c_str(), saver.c_str());
      xpmlog(kActeSet, 7940, nl, state->actname.text, env.c_str(), saver.c_str());
    } else {
      acte::to_line(fm, 7926, nl, state->actname.text);
      xpmlog(kActeSet, 7926, nl, state->actname.text);
    }
  }
  if (rc != 0) return rc;
  state->existed = 1;
  state->changed = 0;
  state->mode = kActeEdit;
  xnemodf(text, kXneReset);
  if (report) {
    xpmlog(kActeSet, 7928, slnitm(state->stmttext));
    acte::to_line(fm, 7927, nl, state->actname.text);
    xpmlog(kActeSet, 7927, nl, state->actname.text);
  }
  return 0;
}

int close(FMCOM* fm, XUWINDOW* window, ACTEPARSE* parse, XLHANDLE* catalog, ACTESTATE* state,
          XNEBUF* text) {
  long lines = xnelnbk(text);
  if (lines <= 0 && !state->existed) return 0;
  int nl = name_length(state->actname);
  if (xnemodf(text, kXneQuery) == 0 && !state->changed && !state->needcheck) {
    acte::to_line(fm, 7907, nl, state->actname.text);
    return 0;
  }
  // The answers the questions share: 3 stays, 2 leaves without writing.
  auto stay_or_leave = [&](int answer, bool* done) {
    *done = true;
    if (answer == 3) {
      acte::to_line(fm, 7908, nl, state->actname.text);
      return -1;
    }
    if (answer == 2) {
      acte::to_line(fm, 7907, nl, state->actname.text);
      return 0;
    }
    *done = false;
    return 0;
  };
  bool done = false;
  if (state->changed) {
    int r = stay_or_leave(actedl3(fm, window, 7970, 'W', 7953, 7962), &done);
    if (done) return r;
  }
  if (state->needcheck) {
    // Its outcome is kept in the state.
    if (lines > 0) (void)syntax(fm, window, text, state, parse, 1);
    if (state->needcheck && state->changed) {
      int r = stay_or_leave(actedl3(fm, window, 7971, 'W', 7953, 7961), &done);
      if (done) return r;
    } else if (state->needcheck) {
      if (actedl3(fm, window, 7972, 'W', 7952, 7962) == 2) return 0;
    }
  }
  // A text that could not be written keeps the editor open, as staying does: closing would
  // lose it.
  if (state->changed &&
      write(fm, window, parse, catalog, state, text, state->mode == kActeNew, 1) != 0)
    return -1;
  return 0;
}

}  // namespace qor
