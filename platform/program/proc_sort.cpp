// PROC SORT DATA= OUT= NODUPKEY; BY [DESCENDING] var ...; — a stable sort of the whole data
// set in memory, written through the store (OUT=, else DATA= replaced). Missing numbers sort
// below every number, ordered by their code.
#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "host/dataset.h"
#include "host/log.h"
#include "platform/data/dataset_handle.h"
#include "platform/program/driver.h"
#include "platform/program/proc_options.h"

namespace qor::platform {
namespace {

struct SortKey {
  const data::Column* column;
  bool descending;
};

int compare_values(const SortKey& k, const unsigned char* a, const unsigned char* b) {
  const data::Column& c = *k.column;
  int cmp;
  if (c.type == kXoNumeric) {
    double x, y;
    std::memcpy(&x, a + c.offset, 8);
    std::memcpy(&y, b + c.offset, 8);
    cmp = data::compare_numbers(x, y);
  } else {
    cmp = std::memcmp(a + c.offset, b + c.offset, static_cast<std::size_t>(c.length));
  }
  return k.descending ? -cmp : cmp;
}

int compare_rows(const std::vector<SortKey>& keys, const unsigned char* a,
                 const unsigned char* b) {
  for (const SortKey& k : keys)
    if (int c = compare_values(k, a, b)) return c;
  return 0;
}

int run_sort(const Step& step) {
  DataSetSpec in, out;
  bool have_in = false, have_out = false, nodupkey = false;
  for (const ProcOption& o : proc_options(step.statements[0].text, 2)) {
    if ((o.name == "DATA" || o.name == "OUT") && o.has_value) {
      DataSetSpec& s = o.name == "DATA" ? in : out;
      if (parse_data_set_spec(o.value, &s)) return 1;
      (o.name == "DATA" ? have_in : have_out) = true;
    } else if (o.name == "NODUPKEY" && !o.has_value) {
      nodupkey = true;
    } else {
      xpmlog(203, 52, o.name.c_str(), "SORT");
      return 1;
    }
  }
  if (!have_in) {
    xpmlog(203, 56, "SORT");
    return 1;
  }
  std::vector<std::pair<std::string, bool>> by;
  for (std::size_t i = 1; i < step.statements.size(); ++i) {
    std::string kw = first_word(step.statements[i].text);
    if (kw != "BY") {
      xpmlog(203, 53, kw.c_str(), "SORT");
      return 1;
    }
    if (parse_by_statement("SORT", step.statements[i].text, &by, nullptr)) return 1;
  }
  if (by.empty()) {
    xpmlog(73, 32, "SORT");
    return 1;
  }
  MemberRows data;
  if (read_spec_rows("SORT", in, &data)) return 1;
  xpmlog(203, 54, static_cast<long>(data.count), in.libref.c_str(), in.member.c_str());
  std::vector<SortKey> keys;
  for (const auto& [name, descending] : by) {
    int at = column_index(data, name);
    if (at < 0) {
      xpmlog(73, 30, name.c_str(), in.libref.c_str(), in.member.c_str());
      return 1;
    }
    keys.push_back({&data.columns[static_cast<std::size_t>(at)], descending});
  }
  std::vector<std::int64_t> order(static_cast<std::size_t>(data.count));
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::int64_t a, std::int64_t b) {
    return compare_rows(keys, data.row(a), data.row(b)) < 0;
  });
  MemberRows sorted;
  sorted.label = data.label;
  sorted.columns = data.columns;
  sorted.row_length = data.row_length;
  long removed = 0;
  for (std::int64_t i : order) {
    if (nodupkey && sorted.count > 0 &&
        compare_rows(keys, sorted.row(sorted.count - 1), data.row(i)) == 0) {
      ++removed;
      continue;
    }
    sorted.rows.insert(sorted.rows.end(), data.row(i), data.row(i) + data.row_length);
    ++sorted.count;
  }
  if (nodupkey) xpmlog(73, 31, removed);
  DataSetSpec target = have_out ? out : in;
  if (!have_out) target.keep.clear(), target.drop.clear(), target.where.clear();
  return write_spec_rows(target, &sorted);
}

struct Registration {
  Registration() { register_procedure("SORT", run_sort); }
} registration;

}  // namespace
}  // namespace qor::platform
