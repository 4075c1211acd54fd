// Helpers that the Risk component and the list-method class share for their runs and portfolio
// files: the run-part record of a whole project run, the names of a list item, the filter name
// chain of a read, and the walk that turns the instruments of an open portfolio file into lists.
#pragma once
#include <string>
#include <vector>

namespace qor {

struct NameListNode;
struct PortfolioEntry;
struct RSKCON;
struct RSKGDS;
struct RSKTRA;
struct RunOptionsRecord;
struct SLIST;
struct SLPOOL;

// The run-part record of a whole run, as RUNPROJECT fills it when no run-part option is given:
// through to the results, one part of each kind, no state or part library and one portfolio
// entry naming portfolio (empty: the project's own). entry, readers and portfolio stay the
// caller's.
void whole_run(RunOptionsRecord* record, PortfolioEntry* entry, RSKGDS* readers,
               const std::string& portfolio);

// The number of the item name of a run list; the host's missing value when the list or the item
// is absent.
double list_number(const SLIST* list, const char* name);

// The date item name of a run list: a number (days since 01JAN1960) as it stands, or a text in
// the DATE9 form (15MAR2024) or the ISO form (2024-03-15), blanks around it dropped. *date gets
// the host's missing value when the list or the item is absent (the run takes today's date);
// false, with *date missing, when the item is there but is neither.
bool list_date(const SLIST* list, const char* name, double* date);

// The first three characters of a run list's CURRENCY item, blank padded (three blanks when the
// list or the item is absent).
void list_currency(const SLIST* list, char currency[4]);

// The texts of the items of the sublist item of list, trailing and leading blanks removed, empty
// ones left out; none when list or the item is absent.
std::vector<std::string> sublist_names(SLPOOL* pool, const SLIST* list, const char* item);

// The chain of the filters named by the text items of a list, nodes from the task allocator,
// each put in front (the last name first). A name that is not a filter is logged and left out.
// The chain is given back when the object ends: nothing holds it after the read.
class FilterChain {
 public:
  FilterChain(RSKCON* con, const SLIST* list);
  ~FilterChain();
  FilterChain(const FilterChain&) = delete;
  FilterChain& operator=(const FilterChain&) = delete;
  NameListNode* head() const { return head_; }

 private:
  NameListNode* head_ = nullptr;
};

// How the instrument walk makes its lists and names each instrument's list.
struct InstrumentLists {
  SLPOOL* pool;
  // Makes a new list; its id, or 0 when it cannot be made.
  int (*make)(void* context, SLIST** list);
  void* context;
  bool by_type;        // name each list after its instrument type (else after its InstID)
  const char* caller;  // named in the delta-gamma and cash-flow messages
};
// Appends one sublist per instrument that the open portfolio file delivers, in file order:
// InstType, InstID and InstSource, one item per variable of the instrument's type (references
// and computed variables left out; texts without trailing blanks, empty when the value starts
// with a zero byte), then Quad_Value and Cash_Flows when the type carries them. 0, 1 when an
// item could not be appended (the walk goes on), 2 when a list could not be made.
[[nodiscard]] int add_instruments(RSKCON* con, RSKTRA* handle, SLIST* out, const InstrumentLists& lists);

}  // namespace qor
