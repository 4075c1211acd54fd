// The BY-group and selector actions: the action names, the checks of a selector action, the moves
// of the up to three navigators of a graph in step, and the BY lists that follow the current group.
#include "graphs/graph_actions.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "graphs/graph_extract.h"
#include "graphs/graph_lists.h"
#include "host/log.h"
#include "host/message_format.h"

namespace qor {
namespace {

constexpr int kMsgSet = 598;
constexpr int kMsgFailed = 7019, kMsgNoGroup = 7020, kMsgUnknown = 7040, kMsgUnreadable = 7041,
              kMsgNoVariable = 7042, kMsgNoTotal = 7043, kMsgSingle = 7045;
// These are return codes, not message numbers; kRejected is also what rskgupd answers when an
// action changes nothing.
constexpr int kBadList = 100, kBadGroup = 110, kRejected = 180;

struct Action {
  const char* name;
  int family, code;
};
// Names stand in upper case because bycode raises only the caller's characters before comparing.
// Codes 1 to 7 mean the same in both families, and byaction and mbynav1 hand them to the navigator
// unchanged, so they cannot be renumbered here alone.
const Action kActions[] = {{"SELFIRST", kFamilySelector, 1}, {"SELLAST", kFamilySelector, 2},
                           {"SELNEXT", kFamilySelector, 3},  {"SELPREV", kFamilySelector, 4},
                           {"SELTOTAL", kFamilySelector, 5}, {"SELRESET", kFamilySelector, 6},
                           {"SELSET", kFamilySelector, 7},   {"BYFIRST", kFamilyBy, 1},
                           {"BYLAST", kFamilyBy, 2},         {"BYNEXT", kFamilyBy, 3},
                           {"BYPREV", kFamilyBy, 4},         {"BYTOTAL", kFamilyBy, 5},
                           {"BYRESET", kFamilyBy, 6},        {"BYSET", kFamilyBy, 7},
                           {"BYGROUP", kFamilyGroup, 8}};

// Runs move on the primary navigator, whose answer counts, then on every other open one; an
// answer that differs is reported as the navigators being out of step.
template <class Move>
int in_step(RSKGRAF* g, const char* routine, int base, Move move) {
  // The primary is called without a null test, so its navigator must be open; the other two may be
  // missing.
  int p = g->primary;
  int rc = move(g->nav[p], true);
  for (int s = 0; s < 3; ++s) {
    if (s == p || !g->nav[s]) continue;
    int other = move(g->nav[s], false);
    // A differing answer is only logged and the primary's result still stands. base shifts the
    // logged number: with base 3, navigator 0 is reported as 4, which tells the later moves of
    // bytotal from its first one.
    if (other != rc) xebug("%s: data set not in synch %i: %i %i", routine, base + s + 1, rc, other);
  }
  return rc;
}

// Answers 0 to 3 count as success; negative ones and those above 3 pass through unchanged.
int accept(int rc) { return rc >= 0 && rc <= 3 ? 0 : rc; }

void set_index_everywhere(RSKGRAF* g, int var, int index) {
  for (int s = 0; s < 3; ++s)
    if (g->nav[s] && g->info[s]) g->info[s][var].Index = static_cast<short>(index);
}

// valno counts from 1, so with NValues 5 a valno of 5 still fits (index 4) and 6 does not. One
// navigator with too few values is enough to refuse it.
bool beyond_values(const RSKGRAF* g, int var, long valno) {
  for (int s = 0; s < 3; ++s)
    if (g->nav[s] && g->info[s] && valno > g->info[s][var].NValues) return true;
  return false;
}

// The set move passes no position of its own, so callers first store the wanted Index in each
// variable's information.
int set_in_step(RSKGRAF* g, const char* routine) {
  return accept(in_step(g, routine, 0, [](ZBYNAV* nav, bool) {
    return zbynavp(nav, kZbySet, nullptr, nullptr, nullptr, nullptr);
  }));
}

}  // namespace

// Decodes the name and, for selector actions, checks beforehand whether the move would change
// anything. The answer is the action code, 0 when there is nothing to do, kRejected, or
// kGraphUnknownAction. BY and group actions return before byvar and valno are looked at.
int bycode(SLPOOL*, RSKGRAF* g, const char* name, int name_length, int byvar, int valno,
           int* family, RSKGMSG* rec) {
  int n = name ? name_length : 0;
  const char* text = name ? rskg_trim(name, &n) : "";
  const Action* hit = nullptr;
  for (const Action& a : kActions)
    if (static_cast<int>(std::strlen(a.name)) == n &&
        std::equal(text, text + n, a.name,
                   [](char x, char y) { return std::toupper(static_cast<unsigned char>(x)) == y; }))
      hit = &a;
  if (!hit) {
    rskg_put_message(rec, kMsgUnknown);
    return kGraphUnknownAction;
  }
  if (family) *family = hit->family;
  if (hit->family == kFamilyBy) return hit->code == 5 && g->nclass == 0 ? kRejected : hit->code;
  if (hit->family == kFamilyGroup) return hit->code;

  int code = hit->code;
  // A selector action needs a BY variable; a reset without one moves nothing either.
  if (byvar < 1 || byvar > g->nby) {
    rskg_put_message(rec, kMsgNoVariable);
    return kRejected;
  }
  SLIST* group = rskg_sublist_at(g->bygroup, byvar);
  SLIST* info = rskg_sublist_at(g->byinfo, byvar);
  SLIST* values = info ? rskg_sublist_named(info, "VALUES", -1) : nullptr;
  if (!group || !values) {
    rskg_put_message(rec, kMsgUnreadable);
    return kRejected;
  }
  // With no VALNO, current stays 0, which equals no value position, so first, last, next and
  // previous all go ahead.
  long current = 0;
  (void)slgni(group, "VALNO", -1, &current, 0);  // absent, the default stands
  int c = slnitm(values);
  // A position past the end means the lists disagree. With a single value the position is not
  // tested, since only a reset gets further then.
  if (c <= 0 || (c > 1 && current > c)) {
    rskg_put_message(rec, kMsgUnreadable);
    return kRejected;
  }
  if (c == 1 && code != 6) {
    rskg_put_message(rec, kMsgSingle);
    return 0;
  }
  // nothing is true when the move would leave the position as it is; it selects the first message
  // and the answer 0.
  struct Check {
    bool nothing;
    int then_msg, else_msg;
  };
  Check k{};
  switch (code) {
    case 1:
      k = {current == 1, 7051, 7050};
      break;
    case 2:
      k = {current == c, 7057, 7056};
      break;
    case 3:
      // With 5 values and current 5, SELNEXT gives message 7057 and 0; with current 4 it gives
      // 7055 and code 3.
      k = {current == c, 7057, 7055};
      break;
    case 4:
      k = {current == 1, 7051, 7052};
      break;
    case 5:
      // A total can be chosen only if the value list has an entry "+".
      k = {slsrchc(values, "+", 1, 0, 0, 1) == 0, kMsgNoTotal, 7053};
      break;
    case 7:
      k = {valno == current, 7059, 7058};
      break;
    default:
      return code;
  }
  // The message is written before the move runs; when a later step of rskgupd fails, it writes its
  // own message over this one.
  rskg_put_message(rec, k.nothing ? k.then_msg : k.else_msg);
  return k.nothing ? 0 : code;
}

int byaction(SLPOOL*, int code, RSKGRAF* g) {
  return accept(in_step(g, "byaction", 0, [code](ZBYNAV* nav, bool) {
    return zbynavp(nav, code, nullptr, nullptr, nullptr, nullptr);
  }));
}

// Only the primary fills the caller's outputs; the others get null pointers so they cannot
// overwrite them. Unlike accept, this keeps answer 1, which rskgupd reports as no such group.
int mbynav1(RSKGRAF* g, int index, int code, int value, int* nobs, int* group, char** byline,
            int* byline_length) {
  int rc = in_step(g, "mbynav1", 0, [&](ZBYNAV* nav, bool primary) {
    return primary ? zbynav1(nav, index, code, value, nobs, group, byline, byline_length)
                   : zbynav1(nav, index, code, value, nullptr, nullptr, nullptr, nullptr);
  });
  return rc == 0 || rc == 2 || rc == 3 ? 0 : rc;
}

// Takes the wanted position of each variable from CCSELECT and then BYSELECT, matching by item
// name. The navigators move once, after all positions are stored, so they never pass through a
// half-set combination.
int byset(SLPOOL*, RSKGRAF* g) {
  const struct {
    SLIST* list;
    int count;
  } parts[] = {{g->ccselect, g->nclass}, {g->byselect, g->nbylist}};
  for (const auto& part : parts) {
    // The count is held to the items actually in the list, and a negative list length counts as
    // none.
    int count = std::min(part.count, std::max(slnitm(part.list), 0));
    for (int k = 1; k <= count; ++k) {
      SLITEM item{};
      SLIST* sel = rskg_sublist_at(part.list, k);
      if (!sel || slitem(part.list, k, &item) != 0) return kBadList;
      long valno = 0;
      if (slgni(sel, "VALNO", -1, &valno, 0) != 0 || valno <= 0) return kBadList;
      int p = slsrchn(g->byinfo, item.name, item.name_len);
      if (p < 1 || p > g->nby || beyond_values(g, p - 1, valno)) return kBadList;
      set_index_everywhere(g, p - 1, static_cast<int>(valno - 1));
    }
  }
  return set_in_step(g, "byset");
}

namespace {

// The index of a value (size bytes) among the sorted values of a BY variable: -1 when none.
// The values are distinct and in ascending byte order, so a binary search finds it.
int value_index(const BYNAV_INFO& f, const char* value) {
  // The range is half open, lo included and hi excluded, so a variable without values ends at once
  // with -1.
  int lo = 0, hi = f.NValues;
  const auto size = static_cast<std::size_t>(f.ValSize);
  while (lo < hi) {
    int mid = lo + (hi - lo) / 2;
    // All ValSize bytes are compared, padding included, so the key must hold the value in the same
    // fixed width.
    int c = std::memcmp(f.values + static_cast<std::size_t>(mid) * size, value, size);
    if (c == 0) return mid;
    if (c < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return -1;
}

}  // namespace

// Group number n is the n-th key of the key table (BYGRPINFO lists the groups in that order):
// each BY variable's value lies in the key, and its index is found among the variable's sorted
// values, so that a move to a group costs a few comparisons however many groups there are.
int bysetgroup(SLPOOL*, RSKGRAF* g, int number) {
  if (!g->keys || number < 1 || number > g->keys->ngroups) return kBadGroup;
  const BYNAV_INFO* info = g->info[g->primary];
  const char* key = g->keys->keys[number - 1];
  if (!info || !key || !rskg_sublist_at(g->bygrpinfo, number)) return kBadList;
  int offset = 0;
  for (int i = 0; i < g->nby; ++i) {
    // The widths must agree before value_index reads ValSize bytes from the key; otherwise this
    // and each later value would be read from the wrong place.
    if (g->keys->sizes[i] != info[i].ValSize) return kBadList;
    int index = value_index(info[i], key + offset);
    if (index < 0) return kBadList;
    set_index_everywhere(g, i, index);
    // Values lie end to end in BY order: with sizes 8 and 4, the second value starts at byte 8.
    offset += g->keys->sizes[i];
  }
  return set_in_step(g, "bysetgroup");
}

int bytotal(SLPOOL*, RSKGRAF* g, int first_move) {
  if (first_move) {
    int rc = accept(in_step(g, "bytotal", 0, [](ZBYNAV* nav, bool) {
      return zbynavp(nav, kZbyFirst, nullptr, nullptr, nullptr, nullptr);
    }));
    if (rc) return rc;
  }
  int n = std::max(slnitm(g->ccvars), 0);
  int positions[256];
  n = std::min(n, 256);
  // All class variables are resolved before the total moves begin, so an unknown name stops the
  // action before any of them.
  for (int k = 1; k <= n; ++k) {
    SLITEM item{};
    if (slitem(g->ccvars, k, &item) != 0) return kBadList;
    int p = slsrchn(g->byinfo, item.name, item.name_len);
    if (p < 1 || p > g->nby) return kBadList;
    positions[k - 1] = p;
  }
  // If zbynavt answers 0 for even one class variable, no total move is made and the result is
  // still success.
  for (int k = 0; k < n; ++k)
    if (zbynavt(g->nav[g->primary], positions[k] - 1) == 0) return 0;
  int last = 0;
  for (int k = 0; k < n; ++k) {
    int index = positions[k] - 1;
    last = in_step(g, "bytotal", 3, [index](ZBYNAV* nav, bool) {
      return zbynav1(nav, index, kZbyTotal, 0, nullptr, nullptr, nullptr, nullptr);
    });
    if (accept(last)) return last;
  }
  return accept(last);
}

// Rewrites the sublists from the navigator's information, which must be in the same order. Index 2
// with ValSize 8 takes bytes 16 to 23 and stores VALNO 3; an Index outside the values stores an
// empty text.
int bygroup(SLPOOL*, const BYNAV_INFO* info, int nby, SLIST* list) {
  for (int i = 0; i < nby; ++i) {
    const BYNAV_INFO& f = info[i];
    SLIST* sub = rskg_sublist_at(list, i + 1);
    if (!sub) return kBadList;
    int len = f.Index >= 0 && f.Index < f.NValues ? f.ValSize : 0;
    const char* value = rskg_trim(len ? f.values + f.Index * f.ValSize : "", &len);
    slclear(sub, 0);
    if (slinsi(sub, f.Index + 1, "VALNO", -1, kSlAppend) ||
        slinsc(sub, value, len, "VALUE", -1, kSlAppend))
      return kGraphListFailed;
  }
  return 0;
}

// Sublists are matched by name, so the target may hold fewer variables than BYGROUP or another
// order. An empty list on either side is success with nothing copied.
int bycopy(SLPOOL* pool, const SLIST* bygroup_list, SLIST* target) {
  if (slnitm(bygroup_list) <= 0 || slnitm(target) <= 0) return 0;
  for (int k = 1; k <= slnitm(target); ++k) {
    SLITEM item{};
    SLIST* sub = rskg_sublist_at(target, k);
    if (!sub || slitem(target, k, &item) != 0) return kBadList;
    SLIST* from = rskg_sublist_named(bygroup_list, item.name, item.name_len);
    if (!from) return kBadList;
    // The sublist is emptied and filled again under its own id rather than replaced.
    slclear(sub, kSlWithSublists);
    if (slcopy(pool, from, slid(sub)) == 0) return kGraphListFailed;
  }
  return 0;
}

// Decodes the action, moves the navigators, then brings BYLINE, BYGROUP and the selection lists up
// to date, in that order. For BYGROUP, byvar carries the group number instead of a variable.
int rskgupd(SLPOOL* pool, int, RSKGRAF* g, const char* name, int name_length, int byvar, int valno,
            RSKGMSG* rec) {
  if (!g || !g->master) return kRejected;
  if (g->nby == 0) return 0;
  g->errors_before = xperrors();
  int family = 0;
  int code = bycode(pool, g, name, name_length, byvar, valno, &family, rec);
  // An action with nothing to do also ends as kRejected, so rsogupd does not redraw the display;
  // the record says why.
  if (code == 0 || code == kRejected || code == kGraphUnknownAction) return kRejected;
  char* line = nullptr;
  int len = 0;
  if (family != kFamilySelector) {
    // Totals need a class variable and more than two groups to choose from.
    if (code == 5 && (g->nclass == 0 || !g->keys || g->keys->ngroups <= 2)) {
      rskg_put_message(rec, kMsgFailed);
      return kGraphMessageInRecord;
    }
    int rc;
    if (code == 5)
      rc = bytotal(pool, g, 0);
    else if (code == 7)
      rc = byset(pool, g);
    else if (code == 8)
      rc = bysetgroup(pool, g, byvar);
    else
      rc = byaction(pool, code, g);
    if (rc) return rskg_unreported(g, rc);
    ZBYNAV* nav = g->nav[g->primary];
    line = nav->BYLine;
    len = nav->BYLineLen;
  } else {
    int nobs = 0, group = 0;
    // Callers count variables and values from 1, the navigator from 0.
    int rc = mbynav1(g, byvar - 1, code, valno - 1, &nobs, &group, &line, &len);
    if (rc == 1) {
      rskg_put_message(rec, kMsgNoGroup);
      return kGraphMessageInRecord;
    }
    if (rc || nobs == 0) {
      rskg_put_message(rec, kMsgFailed);
      return kGraphMessageInRecord;
    }
  }
  if (mbynavg(pool, g, rec)) {
    rskg_put_message(rec, kMsgFailed);
    return kGraphMessageInRecord;
  }
  // At most 200 characters are kept, and an empty line is stored as one blank.
  int cut = std::min(len, 200);
  // The item is changed in place if it exists and appended only when it is not found, so BYLINE is
  // not doubled.
  int rc = slsnc(g->display, "BYLINE", -1, cut ? line : " ", cut ? cut : 1);
  if (rc == kSlNotFound)
    rc = slinsc(g->display, cut ? line : " ", cut ? cut : 1, "BYLINE", -1, kSlAppend);
  if (rc || bygroup(pool, g->info[g->primary], g->nby, g->bygroup)) {
    rskg_put_message(rec, kMsgFailed);
    return kGraphMessageInRecord;
  }
  // This must follow bygroup, as it copies from the refreshed BYGROUP. Codes 7 and 8 leave both
  // selection lists alone; BYSET has just read its positions from them.
  if (code <= 6 &&
      (bycopy(pool, g->bygroup, g->byselect) || bycopy(pool, g->bygroup, g->ccselect))) {
    rskg_put_message(rec, kMsgFailed);
    return kGraphMessageInRecord;
  }
  return 0;
}

void rskg_put_message(RSKGMSG* rec, int number) {
  // Without a usable record the message is dropped silently, so callers need not test for one.
  if (!rec || !rec->text || rec->capacity <= 0) return;
  char buf[512];
  int n = std::max(xpmtext(buf, sizeof buf, kMsgSet, number), 0);
  // The text is cut to the record's capacity and gets no terminator; readers must go by length.
  n = std::min(n, std::min(static_cast<int>(rec->capacity), static_cast<int>(sizeof buf) - 1));
  std::memcpy(rec->text, buf, static_cast<std::size_t>(n));
  rec->length = static_cast<short>(n);
}

}  // namespace qor
