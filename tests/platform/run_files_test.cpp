/*
 * Checks how a run's output files reach their names: what the folder holds before and after a
 * commit, a discard, a failed rename, a fatal end or a signal. Tests work on real files in a
 * temporary folder that is also the current one, so relative names are enough. The platform layer
 * keeps its record of staged files in state shared by the whole process, so it is reset around
 * each test. The usual path is to stage or make pages, look at the folder while they wait, then
 * commit or discard and look again. The last part forks processes to test the folder's lock.
 */
#include "platform/run_files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/fatal.h"
#include "platform/folder_lock.h"
#include "support/test_support.h"

namespace {

using testsupport::fileExists;
using testsupport::listDir;
using testsupport::readFile;
using testsupport::writeFile;

// The helpers return void because gtest's ASSERT macros need that. A failed ASSERT leaves only the
// helper: the test records the failure and goes on.
class RunFiles : public ::testing::Test {
 protected:
  testsupport::TempDir dir;
  // Must be declared after dir: members are destroyed in reverse order, so the working directory
  // is put back before the folder is removed.
  testsupport::ScopedChdir here{dir.path()};

  // Reset on both sides, so that a test neither inherits staged files nor leaves any to the next
  // one.
  void SetUp() override { platform::resetRunFiles(); }
  void TearDown() override { platform::resetRunFiles(); }

  static void stage(const char* name, const std::string& text) {
    platform::File page = platform::stagePage(name);
    ASSERT_TRUE(page) << name << ": " << std::strerror(errno);
    page.write(text.data(), text.size());
    ASSERT_TRUE(page.close());
  }
  // A page the page writers' way: made, written whole, named, closed.
  static void make(const char* name, const std::string& text) {
    platform::PageFile page = platform::createPage(name);
    ASSERT_TRUE(page) << name << ": " << std::strerror(errno);
    // The text has to go out in one write; a short count fails here rather than naming a cut page.
    ASSERT_EQ(write(page.fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ASSERT_TRUE(platform::namePage(page)) << name << ": " << std::strerror(errno);
    ASSERT_TRUE(platform::closePage(page));
  }
};

// Pages made the page writers' way end as staged pages do: a free name
// holds its page as soon as it is whole, a page of a name taken waits beside
// it until the commit; a discard leaves the folder as it was.
TEST_F(RunFiles, PagesOfThePageWritersEndAsStagedPagesDo) {
  // The mask can only be read by setting it, so it is set to 0 and put back at once.
  mode_t mask = umask(0);
  umask(mask);
  for (bool commit : {true, false}) {
    SCOPED_TRACE(commit);
    std::filesystem::create_directory("site");
    writeFile("site/p_002.html", "old two");
    make("site/p_001.html", "new one");
    EXPECT_EQ(readFile("site/p_001.html"), "new one");
    make("site/p_002.html", "new two");
    EXPECT_EQ(readFile("site/p_002.html"), "old two");
    // The three are p_001.html, the old p_002.html and the waiting file of the new one.
    EXPECT_EQ(listDir("site").size(), 3u);  // the new second page is staged
    make("site/p_001.html", "newer one");   // a page made again replaces the first
    stage("site/p_ndx.html", "index");
    if (commit) {
      ASSERT_TRUE(platform::commitPages());
      EXPECT_EQ(listDir("site"), (std::vector<std::string>{"p_001.html", "p_002.html", "p_ndx.html"}));
      EXPECT_EQ(readFile("site/p_001.html"), "newer one");
      EXPECT_EQ(readFile("site/p_002.html"), "new two");
      for (const char* name : {"site/p_001.html", "site/p_002.html"}) {
        struct stat status;
        ASSERT_EQ(stat(name, &status), 0);
        // With a mask of 022 this is 0644, the mode a plainly created file would get.
        EXPECT_EQ(status.st_mode & 0777, 0666u & ~mask) << name;
      }
    } else {
      platform::discardRunFiles();
      // p_001.html goes too, though it had already taken its name: the run made it, and the folder
      // did not hold it before.
      EXPECT_EQ(listDir("site"), std::vector<std::string>{"p_002.html"});
      EXPECT_EQ(readFile("site/p_002.html"), "old two");
    }
    // The second round needs an empty folder and a clean record, or the first round's pages would
    // count as held before.
    std::filesystem::remove_all("site");
    platform::resetRunFiles();
  }
}

// Only a page of exactly the bytes, held before the run as a new page would
// stand, and not made by the run, counts as the page already there.
TEST_F(RunFiles, APageHeldAlreadyIsExactlyTheSamePage) {
  mode_t mask = umask(0);
  umask(mask);
  const std::string big(16384, 'b');  // one read buffer exactly
  // 16389 bytes, so five are left over after the first 16384, and the changed last byte of a later
  // case lies among those five.
  const std::string bigger = big + "12345";
  struct Case {
    const char* name;
    std::string held;
    std::string page;
    mode_t mode;
    bool same;
  } cases[] = {
      {"the same", "page", "page", 0666, true},
      {"the same, a buffer long", big, big, 0666, true},
      {"the same, longer than a buffer", bigger, bigger, 0666, true},
      {"empty", "", "", 0666, true},
      {"a byte more", "page!", "page", 0666, false},
      {"a byte less", "pag", "page", 0666, false},
      {"the last byte", "pagf", "page", 0666, false},
      {"the last byte past a buffer", bigger.substr(0, bigger.size() - 1) + "x", bigger, 0666, false},
      {"another mode", "page", "page", 0600, false},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Forgets the folder as listed for the case before; a file written after the listing would not
    // count as held, as p_202.html shows below.
    platform::resetRunFiles();
    std::string name = "p_" + std::to_string(100 + i++) + ".html";
    writeFile(name, c.held);
    // chmod takes no notice of the mask, so it is applied by hand: 0666 under 022 becomes 0644,
    // while 0600 stays as it is and differs.
    chmod(name.c_str(), c.mode & ~mask);
    EXPECT_EQ(platform::holdsSamePage(name.c_str(), c.page), c.same);
  }
  // Not a name the folder held when it was listed, nor one the run made.
  platform::resetRunFiles();
  writeFile("p_201.html", "page");
  // This call is also what gets the folder listed, so p_202.html, written next with the same
  // bytes, comes too late.
  ASSERT_TRUE(platform::holdsSamePage("p_201.html", "page"));
  writeFile("p_202.html", "page");
  EXPECT_FALSE(platform::holdsSamePage("p_202.html", "page"));
  // The name is taken, so the new page waits beside it. The file under the name still holds the
  // same bytes, yet is refused because the run has made that page.
  make("p_201.html", "page");
  EXPECT_FALSE(platform::holdsSamePage("p_201.html", "page"));
  platform::discardRunFiles();
  ASSERT_EQ(symlink("p_201.html", "p_203.html"), 0);
  // p_201.html and p_204.html are now two names of one file, so p_201.html is asked about again
  // along with the links.
  ASSERT_EQ(link("p_201.html", "p_204.html"), 0);
  for (const char* other : {"p_203.html", "p_204.html", "p_201.html"}) {
    EXPECT_FALSE(platform::holdsSamePage(other, "page")) << other;
  }
}

TEST_F(RunFiles, APageOfThePageWritersOverAFolderCannotBeMade) {
  std::filesystem::create_directory("p_003.html");
  // Cleared first, so that the EISDIR below can only come from the call.
  errno = 0;
  EXPECT_FALSE(platform::createPage("p_003.html"));
  EXPECT_EQ(errno, EISDIR);
  EXPECT_FALSE(platform::createPage("nowhere/p_001.html"));
  EXPECT_EQ(listDir("."), std::vector<std::string>{"p_003.html"});
}

TEST_F(RunFiles, AStagedPageTakesItsNameOnlyAtTheCommit) {
  writeFile("a.html", "old");
  // Read-only on purpose: a rename needs leave to write to the folder, not to the file replaced.
  // The mode checked at the end shows that 0444 is not carried over to the new page.
  chmod("a.html", 0444);
  stage("a.html", "new");
  EXPECT_EQ(readFile("a.html"), "old");
  ASSERT_EQ(listDir(".").size(), 2u);
  mode_t mask = umask(0);
  umask(mask);
  ASSERT_TRUE(platform::commitPages());
  EXPECT_EQ(readFile("a.html"), "new");
  EXPECT_EQ(listDir("."), std::vector<std::string>{"a.html"});
  struct stat status;
  ASSERT_EQ(stat("a.html", &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0666u & ~mask);
}

TEST_F(RunFiles, StagingANameAgainReplacesTheEarlierPage) {
  std::filesystem::create_directory("site");
  stage("site/b.html", "first");
  stage("site/b.html", "second");
  // One entry for two stagings: the first waiting file is gone already, before the commit.
  EXPECT_EQ(listDir("site").size(), 1u);
  ASSERT_TRUE(platform::commitPages());
  EXPECT_EQ(readFile("site/b.html"), "second");
  EXPECT_EQ(listDir("site"), std::vector<std::string>{"b.html"});
}

TEST_F(RunFiles, APageOverAFolderOrInAMissingFolderCannotBeStaged) {
  std::filesystem::create_directory("c.html");
  EXPECT_FALSE(platform::stagePage("c.html"));
  EXPECT_EQ(errno, EISDIR);
  EXPECT_FALSE(platform::stagePage("nowhere/c.html"));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(listDir("."), std::vector<std::string>{"c.html"});
}

TEST_F(RunFiles, APageOverAFolderFailsAfterOtherPagesOfItsPrefix) {
  // The folder is looked at once per prefix; names that are folders, or
  // links to one, still fail when their turn comes.
  std::filesystem::create_directories("sub/p_003.html");
  std::filesystem::create_directory("elsewhere");
  // A link's target is read from the folder the link stands in, hence the "../" although elsewhere
  // is beside sub.
  std::filesystem::create_directory_symlink("../elsewhere", "sub/p_004.html");
  stage("sub/p_001.html", "one");
  stage("sub/p_002.html", "two");
  for (const char* name : {"sub/p_003.html", "sub/p_004.html"}) {
    EXPECT_FALSE(platform::stagePage(name)) << name;
    EXPECT_EQ(errno, EISDIR) << name;
  }
  stage("sub/p_ndx.html", "index");
  // The two refused names leave nothing behind that could make the commit fail.
  ASSERT_TRUE(platform::commitPages());
  EXPECT_EQ(listDir("sub"), (std::vector<std::string>{"p_001.html", "p_002.html", "p_003.html", "p_004.html",
                                                      "p_ndx.html"}));
  EXPECT_TRUE(listDir("elsewhere").empty());
}

TEST_F(RunFiles, AFailedRenameAtTheCommitPutsBackThePagesBeforeIt) {
  writeFile("a.html", "old a");
  stage("a.html", "new a");
  stage("b.html", "new b");  // no page of that name before
  stage("c.html", "new c");
  // Made only after the staging, since stagePage would refuse a name that is a folder; this way
  // the failure comes at the rename.
  std::filesystem::create_directory("c.html");  // the last rename fails
  testing::internal::CaptureStderr();
  EXPECT_FALSE(platform::commitPages());
  std::string err = testing::internal::GetCapturedStderr();
  // The middle of the message holds the waiting file's name, which is not fixed, so only both ends
  // are compared.
  EXPECT_TRUE(err.starts_with("Unable to rename c.html.") && err.ends_with(" to c.html: Is a directory\n")) << err;
  platform::discardRunFiles();
  // c.html here is the folder. b.html had no earlier page to put back, so its name is free again.
  EXPECT_EQ(listDir("."), (std::vector<std::string>{"a.html", "c.html"}));
  EXPECT_EQ(readFile("a.html"), "old a");
}

TEST_F(RunFiles, AnIndexFileIsPutInPlaceByItselfAndPagesWaitForTheCommit) {
  writeFile("t.gdi", "old");
  // Index files are staged under this fixed name, so a leftover must be overwritten, not added to
  // or taken as an obstacle.
  writeFile("t.gdi.$$$", "left by a killed run");
  stage("p_001.html", "page");
  platform::File index = platform::stageIndexFile("t.gdi");
  ASSERT_TRUE(index);
  index.write("new", 3);
  ASSERT_TRUE(index.close());
  EXPECT_EQ(readFile("t.gdi.$$$"), "new");
  EXPECT_EQ(readFile("t.gdi"), "old");
  ASSERT_TRUE(platform::putInPlace("t.gdi"));
  EXPECT_EQ(readFile("t.gdi"), "new");
  EXPECT_FALSE(fileExists("t.gdi.$$$"));
  EXPECT_FALSE(fileExists("p_001.html"));
  errno = 0;
  EXPECT_FALSE(platform::putInPlace("t.gdi"));  // nothing staged for it any more
  EXPECT_EQ(errno, ENOENT);
  ASSERT_TRUE(platform::commitPages());
  EXPECT_EQ(listDir("."), (std::vector<std::string>{"p_001.html", "t.gdi"}));
}

TEST_F(RunFiles, AFileThatCannotBePutInPlaceStaysStagedUntilDiscarded) {
  // Unlike a page, an index file over a folder can be staged; it is the rename that fails.
  std::filesystem::create_directories("t.gdr/inside");
  writeFile("t.gdi", "old");
  platform::File index = platform::stageIndexFile("t.gdr");
  ASSERT_TRUE(index);
  ASSERT_TRUE(index.close());
  testing::internal::CaptureStderr();
  EXPECT_FALSE(platform::putInPlace("t.gdr"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to rename t.gdr.$$$ to t.gdr: Is a directory\n");
  EXPECT_TRUE(fileExists("t.gdr.$$$"));
  platform::discardRunFiles();
  EXPECT_EQ(listDir("."), (std::vector<std::string>{"t.gdi", "t.gdr"}));
}

TEST_F(RunFiles, DiscardRemovesEverythingNamedButForgottenFiles) {
  writeFile("a.html", "old");
  stage("a.html", "new");
  // Files are registered by name, which works before the file exists.
  platform::removeOnFailure("work.$$$");
  writeFile("work.$$$", "x");
  platform::removeOnFailure("kept.$$$");
  writeFile("kept.$$$", "y");
  platform::forgetOnFailure("kept.$$$");
  char pattern[] = "sortXXXXXX";
  // The pattern is filled in where it stands, so it must be a writable array; afterwards it holds
  // the folder's real name. None of the 300 files put inside is registered by itself: they go with
  // the folder.
  ASSERT_TRUE(platform::makeDirRemovedOnFailure(pattern));
  for (int i = 0; i < 300; ++i) writeFile(std::string(pattern) + "/S" + std::to_string(i) + ".TMP", "run");
  platform::discardRunFiles();
  EXPECT_EQ(listDir("."), (std::vector<std::string>{"a.html", "kept.$$$"}));
  EXPECT_EQ(readFile("a.html"), "old");
  // Nothing is left to commit.
  EXPECT_TRUE(platform::commitPages());
  EXPECT_EQ(readFile("a.html"), "old");
}

TEST_F(RunFiles, AFatalEndAndASignalDiscardTheRunsFiles) {
  writeFile("a.html", "old");
  // Takes a plain function pointer, so the lambdas passed in can capture nothing. EXPECT_EXIT runs
  // all this in a child process; the test itself only looks at the folder left behind.
  auto run = [](void (*end)()) {
    platform::discardOnSignals();
    platform::File page = platform::stagePage("a.html");
    page.write("new", 3);
    page.close();
    platform::removeOnFailure("work.$$$");
    writeFile("work.$$$", "x");
    end();
  };
  // An exit status keeps only the low eight bits, so -1 arrives as 255.
  EXPECT_EXIT(run([] { platform::fatal(-1, stderr, "ends\n"); }), ::testing::ExitedWithCode(255), "ends");
  EXPECT_EQ(listDir("."), std::vector<std::string>{"a.html"});
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signalNumber);
    // Static, so that the lambda below can read it without a capture.
    static int raised;
    raised = signalNumber;
    // The process must still die of the signal itself after discarding, not exit with a code, so
    // that its parent sees the true cause.
    EXPECT_EXIT(run([] { raise(raised); }), ::testing::KilledBySignal(signalNumber), "");
    EXPECT_EQ(listDir("."), std::vector<std::string>{"a.html"});
    EXPECT_EQ(readFile("a.html"), "old");
  }
}

TEST_F(RunFiles, PagesLeftByAKilledRunGoWhenTheirPrefixIsStagedAgain) {
  for (const char* name : {"ped_001.html.Ab12Cd.$$$", "ped_ndx.html.xyzXYZ.$$$", "hart_001.html.Ab12Cd.$$$",
                           "ped_notes.$$$", "ped_001.html"}) {
    writeFile(name, "left");
  }
  stage("ped_002.html", "new");
  std::vector<std::string> left = listDir(".");
  // Five files less two leftovers, plus the page now waiting. The files kept have another prefix,
  // are not named after a page, or are a finished page.
  EXPECT_EQ(left.size(), 4u);
  for (const char* gone : {"ped_001.html.Ab12Cd.$$$", "ped_ndx.html.xyzXYZ.$$$"}) {
    EXPECT_FALSE(fileExists(gone)) << gone;
  }
  for (const char* kept : {"hart_001.html.Ab12Cd.$$$", "ped_notes.$$$", "ped_001.html"}) {
    EXPECT_TRUE(fileExists(kept)) << kept;
  }
}

// A child that holds the lock of the current folder until it is killed.
pid_t holdLock(int& ready) {
  int pipeEnds[2];
  // On failure ready is left untouched, so the caller must look at the process number first.
  if (pipe(pipeEnds) != 0) return -1;
  pid_t child = fork();
  if (child == 0) {
    char answer = platform::lockCurrentFolder() ? 'y' : 'n';
    if (write(pipeEnds[1], &answer, 1) != 1) _exit(2);
    // pause returns after a handled signal, hence the loop; the lock lasts as long as the process
    // does.
    for (;;) pause();
  }
  // With the parent's write end closed, a child that dies before answering gives the reader end of
  // file instead of an endless wait. The caller gets the read end to close, and the child to kill
  // and reap.
  close(pipeEnds[1]);
  ready = pipeEnds[0];
  return child;
}

// Whether a new process could take the lock of the current folder.
bool lockIsFree() {
  pid_t child = fork();
  // _exit keeps the child from running on into the remaining tests. The lock it may have taken
  // ends with it, so asking leaves the folder free.
  if (child == 0) _exit(platform::lockCurrentFolder() ? 0 : 1);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(RunFiles, OneProcessAtATimeHoldsTheFolder) {
  int ready = -1;
  pid_t holder = holdLock(ready);
  ASSERT_GT(holder, 0);
  char answer = 0;
  // Waits until the child has tried the lock; without this, lockIsFree could get there first.
  ASSERT_EQ(read(ready, &answer, 1), 1);
  close(ready);
  EXPECT_EQ(answer, 'y');
  EXPECT_FALSE(lockIsFree());
  // SIGKILL cannot be caught, so the holder has no chance to let go by itself. Waiting for its end
  // makes sure the system has released the lock before it is tried again.
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  EXPECT_TRUE(lockIsFree()) << "a killed holder still blocks the folder";
  EXPECT_EQ(listDir("."), std::vector<std::string>{}) << "the lock left a file";
}

}  // namespace
