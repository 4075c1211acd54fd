#include <gtest/gtest.h>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>
#include "host/procparse.h"
#include "platform/kernel/log_sink.h"
#include "platform/procparse/option_records.h"
#include "procrisk/rada_grammar.h"

namespace {
using qor::platform::clear_message_events;
using qor::platform::message_events;
TEST(Probe, Dump) {
  std::ifstream in("/tmp/rg_probe.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    clear_message_events();
    qor::PSCB cb{};
    cb.custom = qor::rskcust;
    int rc = qor::xsparse(qor::riskg(), line.c_str(), &cb);
    std::printf("TEXT %s\n RC %d\n", line.c_str(), rc);
    for (const qor::RSKSTMT* s = cb.statements; s; s = s->next)
      std::printf(" DUMP %s\n", qor::platform::procparse::dump_statement(s).c_str());
    for (auto& e : message_events()) {
      std::printf(" MSG %d/%d", e.set, e.number);
      for (auto& a : e.args) std::printf(" [%s]", a.c_str());
      std::printf("\n");
    }
    qor::xsfree(&cb);
  }
}
}  // namespace
