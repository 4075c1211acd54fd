// The statement families of the second half of the written program (parameter matrices,
// COMPILE steps, instrument types, filters, cross-classifications, transformations, reports,
// statistics, instrument and market data, sources, READ statements, analyses, projects).
// Their writers are not part of this module yet. Each writes nothing, but when the
// environment holds objects of its family it says so with a note, so that a program that
// lacks those statements does not pass for a complete one. Each succeeds: the rest of the
// program (environment, time grids, variables) is written and stays runnable.
#include <initializer_list>

#include "host/log.h"
#include "proccode/writer.h"

namespace qor {
namespace {

// Notes 670/2012 naming the family when the environment catalog holds an entry of one of
// the family's entry types; 0 either way.
int not_written(SRCCTX* ctx, const char* family, std::initializer_list<const char*> types) {
  for (const char* type : types)
    if (holds_entries(ctx, type)) {
      xpmlog(670, 2012, ctx->env.length, ctx->env.text ? ctx->env.text : "", family);
      break;
    }
  return 0;
}

}  // namespace

int parameterStmt(RSKCON*, SRCCTX* ctx, bool) {
  return not_written(ctx, "parameter matrices", {"RISK21  "});
}
int compileProc(RSKCON*, SRCCTX* ctx, bool, JwText) {
  return not_written(ctx, "compiled methods and subroutines", {"FUNDCL  ", "RISK24  "});
}
int instrumentStmt(RSKCON*, SRCCTX* ctx, bool) {
  return not_written(ctx, "instrument types", {"RISK1   "});
}
int filterStmt(RSKCON*, SRCCTX* ctx, bool) { return not_written(ctx, "filters", {"RISK11  "}); }
int crossclassStmt(RSKCON*, SRCCTX* ctx, bool) {
  return not_written(ctx, "cross-classifications", {"RISK5   "});
}
int rftransStmt(RSKCON*, SRCCTX* ctx, bool) {
  return not_written(ctx, "transformation sets", {"RISK6   "});
}
int reportStmt(RSKCON*, SRCCTX* ctx, bool) {
  return not_written(ctx, "batch reports", {"RISK18  "});
}
int webreportStmt(RSKCON*, SRCCTX* ctx, bool) {
  return not_written(ctx, "web reports", {"RISK25  "});
}
int statisticStmt(RSKCON*, SRCCTX* ctx, bool) {
  return not_written(ctx, "statistics sets", {"RISK23  "});
}
int instdataStmt(RSKCON*, SRCCTX* ctx, bool) {
  return not_written(ctx, "instrument data sources", {"RISK14  "});
}
int marketdataStmt(RSKCON*, SRCCTX* ctx, bool) {
  return not_written(ctx, "market data sources", {"RISK8   "});
}
int sourcesStmt(RSKCON*, SRCCTX* ctx, bool) {
  return not_written(ctx, "portfolio sources", {"RISK10  "});
}
int readStmt(RSKCON*, SRCCTX* ctx, bool) {
  return not_written(ctx, "portfolio files", {"RISK7   "});
}
int analysisStmt(RSKCON*, SRCCTX* ctx, bool) {
  return not_written(ctx, "analyses", {"RISK4   "});
}
int projectStmt(RSKCON*, SRCCTX* ctx, bool) {
  return not_written(ctx, "projects", {"RISK3   "});
}

}  // namespace qor
