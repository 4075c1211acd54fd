// The members of an output's library as the list methods describe them: one member entry
// (a data set or view, or a cube file, with its label and the graph it can draw).
#pragma once

namespace qor {

struct SLIST;

// The member entry of one output member: its label is host message 598/message. When a data
// set or view of that name is in the library, an item named by the member with the label goes
// into datasets and, when graph is given, graph goes unnamed into reports; when a cube file of
// that name is there, the same item goes into cubes. 0.
int add_ds_hcub(const char* libref, const char* member, SLIST* datasets, SLIST* cubes, int message,
                SLIST* reports, const char* graph);

}  // namespace qor
