// The source editors' routine table: the compiled-subroutine editor's entry, its catalog
// operations, the qor command's request entries (compiled subroutines and models), the model
// editor's and the action editor's entries, exported as one typed table.
#include "modules/qorlst1/editors/editor_table.h"

#include "frontend/editors/action_edit.h"
#include "frontend/editors/cmpedit.h"
#include "frontend/editors/model_edit.h"
#include "host/editors.h"
#include "host/module.h"

namespace qor {
namespace {

QOREDITORS editor_table = {
    &cmpedp, &cmpexst, &cmpedup, &cmpedel, &cmpernm, &cmpem2l, &cmpesyn, &cmpeqor, &mdleqor,
    &mdledp, &mdledrs, &actedp,
};

}  // namespace

std::uint32_t export_editor_table() {
  return hiexprt(kEditorsKey, &editor_table, v_global_pidb_anchor);
}

}  // namespace qor
