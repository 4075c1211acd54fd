// The archive of a run's outputs. Every text put into the generated code is either a checked
// name (librefs, members) or a quoted literal (job, project and run names), and no address or
// path reaches it.
#include "results/output_archive.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "records/code_submission.h"
#include "engine/higher_routines.h"
#include "engine/rskcon.h"
#include "engine/search_path.h"
#include "host/generic.h"
#include "host/log.h"
#include "host/symbols.h"
#include "results/output_objects.h"
#include "engine/file_naming.h"

namespace qor {
namespace {

// piece() holds the template and its formatted text in two separate buffers of this size, so both
// the stored code text and its expansion must fit here.
constexpr int kCodeRoom = 2048;
constexpr int kFullPathRoom = 1025;

// The host's fields are fixed width and need not end in a NUL, hence the explicit length. A field
// of blanks or NULs only gives an empty string, which valid_code_name() then refuses.
std::string trimmed(const char* field, std::size_t length) {
  std::string s(field, length);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

// Message 598/number formatted with text arguments only.
template <class... Args>
std::string piece(int number, const Args&... args) {
  // Each argument must have a c_str(), since the pack is expanded to C strings for the formatter;
  // numbers therefore have to be turned into text by the caller, as archive_code() does with the
  // run time.
  char code[kCodeRoom] = {};
  char formatted[kCodeRoom] = {};
  if (wkread(598, number, code, sizeof code) <= 0) return std::string();
  int n = xpsstr(formatted, sizeof formatted, code, args.c_str()...);
  return std::string(formatted, n > 0 ? static_cast<std::size_t>(n) : 0);
}

// The tables are static because the caller receives a bare pointer to them.
const SubmitOption* quiet_options(bool debug) {
  static const SubmitOption kQuiet[] = {{"NOTES", 0, nullptr, kOptionBoolean},
                                        {"SOURCE", 0, nullptr, kOptionBoolean}};
  static const SubmitOption kLoud[] = {{"NOTES", 1, nullptr, kOptionBoolean},
                                       {"SOURCE", 1, nullptr, kOptionBoolean}};
  return debug ? kLoud : kQuiet;
}

}  // namespace

int submit_code(RSKCON* con, const CodePiece& p) {
  const bool debug = con->debug != 0;
  if (debug) xpslog("%+1tSubmitting: %s", p.text.c_str());
  return higher.zsubmit(p.text.c_str(), static_cast<long>(p.text.size()), con->submission,
                 p.run ? 1 : 0, 2, quiet_options(debug));
}

// For example, it's becomes 'it''s', and a tab or line break becomes one blank, so the literal
// stays on one line. An empty text gives ''.
std::string quoted_literal(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out += "''";
    else if (std::iscntrl(static_cast<unsigned char>(c))) out += ' ';
    else out += c;
  }
  out += "'";
  return out;
}

bool valid_code_name(const std::string& name, std::size_t max) {
  // The empty test comes first because name[0] is read in the same condition. The casts matter
  // too: the character tests are undefined for negative char values.
  if (name.empty() || name.size() > max || std::isdigit(static_cast<unsigned char>(name[0])))
    return false;
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}

int open_archive(RSKCON* con, ArchiveState* archive, const RSKOUT* output, const char* path,
                 int length) {
  *archive = ArchiveState{};
  // Value initialisation leaves NULs in the libref, while the field is meant to be blank padded,
  // so it is filled again before any early return.
  std::memset(archive->libref, ' ', sizeof archive->libref);
  // A null path or a length of zero or less gives an empty string, which is reported below as a
  // path that cannot be expanded.
  std::string given(path ? path : "", path && length > 0 ? static_cast<std::size_t>(length) : 0);
  char full[kFullPathRoom];
  int full_length = 0;
  if (given.empty() ||
      zfulpth(given.data(), static_cast<int>(given.size()), full, sizeof full, &full_length) != 0 ||
      full_length <= 0) {
    std::string shown = path_text(given);
    xpmlog(598, 1421, static_cast<int>(shown.size()), shown.c_str());
    return 1;
  }
  std::string directory(full, static_cast<std::size_t>(full_length));
  // The directory is made only when the test says it is not there; an existing one is used as it
  // is.
  if (zisdir(directory.data(), full_length) != 0 && zmkdir(directory.data(), full_length) != 0) {
    xpmlog(598, 1422, path_text(directory).c_str());
    return 1;
  }
  char libref[9] = {};
  const char* assigned = nullptr;
  int assigned_length = 0, made = 0;
  if (zlibnm2(directory.data(), full_length, libref, &assigned, &assigned_length, &made,
              nullptr) != 0) {
    xpmlog(598, 1423, path_text(directory).c_str());
    return 1;
  }
  // Turns the NUL-terminated name into the blank padded field: "ABC" is stored as ABC and five
  // blanks, with no terminator.
  for (int i = 0; i < 8; ++i) archive->libref[i] = libref[i] ? libref[i] : ' ';
  if (made) (void)rskpths(con, archive->libref);  // unrecorded: stays assigned, loses nothing
  archive->run_time = output ? output->run_time : 0;
  char* job = nullptr;
  int job_length = 0;
  // The job name is optional: when the symbol cannot be read, the name stays empty and the archive
  // still opens.
  if (xjsymgc(xalanch(con->session), "SYSJOBID", -1, &job, &job_length) == 0 && job)
    rskname(con, &archive->job, job, job_length);
  xjsymfr(xalanch(con->session), job);
  // Set last, so that each failure return above leaves the archive inactive and append_archive()
  // then does nothing.
  archive->active = 1;
  return 0;
}

std::vector<CodePiece> archive_code(const ArchiveState& archive, const RSKOUT& output,
                                    const std::string& member, bool member_in_archive) {
  std::string archive_lib = trimmed(archive.libref, sizeof archive.libref);
  std::string output_lib = trimmed(output.libref, sizeof output.libref);
  // All three names are checked before any piece is built, because they are put into the code
  // unquoted.
  if (!valid_code_name(archive_lib, 8) || !valid_code_name(output_lib, 8) ||
      !valid_code_name(member, 32))
    return {};
  char when[40];
  // Seventeen significant digits are enough to bring a double back to exactly the same value.
  std::snprintf(when, sizeof when, "%.17g", archive.run_time);
  std::vector<CodePiece> code;
  code.push_back({piece(5900), true});
  if (member_in_archive) code.push_back({piece(5910, archive_lib, member), false});
  code.push_back({piece(5911), false});
  code.push_back({piece(5912), false});
  code.push_back({piece(5913, std::string("DATETIME20."), std::string(when),
                        quoted_literal(std::string(archive.job.text, archive.job.length)),
                        quoted_literal(std::string(output.project.text, output.project.length)),
                        quoted_literal(std::string(output.run_name.text, output.run_name.length))),
                  false});
  code.push_back({piece(5914, output_lib, member), false});
  // This last piece carries the run flag, so the pieces queued since the reset run together with
  // it.
  code.push_back({piece(5915, archive_lib, member,
                        std::string(member_in_archive ? "_rskold_" : "")),
                  true});
  return code;
}

int append_archive(RSKCON* con, ArchiveState* archive, const RSKOUT* output,
                   const std::string& member) {
  if (!archive || !archive->active || !output) return 0;
  if (con->debug) {
    xpsout("Debug note: Appending %s to Archive.", member.c_str());
    xpslog("%3zAppending %s to Archive:", member.c_str());
  }
  std::string archive_lib = trimmed(archive->libref, sizeof archive->libref);
  // The short circuit keeps an invalid libref from being looked up; archive_code() then refuses it
  // as well and returns no pieces.
  bool exists = valid_code_name(archive_lib, 8) &&
                zdfxst(archive_lib.c_str(), member.data(), static_cast<int>(member.size()),
                       "DATA    ") == 0;
  std::vector<CodePiece> code = archive_code(*archive, *output, member, exists);
  if (code.empty()) {
    xpmlog(598, 3601, static_cast<int>(member.size()), member.c_str());
    return 1;
  }
  int rc = 0;
  // A failed piece does not stop the loop: the rest are still handed over, the closing run piece
  // included, and the failure is kept in rc.
  for (const CodePiece& p : code)
    if (submit_code(con, p) != 0) rc = 1;
  return rc;
}

int close_archive(RSKCON* con, ArchiveState* archive) {
  if (!archive) return 0;
  const int rc = archive->active ? submit_code(con, CodePiece{piece(5900), true}) : 0;
  // Cleared even when the reset fails, so a second close submits nothing and returns 0.
  archive->active = 0;
  return rc;
}

}  // namespace qor
