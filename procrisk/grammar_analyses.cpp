// The RADA statements that define analyses: CASHFLOW, CUREXPOSURE, DELTANORMAL, NLOPTIONS,
// OPTIMIZATION, PLCURVE, PLSURFACE, POSEQ, POTEXP, SCENARIO, SENSITIVITY and SIMULATION.
// The analysis name comes first (s1) and DESC= goes to s2.
#include "procrisk/grammar_tables.h"

namespace qor::rada {
namespace {

// ----- CASHFLOW -----

constexpr PSOPTION kFactorNames[] = {
    {.form = kPsAppend, .accepts = kPsTokName, .kind = kPsText, .slot = 5, .maxlen = 32,
     .bits = kPsRepeat},
    {}};
// The group is optional, so PARTIALDUR may stand alone; factor names written with it are appended
// to s5.
constexpr PSOPTION kPartialFactors[] = {
    {.form = kPsGroup, .bits = kPsOptional, .items = kFactorNames}, {}};
// These numbers are the grammar's own, and rskgcode turns them into the engine's gap modes: 0
// stays 0 and 1 becomes 3. A new word with a new number also needs a row in kCodes, or rskgcode
// returns -1 for it.
constexpr PSCHOICE kGapModes[] = {
    constant_choice("TRADITIONAL TRAD", 0),
    constant_choice("PARTIALDUR", 1, kPartialFactors),
    {}};
// The keywords stand before the open name, which would accept the word TRADITIONAL as well. Any
// other name goes to s4 and sets s3 to 3, so ANALYSIS=MYCF leaves MYCF in s4 and 3 in s3, which
// rskgcode maps to 99.
constexpr PSOPTION kGapMode[] = {
    {.form = kPsChoice, .slot = 3, .choices = kGapModes},
    {.form = kPsValue, .accepts = kPsTokName, .kind = kPsName, .slot = 4, .maxlen = 32,
     .then = kSet<3, 3>},
    {}};
constexpr PSCHOICE kDurations[] = {
    constant_choice("MACAULAY MAC", 1), constant_choice("MODIFIED MOD", 2),
    constant_choice("NONE", 0), {}};
// ALL is 3, the sum of CF (1) and CUMULATIVE (2), and NONE is 0; renumbering one of them breaks
// that relation.
constexpr PSCHOICE kBucketTypes[] = {
    constant_choice("CF SIMPLE", 1), constant_choice("CUMULATIVE CUM", 2),
    constant_choice("ALL", 3), constant_choice("NONE", 0), {}};
// ANALYSIS alone fills s3, s4 and s5 through kGapMode. EVALDATE ends at s9, the slot count given
// for CASHFLOW in kAnalysisStatements.
constexpr PSOPTION kCashflow[] = {
    first_name(),
    desc(),
    alt("ANALYSIS", kGapMode),
    choice("DURATION", 6, kDurations),
    choice("BUCKETTYPE BTYPE", 7, kBucketTypes),
    alt("EVALDATE", kEvalDateA<8, 9>),
    {}};

// The name is the whole statement; neither DESC= nor EVALDATE= is listed.
constexpr PSOPTION kCurexposure[] = {first_name(), {}};

// DATA goes to s3 and INTERVAL to s4 here, but to s4 and s5 in SIMULATION and POTEXP, so a handler
// cannot share slot numbers for them. CONDITIONAL and MARGINAL do agree, at s14 and s15.
constexpr PSOPTION kDeltanormal[] = {
    first_name(),
    desc(),
    interval("INTERVAL", 4),
    name_value("DATA", 3),
    alt("EVALDATE", kEvalDateB<23, 24, 25, 26>),
    names("CONDITIONAL", 14),
    names("MARGINAL", 15),
    {}};

// ----- NLOPTIONS: the settings of the nonlinear optimiser -----

constexpr PSCHOICE kTechniques[] = {
    constant_choice("NONE NON NO", 1),      constant_choice("TRUREG TR", 2),
    constant_choice("NEWRAP NRA", 3),       constant_choice("NRRIDG NRR", 4),
    constant_choice("OLDRAP ONR", 6),       constant_choice("LEVMAR LM MARQUARDT", 8),
    constant_choice("DBLDOG DD", 9),        constant_choice("QUANEW QN", 10),
    constant_choice("HYQUAN HQN", 12),      constant_choice("CONGRA CG", 13),
    constant_choice("NMSIMP NMS", 14),      constant_choice("NMSIM2 NM2", 15),
    constant_choice("QUADAS QAS", 16),      constant_choice("LICOMP LCP", 20),
    constant_choice("VMCWD", 21),           {}};
// The numbers are codes, not positions: 3 to 5 and 8 to 10 have no word. Keep a word's number when
// reordering or adding entries.
constexpr PSCHOICE kUpdates[] = {
    constant_choice("DBFGS", 1), constant_choice("DDFP", 2), constant_choice("BFGS", 6),
    constant_choice("DFP", 7),   constant_choice("PB", 11),  constant_choice("FR", 12),
    constant_choice("PR", 13),   constant_choice("CD", 14),  {}};

// A second, optional value after the first: positional, to `Slot`.
template <int Slot, std::uint16_t Accepts, int Low>
inline constexpr PSOPTION kSecond[] = {
    {.form = kPsValue, .accepts = Accepts, .kind = kPsNumber, .slot = Slot,
     .bits = static_cast<std::uint16_t>(kPsOptional | (Low < 0 ? 0 : kPsRange)),
     .low = Low < 0 ? 0 : Low, .high = kInf},
    {}};
// "= number" after a flag word.
template <int Slot>
inline constexpr PSOPTION kEqualsNumber[] = {
    {.form = kPsValue, .accepts = kTokNum, .kind = kPsNumber, .slot = Slot, .bits = kPsRange,
     .low = 0, .high = kInf},
    {}};
// The sign itself records nothing. Once it has been read the number must follow, because
// kEqualsNumber is not optional.
template <int Slot>
inline constexpr PSCHOICE kEqualsThen[] = {
    {.words = "=", .action = kPsEnd, .then = kEqualsNumber<Slot>}, {}};
// Makes the sign and its number optional as one unit. DAMPSTEP alone sets flag 1 and leaves s10
// untouched, while DAMPSTEP=2 sets flag 1 and puts 2 in s10.
template <int Slot>
inline constexpr PSOPTION kOptionalEquals[] = {
    {.form = kPsChoice, .bits = kPsOptional, .choices = kEqualsThen<Slot>}, {}};

// A criterion: a number of at least 0 and an optional integer.
constexpr PSOPTION criterion(const char* words, int slot, const PSOPTION* second) {
  // The first number goes to `slot` and the second to the slot named in `second`: ABSFCONV with
  // 0.001 and 3 puts 0.001 in s2 and 3 in s70. Tables made with Low = -1 leave kPsRange off, so
  // their .low of 0 is only a filler; MAXSTEP passes Low = 0 and does have its second integer
  // checked.
  return at_least(words, slot, 0, kTokNum, second);
}

// Used for both MAXITER values, s31 and s77, which may be a missing value as well as a number.
// Neither carries kPsRange, unlike the other limits such as MAXFUNC.
constexpr std::uint16_t kNumOrMissing = kTokNum | kPsTokMissing;

// Flags and value slots are numbered separately: flag 2 is DIAHES while s2 is the ABSFCONV number,
// so equal numbers do not clash. The optional second values sit apart in s70 to s79, and s79 is
// the highest slot written. Unlike the analyses, this statement has no leading name, so s1 holds
// ABSCONV.
constexpr PSOPTION kNloptions[] = {
    choice("OMETHOD OM TECHNIQUE TECH", 41, kTechniques),
    number("VERSION VS", 43, 1, 3, kPsTokInteger),
    choice("UPDATE UPD", 42, kUpdates),
    number("SMETHOD SM LINESEARCH LIS", 40, 1, 8, kPsTokInteger),
    at_least("INSTEP SALPHA RADIUS", 25, 0),
    at_least("LSPRECISION LSP SPRECISION SP", 29, 0),
    criterion("MAXSTEP", 32, kSecond<78, kPsTokInteger, 0>),
    {.words = "DAMPSTEP DS", .form = kPsFlag, .slot = 1, .then = kOptionalEquals<10>},
    at_least("INFSTEP", 23, 0),
    {.words = "MAXITER MAXIT", .form = kPsValue, .accepts = kNumOrMissing, .kind = kPsNumber,
     .slot = 31, .then = kSecond<77, kNumOrMissing, -1>},
    at_least("MAXFUNC MAXFU", 30, 0),
    criterion("ABSFCONV ABSFTOL", 2, kSecond<70, kPsTokInteger, -1>),
    criterion("ABSGCONV ABSGTOL", 3, kSecond<71, kPsTokInteger, -1>),
    criterion("ABSXCONV ABSXTOL", 4, kSecond<72, kPsTokInteger, -1>),
    criterion("GCONV GTOL", 20, kSecond<76, kPsTokInteger, -1>),
    criterion("XCONV XTOL", 45, kSecond<79, kPsTokInteger, -1>),
    criterion("FCONV FTOL", 12, kSecond<74, kPsTokInteger, -1>),
    criterion("FCONV2 FTOL2", 11, kSecond<73, kPsTokInteger, -1>),
    at_least("MAXTIME", 33, 0),
    at_least("FSIZE", 17, 0),
    at_least("XSIZE", 46, 0),
    number("ABSCONV ABSTOL", 1),
    criterion("GCONV2 GTOL2", 19, kSecond<75, kPsTokInteger, -1>),
    at_least("MINITER MINIT", 34, 0, kPsTokInteger),
    at_least("RESTART REST NRESTART NREST", 37, 1),
    {.words = "INHESSIAN INHESS HESLOAD", .form = kPsFlag, .slot = 6,
     .then = kOptionalEquals<24>},
    number("SINGULAR SING", 39, 0, 1),
    number("HESCAL HS", 22, 0, 3, kPsTokInteger),
    at_least("ASINGULAR ASING", 5, 0),
    at_least("MSINGULAR MSING", 35, 0),
    at_least("VSINGULAR VSING", 44, 0),
    flag("DIAHES", 2),
    at_least("LCEPSILON LCEPS LCE", 27, 0),
    number("LCDEACT LCD DEACTOL", 26),
    at_least("LCSINGULAR LCSING LCS LDCTOL", 28, 0),
    at_least("COVFUZZ", 47, 0),
    flag("NOPRINT NOP", 8),
    flag("PALL ALL", 9),
    flag("PSHORT SHORT PSH", 13),
    flag("PSUMMARY SUMMARY PSUM", 14),
    flag("PHISTORY HISTORY PHIS", 10),
    flag("PLONG LONG", 12),
    flag("PHISTPARMS", 17),
    at_least("RANDOM", 36, 1, kPsTokInteger),
    flag("NOMISS", 7),
    name8_value("SOCKET", 48),
    {}};

// ----- OPTIMIZATION -----

constexpr PSOPTION kConstraintValues[] = {
    syntax(kEquals),
    {.form = kPsNumbers, .accepts = kTokNum, .kind = kPsNumber, .slot = 6},
    {}};
// Each measure must be followed by an equals sign and its numbers, since kConstraintValues has no
// optional part. The measure code belongs to s5 and the numbers to s6.
constexpr PSCHOICE kMeasures[] = {
    constant_choice("RETURN", 1, kConstraintValues), constant_choice("STD", 2, kConstraintValues),
    constant_choice("ES", 3, kConstraintValues), constant_choice("ATRISK", 4, kConstraintValues),
    {}};
// The enclosing SUBJECTTO group writes the running count of s6 to s7 after each constraint. One
// number for the first constraint and two for the second give 1 and 3 in s7, which is how the
// numbers are divided among the measures.
constexpr PSOPTION kConstraint[] = {{.form = kPsChoice, .slot = 5, .choices = kMeasures}, {}};
// The words and codes match kMeasures, but no values follow, because an objective is only named.
// Keep the two lists in step.
constexpr PSCHOICE kObjectives[] = {
    constant_choice("RETURN", 1), constant_choice("STD", 2), constant_choice("ES", 3),
    constant_choice("ATRISK", 4), {}};
// RETURN is 2 here but 1 in kObjectives and kMeasures, so a code has a meaning only together with
// its slot.
constexpr PSCHOICE kVarKinds[] = {
    constant_choice("VALUE", 1), constant_choice("RETURN", 2), {}};
// The caller chooses the upper bound: OPTIMIZATION passes kInf, the simulation options 32767. The
// cast is required because a function parameter is not a constant expression, and braces reject a
// narrowing conversion from int.
constexpr PSOPTION horizons(int slot, double high) {
  return {.words = "HORIZON", .form = kPsList, .accepts = kPsTokInteger, .kind = kPsNumber,
          .slot = static_cast<std::int16_t>(slot), .bits = kPsRange, .low = 0, .high = high};
}
// SUBJECTTO alone fills s5, s6 and s7. LINCON and BOUNDS append their texts to s9 and s10.
constexpr PSOPTION kOptimization[] = {
    first_name(),
    desc(),
    name_value("SIMULATION", 3),
    choice("OBJECTIVE OBJ", 4, kObjectives),
    {.words = "SUBJECTTO ST", .form = kPsGroup, .slot = 7, .slot2 = 6, .items = kConstraint},
    horizons(8, kInf),
    text_append("LINCON CON", 9),
    text_append("BOUNDS BDS", 10),
    choice("VARKIND", 11, kVarKinds),
    {}};

// ----- PLCURVE and PLSURFACE -----

// The settings of a curve or of a surface factor: codes to `Codes`, values to `Values`. With
// `Names`, the item starts with the factor's name (a curve: name, then its settings).
template <int Codes, int Values, int Names = 0>
inline constexpr PSOPTION kGridSettings[] = {
    {.words = "MIN", .form = kPsAppend, .accepts = kTokNum, .kind = kPsNumber, .slot = Values,
     .constant = 1, .mark = Codes},
    {.words = "MAX", .form = kPsAppend, .accepts = kTokNum, .kind = kPsNumber, .slot = Values,
     .constant = 2, .mark = Codes},
    {.words = "N", .form = kPsAppend, .accepts = kPsTokInteger, .kind = kPsNumber,
     .slot = Values, .bits = kPsRange, .low = 2, .high = 32000, .constant = 3, .mark = Codes},
    {.words = "VALUE", .form = kPsAppendConst, .slot = Codes, .constant = 4,
     .then = kAdd<Values, 1>},
    {.words = "ABS ABSOLUTE", .form = kPsAppendConst, .slot = Codes, .constant = 4,
     .then = kAdd<Values, 2>},
    {.words = "REL RELATIVE", .form = kPsAppendConst, .slot = Codes, .constant = 4,
     .then = kAdd<Values, 3>},
    {.words = "STD VOLS", .form = kPsAppendConst, .slot = Codes, .constant = 4,
     .then = kAdd<Values, 4>},
    Names ? PSOPTION{.form = kPsAppend, .accepts = kPsTokName, .kind = kPsText, .slot = Names,
                     .maxlen = 32}
          : PSOPTION{},
    {}};

// A surface factor: name ( settings ); the settings in parentheses are one group item.
template <int Names, int Codes, int Values>
inline constexpr PSOPTION kFactor[] = {
    {.form = kPsAppend, .accepts = kPsTokName, .kind = kPsText, .slot = Names, .maxlen = 32},
    {.form = kPsGroup, .items = kGridSettings<Codes, Values>},
    {}};
// An axis: one factor or ( factor ... ); after each factor `Counts` receives the count of
// `Codes`, after the axis `AxisCounts` the count of `Counts`.
template <int AxisCounts, int Counts, int Names, int Codes, int Values>
inline constexpr PSOPTION axis() {
  // Two levels of counts let a reader split the flat lists. If the first factor has MIN, MAX and N
  // and the second only VALUE, the codes are 1 2 3 4, `Counts` holds 3 and 4, and `AxisCounts`
  // receives 2. The count in .then must run after the whole axis, when `Counts` is complete.
  return {.form = kPsGroup, .slot = Counts, .bits = kPsParens | kPsLoose, .slot2 = Codes,
          .items = kFactor<Names, Codes, Values>, .then = kCountOf<AxisCounts, Counts>};
}
// The asterisk between the two axes is pure syntax: it is matched and nothing is recorded.
constexpr PSCHOICE kTimes[] = {{.words = "*", .action = kPsEnd}, {}};

// PLCURVE, PLSURFACE and SCENARIO all pass s15. SIMULATION and POTEXP accept the same two words
// through kind_flags instead, where some names turn into flags.
constexpr PSOPTION kind_names(int slot) {
  return names("KIND DEPENDENT", slot, 0);
}

// One group item is one curve, its name going to s3, its codes to s5 and its values to s6, with
// the running count of s5 in s4. MIN=80 MAX=120 N=5 appends 1 2 3 to s5 and 80 120 5 to s6; REL
// appends code 4 and value 3. In kGridSettings the bare name comes after the worded settings,
// because it would match those words too.
constexpr PSOPTION kPlcurve[] = {
    first_name(),
    desc(),
    kind_names(15),
    alt("EVALDATE", kEvalDateA<16, 17>),
    {.words = "CURVES", .form = kPsGroup, .slot = 4, .slot2 = 5, .items = kGridSettings<5, 6, 3>},
    {}};

// The axes and the asterisk have no option word and are recognised by position, so their order
// here is the order of the statement. The first axis uses s3 and s5 to s8, the second s4 and s9 to
// s12; the two sets must not overlap, or the counts would mix factors of both axes.
constexpr PSOPTION kPlsurface[] = {
    first_name(),
    desc(),
    kind_names(15),
    alt("EVALDATE", kEvalDateA<16, 17>),
    axis<3, 5, 6, 7, 8>(),
    syntax(kTimes),
    axis<4, 9, 10, 11, 12>(),
    {}};

constexpr PSOPTION kPoseq[] = {
    first_name(), desc(), name_value("BENCHNAME", 3), at_least("BENCHTIM", 4, 0), {}};

// ----- SIMULATION and POTEXP -----

constexpr PSCHOICE kKinds[] = {
    {.words = "PL", .action = kPsFlag, .target = 1},
    {.words = "EXPOSURE", .action = kPsFlag, .target = 2},
    {.words = "RETURN", .action = kPsFlag, .target = 3},
    {}};
// KIND= (or OUTVARS=) names what the simulation reports: PL, EXPOSURE, RETURN, and further
// output variables of the instrument types and post-variable outputs.
constexpr PSOPTION kind_flags() {
  // Words found in kKinds set flags 1 to 3, and other names collect in s21. A misspelt PL is
  // therefore not refused here but taken as the name of an output variable.
  return {.words = "KIND DEPENDENT OUTVARS", .form = kPsList, .accepts = kPsTokName, .kind = kPsText,
          .slot = 21, .choices = kKinds};
}
// These are not engine codes: rskgcode maps 0 to 5, 5 to 6, and leaves 1 to 4 as they are. BEST
// and TWISTER both record 0 and cannot be told apart afterwards; an omitted option also gives
// engine code 5.
constexpr PSCHOICE kGenerators[] = {
    constant_choice("BEST", 0),
    constant_choice("FAURE", 1),
    constant_choice("SOBOL", 2),
    constant_choice("LECUYER PSEUDO", 3),
    constant_choice("LECUYERANTI ANTITHETIC", 4),
    constant_choice("TWISTER", 0),
    constant_choice("TWISTERANTI", 5),
    {}};
// The range starts at 3, so a 2 in s17 can only be the constant set by kEmpirical and means that
// no count was written.
constexpr PSOPTION kEmpiricalCount[] = {
    {.form = kPsValue, .accepts = kPsTokInteger, .kind = kPsNumber, .slot = 17, .bits = kPsRange,
     .low = 3, .high = 10000},
    {}};
// The constant must come first, since the count written in the group replaces it: EMPIRICAL leaves
// 2 in s17 and EMPIRICAL(50) leaves 50. In the reverse order the 2 would overwrite the count.
constexpr PSOPTION kEmpirical[] = {
    {.form = kPsConstant, .slot = 17, .constant = 2},
    {.form = kPsGroup, .bits = kPsOptional, .items = kEmpiricalCount},
    {}};
// The model code goes to s16. Only EMPIRICAL touches s17, and the 2 it stores there by default is
// unrelated to its model code 2.
constexpr PSCHOICE kErrorModels[] = {
    constant_choice("ASFIT", 0), constant_choice("NORMAL", 1),
    constant_choice("EMPIRICAL", 2, kEmpirical), {}};
// The value has no option word and is not optional, so it is demanded as soon as this table is
// reached.
template <int Slot, int Low, int High>
inline constexpr PSOPTION kShockValue[] = {
    {.form = kPsValue, .accepts = kTokNum, .kind = kPsNumber, .slot = Slot, .bits = kPsRange,
     .low = Low, .high = High},
    {}};
// Same pattern as kEqualsThen, but with an upper limit on the number as well.
template <int Slot, int Low, int High>
inline constexpr PSCHOICE kShockEquals[] = {
    {.words = "=", .action = kPsEnd, .then = kShockValue<Slot, Low, High>}, {}};
// Lets the shock word stand alone, in which case the slot keeps the constant recorded by the
// choice.
template <int Slot, int Low, int High>
inline constexpr PSOPTION kShockAfter[] = {
    {.form = kPsChoice, .bits = kPsOptional, .choices = kShockEquals<Slot, Low, High>}, {}};
// SHOCKS itself is declared with slot 0, so each word names its own target, s18 or s19, and both
// can be given in one pair of parentheses. WISHART=50 puts 50 in s18; its limits are 2 and 1000,
// those of PARAMETER 0 and 100.
constexpr PSCHOICE kShocks[] = {
    {.words = "WISHART", .action = kPsConstant, .target = 18, .then = kShockAfter<18, 2, 1000>},
    {.words = "PARAMETER PARAMETERS", .action = kPsConstant, .target = 19,
     .then = kShockAfter<19, 0, 100>},
    {}};
constexpr PSCHOICE kMatches[] = {
    constant_choice("NONE", 0), constant_choice("DATE", 1), constant_choice("HORIZON", 2), {}};

// The options that SIMULATION and POTEXP share.
#define RADA_SIMULATION_OPTIONS                                                            \
  first_name(), kind_flags(), desc(), name_value("DATA", 4), interval("INTERVAL", 5),     \
      horizons(6, 32767),                                                                  \
      alt("START STARTDATE STARTTIME STARTDATETIME", kDateOrDateTime<7, 25>),             \
      at_least("NDRAW NDRAWS NREP NREPS", 9, 0), at_least("SEED", 10, 0, kPsTokInteger),  \
      choice("GEN GENERATOR", 11, kGenerators), number("STRESS", 12, 0, 100),             \
      names("CONDITIONAL", 14), names("MARGINAL", 15),                                     \
      choice("ERRORMODEL ERRMOD", 16, kErrorModels),                                       \
      choice("SHOCKS", 0, kShocks, kPsParens), number("LAMBDA", 20, 0, 1),                 \
      choice("MATCH", 22, kMatches), text_append("COVDATA SDATA", 23),                     \
      alt("EVALDATE", kEvalDateB<28, 29, 30, 31>)

// POTEXP writes 1 to the same slot s3 as a constant, which equals MONTECARLO. Renumbering that
// word requires the same change in kPotexp.
constexpr PSCHOICE kSimulationMethods[] = {
    constant_choice("MONTECARLO MONTE", 1), constant_choice("COVARIANCE COV", 2),
    constant_choice("HISTORICAL HIS", 3), constant_choice("SCENARIOS SCENARIO", 4), {}};
// rskgcode turns 1 into 0 and 2 into 1, and an omitted option into 1, the same as BASE. A stored 0
// matches no row and gives -1, so test whether the option was given before passing the value.
constexpr PSCHOICE kAdjustMis[] = {constant_choice("NONE", 1), constant_choice("BASE", 2), {}};

// The shared macro must come first because it begins with the positional name. The options added
// here use s3, s8, s13, s24, s26 and s27, which the macro leaves free; a new shared option must
// avoid them. OVERLAP and NONOVERLAP write 1 and 0 to one slot, as PIVOT and NOPIVOT do.
constexpr PSOPTION kSimulation[] = {
    RADA_SIMULATION_OPTIONS,
    choice("METHOD", 3, kSimulationMethods),
    alt("END ENDDATE ENDTIME ENDDATETIME", kDateOrDateTime<8, 26>),
    constant("OVERLAP", 13, 1),
    constant("NONOVERLAP", 13, 0),
    choice("ADJUSTMIS", 24, kAdjustMis),
    constant("PIVOT", 27, 1),
    constant("NOPIVOT", 27, 0),
    {}};

// POTEXP always runs with EXPOSURE (flag 2) and the model method (s3 := 1).
constexpr PSOPTION kPotexp[] = {
    RADA_SIMULATION_OPTIONS,
    {.form = kPsFlag, .slot = 2},
    {.form = kPsConstant, .slot = 3, .constant = 1},
    {}};

// ----- SCENARIO and SENSITIVITY -----

constexpr PSCHOICE kChangeTypes[] = {
    constant_choice("VALUE", 1), constant_choice("ABS ABSOLUTE", 2),
    constant_choice("REL RELATIVE", 3), constant_choice("STD VOLS", 4), {}};
// The words and numbers equal those of kChangeTypes, but here a code is appended to s6 for each
// change, while TYPE= records a single one in s3.
constexpr PSCHOICE kChangeTypeCodes[] = {
    {.words = "VALUE", .action = kPsAppendConst, .target = 6, .constant = 1},
    {.words = "ABS ABSOLUTE", .action = kPsAppendConst, .target = 6, .constant = 2},
    {.words = "REL RELATIVE", .action = kPsAppendConst, .target = 6, .constant = 3},
    {.words = "STD VOLS", .action = kPsAppendConst, .target = 6, .constant = 4},
    {}};
// When no type word follows, the second alternative still appends an entry to s6. Without it s6
// would fall behind s4 and s5, and later types would be read for the wrong change.
constexpr PSOPTION kChangeType[] = {
    {.form = kPsChoice, .choices = kChangeTypeCodes}, {.form = kPsAppendConst, .slot = 6}, {}};
// A change is name, number, then an optional type, all by position. USD 0.01 REL JPY 5 gives USD
// JPY in s4, 0.01 5 in s5, and in s6 a 3 followed by the entry for a change without a type.
constexpr PSOPTION kChange[] = {
    {.form = kPsAppend, .accepts = kPsTokName, .kind = kPsText, .slot = 4, .maxlen = 32},
    {.form = kPsAppend, .accepts = kTokNum, .kind = kPsNumber, .slot = 5},
    {.form = kPsAlt, .items = kChangeType},
    {}};
// CHANGES needs no count slot, unlike the groups of PLCURVE and OPTIMIZATION: each change adds
// exactly one element to each of s4, s5 and s6, so the same index fits all three.
constexpr PSOPTION kScenario[] = {
    first_name(),
    choice("TYPE", 3, kChangeTypes),
    {.words = "CHANGES", .form = kPsGroup, .items = kChange},
    desc(),
    kind_names(15),
    alt("EVALDATE", kEvalDateA<16, 17>),
    {}};

// HESSIAN, THETA, VEGA and NUMERICDER are flags 1, 2, 3 and 15, not slots. INSTTYPE and INSTID
// have different length limits, 32 and 28.
constexpr PSOPTION kSensitivity[] = {
    first_name(),
    names("VARIABLES VARS", 4),
    flag("HESSIAN", 1),
    flag("THETA", 2),
    flag("VEGA", 3),
    flag("NUMERICDER", 15),
    name_value("INSTTYPE", 6, 32, kPsText),
    name_value("INSTID", 7, 28, kPsText),
    desc(),
    alt("EVALDATE", kEvalDateA<13, 14>),
    {}};

}  // namespace

// The number in each row must cover the highest slot its grammar writes: CASHFLOW reaches s9,
// SIMULATION s31, and NLOPTIONS has 80 for s79. Raise it when an option gets a higher slot. Words
// in one string are synonyms, and the empty row ends the table.
const PSSTATEMENT kAnalysisStatements[] = {
    {"CASHFLOW", 9, kPsOrdinary, kCashflow},
    {"CUREXPOSURE", 2, kPsOrdinary, kCurexposure},
    {"DELTANORMAL", 26, kPsOrdinary, kDeltanormal},
    {"NLOPTIONS", 80, kPsOrdinary, kNloptions},
    {"OPTIMIZATION", 11, kPsOrdinary, kOptimization},
    {"PLCURVE PLCURVES", 17, kPsOrdinary, kPlcurve},
    {"PLSURFACE PLSURFACES", 17, kPsOrdinary, kPlsurface},
    {"POSEQ", 4, kPsOrdinary, kPoseq},
    {"POTEXP", 31, kPsOrdinary, kPotexp},
    {"SCENARIO", 17, kPsOrdinary, kScenario},
    {"SENSITIVITY", 15, kPsOrdinary, kSensitivity},
    {"SIMULATION", 31, kPsOrdinary, kSimulation},
    {}};

}  // namespace qor::rada
