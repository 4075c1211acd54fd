// Records that the counterparty and mitigation configurations share: the counted name of their
// member records and the input source of a run. A container's catalogue description is an
// object entry of the environment store (RSKOBJF) that the environment services bind to an
// environment when they load or save the configuration.
#pragma once
#include <cstdint>

namespace qor {

struct dataset;
struct dataset_obs;
struct hash_table;
struct utilfile;
struct RSKOBJF;
struct RSKTRN;
struct RSKVAR;
struct RSKACT;
struct RSKREF;
struct cptyoutds;
struct cptyscored;
struct mitrecord;
struct mitoutds;
struct mitposition;
struct positionfile;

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

// The counterparty configuration's records (credit/counterparty_config.h builds them).

// Roles of a configuration variable.
constexpr int kCptyRoleScored = 0;  // computed per state and kept in the state record
constexpr int kCptyRoleVar = 1;     // read from the data set (role keyword VAR)
constexpr int kCptyRoleName = 2;    // read from the data set (role keyword NAME)

// Type code of a numeric variable.
constexpr int kCptyNumeric = 5;

// One counterparty variable.
struct cptyvar {
  CountedText name;   // upper case; the caller's text, not copied
  CountedText alias;  // the data set column that feeds it; the name at first
  char* label;
  std::int32_t type_code;  // column conversion code; kCptyNumeric for a number
  std::int32_t role;       // kCptyRole*
  std::int32_t offset;     // of a scored variable inside the state record; -1 otherwise
  RSKVAR* var;             // the environment variable of the same name
};

// The scoring model of a type: own copies of both names.
struct cptymodel {
  std::int32_t kind;
  CountedText model;  // terminated copy, or length 0 and no text
  CountedText function;
};

// One counterparty type.
struct cptytype {
  CountedText name;
  RSKTRN* method;  // the scoring method (a name-only record after an XML load), or none
  cptymodel* model;
  char* label;
  hash_table* variables;  // name -> the container's own cptyvar (shared, not copied)
  std::int32_t variable_count;
  cptytype* super;
  RSKACT* action;  // the scoring method's action in the run's program, or none
};

// One counterparty data source.
struct cptydataset {
  CountedText name;
  dataset* input;         // first name: the data set as the user gave it
  utilfile* score_file;   // the scores of every state, per counterparty
  hash_table* variables;  // variable name -> cptyvar copy whose alias is the column
  cptytype* type;         // the type it was declared with, or none
  std::int64_t observations;
  std::int64_t current;
  std::int32_t variable_count;
  dataset_obs* obs;           // binds the mapped columns
  std::int32_t mapping_used;  // nonzero: the table is complete, no column matching
};

// One scored counterparty.
struct cptyentry {
  cptytype* type;
  char* id;
  std::int64_t observation;  // in its data source
  cptydataset* source;       // the data source it was read from
};

// A reference of an instrument method whose target the counterparty's values select, kept
// under its upper-cased full name: the reference variable, the variables whose values are the
// two parts of the key, and the method's reference node.
struct CptyReference {
  RSKVAR* var;
  RSKVAR* source1;
  RSKVAR* source2;
  RSKREF* ref;
  std::intptr_t words[3];
};

// The counterparty container.
struct cptycon {
  hash_table* types;             // type name -> cptytype
  hash_table* variables;         // upper-case name -> cptyvar
  hash_table* system_variables;  // CPTYTYPE, CPTYID, _LGD_, _PD_ -> the cptyvar of the name
  hash_table* datasets;          // data source name -> cptydataset
  hash_table* sources;           // source name -> table of its data sources
  hash_table* input_sources;     // input source name -> inputsource
  // Counterparty references of instrument variables, made on first use by the method checks:
  // upper-case counterparty variable name -> reference record, and -> referencing variable.
  hash_table* method_references;
  hash_table* referenced_variables;
  std::int32_t reference_buckets;  // expected size of those two tables
  std::int32_t state_length;       // bytes of one score state record
  std::int32_t next_offset;        // given to the next scored variable declared
  std::int32_t variable_count;
  RSKOBJF* catdesc;
  // What a run keeps while it scores and prices (credit/counterparty_scoring.h): the counterparty
  // being scored or the current instrument's, the score output, the storage of CPTYTYPE and
  // CPTYID, the scored counterparties of each data source of the input source (in data-source
  // order), the current state record and the records of every state (record 0 the base case),
  // the id length, state count (market states + 1), counterparties scored, the look-up messages
  // and duplicate-id warnings issued, and the values RUN_SCORE passes for a model argument
  // without a variable.
  cptyentry* current;
  cptyoutds* output;
  char* type_address;
  char* id_address;
  cptyscored* scored;
  unsigned char* state_record;
  unsigned char* all_states;
  std::int32_t id_length;
  std::int32_t state_count;
  std::int64_t scored_count;
  std::int32_t lookup_messages;
  std::int32_t duplicate_messages;
  double default_number;
  char* default_text;
};

// The mitigation configuration's records (credit/mitigation_config.h builds them).

// One mitigation variable; fields as for counterparty variables (role 0: computed by the
// mitigation method; 1 and 2: read from the mitigation data set).
struct mitvar {
  CountedText name;
  CountedText alias;
  char* label;
  std::int32_t type_code;
  std::int32_t role;
  std::int32_t offset;
  RSKVAR* var;
};

// One mitigation type.
struct mittype {
  CountedText name;
  RSKTRN* method;  // the method that applies one mitigation (name-only after an XML load)
  char* label;
  hash_table* variables;  // name -> the container's own mitvar (shared, not copied)
  std::int32_t variable_count;
  mittype* super;
  RSKACT* action;  // the method's action in the run's program, or none
};

// One mitigation data source.
struct mitdataset {
  CountedText name;
  dataset* input;
  hash_table* variables;      // variable name -> mitvar copy whose alias is the column
  mittype* type;              // or none
  std::int64_t observations;  // from the description when made and when opened
  std::int64_t current;
  std::int32_t variable_count;
  dataset_obs* obs;
  std::int32_t mapping_used;
};

// The mitigation container.
struct mitcon {
  hash_table* datasets;          // data source name -> mitdataset
  hash_table* variables;         // upper-case name -> mitvar
  hash_table* system_variables;  // the mitigation system variables -> the mitvar of the name
  hash_table* types;             // type name -> mittype
  hash_table* sources;           // source name -> table of its data sources
  hash_table* input_sources;     // input source name -> inputsource
  // The system variables that a run reads directly.
  mitvar* exposure;           // _EXPOSURE_
  mitvar* mitigant_value;     // _MITIGANT_VAL_
  mitvar* adj_exposure;       // _ADJEXPOSURE_
  mitvar* mitigant_adjvalue;  // _MITIGANT_ADJVAL_
  std::int32_t variable_count;
  RSKOBJF* catdesc;
  // What a run keeps while it files positions and applies mitigations
  // (credit/mitigation_run.h): the positions by instrument id, the row being applied, the
  // output, the mitigant's current record and its records of every state, the exposure's
  // current record and its records of every state (the execution block's value buffer), the
  // per-state values, the record length L and state count K (market states + 1), the rows
  // applied and failed in the current data source, V and P of the state being applied, the
  // option to skip rows whose instruments are both absent, and the position file of the pass
  // with the number of the next position filed.
  hash_table* positions;
  mitrecord* current;
  mitoutds* output;
  unsigned char* mitigant_record;
  unsigned char* mitigant_states;
  unsigned char* exposure_record;
  unsigned char* exposure_states;
  double* state_values;     // the mitigant's per-state values
  double* exposure_values;  // the exposure's per-state values
  double mitigant_val_cell;  // the storage of _MITIGANT_VAL_ while a state is applied
  std::int32_t record_length;
  std::int32_t state_count;
  std::int32_t applied;
  std::int32_t failed;
  double mitigant_val;
  double positive_adjval;
  std::int32_t skip_absent;
  positionfile* position_file;
  std::int64_t next_position;
  std::int32_t position_lost;  // 1 once a position could not be filed (said once, 598/9777)
};

// The longest instrument id that mitigation rows and positions keep.
constexpr int kMitIdMax = 256;

// The row being applied: its type, the positions of its exposure and mitigant (none when the
// instrument has no position) and both ids, upper case, without trailing blanks.
struct mitrecord {
  mittype* type;
  mitposition* exposure;
  mitposition* mitigant;
  char exposure_id[kMitIdMax + 1];
  char mitigant_id[kMitIdMax + 1];
};

// The mitigation output data set (ALLMITIGATION) of a run.
struct mitoutds {
  dataset* output;
  std::int64_t rows;          // written since it was opened
  std::int64_t observations;  // of the data set when opened
  dataset_obs* obs;
  std::int32_t lost_row;  // 1 once a row could not be written: the close drops the data set
  char name[33];          // the member's name, which the data set description points to
};

// The position file of a pricing pass: a utility file that holds one block per position.
struct positionfile {
  CountedText name;
  utilfile* file;
};

// One instrument's values of every state, kept in the position file: the buffers that its
// block is read into and written from, and its number (1 onward) in the file.
struct mitposition {
  char* name;  // own copy
  positionfile* file;
  unsigned char* record;      // the current record (L bytes)
  unsigned char* all_states;  // K + 1 records of L bytes
  double* values;             // K + 1 per-state values
  std::int64_t number;
};

}  // namespace qor
