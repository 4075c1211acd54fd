// PROC DATASETS LIBRARY=ref [NOLIST] [NODETAILS]; DELETE names [/ MEMTYPE=]; COPY OUT=ref
// [IN=ref]; SELECT names [/ MEMTYPE=]; — the member listing (unless NOLIST), deleting members,
// and copying members (data sets through the store, views as their definitions). Statements
// run in order; the SELECT statements after a COPY choose what it copies.
#include <cctype>
#include <string>
#include <vector>

#include "host/dataset.h"
#include "host/library.h"
#include "host/log.h"
#include "platform/data/views.h"
#include "platform/library/librefs.h"
#include "platform/library/padded_names.h"
#include "platform/program/driver.h"
#include "platform/program/member_rows.h"
#include "platform/program/proc_data_input.h"
#include "platform/program/proc_options.h"

namespace qor::platform {
namespace {

using library::upper_text;

// Runs the DATASETS procedure: it reads the options, lists the library, then takes the statements
// in order. DELETE acts at once, but COPY is only remembered, and following SELECT statements add
// Member items to one shared list. The pending copy runs at the next DELETE or COPY, or after the
// last statement. Parsing settles each item's type as DATA, VIEW or ALL, and ALL is expanded to
// both when members are looked up. The first failing statement ends the run, and a copy still
// pending then is not made.
struct Member {
  std::string name;
  std::string memtype;  // "DATA", "VIEW" or "ALL"
};

// "name", "name(MEMTYPE=VIEW)" items and a trailing "/ MEMTYPE=type" that sets the type of
// the items without their own. 1 after logging for a bad name or type.
int parse_members(const std::string& text, std::vector<Member>* out, const char* default_type) {
  std::string all_type = default_type;
  std::size_t slash = text.find('/');
  // Without a slash, find gives npos and substr takes the whole text.
  std::string list = text.substr(0, slash);
  if (slash != std::string::npos) {
    for (const ProcOption& o : proc_options(text.substr(slash + 1), 0)) {
      if ((o.name == "MEMTYPE" || o.name == "MT" || o.name == "MTYPE") && o.has_value)
        all_type = upper_text(o.value);
      else {
        xpmlog(73, 35, o.name.c_str());
        return 1;
      }
    }
  }
  for (const ProcOption& o : proc_options(list, 1)) {
    Member m;
    std::string word = o.name;
    std::size_t paren = word.find('(');
    m.name = word.substr(0, paren);
    if (o.has_value || !is_valid_name(m.name, 32)) {
      xpmlog(203, 55, word.c_str());
      return 1;
    }
    if (paren != std::string::npos) {
      // The length leaves out the opening parenthesis and the last character: A(MT=VIEW) has 10
      // characters with the parenthesis at 1, so 7 are taken, MT=VIEW.
      std::vector<ProcOption> inner =
          proc_options(word.substr(paren + 1, word.size() - paren - 2), 0);
      if (inner.size() != 1 || (inner[0].name != "MEMTYPE" && inner[0].name != "MT")) {
        xpmlog(73, 35, word.c_str());
        return 1;
      }
      m.memtype = upper_text(inner[0].value);
    }
    out->push_back(m);
  }
  // The list may hold items of earlier SELECT statements. Those already have a type, so the
  // trailing type of this statement reaches only its own items.
  for (Member& m : *out) {
    if (m.memtype.empty()) m.memtype = all_type;
    if (m.memtype == "DATASET") m.memtype = "DATA";
    if (m.memtype != "DATA" && m.memtype != "VIEW" && m.memtype != "ALL") {
      xpmlog(73, 35, ("MEMTYPE=" + m.memtype).c_str());
      return 1;
    }
  }
  return 0;
}

// The store calls get the type as eight characters, so DATA is passed with four trailing blanks.
std::string padded(const std::string& memtype) {
  std::string t = memtype;
  t.resize(8, ' ');
  return t;
}

// A lookup code other than 0 counts as "not there", whatever its cause.
bool exists(const std::string& lib, const std::string& name, const std::string& type) {
  return xdfxst2(lib.c_str(), name.c_str(), static_cast<int>(name.size()), padded(type).c_str()) ==
         0;
}

// ALL can match twice: a data set and a view of the same name are both deleted or copied, the data
// set first.
std::vector<std::string> types_of(const Member& m) {
  if (m.memtype == "ALL") return {"DATA", "VIEW"};
  return {m.memtype};
}

// Deletions are not undone: when one fails, the result is 1 and the names before it are already
// gone. A name that matches nothing is reported but leaves the result at 0.
int delete_members(const std::string& lib, const std::vector<Member>& members) {
  for (const Member& m : members) {
    bool found = false;
    for (const std::string& t : types_of(m)) {
      if (!exists(lib, m.name, t)) continue;
      found = true;
      xpmlog(73, 40, lib.c_str(), m.name.c_str(), t.c_str());
      if (int rc = xddel2(lib.c_str(), m.name.c_str(), static_cast<int>(m.name.size()),
                          padded(t).c_str())) {
        xpmlog(1, 12, rc);
        return 1;
      }
    }
    // Generated code deletes what it is about to build again, whether or not it is there: for
    // it a missing member is only noted.
    if (!found)
      xpmlog(73, running_submitted_code() ? 64 : 41, lib.c_str(), m.name.c_str(),
             m.memtype.c_str());
  }
  return 0;
}

// A view is carried over as its stored kind, definition and label, without reading any rows. A
// data set is read into a MemberRows and written from there under the same name.
int copy_member(const std::string& from, const std::string& to, const std::string& name,
                const std::string& type) {
  xpmlog(73, 42, from.c_str(), name.c_str(), to.c_str(), name.c_str(), type.c_str());
  if (type == "VIEW") {
    std::string in_path, out_path, kind, definition, label;
    // The chain stops at the first nonzero result, so the target view is written only after both
    // paths are known and the source has been read.
    if (member_path(from, name, "qor7bvew", &in_path) || member_path(to, name, "qor7bvew", &out_path) ||
        data::read_view_member(in_path, &kind, &definition, &label) ||
        data::write_view_member(out_path, kind, definition, label)) {
      xpmlog(73, 43, from.c_str(), name.c_str(), type.c_str());
      return 1;
    }
    return 0;
  }
  XODS* h = nullptr;
  std::string lib, mem;
  if (open_procedure_input("DATASETS", from + "." + name, &h, &lib, &mem)) return 1;
  MemberRows rows;
  int rc = read_member_rows(h, &rows);
  (void)xoclose(h, 0);  // only read: nothing to keep
  if (rc || write_member_rows(to, name, rows, true)) {
    xpmlog(73, 43, from.c_str(), name.c_str(), type.c_str());
    return 1;
  }
  return 0;
}

// Copies the selected members (every data set and view when none is selected).
int copy_members(const std::string& from, const std::string& to, std::vector<Member> selected) {
  std::string dir;
  // The directory itself is not used. Testing the target first gives one message for an unassigned
  // libref instead of a failure for each member.
  if (libref_directory(to, &dir) != 0) {
    xpmlog(39, 5, to.c_str());
    return 1;
  }
  if (selected.empty()) {
    XDMEMBER* list = nullptr;
    int count = 0;
    if (xdname2(from.c_str(), "ALL", &list, &count) != 0) {
      xpmlog(39, 12, from.c_str());
      return 1;
    }
    for (int i = 0; i < count; ++i) {
      std::string t = library::padded_text(list[i].memtype);
      // Name and type are copied into strings here, so the selection does not depend on the list
      // handed to xdnamcl below. Other member types are passed over.
      if (t == "DATA" || t == "VIEW") selected.push_back({list[i].name, t});
    }
    xdnamcl(list);
  }
  int rc = 0;
  // A failed copy sets rc but the remaining members are still tried. A selected name that is not
  // found is only reported.
  for (const Member& m : selected) {
    bool found = false;
    for (const std::string& t : types_of(m)) {
      if (!exists(from, m.name, t)) continue;
      found = true;
      if (copy_member(from, to, upper_text(m.name), t)) rc = 1;
    }
    if (!found) xpmlog(73, 45, from.c_str(), m.name.c_str(), m.memtype.c_str());
  }
  return rc;
}

void list_members(const std::string& lib, XDMEMBER* members, int count) {
  xpsout("Directory of library %s", lib.c_str());
  xpsout("");
  xpsout("  #  Name                              Member Type");
  for (int i = 0; i < count; ++i) {
    std::string type = library::padded_text(members[i].memtype);
    xpsout("%3i  %-32s  %s", i + 1, members[i].name, type.c_str());
  }
}

int run_datasets(const Step& step) {
  std::string lib = "WORK";
  bool list = true;
  for (const ProcOption& o : proc_options(step.statements.front().text, 2)) {
    if ((o.name == "LIBRARY" || o.name == "LIB" || o.name == "DDNAME") && o.has_value)
      lib = upper_text(o.value);
    else if (o.name == "NOLIST" && !o.has_value) list = false;
    else if (o.name == "NODETAILS" && !o.has_value) {
    } else {
      xpmlog(203, 52, o.name.c_str(), "DATASETS");
      return 1;
    }
  }
  XDMEMBER* members = nullptr;
  int count = 0;
  // The name check comes first, so the library is not queried under an invalid name.
  if (!is_valid_name(lib, 8) || xdname2(lib.c_str(), "ALL", &members, &count) != 0) {
    xpmlog(39, 12, lib.c_str());
    return 1;
  }
  // The listing shows the library as it was before the statements below change it.
  if (list) list_members(lib, members, count);
  xdnamcl(members);

  int rc = 0;
  bool copying = false;
  std::string copy_from, copy_to;
  std::vector<Member> selected;
  // Does nothing unless a COPY is pending, so it can be called wherever one might end. Clearing
  // the selection matters because a leftover item would narrow the next COPY, which copies
  // everything when nothing is selected.
  auto finish_copy = [&] {
    if (copying && copy_members(copy_from, copy_to, selected)) rc = 1;
    copying = false;
    selected.clear();
  };
  for (std::size_t i = 1; i < step.statements.size() && rc == 0; ++i) {
    const std::string& text = step.statements[i].text;
    std::string kw = first_word(text);
    if (kw == "DELETE") {
      finish_copy();
      std::vector<Member> doomed;
      if (parse_members(text, &doomed, "DATA") || delete_members(lib, doomed)) rc = 1;
    } else if (kw == "COPY") {
      finish_copy();
      // The library of the procedure is the source unless IN= replaces it.
      copy_from = lib;
      copy_to.clear();
      for (const ProcOption& o : proc_options(text, 1)) {
        if ((o.name == "OUT" || o.name == "IN") && o.has_value && is_valid_name(upper_text(o.value), 8))
          (o.name == "OUT" ? copy_to : copy_from) = upper_text(o.value);
        else {
          xpmlog(203, 52, o.name.c_str(), "DATASETS");
          rc = 1;
        }
      }
      // copy_from starts as the procedure's library, so a COPY without OUT= passes this test and
      // gets its own message from the next one.
      if (rc == 0 && copy_to == copy_from) {
        xpmlog(73, 46, copy_to.c_str());
        rc = 1;
      }
      if (copy_to.empty() && rc == 0) {
        xpmlog(73, 38, "OUT");
        rc = 1;
      }
      // Marks the COPY as accepted; the members are copied later by finish_copy, once the SELECT
      // statements are known.
      copying = rc == 0;
    } else if (kw == "SELECT") {
      if (!copying) {
        xpmlog(73, 44);
        rc = 1;
      } else if (parse_members(text, &selected, "ALL")) {
        rc = 1;
      }
    } else {
      xpmlog(203, 53, kw.c_str(), "DATASETS");
      rc = 1;
    }
  }
  // A COPY at the end has no later statement to trigger it, so it runs here.
  if (rc == 0) finish_copy();
  return rc;
}

// Constructing this namespace-scope object registers the procedure during static initialisation,
// with no explicit call.
struct Registration {
  Registration() {
    register_procedure("DATASETS", run_datasets);
  }
} registration;

}  // namespace
}  // namespace qor::platform
