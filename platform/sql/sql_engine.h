// Runs queries of the host's SQL dialect on SQLite over the members of the assigned
// libraries and returns their rows laid out as data set rows, with the columns' names,
// types, lengths, labels and formats. Also the view provider of kind "SQL".
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/data/dataset_file.h"
#include "platform/sql/sql_translate.h"

namespace qor::platform::sql {

// Rows of a query in the store's layout: numbers as doubles (NULL as the missing value),
// characters blank-padded.
struct Result {
  std::vector<data::Column> columns;
  int row_length = 0;
  std::int64_t count = 0;
  std::vector<unsigned char> rows;
};

// Where a query's text starts in the program: its messages name the line and column of the
// fault. A query without a place (a stored view) counts from line 1, column 1 of its text.
struct Place {
  int line = 1;
  int column = 1;
};

// Runs a query; failures are logged as numbered messages; returns 0 or 1.
[[nodiscard]] int run_query(const std::string& text, const std::string& default_libref, Result* out,
                            const Place& place = {});

// Reports a query that the translator did not understand (its *error_at and *error), at its
// line and column in the program.
void report_translation_error(const std::string& text, const Place& place, std::size_t at,
                              const std::string& error);

// The stored definition of an SQL view: the library of its one-level names, a line feed,
// then the query. View members of kind "SQL" hold it.
std::string view_definition(const std::string& default_libref, const std::string& query);
[[nodiscard]] bool split_view_definition(const std::string& definition, std::string* default_libref,
                                         std::string* query);

// The member exists as a data set (memtype "DATA") or a view ("VIEW"); empty when neither.
std::string member_type(const TableRef& t);

}  // namespace qor::platform::sql
