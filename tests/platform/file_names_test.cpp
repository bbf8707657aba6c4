/*
 * Pins the exact text of the names built for chart pages, index pages, links between pages and
 * staged files. The expected strings are spelled out in full, so a change of padding, separator or
 * suffix fails here. Staged names made by one function are also fed to the function that
 * recognises them, so the two have to change together.
 */
#include "platform/file_names.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

TEST(FileNames, PagesAreNamedByPrefixAndChartNumber) {
  struct Case {
    const char* prefix;
    int chart;
    const char* page;
  };
  // The number is padded with zeros to three digits but not cut: 42 gives 042 and 1234 stays
  // whole. A sign stands before the padding and does not count towards it, so -5 gives -005.
  for (const Case& c : {Case{"ped", 1, "ped_001.html"}, Case{"site/ped", 42, "site/ped_042.html"},
                        Case{"p", 1234, "p_1234.html"}, Case{"ped", 32767, "ped_32767.html"},
                        Case{"ped", 0, "ped_000.html"}, Case{"ped", -5, "ped_-005.html"},
                        Case{"ped", -32768, "ped_-32768.html"}, Case{"", 7, "_007.html"}}) {
    EXPECT_EQ(platform::chartPageName(c.prefix, c.chart), c.page) << c.prefix << " " << c.chart;
  }
  EXPECT_EQ(platform::indexPageName("ped"), "ped_ndx.html");
  EXPECT_EQ(platform::indexPageName("../site/tree"), "../site/tree_ndx.html");
}

TEST(FileNames, LinksLeaveTheFolderOut) {
  EXPECT_EQ(platform::linkPrefix("ped"), "ped");
  EXPECT_EQ(platform::linkPrefix("site/ped"), "ped");
  EXPECT_EQ(platform::linkPrefix("/a/b/tree"), "tree");
  // A prefix that ends in a slash has nothing after its folder, so the link prefix is empty.
  EXPECT_EQ(platform::linkPrefix("site/"), "");

  struct Case {
    int chart;
    int position;
    const char* link;
  };
  // The position is padded to two digits and may outgrow them: 1 gives n01, 256 gives n256 and -1
  // gives n-01.
  for (const Case& c : {Case{1, 1, "<A HREF = \"ped_001.html#p01n01\">"},
                        Case{12, 15, "<A HREF = \"ped_012.html#p01n15\">"},
                        Case{-32768, 15, "<A HREF = \"ped_-32768.html#p01n15\">"},
                        Case{2147483647, 8, "<A HREF = \"ped_2147483647.html#p01n08\">"},
                        Case{INT32_MIN, 15, "<A HREF = \"ped_-2147483648.html#p01n15\">"},
                        Case{3, 256, "<A HREF = \"ped_003.html#p01n256\">"},
                        Case{3, -1, "<A HREF = \"ped_003.html#p01n-01\">"}}) {
    // The returned length bounds the view handed on, so the test relies on no terminating zero in
    // `number`.
    char number[platform::kChartNumberRoom];
    std::size_t length = platform::formatChartNumber(number, c.chart);
    char link[64];
    // The link is read back from its start to the returned end, which must point just past the
    // last character written.
    char* end = platform::putChartLink(link, "ped", std::string_view(number, length), c.position);
    EXPECT_EQ(std::string(link, end), c.link);
  }
  // The longest link of a 32-bit chart number and a position of two digits.
  std::string longest = "<A HREF = \"x_-2147483648.html#p01n15\">";
  // The 1 stands for the prefix "x"; the constant has to cover the other 37 characters, so room
  // for a link is the prefix's length plus the constant.
  EXPECT_EQ(longest.size(), 1 + platform::kChartLinkMarkup);
}

TEST(FileNames, StagedPagesAreRecognisedByTheirPrefix) {
  std::string page = platform::stagedPageName("ped_001.html", "Ab12Cd");
  EXPECT_EQ(page, "ped_001.html.Ab12Cd.$$$");
  EXPECT_EQ(platform::stagedIndexName("tree.gdi"), "tree.gdi.$$$");
  EXPECT_EQ(platform::pageStem("ped_001.html"), "ped_");
  // An underscore inside the prefix stays in the stem, and a name with no underscore comes back
  // whole.
  EXPECT_EQ(platform::pageStem("my_tree_ndx.html"), "my_tree_");
  EXPECT_EQ(platform::pageStem("plain.html"), "plain.html");

  EXPECT_TRUE(platform::isStagedPageName(page, "ped_"));
  EXPECT_TRUE(platform::isStagedPageName(platform::stagedPageName("ped_ndx.html", "xyzXYZ"), "ped_"));
  // Each name misses part of the pattern: a tag of five characters instead of six, .htm for .html,
  // a hyphen for the dot, two dollar signs for three, or another prefix. A staged index name such
  // as tree.gdi.$$$ must not pass for a page either.
  for (const char* other : {"ped_001.html", "ped_notes.$$$", "ped_001.html.Ab12C.$$$", "ped_001.htm.Ab12Cd.$$$",
                            "ped_001.html-Ab12Cd.$$$", "ped_001.html.Ab12Cd.$$", "tree.gdi.$$$",
                            "hart_001.html.Ab12Cd.$$$", "ped_.html.Ab12Cd.$$", ".html.Ab12Cd.$$$"}) {
    EXPECT_FALSE(platform::isStagedPageName(other, "ped_")) << other;
  }
}

}  // namespace
