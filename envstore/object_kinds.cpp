// The entry type of every object kind.
#include "envstore/object_kinds.h"

#include <cstring>

namespace qor {

const char RSKCATENTRIES[kObjectKinds][9] = {
    "CMPSUB  ", "BVR     ", "FUNDCL  ", "MODEL   ", "MODPARMS", "MODOUT  ", "MODSPEC ",
    "MODSRC  ", "RISK1   ", "RISK10  ", "RISK11  ", "RISK12  ", "RISK13  ", "RISK14  ",
    "RISK15  ", "RISK16  ", "RISK17  ", "RISK18  ", "RISK19  ", "RISK2   ", "RISK20  ",
    "RISK21  ", "RISK22  ", "RISK23  ", "RISK24  ", "RISK25  ", "RISK26  ", "RISK27  ",
    "RISK28  ", "RISK29  ", "RISK3   ", "RISK30  ", "RISK31  ", "RISK32  ", "RISK4   ",
    "RISK5   ", "RISK6   ", "RISK7   ", "RISK8   ", "RISK9   ", "SOURCE  "};

int rssobex(int kind, char* type) {
  if (kind < 0 || kind >= kObjectKinds) {
    std::memset(type, ' ', 8);
    return 1;
  }
  std::memcpy(type, RSKCATENTRIES[kind], 8);
  return 0;
}

}  // namespace qor
