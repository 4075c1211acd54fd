// Models filed by the interval of their estimation.
#include "components/risk_bodies.h"
#include "components/model_lists.h"

#include <cctype>
#include <string>

#include "components/env_lists.h"
#include "engine/rskcon.h"
#include "engine/symbol_table.h"
#include "envstore/list_utilities.h"
#include "host/lists.h"
#include "host/log.h"
#include "records/env_record.h"
#include "records/object_record.h"
#include "support/numeric/calendar_intervals.h"

namespace qor {

namespace {

// Sorts the environment's models into sublists named after their estimation interval. For each
// model the stored parameters are read into one scratch list, the interval found there is reduced
// to a name by getIntervalName, and the model's name goes into the sublist of that name, made at
// first need. One unreadable model does not stop the others but makes the result 1.
constexpr int kEntryNameMax = 84;

// A null list gives null, so look-ups can be nested and the caller tests just the last result.
SLIST* sublist_of(const SLIST* list, const char* name) {
  int id = 0;
  return list && slgnl(list, name, -1, &id) == 0 && id > 0 ? slistp(nullptr, id) : nullptr;
}

SLIST* first_sublist(const SLIST* list) {
  int id = 0;
  return slnitm(list) >= 1 && slityp(list, 1) == kSlList && slitml(list, 1, &id) == 0 && id > 0
             ? slistp(nullptr, id)
             : nullptr;
}

// Reads the model's MODPARMS entry into reading; 0, or 1.
int read_parameters(const RSKOBJF* model, SLIST* reading) {
  if (!model->env) return 1;
  std::string catalog = rsk_trimmed(model->env->libref, 8) + "." + env_name(model->env);
  // The object's entry name is used when it has one, otherwise its own name.
  const NameHead& entry = model->entry_name.length > 0
                              ? static_cast<const NameHead&>(model->entry_name)
                              : static_cast<const NameHead&>(model->name);
  std::string member = rsk_trimmed(entry.text, entry.length);
  // The two names may have 74 characters together: 41 and 33 pass, 41 and 34 are refused.
  if (catalog.size() + member.size() + 10 > kEntryNameMax) return 1;
  return slofile('R', catalog.c_str(), member.c_str(), "MODPARMS", slid(reading), nullptr) != 0 ? 1
                                                                                                : 0;
}

}  // namespace

const char* getIntervalName(int code) {
  switch (code) {
    case 25:
      return "DAY";
    case 27:
    case 28:
      return "WEEKDAY";
    case 29:
    case 30:
      return "WEEK";
    case 35:
      return "TENDAY";
    case 38:
    case 40:
      return "SEMIMONTH";
    case 43:
    case 45:
      return "MONTH";
    case 48:
    case 50:
      return "QUARTER";
    case 53:
    case 55:
      return "SEMIYEAR";
    case 58:
    case 60:
      return "YEAR";
    default:
      return "NONE";
  }
}

int models_by_interval(RSKCON* con, SLPOOL* pool, SLIST* list) {
  SLIST* reading = nullptr;
  int reading_id = slnewl(pool, 0, &reading);
  if (reading_id <= 0) return 1;
  int failed = 0;
  for (RSKSYM* sym = catalogue_table(con, kCatModels)->head; sym; sym = sym->list) {
    const auto* model = static_cast<const RSKOBJF*>(sym->value);
    if (!model) continue;
    // The scratch list is reused, so without this a model could be filed by the previous one's
    // estimates.
    slclear(reading, kSlWithSublists);
    SLIST* estimates = nullptr;
    if (read_parameters(model, reading) != 0 ||
        !(estimates = sublist_of(first_sublist(reading), "ESTIMATES"))) {
      failed = 1;
      continue;
    }
    ZINTERVAL interval{};
    // An interval that is missing or cannot be read is no failure; the model is filed under
    // WEEKDAY.
    SLIST* given = sublist_of(estimates, "INTERVAL");
    // A known interval name.
    if (!given || zqaxint(given, &interval, nullptr) != 0) (void)zintstr("WEEKDAY", -1, &interval);
    const char* name = getIntervalName(interval.code);
    SLIST* sub = sublist_of(list, name);
    if (!sub) {
      int id = slnewl(pool, 0, &sub);
      if (id <= 0) {
        xpmlog(598, 113, 19, "GetModelsByInterval");
        failed = 1;
        break;
      }
      if (slinsl(list, id, name, -1, kSlAppend) != 0) {
        // The sublist was not taken into list, so it has to be freed here.
        slfree(pool, id, kSlWithSublists);
        failed = 1;
        continue;
      }
    }
    std::string shown = rsk_trimmed(model->name.text, model->name.length);
    // Starts at 1 to leave the first character alone: "GARCH" is shown as "Garch". The cast
    // matters because tolower is undefined for negative char values.
    for (std::size_t i = 1; i < shown.size(); ++i)
      shown[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(shown[i])));
    if (slinsc(sub, shown.data(), static_cast<int>(shown.size()), nullptr, 0, kSlAppend) != 0)
      failed = 1;
  }
  slfree(pool, reading_id, kSlWithSublists);
  return failed;
}

}  // namespace qor
