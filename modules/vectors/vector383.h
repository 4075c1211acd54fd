// Routine vector 383: the environment store's services as other modules reach them, a typed
// table of routine addresses in slot order (three header words and slot 0 first, owned by the
// host once the table is exported). Slots whose services are not part of this build stay empty.
#pragma once
#include <cstddef>

#include "records/routine_vectors.h"
#include "modules/vectors/vector_rows.h"
#include "modules/vectors/vector383_rows.h"
#include "envstore/access_rights.h"
#include "envstore/analysis_lists.h"
#include "envstore/counterparty_lists.h"
#include "envstore/cube_metadata.h"
#include "envstore/env_delete.h"
#include "envstore/env_files.h"
#include "envstore/env_import.h"
#include "envstore/env_save.h"
#include "envstore/environment.h"
#include "envstore/instrument_data_lists.h"
#include "envstore/instrument_type_lists.h"
#include "envstore/method_lists.h"
#include "envstore/object_catalog.h"
#include "envstore/object_kinds.h"
#include "envstore/object_lists.h"
#include "envstore/object_properties.h"
#include "envstore/option_lists.h"
#include "envstore/output_lists.h"
#include "envstore/output_properties.h"
#include "envstore/package_lists.h"
#include "envstore/project_lists.h"
#include "envstore/report_lists.h"
#include "envstore/report_registry.h"
#include "envstore/search_paths.h"
#include "envstore/variable_lists.h"


namespace qor {

// The withdrawal of the vector (slot 1): the host's result of the withdrawal.
unsigned rskctrm();


using Unfilled = void (*)();

struct RSKCTBL {
  void* header[3];
  void* slot0;
  QOR_VECTOR_MEMBERS(QOR_VECTOR383_ROWS)
};

extern RSKCTBL rskctbl;

// The service name of every slot, [0] for slot 1.
extern const char* const kRskctblNames[kEnvironmentSlots];

}  // namespace qor
