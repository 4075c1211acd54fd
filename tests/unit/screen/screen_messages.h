// The count of message events of one number, for the screen services' tests.
#pragma once

#include "platform/kernel/log_sink.h"

namespace qor {

inline int count_message(int set, int number) {
  int n = 0;
  for (const auto& e : platform::message_events()) n += e.set == set && e.number == number;
  return n;
}

}  // namespace qor
