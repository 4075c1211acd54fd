// Parameter matrices and price rate sets: their family rows, the list of matrices (all, or
// the linear transformations) and the columns and rows that a parameter data source offers.
#include <algorithm>
#include <cmath>
#include <string>

#include "components/object_lists.h"
#include "components/risk_bodies.h"
#include "components/risk_families.h"
#include "engine/market_data_readers.h"
#include "engine/parameter_matrices.h"
#include "records/properties.h"
#include "engine/rskcon.h"
#include "engine/symbol_table.h"
#include "engine/transformation_sets.h"
#include "envstore/object_catalog.h"
#include "envstore/object_lists.h"
#include "host/dataset.h"
#include "host/lists.h"
#include "host/log.h"

namespace qor {

namespace {

constexpr int kRoom = 1024;

constexpr const char* kNewMatrix = "Error in creating a new parameter matrix.";
constexpr const char* kMatrixLists = "Error in creating columns/rows slist";
constexpr const char* kMatrixInsert = "%1zFail to create a empty list for parameter matrix.";
const RskTemplateItem kMatrixTemplate[] = {
    {"NAME", 'C', kNewMatrix, nullptr},
    {"INPUTDS", 'C', kNewMatrix, nullptr},
    {"COLUMNS", 'L', kMatrixLists, kMatrixInsert},
    {"ROWS", 'L', kMatrixLists, kMatrixInsert},
    {"TRANSFORM", 'N', kMatrixInsert, nullptr},
};

const RskFamily kParameterMatrix = {
    kObjParameters,
    &rskpmx,
    &rsspmxs,
    "parameter matrix",
    kNewMatrix,
    kMatrixTemplate,
    5,
    "ERROR: cannot find pmx %*s.",
    "%1zParameter matrix %*s cannot be found. Failed delete attempt.",
    "ERROR: cannot get info for pmx %*s.",
    "Parameter matrix name not defined.",
    "Error in setting pmx %*s.",
    nullptr,
    kRoom,
    false,
    false,
    nullptr,
};

const RskFamily kPriceRateSet = {
    kObjTransformationSet,
    &rskprs,
    &rssprss,
    "price rate set",
    nullptr,
    nullptr,
    0,
    "ERROR: cannot find price rate set %*s.",
    "Pricing set %*s cannot be found. Unsuccessful delete attempt.",
    "ERROR: cannot get info for price rate set %*s.",
    "Price rate set name not defined.",
    "Error in setting price rate set %*s.",
    "ERROR: One or more existing price rate sets are not in the list.",
    kRoom,
    true,
    false,
    nullptr,
};

// The matrices' names; with the flag (an upper-case L) only the linear transformations, each
// loaded to see it (one that cannot be loaded is left out).
const std::string* matrix_list(rskdox_state* s, CLSCALL* c, int* length) {
  initMethod(s, length);
  const std::string& flag = c->args[0].text;
  bool linear_only = !flag.empty() && flag[0] == 'L';
  int failed = 0;
  for (RSKSYM* sym = catalogue_table(s->con, kCatParameterMatrices)->head; sym; sym = sym->list) {
    auto* object = static_cast<RSKOBJF*>(sym->value);
    if (!object) continue;
    if (linear_only) {
      auto* pmx = static_cast<RSKPMX*>(rssofiq(s->con, object, kAccessRead));
      if (!pmx || !pmx->transform) continue;
    }
    failed |= slinsc(s->request, object->name.text, object->name.length, nullptr, 0, kSlAppend);
  }
  if (failed) rsk_fail(s, "ERROR: One or more objects are not in the list.");
  return rsk_answer(s, s->request_id, length);
}

// COLUMNS, the numeric columns of the source in column order, and ROWS, its row names.
// Faults of the host's data set services are logged and leave the lists as far as they got.
const std::string* columns_rows(rskdox_state* s, CLSCALL* c, int* length) {
  initMethod(s, length);
  if (rsk_read_request(s, c->args[0]) != 0) return rsk_answer(s, 0, length);
  std::string inputds = rsk_text_item(s->request, "INPUTDS");
  double given = 0;
  (void)slgnd(s->request, "TRANSFORM", 9, &given, 0);  // absent, the default stands
  int transform = std::isfinite(given) ? static_cast<int>(std::trunc(given)) : 0;
  slclear(s->request, kSlWithSublists);

  SLPOOL* pool = rsk_list_pool(s);
  SLIST* columns = nullptr;
  SLIST* rows = nullptr;
  int columns_id = rsk_slnewl(s, &columns, pool, 0);
  int rows_id = columns_id > 0 ? slnewl(pool, 0, &rows) : 0;
  if (columns_id <= 0 || rows_id <= 0) {
    rsk_fail(s, "%1zUnable to create column/row slist.");
    return rsk_answer(s, 0, length);
  }
  if (slinsl(s->request, columns_id, "COLUMNS", 7, kSlAppend) != 0 ||
      slinsl(s->request, rows_id, "ROWS", 4, kSlAppend) != 0) {
    rsk_fail(s, "%1zError in inserting elements into slist.");
    return rsk_answer(s, 0, length);
  }

  // A read fault of the row names leaves ROWS as far as it got.
  if (matrix_columns_rows(s->con, inputds.data(), static_cast<int>(inputds.size()), transform,
                          columns, rows) < 0) {
    rsk_fail(s, "%1zCannot open data source %*s.", static_cast<int>(inputds.size()),
             inputds.data());
    return rsk_answer(s, 0, length);
  }
  return rsk_answer(s, s->request_id, length);
}

}  // namespace

RskBody risk_matrix_body(int slot) {
  switch (slot) {
    case 71:
      return &matrix_list;
    case 72:
      return [](rskdox_state* s, CLSCALL* c, int* n) {
        return family_info(kParameterMatrix, s, c, n);
      };
    case 73:
      return [](rskdox_state* s, CLSCALL*, int* n) { return family_list(kPriceRateSet, s, n); };
    case 74:
      return [](rskdox_state* s, CLSCALL* c, int* n) { return family_info(kPriceRateSet, s, c, n); };
    case 106:
      return &columns_rows;
    case 107:
      return [](rskdox_state* s, CLSCALL*, int* n) {
        return family_template(kParameterMatrix, s, n);
      };
    case 108:
      return [](rskdox_state* s, CLSCALL* c, int* n) {
        return family_set(kParameterMatrix, s, c->args[0], n);
      };
    case 109:
      return [](rskdox_state* s, CLSCALL* c, int* n) {
        return family_delete(kParameterMatrix, s, c, n);
      };
    case 129:
      return [](rskdox_state* s, CLSCALL* c, int* n) {
        return family_set(kPriceRateSet, s, c->args[1], n);
      };
    case 130:
      return [](rskdox_state* s, CLSCALL* c, int* n) {
        return family_delete(kPriceRateSet, s, c, n);
      };
    default:
      return nullptr;
  }
}

}  // namespace qor
