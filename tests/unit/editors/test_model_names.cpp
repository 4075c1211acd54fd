// The model editor's names: the source scanner (names replaced, comments kept), full member
// names, names with numbers, the program's variables (cmpl2sv2, name2item) and the
// reconciliation of a specification with the program (mdlepvr, mdlepvm).
#include <cstring>

#include "tests/unit/editors/model_fixture.h"

namespace qor::test {
namespace {

struct ModelNames : ModelTest {};

// Scans lines in order (the comment state runs on) with the given pairs.
std::vector<std::string> scan(const std::vector<std::string>& lines,
                              const std::vector<std::pair<std::string, std::string>>& pairs) {
  // MdleName holds a length and a pointer, not a copy, so the strings in pairs must stay alive and
  // unchanged until the last mdlebst call.
  std::vector<MdleName> o, n;
  for (const auto& p : pairs) {
    o.push_back({static_cast<int>(p.first.size()), p.first.c_str()});
    n.push_back({static_cast<int>(p.second.size()), p.second.c_str()});
  }
  std::vector<std::string> out;
  int comment = 0;
  for (const auto& l : lines) {
    char buf[512];
    int k = mdlebst(&comment, l.data(), static_cast<int>(l.size()), buf, sizeof buf, o.data(),
                    n.data(), static_cast<int>(pairs.size()));
    // The result of mdlebst is the number of characters written, and the text is taken by that
    // length, not up to a terminator.
    out.emplace_back(buf, static_cast<std::size_t>(k));
  }
  return out;
}

TEST(ModelScanner, ReplacesWholeNamesAndLeavesCommentsAlone) {
  const std::vector<std::pair<std::string, std::string>> a_alpha = {{"A", "ALPHA"}};
  // The scanner upper-cases the token but not the old name, so an old name given as "a" cannot
  // match and callers must pass upper case. Tokens that match nothing keep their own spelling,
  // like the y in "y = Q + lag1(Q);".
  struct Case {
    const char* what;
    std::vector<std::string> in;
    std::vector<std::pair<std::string, std::string>> pairs;
    std::vector<std::string> out;
  } cases[] = {
      {"comment kept", {"Y = A*B; /* A is old */"}, a_alpha, {"Y = ALPHA*B; /* A is old */"}},
      {"a comment over lines",
       {"Y = A; /* A starts", "A in the middle", "A ends */ Z = A;"},
       a_alpha,
       {"Y = ALPHA; /* A starts", "A in the middle", "A ends */ Z = ALPHA;"}},
      {"a name right before a comment", {"A/* note */"}, a_alpha, {"ALPHA/* note */"}},
      {"A_1 is one token", {"Y = A_1 + A;"}, {{"A", "B"}}, {"Y = A_1 + B;"}},
      {"lower-case old names never match", {"y = a + A;"}, {{"a", "B"}}, {"y = a + A;"}},
      {"tokens are compared upper-cased", {"y = a + lag1(a);"}, {{"A", "Q"}}, {"y = Q + lag1(Q);"}},
      {"the first pair wins", {"x = A;"}, {{"A", "ONE"}, {"A", "TWO"}}, {"x = ONE;"}},
      {"division is a separator", {"z=A/B;"}, {{"A", "C"}, {"B", "D"}}, {"z=C/D;"}},
      {"quotes belong to the token", {"s = 'A' || A;"}, a_alpha, {"s = 'A' || ALPHA;"}},
  };
  for (const Case& c : cases) EXPECT_EQ(scan(c.in, c.pairs), c.out) << c.what;
  // The output is cut at its room.
  int comment = 0;
  MdleName o{1, "A"}, n{5, "ALPHA"};
  char small[4];
  // The full result ALPHA+ALPHA has 11 characters. With room for 4 the scanner stops inside the
  // first name and returns 4, using the whole buffer with no terminator.
  EXPECT_EQ(mdlebst(&comment, "A+A", 3, small, sizeof small, &o, &n, 1), 4);
  EXPECT_EQ(std::string(small, 4), "ALPH");
}

TEST(ModelScanner, SeparatorsAreTheListedCharacters) {
  for (char c : std::string(" !#$%&()*+,-.;<=>?@[]^{}")) {
    char s[2] = {c, 0};
    EXPECT_EQ(canignore(s), 1) << c;
  }
  for (const char* s : {"a", "_", "1", "'", "\"", ":", "/*"}) EXPECT_EQ(canignore(s), 0) << s;
  EXPECT_EQ(canignore("/ "), 1);
}

TEST(ModelNamesBuilt, FullNamesAndNamesWithNumbers) {
  char t[85];
  // A null part is left out together with its dot: 4 + 1 + 1 + 1 + 4 = 11. The room of 84 does not
  // count the terminator, hence the 85 bytes of t.
  EXPECT_EQ(mdlecre("WORK", nullptr, 0, "A", 1, "DATA", 84, t), 11);
  EXPECT_STREQ(t, "WORK.A.DATA");
  char eight[9] = "XXXXXXXX";
  EXPECT_EQ(mdlecre("LIBRARY8", nullptr, 0, nullptr, 0, nullptr, 8, eight), 8);
  EXPECT_EQ(std::string(eight, 8), "LIBRARY8");
  // Blanks are trimmed from both ends of a part, even inside a given length: the 5 characters of "
  // CAT " give CAT, and the whole has 3 + 1 + 3 + 1 + 3 + 1 + 5 = 17.
  EXPECT_EQ(mdlecre(" LIB    ", " CAT ", 5, "ENT", 3, "MODEL   ", 84, t), 17);
  EXPECT_STREQ(t, "LIB.CAT.ENT.MODEL");
  // A name that does not fit is refused with -1 and not cut, as half a member name could be that
  // of another member.
  EXPECT_EQ(mdlecre("LIB", "CAT", 3, "ENT", 3, "MODEL", 10, t), -1);
  EXPECT_EQ(mdlecre("LIB", nullptr, 0, nullptr, 0, nullptr, 0, t), -1);
  EditName out{};
  EXPECT_EQ(znamrev("NAME", 8, 12, &out), 6);
  EXPECT_EQ(std::string(out.text, out.length), "NAME12");
  // The second argument is the longest result allowed. The digits are kept whole and the name is
  // cut: 5 less the 2 digits of 12 leaves NAM. With a length of 3, the number 123 would leave no
  // letter, so the call below gives -1.
  EXPECT_EQ(znamrev("  NAME  ", 5, 12, &out), 5);
  EXPECT_EQ(std::string(out.text, out.length), "NAM12");
  EXPECT_EQ(znamrev("NAME", 8, -1, &out), -1);
  EXPECT_EQ(znamrev("NAME", 3, 123, &out), -1);
  EditName cat{}, ent{}, res{};
  std::string cat30(30, 'C');
  std::string ent31 = "E" + std::string(30, 'N');
  cmpe::set_name(&cat, cat30);
  cmpe::set_name(&ent, ent31);
  // The result holds at most 32 characters. An entry of 31 leaves room for the underscore but no
  // catalog letter, so it stands alone; an entry of 10 plus the underscore leaves 21 letters of
  // the catalog.
  outres_name(&cat, &ent, &res);
  EXPECT_EQ(std::string(res.text, res.length), ent31);
  cmpe::set_name(&ent, "ENTRY67890");
  outres_name(&cat, &ent, &res);
  EXPECT_EQ(std::string(res.text, res.length), "ENTRY67890_" + std::string(21, 'C'));
}

TEST_F(ModelNames, ProgramSymbolsThatAreNoVariablesAreSkipped) {
  // The vector has its full size from the start because the symbols are chained by pointers to its
  // elements, which a later growth would leave dangling.
  std::vector<CMPSYM> syms(9);
  const char* texts[] = {"RESID.Y", "NX.Y", "ABCDEFG.X", "RESIDUAL", "AB.Y",
                         "TMP",     "AUTO", "FN",        "ERRORX.Z"};
  for (std::size_t i = 0; i < syms.size(); ++i) {
    std::memset(&syms[i], 0, sizeof(CMPSYM));
    std::strcpy(syms[i].name, texts[i]);
    syms[i].name_len = static_cast<int>(std::strlen(texts[i]));
    syms[i].next = i + 1 < syms.size() ? &syms[i + 1] : nullptr;
  }
  syms[5].flags[1] = 0x80;  // a compiler temporary
  syms[6].flags[0] = 0x01;  // an automatic variable
  syms[7].flags[2] = 0x20;  // a function name
  SLIST* kept = cmpl2sv2(pool, &syms[0]);
  ASSERT_NE(kept, nullptr);
  made.push_back(kept);
  // RESIDUAL stays because beginning with RESID is not enough without the dot, and AB.Y shows that
  // a dot alone does not drop a name either.
  EXPECT_EQ(names(kept), (std::vector<std::string>{"RESIDUAL", "AB.Y"}));
}

TEST_F(ModelNames, Name2ItemKeepsTheTargetSortedWithoutDuplicates) {
  SLIST* target = list();
  SLIST* first = list();
  for (const char* n : {"X", "b", "AB", "A", "x"})
    EXPECT_EQ(slinsc(first, n, -1, n, -1, kSlAppend), 0);
  // Order and equality ignore case, so x is a duplicate of X and five items give 4. The spelling
  // that came first is kept, as b shows.
  EXPECT_EQ(name2item(first, target), 4);
  EXPECT_EQ(names(target), (std::vector<std::string>{"A", "AB", "b", "X"}));
  SLIST* second = list();
  for (const char* n : {"ABC", "B", "AA", "Z"})
    EXPECT_EQ(slinsc(second, "", 0, n, -1, kSlAppend), 0);
  // The texts are empty here, so the item names alone decide. B is already there as b, and the
  // other three bring the count from 4 to 7.
  EXPECT_EQ(name2item(second, target), 7);
  EXPECT_EQ(names(target), (std::vector<std::string>{"A", "AA", "AB", "ABC", "b", "X", "Z"}));
  EXPECT_EQ(name2item(nullptr, target), 7);
  EXPECT_EQ(name2item(second, nullptr), -1);
}

TEST_F(ModelNames, ReconciliationRemovesWhatNoLongerFitsTheProgram) {
  // Stands for the variables of the compiled program. Against it the specification has C and GONE
  // too many, and Z is in no role.
  SLIST* vars = list();
  for (const char* v : {"A", "B", "X", "Y", "Z"})
    EXPECT_EQ(slinsc(vars, v, -1, v, -1, kSlAppend), 0);
  SLIST* root = model_spec({"Y", "GONE"}, {"X"}, {"A", "B", "C"}, "WORK.D");
  SLIST* ms = find(root, "MODSPEC");
  SLIST* restricts = sub(ms, "RESTRICT");
  SLIST* r1 = sub(restricts, "");  // fits: PARAMETERS A
  EXPECT_EQ(slinsc(r1, "R1", -1, "NAME", -1, kSlAppend), 0);
  EXPECT_EQ(slinsc(sub(r1, "PARAMETERS"), "A", -1, "", 0, kSlAppend), 0);
  SLIST* r2 = sub(restricts, "");  // no PARAMETERS
  EXPECT_EQ(slinsc(r2, "R2", -1, "NAME", -1, kSlAppend), 0);
  SLIST* r3 = sub(restricts, "");  // names the vanished parameter C
  EXPECT_EQ(slinsc(r3, "R3", -1, "NAME", -1, kSlAppend), 0);
  EXPECT_EQ(slinsc(sub(r3, "PARAMETERS"), "C", -1, "", 0, kSlAppend), 0);
  EXPECT_EQ(slinsc(restricts, "stray text", -1, "", 0, kSlAppend), 0);  // not a statement
  char msg[kMdleText];
  CMPTEXT text{kMdleText, 0, msg};
  platform::clear_message_events();
  EXPECT_EQ(mdlepvr(nullptr, vars, ms, &text), 1);  // Z has no role
  EXPECT_EQ(names(find(ms, "ENDO")), std::vector<std::string>{"Y"});
  EXPECT_EQ(names(find(find(ms, "ESTIMATES"), "PARM")), (std::vector<std::string>{"A", "B"}));
  // Of four items only R1 is left: R2 has no parameters, R3 names C, and the stray text is no
  // statement at all.
  EXPECT_EQ(slnitm(restricts), 1);
  std::string all(msg, text.length);
  // The messages in the order they must appear. An empty argument marks a line that takes none. R3
  // comes before R2, so dropped restrictions are reported from the end of the list to its start.
  std::vector<std::pair<int, std::string>> want = {{3200, ""},   {3201, "C"}, {3202, "GONE"},
                                                   {3208, ""},   {3209, "Z"}, {3210, ""},
                                                   {3209, "R3"}, {3209, "R2"}};
  std::size_t at = 0;
  for (const auto& [number, arg] : want) {
    std::string line = arg.empty()
                           ? text_of(421, number)
                           : text_of(421, number, static_cast<int>(arg.size()), arg.c_str());
    // Each search starts where the last match ended, which checks the order as well as the
    // presence. After a miss the position stays, so the remaining lines are still looked for.
    std::size_t found = all.find(line, at);
    EXPECT_NE(found, std::string::npos) << number << " " << arg << " in:\n" << all;
    if (found != std::string::npos) at = found + line.size();
  }
  EXPECT_EQ(all.find("stray"), std::string::npos);
  // The map count: the role items that carry an old name of a pair that changes a name.
  SLIST* map = list();
  auto pair = [&](const char* o, const char* n) {
    SLIST* p = sub(map, "");
    EXPECT_EQ(slinsc(p, o, -1, "OLD", -1, kSlAppend), 0);
    EXPECT_EQ(slinsc(p, n, -1, "NEW", -1, kSlAppend), 0);
  };
  pair("Y", "YNEW");
  pair("X", "x");  // the same apart from case: no change
  pair("", "Q");
  // Only Y to YNEW counts. A pair that differs in case alone and one with an empty old name are
  // passed over, and a list without the role lists gives -1.
  EXPECT_EQ(mdlepvm(nullptr, map, ms), 1);
  EXPECT_EQ(mdlepvm(nullptr, map, list()), -1);
}

}  // namespace
}  // namespace qor::test

namespace qor::test {
namespace {

// Lines as mdlepsl takes them: one length byte, then the text.
struct LengthPrefixed {
  // The pointers lead into the buffers of store, so the object must outlive the call that uses
  // them. A copy of it would still point into the original.
  std::vector<std::vector<unsigned char>> store;
  std::vector<const unsigned char*> pointers;
  explicit LengthPrefixed(const std::vector<std::string>& lines) {
    for (const auto& l : lines) {
      // Every byte is first set to the length and the text then overwrites all but the first. The
      // length has one byte, so a line may have at most 255 characters; 256 would wrap to 0.
      std::vector<unsigned char> b(l.size() + 1, static_cast<unsigned char>(l.size()));
      std::copy(l.begin(), l.end(), b.begin() + 1);
      store.push_back(std::move(b));
    }
    for (const auto& b : store) pointers.push_back(b.data());
  }
};

TEST(ModelCheckLines, ResultsOfTheLineCheck) {
  // A result of 1 goes with a message, and the specific codes with text that cannot be used. In
  // the end-statement case the incomplete "z = ;" after that statement does not turn the result
  // into kMdleCompile.
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    int rc;
    int message;  // 421/message appended to the message text, 0 for none expected
  } cases[] = {
      {"clean", {"y = a + b*x;"}, 0, 0},
      {"a comment over lines", {"/* the", "model */ y = a;"}, 0, 0},
      {"no closing semicolon", {"y = a + b*x"}, 1, 3161},
      {"the end statement inside", {"y = a;", ";_q_U_i_T_;", "z = ;"}, 1, 3160},
      {"an error in the first line", {"y = a + ;"}, kMdleCompile, 0},
      {"no lines", {}, kMdleEmpty, 0},
  };
  for (const Case& c : cases) {
    LengthPrefixed lines(c.lines);
    // Both texts start empty for each case, so a message from an earlier case cannot satisfy the
    // search below.
    char msg[kMdleText], err[kMdleText];
    CMPTEXT m{kMdleText, 0, msg}, e{kMdleText, 0, err};
    std::int32_t pos = 0;
    EXPECT_EQ(mdlepsl(lines.pointers.data(), static_cast<int>(c.lines.size()), 0, &pos, &m, &e),
              c.rc)
        << c.what << ": " << std::string(msg, m.length);
    if (c.message) {
      // Just the first 20 characters are compared, which leaves the later part of the message
      // open.
      EXPECT_NE(std::string(msg, m.length).find(text_of(421, c.message, 2).substr(0, 20)),
                std::string::npos)
          << c.what << ": " << std::string(msg, m.length);
    }
  }
}

}  // namespace
}  // namespace qor::test
