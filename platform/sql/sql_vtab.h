// The virtual-table module "qords": exposes a member of an assigned library (a data set or
// a view) to SQLite as table "LIB.MEM". Numbers come out as REAL, missing numbers as NULL,
// character values as TEXT without their trailing blanks.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "platform/data/dataset_file.h"

struct sqlite3;

namespace qor::platform::sql {

// What the connection knows of the members it has made tables of: their columns, for the
// labels, formats and lengths of the result columns that come straight from them.
struct TableCatalog {
  std::map<std::string, std::vector<data::Column>> columns;  // by "LIB.MEM"
};

// Registers the module on a connection; catalog outlives the connection.
[[nodiscard]] int register_member_module(sqlite3* db, TableCatalog* catalog);

}  // namespace qor::platform::sql
