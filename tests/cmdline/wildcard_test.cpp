/*
 * Runs cmdline::dosWld, which replaces wildcard words in an argument list by the matching
 * directory entries, and compares the new list, the messages and the memory requests. Most tests
 * create files in a scratch directory and call expand(), which changes into it, captures stderr
 * and reads the list back through the updated argc and argv. The work is done in two passes, one
 * counting and one filling, with the allocations between them; later tests use the allocation hook
 * to fail there or to change the directory. Cases that end the run go through EXPECT_EXIT, in a
 * child process.
 */
#include "cmdline/wildcard.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/alloc.h"
#include "stderr_capture.h"
#include "support/test_support.h"

namespace {

using testsupport::writeFile;
using Words = std::vector<std::string>;

// Writable argument words, as the program receives them.
struct ArgList {
  explicit ArgList(const Words& words) : storage(words) {
    for (auto& word : storage) pointers.push_back(word.data());
    pointers.push_back(nullptr);
    argc = static_cast<int>(storage.size());
    argv = pointers.data();
  }
  // Reads through argc and argv, not storage, because dosWld may have replaced both. The strings
  // are copied, so the result does not depend on the list's memory.
  Words result() const { return Words(argv, argv + argc); }
  Words storage;
  std::vector<char*> pointers;
  int argc;
  char** argv;
};

std::string notFound(const std::string& shown) {
  return "Can't find a file or directory named \"" + shown + "\"\n";
}

class DosWld : public ::testing::Test {
 protected:
  void SetUp() override {
    // The hook is shared by the whole process, so one left by a test would act on the next.
    // Clearing it on both sides keeps the tests independent of their order.
    platform::setAllocationHook({});
    cmdline::releaseWildcardLists();
  }
  void TearDown() override {
    platform::setAllocationHook({});
    cmdline::releaseWildcardLists();
  }

  void touch(const std::string& name) { writeFile(dir_.file(name), "x"); }
  // mkdir makes one level, so a parent must be created first. A failed ASSERT leaves only this
  // helper and the test goes on, marked as failed.
  void makeDir(const std::string& name) { ASSERT_EQ(::mkdir(dir_.file(name).c_str(), 0755), 0); }

  /// Runs dosWld in the scratch directory; returns the new list, keeps stderr in err_.
  Words expand(ArgList& args) {
    // Relative patterns are looked up from the current directory, so the change must precede
    // dosWld.
    testsupport::ScopedChdir here(dir_.path());
    cmdlinetest::StderrCapture capture;
    cmdline::dosWld(args.argc, args.argv);
    // Each call replaces err_, so after two calls a test sees the messages of the second alone.
    err_ = capture.text();
    return args.result();
  }

  testsupport::TempDir dir_;
  std::string err_;
};

TEST_F(DosWld, NoWildcardLeavesListUntouched) {
  std::string longWord(100, 'n');
  ArgList args({"./pedcascade", "-f", "page", longWord});
  // Without a wildcard the very same pointer array must stay in use, and the word of 100
  // characters stays whole.
  char** before = args.argv;
  EXPECT_EQ(expand(args), Words({"./pedcascade", "-f", "page", longWord}));
  EXPECT_EQ(args.argv, before);
  EXPECT_EQ(args.argc, 4);
  EXPECT_EQ(err_, "");
}

TEST_F(DosWld, PatternBecomesSortedEntriesInPlace) {
  makeDir("gedcom");
  for (const char* name : {"gedcom/FAMILY.GED", "gedcom/ANCESTOR.GED", "gedcom/notes.txt", "gedcom/BETA.GED"}) {
    touch(name);
  }
  ArgList args({"./pedcascade", "-r", "5", "gedcom/*.GED", "after"});
  EXPECT_EQ(expand(args), Words({"./pedcascade", "-r", "5", "gedcom/ANCESTOR.GED", "gedcom/BETA.GED",
                                 "gedcom/FAMILY.GED", "after"}));
  // The new list must end with a null pointer, which argc does not count.
  EXPECT_EQ(args.argv[args.argc], nullptr);
  EXPECT_EQ(err_, "");
}

TEST_F(DosWld, MatchingIgnoresCaseAndKeepsNamesAsGiven) {
  makeDir("Data");
  touch("Data/Family.GED");
  touch("Data/ancestor.ged");
  touch("Data/zeta.Ged");
  touch("Data/other.txt");
  // The directory part is used as given: lower-casing it would miss "Data".
  ArgList args({"prog", "Data/*.gED"});
  // Entries are ordered by byte value, so "Family" comes before "ancestor": capitals sort before
  // small letters.
  EXPECT_EQ(expand(args), Words({"prog", "Data/Family.GED", "Data/ancestor.ged", "Data/zeta.Ged"}));

  // This needs a file system that tells "data" from "Data". The message comes twice because both
  // passes search the directory.
  ArgList wrongCase({"prog", "data/*.ged"});
  EXPECT_EQ(expand(wrongCase), Words({"prog"}));
  EXPECT_EQ(err_, notFound("data/*.ged") + notFound("data/*.ged"));
}

TEST_F(DosWld, SubdirectoriesListedDotNamesNever) {
  touch("a.ged");
  touch(".hidden.ged");
  touch(".profile");
  makeDir("sub.ged");
  makeDir(".cache");
  ArgList args({"prog", "*.ged"});
  EXPECT_EQ(expand(args), Words({"prog", "a.ged", "sub.ged"}));

  ArgList all({"prog", "*"});
  EXPECT_EQ(expand(all), Words({"prog", "a.ged", "sub.ged"}));
  EXPECT_EQ(err_, "");
}

TEST_F(DosWld, StarDotStarMatchesNamesWithoutDot) {
  touch("README");
  touch("b.txt");
  makeDir("docs");
  ArgList args({"prog", "*.*"});
  EXPECT_EQ(expand(args), Words({"prog", "README", "b.txt", "docs"}));
}

TEST_F(DosWld, QuestionMarkIsExactlyOneCharacter) {
  touch("a.ged");
  touch("ab.ged");
  touch(".ged");
  // Each pattern is sorted and inserted on its own, in the order of the words. The file .ged is
  // too short for the first pattern, which needs a character before the dot.
  ArgList args({"prog", "?.ged", "??.GED"});
  EXPECT_EQ(expand(args), Words({"prog", "a.ged", "ab.ged"}));
}

TEST_F(DosWld, DirectoryPartIsKeptInEveryEntry) {
  makeDir("d");
  makeDir("d/sub");
  touch("d/sub/x.txt");
  touch("d/sub/w.txt");
  // The directory part is repeated exactly as typed, even with "./" or a doubled slash. Patterns
  // are cut at 80 characters, and the absolute one adds 12 to the scratch path, so that path may
  // have at most 68.
  ArgList args({"prog", "d/sub/*.txt", dir_.path() + "/d/sub/?.txt", "./d//sub/w*"});
  EXPECT_EQ(expand(args), Words({"prog", "d/sub/w.txt", "d/sub/x.txt", dir_.path() + "/d/sub/w.txt",
                                 dir_.path() + "/d/sub/x.txt", "./d//sub/w.txt"}));
}

TEST_F(DosWld, EntryZeroIsExpandedToo) {
  touch("pedcascade");
  ArgList args({"ped?ascade", "-d"});
  EXPECT_EQ(expand(args), Words({"pedcascade", "-d"}));
}

TEST_F(DosWld, OptionValueWithWildcardIsExpanded) {
  touch("page.txt");
  ArgList args({"prog", "-f", "pa*", "x.ged"});
  // The value stays one word here because one file matches. With two matches the second would
  // follow as a further word.
  EXPECT_EQ(expand(args), Words({"prog", "-f", "page.txt", "x.ged"}));
}

TEST_F(DosWld, NoMatchWritesMessageInBothPassesAndAddsNothing) {
  touch("a.ged");
  ArgList args({"prog", "NoSuch*.GED", "keep"});
  EXPECT_EQ(expand(args), Words({"prog", "keep"}));
  EXPECT_EQ(err_, notFound("NoSuch*.GED") + notFound("NoSuch*.GED"));
}

TEST_F(DosWld, PatternMatchingOnlyDirectoriesFindsNothing) {
  // The pattern is retried as a directory, so its wildcard lands in the
  // directory part, which matches nothing.
  makeDir("subdir");
  makeDir("subdir2");
  touch("subdir/in.ged");
  // No plain file matches here, unlike in the tests where directories are listed beside files. The
  // file inside subdir is not found either.
  ArgList args({"prog", "sub*"});
  EXPECT_EQ(expand(args), Words({"prog"}));
  EXPECT_EQ(err_, notFound("sub*") + notFound("sub*"));
}

TEST_F(DosWld, WildcardInDirectoryPartMatchesNothing) {
  makeDir("d1");
  touch("d1/x.txt");
  // Each pass goes through both patterns before the next begins, so the messages alternate instead
  // of coming in pairs.
  ArgList args({"prog", "d?/x.txt", "d*/"});
  EXPECT_EQ(expand(args), Words({"prog"}));
  // The trailing '/' is left off in the message.
  EXPECT_EQ(err_, notFound("d?/x.txt") + notFound("d*") + notFound("d?/x.txt") + notFound("d*"));
}

TEST_F(DosWld, EveryArgumentIsCutTo80WhenAnyIsExpanded) {
  touch("a.ged");
  std::string longWord(100, 'L');
  // A wildcard past the 80th character is cut off with the rest: a plain word.
  std::string lateWildcard = std::string(85, 'p') + "*";
  // "*.ged" is what causes the cutting: in a list without any wildcard a word of 100 characters is
  // left whole.
  ArgList args({"prog", longWord, "*.ged", lateWildcard});
  EXPECT_EQ(expand(args), Words({"prog", std::string(80, 'L'), "a.ged", std::string(80, 'p')}));
  EXPECT_EQ(err_, "");
}

TEST_F(DosWld, LongPatternIsCutBeforeItIsSearched) {
  // Cut to 80 characters the pattern becomes "<dir>/*" and lists the file.
  std::string dirName(78, 'd');
  makeDir(dirName);
  touch(dirName + "/file.ged");
  ArgList args({"prog", dirName + "/*.ged"});
  // The limit applies to the pattern, not to the entry made from it, which has 78 + 9 = 87
  // characters.
  EXPECT_EQ(expand(args), Words({"prog", dirName + "/file.ged"}));
}

TEST_F(DosWld, SizeCounterMayReach64000) {
  touch("a.ged");
  // "prog" counts 8 and the entry a.ged 9; words of 80 count 84 each, and
  // one shorter word brings the counter to exactly 64,000.
  std::uint32_t size = 8 + 9;
  Words words = {"prog", "*.ged"};
  // A word counts its length plus 4. The loop stops as soon as the room left fits into one word of
  // at most 80: after 761 words the counter is 63,941.
  while (64000 - size - 4 > 80) {
    words.push_back(std::string(80, 'w'));
    size += 84;
  }
  // 64,000 - 63,941 - 4 leaves a last word of 55 characters.
  std::size_t fill = 64000 - size - 4;
  ASSERT_LE(fill, 80u);
  words.push_back(std::string(fill, 'f'));
  ArgList args(words);
  Words result = expand(args);
  // The single pattern yields a single entry, so the number of words does not change.
  ASSERT_EQ(result.size(), words.size());
  EXPECT_EQ(result[1], "a.ged");
  EXPECT_EQ(result.back(), std::string(fill, 'f'));

  words.back() += "g";  // one byte more than allowed
  EXPECT_EXIT(
      {
        ArgList tooMany(words);
        testsupport::ScopedChdir here(dir_.path());
        cmdline::dosWld(tooMany.argc, tooMany.argv);
      },
      ::testing::ExitedWithCode(255), "^Too many files, aborting\n$");
}

TEST_F(DosWld, TooManyFilesFromTheDirectory) {
  // 320 names of 200 characters count 204 each: past 64,000 before the end.
  for (int i = 0; i < 320; ++i) {
    char prefix[8];
    std::snprintf(prefix, sizeof prefix, "%03d", i);
    // With "prog" counted as 8, the 314th name brings the counter to 8 + 314 * 204 = 64,064, the
    // first value above the limit.
    touch(prefix + std::string(197, 'n'));
  }
  EXPECT_EXIT(
      {
        ArgList args({"prog", "*"});
        testsupport::ScopedChdir here(dir_.path());
        cmdline::dosWld(args.argc, args.argv);
      },
      ::testing::ExitedWithCode(255), "^Too many files, aborting\n$");
}

TEST_F(DosWld, ManyEntriesAreAllSorted) {
  // Created in descending order so the sort has work in every pass.
  Words expected = {"prog"};
  for (int i = 299; i >= 0; --i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%03d.ged", i);
    touch(name);
  }
  for (int i = 0; i < 300; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%03d.ged", i);
    expected.push_back(name);
  }
  touch("f150.GED");
  // "prog" has index 0, so f149.ged is at 150 and the new name goes to 151, just before f150.ged.
  expected.insert(expected.begin() + 1 + 150, "f150.GED");  // 'G' sorts before 'g'
  ASSERT_EQ(expected[150], "f149.ged");
  ArgList args({"prog", "F*.ged"});
  EXPECT_EQ(expand(args), expected);
}

// The hook gets the number of the request, from 0, and returning true makes it fail. The first
// request is for the pointers; the 3 in the message are "prog" and two files.
TEST_F(DosWld, PointerArrayAllocationFailure) {
  touch("a.ged");
  touch("b.ged");
  EXPECT_EXIT(
      {
        platform::setAllocationHook([](std::size_t, unsigned long index) { return index == 0; });
        ArgList args({"prog", "*.ged"});
        testsupport::ScopedChdir here(dir_.path());
        cmdline::dosWld(args.argc, args.argv);
      },
      ::testing::ExitedWithCode(255), "^Unable to allocate wild card buf for 3 files$");
}

// The second request is for the strings. The message gives the counted 26 bytes, without the spare
// and guard bytes that are requested on top.
TEST_F(DosWld, StringAreaAllocationFailure) {
  touch("a.ged");
  touch("b.ged");
  // "prog" 8, a.ged 9, b.ged 9.
  EXPECT_EXIT(
      {
        platform::setAllocationHook([](std::size_t, unsigned long index) { return index == 1; });
        ArgList args({"prog", "*.ged"});
        testsupport::ScopedChdir here(dir_.path());
        cmdline::dosWld(args.argc, args.argv);
      },
      ::testing::ExitedWithCode(255), "^Unable to allocate wild card buf of 26 bytes$");
}

TEST_F(DosWld, AllocatesOnePointerArrayAndOneStringArea) {
  touch("a.ged");
  std::vector<std::size_t> sizes;
  // Returning false lets each request go ahead, so the hook merely records the sizes in order.
  platform::setAllocationHook([&sizes](std::size_t size, unsigned long) {
    sizes.push_back(size);
    return false;
  });
  ArgList args({"prog", "*.ged", "tail"});
  EXPECT_EQ(expand(args), Words({"prog", "a.ged", "tail"}));
  // 3 entries + 6 pointers and a guard byte; 8 + 9 + 8 bytes + 4 and a guard byte.
  EXPECT_EQ(sizes, (std::vector<std::size_t>{9 * sizeof(char*) + 1, 30}));
}

// The directory changes between the counting and the filling pass: the hook
// runs at the allocations, which lie between the two.
class DirectoryChanges : public DosWld {
 protected:
  void changeOnFirstAllocation(std::function<void()> change) {
    platform::setAllocationHook([change](std::size_t, unsigned long index) {
      // Request 0 comes after the counting pass and before the filling pass, so the change is made
      // once and only the second pass sees it.
      if (index == 0) change();
      return false;
    });
  }
};

// Two entries were counted and three are filled in. The extra one still fits into the spare room,
// so it is the final comparison of the counts that ends the run.
TEST_F(DirectoryChanges, OneMoreFileFailsCheck3) {
  touch("a.ged");
  std::string extra = dir_.file("b.ged");
  EXPECT_EXIT(
      {
        changeOnFirstAllocation([extra] { writeFile(extra, "x"); });
        ArgList args({"prog", "*.ged"});
        testsupport::ScopedChdir here(dir_.path());
        cmdline::dosWld(args.argc, args.argv);
      },
      ::testing::ExitedWithCode(255), "^DosWld failed sanity check 3\n$");
}

TEST_F(DirectoryChanges, OneFileLessFailsCheck3) {
  touch("a.ged");
  touch("b.ged");
  std::string gone = dir_.file("b.ged");
  // Three entries were counted and two are found, so the check must also notice a shortfall, not
  // just an excess.
  EXPECT_EXIT(
      {
        changeOnFirstAllocation([gone] { ::unlink(gone.c_str()); });
        ArgList args({"prog", "*.ged"});
        testsupport::ScopedChdir here(dir_.path());
        cmdline::dosWld(args.argc, args.argv);
      },
      ::testing::ExitedWithCode(255), "^DosWld failed sanity check 3\n$");
}

TEST_F(DirectoryChanges, LongerNamesOverrunTheStringArea) {
  touch("a.ged");
  std::string from = dir_.file("a.ged");
  // The number of entries stays the same, but the new name has 45 characters. Only 8 + 9 bytes
  // were counted, and with 4 spare and one guard byte the area has 22.
  std::string to = dir_.file("a" + std::string(40, 'x') + ".ged");
  EXPECT_EXIT(
      {
        changeOnFirstAllocation([from, to] { std::rename(from.c_str(), to.c_str()); });
        ArgList args({"prog", "*.ged"});
        testsupport::ScopedChdir here(dir_.path());
        cmdline::dosWld(args.argc, args.argv);
      },
      ::testing::ExitedWithCode(255), "^dosWld failed sanity check 1\n$");
}

TEST_F(DirectoryChanges, SevenMoreEntriesOverrunThePointerArray) {
  // Ten entries leave 24 spare bytes in the string area, enough for seven
  // one-letter names, but only six spare pointers.
  touch("a");
  // "p", eight times "w" and the match for "?" make the ten counted entries.
  Words words = {"p"};
  for (int i = 0; i < 8; ++i) words.push_back("w");
  words.push_back("?");
  std::string base = dir_.path();
  EXPECT_EXIT(
      {
        changeOnFirstAllocation([base] {
          // b to h are seven new files. Filling then needs 17 pointers, while 10 + 6 were
          // provided, so the pointer check must stop the run before the final count is compared.
          for (char c = 'b'; c <= 'h'; ++c) writeFile(base + "/" + c, "x");
        });
        ArgList args(words);
        testsupport::ScopedChdir here(dir_.path());
        cmdline::dosWld(args.argc, args.argv);
      },
      ::testing::ExitedWithCode(255), "^dosWld failed sanity check 2\n$");
}

}  // namespace
