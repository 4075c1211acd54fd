// qorengin: the engine appendage. Its entry exports routine vector 381 (key 0xE017D: level
// 14, vector 381) and sets up the module's print block; slot 1 withdraws the vector.
#include "modules/vectors/vector381.h"
#include "host/module.h"
#include "support/print_block.h"

namespace {

// A failed export is not tested here: the vector stays unavailable and a later install of
// the engine reports the failure there.
void qorengin() {
  qor::hiexprt(qor::kEngineKey, &qor::rskatbl, qor::v_global_pidb_anchor);
  qor::xinit();
}

}  // namespace

QOR_MODULE(QORENGIN, "qorengin", qorengin, qor::kModuleAppendage)
