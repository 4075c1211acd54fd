// moddprn: prints a model from its catalog entry: the model program's equations, the roles of
// the specification and, for a fitted model, the fit's tables.
#include <memory>
#include <string>

#include "host/log.h"
#include "host/model_services.h"
#include "platform/models/model_entry.h"

namespace qor {

using platform::models::EntryName;
using platform::models::kMessageSet;

// Prints a stored model in stages, from the catalog entry's specification to the tables of its
// fit. The member is read into a list held by a local pool, then the source lines, the variable
// roles and the fit results are each taken from that list and sent to the output. Failures to read
// the entry or its results go to the log and return 1. What was printed before a failure in the
// results stays printed.
int moddprn(const char* entry, int length, void*) {
  namespace m = platform::models;
  // A null entry or a negative length gives an empty text, so the parser decides what to do with
  // it.
  std::string text(entry ? entry : "", entry ? static_cast<std::size_t>(length < 0 ? 0 : length) : 0);
  EntryName name;
  if (!m::parse_entry_name(text, "MODPARMS", &name)) {
    xpmlog(kMessageSet, 331, text.c_str());
    return 1;
  }
  // The pool is released on every return path, so the list must not be kept beyond this call.
  std::unique_ptr<SLPOOL, void (*)(SLPOOL*)> pool(slpool_new(4), slpool_free);
  SLIST* list = nullptr;
  if (!pool || !slnewl(pool.get(), 0, &list) || !m::read_parms_member(name, list)) {
    xpmlog(kMessageSet, 330, name.full().c_str());
    return 1;
  }
  int id = 0;
  SLIST* modspec = slitml(list, 1, &id) == 0 ? slistp(nullptr, id) : nullptr;
  std::string modelfile = m::text_item(modspec, "MODELFILE");
  std::string data = m::text_item(m::sublist(m::sublist(modspec, "ESTIMATES"), "DATA_OPTIONS"), "DATA=");
  xpmout(kMessageSet, 340, name.full().c_str());
  xpmout(kMessageSet, 358, data.c_str(), modelfile.c_str());
  EntryName program;
  std::vector<std::string> lines;
  // The listing is optional: a name that does not parse, or a source that is unreadable or empty,
  // skips it without a message.
  if (m::parse_entry_name(modelfile, "MODEL", &program)) {
    EntryName source = program;
    source.type = "SOURCE";
    if (m::read_source(source, &lines) && !lines.empty()) {
      xpmout(kMessageSet, 341);
      for (const auto& l : lines)
        if (!l.empty()) xpmout(kMessageSet, 342, l.back() == ';' ? l.substr(0, l.size() - 1).c_str() : l.c_str());
    }
  }
  for (const char* role : {"ENDO", "EXOG", "CONTROL", "WEIGHT", "IDVARS"}) {
    auto names = m::item_names(m::sublist(modspec, role));
    if (names.empty()) continue;
    std::string s;
    for (const auto& n : names) s += " " + n;
    xpmout(kMessageSet, 343, role, s.c_str());
  }
  m::FittedModel fit;
  int problem = m::read_results(list, &fit);
  // Code 300 ends the print normally, with the equations and roles already shown; other nonzero
  // codes return 1.
  if (problem == 300) {
    xpmout(kMessageSet, 357);
    return 0;
  }
  if (problem) {
    if (problem == 301)
      xpmlog(kMessageSet, 301, name.full().c_str(), 0, m::kResultsVersion);
    else
      xpmlog(kMessageSet, problem, name.full().c_str());
    return 1;
  }
  xpmout(kMessageSet, 344, static_cast<int>(fit.nobs), fit.first, fit.last);
  xpmout(kMessageSet, 345);
  xpmout(kMessageSet, 346);
  for (const auto& p : fit.parms)
    xpmout(kMessageSet, 347, p.parameter.c_str(), p.equation.c_str(), p.estimate, p.stderr_, p.t,
           p.probt);
  xpmout(kMessageSet, 348);
  xpmout(kMessageSet, 349);
  for (const auto& e : fit.equations)
    xpmout(kMessageSet, 350, e.equation.c_str(), e.df, e.sse, e.mse, e.rsq);
  if (!fit.tests.empty()) xpmout(kMessageSet, 351);
  for (const auto& t : fit.tests)
    xpmout(kMessageSet, 352, t.text.c_str(), t.b, t.a, t.c);
  if (!fit.estimates.empty()) xpmout(kMessageSet, 353);
  for (const auto& e : fit.estimates)
    xpmout(kMessageSet, 354, e.text.c_str(), e.a, e.b, e.c, e.d);
  xpmout(kMessageSet, 355);
  // Sigma is a packed lower triangle, so at runs on across the rows. With three series the rows
  // take 1, 2 and 3 values, and the third row starts at sigma[3].
  std::size_t at = 0;
  for (std::size_t i = 0; i < fit.sigma_names.size(); ++i) {
    std::string row;
    char cell[64];
    for (std::size_t j = 0; j <= i; ++j) {
      xpsstr(cell, sizeof cell, "  %.76f", fit.sigma[at++]);
      row += cell;
    }
    xpmout(kMessageSet, 356, fit.sigma_names[i].c_str(), row.c_str());
  }
  return 0;
}

}  // namespace qor
