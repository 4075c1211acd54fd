// The statements that define reports or hand work to the host: REPORT (a batch report, or a
// web report when a web option is written), RUNWEBREPORT, RUNQORFILE, SUBMIT and FINDFILE.
#include <cctype>
#include <cstring>
#include <string>

#include "records/code_submission.h"
#include "engine/rskcon.h"
#include "engine/search_path.h"
#include "records/env_record.h"
#include "envstore/env_save.h"
#include "envstore/object_catalog.h"
#include "host/log.h"
#include "results/reports.h"
#include "statements/definition_slots.h"
#include "statements/statement_slots.h"
#include "statements/statements.h"
#include "engine/file_naming.h"

namespace qor {

using stmt::given;
using stmt::name_of;

namespace {

constexpr const char* kHiddenPath = "<System-specific pathname>";
// Room for the code that submit_stmt reads from the work area. The buffer is zero-filled before
// the read.
constexpr int kCodeRoom = 1024;

// REPORT slots and flags.
constexpr int kName = 1, kDesc = 2, kFile = 3, kType = 4, kSample = 5, kWebHost = 6,
              kAddressees = 7, kKind = 8, kCodeBase = 10;
constexpr int kFlagBookmark = 9;

// A copy of a text in the environment pool, where the web report record refers to it.
bool pool_text(RSKCON* con, const std::string& text, NameHead* out) {
  *out = NameHead{};
  // An empty text succeeds with an empty name head and no allocation, so false means only that the
  // pool was absent or gave no block.
  if (text.empty()) return true;
  QORPOOL* pool = con->env_pool;
  // The block is one byte longer than the text. The copy below leaves that last byte alone, so the
  // terminating null comes from asking for a cleared block.
  auto* copy = pool ? static_cast<char*>(pool->allocate(pool, text.size() + 1, kPoolCleared))
                    : nullptr;
  if (!copy) return false;
  std::memcpy(copy, text.data(), text.size());
  *out = NameHead{static_cast<std::uint16_t>(text.size()),
                  static_cast<std::uint16_t>(text.size()), copy};
  return true;
}

// Logs the failure, marks the context as out of memory and returns 1, so that a caller can return
// its result directly as the statement's failure.
int out_of_memory(RSKCON* con) {
  xpmlog(598, 500);
  con->out_of_memory = 1;
  return 1;
}

// Checks that a file was given, builds the report object with rskrepd and passes it to
// store_object, whose result becomes the statement's. A non-zero result from rskrepd and a null
// object are both treated as failure.
int batch_report(RSKCON* con, RSKSTMT* s) {
  con->statement_access = get_security_access(con, s, true);
  NameHead name = stmt::name_value(s, kName);
  std::string file = stmt::first_text(s, kFile);
  if (file.empty()) {
    xpmlog(670, 1092, name.length, name.text);
    return 1;
  }
  NameHead description = stmt::name_value(s, kDesc);
  std::string type = stmt::first_text(s, kType), sample = stmt::first_text(s, kSample);
  // These name heads point into the strings above, which therefore have to stay alive and
  // unchanged until rskrepd returns.
  NameHead file_name = name_of(file), type_name = name_of(type), sample_name = name_of(sample);
  RSKOBJF* object = nullptr;
  if (rskrepd(con, &object, &name, &description, &file_name, &type_name, &sample_name,
              nullptr) != 0 ||
      !object) {
    xpmlog(670, 1089, "batch report", name.length, name.text);
    return 1;
  }
  return stmt::store_object(con, s, object, "batch report");
}

// Checks the required options in turn, host, kind, sample and then addressees or bookmark, and
// stops at the first one missing with its own message. Nothing is allocated until these checks
// have passed.
int web_report(RSKCON* con, RSKSTMT* s) {
  con->statement_access = get_security_access(con, s, true);
  NameHead name = stmt::name_value(s, kName);
  std::string host = stmt::first_text(s, kWebHost);
  if (host.empty()) {
    xpmlog(670, 1102, name.length, name.text);
    return 1;
  }
  const RSKSLOT* kinds = given(s, kKind);
  // The kind has to be a number list with at least one entry. Only the first entry is used, and
  // the cast drops a fraction, so 2.7 becomes 2.
  if (!kinds || kinds->list_kind != kPsListNumbers || kinds->list.used == 0) {
    xpmlog(670, 1103, name.length, name.text);
    return 1;
  }
  int kind = static_cast<int>(static_cast<const double*>(kinds->list.buffer)[0]);
  std::string sample = stmt::first_text(s, kSample);
  if (sample.empty()) {
    xpmlog(670, 1104, name.length, name.text);
    return 1;
  }
  bool bookmark = rskflag(s, kFlagBookmark);
  int count = 0;
  stmt::each_text(s, kAddressees, [&](const char*, int) { ++count; });
  // A bookmark can stand in for addressees. In that case the address array stays null and the
  // count passed on is 0.
  if (count == 0 && !bookmark) {
    xpmlog(670, 1105, name.length, name.text);
    return 1;
  }

  // The record refers to its texts: they are copied where the environment keeps them.
  NameHead description{}, host_text{}, code_base{}, category{};
  NameHead given_description = stmt::name_value(s, kDesc);
  if (!pool_text(con, std::string(given_description.text ? given_description.text : "",
                                  given_description.length),
                 &description) ||
      !pool_text(con, host, &host_text) ||
      !pool_text(con, stmt::first_text(s, kCodeBase), &code_base))
    return out_of_memory(con);
  category = name_of(sample);
  NameHead* addresses = nullptr;
  if (count > 0) {
    QORPOOL* pool = con->env_pool;
    std::size_t size = sizeof(NameHead) * static_cast<std::size_t>(count);
    addresses = pool ? static_cast<NameHead*>(pool->allocate(pool, size, kPoolCleared)) : nullptr;
    if (!addresses) return out_of_memory(con);
    int i = 0;
    bool copied = true;
    // This second walk fills the array sized by the counting walk above, so both must visit the
    // same texts. After one failed copy the short circuit skips the remaining ones and leaves the
    // index where it is.
    stmt::each_text(s, kAddressees, [&](const char* text, int length) {
      copied = copied && pool_text(con, std::string(text, static_cast<std::size_t>(length)),
                                   &addresses[i++]);
    });
    if (!copied) return out_of_memory(con);
  }
  RSKOBJF* object = nullptr;
  // An empty description or code base is passed as null rather than as an empty name.
  if (rskwebd(con, &object, &name, nullptr, description.length ? &description : nullptr,
              &category, &host_text, code_base.length ? &code_base : nullptr, kind, addresses,
              count, bookmark ? 1 : 0, nullptr) != 0 ||
      !object) {
    xpmlog(670, 1089, "web report", name.length, name.text);
    return 1;
  }
  return stmt::store_object(con, s, object, "web report");
}

}  // namespace

int report_stmt(RSKCON* con, RSKSTMT* s) {
  // One web-only option is enough to choose the web report. A statement with just a code base
  // therefore goes to web_report and fails there for want of a host, instead of quietly becoming a
  // batch report. Name, description, file, type and sample do not affect the choice.
  bool web = given(s, kWebHost) || given(s, kAddressees) || given(s, kKind) || given(s, kCodeBase);
  return web ? web_report(con, s) : batch_report(con, s);
}

// Access is requested with false here, while the two report definitions above pass true. A missing
// target fails before the second environment is looked at.
int runwebreport_stmt(RSKCON* con, RSKSTMT* s) {
  con->statement_access = get_security_access(con, s, false);
  std::string target = stmt::first_text(s, 2);
  if (target.empty()) {
    xpmlog(670, 1013);
    return 1;
  }
  const RSKENV* hold = con->second_environment;
  if (!hold) return 0;
  NameHead target_name = name_of(target);
  std::string outpath = stmt::first_text(s, 1);
  NameHead outpath_name = name_of(outpath);
  if (int rc = rsswebr(con, &target_name, outpath.empty() ? nullptr : &outpath_name); rc != 0) {
    xpmlog(670, 1017, target_name.length, target_name.text);
    return rc;
  }
  // The directory is the first directory_length characters of the environment's file name. It is
  // used only in the message, so hiding it does not affect the run, which has already finished.
  std::string directory = hold->file ? std::string(hold->file, hold->directory_length) : "";
  if (con->generic || con->env_state.hide_paths) directory = kHiddenPath;
  xpmlog(670, 1019, static_cast<int>(hold->key_length), hold->key, directory.c_str());
  return 0;
}

// A written path is used as it stands. Only a name taken from the second slot can have the
// extension added.
int runqorfile_stmt(RSKCON* con, RSKSTMT* s) {
  std::string path = stmt::first_text(s, 1);
  if (path.empty()) {
    NameHead name = stmt::name_value(s, 2);
    path.assign(name.text ? name.text : "", name.length);
    // At least five characters are needed, so that something precedes the extension. "a.qor" gives
    // the tail ".QOR" and is kept, "abc" becomes "abc.qor", and ".qor" alone is treated as a bare
    // name and becomes ".qor.qor".
    std::string tail = path.size() >= 5 ? path.substr(path.size() - 4) : std::string();
    for (char& c : tail) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (tail != ".QOR") path += ".qor";
  }
  int rc = rsksfde(con, path.c_str(), static_cast<int>(path.size()));
  // A missing source gets its own message, but both kinds of failure return 1.
  if (rc == kSourceMissing) xpmlog(670, 3691, path.c_str());
  else if (rc != 0) xpmlog(670, 1093, path.c_str());
  return rc != 0 ? 1 : 0;
}

// Hands over the texts in order and stops handing them over at the first non-zero result. The
// closing call, with the code read from the work area, is made in either case, and its result
// counts only when the texts gave 0.
int submit_stmt(RSKCON* con, RSKSTMT* s) {
  int rc = 0;
  stmt::each_text(s, 1, [&](const char* text, int) {
    if (rc == 0) rc = zsubmit(text, -1, con->submission, 0, 0, nullptr);
  });
  char code[kCodeRoom] = {};
  wkread(598, 5900, code, sizeof code);
  const SubmitOption kShown[] = {{"NOTES", 1, nullptr, kOptionBoolean},
                                 {"SOURCE", 1, nullptr, kOptionBoolean}};
  int run = zsubmit(code, -1, con->submission, 1, 2, kShown);
  if (rc == 0) rc = run;
  // A submission the host could not take or run fails the statement.
  if (rc > 0) xpmlog(670, 1106, rc);
  return rc > 0 ? rc : 0;
}

int findfile_stmt(RSKCON* con, RSKSTMT* s) {
  std::string file = stmt::first_text(s, 1);
  // Eight blanks and a null. The loop below overwrites just the eight characters, so the buffer
  // stays terminated.
  char member_type[9] = "        ";
  if (const RSKSLOT* slot = given(s, 2); slot && slot->value_kind == kPsName8)
    for (int i = 0; i < 8; ++i)
      member_type[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(slot->value.name8[i])));
  char libref[8];
  std::memset(libref, ' ', sizeof libref);
  MEMBERNAME member{};
  char path[kPathRoom] = {};
  NameHead name = name_of(file);
  int rc = rskpthg(con, &name, member_type, 1, libref, &member, path, 0);
  // Trailing blanks are left out of the message: "DATA" padded to eight gives a length of 4, and
  // an absent type gives 0.
  int type_length = 8;
  while (type_length > 0 && member_type[type_length - 1] == ' ') --type_length;
  // The path is hidden whether or not the file was found. Not finding it changes only the message
  // number, and the statement still returns 0.
  std::string shown = con->generic || con->env_state.hide_paths ? kHiddenPath : path;
  xpmlog(670, rc == 0 ? 1057 : 1056, type_length, member_type, name.length, name.text,
         shown.c_str());
  return 0;
}

}  // namespace qor
