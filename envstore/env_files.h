// The files of an environment: deleting its catalog, data set, index and output directory,
// copying its catalog (and data set with index) onto another environment's, copying or moving
// the residual data sets of its models, and the modification time of a file.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/environment_routines.h"
#include "engine/names.h"

namespace qor {

struct RSKCON;
struct RSKENV;
struct SLIST;
struct XLHANDLE;

// Copies the catalog of source over the catalog of target, and the data set with its index
// when source has both. Each file is written beside its target and renamed over it, so a
// target is either the old file or the whole copy. 0, or 1.
[[nodiscard]] int copy_env(RSKCON* con, RSKENV* target, RSKENV* source);
// Copies (move 0) or moves (move 1) the residual data sets of the models of source's catalog
// into target's library under target's catalog name. 0, or 1 when one failed.
[[nodiscard]] int copy_resid_ds(RSKCON* con, RSKENV* target, RSKENV* source, int move);
// The residual data sets of the models of source's catalog that exist, each with the file it
// takes in target's library under target's catalog name (from, to). false when the catalog
// cannot be listed.
bool residual_files(RSKENV* target, RSKENV* source,
                    std::vector<std::pair<std::string, std::string>>* files);
// The physical file of a member of a directory; empty when the name cannot be built.
std::string member_file(const std::string& directory, const std::string& member,
                        const char* member_type);
// Reads every stored object of one entry type ("RISK7   " portfolio files, "RISK9   "
// outputs) of an open catalog and hands its list to visit; entries that cannot be read are
// skipped. false when no work list can be made.
bool for_stored_objects(RSKCON* con, XLHANDLE* library, const char* entry_type,
                        const std::function<void(const SLIST*)>& visit);
// A character item of a stored list without trailing blanks and, for paths, trailing '/';
// empty when absent or too long.
std::string stored_item(const SLIST* list, const char* name);
// The files and directories that an environment wrote into its output directory: the files
// of its portfolio files without a path of their own (their members, which are only ever
// replaced whole, also listed on their own) and the directories of its outputs without a
// destination of their own, read from its catalog.
struct WrittenFiles {
  std::vector<std::string> files;
  std::vector<std::string> members;  // the portfolio members among files
  std::vector<std::string> directories;
};
// false when the catalog cannot be read.
bool written_files(RSKCON* con, const char* libref, const char* catalog, int catalog_length,
                   const std::string& output_directory, WrittenFiles* out);
// The directory of env's catalog file, without its '/'.
std::string directory_of(const RSKENV* env);
// env's catalog name without its padding: the name its lock and its members go by.
std::string catalog_name(const RSKENV* env);
// The host date-time at which the file of a path (length -1: terminated) was last modified
// into *out, 0 when the file does not exist. 0, or 1 when the path cannot be assigned.
[[nodiscard]] int zlastmt(const char* path, int length, void* handle, double* out);
// Records env's catalog file (its time, serial number and modification time) as this process
// now knows it: after it opened, created or saved the environment.
void record_catalog(RSKENV* env);
// True when env's catalog file is not the one recorded: another process saved, created or
// deleted the environment since this one recorded it.
bool catalog_replaced(const RSKENV* env);
// Records the note of env's last saver (its lock file) as this process now knows it: after it
// opened, created or saved the environment without a work copy, whose own changes go into the
// stored catalog and so cannot be told from another's by the catalog file.
void record_saver_note(RSKENV* env);
// True when another process noted itself as env's saver since this one recorded the note;
// false for an environment whose note this process never recorded.
bool saved_since_recorded(const RSKENV* env);

}  // namespace qor
