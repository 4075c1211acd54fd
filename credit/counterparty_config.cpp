// The counterparty container and its member records: constructors, destructors and type
// inheritance.
#include "credit/counterparty_config.h"

#include <cstdint>
#include <cstring>

#include "credit/config_common.h"
#include "host/missing.h"

namespace qor {

using credit::give;
using credit::take;

namespace {

// An own terminated copy of length bytes of text into name; an absent text or a length below 1
// leaves the name empty. False when memory is short or the length cannot be counted.
bool copy_name(QORPOOL* pool, CountedText* name, int length, const char* text) {
  // The name is not touched on this path or on the two failures below, so it is empty afterwards
  // only because callers pass a zero-filled record.
  if (!text || length < 1) return true;
  // CountedText counts in 16 bits: 32767 bytes still fit, while 32768 are refused rather than
  // wrapped to a negative length.
  if (length > INT16_MAX) return false;
  // The extra byte comes zeroed from the pool and is the terminator; the memcpy below does not
  // write it.
  auto* copy = static_cast<char*>(vmalcp_handler(pool, length + 1, kPoolCleared));
  if (!copy) return false;
  std::memcpy(copy, text, length);
  *name = {static_cast<std::int16_t>(length), copy};
  return true;
}

void free_name(QORPOOL* pool, CountedText* name) {
  // The size given back has to match the length + 1 that copy_name asked for.
  if (name->text) vmfree_handler(pool, name->text, name->length + 1, 0);
  *name = {};
}

}  // namespace

RSKOBJF* new_cpty_catdesc(QORPOOL* pool) {
  return credit::new_catdesc(pool, "RSKCPTYCON", kObjCounterpartyConfig);
}

cptycon* new_cpty_con(QORPOOL* pool) {
  cptycon* con = credit::new_container<cptycon>(pool, new_cpty_catdesc);
  // RUN_SCORE passes a missing number for a numeric model argument without a variable.
  if (con) con->default_number = missing_value();
  return con;
}

int delete_cpty_con(QORPOOL* pool, cptycon* con) {
  // Tested before the pool, so a null container gives 0 even without a pool.
  if (!con) return 0;
  if (!pool) return 1;
  return credit::delete_container<cptytype, cptyvar>(pool, con);
}

cptyentry* new_cpty() { return nullptr; }

int delete_cpty(QORPOOL* pool, cptyentry* entry) { return credit::delete_record(pool, entry); }

cptytype* new_cpty_type(QORPOOL* pool, char* name, RSKTRN* method, cptymodel* model, char* label,
                        int expected) {
  cptytype* type = credit::new_type<cptytype>(pool, name, method, label, expected);
  // The pointer is stored as given: the type and the caller refer to the same model record.
  if (type) type->model = model;
  return type;
}

int delete_cpty_type(QORPOOL* pool, cptytype* type) { return credit::delete_type(pool, type); }

cptyvar* new_cpty_var(QORPOOL* pool, char* name, char* label, int type_code, int role, int offset,
                      RSKVAR* var) {
  return credit::new_var<cptyvar>(pool, name, label, type_code, role, offset, var);
}

int delete_cpty_var(QORPOOL* pool, cptyvar* var) { return credit::delete_record(pool, var); }

cptydataset* new_cpty_ds(QORPOOL* pool, char* name, dataset* input, utilfile* score_file,
                         int expected) {
  // Refused before anything is allocated. When new_source fails, the score file has not been taken
  // over either and stays with the caller.
  if (!score_file) return nullptr;
  cptydataset* ds = credit::new_source<cptydataset>(pool, name, input, expected);
  if (ds) ds->score_file = score_file;
  return ds;
}

int delete_cpty_ds(QORPOOL* pool, cptydataset* ds) {
  // The score file goes first because its pointer is lost with the record. Without a pool this
  // step is skipped and delete_source alone gives the result.
  if (pool && ds && ds->score_file) delete_utilfile(pool, ds->score_file);
  return credit::delete_source(pool, ds);
}

cptymodel* new_cpty_model(QORPOOL* pool, int kind, int model_length, const char* model_name,
                          int function_length, const char* function_name) {
  if (!pool) return nullptr;
  auto* model = take<cptymodel>(pool);
  if (!model) return nullptr;
  model->kind = kind;
  // The record is zero-filled, so delete_cpty_model can take it half built: free_name skips a name
  // whose text is still null.
  if (!copy_name(pool, &model->model, model_length, model_name) ||
      !copy_name(pool, &model->function, function_length, function_name)) {
    delete_cpty_model(pool, model);
    return nullptr;
  }
  return model;
}

int delete_cpty_model(QORPOOL* pool, cptymodel* model) {
  if (!pool) return 1;
  if (!model) return 0;
  free_name(pool, &model->model);
  free_name(pool, &model->function);
  give(pool, model);
  return 0;
}

int cpty_add_super(QORPOOL* pool, cptytype* super, cptytype* type) {
  return credit::add_super(pool, super, type);
}

}  // namespace qor
