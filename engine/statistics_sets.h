// Statistics sets: named lists of portfolio statistics (SUM, MEAN, WGTMEAN, N, MIN, MAX, STD,
// WGT) over instrument variables, each with the name of its result; projects name one.
#pragma once
#include <cstdint>

#include "engine/names.h"

namespace qor {

struct RSKCON;
struct RSKOBJF;

struct StatisticEntry {
  StatisticEntry* next;  // the free-list link while free
  RSKNAME variable;
  RSKNAME result;
  std::int32_t statistic;  // statistic code of the code tables
};

struct RSKTSG {
  RSKTSG* link;  // used only while free
  RSKNAME name;
  StatisticEntry* head;  // in the order added
  StatisticEntry* tail;
  std::int32_t count;
};

RSKOBJF* rsktsg(RSKCON* con, const NameHead* name);
[[nodiscard]] int rsktsgd(RSKCON* con, RSKOBJF** entry, const NameHead* name,
                          const NameHead* description, RSKOBJF* existing);
[[nodiscard]] int rsktsga(RSKCON* con, RSKTSG* set, int statistic, const NameHead* variable,
                          const NameHead* result);
void rsktsgc(RSKCON* con, RSKTSG* set);
void rsktsgf(RSKCON* con, RSKTSG* set);
void rsktsgp(RSKCON* con, RSKTSG* set);

}  // namespace qor
