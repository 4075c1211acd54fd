// The run options of procedure RADA: written one after the other in SETOPTIONS and inside
// OPTIONS=( ... ) of PROJECT and RUNPROJECT. Each option appends its keyword to s20 and its
// kind to s21 (1 number, 2 integer or choice code, 3 switch, 4 text); numbers and codes go
// to s22, texts to s23, so that the kinds tell how to walk s22 and s23.
#include "engine/option_limits.h"
#include "procrisk/grammar_tables.h"

namespace qor::rada {
namespace {

// Numbers and integers accept the range of the option's code: the one the engine clamps to
// and its option tables show.
constexpr PSOPTION run_number(const char* word, int code) {
  return {.words = word, .form = kPsAppend, .accepts = kTokNum, .kind = kPsNumber, .slot = 22,
          .bits = kPsRange, .low = option_range(code).lower, .high = option_range(code).upper,
          .constant = 1, .mark = 21, .keyslot = 20};
}

constexpr PSOPTION run_integer(const char* word, int code) {
  return {.words = word, .form = kPsAppend, .accepts = kPsTokInteger, .kind = kPsNumber,
          .slot = 22, .bits = kPsRange, .low = option_range(code).lower,
          .high = option_range(code).upper, .constant = 2, .mark = 21, .keyslot = 20};
}

constexpr PSOPTION run_choice(const char* word, const PSCHOICE* choices) {
  return {.words = word, .form = kPsChoice, .slot = 22, .constant = 2, .mark = 21,
          .choices = choices, .keyslot = 20};
}

constexpr PSOPTION run_text(const char* word, std::uint16_t accepts = kPsTokText) {
  return {.words = word, .form = kPsAppend, .accepts = accepts, .kind = kPsText, .slot = 23,
          .constant = 4, .mark = 21, .keyslot = 20};
}

constexpr PSOPTION run_format(const char* word) {
  return run_text(word, kPsTokFormat | kPsTokInteger | kPsTokNumber);
}

constexpr PSCHOICE code(const char* words, double c) {
  return {.words = words, .action = kPsAppendConst, .constant = c};
}

constexpr PSCHOICE kPsdMethods[] = {
    code("OLDSPECTRAL", 1), code("DOWNWEIGHT", 2), code("SPECTRAL", 3), {}};
constexpr PSCHOICE kKernels[] = {
    code("NORMAL", 1), code("TRIANGULAR", 2), code("QUADRATIC", 3), {}};
constexpr PSCHOICE kVarDefs[] = {code("N", 1), code("DF", 2), {}};
constexpr PSCHOICE kCubeStyles[] = {code("NORMAL", 1), code("SIMPLE", 2), {}};
constexpr PSCHOICE kCubes[] = {
    code("NONE", 0), code("PREREPORT", 1), code("POSTREPORT", 2), {}};

}  // namespace

// A switch: the keyword says on or off by itself (kind 3, no value).
#define RADA_SWITCH(word)                                                                \
  {.words = word, .form = kPsAppendConst, .slot = 21, .constant = 3, .keyslot = 20},    \
  {                                                                                      \
    .words = "NO" word, .form = kPsAppendConst, .slot = 21, .constant = 3, .keyslot = 20 \
  }

#define RADA_RUN_OPTIONS                                                                       \
  run_number("ALPHA", 101), run_number("EPSILON", 102), run_number("HLWBND", 103),             \
      run_number("VAROPTDROP", 114), run_number("BANDWIDTH", 104),                             \
      run_integer("NDENSITY", 105), run_integer("PCTLDEF", 108), run_integer("NBOOT", 110),    \
      run_integer("PRGSNOTE", 326), run_integer("EVTCUTOFF", 111),                             \
      run_integer("MAXTHREADS", 350),                                                          \
      run_choice("PSDMETHOD", kPsdMethods), run_choice("KERNEL", kKernels),                    \
      run_choice("VARDEF", kVarDefs), run_choice("HCUBSTYLE", kCubeStyles),                    \
      run_choice("CUBE", kCubes), run_text("CUBE_PATH"), run_text("CUBE_NAME"),                \
      run_text("CUBE_DATALIB"), run_text("CUBE_METALIB"), run_text("CUBE_METAREF"),            \
      run_text("OLAP_SCHEMA"), run_text("OLAP_HOST"), run_text("AUTH_DOMAIN"),                 \
      run_text("IM_FOLDER"), run_text("FORMATS"), run_text("ARCHIVE"), run_format("FMTVALUE"), \
      run_format("FMTNUMERIC"), run_format("FMTPERCENT"), run_format("FMTDATE"),               \
      run_format("FMTDATETIME"), run_format("FMTTIME"), run_format("FMTCFNOTE"),               \
      RADA_SWITCH("SIMADJUST"), RADA_SWITCH("BRUTEVAROPT"), RADA_SWITCH("OPTIMIZE"),           \
      RADA_SWITCH("OUTALL"), RADA_SWITCH("HCUBS"), RADA_SWITCH("INSTVALS"),                    \
      RADA_SWITCH("OUTERROR"), RADA_SWITCH("MKTRATES"), RADA_SWITCH("COMBINED"),               \
      RADA_SWITCH("SIMSTATS"), RADA_SWITCH("EVTSTATS"), RADA_SWITCH("SIMDENS"),                \
      RADA_SWITCH("SIMRFIM"), RADA_SWITCH("SIMRFSTATS"), RADA_SWITCH("SIMSTATES"),             \
      RADA_SWITCH("SIMVALUES"), RADA_SWITCH("OPTSUMMARY"), RADA_SWITCH("OPTVALUES"),           \
      RADA_SWITCH("ALLSTATES"), RADA_SWITCH("ALLCASHFLOW"), RADA_SWITCH("COMPDURATION"),       \
      RADA_SWITCH("MITIGATION"), RADA_SWITCH("ALLSCORE"), RADA_SWITCH("ALLPRICE"),             \
      RADA_SWITCH("SHOCKS"), RADA_SWITCH("MODCOV"), RADA_SWITCH("DETAILED"),                   \
      RADA_SWITCH("POSNEG"), RADA_SWITCH("SENSTRANS"), RADA_SWITCH("VALUESTATS"),              \
      RADA_SWITCH("INSTARRAYS"), RADA_SWITCH("STATES"), RADA_SWITCH("AGS"),                    \
      RADA_SWITCH("FIXED"), RADA_SWITCH("CHOLESKY"), RADA_SWITCH("RUNSUMMARY")

const PSOPTION kRunOptions[] = {RADA_RUN_OPTIONS, {}};

// SETOPTIONS also sets the system switches.
const PSOPTION kSetOptions[] = {
    RADA_RUN_OPTIONS,          RADA_SWITCH("KEEPLIB"), RADA_SWITCH("AUTOSAVE"),
    RADA_SWITCH("AUTORES"),    RADA_SWITCH("SEARCH"),  RADA_SWITCH("ENVCOPY"),
    RADA_SWITCH("BACKSAVE"),   RADA_SWITCH("PRECISE"), {}};

}  // namespace qor::rada
