// The run context RSKCON: the engine's whole state for one procedure step, component
// instance or front-end session. Every engine service takes it first. Also the free-list
// anchors (RSKFREE) and the allocation-failure report that all engine code shares.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/code_tables.h"
#include "engine/names.h"
#include "engine/rskvar.h"
#include "engine/symbol_table.h"
#include "host/pool.h"

namespace qor {

struct RSKSTMT;
struct PartitionState;

struct RSKOPT;
struct RSKEXEC;
struct RSKMKT;
struct RSKCMP;
struct SubmissionArea;
struct RSKENV;
struct AnalysisProcessing;
struct RSKTIMER;
struct InstrumentBlock;
struct ModelBlock;
struct cptycon;
struct mitcon;

// The list of available environments: entries of a flag byte (1 for a sample environment),
// a length byte, the catalog name and a NUL, in a buffer of the run context's pool.
struct AvailableEnvironments {
  std::uint16_t capacity;
  std::uint16_t used;
  std::int32_t count;
  unsigned char* buffer;
};

// What the environment store keeps in the run context beside the current and hold
// environments and the flattened inherit list.
struct EnvironmentState {
  unsigned char temporary;         // the current environment is WORK.TEMP___
  unsigned char files_pending;     // files may wait in the temporary directory
  unsigned char compile;           // environments are open for procedure COMPILE
  unsigned char no_register;       // new records stay out of the environment-name table
  unsigned char audit_suppressed;  // no per-object audit while objects load
  unsigned char hide_paths;        // messages show no physical path
  // The exit code with which a store service asks the running step to end (1008 when the
  // list pool cannot be started, 1012 when the environment state cannot be rebuilt); 0 none.
  std::int32_t exit_request;
  void* object_free;  // free object-catalogue records
  AvailableEnvironments available;
  void* metadata_repository;
  std::int32_t varlist_counter;  // the highest variable-list entry number used or seen
};

// One free-list anchor per pooled record kind, in this order.
struct RSKFREE {
  void* symbols;
  void* variables;
  void* variable_list_nodes;
  void* name_list_nodes;
  void* spare1;
  void* value_nodes;
  void* transformation_sets;
  void* transformation_elements;
  void* methods;
  void* method_list_nodes;
  void* time_grids;
  void* time_grid_elements;
  void* parameter_matrices;
  void* spare2[4];
  void* instrument_types;
  void* post_processing_refs;
  void* dependency_nodes;
  void* portfolio_files;
  void* portfolio_sources;
  void* instrument_sources;
  void* source_elements;
  void* projects;
  void* analyses;
  void* statistics_elements;
  void* statistics_sets;
  void* cross_classifications;
  void* cross_class_elements;
  void* hierarchy_nodes;
  void* batch_reports;
  void* web_reports;
  void* output_objects;
  void* output_files;
  void* exchange_rates;
  void* categories;
  void* filters;
  void* calendars;
  void* models;
  void* market_sources;
  void* environments;
  void* inherit_nodes;
  void* analysis_factors;
  // The analyses' run risk-factor entries of the current run (from the project working pool,
  // emptied when a run starts) and those attached when stored results are read back.
  void* run_factors;
  void* read_back_factors;
};

// State of the run timers.
struct TimingBlock {
  void* stack;
  void* completed;
  void* free;
  int completed_count;
  int timing;
  int depth;
  double calibration[8];
  int quiet;
};

// A host output format: its code (xfrname's value, with decimals added) and width.
struct FormatHandle {
  int format;
  int width;
};

struct RSKCON {
  // Debug flags, set by the DEBUG statement.
  int debug, debug_analysis, debug_groups, debug_detailed, debug_environment, debug_files,
      debug_codegen, debug_memory, debug_output, debug_project, debug_resolution, debug_instruments,
      debug_vardefs, debug_execution, debug_af;
  int trace_flags;  // bit 8: detail (option DETAILED)
  TimingBlock timing;
  int generic;     // host option GENERIC
  int no_date;     // host option DATE off
  int no_timer;    // host option STIMER off
  int processors;  // host option PAPC
  InstrumentBlock* instrument_block;
  ModelBlock* model_block;
  RSKMKT* market;
  RSKOPT* options;
  RSKEXEC* exec;
  RSKROLES* roles;
  RSKCAT* catalogue;
  void* session;
  RSKTBL reserved_names;
  RSKCAT* current_catalogue;
  unsigned char env_changed, vardefs_changed;
  unsigned char var_rebuild_pending, type_rebuild_pending, method_rebuild_pending;
  unsigned char var_rebuild_failed, type_rebuild_failed, method_rebuild_failed;
  unsigned char env_copy;
  void* search_head;
  void* search_tail;
  RSKPNAME work_library_path;
  RSKPNAME work_directory_path;
  RSKPNAME audit_path;
  char audit_fileref[8];
  RSKENV* environment;
  RSKENV* second_environment;  // the hold environment while a work copy of it is current
  void* inherit_head;          // the flattened inherit list (first and last node)
  void* inherit_tail;
  EnvironmentState env_state;  // the environment store's flags, free lists and lists
  QORPOOL* env_pool;
  QORPOOL* import_pool;
  void* import_save;  // the save block of an open import (in import_pool), null otherwise
  QORPOOL* current_pool;
  QORPOOL* permanent_pool;
  QORPOOL* reference_pool;
  QORPOOL* scoring_pool;
  QORPOOL* project_pool;
  void* project_pool_object;
  int out_of_memory;  // set by the first allocation failure, never cleared
  int statement_failed;
  RSKVAR* system_vars[kSystemVariableSlots];  // by SystemVariable
  RunVariableLists lists;                     // the run's variable lists
  void* reference_symbols;                    // symbol-node free list of the reference maps
  AnalysisProcessing* analysis;               // the run's current analysis processing structure
  int instrument_id_length;
  CodeTables codes;
  RSKFREE* free;
  void* search_free;
  TripleNode* triple_free;
  CodeNode* type_free;
  CodeNode* role_free;
  void* list_pool;
  unsigned char own_list_pool;  // start-up made the list pool: termination frees it
  FormatHandle date_format, datetime_format, time_format;
  char (*libraries)[8];
  int library_capacity, library_count, library_blanks;
  void* environment_names;
  char user_name[32];
  int user_name_length;
  // Access rights: the session user's group, the guest flag (checks consult only the
  // everybody bits) and the default security that new environments and objects take.
  char group_name[32];
  int group_name_length;
  unsigned char guest;
  RSKSEC default_security;
  int mode;
  SubmissionArea* submission;
  RSKCMP* compiler;
  // The compile sessions' function libraries: host library handle, descriptor array and count,
  // and the pool that holds the descriptors.
  struct {
    void* handle;
    void** descriptors;
    int count;
    QORPOOL* pool;
  } function_libraries;
  // The static-trace settings of the TRACE statement, one byte each.
  struct {
    unsigned char rfs, deps, order, transm, price, input, submit, setvars, model;
  } static_trace;
  unsigned char private_library, audit, loading, import[2], outputs_registered;
  unsigned char registration_started;  // the first cube registration call was made
  void* object_root;
  void* output_manager;
  double definition_time;
  // Run timers: the tail of the completed list, and what they read of the execution block
  // (its calibration timer record, the names of the current project and run), pointed there
  // by start-up; null while there is no execution block.
  void* timing_completed_tail;
  RSKTIMER* exec_timer;
  const NameHead* exec_project_name;
  const NameHead* exec_run_name;
  // The environment's variables in definition order.
  RSKVAR* variables_head;
  RSKVAR* variables_tail;
  int variables_count;
  // The counterparty configuration (valid while its marker is 55) and the mitigation one.
  cptycon* counterparty;
  int counterparty_marker;
  mitcon* mitigation;
  // The exposure partitions of the READ statement and the portfolio reader (credit/partitions).
  PartitionState* partitions;
  // The run-trace settings of the TRACE statement: the traced method and variable names, each
  // list one buffer of names ended by zero bytes (from the current pool); which methods'
  // execution is traced (exec: 0 those of the name list, 1 all, 2 none); the level (1 brief,
  // 2 detailed); the range of states traced; whether one worker is selected (threads) and its
  // 0-based number.
  struct {
    char* exec_names;
    int exec_length;
    char* var_names;
    int var_length;
    unsigned char exec, level, run_only, threads;
    int iter_from, iter_to, thread_number;
  } run_trace;
  // The reporting currency that a report run publishes (three characters, blank when none).
  char report_currency[3];
  // Procedure RADA's settings: the statement trace (PROC options DEBUGS or DEBUGD) and the
  // detailed one (DEBUGD), NOSEQCHECK, the DEBUG statement's timer word, and the access code
  // of the statement being run.
  unsigned char statement_trace, statement_trace_detailed, no_sequence_check;
  int timer;
  int statement_access;
  double last_declaration;  // host datetime of the last DECLARE
  // What RUNPROJECT sets for the run it starts: every output variable is written (1) or only
  // those the analyses ask for (0); how deep counterparty and mitigation references are followed.
  int all_outvars;
  int counterparty_depth;
  int mitigation_depth;
  // The step's last NLOPTIONS statement (null when none): the optimisation analyses read the
  // optimiser's settings from it.
  RSKSTMT* nonlinear_options;
  // The counts of the last READ: instruments in the file, positions presented and kept, and
  // the data sources read.
  struct {
    double in_file, presented, kept;
    int sources;
  } last_read;
};

// The table at a position of the catalogue that lookups use.
inline RSKTBL* catalogue_table(RSKCON* con, int position) {
  return &con->current_catalogue->tables[position];
}

// Reports an allocation failure of size bytes for the structure named by label: message
// 598/2797 unless the context's out-of-memory flag is set; the flag is then set.
void report_alloc_failure(RSKCON* con, std::size_t size, const char* label);
// The report of the validity-node refills: 598/93 whatever the flag; the flag is then set.
void report_refill_failure(RSKCON* con, std::size_t size, const char* label);

// Takes a cleared record from the free list at *anchor, refilling refill records from pool;
// on failure reports it (label) and returns null.
template <class T>
T* take_context_record(RSKCON* con, void** anchor, QORPOOL* pool, int refill, const char* label);

}  // namespace qor

#include "engine/free_list.h"

template <class T>
T* qor::take_context_record(RSKCON* con, void** anchor, QORPOOL* pool, int refill,
                            const char* label) {
  T* record = take_cleared_record<T>(anchor, pool, refill);
  if (!record) report_alloc_failure(con, sizeof(T) * refill, label);
  return record;
}
