// Runs the running test executable again as a second process, filtered to one test, with an
// environment variable that tells the test to play the second part; what an environment
// stores is proved by reopening it there.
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

// Runs test_name again with variable=directory set; its exit status (-1 when it could not run)
// and its output (kept in directory/second-process.log).
inline int run_second_process(const std::string& directory, const char* variable_name,
                              const char* test_name, std::string* output) {
  std::string log = directory + "/second-process.log";
  std::string filter = std::string("--gtest_filter=") + test_name;
  std::string variable = std::string(variable_name) + "=" + directory;
  std::vector<char*> env;
  for (char** e = environ; *e; ++e) env.push_back(*e);
  env.push_back(variable.data());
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
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  *output = text.str();
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace qor::testing
