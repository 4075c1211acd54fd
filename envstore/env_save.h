// Saving environments: the save of a work copy into its hold environment (rssenva), save
// under another name (rssensa), the web-report copy (rsswebr), the backup that protects a
// save and its recovery, and the end moves of files left in the run context's temporary
// directory (rssenvx).
#pragma once
#include <functional>
#include <string>

#include "engine/environment_routines.h"
#include "engine/names.h"
#include "envstore/env_internal.h"
#include "records/env_record.h"

namespace qor {

struct RSKCON;

// Saves the current environment under another name (output path: null, empty or the default
// path for none) and makes that the environment; 0 or 1.
[[nodiscard]] int rssensa(RSKCON* con, const NameHead* target, const NameHead* output_path);
// Who saved the hold environment after this session opened it (as its lock file notes the
// saver, "another process" when none is noted): empty when nobody did, so a save would go on.
std::string rssenvsv(RSKCON* con);
// Writes a copy of the current environment under another name for web reports; neither the
// current nor the hold environment changes. 0 or 1.
[[nodiscard]] int rsswebr(RSKCON* con, const NameHead* target, const NameHead* output_path);

// Writes source into target: variable lists, catalog with data set and index, and when full
// the portfolio files and model residual data sets; outputs are moved when full, else
// copied. With keep_source, source's files are copied, never moved (source is a stored
// environment that keeps them), and its outputs take the target's directories. Files missing
// in source are looked for in previous (may be null). Everything is written beside the target
// and put in place at the end. 0; 1 after 598/3222; or kSaveRefused when an output of a split
// run may not be saved over (598/3273, 598/3274), which is refused like a stale save.
// before_commit, when given, is called with a record of the staged catalog once everything is
// staged; a nonzero result fails the save.
constexpr int kSaveRefused = 2;
[[nodiscard]] int saveEnv(RSKCON* con, RSKENV* target, RSKENV* source, RSKENV* previous, int full,
                          bool keep_source,
                          const std::function<int(RSKENV* staged)>& before_commit = {});
// Copies the files of env (catalog, data set, index, residual data sets, output directory)
// into "<catalog>._backupdir_" beside its catalog and fills backup, a record of the copy. 0,
// or 1 (after 598/3220 when an old backup stays); nothing is left behind on failure.
[[nodiscard]] int backupEnv(RSKCON* con, RSKENV* env, RSKENV* backup);
// Moves the backup's files back to saved's places and removes the backup directory; 0, or the
// largest failure of its steps.
[[nodiscard]] int recoverEnv(RSKCON* con, RSKENV* saved, RSKENV* backup);
// The directory of env's backup.
std::string backup_directory(const RSKENV* env);
// 1 when the catalog of env can be written (or does not exist yet), else 0.
int isCatalogWritable(RSKCON* con, const RSKENV* env);

// The output path of a located environment after the output-path rules (its stored OUTPATH,
// else the default path beside its catalog); 0, or 1 when no record could be made.
[[nodiscard]] int located_output_path(RSKCON* con, const LocatedEnv& located, std::string* out);

// A record of env's staged catalog (the catalog member into which a save, or a READ without a
// work copy, writes entries before they are put in place with the files they name), and the
// file of that catalog.
void staged_catalog_record(const RSKENV* env, RSKENV* copy);
std::string staged_catalog_file(const RSKENV* env);

// Finishes a save of the located environment that was stopped after its commit point (the
// caller holds its lock): 0 done or nothing to finish; 1 a placement failed (598/3225) and the
// environment stays read-only until a later recovery finishes; 2 the record is damaged
// (598/3224) and nothing of it was done. The record may place files inside the environment's
// folder and inside the output folder that its catalog, or its staged catalog, names.
[[nodiscard]] int recover_located(RSKCON* con, const LocatedEnv& located);
// The same for an open environment record.
[[nodiscard]] int recover_env(RSKCON* con, const RSKENV* env);

// Refuses what would take the current environment's files as they are while a save of the
// environment it was opened from could not be finished (the environment is read-only, and its
// files in place may be of two saves): a SAVE AS or a run (what names the refused action).
// A save in progress is waited for (it holds the environment's lock) and one stopped after its
// commit point is finished first. 0 when no such save is pending; 1 after 598/3276.
[[nodiscard]] int refuse_unfinished_save(RSKCON* con, const char* what);

// The values of RSKCON::statement_failed: a statement of the step failed (kStatementFailed),
// or every failure so far was a save refused because another process saved the environment
// first (kSaveRefusedStale): the step's changes are still whole, and a SAVE AS under another
// name may save them.
constexpr int kStatementFailed = 1;
constexpr int kSaveRefusedStale = 2;
// True when a save was refused because another process saved first (598/3075), or because an
// output holds parts it may not be saved over (598/3273, 598/3274), since the last call; the
// flag is consumed.
bool take_stale_refusal();
// Names the process that is storing the environment of that directory and catalog now (it
// holds the environment's lock) in 598/3278, with the environment shown as shown; when none
// holds it, the process noted as its last saver if that saved it since this process opened it
// without a work copy (env, may be null). True when a process was named; the open that failed
// is then told so by take_stored_refusal.
bool name_storing_process(RSKCON* con, const std::string& directory, const std::string& catalog,
                          const std::string& shown, const RSKENV* env);
// The same for env itself, when it is a stored environment (not the temporary one); what failed
// to read or write it is followed by the name of the process that stores it.
bool name_storing_process(RSKCON* con, const RSKENV* env);
// True when an open failed while another process stored the environment (598/3278) since the
// last call; the flag is consumed.
bool take_stored_refusal();

// Parts of a save, for tests that make one part fail.
enum class SavePart { None, VariableLists, Catalog, PortfolioFiles, Outputs, ResidualData, Commit };
// The next save fails in that part as if its files could not be written (None: no failure).
void fail_save_part(SavePart part);
// Consumes the failure of that part; true when the part must fail.
bool save_part_fails(SavePart part);

}  // namespace qor
