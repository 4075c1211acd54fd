// Stand-in for the import of portfolio files, which the run's portfolio files replace: the
// members are copied as they are.
#include "envstore/portfolio_import_pending.h"

#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/file_naming.h"
#include "engine/rskcon.h"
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

}  // namespace

int import_portfolio_files(RSKCON*, RSKENV* source, RSKENV* target, SLIST* list, int from_v6) {
  std::string file, info;
  if (!source || !target || !list || !member_item(list, "FILENAME", &file) ||
      !member_item(list, "INFONAME", &info))
    return 1;
  if (file.empty()) return 0;
  std::string new_info = info;
  if (from_v6) {
    new_info = (file.size() >= 29 ? file.substr(0, 28) : file) + "Info";
    slsnc(list, "INFONAME", -1, new_info.data(), static_cast<int>(new_info.size()));
  }
  bool copied = copy_utility(utility_file(source, file), utility_file(target, file));
  if (copied && !info.empty())
    copied = copy_utility(utility_file(source, info), utility_file(target, new_info));
  return copied ? 0 : 1;
}

}  // namespace qor
