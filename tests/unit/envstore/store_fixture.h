// Helpers of the environment store tests: a run context with a session user and group, a
// temporary library with an environment catalog, named lists in a pool of their own, and the
// log and listing captured.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/rskcon.h"
#include "engine/standins/envstore.h"
#include "host/library.h"
#include "host/lists.h"
#include "platform/kernel/log_sink.h"
#include "platform/library/librefs.h"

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

// A fresh directory assigned to a libref for the life of the object.
class TempLibrary {
 public:
  explicit TempLibrary(const std::string& libref = "STORE") : libref_(libref) {
    std::string base = std::filesystem::temp_directory_path().string() + "/qorstore-XXXXXX";
    std::vector<char> buf(base.begin(), base.end());
    buf.push_back(0);
    dir_ = ::mkdtemp(buf.data());
    EXPECT_EQ(platform::assign_libref(libref_, dir_), 0);
  }
  ~TempLibrary() {
    platform::clear_libref(libref_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  const std::string& libref() const { return libref_; }

  // Saves list as entry name.type of catalog (created when missing); the host's result.
  int save(const std::string& catalog, const std::string& name, const char* type,
           const SLIST* list) const {
    XLHANDLE* h = nullptr;
    int rc = xlopen(libref_.c_str(), catalog.data(), static_cast<int>(catalog.size()), kXlUpdate,
                    &h);
    if (rc != 0) return rc;
    XLMEMBER* m = nullptr;
    rc = xlmopen(h, name.data(), static_cast<int>(name.size()), type, kXlOutput, name.c_str(),
                 &m);
    if (rc == 0) {
      rc = afwrlst(m, list, name.c_str());
      int closed = xlmclos(m, rc == 0 ? 0 : kXlmDiscard);
      if (rc == 0) rc = closed;
    }
    xlclose(h);
    return rc;
  }
  // Reads entry name.type of catalog into list; the host's result.
  int load(const std::string& catalog, const std::string& name, const char* type,
           SLIST* list) const {
    XLHANDLE* h = nullptr;
    int rc = xlopen(libref_.c_str(), catalog.data(), static_cast<int>(catalog.size()), kXlInput,
                    &h);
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
  RSKENV environment(const std::string& catalog) const {
    RSKENV env{};
    std::memset(env.libref, ' ', sizeof env.libref);
    std::memcpy(env.libref, libref_.data(), libref_.size());
    std::memset(env.catalog, ' ', sizeof env.catalog);
    std::memcpy(env.catalog, catalog.data(), catalog.size());
    env.catalog_length = static_cast<std::int16_t>(catalog.size());
    return env;
  }

 private:
  std::string libref_;
  std::string dir_;
};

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

// The (set, number) of every message recorded since the last clear.
inline std::vector<std::pair<int, int>> message_ids() {
  std::vector<std::pair<int, int>> ids;
  for (const auto& e : platform::message_events()) ids.emplace_back(e.set, e.number);
  return ids;
}

inline std::string read_back(std::FILE* f) {
  std::rewind(f);
  std::string out;
  char buf[512];
  while (std::fgets(buf, sizeof buf, f)) out += buf;
  std::fclose(f);
  return out;
}

// What work writes to the log.
inline std::string capture_log(const std::function<void()>& work) {
  std::FILE* f = std::tmpfile();
  platform::set_log_stream(f);
  work();
  platform::set_log_stream(stderr);
  return read_back(f);
}

// What work writes to the listing.
inline std::string capture_listing(const std::function<void()>& work) {
  std::FILE* f = std::tmpfile();
  platform::set_listing_stream(f);
  work();
  platform::set_listing_stream(stdout);
  return read_back(f);
}

}  // namespace qor::testing
