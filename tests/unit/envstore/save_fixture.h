// Helpers of the save tests: defining and storing objects, output objects whose directories a
// save moves, and reading a catalog's entries and a file's text.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "envstore/env_internal.h"
#include "envstore/object_catalog.h"
#include "envstore/object_kinds.h"
#include "results/generated_views.h"
#include "results/output_objects.h"
#include "tests/unit/envstore/store_fixture.h"

namespace qor::testing {

using Define = int (*)(RSKCON*, RSKOBJF**, const NameHead*, const NameHead*, RSKOBJF*);

// Defines an object through the engine and stores it in the current environment.
inline void define_and_store(RSKCON* con, Define define, const std::string& name) {
  NameHead n = head(name);
  RSKOBJF* object = nullptr;
  ASSERT_EQ(define(con, &object, &n, nullptr, nullptr), 0) << name;
  ASSERT_EQ(rssofis(con, object, nullptr), 0) << name;
}

// Registers an object of the current environment whose stored list holds the character items
// given (name, value pairs), as its kind's stand-in reads them.
inline void add_stored_object(RSKCON* con, int table, int kind, const char* type,
                              const std::string& name,
                              std::initializer_list<std::pair<const char*, std::string>> items) {
  Lists lists;
  SLIST* list = lists.make();
  for (const auto& [item, value] : items)
    EXPECT_EQ(slinsc(list, value.data(), static_cast<int>(value.size()), item, -1, kSlAppend), 0);
  std::string catalog = two_level_name(con->environment);
  ASSERT_EQ(slofile('W', catalog.c_str(), name.c_str(), type, slid(list), nullptr), 0);
  NameHead n = head(name);
  RSKOBJF* object = nullptr;
  ASSERT_EQ(add_objf(con, table, &n, &n, con->environment, 1, nullptr, kind, &object), 0);
}

// An output object of the current environment, defined through the engine and stored; a save
// moves its directory unless it has a destination of its own.
inline void add_output(RSKCON* con, const std::string& name, const std::string& destination = "") {
  NameHead n = head(name), d = head(destination);
  RSKOBJF* object = nullptr;
  ASSERT_EQ(rskoutd(con, &object, &n, nullptr, &d, 0, nullptr), 0) << name;
  ASSERT_EQ(rssofis(con, object, nullptr), 0) << name;
}

// A portfolio-file object whose members a save moves (unless it has a path of its own).
inline void add_portfolio_file(RSKCON* con, const std::string& name, const std::string& path = "") {
  add_stored_object(con, kCatPortfolioFiles, 37, "RISK7   ", name,
                    {{"OBJTYPE", "TFILE"},
                     {"NAME", name},
                     {"FILENAME", name},
                     {"INFONAME", name + "Info"},
                     {"PATH", path}});
}

inline void write_file(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << text;
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::string output_of(const RSKENV* env) {
  std::string path(env->output_path.text, env->output_path.length);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace qor::testing
