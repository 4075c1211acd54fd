// The property record that every environment object carries (its description, the stamp of
// its last definition and its security record), as the engine and the environment store
// share it. The store reads, writes and checks them; the engine only holds them.
#pragma once
#include <cstdint>

#include "records/names.h"

namespace qor {

// Security record: owner, group and access code of an object or environment.
struct RSKSEC {
  std::int32_t property_length;
  char* property_text;
  unsigned char has_properties;
  void* property_words[3];
  char owner[32];
  std::int32_t owner_length;
  char group[32];
  std::int32_t group_length;
  std::int32_t seccode;
  std::int32_t loaded;
  std::int32_t check_cache;
};

// Access requests.
constexpr int kAccessRead = 4;
constexpr int kAccessWrite = 2;
constexpr int kAccessExecute = 1;

// Stamp kinds of a property record.
constexpr unsigned char kStampNone = 0;
constexpr unsigned char kStampDefined = 2;

// Property record. The description (at most 256 characters) is taken from the environment
// pool with its capacity; the owner frees it and zeroes the record when the object is cleared.
struct PropertyRecord {
  NameHead description;
  unsigned char stamp;  // kStampNone, or the kind of the last stamp
  double modified;      // date-time of the stamp
  RSKSEC security;
};

// A stamp handed to the property service: its kind and date-time.
struct PropertyStamp {
  unsigned char kind;
  double time;
};

constexpr int kDescriptionMax = 256;

}  // namespace qor
