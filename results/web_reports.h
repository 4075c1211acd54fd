// Running a web report: the bookmark of a run's result in the user's bookmark catalog and the
// generated publishing program that sends the applet page's URL to the report's addressees.
#pragma once

namespace qor {

struct SLPOOL;
struct SLIST;
struct RSKCON;
struct RSKWEB;
struct RSKOUT;
struct RSKENV;

// Runs a web report over an output object: files its bookmark when asked, then submits the
// publishing program when it has addressees. 0, or the first nonzero submission status (1
// when the program cannot be built safely; the bookmark is filed all the same), else kRcWrite
// when the bookmark could not be filed (425/30; the program is submitted all the same).
[[nodiscard]] int rskwebr(RSKCON* con, RSKWEB* report, RSKOUT* output);

// Files the bookmark of an output in catalog RISKBOOK of library RISKBOOK (when assigned) or
// QORUSER. 0; -3 when no unique entry name fits; another negative code when the entry cannot
// be written (after its message).
[[nodiscard]] int save_bm(SLPOOL* pool, RSKWEB* report, const RSKENV* env, const RSKOUT* output,
            const char* date_text);
// The first entry name kind_1, kind_2, ... that no SLIST entry of the catalog RISKBOOK of the
// library has. 0; -1 when the catalog does not exist (the name is then kind_1, which the write
// creates); -2 when it cannot be opened otherwise; -3 when no name fits in 32 characters.
[[nodiscard]] int unique_bmentry(const char* libref, int kind, char* name);
// The bookmark's list: ENV, PROJ, REP, GROUPNO, LINK, NOTES, TYPE. 0 or -1.
[[nodiscard]] int make_bmlist(SLPOOL* pool, RSKWEB* report, const RSKENV* env, const RSKOUT* output,
                SLIST* list);

}  // namespace qor
