// Records that the counterparty and mitigation configurations share: the counted name of their
// member records and the input source of a run. A container's catalogue description is an
// object entry of the environment store (RSKOBJF) that the environment services bind to an
// environment when they load or save the configuration.
#pragma once
#include <cstdint>

namespace qor {

struct hash_table;
struct RSKOBJF;

// A name record: the text belongs to whoever made it unless the record says otherwise.
struct CountedText {
  std::int16_t length;
  char* text;
};

// An input source: the data sources of its source are the ones a run reads for it.
struct inputsource {
  char* name;
  char* source;
  hash_table* datasets;  // the source's table: data source name -> data source record
};

// Object kinds of the two containers in the object catalogue.
constexpr int kObjCounterpartyConfig = 26;
constexpr int kObjMitigationConfig = 27;

// The value of the run context's marker while its container is valid.
constexpr int kCounterpartyMarker = 55;
constexpr int kMitigationMarker = 55;

}  // namespace qor
