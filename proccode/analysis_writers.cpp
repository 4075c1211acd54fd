// The analysis statements of the written program: SENSITIVITY, SCENARIO, PLCURVE, PLSURFACE,
// SIMULATION, POTEXP, DELTANORMAL, CASHFLOW, CUREXPOSURE and OPTIMIZATION, one a saved
// analysis (RISK4 entries), each in the form procedure RADA reads back into the same
// definition; and the label lookups that turn a stored label back into a keyword.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <strings.h>

#include "engine/code_tables.h"
#include "engine/rskcon.h"
#include "host/log.h"
#include "host/missing.h"
#include "proccode/writer.h"

namespace qor {
namespace {

// True when label begins with text, without regard to case (an empty text matches any).
bool test(std::string_view text, const char* label, int label_length) {
  // Checked first so that the loop stays within label_length; the label is not assumed to end with
  // a null.
  if (static_cast<int>(text.size()) > label_length) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(text[i])) !=
        std::toupper(static_cast<unsigned char>(label[i])))
      return false;
  return true;
}

// Looks a stored text up by prefix, and the first matching row wins, so the order of the table
// matters. With labels "Abcd" and "Abce" in that order, "abc" finds the first and "abce" the
// second. An empty text matches the first row.
const CodeEntry* row_of(const CodeTable<CodeEntry>& t, std::string_view text) {
  text = trimmed(text);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  for (int i = 0; t.entries && i < t.accepted; ++i)
    if (test(text, t.entries[i].label, t.entries[i].label_length)) return &t.entries[i];
  return nullptr;
}

// No row gives an empty string, which is how the lookups at the end of the file say "not found".
std::string keyword_of(const CodeEntry* row) {
  if (!row) return {};
  return std::string(trimmed(std::string_view(row->keyword, row->keyword_length)));
}

// A number of a list as an option value; empty when the item is missing or holds the missing
// value. A missing item is reported (670/2010) unless quiet.
bool number_value(const SLIST* list, const char* item, std::string* out, int* rc,
                  bool quiet = false) {
  // An absent item also reads as the missing value, so has_item is needed to tell "not there" from
  // "there but missing".
  double v = number_of(list, item, missing_value());
  if (!has_item(list, item)) {
    if (!quiet) {
      xpmlog(670, 2010, static_cast<int>(std::strlen(item)), item);
      *rc = std::max(*rc, 1);
    }
    return false;
  }
  // The item exists but was left unset: no message, and *rc stays as it was.
  if (is_missing(v)) return false;
  *out = number_text(v);
  return true;
}

// An absent item, a missing value and 0 all count as off; any other number is on.
bool set_flag(const SLIST* list, const char* name) {
  double v = number_of(list, name, 0);
  return !is_missing(v) && v != 0;
}

// ----- the evaluation date -----

int dump_evaldate(SRCCTX* ctx, const SLIST* d) {
  // The sign selects the form. A positive EVALDATE is a date of its own; a negative one means
  // relative to the base date, with the offset in MOREDATE. So -1 with MOREDATE 30 gives "EVALDATE
  // = (BASEDATE + 30 )", and -1 with MOREDATE 0 or missing gives "EVALDATE = BASEDATE". Zero or
  // missing writes nothing.
  double eval = number_of(d, "EVALDATE", missing_value());
  if (is_missing(eval) || eval == 0) return 0;
  if (eval > 0) return put_line(ctx, col13() + "EVALDATE = " + date_constant(eval));
  double more = number_of(d, "MOREDATE", missing_value());
  if (is_missing(more) || more == 0) return put_line(ctx, col13() + "EVALDATE = BASEDATE");
  return put_line(ctx, col13() + "EVALDATE = (BASEDATE + " + number_text(more) + " )");
}

// A list of the names of a sublist as "KEYWORD = ( a b c )"; nothing when empty.
int names_option(RSKCON* con, SRCCTX* ctx, const SLIST* d, const char* item, const char* kw) {
  return option_of(con, ctx, d, item, kw, kOptEquals, kKindTexts);
}

// The settings of a curve or surface factor: MIN= MAX= N= and the change type.
std::string grid_settings(RSKCON* con, const SLIST* f, int* rc) {
  // MIN -1, MAX 1 and N 10 give "MIN= -1 MAX= 1 N= 10 " followed by the keyword of the change
  // type. An absent item is logged and raises *rc to at least 1, but the other settings are still
  // written.
  std::string out, v;
  for (const char* item : {"MIN", "MAX", "N"})
    if (number_value(f, item, &v, rc)) out += std::string(item) + "= " + v + " ";
  std::string type = text_or_empty(f, "TYPE");
  if (!type.empty()) out += rskpt2g(con, type) + " ";
  return out;
}

// ----- the kind writers -----

int dump_sen_opts(RSKCON* con, const SLIST* d, const SLIST* obj, const std::string& name,
                  SRCCTX* ctx) {
  // rc collects the worst result of all the lines. A failed option does not stop the writer, so
  // the statement is still closed by end_statement; the other writers work the same way.
  int rc = put_line(ctx, "    SENSITIVITY " + name);
  rc = std::max(rc, label_option(con, ctx, obj));
  rc = std::max(rc, text_option(con, ctx, d, "INSTTYPE", "INSTTYPE", kOptEquals));
  rc = std::max(rc, text_option(con, ctx, d, "INSTID", "INSTID", kOptEquals));
  std::string flags = col13();
  // Pairs the stored item with the word written for it. They differ for CRSGAM, which is written
  // as HESSIAN.
  const std::pair<const char*, const char*> words[] = {
      {"CRSGAM", "HESSIAN"}, {"THETA", "THETA"}, {"VEGA", "VEGA"}, {"NUMERICDER", "NUMERICDER"}};
  for (auto [item, word] : words)
    if (set_flag(d, item)) flags += std::string(word) + " ";
  // flags starts as the indentation from col13(), so a length above 13 means that at least one
  // word was added. Without the test a blank line would be written.
  if (flags.size() > 13) rc = std::max(rc, put_line(ctx, flags));
  rc = std::max(rc, names_option(con, ctx, d, "FACTORS", "VARIABLES"));
  rc = std::max(rc, dump_evaldate(ctx, d));
  return std::max(rc, end_statement(ctx));
}

int dump_scn_opts(RSKCON* con, const SLIST* d, const SLIST* obj, const std::string& name,
                  SRCCTX* ctx) {
  int rc = put_line(ctx, "    SCENARIO " + name);
  rc = std::max(rc, label_option(con, ctx, obj));
  // The default change type, kept in DETAILS.
  std::string dflt = text_or_empty(d, "DEFAULT_TYPE");
  // A stored label that matches no table row gives an empty keyword, and then no TYPE= is written.
  // The keyword "*!*" is treated in the same way.
  if (!dflt.empty() && !rskpt2g(con, dflt).empty() && rskpt2g(con, dflt) != "*!*")
    rc = std::max(rc, put_line(ctx, col13() + "TYPE= " + rskpt2g(con, dflt)));
  SLIST* factors = sublist(d, "FACTORS");
  // The required list is absent, so the writer leaves through missing_part and the options below
  // are not written.
  if (!factors) return std::max(rc, missing_part(ctx, "FACTORS"));
  std::vector<std::string> changes;
  // List positions start at 1. An item that is not a list raises rc but does not stop the loop, so
  // the remaining factors are still written.
  for (int i = 1; i <= slnitm(factors); ++i) {
    SLIST* f = sublist_at(factors, i);
    if (!f) {
      rc = std::max(rc, 1);
      continue;
    }
    // Builds name, value and change type with blanks between them: a factor X with VALUE 5 and a
    // type whose keyword is "val" gives "X 5 VALUE". An absent VALUE is reported by number_value
    // and the name is written without it.
    std::string line = "         " + text_or_empty(f, "NAME"), v;
    if (number_value(f, "VALUE", &v, &rc)) line += " " + v;
    std::string type = text_or_empty(f, "TYPE");
    if (!type.empty()) line += " " + rskpt2g(con, type);
    changes.push_back(line);
  }
  // The lines are gathered before any is written, so that the comma can be put after each line but
  // the last and the whole option is left out when no factor was usable.
  if (!changes.empty()) {
    rc = std::max(rc, put_line(ctx, "            CHANGES = ( "));
    for (std::size_t i = 0; i < changes.size(); ++i)
      rc = std::max(rc, put_line(ctx, changes[i] + (i + 1 < changes.size() ? " ," : "")));
    rc = std::max(rc, put_line(ctx, "                      )"));
  }
  rc = std::max(rc, names_option(con, ctx, d, "OUTVARS", "KIND"));
  rc = std::max(rc, dump_evaldate(ctx, d));
  return std::max(rc, end_statement(ctx));
}

// Follows the same steps as the scenario writer, but each factor carries a range of values from
// grid_settings instead of a single change.
int dump_plc_opts(RSKCON* con, const SLIST* d, const SLIST* obj, const std::string& name,
                  SRCCTX* ctx, const char* keyword) {
  int rc = put_line(ctx, std::string("    ") + keyword + " " + name);
  rc = std::max(rc, label_option(con, ctx, obj));
  SLIST* curves = sublist(d, "FACTORS");
  if (!curves) return std::max(rc, missing_part(ctx, "FACTORS"));
  std::vector<std::string> lines;
  for (int i = 1; i <= slnitm(curves); ++i) {
    SLIST* f = sublist_at(curves, i);
    if (!f) {
      rc = std::max(rc, 1);
      continue;
    }
    // NAME and the settings share one line, for example "X MIN= -1 MAX= 1 N= 10 ". The separating
    // comma is added later, when the number of lines is known.
    lines.push_back(std::string(24, ' ') + text_or_empty(f, "NAME") + " " +
                    grid_settings(con, f, &rc));
  }
  if (!lines.empty()) {
    rc = std::max(rc, put_line(ctx, "            CURVES = ( "));
    for (std::size_t i = 0; i < lines.size(); ++i)
      rc = std::max(rc, put_line(ctx, lines[i] + (i + 1 < lines.size() ? "," : "")));
    rc = std::max(rc, put_line(ctx, "                      )"));
  }
  rc = std::max(rc, names_option(con, ctx, d, "OUTVARS", "KIND"));
  rc = std::max(rc, dump_evaldate(ctx, d));
  return std::max(rc, end_statement(ctx));
}

// A surface is a list of factor pairs; procedure RADA reads the first factors of the pairs
// as one axis and the second factors as the other, paired in order.
int dump_pls_opts(RSKCON* con, const SLIST* d, const SLIST* obj, const std::string& name,
                  SRCCTX* ctx, const char* keyword) {
  int rc = put_line(ctx, std::string("    ") + keyword + " " + name);
  rc = std::max(rc, label_option(con, ctx, obj));
  // OUTVARS and the evaluation date come before the surface, because the two axes end the
  // statement. They are therefore already written when SURFACE turns out to be absent.
  rc = std::max(rc, names_option(con, ctx, d, "OUTVARS", "KIND"));
  rc = std::max(rc, dump_evaldate(ctx, d));
  SLIST* surface = sublist(d, "SURFACE");
  if (!surface) return std::max(rc, missing_part(ctx, "SURFACE"));
  std::vector<std::string> axis[2];
  for (int i = 1; i <= slnitm(surface); ++i) {
    SLIST* pair = sublist_at(surface, i);
    // A pair with fewer than two factors is skipped whole, so that neither axis receives half of
    // it and the later pairs stay in step.
    if (!pair || slnitm(pair) < 2) {
      xpmlog(670, 2010, 7, "SURFACE");
      rc = std::max(rc, 1);
      continue;
    }
    for (int k = 0; k < 2; ++k) {
      SLIST* f = sublist_at(pair, k + 1);
      // A factor that is not a list adds nothing to its axis. If the axes end up with different
      // lengths, the check after the loop rejects the surface.
      if (!f) {
        rc = std::max(rc, 1);
        continue;
      }
      axis[k].push_back(std::string(23, ' ') + text_or_empty(f, "NAME") + " (" +
                        grid_settings(con, f, &rc) + ")");
    }
  }
  // The axes are paired by position, so they must be equally long and not empty. The check comes
  // before any axis is written, which keeps a partial surface out of the program.
  if (axis[0].empty() || axis[0].size() != axis[1].size())
    return std::max(rc, missing_part(ctx, "SURFACE"));
  // Writes the first axis as "(", its lines and ") *", then the second as "(", its lines and ")",
  // so the two lists read as a product.
  for (int k = 0; k < 2; ++k) {
    rc = std::max(rc, put_line(ctx, std::string(22, ' ') + "("));
    for (const std::string& l : axis[k]) rc = std::max(rc, put_line(ctx, l));
    rc = std::max(rc, put_line(ctx, std::string(22, ' ') + (k == 0 ? ") *" : ")")));
  }
  return std::max(rc, end_statement(ctx));
}

// The generator word that procedure RADA reads for an engine generator code.
const char* generator_word(int code) {
  switch (code) {
    case 1: return "FAURE";
    case 2: return "SOBOL";
    case 3: return "LECUYER";
    case 4: return "LECUYERANTI";
    case 5: return "TWISTER";
    case 6: return "TWISTERANTI";
    // A null result makes the caller leave out GENERATOR= altogether.
    default: return nullptr;
  }
}

// Serves both SIMULATION and POTEXP. A null method means POTEXP, which also leaves out METHOD,
// KIND, ENDDATE, OVERLAP, PIVOT and ADJUSTMIS; every test of method below exists for that.
int dump_sim_opts(RSKCON* con, const SLIST* d, const SLIST* obj, const std::string& name,
                  SRCCTX* ctx, const char* method) {
  int rc = put_line(ctx, method ? "    SIMULATION " + name + "\n            METHOD=" + method + " "
                                : "    POTEXP " + name);
  rc = std::max(rc, label_option(con, ctx, obj));
  rc = std::max(rc, text_option(con, ctx, d, "INPUTDS", "DATA", kOptEquals));
  std::string kinds;
  if (method) {
    // Each word carries its own trailing blank: PL_FLAG and RET_FLAG together give "KIND = ( PL
    // RETURN )". With no flag set the option is left out.
    if (set_flag(d, "PL_FLAG")) kinds += "PL ";
    if (set_flag(d, "EXP_FLAG")) kinds += "EXPOSURE ";
    if (set_flag(d, "RET_FLAG")) kinds += "RETURN ";
    if (!kinds.empty()) rc = std::max(rc, put_line(ctx, col13() + "KIND = ( " + kinds + ")"));
  }
  // Zero counts as "no date" here and for ENDDATE, so date_constant is not called for it.
  double start = number_of(d, "STARTDATE", missing_value());
  if (!is_missing(start) && start != 0)
    rc = std::max(rc, put_line(ctx, col13() + "STARTDATE = " + date_constant(start)));
  double end = number_of(d, "ENDDATE", missing_value());
  if (method && !is_missing(end) && end != 0)
    rc = std::max(rc, put_line(ctx, col13() + "ENDDATE = " + date_constant(end)));
  rc = std::max(rc, option_of(con, ctx, d, "HLIST", "HORIZON", kOptEquals, kKindNumbers));
  std::string interval = text_or_empty(d, "INTERVAL");
  if (!interval.empty() && strcasecmp(interval.c_str(), "NONE") != 0)
    rc = std::max(rc, put_line(ctx, col13() + "INTERVAL = " + interval));
  std::string generator = text_or_empty(d, "GENERATOR");
  if (!generator.empty()) {
    // Unlike row_of, this needs the whole label, in the same case. The row's code, not its
    // keyword, selects the word. A label that is not in the table, or a code without a word,
    // writes no option.
    const CodeTable<GeneratorEntry>& t = con->codes.generators;
    for (int i = 0; t.entries && i < t.accepted; ++i) {
      std::string_view label(t.entries[i].label, t.entries[i].label_length);
      if (trimmed(label) != generator) continue;
      if (const char* word = generator_word(t.entries[i].code))
        rc = std::max(rc, put_line(ctx, col13() + "GENERATOR = " + word));
      break;
    }
  }
  std::string v;
  // These settings are optional, so they are read quietly: an absent item neither logs a message
  // nor raises rc. The comparison with "0" is made on the formatted text and treats zero as not
  // set.
  if (number_value(d, "NDRAW", &v, &rc, true) && v != "0")
    rc = std::max(rc, put_line(ctx, col13() + "NDRAW = " + v));
  if (number_value(d, "SEED", &v, &rc, true) && v != "0")
    rc = std::max(rc, put_line(ctx, col13() + "SEED = " + v));
  std::string match = text_or_empty(d, "MATCH");
  if (!match.empty()) rc = std::max(rc, put_line(ctx, col13() + "MATCH = " + match));
  if (number_value(d, "LAMBDA", &v, &rc, true) && v != "0")
    rc = std::max(rc, put_line(ctx, col13() + "LAMBDA = " + v));
  if (number_value(d, "STRESS", &v, &rc, true) && v != "0")
    rc = std::max(rc, put_line(ctx, col13() + "STRESS = " + v));
  rc = std::max(rc, names_option(con, ctx, d, "CONDITIONAL", "CONDITIONAL"));
  rc = std::max(rc, names_option(con, ctx, d, "MARGINAL", "MARGINAL"));
  // The error model: a missing one is ASFIT.
  std::string model = text_or_empty(d, "ERRMODEL");
  // An empty model skips the lookup and takes code 0, so ERRORMODEL = ASFIT is written out rather
  // than left to a default.
  int code = model.empty() ? 0 : rskcdem(con, model.data(), static_cast<int>(model.size()));
  if (code == 0) {
    rc = std::max(rc, put_line(ctx, col13() + "ERRORMODEL = ASFIT"));
  } else if (code == 1) {
    rc = std::max(rc, put_line(ctx, col13() + "ERRORMODEL = NORMAL"));
  } else if (code == 2) {
    // The degrees of freedom are added only from 3 upwards: 5 gives "ERRORMODEL = EMPIRICAL (5)",
    // while 2 or a missing value gives "ERRORMODEL = EMPIRICAL" alone.
    double df = number_of(d, "T_DF", missing_value());
    std::string line = col13() + "ERRORMODEL = EMPIRICAL";
    if (!is_missing(df) && df >= 3) line += " (" + number_text(df) + ")";
    rc = std::max(rc, put_line(ctx, line));
  } else {
    // A model with any other code is logged and gets no ERRORMODEL line; the statement goes on.
    xpmlog(670, 2007, static_cast<int>(model.size()), model.c_str());
  }
  // The flag decides whether the option is written and the number is an extra: "SHOCKS = ( WISHART
  // = 2 )" with a WISHART value of 2, "SHOCKS = ( WISHART )" without one. SHOCK_PARMS below works
  // alike and writes a SHOCKS option of its own.
  if (set_flag(d, "SHOCK_COV")) {
    std::string line = col13() + "SHOCKS = ( WISHART";
    if (number_value(d, "WISHART", &v, &rc, true)) line += " = " + v;
    rc = std::max(rc, put_line(ctx, line + " )"));
  }
  if (set_flag(d, "SHOCK_PARMS")) {
    std::string line = col13() + "SHOCKS = ( PARAMETER";
    if (number_value(d, "PARMS_STRESS", &v, &rc, true)) line += " = " + v;
    rc = std::max(rc, put_line(ctx, line + " )"));
  }
  // has_item keeps three cases apart: an absent item writes nothing, while a stored 0 writes the
  // negative word and a nonzero value the positive one. Testing set_flag alone would write
  // NONOVERLAP for analyses that hold no such setting. PIVOT follows the same rule.
  if (method && has_item(d, "OVERLAP"))
    rc = std::max(rc, put_line(ctx, col13() + (set_flag(d, "OVERLAP") ? "OVERLAP" : "NONOVERLAP")));
  if (method && has_item(d, "PIVOT"))
    rc = std::max(rc, put_line(ctx, col13() + (set_flag(d, "PIVOT") ? "PIVOT" : "NOPIVOT")));
  std::string adjust = text_or_empty(d, "ADJUSTMIS");
  if (method && !adjust.empty()) rc = std::max(rc, put_line(ctx, col13() + "ADJUSTMIS = " + adjust));
  rc = std::max(rc, text_option(con, ctx, d, "COVDATA", "COVDATA", kOptEquals | kOptQuote));
  rc = std::max(rc, dump_evaldate(ctx, d));
  return std::max(rc, end_statement(ctx));
}

int dump_dvar_opts(RSKCON* con, const SLIST* d, const SLIST* obj, const std::string& name,
                   SRCCTX* ctx, const char* keyword) {
  std::string inputds = text_or_empty(d, "INPUTDS");
  // The input data goes on the statement's first line, and DATA= is left out entirely when INPUTDS
  // is empty, so that no option without a value is written.
  int rc = put_line(ctx, std::string("    ") + keyword + " " + name +
                             (inputds.empty() ? std::string() : " DATA=" + inputds) + " ");
  rc = std::max(rc, label_option(con, ctx, obj));
  std::string interval = text_or_empty(d, "INTERVAL");
  if (!interval.empty() && strcasecmp(interval.c_str(), "NONE") != 0)
    rc = std::max(rc, put_line(ctx, col13() + "INTERVAL = " + interval));
  rc = std::max(rc, names_option(con, ctx, d, "CONDITIONAL", "CONDITIONAL"));
  rc = std::max(rc, names_option(con, ctx, d, "MARGINAL", "MARGINAL"));
  rc = std::max(rc, dump_evaldate(ctx, d));
  return std::max(rc, end_statement(ctx));
}

// POSEQ name LABEL= BENCHNAME= BENCHTIM=: the benchmark and its time when they are set.
int dump_poseq_opts(RSKCON* con, const SLIST* d, const SLIST* obj, const std::string& name,
                    SRCCTX* ctx) {
  int rc = put_line(ctx, "    POSEQ " + name + " ");
  rc = std::max(rc, label_option(con, ctx, obj));
  std::string benchmark = text_or_empty(d, "BENCHMARK");
  if (!benchmark.empty()) rc = std::max(rc, put_line(ctx, col13() + "BENCHNAME = " + benchmark));
  double time = number_of(d, "BENCHTIME", missing_value());
  // A benchmark time of zero or less counts as not set.
  if (!is_missing(time) && time > 0)
    rc = std::max(rc, put_line(ctx, col13() + "BENCHTIM = " + number_text(time)));
  return std::max(rc, end_statement(ctx));
}

int dump_cf_opts(RSKCON* con, const SLIST* d, const SLIST* obj, const std::string& name,
                 SRCCTX* ctx) {
  int rc = put_line(ctx, "    CASHFLOW " + name + " ");
  rc = std::max(rc, label_option(con, ctx, obj));
  std::string analysis = text_or_empty(d, "ANALYSIS");
  if (!analysis.empty()) {
    // Only the first 10 characters are compared, in any case, so "PartialDuration" also takes the
    // branch below. That form needs the factor names in parentheses; other analyses are written as
    // stored.
    if (strncasecmp(analysis.c_str(), "PARTIALDUR", 10) != 0) {
      rc = std::max(rc, put_line(ctx, col13() + "ANALYSIS = " + analysis));
    } else {
      SLIST* factors = sublist(d, "FACTORS");
      // PARTIALDUR without factors would leave empty parentheses, so the writer leaves before the
      // line is built.
      if (!factors || slnitm(factors) == 0) return std::max(rc, missing_part(ctx, "FACTORS"));
      std::string line = col13() + "ANALYSIS = PARTIALDUR(";
      for (int i = 1; i <= slnitm(factors); ++i) {
        // The type is checked before the item's text is read. The first item that is not text ends
        // the list, and the names gathered so far are kept.
        if (slityp(factors, i) != kSlChar) break;
        SLITEM item{};
        slitem(factors, i, &item);
        // The text is taken by its length, without relying on a terminating null.
        line += " " + std::string(trimmed(std::string_view(item.text, item.text_len)));
      }
      rc = std::max(rc, put_line(ctx, line + " )"));
    }
  }
  rc = std::max(rc, text_option(con, ctx, d, "DURATION", "DURATION", kOptEquals));
  rc = std::max(rc, text_option(con, ctx, d, "BUCKETTYPE", "BUCKETTYPE", kOptEquals));
  rc = std::max(rc, dump_evaldate(ctx, d));
  return std::max(rc, end_statement(ctx));
}

int dump_opt_opts(RSKCON* con, const SLIST* d, const SLIST* obj, const std::string& name,
                  SRCCTX* ctx) {
  int rc = put_line(ctx, "    OPTIMIZATION " + name + " ");
  rc = std::max(rc, label_option(con, ctx, obj));
  rc = std::max(rc, text_option(con, ctx, d, "SIMULATION", "SIMULATION", kOptEquals));
  rc = std::max(rc, option_of(con, ctx, d, "HLIST", "HORIZON", kOptEquals, kKindNumbers));
  rc = std::max(rc, text_option(con, ctx, d, "OBJECTIVE", "OBJECTIVE", kOptEquals));
  std::string subject = text_or_empty(d, "SUBJECTTO");
  // A text that begins with "NONE", in any case, means no constraints, and the two lists are then
  // not read.
  if (!subject.empty() && strncasecmp(subject.c_str(), "NONE", 4) != 0) {
    // Each count of NELEMLIST takes that many elements of CONSLIST, in order; a count that
    // would read past its end, or an item that is not a number, ends the statement.
    SLIST* counts = sublist(d, "NELEMLIST");
    SLIST* values = sublist(d, "CONSLIST");
    // An absent list counts as empty. With no CONSLIST, any count of 1 or more fails the range
    // check below, so values is not read through a null pointer.
    int n_counts = counts ? slnitm(counts) : 0, n_values = values ? slnitm(values) : 0;
    std::vector<std::string> groups;
    // Position in CONSLIST, starting at 1 and carried over from group to group. Counts 2 and 3
    // over the values 1 2 3 4 5 give the groups "1 2" and "3 4 5".
    int next = 1;
    for (int i = 1; i <= n_counts; ++i) {
      double c = 0;
      // next + c - 1 is the last position the group would read. With 5 values and next at 3, a
      // count of 3 ends at 5 and fits, while 4 would end at 6 and is refused. A count of 0 passes
      // and gives an empty group.
      if (slityp(counts, i) != kSlNumber || slitmd(counts, i, &c) != 0 || is_missing(c) ||
          c < 0 || next + static_cast<int>(c) - 1 > n_values)
        return std::max(rc, missing_part(ctx, "NELEMLIST"));
      std::string group;
      for (int k = 0; k < static_cast<int>(c); ++k, ++next) {
        double v = 0;
        if (slityp(values, next) != kSlNumber || slitmd(values, next, &v) != 0)
          return std::max(rc, missing_part(ctx, "CONSLIST"));
        group += (k ? " " : "") + number_text(v);
      }
      groups.push_back(group);
    }
    // Written only after every group has been read, so a bad list leaves no half-finished
    // SUBJECTTO in the program.
    rc = std::max(rc, put_line(ctx, "            SUBJECTTO = ( "));
    for (std::size_t i = 0; i < groups.size(); ++i)
      rc = std::max(rc, put_line(ctx, std::string(i ? "              , " : "              ") +
                                          subject + " = (" + groups[i] + ")"));
    rc = std::max(rc, put_line(ctx, "                        )"));
  }
  rc = std::max(rc, text_option(con, ctx, d, "BOUNDS", "BOUNDS", kOptEquals | kOptQuote));
  rc = std::max(rc, text_option(con, ctx, d, "LINCON", "LINCON", kOptEquals | kOptQuote));
  rc = std::max(rc, text_option(con, ctx, d, "VARKIND", "VARKIND", kOptEquals));
  return std::max(rc, end_statement(ctx));
}

}  // namespace

// Turns a stored change type into its keyword, or an empty string when no label begins with the
// text. The table's "val", in any case, is written as VALUE.
std::string rskpt2g(RSKCON* con, std::string_view text) {
  std::string k = keyword_of(row_of(con->codes.perturbation_types, text));
  return strcasecmp(k.c_str(), "val") == 0 ? "VALUE" : k;
}
std::string rskst2g(RSKCON* con, std::string_view text) {
  return keyword_of(row_of(con->codes.statistics, text));
}
std::string rskdndk(RSKCON* con, std::string_view text) {
  return keyword_of(row_of(con->codes.dataset_formats, text));
}
std::string rskmd2g(RSKCON* con, std::string_view text) {
  // Uses the same lookup as the others, with one exception: the keyword "LinTrans" is written as
  // "Transform".
  std::string k = keyword_of(row_of(con->codes.market_data_types, text));
  return strcasecmp(k.c_str(), "LinTrans") == 0 ? "Transform" : k;
}

// Writes one saved analysis: its TYPE label is turned into a code, and the code selects the
// writer, which gets DETAILS for the options and the whole object for the label. Without TYPE or
// DETAILS nothing is written and the result carries kEndFamily as well as 1.
int writeAnalysis(RSKCON* con, SRCCTX* ctx, const SLIST* object, const std::string& name) {
  std::string type;
  if (!char_item(object, "TYPE", &type)) return 1 | kEndFamily;
  int code = 0;
  // These two labels are matched exactly and get their codes here, without going through rskcdat.
  if (type == "Monte Carlo Analysis") code = 7;
  else if (type == "Delta-Normal") code = 10;
  else code = rskcdat(con, type.data(), static_cast<int>(type.size()));
  SLIST* d = sublist(object, "DETAILS");
  if (!d) return 1 | kEndFamily;
  switch (code) {
    case 2: return dump_sen_opts(con, d, object, name, ctx);
    case 3: return dump_plc_opts(con, d, object, name, ctx, "PLCURVE");
    case 4: return dump_pls_opts(con, d, object, name, ctx, "PLSURFACE");
    case 5: return dump_scn_opts(con, d, object, name, ctx);
    // Codes 6 to 9 share one writer and differ only in the METHOD word passed to it.
    case 6: return dump_sim_opts(con, d, object, name, ctx, "covariance");
    case 7: return dump_sim_opts(con, d, object, name, ctx, "montecarlo");
    case 8: return dump_sim_opts(con, d, object, name, ctx, "historical");
    case 9: return dump_sim_opts(con, d, object, name, ctx, "scenario");
    case 10: return dump_dvar_opts(con, d, object, name, ctx, "DELTANORMAL");
    case 12:
      return dump_poseq_opts(con, d, object, name, ctx);
    case 13: return dump_cf_opts(con, d, object, name, ctx);
    // This statement takes no options, so it is written whole, with its own semicolon and without
    // end_statement.
    case 14: return put_line(ctx, "\n    CUREXPOSURE " + name + ";\n");
    // The null method selects the POTEXP form of the simulation writer.
    case 15: return dump_sim_opts(con, d, object, name, ctx, nullptr);
    case 17: return dump_opt_opts(con, d, object, name, ctx);
    default:
      // An unknown type is logged and returns 1 without kEndFamily, unlike an entry that lacks
      // TYPE or DETAILS.
      xpmlog(598, 3000, static_cast<int>(type.size()), type.c_str());
      return 1;
  }
}

int analysisStmt(RSKCON* con, SRCCTX* ctx, bool dump) {
  // writeAnalysis is handed over as the callback that writes a single entry; its result codes,
  // kEndFamily included, go back to each_entry.
  return each_entry(con, ctx, dump, "RISK4   ", "ANALYSIS", writeAnalysis);
}

}  // namespace qor
