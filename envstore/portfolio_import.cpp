// The import of portfolio files: members of the current form are copied as they are; those
// of a version-6 environment are rewritten by the run's portfolio files.
#include "envstore/portfolio_import.h"

#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/file_naming.h"
#include "engine/higher_routines.h"
#include "engine/names.h"
#include "engine/portfolio_objects.h"
#include "engine/rskcon.h"
#include "engine/run_routines.h"
#include "host/lists.h"
#include "host/log.h"
#include "records/env_record.h"

namespace qor {

namespace {

// A member name read from a TFILE item, without trailing blanks; false when the item is not a
// member name (a name that could leave the output directory is never used as a file name).
bool member_item(const SLIST* list, const char* item, std::string* out) {
  char text[256] = {};
  int n = 0;
  out->clear();
  if (slgnc(list, item, -1, text, sizeof text, &n) != 0) return true;  // absent: nothing
  while (n > 0 && text[n - 1] == ' ') --n;
  if (n > 32) return false;
  for (int i = 0; i < n; ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (!(std::isalnum(c) || c == '_') || (i == 0 && std::isdigit(c))) return false;
  }
  out->assign(text, static_cast<std::size_t>(n));
  return true;
}

// The file of a utility member in an environment's output directory; empty when none.
std::string utility_file(const RSKENV* env, const std::string& member) {
  char path[kPathRoom];
  int n = 0;
  int length = env->output_path.length;
  while (length > 1 && env->output_path.text[length - 1] == '/') --length;
  if (length <= 0 || zxname(path, sizeof path, &n, member.data(), static_cast<int>(member.size()),
                            "PUTILITY", env->output_path.text, length) != 0)
    return {};
  return std::string(path, static_cast<std::size_t>(n));
}

// Copies a member's file beside the target and renames it into place; a source that does not
// exist copies nothing.
bool copy_utility(const std::string& from, const std::string& to) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (from.empty() || to.empty()) return false;
  if (!fs::exists(from, ec)) return true;
  if (fs::equivalent(from, to, ec)) return true;
  fs::create_directories(fs::path(to).parent_path(), ec);
  std::string temporary = to + ".importing";
  ec.clear();
  fs::copy_file(from, temporary, fs::copy_options::overwrite_existing, ec);
  if (!ec) fs::rename(temporary, to, ec);
  if (ec) fs::remove(temporary, ec);
  return !ec;
}

// A character item of the list without trailing blanks; empty when absent.
std::string list_text(const SLIST* list, const char* item) {
  char text[256] = {};
  int n = 0;
  if (slgnc(list, item, -1, text, sizeof text, &n) != 0) return {};
  while (n > 0 && text[n - 1] == ' ') --n;
  return std::string(text, static_cast<std::size_t>(n > 0 ? n : 0));
}

// Rewrites the members of a version-6 file in the current form under the new information
// member's name, from the record the list describes.
int rewrite_from_v6(RSKCON* con, RSKENV* source, RSKENV* target, const SLIST* list,
                    const std::string& file, const std::string& info, const std::string& new_info) {
  std::string name = list_text(list, "NAME"), origin = list_text(list, "POSNAME");
  if (name.empty() || name.size() > 32 || origin.size() > 32) return 1;
  RSKTDF record{};
  rskname(con, &record.name, name.data(), static_cast<int>(name.size()));
  rskname(con, &record.source_name, origin.data(), static_cast<int>(origin.size()));
  std::memset(record.file_name, ' ', sizeof record.file_name);
  std::memcpy(record.file_name, file.data(), file.size());
  record.file_length = static_cast<std::int16_t>(file.size());
  std::memset(record.info_name, ' ', sizeof record.info_name);
  std::memcpy(record.info_name, info.data(), info.size());
  record.info_length = static_cast<std::int16_t>(info.size());
  return higher.copy_portfolio_from_v6(con, &record, source, target, new_info.data(),
                                static_cast<int>(new_info.size()));
}

}  // namespace

int import_portfolio_files(RSKCON* con, RSKENV* source, RSKENV* target, SLIST* list, int from_v6) {
  std::string file, info;
  if (!source || !target || !list || !member_item(list, "FILENAME", &file) ||
      !member_item(list, "INFONAME", &info))
    return 1;
  if (file.empty()) return 0;
  if (from_v6) {
    std::string new_info = (file.size() >= 29 ? file.substr(0, 28) : file) + "Info";
    // A file that was never written has nothing to rewrite.
    if (!info.empty() && std::filesystem::exists(utility_file(source, file)) &&
        rewrite_from_v6(con, source, target, list, file, info, new_info) != 0)
      return 1;
    slsnc(list, "INFONAME", -1, new_info.data(), static_cast<int>(new_info.size()));
    return 0;
  }
  bool copied = copy_utility(utility_file(source, file), utility_file(target, file));
  if (copied && !info.empty())
    copied = copy_utility(utility_file(source, info), utility_file(target, info));
  return copied ? 0 : 1;
}

}  // namespace qor
