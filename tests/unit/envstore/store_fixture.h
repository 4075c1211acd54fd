// Helpers of the environment store tests: a run context with a session user and group (bare,
// or built as start-up builds it), entries of an environment catalog in a temporary library,
// opening and creating environments by name, and named lists in a pool of their own. The log
// and listing captures and the message ids come from the engine tests' helpers.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/environment_routines.h"
#include "engine/options.h"
#include "engine/rskcon.h"
#include "envstore/env_files.h"
#include "envstore/env_internal.h"
#include "engine/list_pool.h"
#include "envstore/environment.h"
#include "envstore/object_kinds.h"
#include "host/library.h"
#include "host/lists.h"
#include "platform/library/librefs.h"
#include "tests/unit/data/data_test_util.h"
#include "tests/unit/engine/engine_context.h"
#include "tests/unit/envstore/list_dump.h"

namespace qor::testing {

inline void set_field(char* field, int room, int* length, const std::string& text) {
  std::memset(field, ' ', room);
  std::memcpy(field, text.data(), text.size());
  *length = static_cast<int>(text.size());
}

// A zeroed run context whose session is user / group.
struct Session {
  std::unique_ptr<RSKCON> con = std::make_unique<RSKCON>();
  Session(const std::string& user = "alice", const std::string& group = "risk") {
    set_field(con->user_name, 32, &con->user_name_length, user);
    set_field(con->group_name, 32, &con->group_name_length, group);
  }
  RSKCON* operator->() { return con.get(); }
  RSKCON* get() { return con.get(); }
};

// A security block owned by owner / group with an access code, loaded.
inline RSKSEC block(const std::string& owner, const std::string& group, int seccode) {
  RSKSEC s{};
  set_field(s.owner, 32, &s.owner_length, owner);
  set_field(s.group, 32, &s.group_length, group);
  s.seccode = seccode;
  s.loaded = 1;
  return s;
}

// Saves list as entry name.type of libref.catalog (created when missing); the host's result.
inline int save_entry(const TempLibrary& lib, const std::string& catalog, const std::string& name,
                      const char* type, const SLIST* list) {
  XLHANDLE* h = nullptr;
  int rc =
      xlopen(lib.libref().c_str(), catalog.data(), static_cast<int>(catalog.size()), kXlUpdate, &h);
  if (rc != 0) return rc;
  XLMEMBER* m = nullptr;
  rc = xlmopen(h, name.data(), static_cast<int>(name.size()), type, kXlOutput, name.c_str(), &m);
  if (rc == 0) {
    rc = afwrlst(m, list, name.c_str());
    int closed = xlmclos(m, rc == 0 ? 0 : kXlmDiscard);
    if (rc == 0) rc = closed;
  }
  xlclose(h);
  return rc;
}

// Reads entry name.type of libref.catalog into list; the host's result.
inline int load_entry(const TempLibrary& lib, const std::string& catalog, const std::string& name,
                      const char* type, SLIST* list) {
  XLHANDLE* h = nullptr;
  int rc =
      xlopen(lib.libref().c_str(), catalog.data(), static_cast<int>(catalog.size()), kXlInput, &h);
  if (rc != 0) return rc;
  XLMEMBER* m = nullptr;
  rc = xlmopen(h, name.data(), static_cast<int>(name.size()), type, kXlInput, nullptr, &m);
  if (rc == 0) {
    rc = afrdlst(m, list, nullptr, 0);
    (void)xlmclos(m, 0);
  }
  xlclose(h);
  return rc;
}

// An environment record whose catalog is libref.catalog.
inline RSKENV environment_of(const TempLibrary& lib, const std::string& catalog) {
  RSKENV env{};
  std::memset(env.libref, ' ', sizeof env.libref);
  std::memcpy(env.libref, lib.libref().data(), lib.libref().size());
  std::memset(env.catalog, ' ', sizeof env.catalog);
  std::memcpy(env.catalog, catalog.data(), catalog.size());
  env.catalog_length = static_cast<std::int16_t>(catalog.size());
  return env;
}

// Lists made in a pool that is freed with the object.
struct Lists {
  SLPOOL* pool = slpool_new(8);
  ~Lists() { slpool_free(pool); }
  SLIST* make() {
    SLIST* list = nullptr;
    slnewl(pool, 0, &list);
    return list;
  }
};

// The list that a kind's writer makes of a record, as one line.
template <class T, int (*Get)(RSKCON*, T*, SLIST*, SLPOOL*, const char*)>
std::string written(RSKCON* con, T* record) {
  Lists lists;
  SLIST* list = lists.make();
  EXPECT_EQ(Get(con, record, list, lists.pool, ""), 0);
  return list_line(list);
}

// A run context as start-up builds it, for the session user / group, with option ENVCOPY as
// given; its list pool is freed with it.
struct StoreContext {
  EngineContext engine;
  RSKCON* con = engine.con;
  explicit StoreContext(bool envcopy = false, const std::string& user = "alice",
                        const std::string& group = "risk") {
    set_field(con->user_name, 32, &con->user_name_length, user);
    set_field(con->group_name, 32, &con->group_name_length, group);
    set_envcopy(envcopy);
  }
  // The context ends as termination ends it: the work copy of a hold environment (or the
  // temporary environment) that it made in WORK goes, so no later context of the process finds
  // it there.
  ~StoreContext() {
    delete_work_copy();
    release_env_list_pool(con);
  }
  void delete_work_copy() {
    RSKENV* env = con->environment;
    if (!env || !con->options->records[1].envcopy) return;
    if (!con->second_environment && !con->env_state.temporary) return;
    if (!is_work_environment(con, env)) return;
    std::string work = platform::work_directory() + "/";
    std::string output(env->output_path.text ? env->output_path.text : "",
                       env->output_path.length);
    bool inside = output.size() > work.size() && output.compare(0, work.size(), work) == 0;
    EXPECT_EQ(rssenvz(con, env->file, env->directory_length, env->catalog, env->catalog_length,
                      &env->output_path, 0, inside ? 1 : 0),
              0);
  }
  void set_envcopy(bool on) {
    con->options->records[0].envcopy = on;
    con->options->records[1].envcopy = on;
  }
  StoreContext(const StoreContext&) = delete;
  StoreContext& operator=(const StoreContext&) = delete;
};

// A counted name over text that outlives it: a temporary string is refused at compile time,
// since the name would point into storage that is gone by the time it is read.
inline NameHead head(const std::string& text) {
  return NameHead{0, static_cast<std::uint16_t>(text.size()), const_cast<char*>(text.data())};
}
NameHead head(std::string&& text) = delete;
inline NameHead head(const char* text) {
  return NameHead{0, static_cast<std::uint16_t>(std::strlen(text)), const_cast<char*>(text)};
}

// Names separated by NULs, as open and create take them.
inline std::string names(std::initializer_list<std::string> list) {
  std::string out;
  for (const auto& n : list) {
    out += n;
    out.push_back('\0');
  }
  return out;
}

// Opens (create 0) or creates (create 1) an environment: rssenvl's result.
struct OpenRequest {
  std::string inherit;  // names() that replace the inherit list
  std::string add;      // names() merged into it
  std::string description;
  std::string output;
};
inline int open_env(RSKCON* con, const std::string& name, int create,
                    const OpenRequest& request = {}) {
  NameHead n = head(name), d = head(request.description), o = head(request.output);
  return rssenvl(con, &n, &d, request.inherit.data(), static_cast<int>(request.inherit.size()),
                 request.add.data(), static_cast<int>(request.add.size()), 0, create, &o);
}

// Writes bytes that are no named list as the entry name.type of a catalog: an entry that is
// there but cannot be read.
inline void write_unreadable_entry(const char* libref, const char* catalog, int catalog_length,
                                   const char* name, const char* type) {
  XLHANDLE* handle = nullptr;
  ASSERT_EQ(xlopen(libref, catalog, catalog_length, kXlUpdate, &handle), 0);
  XLMEMBER* member = nullptr;
  ASSERT_EQ(xlmopen(handle, name, -1, type, kXlOutput, nullptr, &member), 0);
  const char junk[] = "not a list";
  ASSERT_EQ(xlmwrite(member, junk, sizeof junk), 0);
  ASSERT_EQ(xlmclos(member, 0), 0);
  xlclose(handle);
}

// The text of a counted name or field.
inline std::string str(const NameHead& n) { return std::string(n.text, n.length); }
inline std::string catalog_of(const RSKENV* env) {
  return std::string(env->catalog, env->catalog_length);
}

// The names of the flattened inherit list's environments (LIBREF.CATALOG).
inline std::vector<std::string> flattened(RSKCON* con) {
  std::vector<std::string> out;
  for (auto* n = static_cast<InheritNode*>(con->inherit_head); n; n = n->next)
    out.emplace_back(n->env->key, n->env->key_length);
  return out;
}

// The character items of the INHERIT item of libref.catalog's INHERIT entry; "-" when the
// entry cannot be read.
inline std::vector<std::string> stored_inherit(const std::string& catalog) {
  SLPOOL* pool = slpool_new(2);
  SLIST* list = nullptr;
  slnewl(pool, 0, &list);
  std::vector<std::string> out;
  if (slofile('R', catalog.c_str(), "INHERIT", "RISK12  ", slid(list), nullptr) != 0) {
    out.push_back("-");
  } else {
    int id = 0;
    if (slgnl(list, "INHERIT", -1, &id) == 0)
      if (SLIST* names = slistp(nullptr, id))
        for (int i = 1; i <= slnitm(names); ++i) {
          char text[256];
          int n = 0;
          slitmc(names, i, text, sizeof text, &n);
          out.emplace_back(text, static_cast<std::size_t>(n));
        }
  }
  slpool_free(pool);
  return out;
}

// The entries of a catalog as "NAME.TYPE" (type without trailing blanks), in name order.
inline std::vector<std::string> entries_of(const std::string& libref, const std::string& catalog) {
  std::vector<std::string> out;
  XLHANDLE* h = nullptr;
  if (xlopen(libref.c_str(), catalog.data(), static_cast<int>(catalog.size()), kXlInput, &h) != 0)
    return out;
  XLDIR* dir = nullptr;
  if (xldopen(h, "ALLNM", &dir) == 0) {
    XLENTRY e;
    while (xldread(dir, &e) == 0) {
      std::string type = e.type;
      while (!type.empty() && type.back() == ' ') type.pop_back();
      out.push_back(std::string(e.name) + "." + type);
    }
    xldclos(dir);
  }
  xlclose(h);
  return out;
}

}  // namespace qor::testing
