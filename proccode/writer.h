// The writer context SRCCTX that the JWCODE writer driver hands to every statement writer,
// the line output, the quoting of stored texts and the statement writers of the first
// procedure RADA step.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/lists.h"
#include "proccode/jwcode.h"

namespace qor {

struct RSKCON;
struct XLHANDLE;
struct XXFILE;
struct OptionRecord;
struct OptionEntry;

constexpr int kLineRoom = 512;  // the line buffer of the writer

struct SRCCTX {
  char libref[8];
  std::int16_t member_length;
  char member[33];
  XLHANDLE* library;
  XXFILE* file;
  std::string line;  // the line being built
  SLIST* work;       // the working list: every catalog entry read goes into it
  JwText env;
  SLPOOL* pool;
  RSKCON* con;
  bool write_failed;  // a record could not be written: the file is discarded
};

// Writes one record (a text that holds line feeds is written as one record that holds them).
// 0, or 1 after the host's result is logged.
[[nodiscard]] int put_line(SRCCTX* ctx, std::string_view text);
// Writes ctx->line and empties it.
[[nodiscard]] int put_current(SRCCTX* ctx);

// A stored text as the language reads it back unchanged: in double quotes with embedded
// double quotes doubled; a text holding '&' or '%' (resolved as macro references inside
// double quotes) in single quotes with embedded single quotes doubled.
std::string quoted(std::string_view text);
// A number as %g writes it, or with 17 significant digits when %g would not read back as
// the same number.
std::string number_text(double value);
// Blanks up to column (1-based) of a line that holds length characters.
std::string to_column(std::size_t length, int column);
// A text without its trailing blanks.
std::string_view trimmed(std::string_view text);

// Reads entry.type of the environment catalog into list; 0, or 1. The entry's description
// goes to label when given.
[[nodiscard]] int read_entry(SRCCTX* ctx, SLIST* list, const char* entry, const char* type,
                             std::string* label = nullptr);
// The names of the environment catalog's entries of an (8-character) type, in directory order.
std::vector<std::string> entries_of(SRCCTX* ctx, const char* type);
// True when the environment catalog holds an entry of this (8-character) type.
bool holds_entries(SRCCTX* ctx, const char* type);
// A character item of a list by name, trailing blanks removed; false when absent.
bool char_item(const SLIST* list, const char* name, std::string* out);
// A sublist of a list by name; null when absent.
SLIST* sublist(const SLIST* list, const char* name);

// Layout flags of writeOneOption.
constexpr int kOptEquals = 0x1, kOptQuote = 0x2, kOptKeep = 0x4, kOptNoParens = 0x10,
              kOptCutHyphen = 0x20, kOptEachLine = 0x40, kOptColumn13 = 0x80,
              kOptNoReport = 0x100;
// Value kinds of writeOneOption.
constexpr int kKindNumber = 2, kKindText = 3, kKindDate = 5, kKindNumbers = 6, kKindTexts = 7,
              kKindFlag = 9, kKindDesc = 10;
constexpr int kMissingItem = 298;

[[nodiscard]] int envStmt(SRCCTX* ctx, bool dump, int pass, JwText newenv);
[[nodiscard]] int writeOptions(RSKCON* con, SRCCTX* ctx, const OptionRecord* options,
                               const OptionRecord* reference, const OptionEntry* table, int count,
                               const char* prefix, const char* keyword, bool first);
[[nodiscard]] int writeOneOption(RSKCON* con, SRCCTX* ctx, const SLIST* list, const char* item,
                                 const char* keyword, int flags, int kind);
[[nodiscard]] int writeOneCharOption(SRCCTX* ctx, const SLIST* list, const char* item, bool quote);

// The data sets of the LIST statement that the variable writers look at.
struct JwDataSets {
  JwText arrays, variables, categories, refs, types;
};
[[nodiscard]] int variableStmt(RSKCON* con, SRCCTX* ctx, bool dump, const JwDataSets& sets);
[[nodiscard]] int timegridStmt(RSKCON* con, SRCCTX* ctx, bool dump);
[[nodiscard]] int writeRefMap(RSKCON* con, SRCCTX* ctx, const SLIST* var);
[[nodiscard]] int writeCategory(RSKCON* con, SRCCTX* ctx, const SLIST* var);
[[nodiscard]] int writeElement(RSKCON* con, SRCCTX* ctx, const SLIST* var);

// The statement families of the later part of the program. Each returns 0 or a positive
// failure code; a family whose writer is not part of this module writes nothing.
[[nodiscard]] int parameterStmt(RSKCON* con, SRCCTX* ctx, bool dump);
[[nodiscard]] int compileProc(RSKCON* con, SRCCTX* ctx, bool dump, JwText newenv);
[[nodiscard]] int instrumentStmt(RSKCON* con, SRCCTX* ctx, bool dump);
[[nodiscard]] int filterStmt(RSKCON* con, SRCCTX* ctx, bool dump);
[[nodiscard]] int crossclassStmt(RSKCON* con, SRCCTX* ctx, bool dump);
[[nodiscard]] int rftransStmt(RSKCON* con, SRCCTX* ctx, bool dump);
[[nodiscard]] int reportStmt(RSKCON* con, SRCCTX* ctx, bool dump);
[[nodiscard]] int webreportStmt(RSKCON* con, SRCCTX* ctx, bool dump);
[[nodiscard]] int statisticStmt(RSKCON* con, SRCCTX* ctx, bool dump);
[[nodiscard]] int instdataStmt(RSKCON* con, SRCCTX* ctx, bool dump);
[[nodiscard]] int marketdataStmt(RSKCON* con, SRCCTX* ctx, bool dump);
[[nodiscard]] int sourcesStmt(RSKCON* con, SRCCTX* ctx, bool dump);
[[nodiscard]] int readStmt(RSKCON* con, SRCCTX* ctx, bool dump);
[[nodiscard]] int analysisStmt(RSKCON* con, SRCCTX* ctx, bool dump);
[[nodiscard]] int projectStmt(RSKCON* con, SRCCTX* ctx, bool dump);

// ----- What the object-family writers share -----

// A writer of one object of a family: the object list and its NAME. Returns 0 or a positive
// code; with kEndFamily set, the family's remaining objects are not written.
constexpr int kEndFamily = 0x10000;
using ObjectWriter = int (*)(RSKCON* con, SRCCTX* ctx, const SLIST* object,
                             const std::string& name);
// Runs write over every entry of the (8-character) entry type: an entry that cannot be read is
// passed over, one without NAME counts 1; with dump the list is printed to the log first.
[[nodiscard]] int each_entry(RSKCON* con, SRCCTX* ctx, bool dump, const char* type,
                             const char* family, ObjectWriter write);
// A numeric item by name (integer items too); absent when the item is missing or a text.
double number_of(const SLIST* list, const char* name, double absent);
bool has_item(const SLIST* list, const char* name);
// A character item by name, trailing blanks removed; empty when absent (or list is null).
std::string text_or_empty(const SLIST* list, const char* name);
// The character items of a list, trailing blanks removed.
std::vector<std::string> texts_of(const SLIST* list);
// The sublist at a position; null when the item is not a list.
SLIST* sublist_at(const SLIST* list, int position);
// The closing line of every statement: "            ;\n".
[[nodiscard]] int end_statement(SRCCTX* ctx);
// A part that a statement cannot do without is missing: 670/2010 naming it, the statement is
// closed, and the object counts as failed (1).
[[nodiscard]] int missing_part(SRCCTX* ctx, const char* item);
// LABEL= from DESC of PROPERTIES; a text item as an option; any item by kind (a missing item
// counts 1 only when the option writer reported it).
[[nodiscard]] int label_option(RSKCON* con, SRCCTX* ctx, const SLIST* object);
[[nodiscard]] int text_option(RSKCON* con, SRCCTX* ctx, const SLIST* list, const char* item,
                              const char* keyword, int flags);
[[nodiscard]] int option_of(RSKCON* con, SRCCTX* ctx, const SLIST* list, const char* item,
                            const char* keyword, int flags, int kind);
std::string col13();  // the leading blanks of column 13
// A date as the date constant 'ddMONyyyy'd.
std::string date_constant(double value);

// The label lookups: the keyword of the first row of a code table whose label begins with
// text (without regard to case); empty when no row does.
std::string rskpt2g(RSKCON* con, std::string_view text);  // perturbation types (val: VALUE)
std::string rskst2g(RSKCON* con, std::string_view text);  // statistic types
std::string rskdndk(RSKCON* con, std::string_view text);  // data-set formats
std::string rskmd2g(RSKCON* con, std::string_view text);  // market data types (LinTrans: Transform)

// The statement of one object, as the family writers write it (the unit tests call them).
[[nodiscard]] int writeAnalysis(RSKCON* con, SRCCTX* ctx, const SLIST* object,
                                const std::string& name);
[[nodiscard]] int writeCrossclass(RSKCON* con, SRCCTX* ctx, const SLIST* object,
                                  const std::string& name);
[[nodiscard]] int writeFilter(RSKCON* con, SRCCTX* ctx, const SLIST* object,
                              const std::string& name);
[[nodiscard]] int writeRftrans(RSKCON* con, SRCCTX* ctx, const SLIST* object,
                               const std::string& name);
[[nodiscard]] int writeProject(RSKCON* con, SRCCTX* ctx, const SLIST* object,
                               const std::string& name);
[[nodiscard]] int writeReport(RSKCON* con, SRCCTX* ctx, const SLIST* object,
                              const std::string& name);
[[nodiscard]] int writeWebreport(RSKCON* con, SRCCTX* ctx, const SLIST* object,
                                 const std::string& name);
[[nodiscard]] int writeStatistics(RSKCON* con, SRCCTX* ctx, const SLIST* object,
                                  const std::string& name);
[[nodiscard]] int writeInstdata(RSKCON* con, SRCCTX* ctx, const SLIST* object,
                                const std::string& name);
[[nodiscard]] int writeInstrument(RSKCON* con, SRCCTX* ctx, const SLIST* object,
                                  const std::string& name);
[[nodiscard]] int writeMarketdata(RSKCON* con, SRCCTX* ctx, const SLIST* object,
                                  const std::string& name);
[[nodiscard]] int writeParameter(RSKCON* con, SRCCTX* ctx, const SLIST* object,
                                 const std::string& name);
[[nodiscard]] int writeSources(RSKCON* con, SRCCTX* ctx, const SLIST* object,
                               const std::string& name);
[[nodiscard]] int writeRead(RSKCON* con, SRCCTX* ctx, const SLIST* object, const std::string& name);

// The procedure COMPILE steps: a package's subroutines through the host compiler session.
struct CMPSESS;
[[nodiscard]] int compileProcSubs(SRCCTX* ctx, JwText newenv);
[[nodiscard]] int RISKENV_readFunctionMap(SRCCTX* ctx, CMPSESS* session, const SLIST* package);
[[nodiscard]] int writeSubroutine(SRCCTX* ctx, CMPSESS* session, std::string_view entry,
                                  const char* type);
// The length of text without trailing blanks: a value.
int RISKENV_striplen(const char* text, int length);

}  // namespace qor
