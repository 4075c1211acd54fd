// The data of an output copied from one environment into another when the output is imported
// or converted: its directory is located in the source, made in the target, and every member
// of the source directory (data sets, views, utility members and cube tables) is copied over.
// Every copy is written beside its target first; only when all of them are complete are they
// renamed into place, so a failed copy leaves the target output as it was.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "engine/file_naming.h"
#include "engine/rskcon.h"
#include "host/library.h"
#include "host/lists.h"
#include "host/log.h"
#include "engine/names.h"
#include "engine/search_path.h"
#include "records/env_record.h"
#include "results/output_objects.h"

namespace qor {
namespace {

namespace fs = std::filesystem;

// A character item of the output's list; empty when absent.
std::string list_text(const SLIST* list, const char* item) {
  SLITEM value{};
  int at = list ? slsrchn(list, item, -1) : 0;
  if (at <= 0 || slitem(list, at, &value) != 0 || value.type != kSlChar || value.text_len <= 0)
    return std::string();
  std::string text(value.text, static_cast<std::size_t>(value.text_len));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Assigns a libref to an output directory with the environment's engine; the libref (blank
// padded) or an empty text. A libref this assignment made is recorded among the run's.
std::string assign_library(RSKCON* con, const RSKPNAME& path, const RSKENV* env) {
  char libref[9] = {};
  const char* assigned = nullptr;
  int assigned_length = 0, made = 0;
  if (zlibnm2(path.text, path.length, libref, &assigned, &assigned_length, &made,
              env ? env->engine : nullptr) != 0)
    return std::string();
  std::string padded(8, ' ');
  for (int i = 0; i < 8 && libref[i]; ++i) padded[static_cast<std::size_t>(i)] = libref[i];
  if (made) (void)rskpths(con, padded.data());  // unrecorded: stays assigned, loses nothing
  return padded;
}

std::string directory_of(const std::string& libref) {
  XHLINFO info{};
  if (xhlinf2(libref.c_str(), &info) != 0 || !info.path) return std::string();
  return std::string(info.path, static_cast<std::size_t>(info.path_len));
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The files of the members of a library (every member type the library lists), named as they
// are in its directory: a member's file may be written in any case. Files of the directory
// that are no members (notes, subdirectories, names no member can have) are not listed.
bool member_files(const std::string& libref, const fs::path& directory,
                  std::vector<std::string>* files) {
  XDMEMBER* members = nullptr;
  int count = 0;
  if (xdname2(libref.c_str(), "ALL     ", &members, &count) != 0) return false;
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    char ext[9] = {};
    if (member_type_extension(members[i].memtype, ext) != 0) continue;
    names.push_back(lower(members[i].name) + "." + ext);
  }
  xdnamcl(members);
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(directory, ec)) {
    std::string file = e.path().filename().string();
    if (std::find(names.begin(), names.end(), lower(file)) != names.end()) files->push_back(file);
  }
  std::sort(files->begin(), files->end());
  return !ec;
}

// Copies the files from one directory into the other: all into temporary files beside their
// targets, then renamed into place. The name of a file that failed, or empty on success.
std::string copy_members(const fs::path& from, const fs::path& to,
                         const std::vector<std::string>& files) {
  static int serial = 0;
  std::vector<std::pair<fs::path, fs::path>> copies;
  std::error_code ec;
  auto discard = [&] {
    for (const auto& c : copies) fs::remove(c.first, ec);
  };
  for (const std::string& file : files) {
    fs::path temporary = to / ("." + file + ".import-" + std::to_string(::getpid()) + "-" +
                               std::to_string(++serial));
    fs::path source = from / file;
    if (fs::is_symlink(source, ec) || !fs::is_regular_file(source, ec) ||
        !fs::copy_file(source, temporary, fs::copy_options::overwrite_existing, ec)) {
      fs::remove(temporary, ec);
      discard();
      return file;
    }
    copies.emplace_back(temporary, to / file);
  }
  for (std::size_t i = 0; i < copies.size(); ++i) {
    fs::rename(copies[i].first, copies[i].second, ec);
    if (ec) {
      for (std::size_t j = i; j < copies.size(); ++j) fs::remove(copies[j].first, ec);
      return copies[i].second.filename().string();
    }
  }
  return std::string();
}

}  // namespace

int import_output_data(RSKCON* con, RSKENV* source, RSKENV* target, SLIST* list) {
  std::string name = list_text(list, "NAME");
  std::string destination = list_text(list, "DESTINPATH");
  RSKOUT from{};
  rskname(con, &from.name, name.data(), static_cast<int>(name.size()));
  NameHead where{0, static_cast<std::uint16_t>(destination.size()), destination.data()};
  const char* source_name = source && source->key ? source->key : "";
  int source_length = source && source->key ? source->key_length : 0;
  // The output's directory in the source.
  if (name.empty() || rskoutv(con, &from, source, &where) != 0) {
    xpmlog(598, 8200, static_cast<int>(name.size()), name.data(), source_length, source_name);
    return 1;
  }
  std::string from_ref = assign_library(con, from.path, source);
  // Its directory in the target: the same destination path, or the target's output path.
  RSKOUT to{};
  rskname(con, &to.name, name.data(), static_cast<int>(name.size()));
  if (make_output_directory(con, &to, target, &where) != 0) return 1;
  std::string to_ref = assign_library(con, to.path, target);
  if (from_ref.empty() || to_ref.empty()) {
    xpmlog(598, 1415, static_cast<int>(name.size()), name.data(),
           std::string(to.path.text, static_cast<std::size_t>(to.path.length)).c_str());
    return 1;
  }
  fs::path from_dir = directory_of(from_ref), to_dir = directory_of(to_ref);
  std::error_code ec;
  // An output kept under a destination path outside both environments is the same directory
  // for both: its members are already in place.
  if (fs::equivalent(from_dir, to_dir, ec)) return 0;
  std::vector<std::string> files;
  if (!member_files(from_ref, from_dir, &files)) {
    xpmlog(598, 8200, static_cast<int>(name.size()), name.data(), source_length, source_name);
    return 1;
  }
  std::string failed = copy_members(from_dir, to_dir, files);
  if (!failed.empty()) {
    xpmlog(598, 8201, static_cast<int>(name.size()), name.data(), failed.c_str());
    return 1;
  }
  return 0;
}

}  // namespace qor
