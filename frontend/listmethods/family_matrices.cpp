// Parameter matrices: their family row and methods, the list of matrices (all, or the linear
// transformations) and the columns and rows of the market data set behind a matrix.
#include <cmath>
#include <string>

#include "components/object_lists.h"
#include "engine/environment_routines.h"
#include "engine/parameter_matrices.h"
#include "engine/symbol_table.h"
#include "envstore/list_access.h"
#include "frontend/listmethods/stored_families.h"
#include "host/lists.h"
#include "host/log.h"
#include "records/properties.h"

namespace qor {

namespace {

constexpr const char* kNewMatrix = "Error in creating a new parameter matrix.";
constexpr const char* kMatrixParts = "%1zFail to create a empty list for parameter matrix.";

const RsoTemplateItem kMatrixTemplate[] = {
    {"NAME", 'C', kNewMatrix},     {"INPUTDS", 'C', kNewMatrix},
    {"COLUMNS", 'L', kMatrixParts}, {"ROWS", 'L', kMatrixParts},
    {"TRANSFORM", 'N', kMatrixParts},
};

// A linear transformation, loaded after a read-access check (one that cannot be is left out).
bool linear_transformation(RSKCON* con, RSKOBJF* object) {
  const auto* pmx = static_cast<const RSKPMX*>(rssofiq(con, object, kAccessRead));
  return pmx && pmx->transform;
}

}  // namespace

const RsoStoredFamily& matrix_family() {
  static const RsoStoredFamily family{
      {kObjParameterMatrix, kCatParameterMatrices, &rskpmx, false, "parameter matrix", nullptr,
       "%1zParameter matrix %*s cannot be found. Failed delete attempt.",
       "ERROR: fail to delete parameter matrix %*s.",
       "ERROR: One or more objects are not in the list.", "ERROR: cannot get info for pmx %*s.",
       "Parameter matrix name not defined.", "Error in setting pmx %*s.", kNewMatrix},
      "ERROR: cannot find pmx %*s.",
      nullptr,
      false,
      false,
      {false, true, kNewMatrix, kMatrixTemplate, 5},
  };
  return family;
}

// A mode that begins with an upper-case L lists only the linear transformations.
int rsopmxl(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  std::string mode = rso_text(f.arg(4));
  bool linear = !mode.empty() && mode[0] == 'L';
  return rso_stored_names(f, matrix_family(), linear ? &linear_transformation : nullptr);
}

int rsopmxg(RSOCALL* c, RSOOBJECT* o, const RSOMDESC* m, void*) {
  return rso_run<rso_stored_get>(c, o, m, matrix_family());
}
// The only argument is the matrix list.
int rsopmxs(RSOCALL* c, RSOOBJECT* o, const RSOMDESC* m, void*) {
  return rso_run<rso_stored_store_list>(c, o, m, matrix_family());
}
int rsopmxf(RSOCALL* c, RSOOBJECT* o, const RSOMDESC* m, void*) {
  return rso_run<rso_stored_delete>(c, o, m, matrix_family());
}
int rsopmxn(RSOCALL* c, RSOOBJECT* o, const RSOMDESC* m, void*) {
  return rso_run<rso_stored_template>(c, o, m, matrix_family());
}

// COLUMNS: the numeric variables of the data set of INPUTDS in data set order; ROWS: its _NAME_
// values (with TRANSFORM, only the PATTERN rows). A row name that cannot be read (a numeric
// _NAME_, a read fault) sends status 1 without a text.
int rsopmxd(RSOCALL* call, RSOOBJECT* object, const RSOMDESC* method, void*) {
  RsoFrame f;
  if (int rc = rso_enter(call, object, method, &f); rc >= 0) return rc;
  SLIST* input = f.arg(3).list;
  SLIST* result = f.arg(4).list;
  std::string method_name = rso_name(f);
  slclear(result, kSlWithSublists);
  char text[64] = {};
  int length = 0;
  if (slgnc(input, "INPUTDS", 7, text, sizeof text - 1, &length) != 0) length = 0;
  std::string inputds(text, static_cast<std::size_t>(length > 0 ? length : 0));
  double given = 0;
  if (slgnd(input, "TRANSFORM", 9, &given, 0) != 0 || !std::isfinite(given)) given = 0;
  int transform = static_cast<int>(std::trunc(given));

  SLIST* columns = nullptr;
  SLIST* rows = nullptr;
  int columns_id = slnewl(f.pool, 0, &columns);
  int rows_id = columns_id > 0 ? slnewl(f.pool, 0, &rows) : 0;
  if (columns_id <= 0 || rows_id <= 0) {
    xpmlog(598, 113, static_cast<int>(method_name.size()), method_name.data());
    return rso_status(f, 1);
  }
  if (slinsl(result, columns_id, "COLUMNS", 7, kSlAppend) != 0 ||
      slinsl(result, rows_id, "ROWS", 4, kSlAppend) != 0)
    return rso_status(f, 1);
  int rc = matrix_columns_rows(f.con, inputds.data(), static_cast<int>(inputds.size()),
                               transform, columns, rows);
  if (rc < 0)
    return rso_fail(f, 1, "%1zCannot open data source %*s.", static_cast<int>(inputds.size()),
                    inputds.data());
  return rso_status(f, rc);
}

}  // namespace qor
