// qorenvsv: the environment-services appendage. Its entry exports routine vector 383 (key
// 0xE017F: level 14, vector 383) and sets up the module's print block; slot 1 withdraws the
// vector.
#include "modules/vectors/vector383.h"
#include "host/module.h"
#include "support/print_block.h"

namespace {

// A failed export is not tested here: the vector stays unavailable and the caller's wiinstl
// reports the failure.
void qorenvsv() {
  qor::hiexprt(qor::kEnvironmentKey, &qor::rskctbl, qor::v_global_pidb_anchor);
  qor::xinit();
}

}  // namespace

QOR_MODULE(QORENVSV, "qorenvsv", qorenvsv, qor::kModuleAppendage)
