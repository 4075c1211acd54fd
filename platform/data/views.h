// Views: a member (extension qor7bvew) holding a definition of some kind (an SQL query, a DATA
// step) that runs when the view is opened for input. The service that understands a kind
// registers a provider; the store streams the provider's rows to readers as observations.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/dataset_file.h"

namespace qor::platform::data {

// The rows of one opened view.
class ViewRows {
 public:
  virtual ~ViewRows() = default;
  // Fills row (the columns laid out by layout_columns) with the next row: 0 for a row,
  // kXoEndOfData after the last, another host status code on failure.
  [[nodiscard]] virtual int next(unsigned char* row) = 0;
};

// Opens a view definition: fills columns (laid out with layout_columns) and rows; returns 0
// or a host status code (reporting its own messages).
using ViewProvider = std::function<int(const std::string& definition, std::vector<Column>* columns,
                                       std::unique_ptr<ViewRows>* rows)>;

void register_view_provider(const std::string& kind, ViewProvider provider);

// Writes a view member atomically; returns 0 or a host status code.
[[nodiscard]] int write_view_member(const std::string& path, const std::string& kind,
                                    const std::string& definition, const std::string& label);
[[nodiscard]] int read_view_member(const std::string& path, std::string* kind,
                                   std::string* definition, std::string* label);
// Reads the member and opens its rows through the provider of its kind.
[[nodiscard]] int open_view(const std::string& path, Header* header,
                            std::unique_ptr<ViewRows>* rows);

}  // namespace qor::platform::data
