// The run-part options of RUNPROJECT: the stage a run ends after, the analysis or portfolio
// part it runs, where it reads market states from, and the portfolios it names with the
// libraries of earlier runs to read back. They fill the run options record the driver reads.
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/rskcon.h"
#include "host/log.h"
#include "host/procparse.h"
#include "records/run_options.h"
#include "results/generated_views.h"
#include "statements/statement_slots.h"
#include "statements/statements.h"

namespace qor {

using stmt::given;

namespace {

// RUNPROJECT slots of the run-part options.
constexpr int kPortfolioNames = 9, kLibraryKinds = 10, kPartKinds = 11, kLibraries = 12,
              kPartCounts = 13, kStateLib = 14, kEndLevel = 15, kAnalysisPart = 16,
              kAnalysisParts = 17, kPortfolioPart = 18, kPortfolioParts = 19, kPartLib = 26,
              kStateParts = 27;

// Reads a number list slot one entry at a time (0 past its end).
class Numbers {
 public:
  Numbers(const RSKSTMT* s, int n) : values_(stmt::numbers_of(s, n)) {}
  int next() {
    // Fractions are cut toward zero, so 2.9 reads as 2. Past the end the position no longer moves
    // and further calls keep giving 0.
    return at_ < values_.size() ? static_cast<int>(std::trunc(values_[at_++])) : 0;
  }

 private:
  std::vector<double> values_;
  std::size_t at_ = 0;
};

// Reads a text list slot one text at a time.
class Texts {
 public:
  Texts(const RSKSTMT* s, int n) {
    const RSKSLOT* slot = given(s, n);
    // A slot that is absent or holds another kind of list leaves the pointer null, and next then
    // gives null at once.
    if (slot && slot->list_kind == kPsListTexts) list_ = &slot->list;
  }
  // The position starts as null, which asks rsknext for the first text, and a null result marks
  // the end. Loops have to stop at that null, because it is also the starting position.
  const char* next() {
    if (!list_) return nullptr;
    at_ = rsknext(list_, at_);
    return at_;
  }

 private:
  const RSKLIST* list_ = nullptr;
  const char* at_ = nullptr;
};

// Gives the fallback only when the slot was not written. A written 0 is returned as 0.
int number_of(const RSKSTMT* s, int n, int otherwise) {
  return given(s, n) ? static_cast<int>(std::trunc(stmt::number_value(s, n))) : otherwise;
}

// A library name of VALLIB=, AGLIB= or STATELIB=: kept whole, and as the libref when it can be
// one (8 characters at most; a longer name can only be an output of the environment).
void copy_library(char libref[8], char whole[32], std::int16_t* whole_length, const char* from) {
  std::memset(libref, ' ', 8);
  // A null name counts as empty, and characters past the 32nd are cut off. A name of full length
  // leaves no room for a null in the whole copy, so readers must go by the stored length.
  const std::size_t n = from ? std::min<std::size_t>(std::strlen(from), 32) : 0;
  if (n > 0) std::memcpy(whole, from, n);
  *whole_length = static_cast<std::int16_t>(n);
  // With "MYLIB" the libref becomes those five characters and three blanks. A nine-character name
  // leaves the libref all blank and survives only in the whole copy.
  if (n <= 8 && n > 0) std::memcpy(libref, from, n);
}

// A missing pool and a failed allocation are reported alike, so callers need only test for null
// and return.
void* allocate(RSKCON* con, QORPOOL* pool, std::size_t size, const char* label) {
  void* block = pool ? pool->allocate(pool, size, kPoolCleared) : nullptr;
  if (!block) report_alloc_failure(con, size, label);
  return block;
}

const char* level_word(int level) { return level == 3 ? "AGGREGATIONS" : "RESULTS"; }

}  // namespace

// Clears the record, then fills it from the entries down to the flags. Later checks depend on the
// counts and part numbers set earlier, so the order matters. Conflicting options set failed and
// reading goes on, which lets one run report several of them. Only a failed allocation returns at
// once, leaving the record partly filled.
int get_rpb_options(RSKCON* con, RunOptionsRecord* record, const RSKSTMT* s) {
  *record = RunOptionsRecord{};
  record->mode = number_of(s, kEndLevel, kRunComplete);
  int failed = 0;

  // Portfolio entries.
  Texts names(s, kPortfolioNames);
  int count = 0;
  for (const char* n = names.next(); n; n = names.next()) ++count;
  // With no names written, the record still gets one unnamed entry, counted as a portfolio file,
  // so the loops over entries further down need no special case.
  if (count == 0) {
    auto* entry = static_cast<PortfolioEntry*>(
        allocate(con, con->env_pool, sizeof(PortfolioEntry), "PORTLIBINFO"));
    if (!entry) return 1;
    entry->analysis_parts = entry->portfolio_parts = 1;
    entry->readers = static_cast<RSKGDS*>(
        allocate(con, con->current_pool, sizeof(RSKGDS), "RSKGDS"));
    if (!entry->readers) return 1;
    record->entries = entry;
    record->entry_count = 1;
    record->portfolio_file_count = 1;
  } else {
    auto* entries = static_cast<PortfolioEntry*>(allocate(
        con, con->env_pool, sizeof(PortfolioEntry) * static_cast<std::size_t>(count),
        "PORTLIBINFO"));
    if (!entries) return 1;
    record->entries = entries;
    record->entry_count = count;
    // A fresh reader starts again at the first name, since the counting loop used up the other
    // one. The lists beside it are not matched by index: each moves on only when an entry needs a
    // value from it.
    Texts entry_names(s, kPortfolioNames), libraries(s, kLibraries);
    Numbers kinds(s, kLibraryKinds), part_kinds(s, kPartKinds), part_counts(s, kPartCounts);
    for (int i = 0; i < count; ++i) {
      PortfolioEntry& e = entries[i];
      const char* name = entry_names.next();
      // The entry keeps a pointer into the statement's own list, so that list must stay in place
      // for as long as the entry's name is used.
      e.name = name;
      e.name_length = static_cast<std::int16_t>(std::strlen(name));
      e.kind = kinds.next();
      e.analysis_parts = e.portfolio_parts = 1;
      if (e.kind == kEntryPortfolioFile) {
        ++record->portfolio_file_count;
      } else {
        // Portfolio files take nothing from this list. For a portfolio file A followed by earlier
        // results B and C, the first library belongs to B and the second to C.
        copy_library(e.library, e.library_name, &e.library_name_length, libraries.next());
        int part_kind = part_kinds.next();
        // A count is taken only for an entry with a part kind. With part kinds 0 and 1 and the
        // single count 4, the first entry has one part and the second gets the 4.
        int parts = part_kind != 0 ? part_counts.next() : 1;
        if (part_kind == 1) {
          e.analysis_parts = parts;
          e.analysis_parts_given = 1;
        } else if (part_kind == 2) {
          e.portfolio_parts = parts;
          e.portfolio_parts_given = 1;
        }
        if (e.kind == kEntryEarlierValues)
          ++record->earlier_values_count;
        else
          ++record->earlier_aggregations_count;
      }
      std::size_t size = sizeof(RSKGDS) * static_cast<std::size_t>(e.analysis_parts);
      e.readers = static_cast<RSKGDS*>(allocate(con, con->env_pool, size, "RSKGDS"));
      if (!e.readers) return 1;
    }
  }
  // This combination is only logged. It does not set failed, so the run can go on.
  if (record->earlier_aggregations_count > 0 && record->mode == kRunToValues)
    xpmlog(670, 1192);

  // Portfolio part.
  record->portfolio_part = record->portfolio_parts = 1;
  bool portfolio_part = given(s, kPortfolioPart) != nullptr;
  if (portfolio_part) {
    // A portfolio part is allowed up to the aggregation stage, whereas the analysis part below is
    // allowed only up to the values stage.
    if (record->mode > kRunToAggregations) {
      xpslog(" ");
      xpmlog(670, 1197, "PORTFOLIOPART=", "RESULTS");
      failed = 1;
    }
    record->portfolio_part = number_of(s, kPortfolioPart, 1);
    record->portfolio_parts = number_of(s, kPortfolioParts, 1);
    // The total is 1 when it is not written, so part 2 without a total is refused, as is part 5 of
    // 4.
    if (record->portfolio_part > record->portfolio_parts) {
      xpmlog(670, 1194, "PORTFOLIOPARTS", record->portfolio_part, record->portfolio_parts);
      failed = 1;
    }
  }

  // State library.
  if (given(s, kStateLib)) {
    // The temporary string lives until the end of this call, which is long enough because
    // copy_library copies the characters.
    copy_library(record->state_library, record->state_library_name,
                 &record->state_library_name_length, stmt::first_text(s, kStateLib).c_str());
    std::memcpy(record->state_library_copy, record->state_library, 8);
    record->read_states = 1;
    record->state_pieces = number_of(s, kStateParts, 1);
  } else {
    std::memset(record->state_library, ' ', 8);
  }

  // Analysis part.
  record->analysis_part = record->analysis_parts = 1;
  if (given(s, kAnalysisPart)) {
    // The message names the stage asked for, since more than one stage lies beyond the values
    // stage.
    if (record->mode > kRunToValues) {
      xpslog(" ");
      xpmlog(670, 1197, "ANALYSISPART=", level_word(record->mode));
      failed = 1;
    }
    // The two ways of splitting a run exclude each other. The part numbers written for the
    // analysis are then not read at all.
    if (portfolio_part) {
      xpmlog(670, 1193);
      record->analysis_part = record->analysis_parts = 0;
      failed = 1;
    } else {
      record->analysis_part = number_of(s, kAnalysisPart, 1);
      record->analysis_parts = number_of(s, kAnalysisParts, 1);
      if (record->analysis_part > record->analysis_parts) {
        xpmlog(670, 1194, "ANALYSISPARTS", record->analysis_part, record->analysis_parts);
        failed = 1;
      }
    }
  }
  // A run split by analysis can read back neither earlier values nor earlier aggregations, even
  // when those were not split themselves.
  if (record->analysis_parts > 1 &&
      record->earlier_values_count + record->earlier_aggregations_count > 0) {
    xpmlog(670, 1198);
    failed = 1;
  }

  // A split run cannot read back values that were split themselves.
  bool analysis_given = false, portfolio_given = false;
  // Collects over the entries whether any was read back in parts of either kind. The flags say
  // that parts were written, so a written count of 1 also sets them.
  for (int i = 0; i < record->entry_count; ++i) {
    analysis_given |= record->entries[i].analysis_parts_given != 0;
    portfolio_given |= record->entries[i].portfolio_parts_given != 0;
  }
  const struct {
    bool when;
    const char* run;
    const char* earlier;
  } kSplits[] = {
      {record->analysis_parts != 1 && analysis_given, "ANALYSIS", "ANALYSIS"},
      {record->analysis_parts != 1 && portfolio_given, "ANALYSIS", "PORTFOLIO"},
      {record->portfolio_parts != 1 && analysis_given, "PORTFOLIO", "ANALYSIS"},
      {record->portfolio_parts != 1 && portfolio_given, "PORTFOLIO", "PORTFOLIO"},
  };
  // The rows are tested independently, so one statement can log several of these conflicts.
  for (const auto& split : kSplits) {
    if (!split.when) continue;
    xpmlog(670, 1195, split.run, split.earlier);
    failed = 1;
  }

  std::memset(record->part_library, ' ', 8);
  if (const RSKSLOT* slot = given(s, kPartLib); slot && slot->value_kind == kPsName8)
    std::memcpy(record->part_library, slot->value.name8, 8);

  // The flag is set when the run goes past the values stage and has a portfolio file or earlier
  // values to work from. With nothing but earlier aggregations it stays clear.
  if (record->mode > kRunToValues &&
      record->portfolio_file_count + record->earlier_values_count > 0)
    record->flags[1] = 1;
  return failed;
}

}  // namespace qor
