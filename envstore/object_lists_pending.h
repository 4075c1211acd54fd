// Stand-ins for the environment store's services that later work builds: each kind's list
// get/set pair (the kinds' object lists), what a save reads of portfolio files (until the save
// works on the portfolio-file records) and the rerun of web reports after an output moved (web
// report runs). Each goes when the work that replaces it lands.
#pragma once
#include <string>

#include "host/lists.h"

namespace qor {

struct RSKCON;
struct RSKOBJF;

// The list pair of a kind whose own pair is not built yet. Get writes OBJTYPE and NAME of the
// object whose engine record it is; set reads NAME and gives the owner's engine record, or
// defines an empty one for the kinds whose define routine takes no more than a name (portfolio
// sources, filters, time grids, statistics sets, projects, cross-classifications,
// transformation sets); 0 or 1.
int standin_list_get(RSKCON* con, void* record, SLIST* list, SLPOOL* pool, const char* caller);
int standin_list_set(RSKCON* con, SLIST* list, SLPOOL* pool, const char* caller, void** result,
                     RSKOBJF* owner);
// The free routine of a kind whose own is not built yet: the record stays in the environment
// pool until the environment state is cleared.
void standin_free_record(RSKCON* con, void* record);

// What a save needs of a portfolio file (FILENAME, INFONAME, PATH) until the save works on
// the portfolio-file records: the stand-in reads them from the object's stored list. 0, or 1 when the list cannot
// be read or lacks a name.
struct StoredPortfolioFile {
  std::string file, info, path;
};
int standin_portfolio_file(RSKCON* con, RSKOBJF* object, StoredPortfolioFile* out);
// Runs the web reports of an output's project again after the output moved. The stand-in has
// no web reports to run; 0.
int standin_rerun_web_reports(RSKCON* con, RSKOBJF* output);

}  // namespace qor
