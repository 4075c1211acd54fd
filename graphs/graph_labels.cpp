// Format texts, date classes, the formats and labels of the coordinate lists, titles, axis labels
// and control captions of a graph, all captions being numbered messages of set 598.
#include "graphs/graph_labels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "graphs/graph_lists.h"
#include "host/log.h"
#include "host/message_format.h"
#include "host/missing.h"
#include "support/runtime.h"

namespace qor {
namespace {

// Turns column descriptions, scales and simulation parts into the texts a graph shows. zintfmx
// sorts format names into date classes, and set_datalist copies formats and labels from the
// descriptions into the lists beside the coordinates. get_disttype reduces the simulation part to
// one letter, which set_display_labels uses with the unit text from rskg_unit_text to choose
// titles and axis labels. The functions that write several items add up their return codes and
// report one failure at the end, so a failed call can leave some captions in place.
constexpr int kBadList = 100, kNotUsable = 150;
constexpr int kTextRoom = 256;
constexpr int kCaptionSet = 598;  // the set of every caption

// Matching is exact, so each separator variant needs its own entry. An entry may have at most 8
// characters, the size of the field in_table copies it into.
const char* const kDateNames[] = {
    "DATE",  "DAY",      "DDMMYY",   "DOWNAME", "JULDAY",   "JULIAN",   "MMDDYY", "MMYY",  "MMYYC",
    "MMYYD", "MMYYP",    "MMYYS",    "MMYYN",   "MONNAME",  "MONTH",    "MONYY",  "QTR",   "QTRR",
    "NENGO", "WEEKDATE", "WEEKDATX", "WEEKDAY", "WORDDATE", "WORDDATX", "YEAR",   "YYMM",  "YYMMC",
    "YYMMD", "YYMMP",    "YYMMS",    "YYMMN",   "YYMON",    "YYMMDD",   "YYQ",    "YYQC",  "YYQD",
    "YYQP",  "YYQS",     "YYQN",     "YYQR",    "YYQRC",    "YYQRD",    "YYQRP",  "YYQRS", "YYQRN"};
// Pure time formats such as TIME and HOUR are in this class too, so class 2 does not imply that a
// value carries a date.
const char* const kDatetimeNames[] = {"DATETIME", "HHMM",   "HOUR",   "MMSS",    "TIME",
                                      "TOD",      "DTYEAR", "DTYYQC", "DTMONYY", "DTWKDATX"};

// name8 must be exactly 8 characters, blank-padded; the table entry is padded the same way, so
// DATE does not match DATETIME.
bool in_table(const char* name8, const char* const* table, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    char padded[8];
    std::memset(padded, ' ', sizeof padded);
    std::memcpy(padded, table[i], std::strlen(table[i]));
    if (std::memcmp(padded, name8, 8) == 0) return true;
  }
  return false;
}

// Lengths are compared first, so a longer text that merely starts with b does not match.
bool same_text_nocase(const char* a, int na, const char* b) {
  int nb = static_cast<int>(std::strlen(b));
  return na == nb && wzstcmn(a, na, b, nb, 1) == 0;
}

// Sets DISPLAY item name to message number formatted with the arguments.
template <class... Args>
int set_message(SLIST* list, const char* name, int number, Args... args) {
  // The stored length is measured on the finished text, not taken from the formatter's return
  // value, which serves only to detect failure.
  char text[kTextRoom];
  int n = xpmtext(text, sizeof text, kCaptionSet, number, args...);
  if (n < 0) return kBadList;
  return rskg_set_text(list, name, text, static_cast<int>(std::strlen(text)));
}

// Appends an item where set_message sets one. That suits WIDGETS, which set_widget_labels clears
// before refilling.
template <class... Args>
int insert_message(SLIST* list, const char* name, int number, Args... args) {
  char text[kTextRoom];
  int n = xpmtext(text, sizeof text, kCaptionSet, number, args...);
  if (n < 0) return kBadList;
  return slinsc(list, text, static_cast<int>(std::strlen(text)), name, -1, kSlAppend);
}

// Relative comparison that absorbs rounding in a computed scale. Against 1000 the tolerance is
// about 1.1E-10, so 1000.00000000001 matches and 1000.000001 does not. v must be positive, since
// its sign is not removed.
bool taken_as(double s, double v) {
  return std::fabs(s - v) <= std::max(std::fabs(s), v) * 1.110223024625157E-13;
}

}  // namespace

// Joins name, width, point and decimals: DOLLAR with 12 and 2 gives "DOLLAR12.2", and with neither
// set "DOLLAR.". The point is written in any case. The buffer needs 40 bytes, as the result is cut
// to 39 characters plus a terminator.
int getfmt(const XVDESC* desc, char* buffer) {
  char text[80];
  int n = std::clamp(desc->format_length, 0, 32);
  std::memcpy(text, desc->format, static_cast<std::size_t>(n));
  text[n] = '\0';
  int w = desc->format_width, d = desc->format_decimals;
  if (w > 0 && w != kXfUnset) n += xpsstr(text + n, static_cast<int>(sizeof text) - n, "%i", w);
  text[n++] = '.';
  text[n] = '\0';
  if (d > 0 && d != kXfUnset) n += xpsstr(text + n, static_cast<int>(sizeof text) - n, "%i", d);
  n = std::min(n, 39);
  std::memcpy(buffer, text, static_cast<std::size_t>(n));
  buffer[n] = '\0';
  return n;
}

// Returns 1 for a date format, 2 for a datetime or time format and 0 otherwise. A negative length
// means a terminated name. Names are cut to 8 characters before the lookup, and a null name
// becomes eight blanks, which match no entry.
int zintfmx(const char* name, int length) {
  char name8[8];
  std::memset(name8, ' ', sizeof name8);
  int n = name ? std::clamp(length < 0 ? static_cast<int>(std::strlen(name)) : length, 0, 8) : 0;
  wztxxlt(2, name, name8, n);
  if (in_table(name8, kDateNames, std::size(kDateNames))) return 1;
  if (in_table(name8, kDatetimeNames, std::size(kDatetimeNames))) return 2;
  return 0;
}

// Stops at the first description with a date class; entries that cannot be read are skipped, and
// an empty list gives 0.
int checkdateformat(SLPOOL*, const SLIST* descs) {
  int n = std::max(slnitm(descs), 0);
  for (int k = 1; k <= n; ++k) {
    RSKGVAR v;
    if (rskg_read_var(descs, k, &v) == 0 && v.datefmt != 0) return 1;
  }
  return 0;
}

// FORMATS and LABELS are created once and reused on later calls. The item names of the first
// coordinate row decide which descriptions are looked up.
int set_datalist(SLPOOL* pool, const SLIST* descs, int date_flag, SLIST* datalist) {
  SLIST* coords = rskg_sublist_named(datalist, "DATA");
  if (!coords) return kBadList;
  SLIST* formats = rskg_sublist_named(datalist, "FORMATS");
  if (!formats) formats = rskg_new_sublist(pool, datalist, "FORMATS");
  SLIST* labels = rskg_sublist_named(datalist, "LABELS");
  if (!labels) labels = rskg_new_sublist(pool, datalist, "LABELS");
  if (!formats || !labels) return kGraphListFailed;
  // Cleared before the test for empty data, so a group without rows does not keep the texts of the
  // group before it.
  slclear(formats, kSlWithSublists);
  slclear(labels, kSlWithSublists);
  SLIST* row = rskg_sublist_at(coords, 1);
  if (slnitm(descs) <= 0 || slnitm(coords) <= 0 || !row) return kBadList;
  int sum = 0;
  for (int k = 1; k <= slnitm(row); ++k) {
    char name[40];
    int n = slitmn(row, k, name, sizeof name);
    n = n > 0 ? rskg_trimmed(name, n) : 0;
    // A column without a name cannot be looked up; one whose name is not among the descriptions is
    // skipped just below.
    if (n == 0) continue;
    name[n] = '\0';
    int position = slsrchn(descs, name, n);
    RSKGVAR v;
    if (position <= 0 || rskg_read_var(descs, position, &v) != 0) continue;
    // Formats are taken for the first two columns only, while labels are taken for all. With
    // date_flag set, a column that is not a date gets no format here, so a date in column 1 keeps
    // its format and a plain amount in column 2 has none.
    if (k <= 2 && (date_flag == 0 || v.datefmt != 0) && v.format_length > 0)
      sum += slinsc(formats, v.format, v.format_length, name, n, kSlAppend);
    if (v.label_length > 0) sum += slinsc(labels, v.label, v.label_length, name, n, kSlAppend);
  }
  // Both lists are emptied so that a partly filled set is never left behind.
  if (sum != 0) {
    slclear(formats, kSlWithSublists);
    slclear(labels, kSlWithSublists);
    return kGraphListFailed;
  }
  return 0;
}

int rskg_unit_text(double s, const char* currency, char* buf, int room) {
  // The order is tied to the message numbers: entry i uses 7360 + i, so 1E3 at index 4 takes 7364.
  // The eight entries end at 7367, and 7368 is already a title, so the table cannot simply be
  // extended.
  static const double kPowers[] = {1E-12, 1E-9, 1E-6, 1E-3, 1E3, 1E6, 1E9, 1E12};
  // Missing, 1 and 0 all mean that no scaling is named, and just the currency is shown. This is
  // why the table of powers has no entry for 1.
  if (is_missing(s) || taken_as(s, 1.0) || s == 0.0) return xpsstr(buf, room, "(%8b)", currency);
  for (int i = 0; i < 8; ++i)
    if (taken_as(s, kPowers[i])) return xpmtext(buf, room, kCaptionSet, 7360 + i, currency);
  return xpsstr(buf, room, "(%g %8b)", s, currency);
}

// The unit and the simulation part are passed to the messages as a length followed by the text, so
// simpart needs no terminator. An unknown frame returns kBadList before any caption is written.
int set_display_labels(SLPOOL*, int frame, double scale, const char* currency, const char* simpart,
                       int simpart_length, char disttype, SLIST* display) {
  char unit[kTextRoom];
  // Keeps the length within the buffer should the formatter report more than fits.
  int u = std::min(rskg_unit_text(scale, currency, unit, sizeof unit), kTextRoom - 1);
  int p = simpart ? simpart_length : 0;
  const char* part = simpart ? simpart : "";
  int sum = 0;
  switch (frame) {
    case 1:
      sum += set_message(display, "TITLE1", 7300, u, unit);
      sum += set_message(display, "TITLE2", 7301);
      break;
    case 2:
      sum += set_message(display, "TITLE1", 7310, u, unit);
      sum += set_message(display, "TITLE2", 7311);
      break;
    case 3:
      sum += set_message(display, "TITLE1", disttype == 'X' ? 7327 : 7320);
      sum += set_message(display, "TITLE2", 7368);
      sum += set_message(display, "TITLE3", 7325);
      if (disttype == 'X') {
        sum += set_message(display, "XLABEL1", 7323, u, unit);
        sum += set_message(display, "XLABEL2", 7324);
      } else if (disttype == 'V') {
        sum += set_message(display, "XLABEL1", 7321, u, unit);
        sum += set_message(display, "XLABEL2", 7322);
      } else {
        // Neither exposure nor profit and loss: the axis labels carry the name of the simulation
        // part itself.
        sum += set_message(display, "XLABEL1", 7328, p, part, u, unit);
        sum += set_message(display, "XLABEL2", 7329, p, p, part);
      }
      sum += set_message(display, "YLABEL", 7326);
      sum += set_message(display, "YLABEL2", 7369);
      break;
    case 4:
      sum += set_message(display, "TITLE1", disttype == 'X' ? 7332 : 7330, u, unit);
      sum += set_message(display, "TITLE2", disttype == 'X' ? 7333 : 7331);
      sum += set_message(display, "TITLE3", 7336);
      sum += set_message(display, "XLABEL1", 7334);
      sum += set_message(display, "XLABEL2", 7335);
      break;
    default:
      return kBadList;
  }
  return sum != 0 ? kGraphListFailed : 0;
}

int set_widget_labels(SLPOOL*, int frame, const char* libref, const char* member, int member_length,
                      const char* label, int label_length, SLIST* widgets) {
  struct Item {
    const char* name;
    int number;
  };
  // A frame with fewer than seven items leaves the rest with null names, which the insert loop
  // skips. The table is indexed by frame - 1, so its rows must stay in frame order.
  struct Frame {
    int wname;
    Item items[7];
  };
  static const Frame kFrames[] = {
      {7210, {{"NAMLAB", 7211}, {"TAB1", 7212}, {"TAB2", 7213}}},
      {7220, {{"NAMLAB", 7221}, {"TAB1", 7222}, {"TAB2", 7223}}},
      {7230,
       {{"TAB1", 7231},
        {"TAB2", 7232},
        {"TAB3", 7233},
        {"STAT1", 7234},
        {"STAT2", 7235},
        {"FUNCSEL1", 7205},
        {"FUNCSEL2", 7206}}},
      {7240, {{"TAB1", 7241}, {"TAB2", 7242}, {"TAB3", 7243}, {"STAT1", 7244}, {"STAT2", 7245}}},
  };
  if (!widgets) return kBadList;
  slclear(widgets, kSlWithSublists);
  int n = label ? rskg_trimmed(label, label_length) : 0;
  int sum = 0;
  if (n > 0) sum += slinsc(widgets, label, n, "WNAME", -1, kSlAppend);
  sum += insert_message(widgets, "RESLAB", 7200);
  sum += insert_message(widgets, "SELLAB", 7201);
  sum += insert_message(widgets, "PLOTSEL1", 7202);
  sum += insert_message(widgets, "PLOTSEL2", 7203);
  // Guards the index into kFrames. The captions common to the frames are already in the list when
  // a bad frame is rejected.
  if (frame < 1 || frame > 4) return kBadList;
  const Frame& f = kFrames[frame - 1];
  int m = member ? rskg_trimmed(member, member_length) : 0;
  // The window name is built from libref and member only when the label is absent or blank;
  // otherwise the label was inserted as WNAME above.
  if (n == 0)
    sum += insert_message(widgets, "WNAME", f.wname, libref ? libref : "        ", m,
                          member ? member : "");
  for (const Item& item : f.items)
    if (item.name) sum += insert_message(widgets, item.name, item.number);
  return sum != 0 ? kGraphListFailed : 0;
}

// Needs a SIMULATIONPART column; without one it returns kNotUsable and leaves the outputs
// untouched. The comparison ignores case: "exposure" gives X, "P/L" gives V, and any other part,
// an empty one included, gives O.
int get_disttype(SLPOOL*, const SLIST* descs, const char* first_value, int* width, char* disttype,
                 RSKGNAME* simpart) {
  int position = slsrchn(descs, "SIMULATIONPART", -1);
  RSKGVAR v;
  if (position <= 0 || rskg_read_var(descs, position, &v) != 0) return kNotUsable;
  if (width) *width = v.nlng;
  // A part that is already set wins over the first observation, so a chosen part survives a move
  // to another group. Otherwise first_value must hold as many characters as the column is wide;
  // trailing blanks are dropped and the rest is cut to 32.
  if (simpart->length <= 0) {
    int n = first_value ? rskg_trimmed(first_value, std::max<int>(v.nlng, 0)) : 0;
    n = std::min(n, 32);
    std::memset(simpart->name, ' ', sizeof simpart->name);
    if (n > 0) std::memcpy(simpart->name, first_value, static_cast<std::size_t>(n));
    simpart->length = static_cast<short>(n);
  }
  const char* part = simpart->name;
  int n = simpart->length;
  *disttype = same_text_nocase(part, n, "EXPOSURE") ? 'X'
              : same_text_nocase(part, n, "P/L")    ? 'V'
                                                    : 'O';
  return 0;
}

// Returns the width of the part's label column, with -1 for a column that is absent or unreadable,
// so that it stays distinct from a width of 0.
int get_distlab(SLPOOL*, const SLIST* descs) {
  int position = slsrchn(descs, "SIMULATIONPARTLABEL", -1);
  RSKGVAR v;
  if (position <= 0 || rskg_read_var(descs, position, &v) != 0) return -1;
  return std::max<int>(v.nlng, 0);
}

}  // namespace qor
