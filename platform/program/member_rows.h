// Whole members in memory for the procedures that rewrite them (SQL, SORT, TRANSPOSE,
// DATASETS COPY): all rows of a data set or view read at once, and a data set written
// through the store (temporary file renamed over the member when complete).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/dataset.h"
#include "platform/data/dataset_file.h"

namespace qor::platform {

struct MemberRows {
  std::string label;
  std::vector<data::Column> columns;  // laid out
  int row_length = 0;
  std::int64_t count = 0;
  std::vector<unsigned char> rows;

  unsigned char* row(std::int64_t i) { return rows.data() + i * row_length; }
  const unsigned char* row(std::int64_t i) const { return rows.data() + i * row_length; }
};

// An open request for lib.mem with a member type ("DATA    ", blanks for data or view) and a
// mode (kXoMode...).
XOOPENREQ open_request(const std::string& libref, const std::string& member,
                       const char* memtype, unsigned mode);

// The 0-based index of the column named name (any case), or -1.
int column_index(const MemberRows& data, const std::string& name);

// Reads every row of an open data set or view; 0, or 1 after logging the status.
[[nodiscard]] int read_member_rows(XODS* handle, MemberRows* out);

// Writes lib.mem as a data set with the columns' attributes; with note, logs the store's
// note with the number of observations and variables. 0, or 1 after logging (the old member
// is kept).
[[nodiscard]] int write_member_rows(const std::string& libref, const std::string& member,
                                    const MemberRows& data, bool note);

// Writes a data set row by row through the store: the member is replaced only when close
// succeeds; a writer destroyed before that discards what it wrote. Each routine returns 0,
// or 1 after logging.
class MemberWriter {
 public:
  MemberWriter() = default;
  ~MemberWriter();
  MemberWriter(const MemberWriter&) = delete;
  MemberWriter& operator=(const MemberWriter&) = delete;

  [[nodiscard]] int open(const std::string& libref, const std::string& member,
                         const std::string& label, const std::vector<data::Column>& columns);
  // A row laid out as the columns given to open.
  [[nodiscard]] int add(const unsigned char* row);
  // With note, logs the store's note with the number of observations and variables.
  [[nodiscard]] int close(bool note);

 private:
  XODS* handle_ = nullptr;
  XVPUT* list_ = nullptr;
  std::vector<unsigned char> buffer_;
};

// The columns kept by KEEP=/DROP= lists, laid out anew, and how to copy a row into them.
struct ColumnSelection {
  std::vector<data::Column> columns;  // laid out
  std::vector<data::Column> sources;  // the column each one comes from
  int row_length = 0;
  bool all = false;  // every column kept in its place: rows need no copy

  void copy_row(const unsigned char* from, unsigned char* to) const;
};

// Plans the selection of columns named in keep (all when empty) and not named in drop.
// Names not among the columns are returned in *unknown.
ColumnSelection plan_columns(const std::vector<data::Column>& columns,
                             const std::vector<std::string>& keep,
                             const std::vector<std::string>& drop,
                             std::vector<std::string>* unknown);

// Keeps the columns of data named in keep (all when empty) and not named in drop; the rows
// are laid out anew. Names not in the data are returned in *unknown.
void select_columns(MemberRows* data, const std::vector<std::string>& keep,
                    const std::vector<std::string>& drop, std::vector<std::string>* unknown);

}  // namespace qor::platform
