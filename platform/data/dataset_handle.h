// The open data set behind an XODS handle, shared by the access, BY-group and procedure code.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/dataset.h"
#include "platform/data/dataset_file.h"
#include "platform/data/sort.h"
#include "platform/data/views.h"

namespace qor {

struct XVSEL {
  struct Bind {
    int column;  // 0-based
    void* dest;
    int length;
  };
  XODS* handle = nullptr;
  int count = 0;
  std::vector<Bind> binds;
  bool ended = false;
};

struct XVPUT {
  struct Bind {
    int column;
    const void* src;
    int length;
  };
  XODS* handle = nullptr;
  int count = 0;
  std::vector<Bind> binds;
  bool ended = false;
};

struct XODS {
  std::string libref;  // upper case
  std::string member;  // upper case
  std::string path;
  int mode = 1;  // 1 input, 2 output, 8 update
  bool is_view = false;
  std::unique_ptr<platform::data::DataFile> file;
  platform::data::Header view_header;
  std::unique_ptr<platform::data::ViewRows> view_rows;
  std::vector<unsigned char> view_row;  // the view's row at index view_index
  std::int64_t view_index = -1;
  bool view_done = false;

  std::vector<unsigned char> row;  // the current observation
  std::int64_t next = 0;           // 0-based index of the next observation to read
  std::int64_t last = -1;          // index of the observation last read
  std::int64_t added = 0;          // observations added through this handle

  // BY groups
  bool by_active = false;
  bool by_started = false;
  std::vector<platform::data::SortKey> by_keys;  // the BY variables in the row
  std::vector<unsigned char> group_key;  // BY values of the current group
  std::int64_t group_start = 0;
  std::int64_t group_number = 0;

  std::vector<std::unique_ptr<XVSEL>> selections;
  std::vector<std::unique_ptr<XVPUT>> lists;

  platform::data::Header& header() { return file ? file->header() : view_header; }
};

namespace platform::data {

// The row at index (0-based) of an open data set or view; null with *status (kXoEndOfData
// past the end) otherwise. Valid until the next call.
const unsigned char* fetch_row(XODS* h, std::int64_t index, int* status);
// Logs the text of a host status code; returns the code.
int report_status(int status);

}  // namespace platform::data
}  // namespace qor
