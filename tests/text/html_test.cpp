#include "text/html.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using text::kAnyColumns;

// The HTML putHtml writes for `text`, and how many bytes of the text it shows.
struct Written {
  std::string html;
  std::size_t shown;
};

Written written(const std::string& text, std::size_t columns, std::size_t room) {
  char out[512];
  text::Html html = text::putHtml(out, text, columns, room);
  return Written{std::string(out, html.bytes), html.shown};
}

std::string escaped(const std::string& text) { return text::plain::escapeHtml(text); }

TEST(Html, EntitiesCountAsTheOneCharacterTheyStandFor) {
  EXPECT_EQ(escaped("Smith & <Sons>"), "Smith &amp; &lt;Sons&gt;");
  EXPECT_EQ(escaped("\"quoted\" 'x'"), "\"quoted\" 'x'");
  EXPECT_EQ(written("Smith & <Sons>", kAnyColumns, 100).html, "Smith &amp; &lt;Sons&gt;");
  EXPECT_EQ(written("a<b>&c", kAnyColumns, 100).html, "a&lt;b&gt;&amp;c");
  Written cut = written("a&b<c", 3, 100);
  EXPECT_EQ(cut.html, "a&amp;b");
  EXPECT_EQ(cut.shown, 3u);
  EXPECT_EQ(written("", 3, 100).html, "");
}

// A cut to columns or to the room keeps whole characters with their marks.
TEST(Html, CutsKeepWholeCharacters) {
  const std::string eacute = "\xC3\xA9";
  const std::string acute = "\xCC\x81";
  const std::string han = "\xE4\xB8\xAD";  // two columns
  struct Case {
    std::string text;
    std::size_t columns;
    std::size_t room;
    std::string html;
  } cases[] = {
      {"ab" + eacute + "c", kAnyColumns, 3, "ab"},
      {"ab" + eacute + "c", kAnyColumns, 4, "ab" + eacute},
      {"abe" + acute + "&", kAnyColumns, 4, "ab"},
      {"abe" + acute + "&", kAnyColumns, 9, "abe" + acute},
      {"abe" + acute + "&", kAnyColumns, 10, "abe" + acute + "&amp;"},
      {"abe" + acute + "&", 3, 100, "abe" + acute},
      {han + han + "<", 3, 100, han},
      {han + han + "<", 5, 100, han + han + "&lt;"},
      {han + "&" + han, 4, 8, han + "&amp;"},
      {"\xE9\xE9&", kAnyColumns, 4, "\xE9\xE9"},  // stray bytes are characters of their own
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text) + " in " + std::to_string(c.columns) + " columns, " +
                 std::to_string(c.room) + " bytes");
    Written w = written(c.text, c.columns, c.room);
    EXPECT_EQ(w.html, c.html);
    EXPECT_EQ(escaped(c.text.substr(0, w.shown)), w.html);
  }
}

// Within a room, what putHtml writes is the escaped text cut without
// splitting an entity, and it shows the bytes whose escape that is.
void expectTheEscapedTextCut(const std::string& text) {
  std::string whole = escaped(text);
  for (std::size_t room = 0; room <= whole.size() + 2; ++room) {
    Written w = written(text, kAnyColumns, room);
    ASSERT_EQ(w.html, whole.substr(0, text::cutWithoutSplittingEntity(whole.c_str(), room))) << text << " in " << room;
    ASSERT_EQ(escaped(text.substr(0, w.shown)), w.html) << text << " in " << room;
  }
}

TEST(Html, WithinARoomIsTheEscapedTextCutWithoutSplittingEntities) {
  for (const char* text : {"", "plain text", "&&&&&&&&", "a<b>c&d", "x&amp;y", "<<<<>>>>", "ab&", "&ab<"}) {
    expectTheEscapedTextCut(text);
  }
}

// Texts long enough to be scanned in blocks, with an entity character at
// every place.
TEST(Html, LongTextsEscapeAlikeWhereverTheEntityStands) {
  for (const text::Entity& entity : text::kEntities) {
    for (std::size_t at = 0; at < 40; ++at) {
      std::string text(40, 'x');
      text[at] = entity.character;
      if (at + 17 < text.size()) text[at + 17] = '&';
      expectTheEscapedTextCut(text);
    }
  }
}

TEST(CutWithoutSplittingEntity, BacksOffToTheEntityStart) {
  EXPECT_EQ(text::cutWithoutSplittingEntity("ab&amp;cd", 20), 9u);
  EXPECT_EQ(text::cutWithoutSplittingEntity("ab&amp;cd", 7), 7u);
  EXPECT_EQ(text::cutWithoutSplittingEntity("ab&amp;cd", 6), 2u);
  EXPECT_EQ(text::cutWithoutSplittingEntity("ab&amp;cd", 3), 2u);
  EXPECT_EQ(text::cutWithoutSplittingEntity("ab&lt;cd", 5), 2u);
  EXPECT_EQ(text::cutWithoutSplittingEntity("ab&xyz;cd", 5), 5u);  // not one of ours
  EXPECT_EQ(text::cutWithoutSplittingEntity("abcdef", 4), 4u);
}

}  // namespace
