// The members of an output's library as the list methods describe them: one member entry
// (a data set or view, or a cube file, with its label and the graph it can draw).
#pragma once

namespace qor {

struct RSKCON;
struct RSKOUT;
struct SLIST;

// The member entry of one output member: its label is host message 598/message. When a data
// set or view of that name is in the library, an item named by the member with the label goes
// into datasets and, when graph is given, graph goes unnamed into reports; when a cube file of
// that name is there, the same item goes into cubes. 0.
int add_ds_hcub(const char* libref, const char* member, SLIST* datasets, SLIST* cubes, int message,
                SLIST* reports, const char* graph);

// A result member an output's library is searched for: its output kind (whose name and label
// message the kind table gives) and the graph it draws, null for most.
struct OutputMember {
  int kind;
  const char* graph;
};

// The result members in the order they are listed.
const OutputMember* output_members(int* count);

// The member entries of every result member in the library, in their order; the over-time graph
// goes into reports when a SIMSTAT or SIMRFIM data set is there. 0.
int add_output_members(const char* libref, SLIST* datasets, SLIST* cubes, SLIST* reports);

// The reports of the output's project (loaded when needed) appended to reports, in the
// project's order, each as the report's name and its place: the catalog entry of a registered
// report, the output's name for a batch or web report. Items are named by the report (its place
// the value), or with named_by_entry named by the place (the report the value). Any other name
// is warned about and left out. 0, or 1 when an item cannot be inserted.
[[nodiscard]] int add_project_reports(RSKCON* con, const RSKOUT* output, SLIST* reports, bool named_by_entry);

}  // namespace qor
