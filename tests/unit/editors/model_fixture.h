// The fixture of the model editor's tests: the editors' library, and helpers that store SOURCE
// members and specification lists, read them back, and build the specification of a model.
#pragma once
#include <string>
#include <vector>

#include "frontend/editors/model_edit.h"
#include "host/lists.h"
#include "tests/unit/editors/editor_fixture.h"

namespace qor::test {

// Tests write a member through one catalog handle and read it back through another, since the
// catalog helpers open a handle of their own on every call. model_spec builds a list in memory,
// put_model_spec and get_spec move such a list to and from a catalog, and put_lines and lines_of
// do the same for text members. Root lists from list() and get_spec belong to the fixture, which
// frees them in TearDown, so a test must not free them itself. Sublists made with sub() belong to
// their parent.
struct ModelTest : EditorTest {
  SLPOOL* pool = mdle_pool(nullptr);
  std::vector<SLIST*> made;

  // Only root lists belong in made: kSlWithSublists frees the sublists along with each root, so a
  // sublist recorded there as well would be freed twice.
  void TearDown() override {
    for (SLIST* l : made) slfree(pool, slid(l), kSlWithSublists);
    EditorTest::TearDown();
  }
  SLIST* list() {
    SLIST* l = nullptr;
    slnewl(pool, 0, &l);
    made.push_back(l);
    return l;
  }
  static SLIST* sub(SLIST* parent, const char* name) {
    SLIST* l = nullptr;
    int id = slnewl(mdle_pool(nullptr), 0, &l);
    EXPECT_EQ(slinsl(parent, id, name, -1, kSlAppend), 0);
    return l;
  }
  // Null in gives null out, so lookups can be nested, as in find(find(root, "MODSPEC"), "ENDO"),
  // and a missing step anywhere yields null.
  static SLIST* find(const SLIST* parent, const char* name) {
    int id = 0;
    if (!parent || slgnl(parent, name, -1, &id) != 0 || !id) return nullptr;
    return slistp(nullptr, id);
  }
  static std::vector<std::string> names(const SLIST* l) {
    std::vector<std::string> out;
    // Items count from 1, so the loop includes slnitm itself. An unnamed item still adds an empty
    // string, which keeps result index i - 1 matched to item i.
    for (int i = 1; i <= slnitm(l); ++i) {
      char buf[257];
      int n = slitmn(l, i, buf, sizeof buf);
      out.emplace_back(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
    }
    return out;
  }
  // A specification list: MODSPEC with the roles, ESTIMATES.PARM and DATA_OPTIONS.DATA=.
  SLIST* model_spec(const std::vector<std::string>& endo, const std::vector<std::string>& exog,
                    const std::vector<std::string>& parms, const std::string& data) {
    SLIST* root = list();
    SLIST* ms = sub(root, "MODSPEC");
    SLIST* est = sub(ms, "ESTIMATES");
    SLIST* opts = sub(est, "DATA_OPTIONS");
    // The equals sign is part of the item's name, and the data set is its text. The role and
    // parameter lists below work the other way round: the item's name carries the value and the
    // text is empty, so names() reads them back.
    EXPECT_EQ(slinsc(opts, data.data(), static_cast<int>(data.size()), "DATA=", -1, kSlAppend), 0);
    SLIST* parm = sub(est, "PARM");
    for (const auto& p : parms) EXPECT_EQ(slinsc(parm, "", 0, p.c_str(), -1, kSlAppend), 0);
    SLIST* e = sub(ms, "ENDO");
    for (const auto& v : endo) EXPECT_EQ(slinsc(e, "", 0, v.c_str(), -1, kSlAppend), 0);
    SLIST* x = sub(ms, "EXOG");
    for (const auto& v : exog) EXPECT_EQ(slinsc(x, "", 0, v.c_str(), -1, kSlAppend), 0);
    return root;
  }
  // A member written through an update handle of the catalog.
  int put_model_spec(const char* lib, const std::string& catalog, const std::string& entry,
                     const char* type, const SLIST* l) {
    XLHANDLE* h = nullptr;
    if (xlopen(lib, catalog.c_str(), -1, kXlUpdate, &h) != 0) return -1;
    EditName e = name(entry);
    // The result is kept until the handle is closed, so a refused write releases the catalog too;
    // -1 above stands for a catalog that did not open.
    int rc = write_spec(nullptr, h, &e, type, l, "");
    xlclose(h);
    return rc;
  }
  SLIST* get_spec(const char* lib, const std::string& catalog, const std::string& entry,
                  const char* type) {
    XLHANDLE* h = nullptr;
    if (xlopen(lib, catalog.c_str(), -1, kXlInput, &h) != 0) return nullptr;
    EditName e = name(entry);
    SLIST* out = nullptr;
    EXPECT_EQ(read_spec(nullptr, h, &e, type, &out, nullptr), 0);
    xlclose(h);
    if (out) made.push_back(out);
    return out;
  }
  void put_lines(const char* lib, const std::string& catalog, const std::string& entry,
                 const std::vector<std::string>& lines, const char* type = kModSourceType) {
    XLHANDLE* h = nullptr;
    // An ASSERT leaves only this helper, which is why it returns void; the calling test runs on
    // after the failure.
    ASSERT_EQ(xlopen(lib, catalog.c_str(), -1, kXlUpdate, &h), 0);
    XLMEMBER* m = nullptr;
    ASSERT_EQ(xlmopen(h, entry.c_str(), -1, type, kXlOutput, "", &m), 0);
    for (const auto& l : lines) EXPECT_EQ(xlmputl(m, l.data(), static_cast<int>(l.size()), 146), 0);
    (void)xlmclos(m, 0);
    xlclose(h);
  }
  std::vector<std::string> lines_of(const char* lib, const std::string& catalog,
                                    const std::string& entry, const char* type = kModSourceType) {
    std::vector<std::string> out;
    XLHANDLE* h = nullptr;
    if (xlopen(lib, catalog.c_str(), -1, kXlInput, &h) != 0) return out;
    XLMEMBER* m = nullptr;
    // A missing catalog, a missing member and an empty member all give an empty vector; has_in
    // tells whether the member exists.
    if (xlmopen(h, entry.c_str(), -1, type, kXlInput, nullptr, &m) == 0) {
      char buf[4096];
      int n = 0;
      while (xlmgetl(m, buf, sizeof buf, &n) == 0) {
        std::string s(buf);
        while (!s.empty() && s.back() == ' ') s.pop_back();
        out.push_back(s);
      }
      (void)xlmclos(m, 0);
    }
    xlclose(h);
    return out;
  }
  bool has_in(const char* lib, const std::string& catalog, const std::string& entry,
              const char* type) {
    XLHANDLE* h = nullptr;
    if (xlopen(lib, catalog.c_str(), -1, kXlInput, &h) != 0) return false;
    bool found = xlmfind(h, entry.c_str(), -1, type) == 0;
    xlclose(h);
    return found;
  }
  EDITPARM model_block(char mode, const char* lib, const std::string& catalog,
                       const std::string& entry, const char* type = "MODPARMS") {
    EDITPARM b;
    fill_cmpedit_parm(&b, mode, lib, -1, catalog.c_str(), -1, entry.c_str(), -1, type, -1);
    return b;
  }
};

}  // namespace qor::test
