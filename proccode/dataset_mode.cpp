// Data-set mode of JWCODE: the definitions that the written program reads back with READVARS
// and the other READ statements are written to their data sets by running procedure RADA's
// WRITE statements through the statement dispatcher on the environment.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "engine/names.h"
#include "envstore/environment.h"
#include "proccode/jwcode.h"
#include "statements/statements.h"

namespace qor {

int jwmkdata(RSKCON* con, JwText env, JwText outpath, JwText arrays, JwText categories,
             JwText refs, JwText types, JwText variables) {
  struct Write {
    JwText set;
    const char* statement;
  };
  const Write writes[] = {{categories, "WRITECATEGORIES"},
                          {variables, "WRITEVARS"},
                          {refs, "WRITEREFS"},
                          {types, "WRITETYPES"},
                          {arrays, "WRITEARRAYS"}};
  if (std::none_of(std::begin(writes), std::end(writes),
                   [](const Write& w) { return w.set.text && w.set.length >= 1; }))
    return 0;

  NameHead name{static_cast<std::uint16_t>(env.length), static_cast<std::uint16_t>(env.length),
                const_cast<char*>(env.text ? env.text : "")};
  NameHead none{0, 0, const_cast<char*>("")};
  NameHead path{static_cast<std::uint16_t>(outpath.length),
                static_cast<std::uint16_t>(outpath.length),
                const_cast<char*>(outpath.text ? outpath.text : "")};
  // A failure to open shows in the statements that follow.
  (void)rssenvl(con, &name, &none, nullptr, 0, nullptr, 0, 0, 0, &path);

  RSKSLOT option{};
  RSKSTMT node{};
  node.option = &option;
  node.slots = 1;
  int largest = 0;
  for (const Write& w : writes) {
    if (!w.set.text || w.set.length < 1) continue;
    std::memset(node.name, ' ', sizeof node.name);
    std::memcpy(node.name, w.statement, std::strlen(w.statement));
    option = RSKSLOT{};
    option.given = 1;
    option.fill = 1;
    option.value_kind = kPsText;
    option.value.text = const_cast<char*>(w.set.text);
    largest = std::max(largest, rspstmt(con, &node));
  }
  return largest;
}

}  // namespace qor
