// The output variables the pricing program's exposure value depends on: after the program's
// source has ended, the host compiler's dependency information of the symbol "exposure.value"
// names the variables it is computed from; those of role 2 feed the analyses' roll-ups.
#include <cstring>

#include "compiler/method_text.h"
#include "records/rskcmp.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "engine/variables.h"
#include "host/compiler.h"
#include "host/log.h"

namespace qor {
namespace {

constexpr const char* kExposureValue = "exposure.value";
constexpr int kDependencyPoolSize = 10201;
constexpr int kExposureInputRole = 2;

}  // namespace

int getOutVarDeps(RSKCON* con, RSKCMP* block) {
  CMPPGM* program = block ? block->session.program : nullptr;
  if (!con || !program || cmpdfla(program, kDependencyPoolSize, 0) != 0) {
    xpslog("%1zCannot build dependency for output variables.");
    return 1;
  }
  CMPSYM* exposure =
      cmpsyms(kExposureValue, static_cast<int>(std::strlen(kExposureValue)), program);
  for (CMPDEP* d = exposure ? cmpdeps(exposure) : nullptr; d; d = cmpndep(d)) {
    NameHead name{static_cast<std::uint16_t>(d->name_len), static_cast<std::uint16_t>(d->name_len),
                  const_cast<char*>(d->name)};
    RSKVAR* v = rskvar(con, &name);
    if (v && v->role == kExposureInputRole) v->exposure_input = 1;
  }
  return 0;
}

}  // namespace qor
