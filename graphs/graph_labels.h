// The texts a graph shows: format texts and date classes of variables, the formats and labels of
// the coordinate lists, the titles and axis labels with the unit of the amounts, the captions of
// the display's controls, and the distribution type of simulation statistics.
#pragma once

#include "graphs/graph_instance.h"
#include "host/dataset.h"

namespace qor {

// The format text of a variable (name, width when not 0, ".", decimals when not 0) into buffer
// (room for 40 bytes, NUL-terminated): its length.
int getfmt(const XVDESC* desc, char* buffer);
// Date class of a format name: 1 date, 2 datetime or time, 0 any other.
int zintfmx(const char* name, int length);
// 1 when a readable description of the list has a nonzero DATEFMT, else 0.
int checkdateformat(SLPOOL* pool, const SLIST* descs);
[[nodiscard]] int set_datalist(SLPOOL* pool, const SLIST* descs, int date_flag, SLIST* datalist);
[[nodiscard]] int set_display_labels(SLPOOL* pool, int frame, double scale, const char* currency,
                                     const char* simpart, int simpart_length, char disttype,
                                     SLIST* display);
[[nodiscard]] int set_widget_labels(SLPOOL* pool, int frame, const char* libref, const char* member,
                                    int member_length, const char* label, int label_length,
                                    SLIST* widgets);
// Distribution type from the simulation part; an empty part becomes the first SIMULATIONPART
// value (first_value, *width characters wide, the width being the description's NLNG).
[[nodiscard]] int get_disttype(SLPOOL* pool, const SLIST* descs, const char* first_value,
                               int* width, char* disttype, RSKGNAME* simpart);
// The width (NLNG) of the SIMULATIONPARTLABEL description, or -1 without one: a value.
int get_distlab(SLPOOL* pool, const SLIST* descs);

// The unit text of a scale and currency (8 characters) into buf (room bytes): its length.
int rskg_unit_text(double scale, const char* currency, char* buf, int room);

}  // namespace qor
