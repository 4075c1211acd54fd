// The fixture of the action editor's tests: the editors' library and scripted screen, an editor
// state made as the editor makes it, a text buffer, and helpers that fill the text and read
// the lines and item names of a list.
#pragma once
#include <string>
#include <vector>

#include "frontend/editors/action_edit.h"
#include "tests/unit/editors/editor_fixture.h"

namespace qor::test {

struct ActionTest : EditorTest {
  FMCOM fm{};
  EDITPARM parm{};
  ACTESTATE state{};
  XNEBUF* text = nullptr;

  void SetUp() override {
    EditorTest::SetUp();
    parm.marker = 'S';
    parm.mode = kActeEdit;
    ASSERT_EQ(acteint(&fm, &parm, &state), 0);
    text = xneinit(0x0020ACA1, 1024, 0);
    ASSERT_NE(text, nullptr);
  }
  void TearDown() override {
    if (text) xnequit(text);
    actetrm(&state);
    EditorTest::TearDown();
  }

  void set_name(const std::string& n) {
    state.actname.length = static_cast<std::int16_t>(n.size());
    std::memcpy(state.actname.text, n.data(), n.size());
  }
  void set_desc(const std::string& d) {
    state.actdesc.length = static_cast<std::int16_t>(d.size());
    std::memcpy(state.actdesc.text, d.data(), d.size());
  }
  void set_kind(const std::string& k) {
    state.kind.length = static_cast<std::uint16_t>(k.size());
    std::memcpy(state.kind_chars, k.data(), k.size());
  }
  void fill(const std::vector<std::string>& lines) {
    xnerini(text);
    for (const auto& l : lines) ASSERT_EQ(xnewrit(text, l.data(), static_cast<int>(l.size())), 0);
  }
  std::vector<std::string> lines() {
    std::vector<std::string> out;
    xneseek(text, kXneTop);
    char buf[2048];
    int len = 0;
    while (xneread(text, buf, sizeof buf, &len) == 0) out.emplace_back(buf, len);
    return out;
  }
};

// The character items of a list (values) and their names, in order.
inline std::vector<std::string> item_texts(const SLIST* list) {
  std::vector<std::string> out;
  for (int i = 1; i <= slnitm(list); ++i) {
    char v[2048] = {};
    slstrng(list, i, v, sizeof v);
    out.emplace_back(v);
  }
  return out;
}
inline std::vector<std::string> item_names(const SLIST* list) {
  std::vector<std::string> out;
  for (int i = 1; i <= slnitm(list); ++i) {
    char n[64] = {};
    slitmn(list, i, n, sizeof n);
    out.emplace_back(n);
  }
  return out;
}
inline SLIST* sublist(const SLIST* list, const char* name) {
  int id = 0;
  return slgnl(list, name, -1, &id) == 0 ? slistp(nullptr, id) : nullptr;
}

}  // namespace qor::test
