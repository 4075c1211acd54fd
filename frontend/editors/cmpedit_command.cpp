// The qor command's requests on a compiled subroutine (`qor edit cmpsub ...`): the texts of the
// command turned into the editor's block and names, and the one routine each request runs.
#include <cctype>
#include <cstring>
#include <string>

#include "frontend/editors/cmpedit.h"
#include "frontend/editors/cmpedit_util.h"
#include "host/editors.h"
#include "host/frame_manager.h"

namespace qor {
namespace {

EditName name_of(const char* text) {
  EditName n{};
  cmpe::set_name(&n, text ? text : "");
  return n;
}

bool fits(const char* text) { return !text || std::strlen(text) <= 32; }

std::string library_of(const char* text) {
  std::string t = text ? text : "";
  for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return t;
}

}  // namespace

int cmpeqor(const QOREDITREQ* q, FMCOM* fm, SLIST* lines) {
  if (!q || !fm) return 1;
  // A catalog or entry name longer than a name can be is refused before anything is opened.
  if (!fits(q->catalog) || !fits(q->entry) || !fits(q->to_catalog) || !fits(q->to_entry))
    return -998;
  std::string lib = library_of(q->library);
  EditName cat = name_of(q->catalog), ent = name_of(q->entry);
  switch (q->request) {
    case EditRequest::Exists: return cmpexst(lib.c_str(), &cat, &ent);
    case EditRequest::Delete: return cmpedel(lib.c_str(), &cat, &ent);
    case EditRequest::Rename: {
      EditName to = name_of(q->to_entry);
      return cmpernm(lib.c_str(), &cat, &ent, 0, &to);
    }
    case EditRequest::Copy: {
      std::string to_lib = library_of(q->to_library);
      EditName to_cat = name_of(q->to_catalog), to_ent = name_of(q->to_entry);
      return cmpedup(q->replace, lib.c_str(), &cat, &ent, 0, to_lib.c_str(), &to_cat, &to_ent);
    }
    case EditRequest::Source:
    case EditRequest::Edit:
    case EditRequest::Map: break;
    case EditRequest::ModelSpec: return 99;  // a model's request, not a subroutine's
  }
  // The editor and the stored source take the launcher's block; a name that does not fit it
  // is refused as the catalog operations refuse it.
  if (lib.size() > 8) return -998;
  EDITPARM block;
  fill_cmpedit_parm(&block, q->request == EditRequest::Source ? 'B' : q->mode, lib.c_str(), -1,
                    q->catalog, -1, q->entry, -1, "CMPSUB", -1);
  if (q->request == EditRequest::Source) return cmpem2l(&block, fm, lines);
  return cmpedp(&block, fm, nullptr, nullptr);
}

}  // namespace qor
