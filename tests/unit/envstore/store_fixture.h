// Helpers of the environment store tests: a run context with a session user and group, entries
// of an environment catalog in a temporary library, and named lists in a pool of their own.
// The log and listing captures and the message ids come from the engine tests' helpers.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "engine/rskcon.h"
#include "engine/standins/envstore.h"
#include "host/library.h"
#include "host/lists.h"
#include "tests/unit/data/data_test_util.h"
#include "tests/unit/engine/engine_context.h"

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
    xlmclos(m, 0);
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

}  // namespace qor::testing
