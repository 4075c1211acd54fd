// Option records as named lists and the environment's saved OPTIONS entry. Every value goes
// through the engine's option getter and setter, so a restored option is clamped to the same
// range as one set by a statement, and the code tables show that range.
#include "envstore/option_lists.h"

#include <algorithm>
#include <cstring>

#include "engine/option_limits.h"
#include "engine/options.h"
#include "engine/rskcon.h"
#include "envstore/environment.h"
#include "envstore/list_access.h"
#include "engine/list_pool.h"
#include "host/library.h"
#include "host/missing.h"

namespace qor {
namespace {

constexpr int kKeywordLimit = 12;
constexpr int kPreciseCode = 308;
constexpr int kOptionTextRoom = 1025;  // the longest option text is a path of 1024

const CodeTable<OptionEntry>* group_table(RSKCON* con, int group) {
  switch (group) {
    case kOptionGroupAnalysis:
      return &con->codes.analysis_options;
    case kOptionGroupOutput:
      return &con->codes.output_options;
    case kOptionGroupSystem:
      return &con->codes.system_options;
    default:
      return nullptr;
  }
}

int keyword_length(const OptionEntry& e) { return std::min<int>(e.keyword_length, kKeywordLimit); }

// A text option is given again only when it changes: applying an empty text to an option that
// is empty already would only have the setter complain about an empty archive or format.
bool text_unchanged(RSKCON* con, int code, const OptionRecord* record, const char* text,
                    int length) {
  long iv = 0;
  double dv = 0;
  NameHead current{};
  if (rskoptg(con, code, record, &iv, &dv, &current) != 0) return false;
  return current.length == length && (length == 0 || std::memcmp(current.text, text, length) == 0);
}

// A number equal to what the record holds is not given again, so NDENSITY is not re-rounded
// with a note.
bool number_unchanged(RSKCON* con, const OptionEntry& e, const OptionRecord* record,
                      double value) {
  long iv = 0;
  double dv = 0;
  NameHead text{};
  if (rskoptg(con, e.code, record, &iv, &dv, &text) != 0) return false;
  if (e.type == kOptReal) return !is_missing(value) && value == dv;
  return !is_missing(value) && static_cast<long>(value) == iv;
}

constexpr const char* kGroupNames[] = {"ANALYSIS", "OUTPUT", "SYSTEM"};

}  // namespace

int get_options(RSKCON* con, const OptionRecord* record, SLIST* list,
                const CodeTable<OptionEntry>& table, int rows) {
  int rc = 0;
  for (int i = 1; i < rows; ++i) {
    const OptionEntry& e = table.entries[i];
    long iv = 0;
    double dv = 0;
    NameHead text{};
    if (rskoptg(con, e.code, record, &iv, &dv, &text) != 0) continue;
    int n = keyword_length(e);
    switch (e.type) {
      case kOptReal:
        rc = std::max(rc, rsoinsd(list, dv, e.keyword, n, ""));
        break;
      case kOptInteger:
      case kOptFlag:
        rc = std::max(rc, rsoinsd(list, static_cast<double>(iv), e.keyword, n, ""));
        break;
      case kOptText:
        rc = std::max(rc, rsoinsc(list, text.text ? text.text : "", text.length, e.keyword, n, ""));
        break;
      default:
        break;
    }
  }
  return rc;
}

int set_options(RSKCON* con, OptionRecord* record, const SLIST* list,
                const CodeTable<OptionEntry>& table, int rows) {
  int result = kOptionSet;
  for (int i = 1; i < rows; ++i) {
    const OptionEntry& e = table.entries[i];
    int n = keyword_length(e);
    if (e.type == kOptReal || e.type == kOptInteger || e.type == kOptFlag) {
      double value = 0;
      if (slgnd(list, e.keyword, n, &value, missing_value()) != 0) continue;
      if (e.code == kPreciseCode && value == kPreciseNeverSet) continue;
      if (number_unchanged(con, e, record, value)) continue;
      // A number is clamped into its option's range; a missing real one is refused.
      long integer = is_missing(value) ? 0 : static_cast<long>(value);
      int set = e.type == kOptReal ? rskopts(con, e.code, record, 0, value, nullptr, 0)
                                   : rskopts(con, e.code, record, integer, 0, nullptr, 0);
      if (set != kOptionSet) result = kOptionRefused;
    } else if (e.type == kOptText) {
      char text[kOptionTextRoom];
      int length = 0;
      if (slgnc(list, e.keyword, n, text, sizeof text, &length) != 0) continue;
      length = std::min<int>(length, sizeof text - 1);
      if (text_unchanged(con, e.code, record, text, length)) continue;
      // A text is taken as read (an empty or cut one too); a format that does not parse is
      // reported by the setter and leaves the option as it was.
      if (rskopts(con, e.code, record, 0, 0, text, length) != kOptionSet)
        result = kOptionRefused;
    }
  }
  return result;
}

int rssopsg(RSKCON* con, SLIST* list, const OptionRecord* record, int group) {
  const CodeTable<OptionEntry>* t = group_table(con, group);
  return t ? get_options(con, record, list, *t, t->accepted) : 0;
}

int rssopss(RSKCON* con, const SLIST* list, OptionRecord* record, int group) {
  const CodeTable<OptionEntry>* t = group_table(con, group);
  return t ? set_options(con, record, list, *t, t->accepted) : 0;
}

int rssoptg(RSKCON* con, SLIST* list, const OptionRecord* record) {
  SLPOOL* pool = env_list_pool(con);
  if (!pool) return 1;
  SLIST* groups[3] = {};
  for (SLIST*& g : groups)
    if (!slnewl(pool, 0x54, &g)) {
      for (SLIST* made : groups)
        if (made) sldel(made, kSlWithSublists);
      return 1;
    }
  int rc = 0;
  for (int g = 0; g < 3; ++g) {
    rc = std::max(rc, rssopsg(con, groups[g], record, g + 1));
    rc = std::max(rc, rsoinsl(list, slid(groups[g]), kGroupNames[g], -1, ""));
  }
  return rc;
}

int rssopts(RSKCON* con, SLIST* list, OptionRecord* record) {
  // The three groups are found before any is applied: a list without one of them is no
  // change at all, rather than the groups before the missing one.
  SLIST* groups[3] = {};
  for (int g = 0; g < 3; ++g)
    if (rsogetl(list, kGroupNames[g], -1, &groups[g], "") != 0) return kOptionGroupMissing;
  int result = kOptionSet;
  for (int g = 0; g < 3; ++g)
    // Each group applies on its own: an option it refuses has been reported and keeps its
    // value, the others and the later groups are still applied, and the caller is told.
    if (rssopss(con, groups[g], record, g + 1) != kOptionSet) result = kOptionRefused;
  return result;
}

int rssopta(RSKCON* con) {
  SLIST* list = new_work_list(con, "SAVE_OPTIONS");
  if (!list) return 1;
  int built = rssoptg(con, list, &con->options->records[1]);
  int stored = rsseops(con, con->environment, list, "OPTIONS", nullptr);
  sldel(list, kSlWithSublists);
  return built + stored;
}

int rssoptr(RSKCON* con) {
  if (!env_list_pool(con)) return 1;
  bool unreadable = false;
  return restore_options(con, con->environment, &unreadable);
}

}  // namespace qor
