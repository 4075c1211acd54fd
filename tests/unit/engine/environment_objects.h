// Environment objects for the engine tests: an object defined through its define routine (a
// name, no description, an existing entry or none), a method of a kind, and objects of
// subsystems not built yet registered with a record of the test's, so that they exist and can
// be read.
#pragma once
#include <gtest/gtest.h>

#include <deque>

#include "engine/environment_routines.h"
#include "engine/methods.h"
#include "tests/unit/engine/variable_builder.h"

namespace qor::testing {

using DefineRoutine = int (*)(RSKCON*, RSKOBJF**, const NameHead*, const NameHead*, RSKOBJF*);

// The record of the object that define defines; null (and a failure) when it fails.
template <class T>
T* define_record(RSKCON* con, DefineRoutine define, const char* name, RSKOBJF* existing = nullptr) {
  NameHead n = text(name);
  RSKOBJF* entry = nullptr;
  EXPECT_EQ(define(con, &entry, &n, nullptr, existing), 0) << name;
  return entry ? static_cast<T*>(entry->record) : nullptr;
}

// A method of the kind (its letter), without code.
inline void define_method(RSKCON* con, const char* name, char kind) {
  NameHead n = text(name);
  RSKOBJF* entry = nullptr;
  EXPECT_EQ(rsktrnd(con, &entry, &n, nullptr, kind, nullptr), 0) << name;
}

// Records of registered objects: a link and the object's name.
class RegisteredObjects {
 public:
  static constexpr int kAnalysis = 34, kPortfolioFile = 37, kBatchReport = 17, kWebReport = 25;
  struct Record {
    void* next;
    RSKNAME name;
  };
  Record* add(RSKCON* con, const char* name, int object_kind) {
    NameHead n = text(name);
    RSKOBJF* entry = nullptr;
    EXPECT_EQ(rssofid(con, &entry, &n, nullptr, object_kind), 0) << name;
    if (!entry) return nullptr;
    records_.push_back(Record{});
    rskname(con, &records_.back().name, name, -1);
    entry->record = &records_.back();
    return &records_.back();
  }

 private:
  std::deque<Record> records_;
};

}  // namespace qor::testing
