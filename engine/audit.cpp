// The audit trail: opening the audit file (AUDIT_FILE or the fallback "audit.log") and writing
// records, each the text of a numbered message appended as one line. Without an audit file the
// records go to the listing.
#include "engine/audit.h"

#include <cstring>
#include <string>

#include "engine/rskcon.h"
#include "engine/search_path.h"
#include "host/files.h"
#include "host/formats.h"
#include "host/generic.h"
#include "host/log.h"

namespace qor {
namespace {

constexpr int kRecordRoom = 514;  // a record's message text: 513 bytes and the terminator
constexpr char kBlankRef[9] = "        ";
constexpr char kFallback[] = "audit.log";
constexpr int kDatetimeWidth = 16;  // when start-up has not looked the format up

// The text of message (set, number), cut to 513 bytes and formatted with args; false when the
// catalogue has no such message.
bool record_text(int set, int number, std::va_list args, std::string* out) {
  char format[kRecordRoom];
  if (wkread(set, number, format, sizeof format) < 0) return false;
  std::va_list sized;
  va_copy(sized, args);
  int length = xvpsstr(nullptr, 0, format, sized);
  va_end(sized);
  out->assign(static_cast<std::size_t>(length > 0 ? length : 0) + 1, '\0');
  std::va_list filled;
  va_copy(filled, args);
  xvpsstr(out->data(), static_cast<int>(out->size()), format, filled);
  va_end(filled);
  out->pop_back();
  return true;
}

std::string audit_path_text(const RSKCON* con) {
  return std::string(con->audit_path.text ? con->audit_path.text : "", con->audit_path.length);
}

// Assigns a fileref to the audit path and checks that the file can be written (it is created
// when missing, never emptied). 0, or the message number of the failure.
int open_audit_file(const std::string& path, char* fileref) {
  std::memcpy(fileref, kBlankRef, 8);
  if (xxrasgn(fileref, path.c_str(), static_cast<int>(path.size())) != 0) return 3921;
  XXFILE* file = nullptr;
  if (xxropen(fileref, kXxAppend, 0, &file) != 0) {
    (void)xxrdasg(fileref);  // assigned here: released either way
    std::memcpy(fileref, kBlankRef, 8);
    return 3922;
  }
  (void)xxclose(file);  // opened only to check: nothing written
  return 0;
}

}  // namespace

int zxpmout(int set, int number, std::va_list args) {
  std::string text;
  if (record_text(set, number, args, &text)) xpsout("%s", text.c_str());
  return 0;
}

int rskadti(RSKCON* con) {
  if (!con) return 1;
  char fileref[8];
  std::memcpy(fileref, kBlankRef, 8);
  std::string path = audit_path_text(con);
  bool opened = false;
  if (!path.empty()) {
    int failure = open_audit_file(path, fileref);
    if (failure) xpmlog(598, failure, path_text(path).c_str());
    opened = failure == 0;
  }
  if (!opened) {
    rskpnam(con, &con->audit_path, kFallback, 9);
    path = kFallback;
    std::memcpy(fileref, kBlankRef, 8);
    if (xxrasgn(fileref, kFallback, 9) != 0) return 1;
  }
  xpmlog(598, 3923, path_text(path).c_str());
  std::memcpy(con->audit_fileref, fileref, 8);
  return 0;
}

int get_audit_outfile(RSKCON* con) {
  if (!con) return 1;
  std::memcpy(con->audit_fileref, kBlankRef, 8);
  con->audit = 0;
  rskpnam(con, &con->audit_path, "", 0);
  char path[kPathRoom];
  int length = 0;
  int rc = resolve_option_variable("AUDIT_FILE", path, &length);
  if (rc == 1) return 0;
  if (rc == 0) rskpnam(con, &con->audit_path, path, length);
  con->audit = 1;
  if (rskadti(con) != 0) {
    xpmlog(598, 1297);
    return 1;
  }
  return 0;
}

int audit_datetime(const RSKCON* con, double value, char* out, int room) {
  if (!out || room < 1) return 0;
  int width = con && con->datetime_format.width > 0 ? con->datetime_format.width : kDatetimeWidth;
  if (width > room - 1) width = room - 1;
  int format = con ? con->datetime_format.format : 0;
  if (width < 1 || xpfs(value, format, width, out) != 0) width = 0;
  out[width] = 0;
  return width;
}

int rskadtp(RSKCON* con, int set, int number, ...) {
  std::va_list args;
  va_start(args, number);
  if (!con || con->audit_fileref[0] == ' ' || con->audit_fileref[0] == 0) {
    zxpmout(set, number, args);
    va_end(args);
    return 0;
  }
  std::string text;
  bool readable = record_text(set, number, args, &text);
  va_end(args);
  if (!readable) return 0;
  XXFILE* file = nullptr;
  if (xxropen(con->audit_fileref, kXxAppend, 0, &file) != 0) {
    // The record is not lost: it goes to the listing, and the log says why.
    xpmlog(598, 3922, path_text(audit_path_text(con)).c_str());
    xpsout("%s", text.c_str());
    return 0;
  }
  // A record the file did not take (its write or the close that flushes it failed) goes to
  // the listing as well, as when the file cannot be opened.
  bool written = xxrwrite(file, text.data(), static_cast<int>(text.size())) == 0;
  written = xxclose(file) == 0 && written;
  if (!written) {
    xpmlog(598, 3922, path_text(audit_path_text(con)).c_str());
    xpsout("%s", text.c_str());
  }
  return 0;
}

}  // namespace qor
