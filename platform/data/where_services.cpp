// The WHERE-clause services of routine vector 37 (host/where.h) over the WHERE condition engine
// (where_condition.h): a tree is one condition; the caller's resolver binds its names to
// offsets in the evaluation area. The services report nothing themselves: callers decide what
// a refused condition means to their user.
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "host/dataset.h"
#include "host/where.h"
#include "platform/data/where_condition.h"

namespace qor {

struct XOWTREE {
  platform::data::WhereCondition condition;
  bool prepared = false;
};

namespace {

using platform::data::WhereBinding;
using platform::data::WhereFault;

int status_of(WhereFault f) {
  switch (f) {
    case WhereFault::None:
      return 0;
    case WhereFault::Syntax:
      return kXowSyntax;
    case WhereFault::Refused:
      return kXowRefused;
    case WhereFault::Unbound:
      return kXowUnresolved;
    case WhereFault::Types:
      return kXowTypes;
    case WhereFault::Compile:
      return kXowCompile;
  }
  return kXowCompile;
}

// The binding a resolver described, or false when no value can have that description: a
// number must take 8 bytes, a character value 1 to 32767 characters, and the offset must lie
// within what the compiled program can address.
bool binding_of(const XOWNAME& n, WhereBinding& b) {
  int type = n.type ? n.type : (n.length < 0 ? kXoNumeric : kXoCharacter);
  if (n.offset < 0 || n.offset > INT_MAX - 32767) return false;
  b.offset = static_cast<int>(n.offset);
  if (type == kXoNumeric) {
    int size = n.size ? n.size : -n.length;
    if (size != 8 || (n.length != 0 && n.length != -8)) return false;
    b.is_char = false;
    b.length = 8;
    return true;
  }
  if (type != kXoCharacter || n.length < 1 || n.length > 32767) return false;
  b.is_char = true;
  b.length = n.length;
  return true;
}

}  // namespace

int xowpars(const char* text, int length, XOWTREE** tree) {
  if (!tree) return kXowBadArgument;
  *tree = nullptr;
  if (!text) return kXowBadArgument;
  try {
    std::string s =
        length < 0 ? std::string(text) : std::string(text, static_cast<std::size_t>(length));
    auto t = std::make_unique<XOWTREE>();
    if (int status = status_of(t->condition.parse(s))) return status;
    bool empty = t->condition.empty();
    *tree = t.release();
    return empty ? kXowEmpty : 0;
  } catch (const std::bad_alloc&) {
    return kXowOutOfMemory;
  }
}

int xowcusr(XOWTREE* tree, XOWRESOLVE resolve, void* context) {
  if (!tree || !resolve) return kXowBadArgument;
  tree->prepared = false;
  const auto& names = tree->condition.names();
  const auto& shown = tree->condition.spellings();
  for (std::size_t i = 0; i < names.size(); ++i) {
    XOWNAME n;
    std::memset(&n, 0, sizeof n);
    n.name = shown[i].c_str();
    n.name_length = static_cast<int>(shown[i].size());
    n.index = static_cast<int>(i);
    if (int rc = resolve(&n, context)) return rc;
    WhereBinding b;
    if (!binding_of(n, b)) return kXowBadBinding;
    tree->condition.bind(i, b);
  }
  return 0;
}

int xowtran(XOWTREE* tree) {
  if (!tree) return kXowBadArgument;
  try {
    int status = status_of(tree->condition.compile());
    tree->prepared = status == 0;
    return status;
  } catch (const std::bad_alloc&) {
    tree->prepared = false;
    return kXowOutOfMemory;
  }
}

int xoweval(XOWTREE* tree, const void* area, XOWWORK* work) {
  auto fail = [work](int status) {
    if (work) work->status = status;
    return 0;
  };
  if (!tree) return fail(kXowBadArgument);
  if (!tree->prepared) return fail(kXowNotPrepared);
  if (!area && !tree->condition.names().empty()) return fail(kXowBadArgument);
  try {
    return tree->condition.evaluate(area) ? 1 : 0;
  } catch (const std::bad_alloc&) {
    return fail(kXowOutOfMemory);
  }
}

int xowfret(XOWTREE* tree) {
  std::unique_ptr<XOWTREE> owned(tree);
  return 0;
}

}  // namespace qor
