// Reports by type as the Risk component and the list methods answer them: the report type
// names of the run context in ascending order, and the filing of one report under the sublist
// of its type. No component state is needed: the list-method front end calls these as the
// Risk component's GetReportTypes and GetReportsByTypes do.
#pragma once
#include <functional>
#include <string>

namespace qor {

struct RSKCON;
struct NameHead;
struct RSKOBJF;
struct RSKOUT;
struct SLIST;
struct SLPOOL;

// The name that stands for report type code 0.
constexpr const char* kUnspecifiedReportType = "_UNSPECIFIED_";

// Inserts every report type name into list in ascending order without duplicates, each a
// character item named by its own text; no type names: nothing. 0, or 1 when an insert fails.
// named false: the items are unnamed (the list methods' form); true: each named by its text.
[[nodiscard]] int get_report_types(RSKCON* con, SLIST* list, bool named = true);

// Files a report under its type: the type's name (kUnspecifiedReportType for code 0) names a
// sublist of list, made in pool and appended when missing (598/113 logged when it cannot be
// made); the report's name is appended to it as a character item named item_name (null: no
// name). 0, or 1.
[[nodiscard]] int add_report_by_type(RSKCON* con, SLPOOL* pool, SLIST* list, int type_code, const char* name,
                       int name_length, const char* item_name, int item_name_length);

// Rebuilds the report registry and files every registered report (its item named by
// registered_item), then every batch report (no item name) and every web report ("HTML")
// under the sublists of their types in list; then fills types with the type names in
// ascending order and, when the sublist of reports without a type holds any, the item
// "_UNSPECIFIED_" valued "_Unspecified_". 0, or nonzero when anything could not be added.
[[nodiscard]] int add_reports_by_types(RSKCON* con, SLPOOL* pool, SLIST* list, SLIST* types,
                         const std::function<std::string(const RSKOBJF*)>& registered_item);

// Kinds of a report name.
constexpr int kReportBatch = 0, kReportRegistered = 1, kReportGraph = 2, kReportWeb = 3,
              kReportNone = -1;
// The kind of a report name: a built-in graph report (the name compared ignoring case; text:
// its code, a blank and the text of its description message), a batch report, a web report or
// a registered report (text: registered_text of it), else kReportNone. Other kinds leave text
// empty.
int report_kind(RSKCON* con, const std::string& name, std::string* text,
                const std::function<std::string(const RSKOBJF*)>& registered_text);

// The full path of a report's source file for a run on the output: the output's library is
// assigned first when no run of this session opened it; the file is found as given or along
// the search path. 0, or 1 when it is not found.
[[nodiscard]] int report_file_path(RSKCON* con, RSKOBJF* output_object, RSKOUT* output, const NameHead* file,
                     std::string* full);

}  // namespace qor
