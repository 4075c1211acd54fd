// The opens by graph kind: profit-and-loss curves and surfaces, simulated densities with their
// statistics and importance, and simulation statistics over time, each reading its result data
// sets into the navigators and the BY lists of the information list.
#include "graphs/graph_opens.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "graphs/graph_actions.h"
#include "graphs/graph_extract.h"
#include "graphs/graph_labels.h"
#include "graphs/graph_lists.h"
#include "host/formats.h"
#include "host/library.h"
#include "host/log.h"
#include "host/message_format.h"
#include "support/runtime.h"

namespace qor {
namespace {

constexpr int kMsgSet = 598, kMsgNoAnalysis = 7061, kMsgNoPosition = 7062, kMsgNoRead = 7063;
// The messages of a data set that cannot be opened, by cause: 7080 + cause - 1.
constexpr int kMsgOpenCause = 7080;
constexpr int kBadList = 100, kNoGroup = 110, kTooFew = 120, kNotUsable = 150;
constexpr int kNoBy = 9;

constexpr int kMsgTooFewPlotted = 7087, kMsgLeftOut = 7089, kMsgNotGrouped = 7090;

// A failed step of an open: 598/7019 unless a message has already reported its cause.
int logged(const RSKGRAF* g, int code) { return rskg_unreported(g, code); }

std::string libref_text(const char* libref) {
  return std::string(libref, static_cast<std::size_t>(rskg_trimmed(libref, 8)));
}
std::string member_text(const RSKGNAME& member) {
  std::string m(member.name, static_cast<std::size_t>(std::clamp<int>(member.length, 0, 32)));
  for (char& c : m) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return m;
}

// Reports why the graph's data set cannot be opened with message 598/number, whose arguments
// are the library and the member: logged once, and kept as the text the open answers.
int open_failed(RSKGRAF* g, int number, int code) {
  std::string lib = libref_text(g->libref), member = member_text(g->member);
  xpmlog(kMsgSet, number, lib.c_str(), member.c_str());
  int n = xpmtext(g->failure, sizeof g->failure, kMsgSet, number, lib.c_str(), member.c_str());
  g->failure_length = static_cast<short>(std::max(n, 0));
  return code;
}

// The navigator of the graph's own data set could not be opened: its cause (an unforeseen one
// after the host's text of its status), else 598/7019.
int primary_open_failed(RSKGRAF* g, int code) {
  int cause = zbynav_open_cause();
  if (cause == kZbyOpenOk) return logged(g, code);
  if (cause == kZbyOpenOther && zbynav_open_status() != 0) xprrlog(zbynav_open_status());
  return open_failed(g, kMsgOpenCause + cause - 1, code);
}

// Opens a navigator on a member of the graph's library; closed again when the open fails.
int open_nav(RSKGRAF* g, const RSKGNAME& member, char* label, ZBYNAV** out) {
  *out = nullptr;
  ZBYNAV* nav = nullptr;
  int rc = zbynavo(&nav, g->libref, member.length, member.name, 0, label);
  if (rc) {
    if (nav) zbynavc(nav);
    return rc;
  }
  *out = nav;
  return 0;
}

SLIST* member_sublist(const RSKGRAF* g, const RSKGNAME& member) {
  return rskg_sublist_named(g->dispvars, member.name, member.length);
}

// The BY line of the current indexes into BYLINE, and the current values into BYGROUP.
int by_line(SLPOOL* pool, RSKGRAF* g) {
  if (g->nby == 0) return rskg_set_text(g->display, "BYLINE", " ", 1) ? kGraphListFailed : 0;
  char* line = nullptr;
  int len = 0;
  int rc = zbynavp(g->nav[g->primary], kZbySet, nullptr, nullptr, &line, &len);
  if (rc != 0 && rc != 2 && rc != 3) return logged(g, rc);
  int cut = std::min(len, 200);
  if (rskg_set_text(g->display, "BYLINE", cut ? line : " ", cut ? cut : 1)) return kGraphListFailed;
  rc = bygroup(pool, g->info[g->primary], g->nby, g->bygroup);
  return rc ? logged(g, rc) : 0;
}

// Totals (with a class variable and more than two groups), the plot data and the BY line.
int show_first_group(SLPOOL* pool, RSKGRAF* g) {
  if (g->nclass > 0 && g->keys && g->keys->ngroups > 2) {
    int rc = bytotal(pool, g, 1);
    if (rc) return logged(g, rc);
  }
  // The extraction reports its own failure.
  return mbynavg(pool, g, nullptr);
}

// The roles of the BY, class and plot variables of the primary data set.
int give_roles(SLPOOL* pool, RSKGRAF* g, ZBYNAV* nav, SLIST* plot) {
  for (SLIST* list : {g->byvars, g->ccvars}) {
    int rc = mbynavvd(pool, nav, list, 0);
    if (rc != 0 && rc != 1) return logged(g, rc);
  }
  int rc = mbynavvd(pool, nav, plot, 1);
  return rc != 0 && rc != 1 ? logged(g, rc) : 0;
}

// Too few of the plot variables were found in the data set.
int too_few_plotted(RSKGRAF* g) { return open_failed(g, kMsgTooFewPlotted, kTooFew); }

int build_by_lists(SLPOOL* pool, RSKGRAF* g) {
  int rc = mbynavb(pool, g);
  if (rc == 0 || rc == kNoBy) return 0;
  // The navigator answers 150 when a BY group's observations are split into several runs.
  return rc == kNotUsable ? open_failed(g, kMsgNotGrouped, rc) : logged(g, rc);
}

// HVAR, HLABEL, VVAR and VLABEL from the first two descriptions of the SIMRFIM sublist.
int importance_names(RSKGRAF* g) {
  SLIST* rfim = rskg_sublist_named(g->dispvars, "SIMRFIM");
  if (!rfim) return kSlNotFound;
  int rc = 0;
  const char* items[2][2] = {{"HVAR", "HLABEL"}, {"VVAR", "VLABEL"}};
  for (int k = 1; k <= 2; ++k) {
    RSKGVAR v;
    rc = rskg_read_var(rfim, k, &v);
    if (rc) return kSlNotFound;
    // An insertion into a list it holds cannot fail.
    if (v.name_length > 0) (void)rskg_set_text(g->display, items[k - 1][0], v.name, v.name_length);
    const char* label = v.label_length > 0 ? v.label : v.name;
    int n = v.label_length > 0 ? v.label_length : v.name_length;
    rc = n > 0 ? rskg_set_text(g->display, items[k - 1][1], label, n) : 0;
  }
  return rc;
}

// The navigator of the primary slot with its roles and BY lists: steps shared by the density
// and the simulation opens.
int open_primary(SLPOOL* pool, RSKGRAF* g, SLIST** plot) {
  g->errors_before = xperrors();
  ZBYNAV* nav = nullptr;
  int rc = open_nav(g, g->member, g->label, &nav);
  if (rc) return primary_open_failed(g, rc);
  g->nav[g->primary] = nav;
  *plot = member_sublist(g, g->member);
  if (!*plot) return logged(g, kTooFew);
  rc = give_roles(pool, g, nav, *plot);
  if (rc) return rc;
  if (g->kind != 4 && slnitm(*plot) < 2) return too_few_plotted(g);
  return build_by_lists(pool, g);
}

// The upper-cased name of BY variable i (at most 32 characters) into buf (room 33): its length.
int by_name(const BYNAV_INFO& f, char* buf) {
  int n = std::clamp<int>(f.name_length, 0, kZbyNameMax);
  wztxxlt(2, f.name, buf, n);
  buf[n] = '\0';
  return n;
}

int key_offset(const ZBYKEYS* keys, int index) {
  int offset = 0;
  for (int i = 0; i < index; ++i) offset += keys->sizes[i];
  return offset;
}

}  // namespace

int mbynavvd(SLPOOL* pool, ZBYNAV* nav, SLIST* descs, int role) {
  int result = 0;
  for (int k = 1; k <= slnitm(descs);) {
    SLIST* d = rskg_sublist_at(descs, k);
    if (!d) return kBadList;
    RSKGVAR v;
    (void)rskg_read_var(descs, k, &v);  // absent: cleared, refused below
    XVDESC desc{};
    int rc = zbynavv(nav, static_cast<short>(v.name_length), v.name, v.character ? 2 : 1, role, 0,
                     &desc);
    if (rc == 1) {
      int id = slid(d);
      slditm(descs, k);
      slfree(pool, id, kSlWithSublists);
      result = 1;
      continue;
    }
    if (rc) return rc;
    if (rskg_set_text(d, "NAME", desc.name, desc.name_length)) return kGraphListFailed;
    if (v.label_length == 0 &&
        rskg_set_text(d, "LABEL", desc.label, rskg_trimmed(desc.label, desc.label_length)))
      return kGraphListFailed;
    char format[48];
    int n = getfmt(&desc, format);
    bool character = desc.type == kXoCharacter;
    if (character && format[0] == '.') {
      if (role == 1)
        n = xpsstr(format, sizeof format, "$%i.", desc.length);
      else
        format[0] = ' ', n = 1;
    }
    (void)rskg_set_text(d, "FORMAT", format, n);  // an insertion into a list it holds cannot fail
    if (role != 1) {
      ++k;
      continue;
    }
    int failed = 0;
    if (character) {
      failed = rskg_set_short(d, "NLNG", static_cast<short>(desc.length));
    } else {
      int fl = std::clamp(desc.format_length, 0, 32);
      long code = fl > 0 ? xfrname(desc.format, fl, kXfNumericFormat, 0, nullptr) : 0;
      failed = rskg_set_integer(d, "DATEFMT", zintfmx(desc.format, fl)) +
               rskg_set_integer(d, "NFCODE", code) +
               rskg_set_short(d, "NFL", static_cast<short>(desc.format_width)) +
               rskg_set_short(d, "NFD", static_cast<short>(desc.format_decimals));
    }
    if (failed) return kGraphListFailed;
    ++k;
  }
  return result;
}

int mbynavvb(SLPOOL*, ZBYNAV* nav, SLIST* byinfo) {
  for (int k = 1; k <= slnitm(byinfo); ++k) {
    SLIST* info = rskg_sublist_at(byinfo, k);
    char name[40];
    int n = slitmn(byinfo, k, name, sizeof name);
    if (!info || n < 0) return kBadList;
    char type[4] = {};
    (void)slgnc(info, "TYPE", -1, type, sizeof type, nullptr);  // absent, the default stands
    XVDESC desc{};
    int rc = zbynavv(nav, static_cast<short>(std::min(n, 32)), name,
                     type[0] == 'C' || type[0] == 'c' ? 2 : 1, 0, 1, &desc);
    if (rc) return rc;
    if (rskg_set_text(info, "NAME", desc.name, desc.name_length)) return kGraphListFailed;
  }
  return 0;
}

int mbynavb(SLPOOL* pool, RSKGRAF* g) {
  int p = g->primary;
  int rc = zbynavb(g->nav[p], &g->nby, &g->info[p], &g->keys);
  if (rc != 0 && rc != kNoBy) return rc;
  g->nbylist = g->nclass = 0;
  for (int i = 0; i < g->nby && rc != kGraphListFailed; ++i) {
    const BYNAV_INFO& f = g->info[p][i];
    char name[kZbyNameMax + 1];
    int n = by_name(f, name);
    bool by = slsrchn(g->byvars, name, n) > 0;
    const char* bytype = by ? "BY" : "CC";
    ++(by ? g->nbylist : g->nclass);
    SLIST* sel = rskg_new_sublist(pool, by ? g->byselect : g->ccselect, name, n);
    SLIST* group = rskg_new_sublist(pool, g->bygroup, name, n);
    if (group) {
      // An insertion into a list it holds cannot fail.
      (void)slinsc(group, bytype, 2, "BYTYPE", -1, kSlAppend);
      (void)slinsi(group, i + 1, "BYINFO", -1, kSlAppend);
    }
    SLIST* info = rskg_new_sublist(pool, g->byinfo, name, n);
    SLIST* values = nullptr;
    if (!sel || !info || slinsi(sel, i + 1, "BYINFO", -1, kSlAppend) ||
        slinsc(info, bytype, 2, "BYTYPE", -1, kSlAppend) ||
        slinsc(info, f.Type == kXoCharacter ? "C" : "N", 1, "TYPE", -1, kSlAppend) ||
        !(values = rskg_new_sublist(pool, info, "VALUES"))) {
      rc = kGraphListFailed;
      break;
    }
    for (int k = 0; k < f.NValues; ++k) {
      int len = f.ValSize;
      const char* v = rskg_trim(f.values + k * f.ValSize, &len);
      if (slinsc(values, v, len, "", 0, kSlAppend)) {
        rc = kGraphListFailed;
        break;
      }
    }
  }
  if (rc == kGraphListFailed) return rc;
  if (g->nby == 0) return kNoBy;
  int width = rskg_digits(g->keys->ngroups);
  for (int k = 0; k < g->keys->ngroups; ++k) {
    SLIST* grp = nullptr;
    int id = slnewl(pool, kGraphListAttributes, &grp);
    if (id == 0) return kGraphListFailed;
    for (int i = 0; i < g->nby; ++i) {
      char name[kZbyNameMax + 1];
      int n = by_name(g->info[p][i], name);
      int len = g->keys->sizes[i];
      const char* v = rskg_trim(g->keys->keys[k] + key_offset(g->keys, i), &len);
      if (slinsc(grp, v, len, name, n, kSlAppend)) {
        slfree(pool, id, kSlWithSublists);
        return kGraphListFailed;
      }
    }
    char name[24];
    int n = rskg_row_name(k + 1, width, name, sizeof name);
    rc = slinsl(g->bygrpinfo, id, name, n, kSlAppend);
    if (rc) {
      slfree(pool, id, kSlWithSublists);
      return kGraphListFailed;
    }
  }
  return rc;
}

int open_pl(SLPOOL* pool, RSKGRAF* g) {
  g->errors_before = xperrors();
  ZBYNAV* nav = nullptr;
  int rc = open_nav(g, g->member, g->label, &nav);
  if (rc) return primary_open_failed(g, rc);
  g->nav[0] = nav;
  rc = give_roles(pool, g, nav, g->dispvars);
  if (rc) return rc;
  if (slnitm(g->dispvars) < 2) return too_few_plotted(g);
  rc = build_by_lists(pool, g);
  if (rc) return rc;
  rc = show_first_group(pool, g);
  if (rc) return rc;
  if (checkdateformat(pool, g->dispvars) && set_datalist(pool, g->dispvars, 1, g->datalist))
    return logged(g, kGraphListFailed);
  return by_line(pool, g);
}

int open_pdf(SLPOOL* pool, RSKGRAF* g) {
  SLIST* plot = nullptr;
  int rc = open_primary(pool, g, &plot);
  if (rc) return rc;
  static const int kOthers[3][2] = {{4, 5}, {3, 5}, {3, 4}};
  if (g->kind >= 3 && g->kind <= 5)
    // A piece that cannot be opened is left out.
    for (int kind : kOthers[g->kind - 3]) (void)open_add(pool, g, kind);
  rc = show_first_group(pool, g);
  if (rc) return rc;
  rc = by_line(pool, g);
  if (rc) return rc;
  if (SLIST* dens = rskg_sublist_named(g->dispvars, "SIMDENS")) {
    const char* items[] = {"XVAR1", "XVAR2", "YVAR", "YVAR2"};
    for (int k = 1; k <= 4; ++k) {
      RSKGVAR v;
      if (rskg_read_var(dens, k, &v) == 0 && v.name_length > 0)
        // An insertion into a list it holds cannot fail.
        (void)rskg_set_text(g->display, items[k - 1], v.name, v.name_length);
    }
  }
  return importance_names(g);
}

int open_sim(SLPOOL* pool, RSKGRAF* g) {
  SLIST* plot = nullptr;
  int rc = open_primary(pool, g, &plot);
  if (rc) return rc;
  // A piece that cannot be opened is left out.
  if (g->kind == 4) (void)open_add(pool, g, 5);
  if (g->kind == 5) (void)open_add(pool, g, 4);
  (void)simtime_pseudomap(pool, g, plot);
  rc = show_first_group(pool, g);
  if (rc) return rc;
  rc = by_line(pool, g);
  if (rc) return rc;
  return importance_names(g);
}

// A data set that cannot be added is left out of the graph: its slot stays empty, and a warning
// names it (after the navigator's own message when it has one). The graph goes on without it, so
// its failure is no error of the open.
int open_add(SLPOOL* pool, RSKGRAF* g, int kind) {
  RSKGNAME member;
  int slot = getmem(kind, &member);
  if (slot < 0) return kNotUsable;
  char lib[9] = {};
  std::memcpy(lib, g->libref, 8);
  if (xdfxst2(lib, member.name, member.length, "DATA    ") != 0) {
    g->nav[slot] = nullptr;
    return kNotUsable;
  }
  auto left_out = [&](int code) {
    zbynav_forget_open_cause();
    std::string l = libref_text(g->libref);
    xpmlog(kMsgSet, kMsgLeftOut, l.c_str(), member_text(member).c_str(), l.c_str(),
           member_text(g->member).c_str());
    return code;
  };
  ZBYNAV* nav = nullptr;
  int rc = open_nav(g, member, nullptr, &nav);
  if (rc) return left_out(rc);
  auto drop = [&](int code) {
    zbynavc(nav);
    g->nav[slot] = nullptr;
    g->info[slot] = nullptr;
    return left_out(code);
  };
  SLIST* plot = member_sublist(g, member);
  if (!plot) return drop(kTooFew);
  rc = mbynavvd(pool, nav, plot, 1);
  if (rc != 0 && rc != 1) return drop(rc);
  if (g->kind != 4 && slnitm(plot) < 2) return drop(kTooFew);
  rc = mbynavvb(pool, nav, g->byinfo);
  if (rc) return drop(rc);
  int nby = 0;
  rc = zbynavb(nav, &nby, &g->info[slot], nullptr);
  if (rc != 0 && rc != kNoBy) return drop(rc);
  g->nav[slot] = nav;
  return 0;
}

int simtime_pseudo(const char* analysis, int alen, const char* simcase, int clen, const char* part,
                   int plen, const char* result, int rlen, int width, char* buffer) {
  if (width < 1) return 0;
  std::memset(buffer, ' ', static_cast<std::size_t>(width));
  const char* rest = result + std::min(rlen, 3);
  int n = std::max(rlen - 3, 0);
  if (n > 0 && rest[0] != ':') {
    const void* colon = std::memchr(rest, ':', static_cast<std::size_t>(n));
    if (colon) n = static_cast<int>(static_cast<const char*>(colon) - rest);
  }
  std::vector<char> text(static_cast<std::size_t>(width) + 1);
  int len;
  if (clen == 0 || plen == 0)
    len = xpsstr(text.data(), width, "%*s. %*s", alen, analysis, n, rest);
  else if (clen == 1 && simcase[0] == '0')
    len = xpsstr(text.data(), width, "%*s. %*s: %*s", alen, analysis, n, rest, plen, part);
  else
    len = xpsstr(text.data(), width, "%*s. %*s: (%*s) %*s", alen, analysis, n, rest, clen, simcase,
                 plen, part);
  len = std::min(len, width - 1);
  std::memcpy(buffer, text.data(), static_cast<std::size_t>(len));
  return len;
}

int simtime_pseudomap(SLPOOL* pool, RSKGRAF* g, const SLIST* descs) {
  if (slnitm(descs) <= 0) return kTooFew;
  slclear(g->pseudomap, kSlWithSublists);
  int ppos = slsrchn(descs, "SIMULATIONPART", -1), rpos = slsrchn(descs, "RESULTNAME", -1);
  RSKGVAR part, result;
  if (ppos <= 0 || rpos <= 0 || rskg_read_var(descs, ppos, &part) ||
      rskg_read_var(descs, rpos, &result) || part.name_length == 0 || result.name_length == 0 ||
      part.nlng <= 0 || result.nlng <= 0)
    return kBadList;
  char part_item[40], result_item[40];
  rskg_upper_name(part, part_item);
  rskg_upper_name(result, result_item);
  int part_col = ppos < rpos ? 0 : 1, result_col = 1 - part_col;
  if (g->nbylist > 2) return kBadList;
  const BYNAV_INFO* info = g->info[g->primary];
  int a = slsrchn(g->byinfo, "ANALYSISNUMBER", -1);
  if (a < 1 || a > g->nby) return kBadList;
  int c = 0;
  if (g->nbylist == 2) {
    c = slsrchn(g->byinfo, "SIMULATIONCASE", -1);
    if (c < 1 || c > g->nby) return kBadList;
  }
  int aoff = key_offset(g->keys, a - 1), asize = g->keys->sizes[a - 1];
  int coff = c ? key_offset(g->keys, c - 1) : 0, csize = c ? g->keys->sizes[c - 1] : 0;
  auto key_part = [&](int k, int off, int size, int* len) {
    *len = size;
    return rskg_trim(g->keys->keys[k] + off, len);
  };

  SLIST* work = nullptr;
  int work_id = slnewl(pool, kGraphListAttributes, &work);
  if (work_id == 0) return kGraphListFailed;
  std::vector<int> noted;
  for (int k = 0; k < g->keys->ngroups; ++k) {
    int alen = 0, clen = 0;
    const char* av = key_part(k, aoff, asize, &alen);
    std::string text(av, static_cast<std::size_t>(alen));
    if (c) {
      const char* cv = key_part(k, coff, csize, &clen);
      text += "<@>" + std::string(cv, static_cast<std::size_t>(clen));
    }
    int tl = static_cast<int>(text.size());
    if (slsrchc(work, text.c_str(), tl, 0, 0, 1) > 0) continue;
    if (slinsc(work, text.c_str(), tl, "", 0, kSlAppend)) {
      slfree(pool, work_id, kSlWithSublists);
      return kGraphListFailed;
    }
    noted.push_back(k);
  }
  if (noted.empty()) {
    slfree(pool, work_id, kSlWithSublists);
    xpmlog(kMsgSet, kMsgNoAnalysis);
    return kNoGroup;
  }
  char analysis_item[kZbyNameMax + 1], case_item[kZbyNameMax + 1];
  by_name(info[a - 1], analysis_item);
  if (c) by_name(info[c - 1], case_item);
  int width = rskg_digits(static_cast<int>(noted.size()));
  int choice = 0, result_code = 0;
  const int buffer_width = part.nlng + result.nlng + asize + csize;
  std::vector<char> buffer(static_cast<std::size_t>(buffer_width) + 1);
  ZBYNAV* nav = g->nav[g->primary];
  for (int k : noted) {
    if ((result_code = bysetgroup(pool, g, k + 1)) != 0) {
      xpmlog(kMsgSet, kMsgNoPosition);
      continue;
    }
    int nobs = 0, group = 0;
    char** chr = nullptr;
    result_code = zbynavg(nav, &nobs, &group, 0, nullptr, 2, &chr);
    if (result_code || nobs == 0) {
      if (!result_code) result_code = 1;
      xpmlog(kMsgSet, kMsgNoRead);
      continue;
    }
    int alen = 0, clen = 0;
    const char* av = key_part(k, aoff, asize, &alen);
    const char* cv = c ? key_part(k, coff, csize, &clen) : "";
    slclear(work, 0);
    for (int i = 0; i < nobs && result_code == 0; ++i) {
      int pl = std::min<int>(part.nlng, nav->charlen[part_col]);
      int rl = std::min<int>(result.nlng, nav->charlen[result_col]);
      const char* pv =
          rskg_trim(chr[part_col] + static_cast<std::size_t>(i) * nav->charlen[part_col], &pl);
      const char* rv =
          rskg_trim(chr[result_col] + static_cast<std::size_t>(i) * nav->charlen[result_col], &rl);
      if (pl == 0 || rl == 0 || slsrchc(work, pv, pl, 0, 1, 1) > 0) continue;
      if (slinsc(work, pv, pl, "", 0, kSlAppend)) {
        result_code = kGraphListFailed;
        break;
      }
      int tl = simtime_pseudo(av, alen, cv, clen, pv, pl, rv, rl, buffer_width, buffer.data());
      tl = rskg_trimmed(buffer.data(), tl);
      if (tl == 0) continue;
      char name[24];
      int n = rskg_row_name(++choice, width, name, sizeof name);
      SLIST* entry = rskg_new_sublist(pool, g->pseudomap, name, n);
      if (!entry || slinsc(entry, av, alen, analysis_item, -1, kSlAppend) ||
          (c && slinsc(entry, cv, clen, case_item, -1, kSlAppend)) ||
          slinsc(entry, pv, pl, part_item, -1, kSlAppend) ||
          slinsc(entry, rv, rl, result_item, -1, kSlAppend) ||
          slinsc(entry, buffer.data(), tl, "PSEUDOVALUE", -1, kSlAppend))
        result_code = kGraphListFailed;
    }
    if (result_code == kGraphListFailed) break;
  }
  slfree(pool, work_id, kSlWithSublists);
  return result_code;
}

std::string rskg_open_failure(const RSKGRAF* g) {
  if (!g || g->failure_length <= 0) return "Error: cannot open dataset.";
  int n = std::min<int>(g->failure_length, static_cast<int>(sizeof g->failure));
  return "ERROR: " + std::string(g->failure, static_cast<std::size_t>(n));
}

}  // namespace qor
