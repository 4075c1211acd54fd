// Environment objects for the engine tests: an object defined through its define routine (a
// name, no description, an existing entry or none), and objects of subsystems not built yet
// registered with a record of the test's, so that they exist and can be read.
#pragma once
#include <gtest/gtest.h>

#include <deque>

#include "engine/standins/envstore.h"
#include "engine/standins/methods.h"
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

// Records of registered objects; a method's record carries its kind letter.
class RegisteredObjects {
 public:
  static constexpr int kMethod = 24, kAnalysis = 34, kPortfolioFile = 37, kBatchReport = 17,
                       kWebReport = 25;
  MethodHead* add(RSKCON* con, const char* name, int object_kind, char method_kind = 0) {
    NameHead n = text(name);
    RSKOBJF* entry = nullptr;
    EXPECT_EQ(rssofid(con, &entry, &n, nullptr, object_kind), 0) << name;
    if (!entry) return nullptr;
    records_.push_back(MethodHead{});
    rskname(con, &records_.back().name, name, -1);
    records_.back().kind = method_kind;
    entry->record = &records_.back();
    return &records_.back();
  }

 private:
  std::deque<MethodHead> records_;
};

}  // namespace qor::testing
