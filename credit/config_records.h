// Records that the counterparty and mitigation configurations share: the counted name of their
// member records, the input source of a run, and the catalogue description of a container.
#pragma once
#include <cstdint>

namespace qor {

struct hash_table;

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

// The object-catalogue description of a configuration container: the entry name in both name
// fields (one own terminated copy, kept in buffer) and the object kind. The environment
// services bind it to an environment when they load or save the configuration.
struct config_catdesc {
  CountedText name;
  CountedText entry_name;
  std::int32_t kind;
  char buffer[24];
};

// Object kinds of the two containers in the object catalogue.
constexpr int kObjCounterpartyConfig = 26;
constexpr int kObjMitigationConfig = 27;

// The value of the run context's marker while its container is valid.
constexpr int kCounterpartyMarker = 55;
constexpr int kMitigationMarker = 55;

}  // namespace qor
