// Texts cut to a room of bytes keep whole characters: the cutting routine itself, and the places
// that cut through it (formatted texts, named-list items, data set columns).
#include <gtest/gtest.h>

#include <string>

#include "host/log.h"
#include "host/text.h"

namespace qor {
namespace {

TEST(CharacterCut, KeepsWholeCharacters) {
  // "東京" is two characters of three bytes each; "é" two bytes; "😀" four.
  const std::string label = std::string(38, 'a') + "東京";  // 44 bytes: 東 at 38..40
  struct Case {
    std::string text;
    int room, kept;
  } cases[] = {
      {label, 40, 38},                     // 東 would be split at byte 40: both go
      {label, 41, 41},                     // 東 fits whole
      {label, 43, 41},                     // 京 would be split
      {label, 44, 44},                     // the whole text
      {label, 100, 44},                    // room to spare
      {"abc", 2, 2},                       // plain bytes cut where they fall
      {"caf\xC3\xA9", 4, 3},               // é split after its first byte
      {"\xF0\x9F\x98\x80x", 3, 0},         // a four-byte character in three bytes
      {"\xF0\x9F\x98\x80x", 4, 4},
      {"abc\xE9\xE8\xE0", 4, 4},           // Latin-1 bytes are characters of their own
      {"ab\xA9\xA9\xA9", 3, 3},            // stray continuation bytes likewise
      {"ab\xE6\x9D", 3, 3},                // a sequence the text ends inside: no UTF-8
      {"abc", 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(character_cut(c.text.data(), static_cast<int>(c.text.size()), c.room), c.kept)
        << c.text << " in " << c.room;
}

TEST(CharacterCut, FormattedTextsKeepWholeCharacters) {
  const std::string label = std::string(38, 'a') + "東京";
  char buf[41];
  int n = xpsstr(buf, sizeof buf, "%s", label.c_str());
  EXPECT_EQ(n, 44);  // the length the whole text needs
  // 東 would not fit whole: it goes, and the two bytes it leaves are blanks.
  EXPECT_EQ(std::string(buf), std::string(38, 'a') + "  ");
}

}  // namespace
}  // namespace qor
