// The yield-curve data of a yield-curve object: the state and its master list RSKGYLD, the data
// set reader (variable pairs, one point per observation), the bond-list reader, the write-back
// of edited curves and the start of the yield-curve display.
#include "graphs/yield_curves.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "graphs/display_launch.h"
#include "graphs/graph_lists.h"
#include "host/dataset.h"
#include "host/log.h"
#include "host/missing.h"
#include "host/pool.h"
#include "host/screen.h"
#include "host/text.h"

namespace qor {
namespace {

// Message set that xpmlog gets along with each of the three message numbers below, all logged by
// rskgyr.
constexpr int kSet = 598;
constexpr int kTaskFlags = 0x3006;
constexpr int kMsgNoColumn = 1002, kMsgNotNumeric = 1003, kMsgOutside = 1005;
constexpr int kLabelRoom = 256;
constexpr const char* kColors[9] = {"BLUE", "CYAN",   "GREEN", "MAGENTA", "RED",
                                    "BROWN", "ORANGE", "PINK",  "YELLOW"};

// A null pointer or a length of zero or less gives an empty string, so callers can pass optional
// text without testing it first.
std::string trimmed(const char* text, int length) {
  if (!text || length <= 0) return {};
  return std::string(text, static_cast<std::size_t>(rskg_trimmed(text, length)));
}

// A character item of a list by name, trailing blanks dropped ("" when absent or not text).
std::string text_item(const SLIST* list, const char* name) {
  // The extra byte leaves room for the terminator after a full 256-character label. The length
  // handed on comes from strlen, so the text ends at its first null byte.
  char buf[kLabelRoom + 1];
  int n = 0;
  if (!list || slgnc(list, name, -1, buf, sizeof buf, &n) != 0) return {};
  return trimmed(buf, static_cast<int>(std::strlen(buf)));
}

// An item without a name gives "", which rskgyrl and rskgywl take as a reason to skip the item.
std::string item_name(const SLIST* list, int position) {
  char buf[64];
  int n = slitmn(list, position, buf, sizeof buf);
  return n > 0 ? trimmed(buf, n) : std::string();
}

// Appends a text item and turns the list call's 0 into true, so that callers can chain the calls
// with && and stop at the first failure. The lists it is used on here have just been made.
bool add_text(SLIST* list, const char* name, const std::string& text) {
  return slinsc(list, text.data(), static_cast<int>(text.size()), name, -1, kSlAppend) == 0;
}

// ATTR of a curve; number counts the curves as the reader gives them.
bool make_attr(SLPOOL* pool, SLIST* curve, const std::string& label, int position, int number) {
  // The colour follows the position in the input list, not the number of curves built, so a curve
  // keeps its colour when an earlier one is skipped. A failure can leave ATTR half filled; the
  // caller then gives up the whole read.
  SLIST* attr = rskg_new_sublist(pool, curve, "ATTR");
  return attr && add_text(attr, "LABEL", label.empty() ? "Yield Curve" : label) &&
         add_text(attr, "XLABEL", "Maturity") && add_text(attr, "YLABEL", "Yield") &&
         add_text(attr, "COLOR", rskgy_color(position)) &&
         add_text(attr, "VISIBILE", number == 5 ? "Y" : "N") &&
         add_text(attr, "PICKED", number == 1 ? "Y" : "N") && add_text(attr, "EDITED", "N") &&
         slinsi(attr, 0, "CURVEID", -1, kSlAppend) == 0;
}

bool make_xform(SLPOOL* pool, SLIST* curve) {
  SLIST* xform = rskg_new_sublist(pool, curve, "XFORM");
  return xform && add_text(xform, "TYPE", "NONE");
}

// The points of a curve: one sublist per position whose maturity and yield are both present.
// The number made, or -999 (COORDS cleared).
int set_coords(SLPOOL* pool, SLIST* coords, const double* maturities, const double* yields,
               int n) {
  // Points are named by their position i + 1, not by how many were made, and the width comes from
  // the full count n. If the second of three positions is missing, the names are those of rows 1
  // and 3.
  const int width = rskg_digits(n);
  int made = 0;
  for (int i = 0; i < n; ++i) {
    if (is_missing(maturities[i]) || is_missing(yields[i])) continue;
    char name[24];
    int length = rskg_row_name(i + 1, width, name, sizeof name);
    SLIST* point = rskg_new_sublist(pool, coords, name, length);
    // The reader lets a maturity of 0 through, and it has no finite logarithm. Such a point stays
    // on the curve with LOGMATUR missing, while a maturity of 1 gives 0.
    double log_maturity = maturities[i] > 0 ? std::log(maturities[i]) : missing_value();
    // The tests run left to right, so nothing is inserted into a point that could not be made.
    if (!point || slinsd(point, log_maturity, "LOGMATUR", -1, kSlAppend) != 0 ||
        slinsd(point, yields[i], "YIELD", -1, kSlAppend) != 0 ||
        slinsd(point, maturities[i], "MATURITY", -1, kSlAppend) != 0) {
      slclear(coords, kSlWithSublists);
      return kYieldListFailed;
    }
    ++made;
  }
  return made;
}

// Clearing the pointers makes a second call harmless, since freeing null does nothing. The points
// and curves counts are left as they are; rskgyr sets both directly after its call, and rskgyt
// frees the whole state.
void free_arrays(RSKGYSTATE* s) {
  std::free(s->maturities);
  std::free(s->yields);
  s->maturities = s->yields = nullptr;
  s->values = 0;
}

// An open input data set and what the reader asks of it.
struct OpenSet {
  // Null means there is nothing to close. Otherwise the destructor closes the data set on
  // whichever return ends the reader, early failures included.
  XODS* ds = nullptr;
  std::string label;
  int variables = 0;
  std::int64_t observations = 0;
  ~OpenSet() {
    if (ds) (void)xoclose(ds, 0);  // only read: nothing to keep
  }
};

// True only for a data set with at least one variable and one observation. Names are checked
// before anything is opened. When a later test fails the set stays open in out, and the owner's
// destructor closes it.
bool opends(const char* libref, const RSKGNAME* member, OpenSet* out) {
  int mlen = member ? rskg_trimmed(member->name, std::clamp<int>(member->length, 0, 32)) : 0;
  if (mlen == 0 || znamver(libref, 8, 8) != 0 || znamver(member->name, mlen, 32) != 0)
    return false;
  XOOPENREQ request;
  // Fields not assigned below stay zero. The names are fixed-width and padded with blanks, without
  // a terminator, which is why member_length travels along.
  std::memset(&request, 0, sizeof request);
  std::memcpy(request.libref, libref, sizeof request.libref);
  std::memset(request.member, ' ', sizeof request.member);
  std::memcpy(request.member, member->name, static_cast<std::size_t>(mlen));
  request.member_length = mlen;
  std::memset(request.memtype, ' ', sizeof request.memtype);
  request.mode = kXoModeInput;
  request.reserved = -1;
  request.flag = 1;
  // A positive code is logged, and the open still counts if a handle came back. A negative code or
  // a null handle fails.
  int rc = xoopen(&out->ds, &request);
  if (rc > 0) xprrlog(rc);
  if (rc < 0 || !out->ds) {
    // Keeps the destructor from closing a handle that came from a failed open.
    out->ds = nullptr;
    return false;
  }
  char label[kXoLabelMax + 1] = {};
  if (xoinfo(out->ds, kXoInfoLabel, label) == 0)
    out->label = trimmed(label, static_cast<int>(std::strlen(label)));
  if (xoinfo(out->ds, kXoInfoNumVars, &out->variables) != 0 || out->variables < 1) return false;
  // The logical count is asked first. The plain observation count is the fallback when that call
  // fails or gives zero or less, and if it fails too the set counts as empty.
  std::int64_t n = -1;
  if (xoinfo(out->ds, kXoInfoLogicalObs, &n) != 0 || n <= 0)
    if (xoinfo(out->ds, kXoInfoObservations, &n) != 0) n = 0;
  out->observations = n;
  return n > 0;
}

std::string var_label(const XVDESC& d) {
  // The cut comes before the trim, so blanks that end up last because of the cut are dropped as
  // well.
  std::string l = trimmed(d.label, character_cut(d.label, d.label_length, kLabelRoom));
  return l;
}

}  // namespace

// C++ remainders take the sign of the dividend, so 9 is added before the second remainder to keep
// the index in 0 to 8. Position 10 gives index 1, CYAN; position -1 gives 8, YELLOW.
const char* rskgy_color(int position) { return kColors[((position % 9) + 9) % 9]; }

// The state is handed out before its lists are made. After a failure the caller may hold a partly
// built state, which rskgyt can free because the parts not yet made are null; if the allocation
// itself fails, *state stays null.
int rskgyi(SLPOOL* pool, RSKGYSTATE** state) {
  *state = nullptr;
  auto* s = static_cast<RSKGYSTATE*>(xmtaska(sizeof(RSKGYSTATE), kTaskFlags));
  if (!s) return kYieldListFailed;
  std::memset(s, 0, sizeof *s);
  *state = s;
  if (slnewl(pool, kGraphListAttributes, &s->master) == 0 || !s->master) return kYieldListFailed;
  s->bonds = rskg_new_sublist(pool, s->master, "BONDS");
  // VARLIST is tried only when BONDS exists, so the single test of varlist below covers both.
  s->varlist = s->bonds ? rskg_new_sublist(pool, s->master, "VARLIST") : nullptr;
  return s->varlist ? 0 : kYieldListFailed;
}

void rskgyt(SLPOOL* pool, RSKGYSTATE* state) {
  if (!state) return;
  // BONDS and VARLIST are sublists of the master list and go with it. The kept bond list is a
  // separate copy and needs its own call.
  if (state->master) slfree(pool, slid(state->master), kSlWithSublists);
  if (state->bond_list) slfree(pool, slid(state->bond_list), kSlWithSublists);
  free_arrays(state);
  xmtaskf(state, sizeof(RSKGYSTATE));
}

int rskgyo(SLPOOL* pool, int frame, int owner, RSKGYSTATE* state, RSKGMSG* message) {
  xpslog("---------------- QORYIELD:RSKGYO --------------------------");
  xpslog("Opening Display");
  // The display gets the master list itself, not a copy, and rskgywl later reads the edited curves
  // from the BONDS in that same list.
  return rskgycm(pool, frame, owner, state ? state->master : nullptr, message);
}

// Settles the variables first, then reads into local arrays, and replaces the state's arrays only
// when all observations are in, so a failed read leaves the earlier data in place. The work list
// is changed along the way even when the read fails, so it must be the caller's own copy.
int rskgyr(SLPOOL* pool, RSKGYSTATE* state, const char* libref, const RSKGNAME* member,
           const RSKGLABEL* label, SLIST* work) {
  OpenSet set;
  if (!opends(libref, member, &set)) return kYieldBadDataset;
  const std::string mname =
      trimmed(member->name, std::clamp<int>(member->length, 0, static_cast<int>(sizeof member->name)));
  std::vector<int> numbers;  // the variables read, in pairs (maturity, yield)
  const int entries = slnitm(work);
  if (entries > 0) {
    // Entries that name no valid pair are dropped, so the n-th curve is the n-th entry.
    for (int p = entries; p >= 1; --p) {
      SLIST* e = rskg_sublist_at(work, p);
      std::string mat = text_item(e, "MATNAME"), yld = text_item(e, "YIELDNAME");
      bool valid = e && !mat.empty() && !yld.empty() &&
                   znamver(mat.data(), static_cast<int>(mat.size()), 32) == 0 &&
                   znamver(yld.data(), static_cast<int>(yld.size()), 32) == 0;
      // Deleting an entry moves the later ones down by one. Walking from the last to the first
      // keeps the positions still to be tested unchanged.
      if (!valid) slditm(work, p);
    }
    for (int p = 1; p <= slnitm(work); ++p) {
      SLIST* e = rskg_sublist_at(work, p);
      // The maturity must come before the yield: numbers is read back in pairs, 2c for the
      // maturity of curve c and 2c + 1 for its yield.
      for (const char* role : {"MATNAME", "YIELDNAME"}) {
        std::string name = text_item(e, role);
        int number = 0;
        XVDESC d{};
        if (xvfind(set.ds, name.data(), static_cast<int>(name.size()), &number, 0) != 0 ||
            number <= 0 || xvname(set.ds, number, &d) != 0) {
          xpmlog(kSet, kMsgNoColumn, name.c_str());
          return kYieldBadDataset;
        }
        if (d.type != kXoNumeric) {
          xpmlog(kSet, kMsgNotNumeric, name.c_str());
          return kYieldBadDataset;
        }
        const char* label_item = role[0] == 'M' ? "MATLABEL" : "YIELDLABEL";
        // A label the caller gave is kept; only an empty one is filled from the variable.
        if (text_item(e, label_item).empty() &&
            rskg_set_text(e, label_item, var_label(d).data(),
                          static_cast<int>(var_label(d).size())) != 0)
          return kYieldListFailed;
        numbers.push_back(number);
      }
    }
  } else {
    // Without a variable list the numeric variables are paired in data set order, the first with
    // the second and so on, and character variables between them are passed over. Five numeric
    // variables give two curves, and the fifth is not used.
    std::vector<XVDESC> numeric;
    for (int v = 1; v <= set.variables; ++v) {
      XVDESC d{};
      if (xvname(set.ds, v, &d) == 0 && d.type == kXoNumeric) numeric.push_back(d);
    }
    if (numeric.size() < 2) return kYieldBadDataset;
    for (std::size_t i = 0; i + 1 < numeric.size(); i += 2) {
      const XVDESC& m = numeric[i];
      const XVDESC& y = numeric[i + 1];
      // The entry takes the name of the yield variable, and set_bonds later gives the curve that
      // same name.
      SLIST* e = rskg_new_sublist(pool, work, y.name, y.name_length);
      if (!e || !add_text(e, "MATNAME", trimmed(m.name, m.name_length)) ||
          !add_text(e, "MATLABEL", var_label(m)) ||
          !add_text(e, "YIELDNAME", trimmed(y.name, y.name_length)) ||
          !add_text(e, "YIELDLABEL", var_label(y)))
        return kYieldListFailed;
      numbers.push_back(m.number);
      numbers.push_back(y.number);
    }
  }
  const int curves = static_cast<int>(numbers.size() / 2);
  const auto points = static_cast<std::size_t>(set.observations);
  // At least one value is allocated, because malloc(0) may return null and would look like a lack
  // of memory. 250 observations and 3 curves give 750 values per array.
  const std::size_t values = std::max<std::size_t>(1, points * static_cast<std::size_t>(curves));
  auto* mats = static_cast<double*>(std::malloc(values * sizeof(double)));
  auto* ylds = static_cast<double*>(std::malloc(values * sizeof(double)));
  std::vector<double> read(numbers.size(), missing_value());
  if (!mats || !ylds) {
    std::free(mats);
    std::free(ylds);
    return kYieldListFailed;
  }
  // The data may end before the announced number of observations. The slots not reached then hold
  // missing values, which set_coords skips.
  for (std::size_t i = 0; i < values; ++i) mats[i] = ylds[i] = missing_value();
  // The points of each curve left out for a value outside 0 to 100, named once the data are
  // read, so that no point goes without a word.
  std::vector<int> outside(static_cast<std::size_t>(curves), 0);
  XVSEL* sel = nullptr;
  bool ok = xvgeti(set.ds, static_cast<int>(numbers.size()), &sel) >= 0 && sel;
  // The selection is given the address of each element of read, so that vector must not be resized
  // until the selection is released.
  for (std::size_t i = 0; ok && i < numbers.size(); ++i)
    ok = xvgetd(sel, numbers[i], 0, &read[i], 8) == 0;
  ok = ok && xvgete(sel) == 0 && xvsele(set.ds) == 0;
  // The bound on k keeps the writes inside the arrays even if the data set holds more observations
  // than it announced.
  for (std::size_t k = 0; ok && k < points; ++k) {
    int rc = xoget(set.ds);
    if (rc == kXoEndOfData) break;
    if (rc != 0) {
      xprrlog(rc);
      ok = false;
      break;
    }
    (void)xyvget(sel, 0);  // the selection was made above: it cannot fail
    char piece[64];
    xpsstr(piece, sizeof piece, "%2i", static_cast<int>(k));
    std::string line = piece;
    for (double v : read) {
      xpsstr(piece, sizeof piece, " %5g", v);
      line += piece;
    }
    xpsout("%s", line.c_str());
    xpslog("");
    for (int c = 0; c < curves; ++c) {
      double m = read[2 * c], y = read[2 * c + 1];
      bool present = !is_missing(m) && !is_missing(y);
      // Both limits are inclusive. A missing value drops the point silently, while a value such as
      // 100.5 drops it and adds one to the curve's count.
      bool inside = present && m >= 0 && m <= 100 && y >= 0 && y <= 100;
      if (present && !inside) ++outside[static_cast<std::size_t>(c)];
      // Each curve's values lie together. With 250 points, the third observation of the second
      // curve (c = 1, k = 2) goes to index 252.
      mats[c * points + k] = inside ? m : missing_value();
      ylds[c * points + k] = inside ? y : missing_value();
    }
  }
  if (sel) xvgett(sel);
  if (!ok) {
    std::free(mats);
    std::free(ylds);
    return kYieldBadDataset;
  }
  for (int c = 0; c < curves; ++c) {
    const int n = outside[static_cast<std::size_t>(c)];
    if (n == 0) continue;
    xpmlog(kSet, kMsgOutside, item_name(work, c + 1).c_str(), n);
    // The count is stored in the work entry before that list is copied into VARLIST, so it reaches
    // the master list too. A failure is acted on only after the loop, so the messages for the
    // remaining curves still appear.
    if (rskg_set_number(rskg_sublist_at(work, c + 1), "OUTSIDE", n) != 0) ok = false;
  }
  if (!ok) {
    std::free(mats);
    std::free(ylds);
    return kYieldListFailed;
  }
  // From here the state owns the new arrays, and the failure return below must not free them.
  free_arrays(state);
  state->maturities = mats;
  state->yields = ylds;
  state->values = values;
  state->curves = curves;
  state->points = static_cast<int>(points);
  const std::string given =
      label ? trimmed(label->text,
                      character_cut(label->text, std::max<int>(label->length, 0), kLabelRoom))
            : std::string();
  // VARLIST is emptied and refilled in place, so the state's pointer and the master's sublist
  // remain the same list.
  if (slclear(state->varlist, kSlWithSublists) != 0 ||
      slcopy(pool, work, slid(state->varlist)) == 0 ||
      rskg_set_text(state->master, "LIBNAME", libref, rskg_trimmed(libref, 8)) != 0 ||
      rskg_set_text(state->master, "MEMNAME", mname.data(), static_cast<int>(mname.size())) != 0 ||
      rskg_set_text(state->master, "LABEL", given.data(), static_cast<int>(given.size())) != 0 ||
      rskg_set_text(state->master, "DSLABEL", set.label.data(),
                    static_cast<int>(set.label.size())) != 0)
    return kYieldListFailed;
  return 0;
}

int set_bonds(SLPOOL* pool, RSKGYSTATE* state) {
  // A data set read replaces what BONDS held, curves from bond lists included, whereas rskgyrl
  // adds to it.
  slclear(state->bonds, kSlWithSublists);
  int built = 0;
  const int n = state->points;
  for (int i = 0; i < state->curves; ++i) {
    SLIST* entry = rskg_sublist_at(state->varlist, i + 1);
    std::string name = item_name(state->varlist, i + 1);
    // The index is widened before the multiplication, so the offset cannot overflow an int.
    const double* mats = state->maturities + static_cast<std::size_t>(i) * n;
    const double* ylds = state->yields + static_cast<std::size_t>(i) * n;
    bool any = false;
    for (int k = 0; k < n && !any; ++k) any = !is_missing(mats[k]) && !is_missing(ylds[k]);
    // A curve without one complete point is left out of BONDS but keeps its entry in VARLIST, so
    // the number built can be lower than state->curves.
    if (!any) continue;
    std::string label = text_item(entry, "YIELDLABEL");
    // The label falls back from the variable's label to its name, and make_attr supplies "Yield
    // Curve" if both are empty.
    if (label.empty()) label = text_item(entry, "YIELDNAME");
    SLIST* curve = rskg_new_sublist(pool, state->bonds, name.data(), static_cast<int>(name.size()));
    SLIST* coords = curve ? rskg_new_sublist(pool, curve, "COORDS") : nullptr;
    if (!coords || set_coords(pool, coords, mats, ylds, n) < 0 ||
        !make_attr(pool, curve, label, i, built) || !make_xform(pool, curve)) {
      // One failed curve discards all of them, so that BONDS and bond_curves agree.
      slclear(state->bonds, kSlWithSublists);
      state->bond_curves = 0;
      return kYieldListFailed;
    }
    ++built;
  }
  state->bond_curves = built;
  return built;
}

int rskgyrd(SLPOOL* pool, int, RSKGYSTATE* state, const char* libref, const RSKGNAME* member,
            const RSKGLABEL* label, const SLIST* variables) {
  xpslog("---------------- QORYIELD:RSKGYRD -------------------------");
  xpslog("Opening %8b.%u.", libref,
         trimmed(member->name, std::clamp<int>(member->length, 0, 32)).c_str());
  SLIST* work = nullptr;
  int work_id = slnewl(pool, kGraphListAttributes, &work);
  if (work_id == 0) return kYieldListFailed;
  // rskgyr deletes entries and adds labels, so it works on a copy and the caller's variable list
  // stays as it was. A null or empty list leaves work empty, which makes rskgyr pair the numeric
  // variables itself.
  if (variables && slnitm(variables) > 0 && slcopy(pool, variables, work_id) == 0) {
    slfree(pool, work_id, kSlWithSublists);
    return kYieldListFailed;
  }
  int rc = rskgyr(pool, state, libref, member, label, work);
  xpslog("rskgyr rc=%i", rc);
  slput(work, "VARLIST", -1);
  // Freed before rc is tested, so success and failure both release it; VARLIST has its own copy by
  // now.
  slfree(pool, work_id, kSlWithSublists);
  if (rc < 0) return rc;
  // Needs the arrays and the VARLIST that rskgyr has just filled, so it may run only after a
  // successful read.
  int built = set_bonds(pool, state);
  xpslog("rskgyr rc=%i", built);
  slput(state->master, "RSKGYLD", -1);
  return built;
}

int rskgyrl(SLPOOL* pool, int, RSKGYSTATE* state, const SLIST* bond_list, const RSKGLABEL* label) {
  xpslog("---------------- QORYIELD:RSKGYRL --------------------------");
  xpslog("Reading %%");
  slput(bond_list, "BONDLIST", -1);
  const int count = slnitm(bond_list);
  if (count <= 0) {
    xpslog("%1zEmpty bond list");
    return kYieldEmptyList;
  }
  auto failed = [] {
    xpslog("%1zInsufficient memory to read bond list");
    return kYieldListFailed;
  };
  int copy = slcopy(pool, bond_list, 0);
  if (copy == 0) return failed();
  // The old copy is freed only once the new one exists, so a failed copy keeps the earlier list
  // for the write-back.
  if (state->bond_list) slfree(pool, slid(state->bond_list), kSlWithSublists);
  state->bond_list = slistp(pool, copy);
  std::string given =
      label ? trimmed(label->text,
                      character_cut(label->text, std::max<int>(label->length, 0), kLabelRoom))
            : std::string();
  if (given.empty()) given = "Yield Curve";
  if (rskg_set_text(state->master, "LABEL", given.data(), static_cast<int>(given.size())) != 0)
    return failed();
  // Counts the bonds accepted, while p counts list positions. If the second of three bonds has no
  // COORDS, the third gets number 2 and the default name MATURITY2, but position 2 and so the
  // colour GREEN.
  int number = 0;
  for (int p = 0; p < std::min(count, kYieldMaxBonds); ++p) {
    SLIST* bond = rskg_sublist_at(bond_list, p + 1);
    std::string name = item_name(bond_list, p + 1);
    SLIST* coords = bond ? rskg_sublist_named(bond, "COORDS") : nullptr;
    if (!bond || name.empty() || !coords) continue;
    ++number;
    // The curve must carry the bond's name, since rskgywl finds the bond to update by it. Its
    // points are copied, so edits do not touch the caller's list.
    SLIST* curve = rskg_new_sublist(pool, state->bonds, name.data(), static_cast<int>(name.size()));
    SLIST* points = curve ? rskg_new_sublist(pool, curve, "COORDS") : nullptr;
    if (!points || slcopy(pool, coords, slid(points)) == 0 ||
        !make_attr(pool, curve, text_item(bond, "YLDLABEL"), p, number) ||
        !make_xform(pool, curve))
      return failed();
    ++state->bond_curves;
    const std::string n = std::to_string(number);
    auto given_or = [&](const char* item, const std::string& dflt) {
      std::string v = text_item(bond, item);
      return v.empty() ? dflt : v;
    };
    // The yield items are called YLDNAME and YLDLABEL here, but YIELDNAME and YIELDLABEL after a
    // data set read, so code that reads VARLIST has to know which read filled the entry.
    SLIST* entry = rskg_new_sublist(pool, state->varlist, name.data(), static_cast<int>(name.size()));
    if (!entry || !add_text(entry, "MATNAME", given_or("MATNAME", "MATURITY" + n)) ||
        !add_text(entry, "MATLABEL", given_or("MATLABEL", "Bond maturity")) ||
        !add_text(entry, "YLDNAME", given_or("YLDNAME", "YIELD" + n)) ||
        !add_text(entry, "YLDLABEL", given_or("YLDLABEL", "Bond yield")))
      return failed();
  }
  xpslog("rskgyr rc=%i", 0);
  slput(state->master, "RSKGYLD", -1);
  return 0;
}

int rskgywl(SLPOOL* pool, RSKGYSTATE* state) {
  xpslog("---------------- QORYIELD:RSKGYWL --------------------------");
  int written = 0;
  // Every curve in BONDS is visited, those of earlier list reads included.
  const int curves = slnitm(state->bonds);
  // Without a kept bond list the loop does not run and the result is 0.
  for (int i = 1; state->bond_list && i <= curves; ++i) {
    SLIST* curve = rskg_sublist_at(state->bonds, i);
    std::string edited = text_item(rskg_sublist_named(curve, "ATTR"), "EDITED");
    std::string name = item_name(state->bonds, i);
    // An absent or empty EDITED, or one starting with N or n, means unchanged; other text counts
    // as edited.
    if (!curve || edited.empty() || edited[0] == 'N' || edited[0] == 'n' || name.empty()) continue;
    SLIST* bond = rskg_sublist_named(state->bond_list, name.data(), static_cast<int>(name.size()));
    // Curves from an earlier list or a data set may have no bond of that name in the kept list;
    // they are passed over without an error.
    if (!bond) continue;
    SLIST* target = rskg_sublist_named(bond, "COORDS");
    if (!target) target = rskg_new_sublist(pool, bond, "COORDS");
    SLIST* source = rskg_sublist_named(curve, "COORDS");
    // The old points are cleared first, so points removed in the edit disappear from the bond, and
    // a curve left without points gives an empty COORDS. The bond is marked only after its points
    // are in place. The curve's own EDITED item is not reset, so a further save writes it again.
    if (!target || slclear(target, kSlWithSublists) != 0 ||
        (source && slnitm(source) > 0 && slcopy(pool, source, slid(target)) == 0) ||
        rskg_set_text(bond, "EDITED", "Y", 1) != 0)
      return kYieldListFailed;
    ++written;
  }
  xpslog("RSKGYRL() nedited=%i", written);
  slput(state->bond_list, "BONDLIST", -1);
  return written;
}

}  // namespace qor
