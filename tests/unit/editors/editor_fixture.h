// The fixture of the editors' tests: a library of its own in a fresh directory, the scripted
// screen, and helpers that store SOURCE and CMPSUB members, read them back and count the
// messages a run logged.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/editors/cmpedit.h"
#include "frontend/editors/cmpedit_util.h"
#include "host/compiler.h"
#include "host/frame_manager.h"
#include "host/library.h"
#include "host/lists.h"
#include "host/screen.h"
#include "platform/kernel/log_sink.h"
#include "platform/library/librefs.h"
#include "platform/screen/screen.h"

namespace qor::test {

namespace scr = platform::screen;

inline EditName name(const std::string& text) {
  EditName n{};
  cmpe::set_name(&n, text);
  return n;
}

inline int count_message(int set, int number) {
  int n = 0;
  for (const auto& e : platform::message_events()) n += e.set == set && e.number == number;
  return n;
}

// The arguments of the last message (set, number) logged; empty when none.
inline std::vector<std::string> message_args(int set, int number) {
  std::vector<std::string> args;
  for (const auto& e : platform::message_events())
    if (e.set == set && e.number == number) args = e.args;
  return args;
}

inline void use_script(const std::string& text) {
  std::vector<scr::ScriptFault> faults;
  scr::install(std::make_unique<scr::ScriptedScreen>(scr::parse_script(text, &faults)));
}

// Message (set, number) as the editor formats it into its message line.
template <class... A>
std::string text_of(int set, int number, A... args) {
  char buf[1024];
  int n = cmpe::format(buf, sizeof buf, set, number, args...);
  return std::string(buf, n);
}

inline std::string trimmed_line(const FMCOM& fm) {
  std::string s = fm.message;
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

struct EditorTest : ::testing::Test {
  std::filesystem::path dir;
  static constexpr const char* kLib = "EDLIB123";

  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("qor_editors_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    ASSERT_EQ(platform::assign_libref(kLib, dir.string()), 0);
    platform::clear_message_events();
    use_script("");
  }
  void TearDown() override {
    scr::install(nullptr);
    platform::clear_libref(kLib);
    std::filesystem::remove_all(dir);
  }

  void put_source(const std::string& catalog, const std::string& entry,
                  const std::vector<std::string>& lines, const char* description = "") {
    XNEBUF* t = xneinit(0x20ACA1, 1024, 0);
    for (const auto& l : lines) EXPECT_EQ(xnewrit(t, l.data(), static_cast<int>(l.size())), 0);
    ASSERT_EQ(xnesave(t, kLib, catalog.c_str(), entry.c_str(), kSourceType, description), 0);
    xnequit(t);
  }
  // A CMPSUB member stored by a compile session over these lines.
  void put_cmpsub(const std::string& catalog, const std::string& entry,
                  const std::vector<std::string>& lines) {
    CMPSESS s{};
    ASSERT_EQ(cmpints(&s), 0);
    for (const auto& l : lines) ASSERT_LE(cmpprss(&s, l.c_str(), 0, nullptr, nullptr), 0);
    cmpprss(&s, kCmpEndMarker, 0, nullptr, nullptr);
    std::string full = std::string(kLib) + "." + catalog + "." + entry + ".CMPSUB";
    CMPTEXT none{0, 0, nullptr};
    ASSERT_EQ(cmpsavs(&s, full.c_str(), -1, &none, &none, &none), 0);
    cmpends(&s);
  }
  bool has(const std::string& catalog, const std::string& entry, const char* type) {
    XLHANDLE* h = nullptr;
    if (xlopen(kLib, catalog.c_str(), -1, kXlInput, &h) != 0) return false;
    bool found = xlmfind(h, entry.c_str(), -1, type) == 0;
    xlclose(h);
    return found;
  }
  std::vector<std::string> source_of(const std::string& catalog, const std::string& entry) {
    std::vector<std::string> lines;
    XNEBUF* t = xneinit(0x20ACA1, 1024, 0);
    char description[257];
    if (xnecopy(t, kLib, catalog.c_str(), entry.c_str(), kSourceType, description) == 0) {
      xneseek(t, kXneTop);
      char line[1100];
      int len = 0;
      while (xneread(t, line, sizeof line, &len) == 0) lines.emplace_back(line);
    }
    xnequit(t);
    return lines;
  }
  // The source lines kept in a CMPSUB member.
  std::vector<std::string> stored_of(const std::string& catalog, const std::string& entry) {
    std::vector<std::string> lines;
    CMPSESS s{};
    cmpints(&s);
    std::string full = std::string(kLib) + "." + catalog + "." + entry + ".CMPSUB";
    if (cmpinct(&s, full.c_str(), -1) == 0) {
      int len = 0;
      for (const char* l; (l = cmpgsrc(&s, &len)) != nullptr;) lines.emplace_back(l, len);
    }
    cmpends(&s);
    return lines;
  }
  EDITPARM block(char mode, const std::string& catalog, const std::string& entry) {
    EDITPARM b;
    fill_cmpedit_parm(&b, mode, kLib, -1, catalog.c_str(), -1, entry.c_str(), -1, "CMPSUB", -1);
    return b;
  }
};

// A clean compiled subroutine, as typed.
inline const std::vector<std::string>& clean_text() {
  static const std::vector<std::string> t = {"subroutine disc(cf, r, t, pv);", "  outargs pv;",
                                             "  pv = cf * exp(-r * t);", "endsub;"};
  return t;
}

// A scripted screen that keeps the message line each command was given after (trailing blanks
// cut) and the entries of the dialogs it was asked.
class RecordingScreen : public scr::ScriptedScreen {
 public:
  explicit RecordingScreen(const std::vector<scr::Step>& steps) : ScriptedScreen(steps) {}
  void set_message(const std::string& line) override {
    std::string s = line;
    while (!s.empty() && s.back() == ' ') s.pop_back();
    lines.push_back(s);
  }
  int run_dialog(const std::string& entry, SLIST* args) override {
    dialogs.push_back(scr::entry_part(entry));
    return ScriptedScreen::run_dialog(entry, args);
  }
  std::vector<std::string> lines, dialogs;
};

}  // namespace qor::test
