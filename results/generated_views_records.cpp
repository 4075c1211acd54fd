// The analysis and state records of the kept prices: every state gives a state record, and a
// state that changes the analysis, the category or the names starts an analysis record,
// labelled with its simulation mode and category when its analysis has categories; the
// analysis records are written in the order of their keys.
#include "results/generated_views_records.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "engine/rskcon.h"
#include "engine/rskvar.h"

namespace qor {
namespace {

void blank(char* field, int length) {
  if (field && length > 0) std::memset(field, ' ', static_cast<std::size_t>(length));
}

// The value of a character system variable and its length; null when there is none.
char* system_text(RSKCON* con, int slot, int* length) {
  RSKVAR* v = con ? con->system_vars[slot] : nullptr;
  *length = v && v->value ? v->value_length : 0;
  return *length > 0 ? static_cast<char*>(v->value) : nullptr;
}

void put(char* field, int room, const char* text) {
  blank(field, room);
  int n = static_cast<int>(strnlen(text, 32));  // a name ends at its first NUL
  std::memcpy(field, text, static_cast<std::size_t>(n < room ? n : room));
}

// Blanks the output record's simulation mode and category and the two system variables.
void blank_labels(RSKCON* con, OutputRecord* r) {
  blank(r->simulation_mode, 32);
  blank(r->simulation_category, 32);
  for (int slot : {kSysSimulationMode, kSysSimulationCategory}) {
    int length = 0;
    char* value = system_text(con, slot, &length);
    blank(value, length);
  }
}

bool labelled_kind(const CategorizedAnalysis& a) {
  switch (a.kind) {
    case 6: case 7: case 8: case 9: case 10: case 15: case 17: return true;
    case 13: return a.cashflow_tool >= 4 && a.cashflow_tool <= 7;
    default: return false;
  }
}

// Sets the labels of category c of the analysis; the system variables take them too except
// for a delta-normal analysis (kind 10).
void label(RSKCON* con, OutputRecord* r, const CategorizedAnalysis& a, int c) {
  const char* mode = category_text(c, a.conditional, a.marginal);
  char category[32];
  blank(category, 32);
  if (c > 0 && c <= a.conditional + a.marginal && a.category_names)
    std::memcpy(category, a.category_names[c - 1], strnlen(a.category_names[c - 1], 32));
  put(r->simulation_mode, 32, mode);
  std::memcpy(r->simulation_category, category, 32);
  if (a.kind == 10) return;
  int length = 0;
  if (char* v = system_text(con, kSysSimulationMode, &length))
    put(v, length, mode);
  if (char* v = system_text(con, kSysSimulationCategory, &length))
    std::memcpy(v, category, static_cast<std::size_t>(length < 32 ? length : 32));
}

bool same_names(const OutputStateRecord& a, const OutputStateRecord& b) {
  return std::memcmp(a.name, b.name, 32) == 0 && std::memcmp(a.name2, b.name2, 32) == 0;
}

// An analysis record of the kept prices: the state that starts it and its category.
struct AnalysisRecord {
  OutputStateRecord record;
  int category;
};

bool record_before(const AnalysisRecord& a, const AnalysisRecord& b) {
  const OutputStateRecord& x = a.record;
  const OutputStateRecord& y = b.record;
  if (x.analysis_number != y.analysis_number) return x.analysis_number < y.analysis_number;
  if (x.part != y.part) return x.part < y.part;
  if (int c = std::memcmp(x.name, y.name, 32); c != 0) return c < 0;
  return std::memcmp(x.name2, y.name2, 32) < 0;
}

}  // namespace

const char* category_text(int c, int conditional, int marginal) {
  if (c == 0) return "Unconditional";
  if (c >= 1 && c <= conditional) return "Conditional";
  if (c > conditional && c <= conditional + marginal) return "Marginal";
  return "**Error**";
}

int create_values_a_s(RSKCON* con, const PriceStateTable& table) {
  OutputRunState* s = output_run_state(con);
  if (!s) return 0;
  RSKOUTD* analyses = output_descriptor(s, kOutAllpriceA);
  RSKOUTD* states = output_descriptor(s, kOutAllpriceS);
  OutputRecord* r = &s->record;
  // The records take each state's date as their valuation date.
  const double valuation_date = s->valuation_date;
  blank_labels(con, r);
  s->state = table.initial;
  s->valuation_date = table.initial_date;
  int category = 0;
  (void)rskput(con, analyses);  // a lost row drops its data set at the close
  (void)rskput(con, states);  // a lost row drops its data set at the close
  std::vector<AnalysisRecord> records;
  for (int i = 0; i < table.count; ++i) {
    const PriceStateEntry& st = table.states[i];
    bool fresh = st.record.analysis_number != s->state.analysis_number ||
                 st.category != category || !same_names(st.record, s->state);
    s->state = st.record;
    category = st.category;
    s->valuation_date = st.date;
    (void)rskput(con, states);  // a lost row drops its data set at the close
    if (fresh) records.push_back({st.record, st.category});
  }
  // The analysis records in the order of their keys (analysis, part and names), once each:
  // the merge of a split run's records goes by them.
  std::stable_sort(records.begin(), records.end(), record_before);
  for (std::size_t i = 0; i < records.size(); ++i) {
    const AnalysisRecord& a = records[i];
    if (i > 0 && !record_before(records[i - 1], a) && records[i - 1].category == a.category)
      continue;
    blank_labels(con, r);
    s->state = a.record;
    int number = a.record.analysis_number;
    if (number >= 1 && number <= table.analysis_count && table.analyses) {
      const CategorizedAnalysis& c = table.analyses[number - 1];
      if (labelled_kind(c) && c.conditional + c.marginal > 0) label(con, r, c, a.category);
    }
    (void)rskput(con, analyses);  // a lost row drops its data set at the close
  }
  s->state = table.initial;
  s->valuation_date = valuation_date;
  return 0;
}

}  // namespace qor
