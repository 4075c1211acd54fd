// The PRICE statement: marks a portfolio file to market in the base case without a project,
// once per row of the current-values source, on the calling task, and writes each price as an
// observation of the INSTVALS data set of an output object ("MarkToMarket" by default).
#pragma once
#include <deque>

namespace qor {

struct OutputInstrument;
struct RSKCON;
struct RSKEXEC;
struct RSKOUTD;
struct RSKTRA;
struct RSKTDF;
struct NameHead;
struct NameListNode;

// PRICE: 0, -1 when every pricing failed, or a positive failure code. filters, the lists, the
// currency, the output name and path may be null; a base date that is missing or not above 0
// means today; libref is 8 characters or blank.
[[nodiscard]] int rskmtm(RSKCON* con, const NameHead* portfolio, NameListNode* filters,
           NameListNode* transformations, NameListNode* methods, NameListNode* sources,
           double date, const char* currency, const NameHead* output_name,
           const NameHead* output_path, const char* libref);

// Prices every instrument of the open portfolio file in the current state (or in each saved
// row state) and writes one INSTVALS observation per pricing when instvals is given; failures
// are counted in the execution block. The largest code met.
[[nodiscard]] int apply_action(RSKCON* con, RSKTRA* handle, RSKOUTD* instvals);

// Fills the INSTVALS row of the instrument just priced in the base case from the execution
// block: its value, returned value, rate, exposure, position and currency. PRICE and a
// project run's roll-in write the same row.
void fill_instrument_values(const RSKEXEC* x, OutputInstrument& in);

// The position filters of a portfolio file as a name list: the given ones followed by the
// file's own, in nodes (which own them); null when there are none.
NameListNode* position_filter_list(RSKCON* con, NameListNode* given, const RSKTDF* file,
                                   std::deque<NameListNode>* nodes);

}  // namespace qor
