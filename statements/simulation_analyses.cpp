// The simulation and exposure statements: SIMULATION and POTEXP (through the simulation
// options they share), DELTANORMAL, CUREXPOSURE, MTM, POSEQ, CASHFLOW and OPTIMIZATION, each of
// which defines one analysis, and NLOPTIONS, which keeps the optimiser's settings for the step.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "records/analysis_define.h"
#include "engine/market_data_registry.h"
#include "engine/print_line.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "engine/variables.h"
#include "envstore/object_catalog.h"
#include "host/log.h"
#include "host/missing.h"
#include "statements/analysis_common.h"
#include "statements/definition_slots.h"
#include "statements/statement_slots.h"
#include "statements/statements.h"
#include "support/numeric/calendar_intervals.h"

namespace qor {

using stmt::given;
using stmt::name_of;

namespace {

// Ceiling on the number of draws. A larger request is reported with 670/1165 and lowered to this
// value; the statement is not refused.
constexpr int kMaxDrawCount = 100000000;
// Category lists that set_categories attaches to an analysis; the value tells it which of the
// three the slot holds.
constexpr int kConditional = 0, kMarginal = 1, kOutputVariables = 2;

// Reads a slot as an integer, cutting the fraction toward zero (2.9 gives 2, -2.9 gives -2). A
// missing value yields otherwise, so each call states its own default next to the slot.
int int_of(const RSKSTMT* s, int n, int otherwise) {
  double v = stmt::number_value(s, n);
  return is_missing(v) ? otherwise : static_cast<int>(std::trunc(v));
}

// The numbers of a list slot truncated to integers.
std::vector<int> integers_of(const RSKSTMT* s, int n) {
  // The order of the list is kept, and an absent list gives an empty vector, which callers turn
  // into a null pointer with count 0.
  std::vector<int> out;
  for (double v : stmt::numbers_of(s, n)) out.push_back(static_cast<int>(std::trunc(v)));
  return out;
}

// The statement's interval: parsed into rec, or null when none was written or it does not
// parse (the define service then keeps none).
const ZINTERVAL* interval_of(const RSKSTMT* s, int n, ZINTERVAL* rec) {
  // The result points into the caller's rec, so rec has to live as long as the interval is used;
  // callers keep it as a local beside the define call.
  std::string text = stmt::first_text(s, n);
  if (text.empty()) return nullptr;
  *rec = ZINTERVAL{};
  return zintstr(text.c_str(), static_cast<int>(text.size()), rec) == 0 ? rec : nullptr;
}

// A date option written as a date (date_slot) or a date-time (datetime_slot), in days; when
// both were written the date-time wins for an interval shorter than a day.
double date_of(const RSKSTMT* s, int date_slot, int datetime_slot, int interval_code) {
  // Date-times are counted in seconds and dates in days, hence the division: 129600 becomes 1.5.
  // With both written and interval code 0 (no interval) the date is returned; with neither written
  // the result is missing, which callers test for.
  double date = stmt::number_value(s, date_slot), datetime = stmt::number_value(s, datetime_slot);
  bool sub_day = interval_code >= 2 && interval_code <= 24;
  if (!is_missing(datetime) && (is_missing(date) || sub_day)) return datetime / 86400.0;
  return date;
}

// Stores the analysis; 670/1081 when that fails. The store's result.
int store(RSKCON* con, RSKOBJF* object, const RSKANL* a) {
  // The failure message is given here, so callers hand the result back without adding one.
  int rc = rssofis(con, object, nullptr);
  if (rc != 0) xpmlog(670, 1081, a->name.length, a->name.text);
  return rc;
}

// SIMULATION and POTEXP slots.
constexpr int kSimMethod = 3, kSimData = 4, kSimInterval = 5, kSimHorizon = 6, kSimStart = 7,
              kSimEnd = 8, kSimDraws = 9, kSimSeed = 10, kSimGenerator = 11, kSimStress = 12,
              kSimOverlap = 13, kSimConditional = 14, kSimMarginal = 15, kSimErrorModel = 16,
              kSimEmpirical = 17, kSimWishart = 18, kSimParameters = 19, kSimLambda = 20,
              kSimKind = 21, kSimMatch = 22, kSimCovdata = 23, kSimAdjust = 24,
              kSimStartTime = 25, kSimEndTime = 26, kSimPivot = 27, kSimEvalMode = 28,
              kSimEvalDate = 29, kSimEvalTime = 30, kSimEvalOffset = 31;
// These number the statement's flags, which rskflag reads, and are separate from the slot numbers
// above.
constexpr int kFlagPl = 1, kFlagExposure = 2, kFlagReturn = 3;

// The generator codes the engine takes, by the grammar's choice: BEST and TWISTER 5, FAURE 1,
// SOBOL 2, LECUYER 3, LECUYERANTI 4, TWISTERANTI 6.
int generator_code(const RSKSTMT* s) {
  // Choice 5 maps to 6 because code 5 already belongs to the default generator. An absent option
  // reads as 0 and so falls to the default as well.
  switch (int_of(s, kSimGenerator, 0)) {
    case 1: return 1;
    case 2: return 2;
    case 3: return 3;
    case 4: return 4;
    case 5: return 6;
    default: return 5;
  }
}

// A SHOCKS option: given or not, and its value (0 when written without one).
void shock_of(const RSKSTMT* s, int n, int* given_flag, double* value) {
  // The flag keeps an option written without a value (flag 1, value 0) apart from one left out
  // (flag 0, value missing).
  const RSKSLOT* slot = given(s, n);
  *given_flag = slot ? 1 : 0;
  *value = !slot ? missing_value() : slot->fill == 2 ? 0 : slot->value.number;
}

// The options a method does not read (its definition does not keep them): each one written is
// named with 670/3670, and the analysis is defined without it. Methods: 1 Monte Carlo (a model),
// 2 covariance, 3 historical, 4 user states; an entry's mask has bit m for each method m that
// reads the option.
void note_unread_options(const RSKSTMT* s, const RSKANL* a, int method) {
  // Indexed by the method number, so the empty first entry has to stay.
  static const char* const kMethods[] = {"", "MONTECARLO", "COVARIANCE", "HISTORICAL", "SCENARIOS"};
  // Bit m stands for method m: kDrawn is 6 (methods 1 and 2), kModel is 2 (method 1), and 0xE
  // covers methods 1, 2 and 3.
  constexpr unsigned kDrawn = 1u << 1 | 1u << 2, kModel = 1u << 1, kAllButUser = 0xEu;
  static const struct {
    int slot;
    const char* option;
    // An entry is reported when the bit of the current method is clear. START under SCENARIOS
    // tests 0xE against 1 << 4, which is 0, so it is named; under HISTORICAL it tests 0xE against
    // 8 and passes.
    unsigned readers;
  } kTable[] = {
      {kSimSeed, "SEED", kDrawn},           {kSimGenerator, "GEN", kDrawn},
      {kSimWishart, "SHOCKS=WISHART", kDrawn}, {kSimPivot, "PIVOT", kDrawn},
      {kSimErrorModel, "ERRORMODEL", kModel}, {kSimParameters, "SHOCKS=PARAMETER", kModel},
      {kSimLambda, "LAMBDA", kModel},       {kSimCovdata, "COVDATA", kModel},
      {kSimOverlap, "OVERLAP", 1u << 3},    {kSimMatch, "MATCH", 1u << 4},
      {kSimStart, "START", kAllButUser},    {kSimStartTime, "START", kAllButUser},
      {kSimEnd, "END", kAllButUser},        {kSimEndTime, "END", kAllButUser},
  };
  // Keeps the index into kMethods in range. An unknown method is reported later by the switch in
  // get_simulation_opts.
  if (method < 1 || method > 4) return;
  for (const auto& e : kTable)
    if (!(e.readers & (1u << method)) && given(s, e.slot))
      xpmlog(670, 3670, e.option, a->name.length, a->name.text, kMethods[method]);
}

}  // namespace

// Collects the written options into one SimulationArgs, hands it to the define service of the
// chosen method, and then attaches the categories. The args hold pointers to locals of this
// function (data set name, interval, horizons), so they must not be kept beyond it. Returns 0 or a
// nonzero code whose reason has been logged; storing the analysis is left to the caller.
int get_simulation_opts(RSKCON* con, RSKSTMT* s, RSKANL* a, int potential_exposure) {
  SimulationArgs args{};
  // Profit and loss is computed when asked for, when returns are asked for, or when neither it nor
  // exposure was written. EXPOSURE alone gives pl 0, EXPOSURE with RETURN gives pl 1. The test
  // uses the written flag, not the one forced by potential_exposure, so a POTEXP without flags
  // gets both pl and exposure.
  bool pl = rskflag(s, kFlagPl), exposure = rskflag(s, kFlagExposure), ret = rskflag(s, kFlagReturn);
  args.pl = pl || (!pl && !exposure) || ret ? 1 : 0;
  args.exposure = exposure || potential_exposure ? 1 : 0;
  args.ret = ret ? 1 : 0;
  // Potential exposure always runs as method 1 and does not look at the method slot; otherwise an
  // absent method also means 1.
  int method = potential_exposure ? 1 : int_of(s, kSimMethod, 1);

  NameHead data = stmt::name_value(s, kSimData);
  // An unknown data set is reported but does not stop the definition; its name is still passed on.
  if (data.length > 0 && !rskids(con, &data))
    xpmlog(670, 1164, data.length, data.text, a->name.length, a->name.text);
  args.inputds = &data;
  ZINTERVAL interval;
  args.interval = interval_of(s, kSimInterval, &interval);
  // Code 0 stands for no usable interval. It lies outside the range 2 to 24, so dates are then
  // treated as whole-day dates.
  int interval_code = args.interval ? args.interval->code : 0;
  std::vector<int> horizons = integers_of(s, kSimHorizon);
  args.horizon_count = static_cast<int>(horizons.size());
  args.horizons = horizons.empty() ? nullptr : horizons.data();
  args.start_date = date_of(s, kSimStart, kSimStartTime, interval_code);
  args.end_date = date_of(s, kSimEnd, kSimEndTime, interval_code);
  double draws = stmt::number_value(s, kSimDraws);
  // The clamp to 2e9 comes before the cast because a larger double would not fit an int. A request
  // of 5e9 becomes 2e9 here and is then lowered to 100000000 below, while the message still shows
  // 5e9.
  args.draws = is_missing(draws) ? 0 : static_cast<int>(std::min(std::trunc(draws), 2e9));
  if (!is_missing(draws) && draws > kMaxDrawCount) {
    xpmlog(670, 1165, draws);
    args.draws = kMaxDrawCount;
  }
  args.seed = int_of(s, kSimSeed, 0);
  args.generator = generator_code(s);
  args.stress = stmt::number_value(s, kSimStress);
  // Overlap, like match, pivot and covdata further down, stays outside args because it goes as a
  // separate argument to the services that take it.
  int overlap = int_of(s, kSimOverlap, 1);
  args.error_model = int_of(s, kSimErrorModel, 0);
  // Rounds to the nearest integer with an exact half going down: 4.5 gives 4, 4.6 gives 5. Error
  // models other than 2 get 0 whatever the slot holds.
  args.t_df = args.error_model == 2
                  ? static_cast<int>(std::floor(stmt::number_value(s, kSimEmpirical) + 0.499999))
                  : 0;
  shock_of(s, kSimWishart, &args.shock_cov, &args.wishart);
  shock_of(s, kSimParameters, &args.shock_parms, &args.parms_stress);
  args.lambda = stmt::number_value(s, kSimLambda);
  int match = int_of(s, kSimMatch, 0);
  std::string covdata_text = stmt::first_text(s, kSimCovdata);
  NameHead covdata = name_of(covdata_text);
  args.adjustmis = int_of(s, kSimAdjust, 2) == 1 ? 0 : 1;  // NONE 0; BASE and absent 1
  int pivot = int_of(s, kSimPivot, 0);
  // Needs interval_code, so it has to follow the parsing of the interval above.
  set_evaldate_b(s, a, kSimEvalDate, kSimEvalTime, kSimEvalOffset, kSimEvalMode, interval_code);

  // Gives messages only; the option values stay in args and the result code is not touched.
  note_unread_options(s, a, method);
  int rc = 0;
  switch (method) {
    case 1:
      rc = rsamsma(con, a, args, pivot, &covdata);
      break;
    case 2:
      rc = rsacsma(con, a, args, pivot);
      break;
    case 3:
      // The order of the dates is checked here for the historical method, and only when both were
      // given. Equal dates pass, giving a one-date range.
      if (!is_missing(args.start_date) && !is_missing(args.end_date) &&
          args.start_date > args.end_date) {
        bool sub_day = interval_code >= 2 && interval_code <= 24;
        auto shown = [&](double v) {
          // date_of returned days, so a date-time is turned back into seconds. Dividing by 86400
          // and multiplying again can land just under a whole second, and floor would then show
          // the second before; the factor lifts the value by about two microseconds at 1.9e9
          // seconds, enough to prevent that.
          return sub_day ? format_text(std::floor(v * 86400 * 1.000000000000001), "DATETIME", 18)
                         : format_text(v, "DATE", 9);
        };
        xpmlog(670, 1043, a->name.length, a->name.text, shown(args.end_date).c_str(),
               shown(args.start_date).c_str());
        // Leaves before the common 670/1080 message, since the reason has just been given.
        return 1;
      }
      rc = rsahsma(con, a, args, overlap);
      break;
    case 4:
      rc = rsassma(con, a, args, match);
      break;
    default:
      // Reached when the method slot holds a number outside 1 to 4; no define service has been
      // called, and 99 sets this apart from a refused definition.
      xebug("risk2: simulationstmt: bad method %i.", method);
      return 99;
  }
  // Categories are attached once the definition has succeeded, and the first failure skips the
  // rest. The single 670/1080 below covers a failure of the definition as well as of any category
  // list.
  if (rc == 0) rc = set_categories(con, a, s, kSimConditional, kConditional);
  if (rc == 0) rc = set_categories(con, a, s, kSimMarginal, kMarginal);
  if (rc == 0) rc = set_categories(con, a, s, kSimKind, kOutputVariables);
  if (rc != 0) xpmlog(670, 1080, a->name.length, a->name.text);
  return rc;
}

namespace {

// Common path of SIMULATION and POTEXP: start the analysis, read the options and define it, then
// store it. Any failure returns before the store, so a half-defined analysis is not stored.
int simulation_family(RSKCON* con, RSKSTMT* s, int potential_exposure, const char* handler) {
  RSKOBJF* object = nullptr;
  RSKANL* a = start_analysis(con, s, &object, handler);
  if (!a) return 1;
  if (int rc = get_simulation_opts(con, s, a, potential_exposure); rc != 0) return rc;
  // Set after the Monte Carlo definition and before the store, so that the stored analysis is
  // marked as kind 15.
  if (potential_exposure) a->kind = 15;
  return store(con, object, a);
}

// An analysis without options of its own: define it, store it.
int plain_analysis(RSKCON* con, RSKSTMT* s, const char* handler, const char* word,
                   int (*define)(RSKCON*, RSKANL*)) {
  // The define callback does the work that differs between the statements; word names the analysis
  // in the messages for a failed definition and a failed store.
  RSKOBJF* object = nullptr;
  RSKANL* a = start_analysis(con, s, &object, handler);
  if (!a) return 1;
  if (int rc = define(con, a); rc != 0) {
    xpmlog(670, 1089, word, a->name.length, a->name.text);
    return rc;
  }
  return stmt::store_object(con, s, object, word);
}

}  // namespace

int simulation_stmt(RSKCON* con, RSKSTMT* s) {
  return simulation_family(con, s, 0, "simulation_stmt");
}

// The 1 forces method 1, switches exposure on and marks the analysis as kind 15.
int potexp_stmt(RSKCON* con, RSKSTMT* s) { return simulation_family(con, s, 1, "potexp_stmt"); }

int deltanormal_stmt(RSKCON* con, RSKSTMT* s) {
  RSKOBJF* object = nullptr;
  RSKANL* a = start_analysis(con, s, &object, "deltanormal_stmt");
  if (!a) return 1;
  NameHead data = stmt::name_value(s, 3);
  // As for SIMULATION, an unknown data set is reported and the definition goes on.
  if (data.length > 0 && !rskids(con, &data))
    xpmlog(670, 1164, data.length, data.text, a->name.length, a->name.text);
  ZINTERVAL rec;
  const ZINTERVAL* interval = interval_of(s, 4, &rec);
  // The slots are passed in the order date, date-time, offset, mode, the same order
  // get_simulation_opts uses; the mode comes last although its slot number is the lowest. Without
  // a usable interval the code is 0.
  set_evaldate_b(s, a, 24, 25, 26, 23, interval ? interval->code : 0);
  if (int rc = rsadvra(con, a, &data, interval); rc != 0) {
    xpmlog(670, 1080, a->name.length, a->name.text);
    return rc;
  }
  // Categories can be attached only after rsadvra has defined the analysis, conditional ones
  // first.
  if (int rc = set_categories(con, a, s, 14, kConditional); rc != 0) return rc;
  if (int rc = set_categories(con, a, s, 15, kMarginal); rc != 0) {
    xpmlog(670, 1080, a->name.length, a->name.text);
    return rc;
  }
  return store(con, object, a);
}

int curexposure_stmt(RSKCON* con, RSKSTMT* s) {
  return plain_analysis(con, s, "curexposure_stmt", "current exposure analysis", rsacexa);
}

int mtmanalysis_stmt(RSKCON* con, RSKSTMT* s) {
  return plain_analysis(con, s, "mtmanalysis_stmt", "mark-to-market analysis", rsamtma);
}

int poseq_stmt(RSKCON* con, RSKSTMT* s) {
  RSKOBJF* object = nullptr;
  RSKANL* a = start_analysis(con, s, &object, "poseq_stmt");
  if (!a) return 1;
  NameHead benchmark = stmt::name_value(s, 3);
  double time = stmt::number_value(s, 4);
  // A time that was not written is passed as 0, so the service does not receive a missing value
  // from here.
  if (int rc = rsapeqa(con, a, &benchmark, is_missing(time) ? 0 : time); rc != 0) {
    xpmlog(670, 1089, "portfolio equivalent analysis", a->name.length, a->name.text);
    return rc;
  }
  return stmt::store_object(con, s, object, "portfolio equivalent analysis");
}

int cashflow_stmt(RSKCON* con, RSKSTMT* s) {
  RSKOBJF* object = nullptr;
  RSKANL* a = start_analysis(con, s, &object, "cashflow_stmt");
  if (!a) return 1;
  // Durations other than 1 and 2, and bucket choices outside 1 to 3, fall back to 0 instead of
  // refusing the statement.
  int duration = int_of(s, 6, 0);
  if (duration != 1 && duration != 2) duration = 0;
  int bucket = int_of(s, 7, 0);
  if (bucket < 1 || bucket > 3) bucket = 0;
  // Fills eval_date and more_date in the analysis, which are copied out on the next line and
  // passed to rsacfla; it therefore has to run before the switch.
  set_evaldate_a(s, a, 9, 8);
  double eval_date = a->eval_date, more_date = a->more_date;

  int result = 0;
  static char kTraditional[] = "TRADITIONAL";
  static char kPartial[] = "PARTIALDUR";
  // The grammar's method: 0 TRADITIONAL, 1 PARTIALDUR, 3 the name of another analysis.
  switch (int_of(s, 3, 0)) {
    // The service's method codes differ from the grammar's: choice 1 is passed as 3, choice 3 as
    // 99, and the default as 0.
    case 1: {
      NameHead method = name_of(kPartial, 10);
      result = rsacfla(con, a, 3, bucket, duration, &method, eval_date, more_date);
      // The walk goes through the whole list, so several wrong factors are reported in one run. An
      // unknown name is reported and skipped without changing result, and the analysis can still
      // be stored without it.
      stmt::each_text(s, 5, [&](const char* text, int length) {
        NameHead factor = name_of(text, length);
        VariableListNode* node = rskvf(con, &factor);
        if (!node) {
          xpmlog(670, 3521, factor.length, factor.text, a->name.length, a->name.text);
          return;
        }
        // A variable whose role is not kRoleIr counts as a failure with code 1 and is not handed
        // to rsafaca. Unlike an unknown name, this refuses the whole analysis.
        int rc = node->var && node->var->role == kRoleIr ? rsafaca(con, a, &factor) : 1;
        if (rc > 0) {
          xpmlog(670, 3523, factor.length, factor.text, a->name.length, a->name.text);
          // max keeps a positive code from rsacfla or an earlier factor from being replaced by a
          // smaller one.
          result = std::max(result, rc);
        }
      });
      break;
    }
    case 3: {
      NameHead base = stmt::name_value(s, 4);
      result = rsacfla(con, a, 99, bucket, duration, &base, eval_date, more_date);
      break;
    }
    default: {
      NameHead method = name_of(kTraditional, 11);
      result = rsacfla(con, a, 0, bucket, duration, &method, eval_date, more_date);
      break;
    }
  }
  // Whatever the service returned, the statement's result is 1.
  if (result != 0) {
    xpmlog(670, 1089, "cashflow analysis", a->name.length, a->name.text);
    return 1;
  }
  a->kind = 13;
  return store(con, object, a);
}

// Gathers the options into OptimisationArgs and passes them to rsaporta. The args point to locals
// of this function and to list buffers owned by the statement's slots, so they are valid for the
// duration of the call only.
int optimization_stmt(RSKCON* con, RSKSTMT* s) {
  RSKOBJF* object = nullptr;
  RSKANL* a = start_analysis(con, s, &object, "optimization_stmt");
  if (!a) return 1;
  NameHead simulation = stmt::name_value(s, 3);
  std::vector<int> horizons = integers_of(s, 8);
  const RSKSLOT* values = given(s, 6);
  const RSKSLOT* totals = given(s, 7);
  std::string lincon = stmt::first_text(s, 9), bounds = stmt::first_text(s, 10);
  NameHead lincon_name = name_of(lincon), bounds_name = name_of(bounds);
  OptimisationArgs args{};
  args.simulation = &simulation;
  args.objective = int_of(s, 4, 0);
  args.constraint = int_of(s, 5, 0);
  args.horizon_count = static_cast<int>(horizons.size());
  args.horizons = horizons.empty() ? nullptr : horizons.data();
  // The list kind tells how the untyped buffer may be read: doubles for a number list, ints for a
  // count list. With another kind the pointer stays null and the count 0 from the zeroed args.
  if (values && values->list_kind == kPsListNumbers) {
    args.value_count = values->list.used;
    args.values = static_cast<const double*>(values->list.buffer);
  }
  if (totals && totals->list_kind == kPsListCounts) {
    args.constraint_count = totals->list.used;
    args.element_totals = static_cast<const int*>(totals->list.buffer);
  }
  args.lincon = &lincon_name;
  args.bounds = &bounds_name;
  // Anything other than 2, including an option not written, selects kind 1.
  args.variable_kind = int_of(s, 11, 1) == 2 ? 2 : 1;
  // A refused optimisation has been reported with its reason (the pair, the groups, the
  // simulation); there are no output variables or categories to blame.
  if (int rc = rsaporta(con, a, args); rc != 0) return rc;
  return rssofis(con, object, nullptr);
}

namespace {

// The NLOPTIONS items the optimiser does not act on (it takes the technique and the MAXITER,
// MAXFUNC, FCONV, GCONV and XCONV criteria): a value slot or a flag with the item's keyword.
struct UnusedItem {
  // Chooses how number is read: as a flag number when true, as a slot number when false. The two
  // ranges overlap: flag 1 is DAMPSTEP, while slot 1 is ABSCONV.
  bool flag;
  int number;
  const char* item;
};
// Entries with the same keyword have to stay next to each other, because nloptions_stmt suppresses
// a repeated message by comparing with the last reported keyword only.
constexpr UnusedItem kUnusedNonlinearItems[] = {
    {false, 43, "VERSION"},     {false, 42, "UPDATE"},      {false, 40, "SMETHOD"},
    {false, 25, "INSTEP"},      {false, 29, "LSPRECISION"}, {false, 32, "MAXSTEP"},
    {false, 78, "MAXSTEP"},     {true, 1, "DAMPSTEP"},      {false, 10, "DAMPSTEP"},
    {false, 23, "INFSTEP"},     {false, 77, "MAXITER (second value)"},
    {false, 2, "ABSFCONV"},     {false, 70, "ABSFCONV"},    {false, 3, "ABSGCONV"},
    {false, 71, "ABSGCONV"},    {false, 4, "ABSXCONV"},     {false, 72, "ABSXCONV"},
    {false, 76, "GCONV (second value)"},                    {false, 79, "XCONV (second value)"},
    {false, 74, "FCONV (second value)"},                    {false, 11, "FCONV2"},
    {false, 73, "FCONV2"},      {false, 33, "MAXTIME"},     {false, 17, "FSIZE"},
    {false, 46, "XSIZE"},       {false, 1, "ABSCONV"},      {false, 19, "GCONV2"},
    {false, 75, "GCONV2"},      {false, 34, "MINITER"},     {false, 37, "RESTART"},
    {true, 6, "INHESSIAN"},     {false, 24, "INHESSIAN"},   {false, 39, "SINGULAR"},
    {false, 22, "HESCAL"},      {false, 5, "ASINGULAR"},    {false, 35, "MSINGULAR"},
    {false, 44, "VSINGULAR"},   {true, 2, "DIAHES"},        {false, 27, "LCEPSILON"},
    {false, 26, "LCDEACT"},     {false, 28, "LCSINGULAR"},  {false, 47, "COVFUZZ"},
    {true, 8, "NOPRINT"},       {true, 9, "PALL"},          {true, 13, "PSHORT"},
    {true, 14, "PSUMMARY"},     {true, 10, "PHISTORY"},     {true, 12, "PLONG"},
    {true, 17, "PHISTPARMS"},   {false, 36, "RANDOM"},      {true, 7, "NOMISS"},
    {false, 48, "SOCKET"}};

}  // namespace

int nloptions_stmt(RSKCON* con, RSKSTMT* s) {
  // An item the optimiser would not act on is refused by name, and with it the statement: the
  // settings of an earlier NLOPTIONS statement stay.
  int rc = 0;
  // The last keyword reported. DAMPSTEP with a value can set both flag 1 and slot 10, and gives
  // one message.
  const char* reported = nullptr;
  for (const UnusedItem& u : kUnusedNonlinearItems) {
    if (!(u.flag ? rskflag(s, u.number) : given(s, u.number) != nullptr)) continue;
    if (reported && std::strcmp(reported, u.item) == 0) continue;  // its flag and its value
    xpmlog(670, 3640, u.item);
    reported = u.item;
    // The loop goes on after a refusal, so that one run names the other refused items too.
    rc = 1;
  }
  // The statement itself is kept, not a copy of its values, so it must stay alive while the
  // options are in use. A later accepted NLOPTIONS replaces the pointer.
  if (rc == 0) con->nonlinear_options = s;
  return rc;
}

}  // namespace qor
