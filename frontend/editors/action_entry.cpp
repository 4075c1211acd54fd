// The action editor's two entries: actedp for a launcher inside an open environment (or the
// module's actedit) and actedpt for a launcher that names a RISK24 catalog entry, which opens
// the catalog itself and closes whichever handle the open-catalog record holds at the end.
#include <cstring>
#include <string>

#include "frontend/editors/action_edit.h"
#include "frontend/editors/cmpedit_util.h"
#include "host/frame_manager.h"
#include "host/library.h"
#include "host/log.h"
#include "host/screen.h"

namespace qor {
namespace {

void put_field(char* field, std::size_t size, const char* text) {
  std::size_t n = std::min(size, std::strlen(text));
  std::memset(field, ' ', size);
  std::memcpy(field, text, n);
}

// The identity, workspace title and help fields both entries set first.
void identify(EDITPARM* block, FMCOM* fm) {
  if (fm) std::memcpy(fm->identity, "ACTEDIT ", 8);
  std::memset(block->awstitle, 0, sizeof block->awstitle);
  std::memcpy(block->awstitle, "ACTEDIT: awsttl title", 21);
  std::memcpy(block->helplib, "QORHELP ", 8);
  put_field(block->helpcat.text, sizeof block->helpcat.text, "WNV");
  block->helpcat.length = 3;
  put_field(block->helpent.text, sizeof block->helpent.text, "TEXTEDIT");
  block->helpent.length = 8;
  std::memcpy(block->helptype, "CBT     ", 8);
}

}  // namespace

namespace {
int environment_entry(EDITPARM* block, FMCOM* fm, RSKCON* con, SLIST* list, bool store) {
  identify(block, fm);
  if (block->libname[0] == ' ' || block->libname[0] == 0) std::memcpy(block->libname, "QORUSER ", 8);
  if (block->catname.length == 0) {
    put_field(block->catname.text, sizeof block->catname.text, "PROFILE");
    block->catname.length = 7;
  }
  put_field(block->entname.text, sizeof block->entname.text, "PRINTING");
  block->entname.length = 8;
  return acteedp(block, fm, con, list, store);
}
}  // namespace

int actedp(EDITPARM* block, FMCOM* fm, RSKCON* con, SLIST* list) {
  return environment_entry(block, fm, con, list, false);
}

int actedpe(EDITPARM* block, FMCOM* fm, RSKCON* con) {
  return environment_entry(block, fm, con, nullptr, true);
}

int actedpt(EDITPARM* block, FMCOM* fm) {
  identify(block, fm);
  if (block->mode != kActeBrowse && fm) fm->flags &= ~kFmReadOnly;
  std::string catalog = cmpe::name_text(&block->catname);
  XLHANDLE* handle = nullptr;
  if (afzopen(block->libname, catalog.c_str(), static_cast<int>(catalog.size()),
              block->mode == kActeBrowse ? kXlInput : kXlUpdate, fm, &handle) != 0 ||
      !handle) {
    std::string lib = acte::trimmed(block->libname, 8);
    acte::to_line(fm, 7980, lib.c_str(), static_cast<int>(catalog.size()), catalog.c_str());
    xpmlog(kActeSet, 7980, lib.c_str(), static_cast<int>(catalog.size()), catalog.c_str());
    return 1;
  }
  if (fm && (fm->flags & kFmReadOnly)) block->mode = kActeBrowse;
  EditCatalogLink link{block->catchain, handle};
  block->catchain = &link;
  int result = acteedp(block, fm, nullptr, nullptr);
  block->catchain = link.previous;
  if (link.catalog) xlclose(link.catalog);
  return result;
}

}  // namespace qor
