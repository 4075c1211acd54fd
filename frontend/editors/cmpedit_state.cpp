// The compiled-subroutine editor's state: reset and load (cmperst, cmpeint), the text brought
// into the editor (cmperde, read), the move to another catalog (catswitch), the window title
// (set_wname), and saving (write) and closing (close) with their questions.
#include <algorithm>
#include <cstring>
#include <string>

#include "frontend/editors/cmpedit.h"
#include "frontend/editors/cmpedit_util.h"
#include "frontend/editors/edit_hold.h"
#include "frontend/editors/window_commands.h"
#include "host/frame_manager.h"
#include "host/library.h"
#include "host/lists.h"
#include "host/log.h"
#include "host/pool.h"
#include "host/screen.h"

namespace qor {
namespace {

std::string counted(const EditName& n) { return cmpe::name_text(&n); }

// The text item of a list cut to room characters; its length (0 when absent or empty).
int text_item(const SLIST* list, const char* name, char* out, int room) {
  // The host writes into this buffer first, and the copy is cut to room afterwards. The output
  // gets no terminator; the returned length tells where the text ends.
  char buf[1024];
  int n = 0;
  if (slgnc(list, name, -1, buf, sizeof buf, &n) != 0) return 0;
  n = std::clamp<int>(n, 0, room);
  std::memcpy(out, buf, n);
  return n;
}

// xmtaskf needs the size of each block, and it is worked out again from packet_count. The count
// must therefore stay as it was when the arrays were allocated.
void free_packets(CMPESTATE* state) {
  auto n = static_cast<std::size_t>(std::max(state->packet_count, 0));
  if (state->packet_chars) xmtaskf(state->packet_chars, n * kCmpePacket);
  if (state->packet_records) xmtaskf(state->packet_records, n * sizeof(CMPTEXT));
  if (state->packet_array) xmtaskf(state->packet_array, n * sizeof(CMPTEXT*));
}

// The PACKETS of a package argument list into the state's arrays; false when memory is short.
bool load_packets(CMPESTATE* state, SLIST* packets) {
  int n = slnitm(packets);
  if (n <= 0) return true;
  auto count = static_cast<std::size_t>(n);
  // Set before the allocations, so that free_packets has the right sizes even when one of them
  // fails.
  state->packet_count = n;
  state->packet_chars = static_cast<char*>(xmtaska(count * kCmpePacket, kPoolCleared));
  state->packet_records = static_cast<CMPTEXT*>(xmtaska(count * sizeof(CMPTEXT), kPoolCleared));
  state->packet_array = static_cast<CMPTEXT**>(xmtaska(count * sizeof(CMPTEXT*), kPoolCleared));
  // Arrays already obtained stay in the state; the next cmperst frees them.
  if (!state->packet_chars || !state->packet_records || !state->packet_array) return false;
  for (int i = 0; i < n; ++i) {
    char* chars = state->packet_chars + static_cast<std::size_t>(i) * kCmpePacket;
    CMPTEXT& rec = state->packet_records[i];
    // Each record points at its own slot of kCmpePacket bytes in the one character block, so
    // packet 2 starts at 2 * kCmpePacket. The block must live as long as the records.
    rec = CMPTEXT{kCmpePacket, 0, chars};
    char buf[1024];
    int len = 0;
    // List items count from 1, the arrays from 0. An item that is not character, or cannot be
    // read, keeps its place with length 0, so the later packets do not shift.
    if (slityp(packets, i + 1) == kSlChar && slitmc(packets, i + 1, buf, sizeof buf, &len) == 0) {
      len = std::clamp<int>(len, 0, kCmpePacket);
      std::memcpy(chars, buf, len);
      rec.length = static_cast<std::uint16_t>(len);
    }
    state->packet_array[i] = &rec;
  }
  return true;
}

// Without an open catalog both flags become false.
void find_members(CMPESTATE* state) {
  std::string ent = counted(state->cmpent);
  state->srcmem.exists = state->cathandle &&
                         xlmfind(state->cathandle, ent.c_str(), -1, kSourceType) == 0;
  state->cmpmem.exists = state->cathandle &&
                         xlmfind(state->cathandle, ent.c_str(), -1, kCmpSubType) == 0;
}

int entry_len(const CMPESTATE* s) { return s->cmpent.length; }

}  // namespace

// Works only on a state that is zeroed or was reset before, since it frees the packet arrays
// first. The catalog handle is dropped and not closed; its owner closes it. The texts set below
// point into the state itself, so a bytewise copy of a state would still point at the first one's
// buffers.
int cmperst(FMCOM*, CMPESTATE* state) {
  free_packets(state);
  std::memset(state, 0, sizeof *state);
  // No check describes the text yet, so a save at this point would store no compiled member.
  state->textdirty = true;
  state->unsaved = false;
  state->msgtext = CMPTEXT{kCmpeTextCapacity, 0, state->msg_chars};
  state->errtext = CMPTEXT{kCmpeTextCapacity, 0, state->err_chars};
  state->kind = CMPTEXT{32, 0, state->kind_chars};
  state->current = CMPTEXT{84, 0, state->current_chars};
  std::memcpy(state->srcmem.type, kSourceType, 8);
  std::memcpy(state->cmpmem.type, kCmpSubType, 8);
  return 0;
}

// Resets the state, takes the names from the block and the packets from the package list, then
// looks up which members exist. Only a shortage of memory gives a failure; without a catalog it
// returns 0 with both exists flags false.
int cmpeint(FMCOM* fm, EDITPARM* block, SLIST* packages, CMPESTATE* state) {
  cmperst(fm, state);
  state->runmode = block->mode;
  std::memcpy(state->cmplib, block->libname, 8);
  state->cmpcat = block->catname;
  state->cmpent = block->entname;
  cmpe::full_name(state, &state->cmpmem);
  cmpe::full_name(state, &state->srcmem);
  if (packages) {
    int id = 0;
    if (slgnl(packages, "PACKETS", -1, &id) == 0) state->packets = slistp(nullptr, id);
    // The buffers are filled with blanks before the copy, so the part behind a short value holds
    // blanks and not zero bytes.
    std::memset(state->current_chars, ' ', sizeof state->current_chars);
    state->current.length = static_cast<std::uint16_t>(
        text_item(packages, "CURRENT", state->current_chars, sizeof state->current_chars));
    std::memset(state->kind_chars, ' ', sizeof state->kind_chars);
    state->kind.length = static_cast<std::uint16_t>(
        text_item(packages, "KIND", state->kind_chars, sizeof state->kind_chars));
    if (state->packets && !load_packets(state, state->packets)) return kCheckNoMemory;
  }
  // The newest link of the chain holds the catalog that is open now; using it avoids opening the
  // same catalog again.
  XLHANDLE* handle = block->catchain ? block->catchain->catalog : nullptr;
  if (!handle) {
    // A catalog that cannot be switched to keeps the current one.
    (void)catswitch(fm, state, block);
    handle = state->cathandle;
  }
  if (!handle) return 0;
  state->cathandle = handle;
  find_members(state);
  return 0;
}

// Fills the text from SOURCE when it is stored. The compiled member is a fallback, read when the
// text is still empty after that. The result is the text's xnelnbk count, so 0 means that nothing
// was loaded.
int cmperde(FMCOM* fm, CMPESTATE* state, CMPESESS* session, XNEBUF* text) {
  std::string lib = cmpe::trimmed(state->cmplib, 8), cat = counted(state->cmpcat),
              ent = counted(state->cmpent);
  if (state->srcmem.exists) {
    if (xnecopy(text, lib.c_str(), cat.c_str(), ent.c_str(), kSourceType, state->description) !=
        0) {
      cmpe::to_line(fm, kCmpeSet, 3102, entry_len(state), state->cmpent.text, kSourceType);
      xpmlog(kCmpeSet, 3102, entry_len(state), state->cmpent.text, kSourceType);
    }
    // The terminator goes in first, so that strnlen below measures a bounded text and desclen
    // agrees with it.
    state->description[kCmpeDescription] = 0;
    state->desclen = static_cast<std::int16_t>(strnlen(state->description, kCmpeDescription));
  }
  if (state->cmpmem.exists && xnelnbk(text) == 0) {
    if (!edwin::load_compiled(&session->session, state->cmpmem.fullname, text)) {
      cmpe::to_line(fm, kCmpeSet, 3109, entry_len(state), state->cmpent.text, kCmpSubType);
      xpmlog(kCmpeSet, 3109, entry_len(state), state->cmpent.text, kCmpSubType);
    }
  }
  // Loading changes the buffer too; the reset keeps close from taking that for an edit by the
  // user.
  xnemodf(text, kXneReset);
  return static_cast<int>(xnelnbk(text));
}

int read(FMCOM* fm, EDITPARM* block, SLIST* packages, CMPESESS* session, CMPESTATE* state,
         XNEBUF* text) {
  // cmpeint clears the whole state, so the task id is carried across by hand.
  std::int32_t taskid = state->taskid;
  if (cmpeint(fm, block, packages, state) != 0) {
    xpmlog(kCmpeSet, 3014);
    return kCheckNoMemory;
  }
  // The session borrows the state's array and does not get a copy. After another cmperst these
  // pointers are stale and must be set again.
  session->packages = state->packet_array;
  session->package_count = state->packet_count;
  state->taskid = taskid;
  xneseek(text, kXneEnd);
  return cmperde(fm, state, session, text);
}

// The state names the catalog wanted, the block the one in use. On success the block takes over
// the state's names; on failure the state goes back to the block's, so the two agree either way.
int catswitch(FMCOM* fm, CMPESTATE* state, EDITPARM* block) {
  if (cmpe::same_library(state->cmplib, block->libname) &&
      cmpe::same_catalog(&state->cmpcat, &block->catname)) {
    // Same catalog, so the handle stays; just the entry name may have changed.
    block->entname = state->cmpent;
    return 0;
  }
  if (block->mode != 'B' && fm) fm->flags &= ~kFmReadOnly;
  XLHANDLE* handle = nullptr;
  std::string cat = counted(state->cmpcat);
  // The new catalog is opened before the old one is closed, so a failure leaves the editor with a
  // working handle. Run mode 'B' opens for input, another mode for update.
  int rc = afzopen(state->cmplib, cat.c_str(), -1, state->runmode == 'B' ? kXlInput : kXlUpdate,
                   fm, &handle);
  if (rc != 0) {
    xpmlog(kCmpeSet, 3008, state->cmplib, static_cast<int>(cat.size()), cat.c_str());
    cmpe::to_line(fm, kCmpeSet, 3008, state->cmplib, static_cast<int>(cat.size()), cat.c_str());
    std::memcpy(state->cmplib, block->libname, 8);
    state->cmpcat = block->catname;
    state->cmpent = block->entname;
    return -1;
  }
  if (state->cathandle) xlclose(state->cathandle);
  state->cathandle = handle;
  // cmpedp closes the handle it finds in this link, so the link must follow the switch.
  if (block->catchain) block->catchain->catalog = handle;
  std::memcpy(block->libname, state->cmplib, 8);
  block->catname = state->cmpcat;
  block->entname = state->cmpent;
  return 0;
}

void set_wname(XUWINDOW* window, const EditName* entry, const char* type) {
  char title[kFmMessageLength];
  cmpe::format(title, sizeof title, kCmpeSet, 3031, static_cast<int>(entry->length), entry->text,
               type);
  xuupwnd(window, 0x10000, title);
}

// Settles the target first, by dialog if asked, then claims the entry, stores both members in one
// batch and clears the change flags last. Gives 0 when saved and -1 otherwise; after -1 the text
// still counts as changed.
int write(FMCOM* fm, XUWINDOW* window, EDITPARM* block, CMPESESS* session, CMPESTATE* state,
          int dialog, XNEBUF* text) {
  // With a task id set, a catalog other than the block's envlib and envname forces the save
  // dialog. The run mode becomes 'E' beforehand, because catswitch would open for input under 'B'.
  if (state->taskid && (!cmpe::same_library(state->cmplib, block->envlib) ||
                        !cmpe::same_catalog(&state->cmpcat, &block->envname))) {
    state->runmode = 'E';
    dialog = 1;
  }
  int answer = 0;
  if (dialog) {
    answer = cmpedls(fm, window, state->cmplib, &state->cmpcat, &state->cmpent, kCmpSubType,
                     &state->desclen, state->description);
    if (answer < 0) return -1;
    if (catswitch(fm, state, block) != 0) return -1;
    set_wname(window, &state->cmpent, kSourceType);
  }
  if (answer > 0 || state->taskid) {
    // The full names are built from library, catalog and entry, so they are stale once the dialog
    // has changed one of these. cmpsavm below stores under such a name.
    cmpe::full_name(state, &state->srcmem);
    cmpe::full_name(state, &state->cmpmem);
    find_members(state);  // the entry may be another one now
  }
  std::string cat = counted(state->cmpcat), ent = counted(state->cmpent);
  const int elen = entry_len(state);
  const char* etext = state->cmpent.text;
  // An entry another window edits is not written over: the text stays in this window.
  std::string holder;
  if (edwin::take_hold(state, cmpe::trimmed(state->cmplib, 8), cat, ent, "cmpsub", &holder) ==
      edwin::kHoldTaken) {
    cmpe::to_line(fm, kCmpeSet, 3132, elen, etext, kSourceType, holder.c_str());
    xpmlog(kCmpeSet, 3132, elen, etext, kSourceType, holder.c_str());
    // The text may still hold messages from an earlier check, which do not belong in this box.
    cmpe::clear(&state->msgtext);
    cmpe::append(&state->msgtext, 3132, elen, etext, kSourceType, holder.c_str());
    cmpedl2(fm, window, &state->msgtext, 'E', 1, 103);
    return -1;
  }
  std::string desc(state->description, std::clamp<int>(state->desclen, 0, kCmpeDescription));
  // SOURCE and CMPSUB are stored in one transaction of the catalog: both, or neither.
  XLHANDLE* h = state->cathandle;
  bool failed = !h || xlbatch(h, kXlBatchBegin) != 0;
  // True once the batch has begun. Without it a failed begin would lead to a rollback of a batch
  // that does not exist.
  bool batch = !failed;
  if (!failed && xnesavh(text, h, ent.c_str(), -1, kSourceType, desc.c_str()) != 0) {
    cmpe::to_line(fm, kCmpeSet, 3115, elen, etext, kSourceType);
    xpmlog(kCmpeSet, 3428, state->cmplib, static_cast<int>(cat.size()), cat.c_str(), elen, etext,
           kCmpSubType);
    failed = true;
  }
  bool compiled = false;
  if (!failed && state->textdirty) {
    // The last check does not describe this text: no compiled subroutine is stored for it, and
    // one stored for an earlier text goes.
    if (state->cmpmem.exists && xlmdel(h, ent.c_str(), -1, kCmpSubType) != 0) failed = true;
  } else if (!failed) {
    auto n = static_cast<std::uint16_t>(desc.size());
    CMPTEXT description{kCmpeDescription, n, desc.data()};
    // The handle passed last is the one the batch was begun on, so the compiled member is
    // committed or rolled back together with the source.
    if (cmpsavm(&session->session, state->cmpmem.fullname, -1, &state->kind, &description,
                &state->current, h) != 0) {
      cmpe::to_line(fm, kCmpeSet, 3115, elen, etext, kCmpSubType);
      xpmlog(kCmpeSet, 3427, state->cmplib, static_cast<int>(cat.size()), cat.c_str(), elen,
             etext, kCmpSubType);
      failed = true;
    } else {
      compiled = true;
    }
  }
  if (batch && failed) {
    (void)xlbatch(h, kXlBatchRollback);  // the failure is already reported
  } else if (batch && xlbatch(h, kXlBatchCommit) != 0) {
    cmpe::to_line(fm, kCmpeSet, 3115, elen, etext, kSourceType);
    failed = true;
  }
  if (!failed) {
    // On disk now: the flags say what the catalog holds, and only then is the save reported.
    state->srcmem.exists = true;
    state->cmpmem.exists = compiled;
    cmpe::to_line(fm, kCmpeSet, 3117, elen, etext, kSourceType);
    xpmlog(kCmpeSet, 3117, elen, etext, kSourceType);
  }
  if (failed) {
    cmpe::append(&state->msgtext, 3429);
    cmpedl2(fm, window, &state->msgtext, 'E', 1, 101);
    return -1;
  }
  if (state->infolist) cmpe::set_text(state->infolist, ent, desc);
  // close reads these marks to decide whether to ask, so they are cleared after the commit and not
  // before.
  state->unsaved = false;
  state->runmode = 'E';
  xnemodf(text, kXneReset);
  return 0;
}

// Asks and saves as needed. A closing question answered with zero or less ends the function with
// that answer; otherwise the result is that of write.
int close(FMCOM* fm, XUWINDOW* window, EDITPARM* block, CMPESESS* session, CMPESTATE* state,
          XNEBUF* text) {
  const int elen = entry_len(state);
  const char* etext = state->cmpent.text;
  // An empty text with no stored source leaves nothing to save, so no question is asked.
  if (xnelnbk(text) == 0 && !state->srcmem.exists) return 0;
  if (xnemodf(text, kXneQuery) == 0 && !state->textdirty && !state->unsaved) {
    cmpe::to_line(fm, kCmpeSet, 3121, elen, etext, kSourceType);
    return 0;
  }
  if (state->unsaved) {
    if (int q = edwin::closing_question(fm, window, &state->cmpent, kSourceType, 3301, 102); q <= 0) return q;
  }
  if (state->textdirty) {
    // Its outcome is kept in the state.
    if (xnelnbk(text) > 0) (void)syntax(fm, window, text, 3, state, session, 1);
    if (state->textdirty) {
      if (int q = edwin::closing_question(fm, window, &state->cmpent, kSourceType, 3401, 101); q <= 0) return q;
    }
  }
  // Run mode 'N' makes write show the save dialog; otherwise the entry is saved under its present
  // name, unless write itself asks for the dialog.
  return write(fm, window, block, session, state, state->runmode == 'N' ? 1 : 0, text);
}

}  // namespace qor
