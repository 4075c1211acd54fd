// Project object lists. The reader sets every item through the engine's project setter, in
// the order of the list, and applies the project's options last.
#include "envstore/project_lists.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/cross_classes.h"
#include "engine/currencies.h"
#include "engine/portfolio_objects.h"
#include "engine/projects.h"
#include "engine/rskcon.h"
#include "engine/run_routines.h"
#include "envstore/list_access.h"
#include "envstore/list_items.h"
#include "records/object_record.h"
#include "envstore/option_lists.h"
#include "host/log.h"
#include "host/missing.h"

namespace qor {
namespace {

constexpr int kSublist = 0x54;
// Used by rssprjs when CFMAXSIZE reads as a missing value.
constexpr int kDefaultCashFlowSize = 10000;

// A name list appended under name and filled; 1 when it cannot be made or appended.
int put_names(SLIST* list, SLPOOL* pool, const char* name, const ProjectNameList& names,
              const char* c) {
  SLIST* sub = nullptr;
  if (!slnewl(pool, kSublist, &sub)) {
    xpmlog(598, 113, static_cast<int>(std::strlen(c)), c);
    return 1;
  }
  // The sublist goes into the list, by its id, before it is filled. A project without names of
  // this kind therefore still gets an empty sublist under the item name, which required_names
  // needs to find when the list is read back.
  if (rsoinsl(list, slid(sub), name, -1, c) != 0) return 1;
  // An insertion into a list it holds cannot fail.
  for (NameListNode* n = names.head; n; n = n->next) (void)put_name(sub, n->name, nullptr, c);
  return 0;
}

// The output library reference, 8 characters blank padded (a project without one has zeros).
int put_library(SLIST* list, const char* libref, const char* c) {
  char padded[8];
  // Each zero byte becomes a blank on its own, so "WORK" followed by four zeros is written as
  // "WORK" and four blanks. The field has no terminator, hence the explicit length of 8 below.
  for (int i = 0; i < 8; ++i) padded[i] = libref[i] ? libref[i] : ' ';
  return rsoinsc(list, padded, 8, "OUTLIB", -1, c);
}

// The length is tested first, so the text of an empty item is not looked at. Only the first
// character decides: a text that starts with a blank counts as blank whatever follows it.
bool blank_or_empty(const ListText& t) { return t.length == 0 || t.text[0] == ' '; }

// Adds each readable item of a name list with item code; stops at the first unreadable one.
// 1 when a name cannot be added (only memory refuses one, reported), else 0.
int add_names(RSKCON* con, RSKPRJ* p, SLIST* names, SLPOOL* pool, int item, const char* c) {
  // List items are numbered from 1, and the names reach the project setter in list order.
  for (int i = 1; i <= slnitm(names); ++i) {
    ListText t{};
    // An unreadable item ends the list without failing it: of three names with the second
    // unreadable, only the first is added and the result is still 0.
    if (rsoitmc(names, i, pool, &t, c) != 0) return 0;
    NameHead n = head_of(t.text, t.length);
    if (rskprja(con, p, item, &n, nullptr) != 0) return 1;
  }
  return 0;
}

int required_names(RSKCON* con, RSKPRJ* p, SLIST* list, SLPOOL* pool, const char* name, int item,
                   const char* c) {
  SLIST* names = nullptr;
  // A list without this item fails the whole project, unlike in optional_names.
  if (rsogetl(list, name, -1, &names, c) != 0) return 1;
  return add_names(con, p, names, pool, item, c);
}

int optional_names(RSKCON* con, RSKPRJ* p, SLIST* list, SLPOOL* pool, const char* name, int item,
                   const char* c) {
  int id = 0;
  // Absence is tested with slgnl, and an absent item counts as an empty list, so the project still
  // loads.
  if (slgnl(list, name, -1, &id) != 0) return 0;
  SLIST* names = slistp(nullptr, id);
  return names ? add_names(con, p, names, pool, item, c) : 0;
}

}  // namespace

// Writes the items that rssprjs reads back under the same names. The insertions are chained with
// ||, so the first failure stops the writing and returns 1, with the items inserted until then
// still in the list.
int rssprjg(RSKCON* con, RSKPRJ* p, SLIST* list, SLPOOL* pool, const char* caller) {
  const char* c = caller ? caller : "";
  if (rsoinsc(list, "PROJECT", -1, "OBJTYPE", -1, c) || put_name(list, p->name, "NAME", c) ||
      put_name(list, p->portfolio_file, "TRANSFILE", c) ||
      put_names(list, pool, "FILTERS", p->filters, c) ||
      put_names(list, pool, "INPUTDATA", p->market_sources, c) ||
      put_names(list, pool, "PRSLIST", p->transformation_sets, c) ||
      put_names(list, pool, "PRMLIST", p->project_methods, c) ||
      put_names(list, pool, "PVMLIST", p->post_var_methods, c) ||
      put_names(list, pool, "PPMLIST", p->post_price_methods, c) ||
      put_names(list, pool, "ANALYSIS", p->analyses, c) ||
      put_name(list, p->statistics, "STATISTICS", c) || put_name(list, p->output_name, "OUT", c) ||
      put_name(list, p->output_path, "OUTPATH", c) ||
      put_library(list, p->output_library, c))
    return 1;
  SLIST* options = nullptr;
  if (!slnewl(pool, kSublist, &options)) {
    xpmlog(598, 113, static_cast<int>(std::strlen(c)), c);
    return 1;
  }
  if (rsoinsl(list, slid(options), "OPTIONS", -1, c) || rssoptg(con, options, &p->options))
    return 1;
  // An unset numeraire starts with a zero byte and is written with length 0, which rssprjs skips
  // as empty; otherwise exactly three characters are written.
  int numeraire = p->numeraire[0] == '\0' ? 0 : 3;
  // The on/off fields are written as exactly 1 or 0, whatever nonzero value the record holds.
  if (rsoinsc(list, p->numeraire, numeraire, "NUMERAIRE", -1, c) ||
      put_name(list, p->cross_class, "CROSSCLASS", c) ||
      rsoinsd(list, p->netting ? 1 : 0, "NETSET", -1, c) ||
      rsoinsd(list, p->netting_type ? 1 : 0, "NETTYPE", -1, c) ||
      put_names(list, pool, "MODELS", p->models, c) ||
      put_names(list, pool, "REPORTS", p->reports, c) ||
      rsoinsd(list, p->default_date, "DFLTDATE", -1, c) ||
      rsoinsd(list, p->al_type ? 1 : 0, "ALTYPE", -1, c) ||
      rsoinsd(list, p->cf_distribution, "CFDIST", -1, c) ||
      rsoinsd(list, p->cf_max_size, "CFMAXSIZE", -1, c) ||
      rsoinsd(list, p->bucket_by ? 1 : 0, "CFBUCKETBY", -1, c))
    return 1;
  // The length is tested before the text, so a bucket of length 0 may have a null text; the
  // insertion below then passes an empty string in its place.
  int bucket = p->cf_bucket.length == 0 || p->cf_bucket.text[0] == '\0' ? 0 : p->cf_bucket.length;
  if (rsoinsc(list, p->cf_bucket.text ? p->cf_bucket.text : "", bucket, "CFBUCKET", -1, c) ||
      rsoinsd(list, p->bucket_relative ? 1 : 0, "CFBUCKETTYPE", -1, c) ||
      rsoinsd(list, p->bucket_start, "CFBUCKETSTART", -1, c))
    return 1;
  return 0;
}

int rssprjs(RSKCON* con, SLIST* list, SLPOOL* pool, const char* caller, RSKOBJF** out,
            RSKOBJF* existing) {
  const char* c = caller ? caller : "";
  ListText t{};
  if (rsogetc(list, "NAME", -1, &t, c) != 0) return 1;
  NameHead name = head_of(t.text, t.length);
  RSKOBJF* object = nullptr;
  if (rskprjd(con, &object, &name, nullptr, existing) != 0) return 1;
  // Handed out before the remaining items are read, so a caller that gets 1 from a later failure
  // may already hold the object, with only part of its items set.
  if (out) *out = object;
  auto* p = static_cast<RSKPRJ*>(object->record);
  NameHead pn = head_of(p->name.text, p->name.length);

  if (rsogetc(list, "TRANSFILE", -1, &t, c) != 0) return 1;
  if (t.length > 0) {
    NameHead file = head_of(t.text, t.length);
    // An unknown portfolio file is only reported; its name is set on the project all the same.
    if (!rsktdf(con, &file)) xpmlog(598, 3030, file.length, file.text, pn.length, pn.text);
    if (rskprja(con, p, kItemPortfolioFile, &file, nullptr) != 0) return 1;
  }
  if (required_names(con, p, list, pool, "FILTERS", kItemFilter, c) ||
      required_names(con, p, list, pool, "INPUTDATA", kItemMarketSource, c) ||
      required_names(con, p, list, pool, "PRSLIST", kItemTransformationSet, c))
    return 1;
  // The three method lists may be absent, but ANALYSIS, in the same chain, must be there.
  if (optional_names(con, p, list, pool, "PRMLIST", kItemProjectMethod, c) ||
      optional_names(con, p, list, pool, "PVMLIST", kItemPostVarMethod, c) ||
      optional_names(con, p, list, pool, "PPMLIST", kItemPostPriceMethod, c) ||
      required_names(con, p, list, pool, "ANALYSIS", kItemAnalysis, c))
    return 1;
  if (rsogetc(list, "STATISTICS", -1, &t, c) != 0) return 1;
  if (t.length > 0) {
    NameHead n = head_of(t.text, t.length);
    if (rskprja(con, p, kItemStatistics, &n, nullptr) != 0) return 1;
  }
  if (required_names(con, p, list, pool, "MODELS", kItemModel, c) ||
      required_names(con, p, list, pool, "REPORTS", kItemReport, c))
    return 1;
  // Both items must be present, yet a blank one is accepted and leaves the setter uncalled.
  for (auto [item_name, item] : {std::pair{"OUT", kItemOutputName}, {"OUTPATH", kItemOutputPath}}) {
    if (rsogetc(list, item_name, -1, &t, c) != 0) return 1;
    if (!blank_or_empty(t)) {
      NameHead n = head_of(t.text, t.length);
      if (rskprja(con, p, item, &n, nullptr) != 0) return 1;
    }
  }
  char libref[9];
  int libref_length = 0;
  if (slgnc(list, "OUTLIB", -1, libref, sizeof libref, &libref_length) == 0) {
    char padded[8];
    std::memset(padded, ' ', sizeof padded);
    // A blank library still reaches the setter, as eight blanks. The limit of 8 keeps the copy
    // inside padded.
    if (libref_length > 0 && libref[0] != ' ')
      std::memcpy(padded, libref, std::min(libref_length, 8));
    NameHead n = head_of(padded, 8);
    if (rskprja(con, p, kItemOutputLibrary, &n, padded) != 0) return 1;
  }
  if (rsogetc(list, "NUMERAIRE", -1, &t, c) != 0) return 1;
  if (!blank_or_empty(t)) {
    // The currency is looked up by a three-character code: a shorter text keeps its trailing
    // blanks and a longer one is cut.
    char code[4] = {' ', ' ', ' ', '\0'};
    std::memcpy(code, t.text, std::min(t.length, 3));
    // An unknown currency refuses the project, whereas an unknown portfolio file or cross class is
    // only reported.
    if (!rskcur(con, code)) {
      xpmlog(598, 3031, t.length, t.text, pn.length, pn.text);
      return 1;
    }
    NameHead n = head_of(t.text, t.length);
    if (rskprja(con, p, kItemNumeraire, &n, nullptr) != 0) return 1;
  }
  if (rsogetc(list, "CROSSCLASS", -1, &t, c) != 0) return 1;
  if (t.length > 0) {
    NameHead n = head_of(t.text, t.length);
    if (!rskccs(con, &n)) xpmlog(598, 3032, n.length, n.text, pn.length, pn.text);
    if (rskprja(con, p, kItemCrossClass, &n, nullptr) != 0) return 1;
  }
  double v = 0;
  if (rsogetd(list, "NETSET", -1, &v, c) != 0) return 1;
  // A missing value would pass the nonzero test, so it is excluded first and leaves netting unset.
  if (!is_missing(v) && v != 0 && rskprja(con, p, kItemNetting, nullptr, nullptr) != 0) return 1;
  if (rsogetd(list, "NETTYPE", -1, &v, c) != 0) return 1;
  // A zero leaves the flag as the record already has it.
  if (v != 0) p->netting_type = 1;
  p->default_date = optional_number(list, "DFLTDATE");
  p->cf_distribution = optional_number(list, "CFDIST");
  if (rsogetd(list, "ALTYPE", -1, &v, c) != 0) return 1;
  if (v != 0) p->al_type = 1;
  v = optional_number(list, "CFMAXSIZE");
  // A fraction is dropped: 250.7 gives 250.
  p->cf_max_size = is_missing(v) ? kDefaultCashFlowSize : static_cast<std::int32_t>(v);
  // Searched for first because rsogetc on an absent item would fail the project, and this item may
  // be absent.
  if (slsrchn(list, "CFBUCKET", -1) > 0) {
    if (rsogetc(list, "CFBUCKET", -1, &t, c) != 0) return 1;
    if (!blank_or_empty(t)) {
      NameHead n = head_of(t.text, t.length);
      if (rskprja(con, p, kItemCashFlowBucket, &n, nullptr) != 0) return 1;
    }
  }
  if (rsogetd(list, "CFBUCKETBY", -1, &v, c) != 0) return 1;
  if (v != 0) p->bucket_by = 1;
  if (rsogetd(list, "CFBUCKETTYPE", -1, &v, c) != 0) return 1;
  if (v != 0) p->bucket_relative = 1;
  p->bucket_start = optional_number(list, "CFBUCKETSTART");
  SLIST* options = nullptr;
  // OPTIONS must be present, and the result of reading it becomes the result of the whole project.
  if (rsogetl(list, "OPTIONS", -1, &options, c) != 0) return 1;
  return rssopts(con, options, &p->options);
}

}  // namespace qor
