// The navigator's state printed to the listing: a debugging aid for whoever works on the graphs.
#include <cstring>

#include "graphs/by_navigator.h"
#include "host/log.h"

namespace qor {

// Prints in stages that follow the navigator's flags: the data set variables come out for every
// non-null navigator, the BY variables, X variables and groups only once SetupFlag is set, and the
// current position only if PosFlag is set as well. It only reads the navigator, so the position
// does not move.
void zbynavd(ZBYNAV* nav) {
  if (!nav) return;
  xpsout("%n        --- zbynav structure ---  %n");
  xpsout(
      "   %mNVar=%i Nby=%i NX=%i NBYGroups=%li. ErrorFlag=%i SetupFlag=%i PosFlag=%i "
      "ExclFlag=%i.",
      nav->NVar, nav->Nby, nav->NX, static_cast<long>(nav->NBYGroups), nav->ErrorFlag,
      nav->SetupFlag, nav->PosFlag, nav->ExclFlag);
  char line[kZbyLineMax * 4];
  int len = xpsstr(line, sizeof line, "   %mData Set Variables: %m");
  // Stops adding names once len reaches 4032 of the 4096 bytes, so a long variable list is cut
  // short.
  for (int i = 0; i < nav->NVar && len < static_cast<int>(sizeof line) - 64; ++i)
    len += xpsstr(line + len, static_cast<int>(sizeof line) - len, "%*b(%i) ",
                  nav->vars[i].desc.name_length, nav->vars[i].desc.name, nav->vars[i].role);
  xpsout("%s", line);
  if (nav->SetupFlag) {
    xpsout("   %mMaxObs=%li TotObs=%li Size=%li BySize=%i Offset=%i",
           static_cast<long>(nav->MaxObs), static_cast<long>(nav->TotObs),
           static_cast<long>(nav->Size), nav->BySize, nav->Offset);
    xpsout("   BY Variables:");
    // The pointer test in the condition makes a null array print no rows even when Nby is
    // positive.
    for (int i = 0; i < nav->Nby && nav->by; ++i) {
      const ZBYVAR& v = nav->by[i];
      xpsout(
          "     %2i. %u (%i) %mType=%i NValues=%li Size=%i Offset=%i. Indexes: current=%i "
          "prev=%i total=%i first=%i last=%i.",
          i, v.name, v.number, v.Type, static_cast<long>(v.NValues), v.Size, v.Offset, v.current,
          v.prev, v.total, v.first, v.last);
      // Values sit back to back in slots of Size bytes: with Size 12, value 2 starts at byte 24.
      for (int k = 0; k < v.NValues; ++k)
        xpsout("        %2i. \"%*s\"", k, static_cast<int>(v.Size), v.values + k * v.Size);
    }
    xpsout("   X Variables:");
    for (int x = 0; x < nav->NX && nav->xvarnums; ++x) {
      // Entries of xvarnums count from 1, so entry 1 means vars[0].
      const XVDESC& d = nav->vars[nav->xvarnums[x] - 1].desc;
      xpsout("     %2i. %*b", x, d.name_length, d.name);
    }
    xpsout("   BY Groups:");
    // Each group's key lies Offset bytes past the start of its own node and is Size bytes long.
    for (const ZBYGROUP* g = nav->firstgroup; g; g = g->next)
      xpsout("     %2i. FirstObs=%4i NObs=%4i. \"%*s\"", g->number, g->first_obs, g->nobs,
             nav->Size, reinterpret_cast<const char*>(g) + nav->Offset);
    xpsout("   BYNAV_INFO:");
    for (int i = 0; i < nav->Nby && nav->info; ++i) {
      const BYNAV_INFO& f = nav->info[i];
      xpsout("     %2i. %u  NValues=%2li ValSize=%i Index=%i.", i, f.name,
             static_cast<long>(f.NValues), f.ValSize, f.Index);
    }
    if (nav->PosFlag) {
      // Group 0 here means that curgroup is null.
      xpsout("   %mCurGroup=%i CurNObs=%li.", nav->curgroup ? nav->curgroup->number : 0,
             static_cast<long>(nav->CurNObs));
      if (nav->BYValue) xpsout("   %mBYValue: \"%*s\".", nav->Size, nav->BYValue);
      xpsout("   %mBYLine: %*s.", nav->BYLineLen, nav->BYLine);
    }
  }
  xpsout("");
}

}  // namespace qor
