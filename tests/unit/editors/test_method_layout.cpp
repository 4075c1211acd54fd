// One layout of a method's source in its list for the three writers (the action editor, PROC
// COMPILE's stored method, the environment store through cmposl): what each writes is read back
// by the others (the editor's read_list, the stored-program reader cmpisl, the environment
// store's rsstrns) with exactly the lines between the METHOD and ENDMETHOD statements and with
// the method's kind.
#include <cstring>
#include <vector>

#include "compiler/method_session.h"
#include "engine/methods.h"
#include "envstore/method_lists.h"
#include "records/rskcmp.h"
#include "tests/unit/editors/action_fixture.h"
#include "tests/unit/engine/engine_context.h"

namespace qor::test {
namespace {

const std::vector<std::string> kBody = {"beginblock main;", "  x = 1;", "", "  y = x * 2;",
                                        "  z = y + 1;", "  _value_ = z;", "  w = 3;",
                                        "  v = 4;", "  u = 5;", "endblock;"};

// Where a method's list is stored: library, member, type RISK24, label GENTRANS.
CMPSLNAME method_place(const char* libref, const char* member) {
  CMPSLNAME where{};
  std::memset(where.libref, ' ', 8);
  std::memcpy(where.libref, libref, std::strlen(libref));
  where.member_len = static_cast<int>(std::strlen(member));
  std::memcpy(where.member, member, static_cast<std::size_t>(where.member_len));
  std::memcpy(where.type, "RISK24  ", 8);
  std::memcpy(where.label, "GENTRANS", 8);
  return where;
}

struct MethodLayout : ActionTest {
  testing::EngineContext engine;

  // The checks every writer's list must pass: the layout, its names and BUFLEN.
  void expect_layout(const SLIST* list, const char* who) {
    SLIST* stmttext = nullptr;
    int count = 0;
    ASSERT_EQ(cmpcsgr(list, &stmttext, &count), 0) << who;
    EXPECT_EQ(slsrchn(list, "SOURCE", -1), 0) << who << ": no SOURCE item";
    std::vector<std::string> names = item_names(stmttext), items = item_texts(stmttext);
    ASSERT_EQ(names.size(), kBody.size() + 2) << who;
    EXPECT_EQ(names.front(), "") << who;
    EXPECT_EQ(names.back(), "") << who;
    EXPECT_EQ(names[1], " 1") << who;
    EXPECT_EQ(names[10], "10") << who;
    EXPECT_EQ(std::vector<std::string>(items.begin() + 1, items.end() - 1), kBody) << who;
    EXPECT_EQ(items.front().rfind("method Fwd", 0), 0u) << who << ": " << items.front();
    EXPECT_EQ(items.back(), "endmethod;") << who;
    double buflen = 0, expected = 0;
    for (const auto& i : items) expected += static_cast<double>(i.size()) + 1;
    EXPECT_EQ(slgnd(sublist(list, "CODESEGMENT"), "BUFLEN", -1, &buflen, 0), 0);
    EXPECT_EQ(buflen, expected) << who;
  }

  // The editor's reader: the text between header and trailer.
  std::vector<std::string> editor_reads(const SLIST* list) {
    ACTESTATE other{};
    EXPECT_EQ(acteint(&fm, &parm, &other), 0);
    EXPECT_NE(slcopy(other.pool, list, slid(other.actlist)), 0);
    XNEBUF* t = xneinit(0x0020ACA1, 1024, 0);
    read_list(&fm, &other, t);
    std::vector<std::string> got;
    xneseek(t, kXneTop);
    char buf[512];
    int len = 0;
    while (xneread(t, buf, sizeof buf, &len) == 0) got.emplace_back(buf, len);
    EXPECT_EQ(std::string(other.kind.text, other.kind.length), "P");
    xnequit(t);
    actetrm(&other);
    return got;
  }

  // The stored-program reader: the METHOD statement, the lines, the ENDMETHOD statement.
  std::vector<std::string> cmpisl_reads(SLIST* list) {
    if (!engine.con->compiler) { EXPECT_EQ(rskicmp(0, 0, engine.con, 1), 0); }
    CMPSRC source{};
    EXPECT_EQ(cmpisl(engine.con->compiler->session.program, nullptr, list, &source), 0);
    std::vector<std::string> lines;
    std::string all(source.text, source.length);
    for (std::size_t b = 0;;) {
      std::size_t e = all.find('\n', b);
      lines.push_back(all.substr(b, e == std::string::npos ? std::string::npos : e - b));
      if (e == std::string::npos) break;
      b = e + 1;
    }
    EXPECT_EQ(static_cast<int>(lines.size()), source.lines);
    return lines;
  }

  // The environment store's reader: the method's lines and kind in the run context.
  RSKTRN* store_reads(SLIST* list) {
    void* record = nullptr;
    EXPECT_EQ(rsstrns(engine.con, list, state.pool, "layout", &record, nullptr), 0);
    return static_cast<RSKTRN*>(record);
  }

  void expect_read_back(SLIST* list, const char* who) {
    expect_layout(list, who);
    EXPECT_EQ(editor_reads(list), kBody) << who;
    std::vector<std::string> lines = cmpisl_reads(list);
    ASSERT_EQ(lines.size(), kBody.size() + 2) << who;
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end() - 1), kBody) << who;
    RSKTRN* m = store_reads(list);
    ASSERT_NE(m, nullptr) << who;
    EXPECT_EQ(m->kind, 'P') << who;
    ASSERT_EQ(m->line_count, static_cast<int>(kBody.size()) + 2) << who;
    for (std::size_t i = 0; i < kBody.size(); ++i)
      EXPECT_EQ(std::string(m->lines[i + 1].text, m->lines[i + 1].length), kBody[i]) << who;
  }

  SLIST* new_list() {
    SLIST* l = nullptr;
    EXPECT_NE(slnewl(state.pool, 0, &l), 0);
    return l;
  }
};

TEST_F(MethodLayout, EachWriterIsReadBackByTheOthers) {
  // The action editor.
  set_name("Fwd");
  set_desc("forward");
  set_kind("P");
  fill(kBody);
  ASSERT_EQ(write_list(&fm, &state, text), static_cast<int>(kBody.size()) + 2);
  expect_read_back(state.actlist, "editor");

  // PROC COMPILE: the method's labelled range stored as a catalog entry, read back from it.
  testing::EngineContext proc;
  ASSERT_EQ(rskicmp(0, 0, proc.con, 1), 0);
  RSKCMP* block = proc.con->compiler;
  MethodSession* session = block->methods;
  ASSERT_NE(session, nullptr);
  std::vector<std::string> statements = {"method Fwd desc=\"forward\" kind=price;"};
  statements.insert(statements.end(), kBody.begin(), kBody.end());
  statements.push_back("endmethod;");
  for (const auto& s : statements)
    if (!s.empty()) { ASSERT_EQ(rskpush(block, s.c_str(), 0, kCaptureNone), 0) << s; }
  MethodRecord* m = session->methods_head;
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(m->complete);
  std::memcpy(session->output_library, "EDLIB123", 8);
  ASSERT_EQ(write_method(&block->session, m), 0);
  SLIST* stored = new_list();
  CMPSLNAME where = method_place("EDLIB123", "Fwd");
  CMPSRC source{};
  ASSERT_EQ(cmpisl(block->session.program, &where, stored, &source), 0);
  // The empty line is no statement: the range holds the others.
  std::vector<std::string> range;
  for (const auto& b : kBody)
    if (!b.empty()) range.push_back(b);
  SLIST* stmttext = nullptr;
  int count = 0;
  ASSERT_EQ(cmpcsgr(stored, &stmttext, &count), 0);
  std::vector<std::string> items = item_texts(stmttext);
  ASSERT_EQ(items.size(), range.size() + 2);
  EXPECT_EQ(std::vector<std::string>(items.begin() + 1, items.end() - 1), range);
  EXPECT_EQ(items.back(), "endmethod;");
  EXPECT_EQ(slsrchn(stored, "SOURCE", -1), 0);
  // Its METHOD statement is its header, so the editor's check of it reads its kind.
  EXPECT_NE(items.front().find("kind=price"), std::string::npos) << items.front();

  // The environment store: a method of the run context written by rsstrng (its lines without
  // METHOD and ENDMETHOD statements: the header is made from its name, description and kind).
  char name[] = "Fwd", desc[] = "forward";
  NameHead n{sizeof name - 1, sizeof name - 1, name}, d{sizeof desc - 1, sizeof desc - 1, desc};
  RSKOBJF* object = nullptr;
  ASSERT_EQ(rsktrnd(engine.con, &object, &n, &d, 'P', nullptr), 0);
  auto* method = static_cast<RSKTRN*>(object->record);
  std::string text;
  for (const auto& l : kBody) text += l + '\0';
  engine.con->loading = 1;
  ASSERT_EQ(rsktrni(engine.con, method, text.data(), static_cast<int>(text.size()),
                    static_cast<int>(kBody.size()), 0, nullptr, 0, 0),
            0);
  engine.con->loading = 0;
  SLIST* written = new_list();
  ASSERT_EQ(rsstrng(engine.con, method, written, state.pool), 0);
  SLIST* header_items = nullptr;
  ASSERT_EQ(cmpcsgr(written, &header_items, &count), 0);
  EXPECT_EQ(item_texts(header_items).front(), "method Fwd desc=\"forward\" kind=PRICE;");
  expect_read_back(written, "environment store");
}

// Every kind letter of the platform is named by its keyword in the header cmposl makes, and
// the METHOD statement grammar reads the same letter back.
TEST_F(MethodLayout, HeaderOfTheStoreKeepsEveryKind) {
  for (char kind : {'I', 'P', 'T', 'J', 'V', 'R', 'S', 'M'}) {
    SLIST* list = new_list();
    EXPECT_EQ(slinsc(list, &kind, 1, "KIND", -1, kSlAppend), 0);
    if (!engine.con->compiler) { ASSERT_EQ(rskicmp(0, 0, engine.con, 1), 0); }
    CMPSLNAME where = method_place("WORK", "K");
    CMPTEXT none{0, 0, nullptr};
    ASSERT_EQ(cmposl(engine.con->compiler->session.program, &where, &none, nullptr, nullptr,
                     "x = 1;", 6, list, kCmpOslList),
              0);
    SLIST* stmttext = nullptr;
    int count = 0;
    ASSERT_EQ(cmpcsgr(list, &stmttext, &count), 0);
    std::string header = item_texts(stmttext).front();
    EXPECT_EQ(header, std::string("method K desc=\"\" kind=") + cmpmkwd(kind) + ";");
    testing::EngineContext ctx;
    ASSERT_EQ(rskicmp(0, 0, ctx.con, 1), 0);
    ASSERT_EQ(rskpush(ctx.con->compiler, header.c_str(), 0, kCaptureNone), 0) << header;
    ASSERT_NE(ctx.con->compiler->methods->current, nullptr);
    EXPECT_EQ(ctx.con->compiler->methods->current->kind, kind) << header;
  }
}

// A list of the older layout (SOURCE items) is still read, and the editor's reader turns it
// into the layout: a METHOD and ENDMETHOD statement of its own become header and trailer.
TEST_F(MethodLayout, OlderSourceItemsAreStillRead) {
  struct Case {
    std::vector<std::string> source;
    const char* header;
  } cases[] = {
      {{"method Old kind=trans;", "a = 1;", "b = 2;", "endmethod;"}, "method Old kind=trans;"},
      {{"a = 1;", "b = 2;"}, "method Old desc=\"old one\" kind=TRANS;"},
  };
  for (const Case& c : cases) {
    SLIST* list = new_list();
    EXPECT_EQ(slinsc(list, "T", 1, "KIND", -1, kSlAppend), 0);
    EXPECT_EQ(slinsc(list, "Old", 3, "NAME", -1, kSlAppend), 0);
    EXPECT_EQ(slinsc(list, "old one", 7, "DESC", -1, kSlAppend), 0);
    for (const auto& l : c.source)
      EXPECT_EQ(slinsc(list, l.data(), static_cast<int>(l.size()), "SOURCE", -1, kSlAppend), 0);
    EXPECT_EQ(cmpisl_reads(list), c.source);
    ASSERT_EQ(cmpcsgs(list), 0);
    SLIST* stmttext = nullptr;
    int count = 0;
    ASSERT_EQ(cmpcsgr(list, &stmttext, &count), 0);
    EXPECT_EQ(item_texts(stmttext),
              (std::vector<std::string>{c.header, "a = 1;", "b = 2;", "endmethod;"}));
    EXPECT_EQ(item_names(stmttext), (std::vector<std::string>{"", "1", "2", ""}));
    EXPECT_EQ(slsrchn(list, "SOURCE", -1), 0);
  }
}

}  // namespace
}  // namespace qor::test

namespace qor::test {
namespace {

// The program places kept beside a method's lines are read back only while every line is the
// one they were written for: a list whose lines were rewritten, or changed in length, or that
// never had places, gives none.
TEST(MethodPlaces, PlacesAreReadBackOnlyForTheLinesTheyWereWrittenFor) {
  struct Case {
    const char* what;
    void (*change)(SLIST* list);
    int expected;
  };
  static const char* kLines[] = {"x = 1;", "  y = x *", "      2;"};
  auto write = [](SLIST* list, const char* header) {
    CMPTEXT h{0, static_cast<std::uint16_t>(std::strlen(header)), const_cast<char*>(header)};
    CMPTEXT t{0, 10, const_cast<char*>("endmethod;")};
    CMPTEXT body[3];
    for (int i = 0; i < 3; ++i)
      body[i] = CMPTEXT{0, static_cast<std::uint16_t>(std::strlen(kLines[i])),
                        const_cast<char*>(kLines[i])};
    ASSERT_EQ(cmpcsgw(list, &h, body, 3, &t, nullptr), 0);
  };
  const Case cases[] = {
      {"kept", [](SLIST*) {}, 0},
      {"lines written again", [](SLIST* l) {
         CMPTEXT h{0, 15, const_cast<char*>("method m kind=p")};
         CMPTEXT t{0, 10, const_cast<char*>("endmethod;")};
         CMPTEXT b{0, 6, const_cast<char*>("x = 2;")};
         cmpcsgw(l, &h, &b, 1, &t, nullptr);
       }, 1},
      {"a line changed", [](SLIST* l) {
         SLIST* text = nullptr;
         cmpcsgr(l, &text, nullptr);
         slsitmc(text, 2, "x = 10;", 7);
       }, 1},
  };
  for (const Case& c : cases) {
    SLPOOL* pool = slpool_new(4);
    SLIST* list = nullptr;
    ASSERT_TRUE(slnewl(pool, 0, &list));
    write(list, "method m kind=price;");
    // header, three lines, trailer: line, column and length of each.
    const int places[] = {10, 3, 20, 11, 5, 6, 12, 5, 9, 13, 1, 8, 14, 3, 10};
    ASSERT_EQ(cmpcspw(list, places, 5), 0) << c.what;
    c.change(list);
    SLIST* text = nullptr;
    int count = 0;
    ASSERT_EQ(cmpcsgr(list, &text, &count), 0);
    std::vector<int> read(3 * static_cast<std::size_t>(count));
    EXPECT_EQ(cmpcspr(list, read.data(), count), c.expected) << c.what;
    if (c.expected == 0) {
      EXPECT_EQ(read, std::vector<int>(places, places + 15)) << c.what;
    }
    slpool_free(pool);
  }
  // A list stored without places gives none.
  SLPOOL* pool = slpool_new(4);
  SLIST* list = nullptr;
  ASSERT_TRUE(slnewl(pool, 0, &list));
  write(list, "method m kind=price;");
  std::vector<int> read(15);
  EXPECT_EQ(cmpcspr(list, read.data(), 5), 1);
  slpool_free(pool);
}

}  // namespace
}  // namespace qor::test
