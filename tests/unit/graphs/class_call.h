// A call of a display class's method as the host makes it: the transport's call and the call
// record, and a runner that calls an entry point on an object by its method name.
#pragma once

#include <cstring>

#include "frontend/listmethods/list_methods.h"

namespace qor::testing_graphs {

struct Call {
  CLSCALL transport;
  RSOCALL call;
  explicit Call(SLPOOL* pool) {
    call.call = &transport;
    call.pool = pool;
  }
};

inline int run(RsoEntry entry, RSOOBJECT* object, SLPOOL* pool, const char* name,
               Call* out = nullptr) {
  Call local(pool);
  Call& c = out ? *out : local;
  c.transport.method = name;
  RSOMDESC m{name, static_cast<int>(std::strlen(name))};
  return entry(&c.call, object, &m, nullptr);
}

}  // namespace qor::testing_graphs
