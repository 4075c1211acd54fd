// Member entries of an output's library: the data sets, views and cube files an output holds,
// each with its label.
#include "components/output_members.h"

#include <cstring>

#include "engine/file_naming.h"
#include "host/lists.h"
#include "host/log.h"

namespace qor {

namespace {

constexpr int kLabelSet = 598;

}  // namespace

// zdfxst finds a view under the data-set member type, so a generated view is listed as the
// data sets are.
int add_ds_hcub(const char* libref, const char* member, SLIST* datasets, SLIST* cubes, int message,
                SLIST* reports, const char* graph) {
  char label[256] = "";
  int label_length = wkread(kLabelSet, message, label, sizeof label);
  if (label_length < 0) label_length = 0;
  if (label_length >= static_cast<int>(sizeof label)) label_length = sizeof label - 1;
  int name_length = static_cast<int>(std::strlen(member));
  if (zdfxst(libref, member, name_length, "DATASET ") == 0) {
    slinsc(datasets, label, label_length, member, name_length, kSlAppend);
    if (graph) slinsc(reports, graph, -1, nullptr, 0, kSlAppend);
  }
  if (zdfxst(libref, member, name_length, "HCUB    ") == 0)
    slinsc(cubes, label, label_length, member, name_length, kSlAppend);
  return 0;
}

}  // namespace qor
