// The outputs of a run split into parts. A part is known by its results utility member,
// SUTIL_a_A_p_P (analysis part a of A, portfolio part p of P), which every part writes; the
// run it belongs to by that member's checksum of the analyses' definitions and its part counts.
#include "envstore/part_outputs.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <system_error>

#include "engine/higher_routines.h"
#include "envstore/env_files.h"
#include "envstore/env_transfer.h"
#include "host/log.h"

namespace qor {
namespace fs = std::filesystem;
namespace {

// One part's results utility member in a directory.
struct PartMember {
  std::string file;  // its file name
  int numbers[4] = {1, 1, 1, 1};
  double checksum = 0;
  bool identified = false;  // the checksum and counts were read from the member
};

// The file name of the results utility member of part numbers 9_9_9_9, split around them, so
// that the members of every part are recognised whatever the host makes of member names.
bool part_file_pattern(const std::string& directory, std::string* prefix, std::string* suffix) {
  std::string sample = member_file(directory, "SUTIL_9_9_9_9", "PUTILITY");
  std::string name = fs::path(sample).filename().string();
  std::size_t at = name.find("9_9_9_9");
  if (sample.empty() || at == std::string::npos) return false;
  *prefix = name.substr(0, at);
  *suffix = name.substr(at + 7);
  return true;
}

// Reads "a_A_p_P" (positive whole numbers) into numbers.
bool parse_numbers(const std::string& text, int numbers[4]) {
  int used = 0;
  if (std::sscanf(text.c_str(), "%d_%d_%d_%d%n", &numbers[0], &numbers[1], &numbers[2], &numbers[3],
                  &used) != 4 ||
      used != static_cast<int>(text.size()))
    return false;
  for (int i = 0; i < 4; ++i)
    if (numbers[i] < 1) return false;
  return numbers[0] <= numbers[1] && numbers[2] <= numbers[3];
}

// The part members of a directory by their part numbers ("a_A_p_P").
std::map<std::string, PartMember> part_members(const std::string& directory) {
  std::map<std::string, PartMember> parts;
  std::string prefix, suffix;
  std::error_code ec;
  if (!part_file_pattern(directory, &prefix, &suffix) || !fs::is_directory(directory, ec))
    return parts;
  for (const auto& entry : fs::directory_iterator(directory, ec)) {
    std::string name = entry.path().filename().string();
    if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix))
      continue;
    std::string key = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    PartMember part;
    part.file = name;
    if (!parse_numbers(key, part.numbers)) continue;
    if (higher.results_run_identity) {
      int counts[4] = {};
      part.identified =
          higher.results_run_identity(entry.path().c_str(), &part.checksum, counts) == 0;
    }
    parts[key] = part;
  }
  return parts;
}

// A part as messages name it.
std::string part_text(const PartMember& part) {
  const int* n = part.numbers;
  char text[96];
  if (n[3] == 1)
    std::snprintf(text, sizeof text, "analysis part %d of %d", n[0], n[1]);
  else if (n[1] == 1)
    std::snprintf(text, sizeof text, "portfolio part %d of %d", n[2], n[3]);
  else
    std::snprintf(text, sizeof text, "analysis part %d of %d, portfolio part %d of %d", n[0], n[1],
                  n[2], n[3]);
  return text;
}

// True when two parts belong to one run: the same part counts and, where both could be read,
// the same analyses.
bool same_run(const PartMember& a, const PartMember& b) {
  if (a.numbers[1] != b.numbers[1] || a.numbers[3] != b.numbers[3]) return false;
  return !a.identified || !b.identified || a.checksum == b.checksum;
}

}  // namespace

bool same_bytes(const std::string& one, const std::string& two) {
  std::ifstream a(one, std::ios::binary), b(two, std::ios::binary);
  if (!a || !b) return false;
  return std::equal(std::istreambuf_iterator<char>(a), std::istreambuf_iterator<char>(),
                    std::istreambuf_iterator<char>(b), std::istreambuf_iterator<char>());
}

bool holds_parts(const std::string& directory) { return !part_members(directory).empty(); }

int part_output_files(RSKCON*, const std::string& origin, const std::string& destination,
                      const std::string& output, const std::string& environment,
                      std::vector<std::string>* kept) {
  kept->clear();
  std::map<std::string, PartMember> saving = part_members(origin);
  if (saving.empty()) return 0;
  std::map<std::string, PartMember> saved = part_members(destination);
  if (saved.empty()) return 0;  // no parts there: the output is replaced as a whole
  const PartMember& mine = saving.begin()->second;
  for (const auto& [key, part] : saved) {
    if (same_run(mine, part)) continue;
    xpmlog(598, 3273, output.c_str(), environment.c_str(), part_text(part).c_str(),
           part_text(mine).c_str());
    return 1;
  }
  // A part that the output holds already, written by another run of that part (a retry after
  // a save that was killed once it had committed, or a second process running the same part),
  // is saved: the output keeps it, and this save leaves its own copy out.
  bool all_saved = std::all_of(saving.begin(), saving.end(),
                               [&](const auto& entry) { return saved.count(entry.first) > 0; });
  for (const auto& [key, part] : saving) {
    auto there = saved.find(key);
    if (there == saved.end() ||
        same_bytes(origin + "/" + part.file, destination + "/" + there->second.file))
      continue;
    if (!all_saved) {
      xpmlog(598, 3274, output.c_str(), environment.c_str(), part_text(part).c_str());
      return 1;
    }
  }
  if (all_saved) {
    for (const auto& [key, part] : saving)
      xpmlog(598, 3277, output.c_str(), environment.c_str(), part_text(part).c_str());
    return 2;
  }
  std::error_code ec;
  for (fs::directory_iterator it(destination, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    std::error_code exists_ec;
    if (!staged_leftover(name) && !fs::exists(fs::path(origin) / name, exists_ec))
      kept->push_back(name);
  }
  return 0;
}

}  // namespace qor
