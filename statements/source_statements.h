// What the data statements (INSTDATA, MARKETDATA, SOURCES, READ) and INSTRUMENT share, and the
// credit registrations of SOURCES and READ: the data sets of a portfolio source that are
// counterparty or mitigation data sources, and the input source of a portfolio file.
#pragma once
#include <string>

#include "host/procparse.h"

namespace qor {

struct RSKCON;
struct QORPOOL;
struct hash_table;
struct NameListNode;
struct NameHead;
struct RSKPOS;

namespace stmt {
// The text in upper case.
std::string upper(std::string text);
// A slot's single name or text value (the object's name, DESC=, TYPE=, ...); empty when the
// option was not written.
std::string name_value(const RSKSTMT* s, int n);
// A variable name as written: at most 32 characters, upper case; CPTYID becomes
// COUNTERPARTYID.
std::string variable_name(const std::string& written);
}  // namespace stmt

// Registers data set (a counterparty or mitigation data source of the container) under the
// portfolio source in the container's source table; the source name is upper-cased in place.
// 0, or 1 after 598/7746, 7748, 7751 or 7752. The source keeps its table whatever fails.
[[nodiscard]] int counterparty_sources(RSKCON* con, char* source, const char* dataset);
[[nodiscard]] int mitigation_sources(RSKCON* con, char* source, const char* dataset);

// Records that portfolio file `file` is read from `source`, whose data-set table is datasets:
// the entry of the file in *table (made on first use) is replaced by a new one, so that the
// latest read of a file is the one recorded. Keys and records come from pool. 0, or 1 after
// 598/7724.
[[nodiscard]] int record_input_source(QORPOOL* pool, hash_table** table, const std::string& file,
                                      const std::string& source, hash_table* datasets);

// The reader of portfolio sources that READ calls (the run's rskread1; a test may put its own).
using ReadRoutine = int (*)(RSKCON* con, RSKPOS* source, const NameHead* file, NameHead* path,
                            NameListNode* filters, const char* libref, int full);
extern ReadRoutine read_portfolio_source;

}  // namespace qor
