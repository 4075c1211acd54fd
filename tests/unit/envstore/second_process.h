// Runs one test of the running test program again as a second process, with an environment
// variable that tells the test it is the second run; its exit status and output.
#pragma once
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace qor::testing {

// Starts one test of the running test program as a second process whose environment holds
// the assignments (NAME=value, in place of inherited variables of those names); its output goes
// to log. The process id, or -1.
inline pid_t start_test_again(const std::string& test_name,
                              const std::vector<std::string>& assignments, const std::string& log) {
  std::string filter = "--gtest_filter=" + test_name;
  std::vector<std::string> owned = assignments;
  std::vector<char*> env;
  for (std::string& a : owned) env.push_back(a.data());
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    bool replaced = false;
    for (const std::string& a : assignments)
      replaced |= entry.compare(0, a.find('=') + 1, a, 0, a.find('=') + 1) == 0;
    if (!replaced) env.push_back(*e);
  }
  env.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  char self[] = "/proc/self/exe";
  char* argv[] = {self, filter.data(), nullptr};
  pid_t pid = 0;
  int rc = posix_spawn(&pid, self, &actions, nullptr, argv, env.data());
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// variable=value marks the second run; its output goes to directory/second-process.log.
inline int run_test_again(const std::string& test_name, const std::string& variable,
                          const std::string& value, const std::string& directory,
                          std::string* output) {
  std::string log = directory + "/second-process.log";
  pid_t pid = start_test_again(test_name, {variable + "=" + value}, log);
  if (pid < 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  *output = text.str();
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace qor::testing
