/*
 * Tests finding files by wildcard, first the pattern match on names alone, then searches in a real
 * directory. A search is a findFirst followed by findNext until one returns false, with entry()
 * read after each success. The fixture builds a small tree holding each kind of entry that the
 * filter must tell apart, and the helper turns a whole search into a sorted list that can be
 * compared at once.
 */
#include "platform/dirsearch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

struct MatchCase {
  const char* pattern;
  const char* name;
  bool matches;
};

class NamePattern : public ::testing::TestWithParam<MatchCase> {};

TEST_P(NamePattern, Matches) {
  const MatchCase& c = GetParam();
  EXPECT_EQ(platform::matchesNamePattern(c.pattern, c.name), c.matches)
      << "pattern \"" << c.pattern << "\" name \"" << c.name << "\"";
}

// "*.*" also takes names without a dot, such as README, but "*." and "*.*.*" do need their dots.
// In "*a*b" against "xaxxbxb" the second star has to run past the first 'b' to reach the end.
// Brackets have no special meaning, and case is ignored for ASCII letters only: 0xc4 and 0xe4
// differ by the same bit as 'A' and 'a' but do not match.
INSTANTIATE_TEST_SUITE_P(
    Cases, NamePattern,
    ::testing::Values(MatchCase{"*", "anything.ged", true}, MatchCase{"*", "", true},
                      MatchCase{"", "", true}, MatchCase{"", "a", false},
                      MatchCase{"*.*", "README", true}, MatchCase{"*.*", "a.b.c", true},
                      MatchCase{"*.ged", "family.ged", true}, MatchCase{"*.ged", "family.ged.bak", false},
                      MatchCase{"*.GED", "Family.ged", true}, MatchCase{"fam*", "FAMILY", true},
                      MatchCase{"?", "a", true}, MatchCase{"?", "", false}, MatchCase{"?", "ab", false},
                      MatchCase{"a?c", "abc", true}, MatchCase{"a?c", "ac", false},
                      MatchCase{"??.ged", "ab.GED", true}, MatchCase{"*a*b", "xaxxbxb", true},
                      MatchCase{"*a*b", "xaxxbx", false}, MatchCase{"a*", "ba", false},
                      MatchCase{"*.", "name.", true}, MatchCase{"*.", "name", false},
                      MatchCase{"x.ged", "X.GED", true}, MatchCase{"[ab]", "a", false},
                      MatchCase{"\xc4*", "\xe4x", false}, MatchCase{"*.*.*", "a.b", false}));

TEST(NamePatternCost, ManyStarsAgainstLongNameFinish) {
  // A backtracking matcher would take exponential time here.
  std::string name(4000, 'a');
  EXPECT_FALSE(platform::matchesNamePattern("*a*a*a*a*a*a*a*a*a*a*b", name.c_str()));
  // With a final 'b' the same pattern matches, so the refusal before was not due to the length of
  // the name.
  name += 'b';
  EXPECT_TRUE(platform::matchesNamePattern("*a*a*a*a*a*a*a*a*a*a*b", name.c_str()));
}

TEST(DirectoryPart, UpToTheLastSlash) {
  EXPECT_EQ(platform::directoryPartLength("*.ged"), 0u);
  EXPECT_EQ(platform::directoryPartLength("a/b/*.ged"), 4u);
  EXPECT_EQ(platform::directoryPartLength("/*"), 1u);
  EXPECT_EQ(platform::directoryPartLength("dir/"), 4u);
  EXPECT_EQ(platform::directoryPartLength("c:*.ged"), 0u);  // no drive letters here
}

struct Found {
  std::string name;
  bool directory;
  bool regular;
  bool operator==(const Found&) const = default;
  // The name alone is enough for sorting, as a directory holds each name once; equality compares
  // the kind too.
  bool operator<(const Found& other) const { return name < other.name; }
};

std::vector<Found> search(const std::string& pattern, unsigned kinds) {
  std::vector<Found> found;
  platform::DirSearch s;
  // findFirst already delivers an entry, so it is read before the first findNext. The name is
  // copied, as the next step moves the search on.
  for (bool more = s.findFirst(pattern.c_str(), kinds); more; more = s.findNext()) {
    found.push_back({s.entry().name, s.entry().isDirectory(), s.entry().isRegular()});
  }
  // A directory gives its entries in no set order, so only a sorted list can be compared.
  std::sort(found.begin(), found.end());
  return found;
}

class DirSearchTree : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::writeFile(dir_.file("Alpha.GED"), "1");
    testsupport::writeFile(dir_.file("beta.ged"), "2");
    testsupport::writeFile(dir_.file("notes.txt"), "3");
    testsupport::writeFile(dir_.file(".dot.ged"), "4");
    // The name fits the file pattern, so only the kind filter can keep this directory out.
    ASSERT_EQ(::mkdir(dir_.file("sub.ged").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo(dir_.file("pipe.ged").c_str(), 0644), 0);
    // The target is relative to the directory of the link, so it leads to beta.ged wherever the
    // test runs.
    ASSERT_EQ(::symlink("beta.ged", dir_.file("link.ged").c_str()), 0);
    // Without a target there is no kind to report, and the link must not show up.
    ASSERT_EQ(::symlink("missing", dir_.file("dangling.ged").c_str()), 0);
  }
  testsupport::TempDir dir_;
};

TEST_F(DirSearchTree, RegularFilesOnlyByDefault) {
  // Case is ignored in matching but names come back as they are; links count as
  // their target, and what is neither a file nor a directory never shows.
  EXPECT_EQ(search(dir_.path() + "/*.GED", platform::kRegularFiles),
            (std::vector<Found>{{".dot.ged", false, true},
                                {"Alpha.GED", false, true},
                                {"beta.ged", false, true},
                                {"link.ged", false, true}}));
}

TEST_F(DirSearchTree, DirectoriesWhenAskedFor) {
  EXPECT_EQ(search(dir_.path() + "/*.ged", platform::kRegularFiles | platform::kDirectories),
            (std::vector<Found>{{".dot.ged", false, true},
                                {"Alpha.GED", false, true},
                                {"beta.ged", false, true},
                                {"link.ged", false, true},
                                {"sub.ged", true, false}}));
  std::vector<Found> all = search(dir_.path() + "/*", platform::kDirectories);
  // Only these two entries are looked for, since the tree has another directory besides them.
  EXPECT_TRUE(std::count(all.begin(), all.end(), Found{".", true, false}));
  EXPECT_TRUE(std::count(all.begin(), all.end(), Found{"..", true, false}));
}

TEST_F(DirSearchTree, EmptyDirectoryPartIsTheCurrentDirectory) {
  // The pattern has no slash, so the result depends on the current directory, which is changed
  // just for this scope.
  testsupport::ScopedChdir here(dir_.path());
  EXPECT_EQ(search("?ot*", platform::kRegularFiles), (std::vector<Found>{{"notes.txt", false, true}}));
}

TEST_F(DirSearchTree, NothingFound) {
  platform::DirSearch s;
  EXPECT_FALSE(s.findFirst((dir_.path() + "/*.xyz").c_str(), platform::kDirectories));
  // Asking for more after a failed findFirst is allowed and gives false again.
  EXPECT_FALSE(s.findNext());
  EXPECT_FALSE(s.findFirst((dir_.path() + "/missing/*").c_str(), platform::kDirectories));
  // A wildcard in the directory part matches nothing, even where such a directory exists.
  ASSERT_EQ(::mkdir(dir_.file("odd*").c_str(), 0755), 0);
  testsupport::writeFile(dir_.file("odd*/in.txt"), "5");
  // The directory really bears the name "odd*" and the file is in it, so the refusal comes from
  // the wildcard in the path and not from a missing entry.
  EXPECT_FALSE(s.findFirst((dir_.path() + "/odd*/in.txt").c_str(), platform::kRegularFiles));
  EXPECT_FALSE(s.findFirst((dir_.path() + "/su?.ged/*").c_str(), platform::kRegularFiles));
}

TEST_F(DirSearchTree, SearchCanBeRestarted) {
  platform::DirSearch s;
  ASSERT_TRUE(s.findFirst((dir_.path() + "/notes.*").c_str(), platform::kRegularFiles));
  EXPECT_EQ(s.entry().name, "notes.txt");
  // The second findFirst starts while the first search has not been run to its end, and must drop
  // what was left of it. A pattern without wildcards also ignores case, and the entry carries the
  // name as stored on disk.
  ASSERT_TRUE(s.findFirst((dir_.path() + "/alpha.ged").c_str(), platform::kRegularFiles));
  EXPECT_EQ(s.entry().name, "Alpha.GED");
  EXPECT_FALSE(s.findNext());
}

}  // namespace
