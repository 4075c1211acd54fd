// The statement families of the second half of the written program (parameter matrices,
// COMPILE steps, instrument types, filters, cross-classifications, transformations, reports,
// statistics, instrument and market data, sources, READ statements, analyses, projects).
// Their writers are not part of this module yet: each writes nothing and succeeds, so the
// program written holds the environment, time grids and variables and stays runnable.
#include "proccode/writer.h"

namespace qor {

int parameterStmt(RSKCON*, SRCCTX*, bool) { return 0; }
int compileProc(RSKCON*, SRCCTX*, bool, JwText) { return 0; }
int instrumentStmt(RSKCON*, SRCCTX*, bool) { return 0; }
int filterStmt(RSKCON*, SRCCTX*, bool) { return 0; }
int crossclassStmt(RSKCON*, SRCCTX*, bool) { return 0; }
int rftransStmt(RSKCON*, SRCCTX*, bool) { return 0; }
int reportStmt(RSKCON*, SRCCTX*, bool) { return 0; }
int webreportStmt(RSKCON*, SRCCTX*, bool) { return 0; }
int statisticStmt(RSKCON*, SRCCTX*, bool) { return 0; }
int instdataStmt(RSKCON*, SRCCTX*, bool) { return 0; }
int marketdataStmt(RSKCON*, SRCCTX*, bool) { return 0; }
int sourcesStmt(RSKCON*, SRCCTX*, bool) { return 0; }
int readStmt(RSKCON*, SRCCTX*, bool) { return 0; }
int analysisStmt(RSKCON*, SRCCTX*, bool) { return 0; }
int projectStmt(RSKCON*, SRCCTX*, bool) { return 0; }

}  // namespace qor
