// Web reports at run time. The bookmark is a named list filed as an SLIST entry; the
// publishing program is queued piece by piece through code submission and run at its end.
// Every text of the report that enters the program is quoted with its single quotes doubled,
// and a text with a line break or another control character stops the program before anything
// is queued.
#include "results/web_reports.h"

#include <cstring>
#include <string>
#include <vector>

#include "records/code_submission.h"
#include "engine/higher_routines.h"
#include "engine/rskcon.h"
#include "records/env_record.h"
#include "host/formats.h"
#include "host/library.h"
#include "host/lists.h"
#include "host/log.h"
#include "host/status.h"
#include "results/output_objects.h"
#include "results/reports.h"

namespace qor {
namespace {

constexpr int kOutputSet = 425;
constexpr std::size_t kPieceRoom = 1024;  // each piece with its terminating NUL
const char* const kApplets[] = {"SimDens", "PLCurve", "PLSurf"};

std::string text_of(const NameHead& n) { return n.text ? std::string(n.text, n.length) : ""; }

std::string environment_name(const RSKENV* env) {
  return env && env->key ? std::string(env->key, static_cast<std::size_t>(env->key_length))
                         : std::string();
}

// The 14-character date text: a blank and the run's date-time in DATETIME13.
std::string date_text(double when) {
  std::string field(13, ' ');
  xpfs(when, xfrname("DATETIME", 0, kXfNumericFormat, 0, nullptr), 13, field.data());
  return " " + field;
}

// The library of the bookmark catalog (QORUSER's directory is made when it is the one).
const char* bookmark_library() {
  XHLINFO info{};
  if (xhlinf2("RISKBOOK", &info) == 0) return "RISKBOOK";
  (void)xhlqusr();  // a QORUSER that cannot be made fails the save, which says so
  return "QORUSER";
}

// A text as the contents of a single-quoted string of the program.
std::string quoted(const std::string& text) {
  std::string out;
  for (char ch : text) {
    out += ch;
    if (ch == '\'') out += '\'';
  }
  return out;
}

bool has_control(const std::string& s) {
  for (char ch : s)
    if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) return true;
  return false;
}

// The pieces of the publishing program, or false after a message when a text cannot go in.
bool publishing_program(const RSKWEB* report, const std::string& env, const RSKOUT* output,
                        const std::string& date, std::vector<std::string>* pieces) {
  std::string name = text_of(report->name), host = text_of(report->host);
  std::string outobj = text_of(output->name);
  int kind = report->kind >= 0 && report->kind <= 2 ? report->kind : 0;
  std::vector<std::string> texts = {name, host, env, outobj};
  for (int i = 0; i < report->address_count; ++i) texts.push_back(text_of(report->addresses[i]));
  for (const std::string& t : texts)
    if (has_control(t)) {
      std::string shown = t;
      for (char& ch : shown)
        if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) ch = '?';
      xpmlog(kOutputSet, 31, static_cast<int>(name.size()), name.c_str(), shown.c_str());
      return false;
    }
  *pieces = {"data _NULL_; pkgId=0; rc=0;",
             "call PACKAGE_BEGIN(pkgId,'Auto-generated Halvex Web Report','',rc);",
             "url = '" + quoted(host) + "/servlets/PluginTemplate?CODE=" + kApplets[kind] +
                 "&ENV=" + quoted(env) + "&OUTOBJ=" + quoted(outobj) + "';",
             "call INSERT_REF(pkgId,'URL',url,'" + quoted(name) + "','',rc);",
             "call PACKAGE_PUBLISH(pkgId,'TO_EMAIL',rc,'SUBJECT','" + quoted(name) +
                 quoted(date) + "'"};
  for (int i = 0; i < report->address_count; ++i)
    pieces->push_back(", '" + quoted(text_of(report->addresses[i])) + "'");
  pieces->insert(pieces->end(), {");", "call PACKAGE_END(pkgId, rc);", "run;quit;"});
  for (const std::string& p : *pieces)
    if (p.size() >= kPieceRoom) {
      xpmlog(kOutputSet, 32, static_cast<int>(name.size()), name.c_str(),
             static_cast<int>(kPieceRoom));
      return false;
    }
  return true;
}

}  // namespace

int make_bmlist(SLPOOL*, RSKWEB* report, const RSKENV* env, const RSKOUT* output, SLIST* list) {
  if (!list) return -1;
  std::string e = environment_name(env), proj = text_of(output->name);
  std::string notes = text_of(report->description);
  const char* kind = web_kind_text(report->kind);
  bool ok = slinsc(list, e.data(), static_cast<int>(e.size()), "ENV", 3, -1) >= 0 &&
            slinsc(list, proj.data(), static_cast<int>(proj.size()), "PROJ", 4, -1) >= 0 &&
            slinsc(list, kind, 3, "REP", 3, -1) >= 0 &&
            slinsd(list, 0, "GROUPNO", 7, -1) >= 0 && slinsc(list, "", 0, "LINK", 4, -1) >= 0 &&
            slinsc(list, notes.data(), static_cast<int>(notes.size()), "NOTES", 5, -1) >= 0 &&
            slinsc(list, "MARK", 4, "TYPE", 4, -1) >= 0;
  return ok ? 0 : -1;
}

int unique_bmentry(const char* libref, int kind, char* name) {
  const char* text = web_kind_text(kind);
  std::strcpy(name, (std::string(text) + "_1").c_str());
  std::string lib8 = libref;
  lib8.resize(8, ' ');
  XLHANDLE* cat = nullptr;
  int rc = xlopen(lib8.c_str(), "RISKBOOK", 8, kXlInput, &cat);
  if (rc == kHostNotFound) return -1;
  if (rc != 0) {
    name[0] = 0;
    return -2;
  }
  int result = -3;
  for (long n = 1; n < 1000000000L; ++n) {
    std::string candidate = std::string(text) + "_" + std::to_string(n);
    if (candidate.size() > 32) break;
    if (xlmfind(cat, candidate.c_str(), static_cast<int>(candidate.size()), "SLIST   ") != 0) {
      std::strcpy(name, candidate.c_str());
      result = 0;
      break;
    }
  }
  xlclose(cat);
  if (result != 0) name[0] = 0;
  return result;
}

int save_bm(SLPOOL* pool, RSKWEB* report, const RSKENV* env, const RSKOUT* output,
            const char* date) {
  const char* libref = bookmark_library();
  SLIST* list = nullptr;
  if (slnewl(pool, 0, &list) < 0 || !list) return -1;
  int rc = make_bmlist(pool, report, env, output, list);
  char entry[33] = {};
  int found = rc == 0 ? unique_bmentry(libref, report->kind, entry) : 0;
  if (found == -3) rc = -3;
  std::string full = std::string(libref) + ".RISKBOOK." + entry + ".SLIST";
  if (rc == 0 && found != -3) {
    std::string description = text_of(report->name) + date;
    std::string catalog = std::string(libref) + ".RISKBOOK";
    if (entry[0] == 0 ||
        slofile('W', catalog.c_str(), entry, "SLIST", slid(list), description.data()) != 0)
      rc = -2;
  }
  if (rc != 0) xpmlog(kOutputSet, 30, full.c_str());
  sldel(list, 0);
  return rc;
}

int rskwebr(RSKCON* con, RSKWEB* report, RSKOUT* output) {
  std::string date = date_text(output->run_time);
  const RSKENV* env = con->second_environment ? con->second_environment : con->environment;
  int filed = 0;
  if (report->bookmark &&
      save_bm(static_cast<SLPOOL*>(con->list_pool), report, env, output, date.c_str()) != 0)
    filed = kRcWrite;
  if (report->address_count <= 0 || !report->addresses) return filed;
  std::vector<std::string> pieces;
  if (!publishing_program(report, environment_name(env), output, date, &pieces)) return 1;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    bool last = i + 1 == pieces.size();
    int rc = higher.zsubmit(pieces[i].c_str(), -1, con->submission, last ? 1 : 0, 0, nullptr);
    if (rc != 0) return rc;
  }
  return filed;
}

}  // namespace qor
