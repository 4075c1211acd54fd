// List-method helpers on the objects of the open environments that need no component state:
// the list of one object (rebuilt from its engine record when loaded, else the saved list),
// the names of a catalogue table, the row names of a parameter data source and the items of
// a currency pair.
#pragma once

namespace qor {

struct RSKCON;
struct RSKFX;
struct RSKOBJF;
struct SLIST;
struct SLPOOL;
struct XODS;

// The object's list into list: built by its kind's get service from the engine record when
// the object is loaded, else read from the catalog entry that holds it. 0, or 1.
[[nodiscard]] int object_info_list(RSKCON* con, RSKOBJF* object, SLIST* list, SLPOOL* pool);
// Appends the name of every object of a catalogue table, in the table's order, as unnamed
// character items; the number of names that could not be appended (the walk goes on).
[[nodiscard]] int add_object_names(RSKCON* con, int table, SLIST* list);
// Appends to rows the _NAME_ value of every observation of an open data set (trailing blanks
// dropped), only those whose _TYPE_ is PATTERN when flag is nonzero and the data set has a
// character _TYPE_. No _NAME_: nothing, 0. A numeric _NAME_: nothing, 1. Host faults go to the
// log and end the walk with 1; 0 when the data set was read to its end.
[[nodiscard]] int get_row_names(XODS* dataset, SLIST* rows, int flag);
// Opens the market data source named inputds for reading (as parameters, or as a linear
// transformation when transform is nonzero), appends the names of its numeric columns in column
// order to columns and its row names (get_row_names) to rows, and closes it. 0; 1 when the row
// names could not be read to the end; -1 when the source cannot be opened.
[[nodiscard]] int matrix_columns_rows(RSKCON* con, const char* inputds, int length, int transform,
                        SLIST* columns, SLIST* rows);
// Appends FX_SPOT (the pair's spot variable, empty when none), FX_VARIABLES and FX_CURVES
// (the pair's exchange-rate risk factors, curves apart) to list. 0, or 1 when an item or a
// list cannot be made (598/113 logged for a list).
[[nodiscard]] int get_fxpair_info(RSKCON* con, const RSKFX* pair, SLIST* list, SLPOOL* pool);

}  // namespace qor

namespace qor {

// Splits the list's MEMNAME into directory, file name and extension and sets DATASET (the
// file name, "." and the extension when there is one) and LOCATION (the directory), each in
// place or appended. 0, or 1 when an item cannot be set.
[[nodiscard]] int set_dataset_location(SLIST* list);

}  // namespace qor
