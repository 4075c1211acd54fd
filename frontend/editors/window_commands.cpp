// The commands the source editors' windows share: COPY of a SOURCE entry into the text, and
// PRINT and FREE with the print file the window keeps open between prints.
#include "frontend/editors/window_commands.h"

#include <cctype>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/editors/cmpedit_util.h"
#include "frontend/editors/model_edit.h"
#include "host/compiler.h"
#include "host/frame_manager.h"
#include "host/lists.h"
#include "host/library.h"
#include "host/log.h"
#include "host/module.h"
#include "host/screen.h"

namespace qor::edwin {
namespace {

// Appendage key that print hands to wiinstl the first time a window prints; once that load
// succeeds, the window's PrintState keeps it from being repeated.
constexpr std::uint32_t kPrintKey = 0x3006C;
constexpr int kCatalogSet = 146, kCommandSet = 150, kScreenSet = 231;
// Padded to eight characters, the form given to xlmfind and xnecopy as the entry type; message
// texts use the unpadded word instead.
constexpr const char* kSource = "SOURCE  ";

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// *window is set only on success, so a caller that gets -1 must not read it.
int make_window(EDITPARM* block, XNEBUF* text, XUWINDOW** window, FMCOM* fm,
                const char* menu_catalog, const char* menu_entry) {
  unsigned flags = 8;
  std::string parent;
  // A parent counts only when its name has a positive length; the flags then gain 0x40000 on top
  // of the 8 a window without a parent gets.
  if (block->parentwin && block->parentwin->second.length > 0) {
    parent = cmpe::name_text(&block->parentwin->second);
    flags = 0x40008;
  }
  // The title field may fill its array with no terminating null, hence the bounded length.
  std::string title(block->wtitle, strnlen(block->wtitle, sizeof block->wtitle));
  XUWINDOW* w = yurgwnd(fm, title.c_str(), flags, parent.empty() ? nullptr : parent.c_str());
  if (!w) return -1;
  if (xugtpan(w, 1, 1, 99, 99) < 0 || xugtpan(w, 1, 1, 99, 99) < 0) {
    xufrwnd(w);
    return -1;
  }
  xuupwnd(w, 0x200010, nullptr);
  // The help reference: the block's help entry in QORHELP (whatever helplib says), the first 8
  // characters of the qualifier beside it, and CBT for a type the host does not know.
  char qualifier[9] = "        ";
  // The clamp keeps a negative length from turning into a huge size and a long one from
  // overrunning the buffer; a short qualifier keeps its trailing blanks and the ninth byte stays
  // null.
  std::memcpy(qualifier, block->helpqual.text,
              static_cast<std::size_t>(std::clamp<int>(block->helpqual.length, 0, 8)));
  char type[9] = "CBT     ";
  if (xletinf(block->helptype) == 0) std::memcpy(type, block->helptype, 8);
  xushelp(w, "QORHELP", block->helpcat.text, block->helpcat.length, block->helpent.text,
          block->helpent.length, qualifier, type);
  xusmenu(w, "QORHELP", menu_catalog, menu_entry);
  fmioi(fm, w, 8);
  // A zero in the second size value means the block asks for no size, and the window keeps the one
  // it has.
  if (block->wsize[1] != 0)
    xuszwnd(w, block->wsize[0], block->wsize[1], block->wsize[2], block->wsize[3]);
  xnewini(text, w);
  *window = w;
  return 0;
}

void take_environment(EDITPARM* block, SLIST* environment, std::int32_t* taskid,
                      SLIST** infolist) {
  // With no list or an empty one, the block, *taskid and *infolist keep what the caller put there.
  if (!environment || slnitm(environment) <= 0) return;
  long task = 0;
  (void)slgni(environment, "TASK_ID", -1, &task, 0);  // absent, the default stands
  *taskid = static_cast<std::int32_t>(task);
  std::memset(block->envlib, ' ', 8);
  auto text = [&](const char* name) {  // trimmed of blanks on both sides
    std::string t = mdle_text_item(environment, name);
    return cmpe::trimmed(t.c_str(), static_cast<int>(t.size()));
  };
  // Both names are read before slclear empties the list they come from. Blanking envlib first
  // means an absent LIBNAME leaves no earlier library behind.
  cmpe::set_library(block->envlib, text("LIBNAME").substr(0, 8));
  cmpe::set_name(&block->envname, text("ENVNAME").substr(0, 32));
  slclear(environment, kSlWithSublists);
  *infolist = environment;
}

bool load_compiled(CMPSESS* session, const char* full_name, XNEBUF* text) {
  bool ok = session && cmpinct(session, full_name, -1) == 0;
  int len = 0;
  // ok is tested before the next line is fetched, so a failed write stops the loop at once, while
  // a null line is the normal end. A null session never enters the loop, yet the text is still
  // emptied below.
  for (const char* line; ok && (line = cmpgsrc(session, &len)) != nullptr;)
    ok = xnewrit(text, line, len) == 0;
  if (!ok) xnerini(text);
  return ok;
}

int copy_operand(const char* operands, CopyOperand* out) {
  *out = CopyOperand{};
  std::string s = operands ? operands : "";
  std::size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return 0;
  // Only the outer blanks go; a blank inside the operand stays part of its level.
  s = s.substr(b, s.find_last_not_of(' ') - b + 1);
  std::vector<std::string> parts;
  for (std::size_t start = 0;;) {
    std::size_t dot = s.find('.', start);
    // Without a further dot the count is npos, which takes the rest of the string.
    parts.push_back(s.substr(start, dot == std::string::npos ? dot : dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  // ENTRY, ENTRY.TYPE, LIB.CAT.ENTRY or LIB.CAT.ENTRY.TYPE.
  if (parts.size() == 2 || parts.size() == 4) {
    out->type = parts.back();
    parts.pop_back();
  }
  if (parts.size() > 3) return -1;
  // Here n is 1 or 3, so library and catalog are either both filled or both empty, which
  // copy_source relies on when it picks a handle.
  const std::size_t n = parts.size();
  out->entry = parts[n - 1];
  if (n == 3) out->catalog = parts[1], out->library = parts[0];
  for (const std::string& p : parts)
    if (p.empty() || p.size() > 32) return -1;
  if (out->library.size() > 8 || out->type.size() > 8) return -1;
  return static_cast<int>(n);
}

void copy_source(FMCOM* fm, XNEBUF* text, const char* library, const EditName* catalog,
                 XLHANDLE* handle, char* description, int room, std::int16_t* desclen) {
  CopyOperand name;
  int levels = copy_operand(fm->command.operands, &name);
  // An empty operand and a malformed one get the same message.
  if (levels <= 0) {
    cmpe::to_line(fm, kCommandSet, 88);
    return;
  }
  std::string t = upper(name.type);
  if (!t.empty() && t != "SOURCE") {
    cmpe::to_line(fm, kCatalogSet, 329, "SOURCE");
    return;
  }
  const char* ent = name.entry.c_str();
  std::string lib_text = !name.library.empty() ? name.library : cmpe::trimmed(library, 8);
  std::string cat_text = !name.catalog.empty() ? name.catalog : cmpe::name_text(catalog);
  // The window's own handle serves only an operand without library and catalog. Otherwise, or when
  // the window has no handle, the catalog is opened here and must be closed here; closing the
  // window's handle would take it away from the editor.
  bool own = name.library.empty() && name.catalog.empty() && handle;
  XLHANDLE* h = own ? handle : nullptr;
  if (!own && xlopen(lib_text.c_str(), cat_text.c_str(), -1, kXlInput, &h) != 0) {
    cmpe::to_line(fm, kCommandSet, 90, ent, "SOURCE");
    return;
  }
  // Looking the entry up first lets a missing entry get its own message, distinct from a copy that
  // fails.
  if (xlmfind(h, ent, -1, kSource) != 0) {
    cmpe::to_line(fm, kCatalogSet, 324, ent, "SOURCE");
  } else if (xnecopy(text, lib_text.c_str(), cat_text.c_str(), ent, kSource, description) != 0) {
    cmpe::to_line(fm, kCommandSet, 90, ent, "SOURCE");
  } else {
    // Ends the description inside its room before measuring it, so room must be at least 1 and the
    // length is at most room - 1.
    description[room - 1] = 0;
    *desclen = static_cast<std::int16_t>(strnlen(description, static_cast<std::size_t>(room - 1)));
    xnemodf(text, kXneSet);
  }
  if (!own) xlclose(h);
}

bool include(FMCOM* fm, XNEBUF* text) {
  std::string operand = cmpe::trimmed(fm->command.operands, sizeof fm->command.operands);
  // Only the first character is tested, so anything typed after the question mark is ignored.
  if (!operand.empty() && operand[0] == '?') {
    static const char* const kFilters[] = {"*.qor", "*.txt", "*"};
    char path[1024];
    if (wuxopsl(fm, 4, kFilters, 3, path, sizeof path) == 0) xnerwio(text, path);
    return true;
  }
  std::string command = "INCLUDE " + operand;
  xnepcmd(text, fm, command.c_str());
  return false;
}

void close_print(PrintState* p) {
  if (!p->file) return;
  int rc = fypclos(p->file);
  // The pointer is cleared whatever fypclos returned, so the next print opens a new file rather
  // than reusing a closed one.
  p->file = nullptr;
  if (rc != 0) xprrlog(rc);
}

bool print(FMCOM* fm, PrintState* p, XLHANDLE* catalog, const EditName* entry, XNEBUF* text) {
  if (!p->loaded) {
    // After a failed load the flag stays false, so a later call would try again.
    std::uint32_t rc = wiinstl(kPrintKey, "QORBLD  ", 1);
    if (rc != 0) {
      xprrlog(static_cast<int>(rc));
      return false;
    }
    p->loaded = true;
  }
  cmpe::blank_line(fm);
  int options = fmpopt(fm, 1);
  // A negative answer from the options leaves an already open print file as it is, and true keeps
  // the window running.
  if (options < 0) return true;
  std::string object = cmpe::trimmed(fm->print.object, sizeof fm->print.object);
  std::string type = cmpe::trimmed(fm->print.type, sizeof fm->print.type);
  if (type.empty()) type = "SOURCE";
  if (object.empty()) object = cmpe::name_text(entry);
  if (object.empty()) {
    cmpe::to_line(fm, kCatalogSet, 337);
    return true;
  }
  // The open file is kept only when the options returned 0 and fypinfo reports 0. Otherwise it is
  // closed here so that the block below opens another; the append choice therefore matters only at
  // an opening.
  if (p->file && (options != 0 || fypinfo(p->file) != 0)) close_print(p);
  if (!p->file) {
    p->file = fypopen(catalog, fm->print.file, fm->print.append ? 'A' : 'O');
    if (!p->file) return true;
  }
  fypputi(p->file);
  std::string upper_type = upper(type);
  EditName asked{};
  cmpe::set_name(&asked, object);
  // Only a request for the window's own SOURCE entry passes the text being edited; anything else
  // passes null and is named by catalog, object and type.
  bool own = upper_type == "SOURCE" && cmpe::same_catalog(&asked, entry);
  std::string padded = upper_type;
  // Pads a short type to eight characters and cuts a longer one.
  padded.resize(8, ' ');
  int rc = abptobj(p->file, catalog, object.c_str(), padded.c_str(), own ? text : nullptr, 0);
  // Three results map to message numbers; any other is itself used as the number. Only 334 counts
  // as done, and every other number leads to fypskip.
  int number = rc == kPrintNoEntry ? 328 : rc == kPrintBadType ? 330 : rc == kPrintDone ? 334 : rc;
  cmpe::to_line(fm, kCatalogSet, number, object.c_str(), type.c_str());
  if (number != 334) fypskip(p->file, -1);
  fyppute(p->file);
  // A nonzero answer closes the file right after this print instead of keeping it for the next.
  if (fypfree(p->file)) close_print(p);
  return true;
}

// Unlike close_print, this answers the user, but a failed close goes to the log without the
// success message.
void free_print(FMCOM* fm, PrintState* p) {
  if (!p->file) {
    cmpe::to_line(fm, kScreenSet, 8);
    return;
  }
  int rc = fypclos(p->file);
  p->file = nullptr;
  if (rc != 0)
    xprrlog(rc);
  else
    cmpe::to_line(fm, kScreenSet, 7);
}

int ask(FMCOM* fm, XUWINDOW* window, int number, int buttons, int title) {
  int a = mdledl3(fm, window, number, 'W', buttons, title);
  return a < 0 ? 3 : a;
}

int closing_question(FMCOM* fm, XUWINDOW* window, const EditName* entry, const char* type,
                     int number, int title) {
  // Button 3 and a box without an answer both arrive as 3, so a failed question keeps the window
  // open instead of dropping the text.
  int a = ask(fm, window, number, 4, title);
  if (a == 3) {
    cmpe::to_line(fm, 421, 3007);
    return -1;
  }
  if (a == 2) {
    cmpe::to_line(fm, 421, 3121, static_cast<int>(entry->length), entry->text, type);
    return 0;
  }
  return 1;
}

}  // namespace qor::edwin
