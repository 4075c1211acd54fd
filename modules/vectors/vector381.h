// Routine vector 381: the engine's services as other modules reach them, a typed table of
// routine addresses in slot order (three header words and slot 0 first, owned by the host
// once the table is exported). Slots whose services are not part of this build stay empty.
#pragma once
#include <cstddef>

#include "records/routine_vectors.h"
#include "modules/vectors/vector_rows.h"
#include "modules/vectors/vector381_rows.h"
#include "records/analysis_define.h"
#include "records/code_submission.h"
#include "records/rskcmp.h"
#include "credit/config_print.h"
#include "credit/counterparty_config.h"
#include "credit/counterparty_scoring.h"
#include "credit/mitigation_config.h"
#include "credit/xml_documents.h"
#include "engine/analysis_kinds.h"
#include "engine/arrays.h"
#include "engine/audit.h"
#include "engine/calendars.h"
#include "engine/categories.h"
#include "engine/code_tables.h"
#include "engine/cross_classes.h"
#include "engine/currencies.h"
#include "engine/data_sources.h"
#include "engine/definition_datasets.h"
#include "engine/filters.h"
#include "engine/instrument_types.h"
#include "engine/market_data_readers.h"
#include "engine/market_data_registry.h"
#include "engine/methods.h"
#include "engine/models.h"
#include "engine/names.h"
#include "engine/options.h"
#include "engine/parameter_matrices.h"
#include "engine/position_filters.h"
#include "engine/projects.h"
#include "engine/run_context_startup.h"
#include "engine/run_lists.h"
#include "engine/search_path.h"
#include "engine/statistics_sets.h"
#include "engine/symbol_table.h"
#include "engine/system_variables.h"
#include "engine/time_grids.h"
#include "engine/transformation_sets.h"
#include "engine/type_names.h"
#include "engine/value_nodes.h"
#include "engine/variable_print.h"
#include "engine/variables.h"
#include "engine/output_routines.h"
#include "results/aggregation.h"
#include "results/reports.h"
#include "results/web_reports.h"
#include "run/pricing/market_rates.h"
#include "run/portfolio/portfolio_access.h"
#include "run/portfolio/portfolio_print.h"
#include "run/pricing/price_statement.h"
#include "run/portfolio/read_statement.h"
#include "run/driver/run_driver.h"
#include "working/working_memory.h"
#include "support/hash_table.h"
#include "support/memory_dataset.h"
#include "engine/run_timers.h"
#include "credit/self_tests.h"
#include "support/utility_file.h"


namespace qor {

// The withdrawal of the vector (slot 1): the host's result of the withdrawal.
unsigned rskatrm();


using Unfilled = void (*)();

struct RSKATBL {
  void* header[3];
  void* slot0;
  QOR_VECTOR_MEMBERS(QOR_VECTOR381_ROWS)
};

extern RSKATBL rskatbl;

// The service name of every slot, [0] for slot 1.
extern const char* const kRskatblNames[kEngineSlots];

}  // namespace qor
