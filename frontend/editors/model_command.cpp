// The qor command's requests on a model (`qor edit model ...`): the texts of the command turned
// into the editor's block and names, the map file and data set items into lists, and the one
// routine each request runs.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/editors/cmpedit_util.h"
#include "frontend/editors/model_edit.h"
#include "host/editors.h"
#include "host/frame_manager.h"
#include "host/library.h"
#include "host/lists.h"
#include "host/log.h"
#include "host/screen.h"

namespace qor {
namespace {

// Serves one request on a stored model and returns a numeric result, 0 on success for the steps
// done here. mdleqor checks name lengths and the member type first, then either passes the names
// straight to a library routine or builds an edit block shared by the source, edit and map
// requests. The helpers above it turn command text into host lists and a specification list into
// printable lines. Lists are built in the pool of the FMCOM given, so they are freed through that
// same pool.
constexpr int kOwnSet = 598;

// A null text gives an empty name. Callers check the length with fits first, so that an overlong
// name is refused rather than handed on.
EditName name_of(const char* text) {
  EditName n{};
  cmpe::set_name(&n, text ? text : "");
  return n;
}

// Null passes, because an operand that was not given is no error at this point.
bool fits(const char* text) { return !text || std::strlen(text) <= 32; }

std::string upper(const char* text) {
  std::string t = text ? text : "";
  for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return t;
}

// The map file's "OLD NEW" lines as sublists OLD/NEW of map. 0, or the failure reported
// (598/8701 with the line number, 598/8702 when the file cannot be read): -998.
int read_map(FMCOM* fm, const char* path, SLIST* map) {
  std::ifstream in(path ? path : "");
  if (!in) {
    xpmlog(kOwnSet, 8702, path ? path : "");
    cmpe::to_line(fm, kOwnSet, 8702, path ? path : "");
    return kMdleBadName;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Blank lines are counted too, so the number in message 8701 matches what an editor shows for
    // the file.
    ++number;
    // getline strips only the line feed; a file with CR LF endings would otherwise leave a
    // carriage return in the line echoed by the message.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string s; words >> s;) w.push_back(s);
    if (w.empty()) continue;
    // Exactly two words are needed, each 1 to 32 characters, starting with a letter or underscore
    // and going on with letters, digits or underscores. "sales sales_2" passes; "sales 2x" and "a
    // b c" do not. Reading s[0] is sound because >> never yields an empty word.
    bool ok = w.size() == 2;
    for (const std::string& s : w)
      ok = ok && s.size() <= 32 && (std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_');
    for (const std::string& s : w)
      for (char c : s) ok = ok && (std::isalnum(static_cast<unsigned char>(c)) || c == '_');
    if (!ok) {
      xpmlog(kOwnSet, 8701, number, path, line.c_str());
      cmpe::to_line(fm, kOwnSet, 8701, number, path, line.c_str());
      return kMdleBadName;
    }
    // Each pair becomes an unnamed sublist appended to map, so the file's order is kept and a
    // repeated OLD name is not detected here.
    SLIST* pair = nullptr;
    int id = slnewl(mdle_pool(fm), 0, &pair);
    if (!id || !cmpe::put_text(pair, "OLD", w[0]) || !cmpe::put_text(pair, "NEW", w[1]) ||
        slinsl(map, id, "", 0, kSlAppend) != 0)
      return kMdleNoMemory;
  }
  return 0;
}

// The data set items "NAME=VALUE,..." (DATA=, DATAPATH, SDATA=, ...) into a list. 0, or -998
// after 598/8703.
int read_data_sets(FMCOM* fm, const char* text, SLIST* list) {
  static const char* const kItems[] = {"DATA=", "DATAPATH", "SDATA=", "SDATAPATH",
                                       "OUT=",  "OUTPATH",  "OUTS=",  "OUTSPATH"};
  std::stringstream all(text ? text : "");
  for (std::string item; std::getline(all, item, ',');) {
    std::size_t eq = item.find('=');
    // Only the name is put in upper case; the value keeps its case and any later '='. An item
    // without '=' gets an empty key, which matches nothing and is reported.
    std::string key = eq == std::string::npos ? std::string() : upper(item.substr(0, eq).c_str());
    std::string value = eq == std::string::npos ? std::string() : item.substr(eq + 1);
    const char* name = nullptr;
    // Some names carry their own '=' and some do not, hence two tests: "data=work.a" gives key
    // DATA, which matches "DATA=" once '=' is added, while "datapath=/x" matches DATAPATH
    // directly. Blanks are not trimmed, so " DATA=x" is refused.
    for (const char* k : kItems)
      if (key == k || key + "=" == k) name = k;
    if (!name) {
      xpmlog(kOwnSet, 8703, item.c_str());
      cmpe::to_line(fm, kOwnSet, 8703, item.c_str());
      return kMdleBadName;
    }
    if (!cmpe::put_text(list, name, value)) return kMdleNoMemory;
  }
  return 0;
}

// The items of a list as lines "PATH=value" (sublists by their path, numbers with 12
// significant digits) appended to lines.
bool dump_list(const SLIST* list, const std::string& path, SLIST* lines) {
  // List items are numbered from 1.
  for (int i = 1, n = slnitm(list); i <= n; ++i) {
    char name[257] = {};
    slitmn(list, i, name, sizeof name);
    // An item B inside sublist A is written as "A.B=value".
    std::string here = path.empty() ? std::string(name) : path + "." + name;
    char type = slityp(list, i);
    if (type == kSlList) {
      int id = 0;
      // The sublist gets its own "(list)" line before its items, so an empty one still shows.
      if (slitml(list, i, &id) != 0 || !cmpe::put_text(lines, "", here + "=(list)") ||
          !dump_list(slistp(nullptr, id), here, lines))
        return false;
      continue;
    }
    std::string value;
    if (type == kSlChar) {
      char buf[kMdleText + 1];
      int len = 0;
      // When the text cannot be read, value stays empty and the line is still written as "PATH=".
      if (slitmc(list, i, buf, sizeof buf, &len) == 0)
        value.assign(buf, static_cast<std::size_t>(std::clamp(len, 0, kMdleText)));
    } else {
      double v = 0;
      slgetnv(list, i, &v);
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.12g", v);
      value = buf;
    }
    if (!cmpe::put_text(lines, "", here + "=" + value)) return false;
  }
  return true;
}

}  // namespace

int mdleqor(const QOREDITREQ* q, FMCOM* fm, SLIST* lines) {
  if (!q || !fm) return 1;
  // All four names are checked for every request, including those that do not use a target.
  if (!fits(q->catalog) || !fits(q->entry) || !fits(q->to_catalog) || !fits(q->to_entry))
    return kMdleBadName;
  std::string lib = upper(q->library);
  if (lib.size() > 8) return kMdleBadName;
  EditName cat = name_of(q->catalog), ent = name_of(q->entry);
  std::string type = q->member_type ? upper(q->member_type) : "MODPARMS";
  if (type != "MODPARMS" && type != "MODSPEC") return kMdleBadName;
  char type8[9];
  // Pads the type with blanks to eight characters, so MODSPEC becomes "MODSPEC " with one trailing
  // blank.
  std::snprintf(type8, sizeof type8, "%-8s", type.c_str());
  switch (q->request) {
    case EditRequest::Exists: return mdlexst(lib.c_str(), &cat, &ent);
    case EditRequest::Delete: return mdledel(lib.c_str(), &cat, &ent);
    case EditRequest::Rename: {
      EditName to = name_of(q->to_entry);
      return mdlernm(lib.c_str(), &cat, &ent, &to);
    }
    case EditRequest::Copy: {
      std::string to_lib = upper(q->to_library);
      EditName to_cat = name_of(q->to_catalog), to_ent = name_of(q->to_entry);
      return mdledup(q->replace, lib.c_str(), &cat, &ent, to_lib.c_str(), &to_cat, &to_ent);
    }
    case EditRequest::ModelSpec: {
      XLHANDLE* h = nullptr;
      if (int rc = mdle_open(lib.c_str(), &cat, &ent, kXlInput, &h); rc != 0) return rc;
      SLIST* spec = nullptr;
      int rc = read_spec(fm, h, &ent, type8, &spec, nullptr);
      // Closed before rc is tested, so a failed read does not leave the member open.
      xlclose(h);
      if (rc != 0) return rc;
      bool ok = dump_list(spec, "", lines);
      slfree(mdle_pool(fm), slid(spec), kSlWithSublists);
      return ok ? 0 : kMdleNoMemory;
    }
    case EditRequest::Source:
    case EditRequest::Edit:
    case EditRequest::Map: break;
  }
  EDITPARM block;
  // Source always names the MODEL member; the type given in the request was still validated above.
  const char* block_type = q->request == EditRequest::Source ? "MODEL" : type.c_str();
  // The request's mode counts only for Edit; Source and Map use 'B'.
  fill_cmpedit_parm(&block, q->request == EditRequest::Edit ? q->mode : 'B', lib.c_str(), -1,
                    q->catalog, -1, q->entry, -1, block_type, -1);
  if (q->request == EditRequest::Source) return mdlem2l(&block, fm, lines);
  if (q->request == EditRequest::Edit) {
    // An environment: the list the editor reads its task, library and name from.
    SLIST* env = nullptr;
    // Both parts are needed. With only one given, env stays null and the editor starts without an
    // environment.
    if (q->env_library && q->env_name) {
      std::string env_lib = upper(q->env_library), env_name = upper(q->env_name);
      if (env_lib.size() > 8 || !fits(env_name.c_str()) ||
          znamver(env_lib.c_str(), static_cast<int>(env_lib.size()), 8) != 0 ||
          znamver(env_name.c_str(), static_cast<int>(env_name.size()), 32) != 0)
        return kMdleBadName;
      if (!slnewl(mdle_pool(fm), 0, &env) || !env || slinsi(env, 1, "TASK_ID", -1, kSlAppend) != 0 ||
          !cmpe::put_text(env, "LIBNAME", env_lib) || !cmpe::put_text(env, "ENVNAME", env_name))
        return kMdleNoMemory;
    }
    int rc = mdledp(&block, fm, nullptr, env, nullptr);
    // The list stays ours during the edit and is freed only after mdledp has returned.
    if (env) slfree(mdle_pool(fm), slid(env), kSlWithSublists);
    return rc;
  }
  // Map: the pairs and the data set items are read whole before anything is written.
  SLIST* map = nullptr;
  SLIST* data = nullptr;
  SLPOOL* pool = mdle_pool(fm);
  if (!slnewl(pool, 0, &map) || !slnewl(pool, 0, &data) || !map || !data) return kMdleNoMemory;
  int rc = read_map(fm, q->map_file, map);
  // Skipped when the map failed, so that the first error is the one returned.
  if (rc == 0 && q->data_sets) rc = read_data_sets(fm, q->data_sets, data);
  if (rc == 0) {
    std::string to_lib = upper(q->to_library);
    EditName to_cat = name_of(q->to_catalog), to_ent = name_of(q->to_entry);
    // The target names must pass the name check as well as the length limits, before mdlemap is
    // called.
    if (to_lib.size() > 8 || znamver(to_lib.c_str(), static_cast<int>(to_lib.size()), 8) != 0 ||
        znamver(to_cat.text, to_cat.length, 32) != 0 ||
        znamver(to_ent.text, to_ent.length, 32) != 0) {
      rc = kMdleBadName;
    } else {
      char description[kMdleDescription + 1] = {};
      // An empty data list is passed as null, so mdlemap sees no list when no items were given.
      rc = mdlemap(fm, &block, to_lib.c_str(), &to_cat, &to_ent, type8, description, map,
                   slnitm(data) > 0 ? data : nullptr);
    }
  }
  // Reached after a failed read or a refused name as well as after the mapping, so both lists are
  // freed in each case.
  slfree(pool, slid(map), kSlWithSublists);
  slfree(pool, slid(data), kSlWithSublists);
  return rc;
}

}  // namespace qor
