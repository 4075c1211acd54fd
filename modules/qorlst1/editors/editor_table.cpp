// The source editors' routine table: the compiled-subroutine editor's entry, its catalog
// operations and the qor command's request entries (compiled subroutines and models),
// exported as one typed table.
#include "modules/qorlst1/editors/editor_table.h"

#include "frontend/editors/cmpedit.h"
#include "frontend/editors/model_edit.h"
#include "host/editors.h"
#include "host/module.h"

namespace qor {
namespace {

QOREDITORS editor_table = {
    &cmpedp, &cmpexst, &cmpedup, &cmpedel, &cmpernm, &cmpem2l, &cmpesyn, &cmpeqor, &mdleqor,
    &mdledp, &mdledrs,
};

}  // namespace

std::uint32_t export_editor_table() {
  return hiexprt(kEditorsKey, &editor_table, v_global_pidb_anchor);
}

}  // namespace qor
