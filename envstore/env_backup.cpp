// The backup that protects a save: the files of the environment that the save replaces are
// copied (never moved away) into "<catalog>._backupdir_" beside its catalog, so the live
// environment stays whole while the backup is made; portfolio members, which are only ever
// replaced whole, are linked. Recovery moves the copies back.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>

#include "engine/rskcon.h"
#include "engine/search_path.h"
#include "envstore/env_delete.h"
#include "envstore/env_files.h"
#include "envstore/env_save.h"
#include "envstore/env_transfer.h"
#include "host/log.h"
#include "engine/file_naming.h"

namespace qor {
namespace fs = std::filesystem;
namespace {

std::string without_slash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

bool is_directory(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(fs::symlink_status(path, ec));
}

bool is_file(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(fs::symlink_status(path, ec));
}

// The backup record: its catalog file inside the backup directory, env's catalog name, the
// backup's libref and, as output path, the last component of env's output path inside it.
void fill_backup(const RSKENV* env, const std::string& directory, const char* libref,
                 RSKENV* backup) {
  std::memset(static_cast<void*>(backup), 0, sizeof *backup);
  std::string file = member_file(directory, catalog_name(env), "CATALOG ");
  std::snprintf(backup->file_buffer, sizeof backup->file_buffer, "%s", file.c_str());
  backup->file = backup->file_buffer;
  backup->directory_length = static_cast<std::uint16_t>(directory.size() + 1);
  std::memcpy(backup->catalog, env->catalog, sizeof backup->catalog);
  backup->catalog_length = env->catalog_length;
  std::memcpy(backup->libref, libref, 8);
  std::memcpy(backup->engine, env->engine, 8);
  std::string output = without_slash(text_of(&env->output_path));
  std::string last = fs::path(output).filename().string();
  std::string path = directory + "/" + (last.empty() ? "output" : last) + "/";
  std::snprintf(backup->output_path.buffer, sizeof backup->output_path.buffer, "%s", path.c_str());
  backup->output_path.text = backup->output_path.buffer;
  backup->output_path.length = static_cast<std::uint16_t>(std::strlen(backup->output_path.buffer));
  backup->output_path.capacity = sizeof backup->output_path.buffer;
}

// The names of the members of env's portfolio files that lie in its output directory. READ
// writes a member under a fresh name and renames it into place, and a save stages it beside its
// place, so a member file is never written in place: the backup links it rather than copying
// it, and the link keeps the version saved over. None when the catalog cannot be read.
std::set<std::string> portfolio_members(RSKCON* con, const RSKENV* env,
                                        const std::string& output) {
  std::set<std::string> names;
  WrittenFiles files;
  if (!written_files(con, env->libref, env->catalog, env->catalog_length, output, &files))
    return names;
  for (const std::string& member : files.members)
    names.insert(fs::path(member).filename().string());
  return names;
}

// Copies the catalog with data set and index, the residual data sets and the output
// directory of env into the backup (its portfolio members linked); false when one failed.
bool copy_into_backup(RSKCON* con, RSKENV* env, RSKENV* backup) {
  std::string from = directory_of(env), to = directory_of(backup), name = catalog_name(env);
  std::error_code ec;
  // Copies keep their file times, so that an environment restored from its backup is not
  // taken for one that someone else changed.
  auto copy = [&](const std::string& a, const std::string& b) {
    if (!fs::copy_file(a, b, fs::copy_options::overwrite_existing, ec) || ec) return false;
    fs::last_write_time(b, fs::last_write_time(a, ec), ec);
    return !ec;
  };
  if (!copy(env->file, backup->file)) return false;
  std::string data = member_file(from, name, "DATA    "), index = member_file(from, name, "INDEX   ");
  if (is_file(data) && is_file(index) &&
      (!copy(data, member_file(to, name, "DATA    ")) ||
       !copy(index, member_file(to, name, "INDEX   "))))
    return false;
  std::vector<std::pair<std::string, std::string>> residuals;
  residual_files(backup, env, &residuals);
  for (const auto& [a, b] : residuals)
    if (!copy(a, b)) return false;
  std::string output = without_slash(text_of(&env->output_path));
  // Files a killed save or READ left staged are not part of the environment: they stay out of
  // the backup, and so out of any recovery from it.
  return !is_directory(output) ||
         copy_tree_without_staged(output, without_slash(text_of(&backup->output_path)),
                                  portfolio_members(con, env, output));
}

// Renames a file that exists; true when it is absent or renamed.
bool rename_present(const std::string& from, const std::string& to) {
  if (!is_file(from)) return true;
  std::error_code ec;
  fs::rename(from, to, ec);
  return !ec;
}

}  // namespace

std::string backup_directory(const RSKENV* env) {
  std::string name = catalog_name(env);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return directory_of(env) + "/" + name + "._backupdir_";
}

int backupEnv(RSKCON* con, RSKENV* env, RSKENV* backup) {
  std::string directory = backup_directory(env), guard = directory_of(env);
  std::error_code ec;
  if (fs::exists(fs::symlink_status(directory, ec)) && remove_tree(con, directory, guard) != 0) {
    xpmlog(598, 3220, shown_path(con, directory.data(), -1).c_str());
    return 1;
  }
  if (zmkdir(directory.data(), static_cast<int>(directory.size())) != 0) return 1;
  char libref[8];
  int newly = 0;
  if (zlibnam(directory.data(), static_cast<int>(directory.size()), libref, nullptr, nullptr,
              &newly, nullptr) != 0) {
    // Cleanup: what cannot be removed stays as a leftover.
    (void)remove_tree(con, directory, guard);
    return 1;
  }
  if (newly) (void)rskpths(con, libref);  // unrecorded: stays assigned, loses nothing
  fill_backup(env, directory, libref, backup);
  if (!copy_into_backup(con, env, backup)) {
    rskptlr(con, libref);
    // Cleanup: what cannot be removed stays as a leftover.
    (void)remove_tree(con, directory, guard);
    return 1;
  }
  return 0;
}

int recoverEnv(RSKCON* con, RSKENV* saved, RSKENV* backup) {
  std::string guard = directory_of(saved), from = directory_of(backup), to = directory_of(saved);
  std::string name = catalog_name(saved);
  int result = 0;
  std::vector<std::pair<std::string, std::string>> residuals;
  if (!residual_files(saved, backup, &residuals)) result = 1;
  for (const auto& [a, b] : residuals)
    if (!move_path(con, a, b, guard)) result = 1;
  if (!rename_present(backup->file, saved->file)) result = 1;
  for (const char* type : {"DATA    ", "INDEX   "})
    if (!rename_present(member_file(from, name, type), member_file(to, name, type))) result = 1;
  std::string output = without_slash(text_of(&backup->output_path));
  std::string saved_output = without_slash(text_of(&saved->output_path));
  if (is_directory(output) && (remove_tree(con, saved_output, guard) != 0 ||
                               !move_path(con, output, saved_output, guard)))
    result = 1;
  rskptlr(con, backup->libref);
  if (remove_tree(con, backup_directory(saved), guard) != 0) result = 1;
  return result;
}

}  // namespace qor
