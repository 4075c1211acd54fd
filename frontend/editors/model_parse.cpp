// The model editor's parse runs: the model services started, reset and ended on a model block
// (mdlepi, mdlept), the text fed to the compiler from the editor (mdleper, mdlepeb), from the
// SOURCE member (mdlepcl, mdlepcb), from an array of lines (mdlepsl) or as one statement
// (mdlepso), the result reported (mdleplp) and source lines listed to the log. Then the names:
// full member names (mdlecre), a name with a number (znamrev), and the reconciliation of the
// specification list with the program's variables (mdlepvp, cmpl2sv2, name2item, mdlepvr,
// mdlepvm).
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <functional>
#include <string>
#include <vector>

#include "envstore/list_utilities.h"
#include "frontend/editors/cmpedit.h"
#include "frontend/editors/cmpedit_util.h"
#include "frontend/editors/model_edit.h"
#include "host/frame_manager.h"
#include "host/library.h"
#include "host/lists.h"
#include "host/log.h"
#include "host/model_services.h"
#include "host/module.h"
#include "host/screen.h"

namespace qor {
namespace {

// Feeds model text to the compiler line by line and turns its answers into one result, a position
// and message text. The runs differ in where the lines come from: each supplies a function giving
// the next line, and check_lines does the rest, except in mdlepso, which builds a single statement
// itself. A session must be started before the text is fed and ended only after the program has
// been stored or its variables read, since both come from the session. The later functions compare
// the variables of a compiled program with the lists of a specification, removing names that no
// longer exist and reporting those without a role.
constexpr const char* kModelServicesModule = "QORMODLA";

// One message goes to one place: the log when report is set, otherwise the caller's message text.
// msgtext is therefore not touched in a reporting run.
void tell(int report, CMPTEXT* msgtext, int number, int argument, bool with_argument) {
  if (report) {
    with_argument ? xpmlog(kMdleSet, number, argument) : xpmlog(kMdleSet, number);
  } else if (with_argument) {
    cmpe::append(msgtext, number, argument);
  } else {
    cmpe::append(msgtext, number);
  }
}

void rtrim(std::string& s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == 0)) s.pop_back();
}

// The lines of an editor from its read cursor, through a buffer of the caller.
std::function<bool(std::string&)> editor_lines(XNEBUF* editor, std::vector<char>& buffer) {
  // The editor pointer is copied but the buffer is held by reference, so the caller's buffer must
  // outlive the returned function. A line ends at its first null or at the end of the buffer, and
  // any nonzero answer from the editor counts as the end of the text.
  return [editor, &buffer](std::string& line) {
    int len = 0;
    if (xneread(editor, buffer.data(), static_cast<int>(buffer.size()), &len) != 0) return false;
    line.assign(buffer.data(), strnlen(buffer.data(), buffer.size()));
    return true;
  };
}

// Feeds lines to the compiler and maps its answers, then ends the text with the end statement.
// next() gives the following line, false at the end. first_line is the number of the first.
int check_lines(MDLEBLOCK* b, const std::function<bool(std::string&)>& next, int parse_option,
                int report, int first_line, std::int32_t* position, CMPTEXT* msgtext,
                CMPTEXT* errtext) {
  std::int32_t pos = 0;
  int result = 0, lines = 0, last = 0, answer = 0;
  std::string line;
  // In a reporting run the compiler is given no message text to fill; errtext is passed either
  // way.
  CMPTEXT* messages = report ? nullptr : msgtext;
  cmpe::CommentScan comments;
  while (next(line)) {
    ++lines;
    // The comment scan sees the line before it is trimmed and numbers it as the error report does:
    // lines - 1 + first_line. The third line is 3 when counting starts at 1, and 2 for mdlepsl,
    // which starts at 0.
    comments.scan(line, lines - 1 + first_line, true);
    rtrim(line);
    last = static_cast<int>(line.size());
    answer = cmpprss(&b->session, line.c_str(), parse_option, messages, errtext);
    result = line_error(report, answer, lines - 1 + first_line, &pos, msgtext);
    // Any nonzero result stops the feeding, 1 included; the steps below still treat 1 as a text
    // that can be completed.
    if (result != 0) break;
  }
  // An empty text returns before the end statement is sent and before position is written, so the
  // caller's position keeps its old value.
  if (lines == 0) return kMdleEmpty;
  // A comment never closed took the rest of the text: an error at the place it begins.
  if ((result == 0 || result == 1) && comments.report_open(msgtext, &pos)) {
    result = kMdleCompile;
  } else if (result == 0 || result == 1) {
    // The text ended inside a statement. That is reported as 3161 and lowers the result to 1, and
    // the answer is reset to 0 so that the end statement is still sent below.
    if (answer == kCmpIncomplete) {
      tell(report, msgtext, 3161, 0, false);
      answer = 0;
      result = 1;
    }
    if (answer == 0) answer = cmpprss(&b->session, kCmpEndMarker, parse_option, messages, errtext);
    // quit_error judges the last answer, with the number of lines and the length of the last one
    // to place an error at the end of the text. A 0 from it keeps the earlier result, so a 1 set
    // above survives.
    int q = quit_error(report, answer, lines, last, &pos, msgtext);
    if (q != 0) result = q;
  }
  if (position) *position = pos;
  return result;
}

// Stores the compiled program of the last parse as the area's MODEL member. 0 or -990.
int store_model(MDLEBLOCK* b, MODWORK* area) {
  // The stored length is limited to the range 0 to kMdleDescription, so an odd desclen cannot
  // reach past the description field.
  auto n = static_cast<std::uint16_t>(std::clamp<int>(area->desclen, 0, kMdleDescription));
  CMPTEXT description{kMdleDescription, n, area->description};
  char kind_chars[] = "MODEL";
  CMPTEXT kind{5, 5, kind_chars};
  CMPTEXT current{0, 0, nullptr};
  if (cmpsavs(&b->session, area->modelmem.fullname, -1, &kind, &description, &current) == 0) {
    // Set only after the save succeeded; a failure leaves the flag as it was and adds a message
    // with the full name.
    area->modelmem.exists = true;
    return 0;
  }
  cmpe::append(&area->msgtext, 3109, static_cast<int>(std::strlen(area->modelmem.fullname)),
               area->modelmem.fullname);
  return kMdleNotStored;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Item names of a list.
std::string item_name(const SLIST* list, int position) {
  // Both readers give an empty string when the item cannot be read, so callers test for empty
  // instead of handling an error code.
  char buf[257];
  int n = slitmn(list, position, buf, sizeof buf);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

std::string item_text(const SLIST* list, int position) {
  char buf[kMdleText + 1];
  int n = 0;
  if (slitmc(list, position, buf, sizeof buf, &n) != 0 || n < 0) return {};
  return std::string(buf, static_cast<std::size_t>(std::min<int>(n, kMdleText)));
}

// A null list is accepted and an id of 0 counts as absent, so calls can be nested: the PARM list
// inside ESTIMATES is fetched in one expression, and a missing outer list simply gives null.
SLIST* sublist_of(const SLIST* list, const char* name) {
  int id = 0;
  if (!list || slgnl(list, name, -1, &id) != 0 || !id) return nullptr;
  return slistp(nullptr, id);
}

// Listing of one source line as message 421/3010.
void list_line(int width, int number, std::string line) {
  rtrim(line);
  char num[16];
  std::snprintf(num, sizeof num, "%*d", width, number);
  xpmlog(kMdleSet, 3010, num, static_cast<int>(line.size()), line.c_str());
}

int number_width(int last) {
  // Digits of the highest number: for 120 the logarithm is about 2.08, plus 1 is 3.08, and the
  // floor gives 3. Values below 1 are raised to 1 first, as zero has no logarithm. The width stops
  // at 5, but a longer number is still printed whole.
  int w = static_cast<int>(std::floor(zqlog10(static_cast<double>(std::max(last, 1))) + 1));
  return std::clamp(w, 1, 5);
}

}  // namespace

// Kind 1 starts a session and records fm in the block; any other kind resets the session the block
// already has. The module is installed first when asked for, and a failed install (3000) skips the
// start. started is set only on success, so mdlept has nothing to end after a failed start.
// Without msgtext a failure shows only in the return value.
int mdlepi(FMCOM* fm, int install, int kind, MDLEBLOCK* block, CMPTEXT* msgtext) {
  if (!block) return kMdleServices;
  if (kind == 1) block->fm = fm;
  int failure = 0;
  char line[kModelMessageLine + 1] = {};
  if (install && wiinstl(kModelServicesKey, kModelServicesModule, 1) != 0) failure = 3000;
  if (!failure) {
    int rc = kind == 1 ? modintl(&block->session, line) : modresl(&block->session, line);
    if (rc != 0) failure = 3002;
    else block->started = true;
  }
  if (!failure) return 0;
  if (msgtext) {
    cmpe::append(msgtext, failure);
    xebug("QORMDLE:%*s", static_cast<int>(msgtext->length), msgtext->text);
  }
  return kMdleServices;
}

int mdlept(MDLEBLOCK* block, CMPTEXT* msgtext) {
  if (!block || !block->started) return 0;
  // Cleared before the session is ended, so a second call returns 0 without ending it again, even
  // if the first attempt failed.
  block->started = false;
  char line[kModelMessageLine + 1] = {};
  if (modendl(&block->session, line) == 0) return 0;
  if (msgtext) {
    cmpe::append(msgtext, 3004);
    xebug("QORMDLE:%*s", static_cast<int>(msgtext->length), msgtext->text);
  }
  return kMdleServices;
}

int mdleper(FMCOM* fm, MDLEBLOCK* block, XNEBUF* editor, int parse_option, int report,
            std::int32_t* position, CMPTEXT* msgtext, CMPTEXT* errtext) {
  // The block must already hold a session, as this only resets it. The session is left running
  // afterwards, so the caller can still use the compiled program and has to end it with mdlept.
  if (mdlepi(fm, 0, 2, block, nullptr) != 0) return kMdleServices;
  cmpe::clear(msgtext);
  cmpe::clear(errtext);
  xneseek(editor, kXneTop);
  std::vector<char> buffer(kMdleText + 2);
  auto next = editor_lines(editor, buffer);
  return check_lines(block, next, parse_option, report, 1, position, msgtext, errtext);
}

int mdlepeb(FMCOM* fm, XNEBUF* editor, MODWORK* area, int parse_option, int report) {
  MDLEBLOCK b{};
  if (mdlepi(fm, 1, 1, &b, &area->msgtext) != 0) return kMdleServices;
  cmpe::clear(&area->msgtext);
  cmpe::clear(&area->errtext);
  xneseek(editor, kXneTop);
  std::vector<char> buffer(kMdleText + 2);
  auto next = editor_lines(editor, buffer);
  int result = check_lines(&b, next, parse_option, report, 1, &area->errpos, &area->msgtext,
                           &area->errtext);
  // A text completed with result 1 is stored too. Storing has to come before mdlept, because the
  // program is saved out of the session.
  if (result == 0 || result == 1) {
    int stored = store_model(&b, area);
    if (stored != 0) result = stored;
  }
  if (mdlept(&b, &area->msgtext) != 0) result = kMdleServices;
  return result;
}

int mdlepcl(FMCOM* fm, XLHANDLE* catalog, MODWORK* area, int parse_option, int report,
            int store) {
  XLMEMBER* member = nullptr;
  // A missing catalog gets an error code without a call, so it takes the same way as a member that
  // cannot be opened: message 3107 and kMdleNoSource.
  int rc = catalog ? xlmopen(catalog, area->modent.text, area->modent.length, kModSourceType,
                             kXlInput, nullptr, &member)
                   : kHostNotOpen;
  long record = 0;
  if (rc == 0 && (xlminfo(member, kXlmRecordLength, &record, nullptr, 0) != 0 || record < 1)) {
    (void)xlmclos(member, 0);  // only read: nothing to keep
    rc = 1;
  }
  if (rc != 0) {
    cmpe::append(&area->msgtext, 3107, static_cast<int>(area->modent.length), area->modent.text,
                 kModSourceType);
    return kMdleNoSource;
  }
  // One byte more than the longest record, and never fewer than 12: a record length of 80 gives 81
  // bytes, one of 5 gives 12.
  std::vector<char> buffer(static_cast<std::size_t>(std::max<long>(record, 11)) + 1);
  MDLEBLOCK b{};
  if (mdlepi(fm, 1, 1, &b, &area->msgtext) != 0) {
    (void)xlmclos(member, 0);  // only read: nothing to keep
    return kMdleServices;
  }
  // Cleared only once the session has started, so a message from a failed start is not lost.
  cmpe::clear(&area->msgtext);
  cmpe::clear(&area->errtext);
  auto next = [&](std::string& line) {
    int len = 0;
    if (xlmgetl(member, buffer.data(), static_cast<int>(buffer.size()), &len) != 0) return false;
    line.assign(buffer.data(), strnlen(buffer.data(), buffer.size()));
    return true;
  };
  int result = check_lines(&b, next, parse_option, report, 1, &area->errpos, &area->msgtext,
                           &area->errtext);
  // Only a clean result of 0 is stored here, unlike in mdlepeb, and only if the caller asked for
  // it.
  if (result == 0 && store) result = store_model(&b, area);
  if (mdlept(&b, &area->msgtext) != 0) result = kMdleServices;
  (void)xlmclos(member, 0);  // only read: nothing to keep
  return result;
}

// The SOURCE member compiled by the area's names alone: its catalog is opened for the time of
// the compile and the member fed line by line, as mdlepcl feeds it.
int mdlepcb(FMCOM* fm, MODWORK* area, int parse_option, int report, int store) {
  std::string lib = cmpe::trimmed(area->modlib, 8);
  std::string cat = cmpe::name_text(&area->modcat);
  XLHANDLE* handle = nullptr;
  if (xlopen(lib.c_str(), cat.c_str(), static_cast<int>(cat.size()), kXlInput, &handle) != 0)
    return kMdleServices;
  int result = mdlepcl(fm, handle, area, parse_option, report, store);
  xlclose(handle);
  // A missing member is reported like a catalog that cannot be opened. mdleplp has a message for
  // kMdleServices but none for kMdleNoSource, so the change of code gives the user something to
  // read.
  return result == kMdleNoSource ? kMdleServices : result;
}

int mdlepsl(const unsigned char* const* lines, int count, int parse_option,
            std::int32_t* position, CMPTEXT* msgtext, CMPTEXT* errtext) {
  // Works on a plain compiler session without the model services, so it starts and ends that
  // session itself instead of calling mdlepi and mdlept.
  MDLEBLOCK b{};
  if (wiinstl(kCompilerKey, kCompilerModule, 1) != 0) {
    cmpe::append(msgtext, 3001);
    xebug("QORMDLE:%*s", msgtext ? static_cast<int>(msgtext->length) : 0,
          msgtext ? msgtext->text : "");
    return kMdleServices;
  }
  if (cmpints(&b.session) != 0) {
    cmpe::append(msgtext, 3003);
    xebug("QORMDLE:%*s", msgtext ? static_cast<int>(msgtext->length) : 0,
          msgtext ? msgtext->text : "");
    return kMdleServices;
  }
  int i = 0;
  auto next = [&](std::string& line) {
    if (!lines || i >= count) return false;
    const unsigned char* l = lines[i++];
    // The first byte of a line is its length and the text follows it: a byte of 3 and then a=1
    // gives three characters. A line can therefore hold at most 255 and needs no closing null.
    line.assign(reinterpret_cast<const char*>(l + 1), l[0]);
    return true;
  };
  // Lines are numbered from 0 here, and messages go to the caller's text, never to the log. With
  // no lines the result is kMdleEmpty, and the session is still ended below.
  int result = check_lines(&b, next, parse_option, 0, 0, position, msgtext, errtext);
  if (cmpends(&b.session) != 0) {
    cmpe::append(msgtext, 3005);
    xebug("QORMDLE:%*s", msgtext ? static_cast<int>(msgtext->length) : 0,
          msgtext ? msgtext->text : "");
    result = kMdleServices;
  }
  return result;
}

int mdlepso(FMCOM* fm, char kind, const char* label, int label_len, const SLIST* lines,
            int parse_option, SLIST* target, std::int32_t* position, CMPTEXT* msgtext,
            CMPTEXT* errtext) {
  MDLEBLOCK b{};
  if (mdlepi(fm, 1, 1, &b, msgtext) != 0) return kMdleServices;
  cmpe::clear(msgtext);
  // Every failure after the start leaves through here, so the target list is emptied and the
  // session ended; a caller never sees half a list of variables.
  auto fail = [&](int r) {
    if (target) slclear(target, kSlWithSublists);
    (void)mdlept(&b, nullptr);  // ends the parse; nothing after it needs the session
    return r;
  };
  // The keyword is sent ahead of the lines, so these hold only the body of the statement. For any
  // other kind the lines must bring their own keyword.
  const char* keyword = kind == 'B' ? "BOUNDS " : kind == 'E' ? "ESTIMATE "
                       : kind == 'R' ? "RESTRICT " : kind == 'T' ? "TEST " : nullptr;
  CMPTEXT* messages = msgtext;
  int answer = 0;
  // Only an answer above 0 is a refusal. The keyword alone is not yet a whole statement, so other
  // answers are let through.
  if (keyword && cmpprss(&b.session, keyword, parse_option, messages, errtext) > 0) {
    cmpe::append(msgtext, 3002);
    xebug("QORMDLE:%*s", msgtext ? static_cast<int>(msgtext->length) : 0,
          msgtext ? msgtext->text : "");
    return fail(kMdleServices);
  }
  if (label && label_len > 0) {
    // The label is cut at 256 characters, trimmed and put in double quotes, with a blank to
    // separate it from the text that follows.
    std::string l(label, static_cast<std::size_t>(std::min(label_len, 256)));
    rtrim(l);
    l = "\"" + l + "\" ";
    if (cmpprss(&b.session, l.c_str(), parse_option, messages, errtext) > 0) {
      cmpe::clear(msgtext);
      cmpe::append_text(msgtext, "ERROR: Improper statement label.");
      xebug("QORMDLE:%*s", msgtext ? static_cast<int>(msgtext->length) : 0,
            msgtext ? msgtext->text : "");
      return fail(kMdleServices);
    }
  }
  std::int32_t pos = 0;
  int result = 0, count = 0, last = 0;
  for (int i = 1, n = slnitm(lines); i <= n && result == 0; ++i) {
    // Items that are not character are passed over and do not count, so line numbers in errors
    // refer to the lines really sent, starting at 0.
    if (slityp(lines, i) != kSlChar) continue;
    std::string l = item_text(lines, i).substr(0, 259);
    rtrim(l);
    last = static_cast<int>(l.size());
    answer = cmpprss(&b.session, l.c_str(), parse_option, messages, errtext);
    result = line_error(0, answer, count++, &pos, msgtext);
  }
  if (result == 0 || result == 1) {
    // Lines that leave the statement open are closed with a semicolon first; the end statement
    // follows only if that was accepted with 0.
    if (answer == kCmpIncomplete) answer = cmpprss(&b.session, " ; ", parse_option, messages, errtext);
    if (answer == 0) answer = cmpprss(&b.session, kCmpEndMarker, parse_option, messages, errtext);
    int q = quit_error(0, answer, count, last, &pos, msgtext);
    if (q != 0) result = q;
  }
  if (position) *position = pos;
  // Stricter than the other runs: a result of 1 also clears the target, so variables are returned
  // only after a result of 0.
  if (result != 0) return fail(result);
  // Reads the variables from the session's program, so it has to run before mdlept.
  if (target && mdlepvp(fm, &b, target) < 0) return fail(kMdleNoMemory);
  (void)mdlept(&b, nullptr);  // ends the parse; nothing after it needs the session
  return result;
}

// Writes the outcome to the log in detail and to message in one line. Results other than 0, 1,
// kMdleCompile and kMdleServices leave both untouched. message may be null; otherwise it needs
// room for kFmMessageLength characters and a null.
void mdleplp(int result, MODWORK* area, char* message) {
  const int elen = area->modent.length;
  const char* ent = area->modent.text;
  constexpr int kRoom = kFmMessageLength + 1;
  auto blank = [&] {
    if (!message) return;
    std::memset(message, ' ', kFmMessageLength);
    message[kFmMessageLength] = 0;
  };
  if (result == 0 || result == 1) {
    if (result == 1 && area->msgtext.length > 0)
      xpslog("%*s", static_cast<int>(area->msgtext.length), area->msgtext.text);
    xpmlog(kMdleSet, 3147, elen, ent, kModSourceType, static_cast<int>(area->errpos));
    blank();
    if (message) cmpe::format(message, kRoom, kMdleSet, 3149, elen, ent, kModSourceType);
  } else if (result == kMdleCompile) {
    // errpos above 0 means a known place, and the messages then carry the position; otherwise the
    // variants without one are used, here and in the message line below.
    if (area->errpos > 0)
      xpmlog(kMdleSet, 3151, static_cast<int>(area->errpos));
    else
      xpmlog(kMdleSet, 3152);
    if (area->errtext.length > 0)
      xpslog("%*s", static_cast<int>(area->errtext.length), area->errtext.text);
    if (area->msgtext.length > 0)
      xpslog("%*s", static_cast<int>(area->msgtext.length), area->msgtext.text);
    xpmlog(kMdleSet, 3157, elen, ent, kModSourceType);
    blank();
    if (!message) return;
    if (area->errpos > 0)
      cmpe::format(message, kRoom, kMdleSet, 3153, static_cast<int>(area->errpos), elen, ent,
                   kModSourceType);
    else
      cmpe::format(message, kRoom, kMdleSet, 3155, elen, ent, kModSourceType);
  } else if (result == kMdleServices) {
    xpmlog(kMdleSet, 3172, elen, ent, kModSourceType);
    blank();
    if (message) cmpe::format(message, kRoom, kMdleSet, 3173, elen, ent, kModSourceType);
  }
}

int mdlepce(XLHANDLE* catalog, const EditName* entry, int first, int last) {
  if (first < 1 || last < first) {
    xebug("QORMDLE:Unable to read source code.");
    return kMdleBadName;
  }
  XLMEMBER* member = nullptr;
  if (!catalog || xlmopen(catalog, entry->text, entry->length, kModSourceType, kXlInput, nullptr,
                          &member) != 0)
    return kMdleNoSource;
  std::vector<char> buffer(kMdleText + 2);
  int width = number_width(last);
  int result = 0;
  // The member is read from its first record, and records before first are skipped without being
  // listed: for 3 to 5, five are read and three shown. If the member ends before last, the result
  // is kMdleNoSource, but the lines already listed stay in the log.
  for (int n = 1; n <= last; ++n) {
    int len = 0;
    if (xlmgetl(member, buffer.data(), static_cast<int>(buffer.size()), &len) != 0) {
      result = kMdleNoSource;
      break;
    }
    if (n >= first) list_line(width, n, std::string(buffer.data(), strnlen(buffer.data(), buffer.size())));
  }
  (void)xlmclos(member, 0);  // only read: nothing to keep
  return result;
}

int mdlepse(const unsigned char* const* lines, int, int first, int last) {
  if (first < 1 || last < first) {
    xebug("QORMDLE:Unable to read source code.");
    return kMdleBadName;
  }
  int width = number_width(last);
  for (int i = first; i < last; ++i)
    list_line(width, i, std::string(reinterpret_cast<const char*>(lines[i] + 1), lines[i][0]));
  return 0;
}

int mdlepee(XNEBUF* editor, int first, int last) {
  if (first < 1 || last < first) {
    xebug("QORMDLE:Unable to read source code.");
    return kMdleBadName;
  }
  // Unlike a member, the editor can be placed directly on the first wanted line, so nothing is
  // read and thrown away.
  xneseek(editor, first);
  std::vector<char> buffer(kMdleText + 2);
  int width = number_width(last);
  for (int n = first; n <= last; ++n) {
    int len = 0;
    if (xneread(editor, buffer.data(), static_cast<int>(buffer.size()), &len) != 0) {
      xebug("QORMDLE:Unable to read source code.");
      return kMdleNoSource;
    }
    list_line(width, n, std::string(buffer.data(), strnlen(buffer.data(), buffer.size())));
  }
  return 0;
}

// Null parts are passed on as empty names of length 0. capacity does not count the closing null:
// callers pass kMdleFullName with a buffer one byte longer.
int mdlecre(const char* library, const char* catalog, int catalog_len, const char* entry,
            int entry_len, const char* type, int capacity, char* target) {
  if (capacity < 1 || !target) return -1;
  return znamcre(library ? library : "", catalog ? catalog : "", catalog ? catalog_len : 0,
                 entry ? entry : "", entry ? entry_len : 0, type ? type : "", capacity, target);
}

int znamrev(const char* name, int length, int number, EditName* out) {
  if (number < 0 || !out) return -1;
  std::string n = cmpe::trimmed(name ? name : "", name ? static_cast<int>(strnlen(name, 32)) : 0);
  std::string digits = std::to_string(number);
  // The number is kept whole and the name gives way. MODELNAME with length 8 and number 12 leaves
  // room for 6 characters and becomes MODELN12. If not even one character of the name would fit,
  // the result is -1 and out is not changed.
  int room = std::min(length, 32) - static_cast<int>(digits.size());
  if (room < 1) return -1;
  if (static_cast<int>(n.size()) > room) n.resize(static_cast<std::size_t>(room));
  n += digits;
  cmpe::set_name(out, n);
  return static_cast<int>(n.size());
}

// The caller owns the returned list and must free it; null means that memory ran out, and a list
// begun is freed here. Each item has the variable's name both as its name and as its value, so it
// can be searched either way.
SLIST* cmpl2sv2(SLPOOL* pool, const CMPSYM* symbols) {
  SLIST* list = nullptr;
  if (!slnewl(pool, 0, &list) || !list) return nullptr;
  static const char* const kResultWords[] = {"EQ", "PRED", "MSE", "DERT", "RESID", "NRESID",
                                             "N", "H", "ERROR"};
  for (const CMPSYM* s = symbols; s; s = s->next) {
    if (cmp_attribute_word(*s) & kSymNoModelVariable) continue;
    std::string name(s->name, static_cast<std::size_t>(std::clamp(s->name_len, 0, 135)));
    std::size_t dot = name.find('.');
    if (dot != std::string::npos) {
      // A name with a dot is kept only if 1 to 6 characters stand before the dot.
      if (dot < 1 || dot > 6) continue;
      std::string part = upper(name.substr(0, dot));
      part.resize(6, ' ');
      bool result_name = false;
      // The part before the dot is compared in upper case, and each word only with its beginning.
      // So pred.y is left out as a result of the model, while a.y stays.
      for (const char* w : kResultWords)
        if (part.compare(0, std::strlen(w), w) == 0) result_name = true;
      if (result_name) continue;
    }
    if (slinsc(list, name.data(), static_cast<int>(name.size()), name.data(),
               static_cast<int>(name.size()), kSlAppend) != 0) {
      slfree(pool, slid(list), kSlWithSublists);
      return nullptr;
    }
  }
  return list;
}

// Merges names into a list kept in order without regard to case, where a shorter name goes before
// a longer one that begins with it. Returns the new number of items, or -1 if an insert fails;
// names inserted before that stay.
int name2item(const SLIST* source, SLIST* target) {
  if (!target) return -1;
  int count = slnitm(target);
  int n = slnitm(source);
  for (int i = 1; i <= n; ++i) {
    std::string name = item_name(source, i);
    if (name.empty()) continue;
    int at = 0;  // insert before this position; 0: at the end
    bool present = false;
    for (int j = 1; j <= count; ++j) {
      std::string have = item_name(target, j);
      std::size_t shorter = std::min(name.size(), have.size());
      // Only the common length is compared, and the sizes decide a tie. With ALPHA and BETA in the
      // target, ALP goes before position 1, alpha is present and skipped, and GAMMA passes both
      // and is appended. The search stops at the first later name, so the target must already be
      // in order for duplicates to be found.
      int c = strncasecmp(name.c_str(), have.c_str(), shorter);
      if (c == 0 && name.size() == have.size()) {
        present = true;
        break;
      }
      if (c < 0 || (c == 0 && name.size() < have.size())) {
        at = j;
        break;
      }
    }
    if (present) continue;
    if (slinsc(target, name.data(), static_cast<int>(name.size()), name.data(),
               static_cast<int>(name.size()), at ? at : kSlAppend) != 0)
      return -1;
    ++count;
  }
  return count;
}

int mdlepvp(FMCOM* fm, MDLEBLOCK* block, SLIST* target) {
  if (!target || !block) return -1;
  // Emptied before anything can fail, so after a -1 the old names are gone and the list may hold
  // only part of the new ones.
  slclear(target, kSlWithSublists);
  CMPSYM* lists[3] = {};
  if (!block->session.program ||
      cmpvars(block->session.program, &lists[0], &lists[1], &lists[2]) != 0)
    return -1;
  SLPOOL* pool = mdle_pool(fm);
  // The compiler gives up to three chains of symbols. Merging them through name2item gives one
  // ordered list in which a name found in several chains stands once.
  for (CMPSYM* symbols : lists) {
    if (!symbols) continue;
    SLIST* names = cmpl2sv2(pool, symbols);
    if (!names) return -1;
    int rc = name2item(names, target);
    slfree(pool, slid(names), kSlWithSublists);
    if (rc < 0) return -1;
  }
  return slnitm(target);
}

int mdlepvr(FMCOM* fm, const SLIST* variables, SLIST* modspec, CMPTEXT* msgtext) {
  SLPOOL* pool = mdle_pool(fm);
  SLIST* roles = nullptr;
  if (!slnewl(pool, 0, &roles) || !roles) return -1;
  cmpe::clear(msgtext);
  struct Role {
    const char* name;
    int message;
  };
  static const Role kRoles[] = {{"PARM", 3201},   {"ENDO", 3202},    {"EXOG", 3203},
                                {"INSTR", 3204},  {"CONTROL", 3205}, {"TEMP", 3215}};
  SLIST* parm = sublist_of(sublist_of(modspec, "ESTIMATES"), "PARM");
  bool first = true;  // the heading goes before the first removal of any role
  for (const Role& r : kRoles) {
    SLIST* list = std::strcmp(r.name, "PARM") == 0 ? parm : sublist_of(modspec, r.name);
    if (!list) continue;
    // Runs from the last item to the first, because deleting an item moves those behind it and a
    // forward loop would skip one. The name is copied out before the deletion, since the message
    // still needs it.
    for (int i = slnitm(list); i >= 1; --i) {
      std::string name = item_name(list, i);
      if (slsrchc(variables, name.data(), static_cast<int>(name.size()), 0, 1, 1) != 0) continue;
      slditm(list, i);
      if (first) cmpe::append(msgtext, 3200);
      first = false;
      cmpe::append(msgtext, r.message, static_cast<int>(name.size()), name.c_str());
    }
    // Only memory can refuse a name: the role list then lacks it, and the comparison below
    // works on the names that were added.
    (void)name2item(list, roles);
  }
  SLIST* unused = nullptr;
  // By now roles holds the names that survived in any of the role lists, so what the comparison
  // leaves over are variables of the program without a role.
  int found = slcmplc(pool, variables, roles, &unused);
  if (found > 0) {
    cmpe::append(msgtext, 3208);
    for (int i = 1; i <= slnitm(unused); ++i) {
      std::string name = item_text(unused, i);
      cmpe::append(msgtext, 3209, static_cast<int>(name.size()), name.c_str());
    }
  }
  if (unused) slfree(pool, slid(unused), kSlWithSublists);
  static const Role kStatements[] = {{"RESTRICT", 3210}, {"TEST", 3211}, {"ESTIMATE", 3212}};
  // Runs after the role lists were cut down, so a statement using a parameter just removed from
  // PARM is dropped as well. Without a PARM list no statement is checked.
  for (const Role& r : kStatements) {
    SLIST* list = sublist_of(modspec, r.name);
    if (!list || !parm) continue;
    // Separate from the flag above: each kind of statement gets its own heading, written only when
    // the first named one is removed.
    bool first = true;
    for (int i = slnitm(list); i >= 1; --i) {
      int id = 0;
      if (slityp(list, i) != kSlList || slitml(list, i, &id) != 0) {
        slditm(list, i);
        continue;
      }
      SLIST* statement = slistp(nullptr, id);
      SLIST* parameters = sublist_of(statement, "PARAMETERS");
      // A statement without a PARAMETERS list cannot be checked and is removed like one that names
      // an unknown parameter.
      bool fits = parameters != nullptr;
      for (int k = 1; fits && k <= slnitm(parameters); ++k) {
        if (slityp(parameters, k) != kSlChar) continue;
        std::string p = item_text(parameters, k);
        if (slsrchn(parm, p.data(), static_cast<int>(p.size())) == 0) fits = false;
      }
      if (fits) continue;
      char label[257];
      int len = 0;
      // The label has to be read before the statement is freed. A statement without a name is
      // removed without a message.
      bool named = slgnc(statement, "NAME", -1, label, sizeof label, &len) == 0;
      slditm(list, i);
      slfree(pool, id, kSlWithSublists);
      if (!named) continue;
      if (first) cmpe::append(msgtext, r.message);
      first = false;
      cmpe::append(msgtext, 3209, std::min(len, 256), label);
    }
  }
  slfree(pool, slid(roles), kSlWithSublists);
  // The number of variables without a role; removed names and statements show only in msgtext. A
  // negative answer from the comparison is returned as 0.
  return std::max(found, 0);
}

int mdlepvm(FMCOM* fm, const SLIST* map, const SLIST* modspec) {
  if (!modspec || slnitm(modspec) < 1) return -1;
  int sum = 0;
  for (const char* role : {"ENDO", "EXOG", "INSTR", "CONTROL", "WEIGHT", "IDVARS", "TEMP"}) {
    SLIST* list = sublist_of(modspec, role);
    if (!list) continue;
    // Only positive counts are added, so results of 2, -1 and 1 make 3, and a failed search in one
    // role does not spoil the others. Roles missing from the specification are passed over.
    int n = zslsrch(mdle_pool(fm), map, list);
    if (n > 0) sum += n;
  }
  return sum;
}

}  // namespace qor
