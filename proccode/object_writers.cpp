// The statements of the model objects and projects in the written program: CROSSCLASS,
// FILTER, RFTRANS, PROJECT, REPORT (batch and web reports), STATISTICS, INSTDATA, INSTRUMENT,
// MARKETDATA, PARAMETER, SOURCES and READ, one a saved object, each in the form procedure
// RADA reads back into the same object.
#include <algorithm>
#include <cstring>
#include <strings.h>

#include "engine/code_tables.h"
#include "engine/options.h"
#include "engine/rskcon.h"
#include "envstore/option_lists.h"
#include "host/log.h"
#include "host/missing.h"
#include "proccode/writer.h"

namespace qor {
namespace {


// "%*t           " at column 13 and the pieces of one mapping line: column = variable.
std::string mapping_line(const SLIST* v) {
  std::string column = text_or_empty(v, "VARNAME"), variable = text_or_empty(v, "NAME");
  std::string line = col13() + "           " + column;
  // Without a NAME the column is written alone: VARNAME PX with NAME Price gives "PX = Price", and
  // VARNAME PX with no NAME gives just "PX".
  if (!variable.empty()) line += " = " + variable;
  return line;
}

// VARIABLES = ( column = variable ... ) of instrument and market data.
int mapping_block(SRCCTX* ctx, const SLIST* object, int* rc) {
  SLIST* vars = sublist(object, "VARIABLES");
  // An absent or empty list writes nothing and counts as success, so no empty parentheses reach
  // the program. Two results leave this function: the return value is the highest put_line status,
  // while *rc is raised to 1 for an element that is not itself a list.
  if (!vars || slnitm(vars) == 0) return 0;
  int w = put_line(ctx, col13() + "VARIABLES = (");
  for (int i = 1; i <= slnitm(vars); ++i) {
    SLIST* v = sublist_at(vars, i);
    if (!v) {
      *rc = std::max(*rc, 1);
      // The damaged element is passed over and the loop goes on, so the mappings after it are
      // still written even though the caller's status is now nonzero.
      continue;
    }
    w = std::max(w, put_line(ctx, mapping_line(v)));
  }
  return std::max(w, put_line(ctx, col13() + "           )\n"));
}

// The head of an instrument or market data statement: the statement line, LABEL=, FILE= and
// the format or type keyword.
int source_head(RSKCON* con, SRCCTX* ctx, const SLIST* object, const std::string& head,
                const char* keyword, const std::string& word) {
  // The caller passes head with the object name already in it, and word already translated, as
  // writeInstdata does with rskdndk and writeMarketdata with rskmd2g. The statement is left open
  // here: both callers add their own options and then call end_statement.
  int rc = put_line(ctx, head);
  rc = std::max(rc, label_option(con, ctx, object));
  rc = std::max(rc, text_option(con, ctx, object, "MEMNAME", "FILE", kOptEquals | kOptQuote));
  return std::max(rc, put_line(ctx, col13() + keyword + " = " + word + " "));
}

}  // namespace

// ----- CROSSCLASS, FILTER, RFTRANS -----

int writeCrossclass(RSKCON* con, SRCCTX* ctx, const SLIST* object, const std::string& name) {
  // The object writers share one pattern: rc keeps the highest status met so far, and a failed
  // line does not stop the lines after it. Use std::max for a new step too, since a plain
  // assignment would lose an earlier failure.
  int rc = put_line(ctx, "    CROSSCLASS " + name);
  rc = std::max(rc, label_option(con, ctx, object));
  SLIST* hierarchies = sublist(object, "HIERARCHIES");
  // A missing HIERARCHIES list ends the writer at once with at least missing_part's code. A list
  // that is present but empty passes, and the statement then has no parentheses.
  if (!hierarchies) return std::max(rc, missing_part(ctx, "HIERARCHIES"));
  for (int h = 1; h <= slnitm(hierarchies); ++h) {
    SLIST* hierarchy = sublist_at(hierarchies, h);
    if (!hierarchy) {
      rc = std::max(rc, 1);
      continue;
    }
    // Hierarchies are separated by a comma line.
    if (h > 1) rc = std::max(rc, put_line(ctx, std::string(23, ' ') + ","));
    // Each hierarchy gets its own pair of parentheses with one variable a line. Two hierarchies,
    // one of A and a crossed B and one of C, come out as "(", "A", "* B", ")", ",", "(", "C", ")".
    rc = std::max(rc, put_line(ctx, std::string(23, ' ') + "("));
    for (int i = 1; i <= slnitm(hierarchy); ++i) {
      SLIST* var = sublist_at(hierarchy, i);
      if (!var) {
        rc = std::max(rc, 1);
        continue;
      }
      // The star marks a variable whose CROSS is set. An absent CROSS falls back to 0, and a
      // stored missing value is tested on its own because it also compares unequal to 0; neither
      // gets a star.
      double cross = number_of(var, "CROSS", 0);
      std::string mark = !is_missing(cross) && cross != 0 ? "* " : "";
      rc = std::max(rc, put_line(ctx, col13() + " " + mark + text_or_empty(var, "NAME")));
    }
    rc = std::max(rc, put_line(ctx, std::string(22, ' ') + ")"));
  }
  return std::max(rc, end_statement(ctx));
}

int writeFilter(RSKCON* con, SRCCTX* ctx, const SLIST* object, const std::string& name) {
  int rc = put_line(ctx, "    FILTER " + name);
  rc = std::max(rc, label_option(con, ctx, object));
  // The pieces of the WHERE text, each a quoted text after the keyword.
  std::vector<std::string> pieces = texts_of(sublist(object, "FILTERS"));
  // A filter with no text pieces is written without the WHERE keyword and still succeeds, unlike a
  // cross-classification without its hierarchies.
  if (!pieces.empty()) {
    rc = std::max(rc, put_line(ctx, col13() + "WHERE"));
    // The pieces stay separate quoted texts in their stored order. They are not joined, so the
    // order of FILTERS decides how the condition reads.
    for (const std::string& p : pieces) rc = std::max(rc, put_line(ctx, col13() + "  " + quoted(p)));
  }
  return std::max(rc, end_statement(ctx));
}

int writeRftrans(RSKCON* con, SRCCTX* ctx, const SLIST* object, const std::string& name) {
  int rc = put_line(ctx, "    RFTRANS " + name);
  rc = std::max(rc, label_option(con, ctx, object));
  // The keyword is empty and kOptNoParens is set, so the names in PRS follow the statement line
  // bare, with neither a keyword, an equals sign nor parentheses.
  rc = std::max(rc, option_of(con, ctx, object, "PRS", "", kOptNoParens, kKindTexts));
  return std::max(rc, end_statement(ctx));
}

// ----- PROJECT -----

namespace {

int bucket_block(SRCCTX* ctx, const SLIST* p) {
  std::string bucket = text_or_empty(p, "CFBUCKET");
  // CFBUCKET governs the whole block: without it CFBUCKETBY, CFDIST and CFMAX are not written
  // either, even when the project holds values for them.
  if (bucket.empty()) return 0;
  int type = static_cast<int>(number_of(p, "CFBUCKETTYPE", 0));
  double start = number_of(p, "CFBUCKETSTART", missing_value());
  std::string line = col13() + "CFBUCKET = " + bucket + "(";
  // Type 1 wins over a stored start date and gives REL. Type 2, or another type with a start that
  // is not missing, gives the date constant. What remains is ABS: type 0 with no CFBUCKETSTART
  // ends in "( ABS )".
  if (type == 1) line += " REL )";
  else if (type == 2 || !is_missing(start)) line += date_constant(start) + " )";
  else line += " ABS )";
  int rc = put_line(ctx, line);
  // The value is cut to an integer before the test, so 0.5 counts as 0 and gives MATURITY, as an
  // absent or missing value does. The line is written in both cases, never left out.
  double by = number_of(p, "CFBUCKETBY", 0);
  rc = std::max(rc, put_line(ctx, col13() + "CFBUCKETBY = " +
                                      (!is_missing(by) && static_cast<int>(by) != 0
                                           ? "REPRICING" : "MATURITY")));
  // Absent and missing differ here. With no CFDIST item the value is 1 and gives FORWARD, while an
  // item that holds a missing value gives PRORATE. A stored 0 gives BACKWARD, and another number
  // such as 0.25 is written inside RATIO( ).
  double dist = has_item(p, "CFDIST") ? number_of(p, "CFDIST", missing_value()) : 1;
  std::string d = is_missing(dist) ? "PRORATE"
                  : dist == 0      ? "BACKWARD"
                  : dist == 1      ? "FORWARD"
                                   : "RATIO( " + number_text(dist) + " )";
  rc = std::max(rc, put_line(ctx, col13() + "CFDIST = " + d));
  // Only a missing or absent size drops CFMAX; a stored 0 is written, since it is not missing.
  double max = number_of(p, "CFMAXSIZE", missing_value());
  if (!is_missing(max)) rc = std::max(rc, put_line(ctx, col13() + "CFMAX = " + number_text(max)));
  return rc;
}

}  // namespace

int writeProject(RSKCON* con, SRCCTX* ctx, const SLIST* p, const std::string& name) {
  int rc = put_line(ctx, "    PROJECT " + name);
  rc = std::max(rc, label_option(con, ctx, p));
  // Item names and statement keywords often differ in a project: TRANSFILE is written as PORTFOLIO
  // here and NUMERAIRE as CURRENCY below. The first text names the stored item, the second the
  // word that goes into the program.
  rc = std::max(rc, text_option(con, ctx, p, "TRANSFILE", "PORTFOLIO", kOptEquals));
  // Each pair is a stored list and its keyword, so PRSLIST comes out as RFTRANS = and PVMLIST as
  // POSTVARMETHODS =. The array order is also the order of the lines in the written statement.
  const std::pair<const char*, const char*> lists[] = {
      {"INPUTDATA", "DATA"},         {"FILTERS", "FILTER"},
      {"PRSLIST", "RFTRANS"},        {"ANALYSIS", "ANALYSIS"},
      {"PRMLIST", "PROJECTMETHODS"}, {"PVMLIST", "POSTVARMETHODS"},
      {"PPMLIST", "POSTPRICEMETHODS"}};
  for (auto [item, keyword] : lists)
    rc = std::max(rc, option_of(con, ctx, p, item, keyword, kOptEquals, kKindTexts));
  rc = std::max(rc, bucket_block(ctx, p));
  rc = std::max(rc, text_option(con, ctx, p, "STATISTICS", "STATISTICS", kOptEquals));
  rc = std::max(rc, text_option(con, ctx, p, "OUT", "OUT", kOptEquals));
  rc = std::max(rc, text_option(con, ctx, p, "OUTPATH", "OUTPATH", kOptEquals | kOptQuote));
  rc = std::max(rc, text_option(con, ctx, p, "OUTLIB", "OUTLIB", kOptEquals));
  rc = std::max(rc, text_option(con, ctx, p, "NUMERAIRE", "CURRENCY", kOptEquals));
  rc = std::max(rc, text_option(con, ctx, p, "CROSSCLASS", "CROSSCLASS", kOptEquals));
  // A switch of this kind is written as its bare keyword. The missing test is needed beside the
  // zero test because a missing value is unequal to 0 and would otherwise turn the option on.
  if (number_of(p, "ALTYPE", 0) != 0 && !is_missing(number_of(p, "ALTYPE", 0)))
    rc = std::max(rc, put_line(ctx, col13() + "ALTYPE"));
  rc = std::max(rc, option_of(con, ctx, p, "MODELS", "MODELS", kOptEquals, kKindTexts));
  rc = std::max(rc, option_of(con, ctx, p, "REPORTS", "REPORTS", kOptEquals, kKindTexts));
  // Both a missing value and 0 mean that no run date is set, so a date whose numeric value is 0 is
  // not written.
  double rundate = number_of(p, "DFLTDATE", missing_value());
  if (!is_missing(rundate) && rundate != 0)
    rc = std::max(rc, put_line(ctx, col13() + "RUNDATE = " + date_constant(rundate)));
  double netset = number_of(p, "NETSET", 0);
  // NETTYPE matters only when NETSET is on. NETSET 1 with NETTYPE 0 gives NETSET, NETSET 1 with
  // NETTYPE 1 gives NETSET(COMPLETE), and NETSET 0 writes nothing whatever NETTYPE holds.
  if (!is_missing(netset) && static_cast<int>(netset) != 0) {
    double type = number_of(p, "NETTYPE", 0);
    rc = std::max(rc, put_line(ctx, col13() + (!is_missing(type) && static_cast<int>(type) != 0
                                                   ? "NETSET(COMPLETE)" : "NETSET")));
  }
  // The project's options as they differ from the options the program sets before.
  SLIST* options = sublist(p, "OPTIONS");
  // The OPTIONS list must exist, but it may be empty: an empty list skips the comparison below and
  // the statement simply ends.
  if (!options) return std::max(rc, missing_part(ctx, "OPTIONS"));
  if (slnitm(options) > 0) {
    RSKOPT* o = con->options;
    // Two private copies of the engine's record 0 are compared later, so the engine's own options
    // stay unchanged. The reference stands for the state before this project, and scratch for the
    // same state with the project's options on top.
    OptionRecord scratch = o->records[0], reference = o->records[0];
    rebind_option_names(&scratch);
    rebind_option_names(&reference);
    // A stored list that lacks one of the three groups is a damaged definition: the project's
    // options would be written in part, so the project fails as one without OPTIONS does. An
    // option the setter refuses (reported) keeps its default and is not written; the others
    // are, and the project fails.
    int applied = kOptionSet;
    // The options in ctx->work go into both copies so that they cancel out. If work sets an option
    // to 5 and the project also says 5, nothing is written; if the project says 7, only the 7 is.
    // Setting them in one copy alone would make them look like the project's own.
    if (ctx->work && slnitm(ctx->work) > 0)
      applied = std::max(rssopts(con, ctx->work, &scratch), rssopts(con, ctx->work, &reference));
    // Only scratch receives the project's options, and only when the step before found its groups.
    // std::max keeps the higher of two codes, so the test for kOptionGroupMissing relies on that
    // code not being outranked by another.
    if (applied != kOptionGroupMissing)
      applied = std::max(applied, rssopts(con, options, &scratch));
    if (applied == kOptionGroupMissing) return std::max(rc, missing_part(ctx, "OPTIONS"));
    if (applied != kOptionSet) rc = std::max(rc, 1);
    // The analysis and output options live in separate tables, so they are compared and written in
    // two passes. The last argument of writeOptions is false, which is why the keyword argument
    // can be null.
    const CodeTable<OptionEntry>* tables[] = {&con->codes.analysis_options,
                                              &con->codes.output_options};
    for (const CodeTable<OptionEntry>* t : tables)
      if (writeOptions(con, ctx, &scratch, &reference, t->entries, t->accepted,
                       "            OPTIONS = ", nullptr, false) != 0) {
        (void)end_statement(ctx);  // a failed write is kept in the writer (write_failed)
        // The statement has been ended just above, so the writer leaves here without reaching the
        // end_statement below, which would end it twice.
        return 1;
      }
  }
  return std::max(rc, end_statement(ctx));
}

// ----- REPORT, STATISTICS, INSTDATA, INSTRUMENT -----

int writeReport(RSKCON* con, SRCCTX* ctx, const SLIST* object, const std::string& name) {
  int rc = put_line(ctx, "    REPORT " + name + " ");
  rc = std::max(rc, label_option(con, ctx, object));
  // FILENAME, TYPE and SAMPOUT are three separate items here. A web report stores its SAMPOUT text
  // under TYPE instead, so the two report writers cannot share these lines.
  rc = std::max(rc, text_option(con, ctx, object, "FILENAME", "FILE", kOptEquals | kOptQuote));
  rc = std::max(rc, text_option(con, ctx, object, "TYPE", "TYPE", kOptEquals | kOptQuote));
  rc = std::max(rc, text_option(con, ctx, object, "SAMPOUT", "SAMPOUT", kOptEquals | kOptQuote));
  return std::max(rc, end_statement(ctx));
}

int writeWebreport(RSKCON* con, SRCCTX* ctx, const SLIST* object, const std::string& name) {
  int rc = put_line(ctx, "    REPORT " + name + " ");
  // A web report keeps its label as DESC of its own list.
  std::string desc;
  // DESC wins when it holds text. An absent or empty DESC falls back to the ordinary label, so at
  // most one of the two sources is used.
  if (char_item(object, "DESC", &desc) && !desc.empty())
    rc = std::max(rc, put_line(ctx, col13() + "LABEL = " + quoted(desc)));
  else
    rc = std::max(rc, label_option(con, ctx, object));
  // A web report keeps the SAMPOUT= of its statement as its TYPE.
  rc = std::max(rc, text_option(con, ctx, object, "TYPE", "SAMPOUT", kOptEquals | kOptQuote));
  for (const char* item : {"WEBHOST", "CODEBASE"})
    rc = std::max(rc, text_option(con, ctx, object, item, item, kOptEquals | kOptQuote));
  // An absent KIND fails the report, but a KIND that is present with a missing value or one
  // outside 0 to 2 only leaves the line out.
  if (!has_item(object, "KIND")) return std::max(rc, missing_part(ctx, "KIND"));
  double kind = number_of(object, "KIND", missing_value());
  const char* words[] = {"SIM", "PLC", "PLS"};
  // The range test guards the index into words: 0 gives SIM, 1 PLC and 2 PLS. A new kind needs
  // both a new word and a higher bound.
  if (!is_missing(kind) && kind >= 0 && kind <= 2)
    rc = std::max(rc, put_line(ctx, col13() + "KIND = " + words[static_cast<int>(kind)]));
  if (number_of(object, "BOOKMARK", 0) != 0 && !is_missing(number_of(object, "BOOKMARK", 0)))
    rc = std::max(rc, put_line(ctx, col13() + "BOOKMARK"));
  rc = std::max(rc, option_of(con, ctx, object, "ADDRLIST", "ADDRESSEES", kOptEquals | kOptQuote,
                              kKindTexts));
  return std::max(rc, end_statement(ctx));
}

int writeStatistics(RSKCON* con, SRCCTX* ctx, const SLIST* object, const std::string& name) {
  int rc = put_line(ctx, "    STATISTICS " + name + " ");
  rc = std::max(rc, label_option(con, ctx, object));
  SLIST* stats = sublist(object, "STATISTICS");
  if (!stats) return std::max(rc, missing_part(ctx, "STATISTICS"));
  // The lines are collected first because a comma follows all but the last, and which element is
  // the last usable one is known only after the damaged ones have been dropped.
  std::vector<std::string> lines;
  for (int i = 1; i <= slnitm(stats); ++i) {
    SLIST* s = sublist_at(stats, i);
    if (!s) {
      rc = std::max(rc, 1);
      continue;
    }
    // STATNAME is turned into the program's word by rskst2g, followed by the NAME the statistic
    // applies to. The " = OUTNAME" part appears only when an output name is stored.
    std::string line = col13() + " " + rskst2g(con, text_or_empty(s, "STATNAME")) + " " +
                       text_or_empty(s, "NAME");
    std::string out = text_or_empty(s, "OUTNAME");
    if (!out.empty()) line += " = " + out;
    lines.push_back(line);
  }
  // With three collected lines the first two end in " ," and the third has none; a single line
  // gets no comma.
  for (std::size_t i = 0; i < lines.size(); ++i)
    rc = std::max(rc, put_line(ctx, lines[i] + (i + 1 < lines.size() ? " ," : "")));
  return std::max(rc, end_statement(ctx));
}

int writeInstdata(RSKCON* con, SRCCTX* ctx, const SLIST* object, const std::string& name) {
  int rc = source_head(con, ctx, object, "    INSTDATA " + name + " ", "FORMAT",
                       rskdndk(con, text_or_empty(object, "FORMAT")));
  rc = std::max(rc, text_option(con, ctx, object, "CLASSNAME", "TYPE", kOptEquals));
  // mapping_block may raise rc through the pointer while it runs. std::max takes its arguments by
  // reference and compares after the call, so it sees the raised value and the failure is kept.
  rc = std::max(rc, mapping_block(ctx, object, &rc));
  return std::max(rc, end_statement(ctx));
}

int writeInstrument(RSKCON* con, SRCCTX* ctx, const SLIST* object, const std::string& name) {
  int rc = put_line(ctx, "    INSTRUMENT " + name + " ");
  rc = std::max(rc, label_option(con, ctx, object));
  // The parent type is stored as SUPER but written as BASETYPE. VARRECORD-like items keep their
  // own name, as VALRECORD does on the next line.
  rc = std::max(rc, text_option(con, ctx, object, "SUPER", "BASETYPE", kOptEquals));
  rc = std::max(rc, text_option(con, ctx, object, "VALRECORD", "VALRECORD", kOptEquals));
  SLIST* vars = sublist(object, "VARIABLES");
  // VARIABLES and DEFAULTS are both optional: when either is absent or empty its block is left out
  // without a failure. Only the names are listed here, not the "column = variable" pairs of
  // mapping_block.
  if (vars && slnitm(vars) > 0) {
    rc = std::max(rc, put_line(ctx, col13() + "VARIABLES = ("));
    for (int i = 1; i <= slnitm(vars); ++i) {
      SLIST* v = sublist_at(vars, i);
      if (!v) {
        rc = std::max(rc, 1);
        continue;
      }
      rc = std::max(rc, put_line(ctx, col13() + "           " + text_or_empty(v, "NAME")));
    }
    rc = std::max(rc, put_line(ctx, col13() + "            )"));
  }
  SLIST* defaults = sublist(object, "DEFAULTS");
  if (defaults && slnitm(defaults) > 0) {
    rc = std::max(rc, put_line(ctx, col13() + "DEFAULTS = ("));
    for (int i = 1; i <= slnitm(defaults); ++i) {
      SLIST* v = sublist_at(defaults, i);
      if (!v) {
        rc = std::max(rc, 1);
        continue;
      }
      std::string line = col13() + "           " + text_or_empty(v, "NAME") + " ";
      std::string text;
      // The presence of DEFAULT_C makes the default a character one, even if its text is empty,
      // which is then quoted as such. Otherwise DEFAULT_N is used, and a missing or absent number
      // is written as a single period.
      if (char_item(v, "DEFAULT_C", &text)) {
        line += quoted(text);
      } else {
        double n = number_of(v, "DEFAULT_N", missing_value());
        line += is_missing(n) ? "." : number_text(n);
      }
      rc = std::max(rc, put_line(ctx, line));
    }
    rc = std::max(rc, put_line(ctx, col13() + "           )"));
  }
  // METHODS = ( kind function, ... ); the delta-gamma marker is no method to write.
  SLIST* actions = sublist(object, "ACTIONS");
  // One method is held back in line until the next is found, because only then is it known that a
  // comma must follow.
  std::string line;
  for (int i = 1; actions && i <= slnitm(actions); ++i) {
    SLIST* a = sublist_at(actions, i);
    if (!a) {
      rc = std::max(rc, 1);
      continue;
    }
    std::string desc;
    // An action with no DESC, with no matching row in the table or with the delta-gamma marker is
    // skipped without raising rc, unlike an element that is not a list.
    if (!char_item(a, "DESC", &desc)) continue;
    const CodeTable<CodeEntry>& t = con->codes.actions;
    const CodeEntry* row = nullptr;
    // The first row whose label begins with DESC is taken, ignoring case, so a stored DESC may be
    // shorter than the label. The length test comes first so that the comparison stays inside the
    // label.
    for (int k = 0; t.entries && k < t.accepted && !row; ++k)
      if (t.entries[k].label_length >= static_cast<int>(desc.size()) &&
          strncasecmp(t.entries[k].label, desc.data(), desc.size()) == 0)
        row = &t.entries[k];
    if (!row) continue;
    std::string function = text_or_empty(a, "FUNCTION");
    if (function.find("*Delta-Gamma*") != std::string::npos) continue;
    // Only the part before the first blank is the function name; a text without a blank is kept
    // whole.
    function = function.substr(0, function.find(' '));
    if (line.empty()) {
      line = col13() + "METHODS = ( ";
    } else {
      // Two methods give two lines: the first is completed with a comma and written here, and the
      // second waits in line for the closing parenthesis after the loop.
      line = std::string(trimmed(line)) + ",";
      rc = std::max(rc, put_line(ctx, line));
      line = col13() + "            ";
    }
    line += " " + std::string(trimmed(std::string_view(row->keyword, row->keyword_length))) +
            " " + function;
  }
  // An empty line means that no method was usable, so neither METHODS = nor its parentheses are
  // written.
  if (!line.empty()) rc = std::max(rc, put_line(ctx, line + "    )"));
  return std::max(rc, end_statement(ctx));
}

// ----- MARKETDATA, PARAMETER, SOURCES, READ -----

int writeMarketdata(RSKCON* con, SRCCTX* ctx, const SLIST* object, const std::string& name) {
  int rc = source_head(con, ctx, object, "    MARKETDATA " + name + " ", "TYPE",
                       rskmd2g(con, text_or_empty(object, "TYPE")));
  std::string interval = text_or_empty(object, "INTERVAL");
  // NONE in upper or lower case is treated like no interval at all.
  if (!interval.empty() && strcasecmp(interval.c_str(), "NONE") != 0)
    rc = std::max(rc, put_line(ctx, col13() + "INTERVAL = " + interval));
  rc = std::max(rc, text_option(con, ctx, object, "ROWNAME", "ROWNAME", kOptEquals));
  rc = std::max(rc, mapping_block(ctx, object, &rc));
  return std::max(rc, end_statement(ctx));
}

int writeParameter(RSKCON* con, SRCCTX* ctx, const SLIST* object, const std::string& name) {
  int rc = put_line(ctx, "    PARAMETER " + name + " ");
  rc = std::max(rc, label_option(con, ctx, object));
  rc = std::max(rc, text_option(con, ctx, object, "INPUTDS", "DATA", kOptEquals));
  rc = std::max(rc, option_of(con, ctx, object, "COLUMNS", "COLUMNS", kOptEquals, kKindTexts));
  rc = std::max(rc, option_of(con, ctx, object, "ROWS", "ROWS", kOptEquals, kKindTexts));
  // TRANSFORM is a numeric switch: a nonzero value that is not missing writes the bare word
  // LINTRANS.
  double t = number_of(object, "TRANSFORM", 0);
  if (!is_missing(t) && t != 0) rc = std::max(rc, put_line(ctx, col13() + "LINTRANS"));
  return std::max(rc, end_statement(ctx));
}

int writeSources(RSKCON* con, SRCCTX* ctx, const SLIST* object, const std::string& name) {
  int rc = put_line(ctx, "    SOURCES " + name + " ");
  rc = std::max(rc, label_option(con, ctx, object));
  // Flags of 0 with an empty keyword ask for a parenthesized list without an equals sign, whereas
  // writeRftrans asks for the same kind of list without parentheses.
  rc = std::max(rc, option_of(con, ctx, object, "DATASETS", "", 0, kKindTexts));
  return std::max(rc, end_statement(ctx));
}

// READ names no object: the portfolio file's own name goes into OUT. It takes no label.
int writeRead(RSKCON* con, SRCCTX* ctx, const SLIST* object, const std::string&) {
  int rc = put_line(ctx, "     READ  ");
  // The name parameter is left unnamed but must stay, since writeRead is passed to each_entry like
  // the other writers and needs the same signature.
  rc = std::max(rc, text_option(con, ctx, object, "POSNAME", "SOURCES", kOptEquals));
  rc = std::max(rc, text_option(con, ctx, object, "NAME", "OUT", kOptEquals));
  rc = std::max(rc, text_option(con, ctx, object, "PATH", "OUTPATH", kOptEquals | kOptQuote));
  rc = std::max(rc, option_of(con, ctx, object, "FILTERS", "FILTER", kOptEquals, kKindTexts));
  return std::max(rc, end_statement(ctx));
}

// ----- the families -----

int crossclassStmt(RSKCON* con, SRCCTX* ctx, bool dump) {
  // The entry type is padded with blanks to eight characters, here and in the families below. Keep
  // the padding when adding a family.
  return each_entry(con, ctx, dump, "RISK5   ", "CROSSCLASS", writeCrossclass);
}
int filterStmt(RSKCON* con, SRCCTX* ctx, bool dump) {
  return each_entry(con, ctx, dump, "RISK11  ", "FILTER", writeFilter);
}
int rftransStmt(RSKCON* con, SRCCTX* ctx, bool dump) {
  return each_entry(con, ctx, dump, "RISK6   ", "RFTRANS", writeRftrans);
}
int projectStmt(RSKCON* con, SRCCTX* ctx, bool dump) {
  return each_entry(con, ctx, dump, "RISK3   ", "PROJECT", writeProject);
}
int reportStmt(RSKCON* con, SRCCTX* ctx, bool dump) {
  return each_entry(con, ctx, dump, "RISK18  ", "REPORT", writeReport);
}
int webreportStmt(RSKCON* con, SRCCTX* ctx, bool dump) {
  // Web reports have an entry type of their own, RISK25 against RISK18 for batch reports, although
  // both are written as REPORT statements.
  return each_entry(con, ctx, dump, "RISK25  ", "WEBREPORT", writeWebreport);
}
int statisticStmt(RSKCON* con, SRCCTX* ctx, bool dump) {
  return each_entry(con, ctx, dump, "RISK23  ", "STATISTICS", writeStatistics);
}
int instdataStmt(RSKCON* con, SRCCTX* ctx, bool dump) {
  return each_entry(con, ctx, dump, "RISK14  ", "INSTDATA", writeInstdata);
}
int instrumentStmt(RSKCON* con, SRCCTX* ctx, bool dump) {
  return each_entry(con, ctx, dump, "RISK1   ", "INSTRUMENT", writeInstrument);
}
int marketdataStmt(RSKCON* con, SRCCTX* ctx, bool dump) {
  return each_entry(con, ctx, dump, "RISK8   ", "MARKETDATA", writeMarketdata);
}
int parameterStmt(RSKCON* con, SRCCTX* ctx, bool dump) {
  return each_entry(con, ctx, dump, "RISK21  ", "PARAMETER", writeParameter);
}
int sourcesStmt(RSKCON* con, SRCCTX* ctx, bool dump) {
  return each_entry(con, ctx, dump, "RISK10  ", "SOURCES", writeSources);
}
int readStmt(RSKCON* con, SRCCTX* ctx, bool dump) {
  return each_entry(con, ctx, dump, "RISK7   ", "READ", writeRead);
}

}  // namespace qor
