// The JWCODE writer driver jwsrc: locates and opens the environment catalog, writes the
// program that recreates it (banner, first procedure RADA step, COMPILE steps, second RADA
// step) into a file beside the target, and renames that file into place when every record
// was written. Also the ENVIRONMENT statement writer envStmt.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/file_naming.h"
#include "engine/list_pool.h"
#include "engine/names.h"
#include "engine/options.h"
#include "engine/rskcon.h"
#include "engine/search_path.h"
#include "envstore/environment.h"
#include "envstore/option_lists.h"
#include "host/exit.h"
#include "host/files.h"
#include "host/library.h"
#include "host/log.h"
#include "proccode/writer.h"

namespace qor {
namespace {

constexpr int kSet = 670;
constexpr char kRisk12[] = "RISK12  ";

NameHead head_of(JwText t) {
  return NameHead{static_cast<std::uint16_t>(t.length), static_cast<std::uint16_t>(t.length),
                  const_cast<char*>(t.text ? t.text : "")};
}

std::string text_of(JwText t) {
  return t.text ? std::string(t.text, static_cast<std::size_t>(t.length)) : std::string();
}

std::string padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// A text inside the commented block: "*/" would end the comment there, so it is broken.
std::string in_comment(std::string text) {
  for (std::size_t at = text.find("*/"); at != std::string::npos; at = text.find("*/", at + 2))
    text.insert(at + 1, " ");
  return text;
}

// Runs one statement writer: a positive result issues 670/2005 naming the family.
void family(SRCCTX* ctx, JwText out, const char* name, int rc, int* largest) {
  if (rc > 0) xpmlog(kSet, 2005, out.length, out.text, name);
  *largest = std::max(*largest, rc);
}

void line(SRCCTX* ctx, std::string_view text, int* largest) {
  *largest = std::max(*largest, put_line(ctx, text));
}

void banner(SRCCTX* ctx, int* largest) {
  line(ctx, "/" + std::string(67, '*'), largest);
  line(ctx, padded("\n Statements used to generate Risk Environment for", 68), largest);
  line(ctx, "   Environment " + text_of(ctx->env) + "\n", largest);
  line(ctx, std::string(67, '*') + "/", largest);
}

// The READ statements of the data sets given; an empty name is marked absent.
void read_lines(SRCCTX* ctx, JwDataSets* sets, int* largest) {
  struct Read {
    JwText* set;
    const char* statement;
  };
  const Read reads[] = {{&sets->arrays, "READARRAYS"},
                        {&sets->variables, "READVARS"},
                        {&sets->categories, "READCATEGORIES"},
                        {&sets->refs, "READREFS"},
                        {&sets->types, "READTYPES"}};
  for (const Read& r : reads) {
    if (r.set->length <= 0 || !r.set->text) {
      r.set->length = 0;
      continue;
    }
    line(ctx, std::string("   ") + r.statement + " DATA=" + text_of(*r.set) + ";", largest);
  }
}

// The fitted models and model specifications of the environment read come over into the new
// environment by IMPORT, so that the projects naming them find them; without a new
// environment the program works on the environment that holds them. A new environment of the
// read one's own name replaces it, so there is nothing left to import from: the models are
// named (670/2012) and the result is 1, as for any statement the program lacks. 0, or 1.
int model_import(SRCCTX* ctx, JwText newenv) {
  std::string from = text_of(ctx->env), to = text_of(newenv);
  if (to.empty()) return 0;
  const bool same = strcasecmp(from.c_str(), to.c_str()) == 0;
  struct Selection {
    const char* type;
    const char* keyword;
  } const kSelections[] = {{"MODPARMS", "MODELS"}, {"MODSPEC ", "MODELSPECS"}};
  std::vector<std::string> lines;
  std::string all;  // every name, for the message
  for (const Selection& s : kSelections) {
    std::vector<std::string> names = entries_of(ctx, s.type);
    if (names.empty()) continue;
    std::string text = col13() + s.keyword + " = (";
    for (const std::string& n : names) {
      text += " " + n;
      all += (all.empty() ? "" : " ") + n;
    }
    lines.push_back(text + " )");
  }
  if (lines.empty()) return 0;
  if (same) {
    xpmlog(kSet, 2012, static_cast<int>(from.size()), from.c_str(), static_cast<int>(all.size()),
           all.c_str());
    return 1;
  }
  int rc = put_line(ctx, "    IMPORT FROM=" + from);
  for (const std::string& l : lines) rc = std::max(rc, put_line(ctx, l));
  return std::max(rc, end_statement(ctx));
}

// Writes the program; the largest error (positive: a failure).
int write_program(SRCCTX* ctx, JwText out, JwText newenv, JwText slot4, JwDataSets sets,
                  bool dump, bool include) {
  RSKCON* con = ctx->con;
  int largest = 0;
  banner(ctx, &largest);
  int made = jwmkdata(con, ctx->env, slot4, sets.arrays, sets.categories, sets.refs, sets.types,
                      sets.variables);
  family(ctx, out, "READ from data sources", made, &largest);
  line(ctx, "", &largest);
  line(ctx, "", &largest);
  if (!include) line(ctx, "PROC RADA\n    NOSEQCHECK;", &largest);
  line(ctx, "", &largest);
  family(ctx, out, "ENVIRONMENT", envStmt(ctx, dump, 1, newenv), &largest);
  line(ctx, "", &largest);
  family(ctx, out, "TIMEGRID", timegridStmt(con, ctx, dump), &largest);
  line(ctx, "", &largest);
  read_lines(ctx, &sets, &largest);
  family(ctx, out, "VARIABLE", variableStmt(con, ctx, dump, sets), &largest);
  line(ctx, "", &largest);
  family(ctx, out, "PARAMETER", parameterStmt(con, ctx, dump), &largest);
  line(ctx, "ENVIRONMENT SAVE;\n RUN;", &largest);
  line(ctx, "", &largest);
  family(ctx, out, "COMPILE", compileProc(con, ctx, dump, newenv), &largest);
  line(ctx, "", &largest);
  line(ctx, "PROC RADA\n    NOSEQCHECK;", &largest);
  line(ctx, "", &largest);
  family(ctx, out, "ENVIRONMENT", envStmt(ctx, dump, 2, newenv), &largest);
  line(ctx, "", &largest);
  if (sets.types.length == 0)
    family(ctx, out, "INSTRUMENT", instrumentStmt(con, ctx, dump), &largest);
  family(ctx, out, "FILTER", filterStmt(con, ctx, dump), &largest);
  line(ctx, "", &largest);
  struct Family {
    const char* name;
    int (*writer)(RSKCON*, SRCCTX*, bool);
  };
  const Family families[] = {{"CROSSCLASS", crossclassStmt}, {"RFTRANS", rftransStmt},
                             {"REPORT", reportStmt},         {"WEBREPORT", webreportStmt},
                             {"STATISTICS", statisticStmt},  {"INSTDATA", instdataStmt},
                             {"MARKETDATA", marketdataStmt}, {"SOURCES", sourcesStmt},
                             {"READ", readStmt},             {"ANALYSIS", analysisStmt}};
  for (const Family& f : families) family(ctx, out, f.name, f.writer(con, ctx, dump), &largest);
  line(ctx, "", &largest);
  family(ctx, out, "MODEL", model_import(ctx, newenv), &largest);
  family(ctx, out, "PROJECT", projectStmt(con, ctx, dump), &largest);
  if (!include) line(ctx, "ENVIRONMENT SAVE;\nRUN;", &largest);
  line(ctx, "", &largest);
  return largest;
}

// The inherit list, output path and label of the environment (from entry INHERIT.RISK12).
struct InheritInfo {
  std::vector<std::string> names;
  std::string outpath, label;
};

}  // namespace

int envStmt(SRCCTX* ctx, bool dump, int pass, JwText newenv) {
  RSKCON* con = ctx->con;
  int largest = 0;
  InheritInfo info;
  if (read_entry(ctx, ctx->work, "INHERIT", kRisk12, &info.label) != 0) {
    if (newenv.length == 0) return 0;
    info.label.clear();
  } else {
    if (dump) {
      xpslog("\n/* slist for %s */ ", "ENVIRONMENT");
      slput(ctx->work, "INHERIT", 7);
    }
    if (SLIST* inherit = sublist(ctx->work, "INHERIT"))
      for (int i = 1; i <= slnitm(inherit); ++i) {
        SLITEM item{};
        if (slitem(inherit, i, &item) == 0 && item.type == kSlChar)
          info.names.emplace_back(trimmed(std::string_view(item.text, item.text_len)));
      }
    char_item(ctx->work, "OUTPATH", &info.outpath);
  }

  line(ctx, "/" + std::string(68, '*'), &largest);
  line(ctx, padded("\n To recreate this environment (overwriting the existing one)", 68),
       &largest);
  line(ctx, padded("\n    Uncomment out the following lines:", 68), &largest);
  line(ctx, in_comment("    ENVIRONMENT NEW=" + quoted(text_of(ctx->env))), &largest);
  if (!info.outpath.empty()) line(ctx, in_comment("OUTPATH=" + quoted(info.outpath)), &largest);
  if (!info.label.empty()) line(ctx, in_comment("LABEL=" + quoted(info.label)), &largest);
  line(ctx, "\n" + std::string(68, '*') + "/", &largest);

  // The new environment takes the description of the original (DESC= of its NEW statement).
  if (newenv.length > 0)
    line(ctx,
         std::string(pass == 1 ? "    ENVIRONMENT NEW= " : "    ENVIRONMENT OPEN= ") +
             quoted(text_of(newenv)) +
             (pass == 1 && !info.label.empty() ? " DESC=" + quoted(info.label) : ""),
         &largest);
  for (std::size_t i = 0; i < info.names.size(); ++i) {
    std::string text = (i == 0 ? "        INHERIT=(" : std::string(17, ' ')) +
                       quoted(info.names[i]);
    if (i + 1 == info.names.size()) text += ")";
    line(ctx, text, &largest);
  }
  bool sample = rssensm(con, ctx->libref, ctx->member, ctx->member_length, ctx->library, -1) == 1;
  line(ctx, sample ? "        sample;" : "        ;", &largest);

  if (read_entry(ctx, ctx->work, "CURRENCY", kRisk12) == 0 && slnitm(ctx->work) > 0) {
    std::vector<std::string> codes;
    for (int i = 1; i <= slnitm(ctx->work); ++i) {
      SLITEM item{};
      if (slitem(ctx->work, i, &item) == 0 && item.type == kSlChar)
        codes.emplace_back(trimmed(std::string_view(item.text, item.text_len)));
    }
    if (!codes.empty()) {
      line(ctx, "", &largest);
      // A line that would pass the line buffer goes on at column 5.
      std::string text = "    CURRENCIES KEEP=( ";
      for (std::size_t i = 0; i < codes.size(); ++i) {
        std::string piece = codes[i] + (i + 1 == codes.size() ? " );" : " ");
        if (text.size() + piece.size() >= kLineRoom) {
          line(ctx, text, &largest);
          text = "    ";
        }
        text += piece;
      }
      line(ctx, text, &largest);
    }
  }

  if (read_entry(ctx, ctx->work, "OPTIONS", kRisk12) != 0) return largest;
  line(ctx, "", &largest);
  // The stored options are read over the defaults into a record of their own. The run
  // context's third record is the run option block of a front end's context; this step's
  // context is its own (made and ended by the step) and no run reads its options, but a record
  // of the writer's own keeps that true if the writer is ever called on another context.
  const OptionRecord& defaults = con->options->records[0];
  auto stored = std::make_unique<OptionRecord>(defaults);
  rebind_option_names(stored.get());
  // A stored entry that lacks one of the three groups is a damaged definition: its options
  // would be written in part, so none is (670/2010). An option the setter refuses (reported)
  // keeps its default and is not written; the others are, and the step fails.
  const int applied = rssopts(con, ctx->work, stored.get());
  if (applied == kOptionGroupMissing) {
    xpmlog(670, 2010, 7, "OPTIONS");
    return std::max(largest, 1);
  }
  if (applied != kOptionSet) largest = std::max(largest, 1);
  const CodeTable<OptionEntry>* tables[] = {&con->codes.analysis_options,
                                            &con->codes.output_options,
                                            &con->codes.system_options};
  for (const CodeTable<OptionEntry>* t : tables) {
    int rc = writeOptions(con, ctx, stored.get(), &defaults, t->entries, t->accepted, nullptr,
                          "SETOPTIONS", true);
    line(ctx, "             ;", &largest);
    if (rc != 0) return 1;
  }
  return largest;
}

int jwsrc(RSKCON* con, JwText env, JwText out, JwText newenv, JwText slot4, JwText arrays,
          JwText categories, JwText refs, JwText types, JwText variables, bool dump,
          bool include) {
  SLPOOL* pool = env_list_pool(con);
  if (!pool) xexit(kExitNoListPool);
  afcachi(pool);

  SRCCTX ctx{};
  ctx.con = con;
  ctx.pool = pool;
  ctx.env = env;
  NameHead name = head_of(env);
  MEMBERNAME member{};
  char path[kPathRoom] = {};
  if (rskpthg(con, &name, "CATALOG ", 1, ctx.libref, &member, path, 0) != 0) {
    xpmlog(kSet, 2006, env.length, env.text, path[0] ? path : "its catalog");
    return 2;
  }
  ctx.member_length = member.len;
  std::memcpy(ctx.member, member.text, static_cast<std::size_t>(member.len));

  int error = 0;
  char fileref[9] = "        ";
  bool assigned = false;
  std::string target = text_of(out), temporary = target + ".jwtmp";
  int host = xlopen(ctx.libref, ctx.member, ctx.member_length, kXlInput, &ctx.library);
  if (host < 0 || !ctx.library) {
    xprrlog(host);
    error = -1;
  }
  if (error == 0) {
    host = xxrasgn(fileref, temporary.c_str(), static_cast<int>(temporary.size()));
    assigned = host == 0;
    if (host == 0) host = xxropen(fileref, kXxOutput, kLongestRecord, &ctx.file);
    if (host != 0 || !ctx.file) {
      xprrlog(host);
      ctx.file = nullptr;
      error = -1;
    }
  }
  if (error == 0 && !slnewl(pool, 84, &ctx.work)) {
    xpmlog(kSet, 2004);
    error = 1;
  }
  if (error == 0) {
    JwDataSets sets{arrays, variables, categories, refs, types};
    error = write_program(&ctx, out, newenv, slot4, sets, dump, include);
  }

  if (ctx.work) sldel(ctx.work, kSlWithSublists);
  bool keep = false;
  if (ctx.file) {
    bool closed = xxclose(ctx.file) == 0;
    keep = closed && !ctx.write_failed && error >= 0;
    if (!closed) error = std::max(error, 1);
  }
  if (ctx.library) xlclose(ctx.library);
  if (assigned) (void)xxrdasg(fileref);  // assigned here: released either way
  // The old file is replaced only by a file whose every record was written.
  if (keep) {
    if (xxrenam(temporary.c_str(), static_cast<int>(temporary.size()), target.c_str(),
                static_cast<int>(target.size())) != 0) {
      error = std::max(error, 1);
      wxremov(temporary.c_str());
    }
  } else if (ctx.file) {
    wxremov(temporary.c_str());
  }
  return error > 0 ? 1 : error < 0 ? 2 : 0;
}

}  // namespace qor
