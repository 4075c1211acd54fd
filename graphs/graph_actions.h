// The BY-group and selector actions of a graph: decoding an action name, moving the graph's
// navigators in step, and keeping BYGROUP, BYSELECT and CCSELECT in line with the current group.
#pragma once

#include "graphs/graph_instance.h"

namespace qor {

// A message record: the capacity and length of the text, and the text.
struct RSKGMSG {
  short capacity;
  short length;
  char* text;
};

constexpr int kGraphUnknownAction = -9999;
constexpr int kFamilySelector = 0, kFamilyBy = 1, kFamilyGroup = -1;

[[nodiscard]] int bycode(SLPOOL* pool, RSKGRAF* graph, const char* name, int name_length, int byvar,
                         int valno, int* family, RSKGMSG* message);
[[nodiscard]] int byaction(SLPOOL* pool, int code, RSKGRAF* graph);
[[nodiscard]] int byset(SLPOOL* pool, RSKGRAF* graph);
[[nodiscard]] int bysetgroup(SLPOOL* pool, RSKGRAF* graph, int group);
[[nodiscard]] int bytotal(SLPOOL* pool, RSKGRAF* graph, int first_move);
[[nodiscard]] int mbynav1(RSKGRAF* graph, int index, int code, int value, int* nobs, int* group,
                          char** byline, int* byline_length);
[[nodiscard]] int bygroup(SLPOOL* pool, const BYNAV_INFO* info, int nby, SLIST* bygroup_list);
[[nodiscard]] int bycopy(SLPOOL* pool, const SLIST* bygroup_list, SLIST* target);
[[nodiscard]] int rskgupd(SLPOOL* pool, int frame, RSKGRAF* graph, const char* name,
                          int name_length, int byvar, int valno, RSKGMSG* message);

// Puts message (598, number) into the record: its text without the log's severity directive.
void rskg_put_message(RSKGMSG* message, int number);

}  // namespace qor
