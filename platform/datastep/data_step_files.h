// External files of a running DATA step: the record files INFILE reads (or the step's data
// lines) and the files FILE writes, as data_step_io.cpp and data_step_files.cpp share them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/files.h"
#include "platform/datastep/data_statements.h"

namespace qor::platform::language {

struct InFile {
  std::string key;    // the fileref, the path as written, or DATALINES
  std::string shown;  // as the notes name it
  const DataStmt* options = nullptr;  // the INFILE statement (null: the data lines as they are)
  XXFILE* file = nullptr;
  char fileref[9] = {};
  bool assigned = false;  // the fileref was assigned for a quoted path
  const std::vector<std::string>* lines = nullptr;
  std::size_t line_index = 0;
  int first_line = 0;  // program line of the first data line
  std::string record, next;
  std::int64_t record_no = 0, read = 0;
  bool has_record = false, has_next = false, next_loaded = false, eof = false;
  int col = 0;                      // 0-based column pointer in the record
  bool held = false, held_across = false;
  bool open = false;
  std::vector<char> buffer;  // room for one record of the file
  bool failed = false;       // reading the file failed (reported)
  bool cut_noted = false;    // a record was cut at the record length (noted once)
};

struct OutFile {
  std::string key, shown;
  XXFILE* file = nullptr;
  char fileref[9] = {};
  bool assigned = false;
  std::int64_t written = 0;
};

}  // namespace qor::platform::language
