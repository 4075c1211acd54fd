// Building blocks of the RADA statement tables: one constexpr helper per recurring option
// shape (the object's name, DESC=, name lists, ranges, dates), and the tables that one file
// defines and another uses.
#pragma once
#include <limits>

#include "host/procparse.h"

namespace qor::rada {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::uint16_t kTokNum = kPsTokInteger | kPsTokNumber;
constexpr std::uint16_t kTokNames = kPsTokName;

// ----- positional values -----

// The object's name, first after the statement keyword: a name of at most 32 characters.
constexpr PSOPTION first_name(unsigned char kind = kPsName) {
  return {.form = kPsValue, .accepts = kPsTokName, .kind = kind, .slot = 1, .maxlen = 32};
}

// ----- keyword options -----

constexpr PSOPTION flag(const char* words, int k) {
  return {.words = words, .form = kPsFlag, .slot = static_cast<std::int16_t>(k)};
}

constexpr PSOPTION constant(const char* words, int slot, double c) {
  return {.words = words, .form = kPsConstant, .slot = static_cast<std::int16_t>(slot),
          .constant = c};
}

// DESC or LABEL = quoted text of at most 40 characters into s2.
constexpr PSOPTION desc(int slot = 2) {
  return {.words = "DESC LABEL", .form = kPsValue, .accepts = kPsTokQuoted, .kind = kPsName,
          .slot = static_cast<std::int16_t>(slot), .maxlen = 40};
}

// WORD = name: a name with its length (kPsName), an 8-character name or a text.
constexpr PSOPTION name_value(const char* words, int slot, int maxlen = 32,
                              unsigned char kind = kPsName, std::uint16_t accepts = kTokNames) {
  return {.words = words, .form = kPsValue, .accepts = accepts, .kind = kind,
          .slot = static_cast<std::int16_t>(slot), .maxlen = static_cast<std::int16_t>(maxlen)};
}

constexpr PSOPTION name8_value(const char* words, int slot) {
  return name_value(words, slot, 8, kPsName8);
}

// WORD = text (a name, a two-level name or a quoted text), stored or appended as text.
constexpr PSOPTION text_value(const char* words, int slot, int maxlen = 0) {
  return {.words = words, .form = kPsValue, .accepts = kPsTokText, .kind = kPsText,
          .slot = static_cast<std::int16_t>(slot), .maxlen = static_cast<std::int16_t>(maxlen)};
}

constexpr PSOPTION text_append(const char* words, int slot, int maxlen = 0) {
  return {.words = words, .form = kPsAppend, .accepts = kPsTokText, .kind = kPsText,
          .slot = static_cast<std::int16_t>(slot), .maxlen = static_cast<std::int16_t>(maxlen)};
}

// WORD = name, or ( name ... ): every name appended to the slot's texts.
constexpr PSOPTION names(const char* words, int slot, int maxlen = 32,
                         std::uint16_t accepts = kTokNames, std::uint16_t bits = 0) {
  return {.words = words, .form = kPsList, .accepts = accepts, .kind = kPsText,
          .slot = static_cast<std::int16_t>(slot), .maxlen = static_cast<std::int16_t>(maxlen),
          .bits = bits};
}

// WORD = name, or ( names and numbered ranges ... ): recorded by the name-list action.
constexpr PSOPTION name_list(const char* words, int slot) {
  return {.words = words, .form = kPsCustom, .accepts = kPsTokName, .kind = kPsText,
          .slot = static_cast<std::int16_t>(slot), .maxlen = 32, .constant = kPsCustomNames};
}

// WORD = number (kTokNum by default), optionally within [low, high].
constexpr PSOPTION number(const char* words, int slot, double low = 0, double high = 0,
                          std::uint16_t accepts = kTokNum) {
  return {.words = words, .form = kPsValue, .accepts = accepts, .kind = kPsNumber,
          .slot = static_cast<std::int16_t>(slot),
          .bits = static_cast<std::uint16_t>(low == 0 && high == 0 ? 0 : kPsRange), .low = low,
          .high = high};
}

// WORD = number of at least `low`, and the positional `then` after it.
constexpr PSOPTION at_least(const char* words, int slot, double low,
                            std::uint16_t accepts = kTokNum, const PSOPTION* then = nullptr) {
  return {.words = words, .form = kPsValue, .accepts = accepts, .kind = kPsNumber,
          .slot = static_cast<std::int16_t>(slot), .bits = kPsRange, .low = low, .high = kInf,
          .then = then};
}

constexpr PSOPTION date_value(const char* words, int slot) {
  return number(words, slot, 0, 0, kPsTokDate);
}

// WORD = interval: a name, a format or an integer, kept as written.
constexpr PSOPTION interval(const char* words, int slot) {
  return {.words = words, .form = kPsValue, .accepts = kPsTokInterval, .kind = kPsText,
          .slot = static_cast<std::int16_t>(slot)};
}

// WORD = one of the choices.
constexpr PSOPTION choice(const char* words, int slot, const PSCHOICE* choices,
                          std::uint16_t bits = 0) {
  return {.words = words, .form = kPsChoice, .kind = kPsText,
          .slot = static_cast<std::int16_t>(slot), .bits = bits, .choices = choices};
}

// A choice that stores its number as the slot's constant.
constexpr PSCHOICE constant_choice(const char* words, double c, const PSOPTION* then = nullptr) {
  return {.words = words, .action = kPsConstant, .constant = c, .then = then};
}

// ----- actions (positional entries that read nothing) -----

template <int Slot, int C>
inline constexpr PSOPTION kSet[] = {{.form = kPsConstant, .slot = Slot, .constant = C}, {}};
template <int Slot, int C>
inline constexpr PSOPTION kAdd[] = {{.form = kPsAppendConst, .slot = Slot, .constant = C}, {}};
template <int Slot, int Counted>
inline constexpr PSOPTION kCountOf[] = {{.form = kPsCount, .slot = Slot, .slot2 = Counted}, {}};

// ----- shared tables -----

template <int Mode, int C>
inline constexpr PSCHOICE kBaseDate[] = {
    {.words = "BASEDATE", .action = kPsConstant, .target = Mode, .constant = C}, {}};

// EVALDATE = date (to `Date`, `Mode` := 0) | BASEDATE (`Mode` := 1).
template <int Mode, int Date>
inline constexpr PSOPTION kEvalDateA[] = {
    {.form = kPsValue, .accepts = kPsTokDate, .kind = kPsNumber, .slot = Date,
     .then = kSet<Mode, 0>},
    {.form = kPsChoice, .choices = kBaseDate<Mode, 1>},
    {}};

inline constexpr PSCHOICE kBaseDateWord[] = {{.words = "BASEDATE", .action = kPsEnd}, {}};
inline constexpr PSCHOICE kPlus[] = {{.words = "+", .action = kPsEnd}, {}};

// ( BASEDATE [+] days ), days from -100 to 100 into `Offset`.
template <int Offset>
inline constexpr PSOPTION kBaseDateOffset[] = {
    {.form = kPsChoice, .choices = kBaseDateWord},
    {.form = kPsChoice, .bits = kPsOptional, .choices = kPlus},
    {.form = kPsValue, .accepts = kTokNum, .kind = kPsNumber, .slot = Offset, .bits = kPsRange,
     .low = -100, .high = 100},
    {}};

// EVALDATE = date (to `Date`) or datetime (to `DateTime`), `Mode` := 0 | BASEDATE, `Mode` :=
// 1 | ( BASEDATE [+] days ), `Mode` := 2.
template <int Mode, int Date, int DateTime, int Offset>
inline constexpr PSOPTION kEvalDateB[] = {
    {.form = kPsValue, .accepts = kPsTokDate, .kind = kPsNumber, .slot = Date,
     .then = kSet<Mode, 0>},
    {.form = kPsValue, .accepts = kPsTokDateTime, .kind = kPsNumber, .slot = DateTime,
     .then = kSet<Mode, 0>},
    {.form = kPsChoice, .choices = kBaseDate<Mode, 1>},
    {.form = kPsGroup, .items = kBaseDateOffset<Offset>, .then = kSet<Mode, 2>},
    {}};

// A date (to `Date`) or a datetime (to `DateTime`).
template <int Date, int DateTime>
inline constexpr PSOPTION kDateOrDateTime[] = {
    {.form = kPsValue, .accepts = kPsTokDate, .kind = kPsNumber, .slot = Date},
    {.form = kPsValue, .accepts = kPsTokDateTime, .kind = kPsNumber, .slot = DateTime},
    {}};

constexpr PSOPTION alt(const char* words, const PSOPTION* alternatives) {
  return {.words = words, .form = kPsAlt, .items = alternatives};
}

// "=" (or another word) that is only syntax.
inline constexpr PSCHOICE kEquals[] = {{.words = "=", .action = kPsEnd}, {}};
constexpr PSOPTION syntax(const PSCHOICE* word, std::uint16_t bits = 0) {
  return {.form = kPsChoice, .bits = bits, .choices = word};
}

// Units of a time step, appended to `Slot` (0 when none is written).
template <int Slot>
inline constexpr PSCHOICE kUnits[] = {
    {.words = "D DAY DAYS", .action = kPsAppendConst, .target = Slot, .constant = 1},
    {.words = "W WEEK WEEKS", .action = kPsAppendConst, .target = Slot, .constant = 2},
    {.words = "M MONTH MONTHS", .action = kPsAppendConst, .target = Slot, .constant = 3},
    {.words = "Y YEAR YEARS", .action = kPsAppendConst, .target = Slot, .constant = 4},
    {.words = "H HOUR HOURS", .action = kPsAppendConst, .target = Slot, .constant = 5},
    {}};
template <int Slot>
inline constexpr PSOPTION kUnitOrNone[] = {
    {.form = kPsChoice, .choices = kUnits<Slot>}, {.form = kPsAppendConst, .slot = Slot}, {}};

// ----- tables of one file used by another -----

// The run options (SETOPTIONS, and OPTIONS= of PROJECT and RUNPROJECT): keyword to s20,
// kind to s21, numbers and choice codes to s22, texts to s23.
extern const PSOPTION kRunOptions[];
extern const PSOPTION kSetOptions[];

extern const PSSTATEMENT kEnvironmentStatements[];  // PROC RADA, environment and utilities
extern const PSSTATEMENT kDeclareStatements[];      // DECLARE and ARRAY
extern const PSSTATEMENT kObjectStatements[];       // model objects and data
extern const PSSTATEMENT kAnalysisStatements[];     // analyses
extern const PSSTATEMENT kProjectStatements[];      // projects, runs and reports

}  // namespace qor::rada
