// The choice of the temporary directory and the names of the temporary files.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "sort_fixture.h"

namespace fsorttest {
namespace {

using fsort::sortState;

// The reason is fixed because the cases that use it fail with a missing path; an empty value gives
// the same text with nothing between the quotes.
std::string warning(const std::string& path) {
  return "Can't access tmp directory \"" + path +
         "\"\nReason: No such file or directory\nTmp files normally go in /tmp\n"
         "or as specified by TMP or TEMP environmental variables\n"
         "Defaulting to current directory\n";
}

// This does not build on SortTest, which would set TMP. Members are destroyed in reverse order, so
// both directories are gone before the saved variables come back.
class TmpDirTest : public ::testing::Test {
 protected:
  void SetUp() override { fsort::resetSortState(); }
  void TearDown() override { fsort::resetSortState(); }
  TmpEnvironment environment;  // starts with all four variables unset
  testsupport::TempDir first;
  testsupport::TempDir second;
};

// The variables are tried in the order TMP, tmp, TEMP, temp, and the first one defined settles the
// matter. If its directory can't be accessed, the later ones are not tried: tmpDir becomes empty,
// which stands for the current directory, and a warning is printed.
TEST_F(TmpDirTest, TheFirstDefinedVariableNamesTheDirectory) {
  const std::string a = first.path();
  const std::string b = second.path();
  const std::string missing = a + "/missing";
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, std::string>> variables;
    std::string expected;
    std::string err;
  };
  const Case cases[] = {
      {"none set", {}, "/tmp/", ""},
      {"TMP unset, tmp set", {{"tmp", a}, {"TEMP", b}}, a + "/", ""},
      {"TMP before tmp", {{"TMP", a}, {"tmp", b}}, a + "/", ""},
      {"TEMP before temp", {{"TEMP", a}, {"temp", b}}, a + "/", ""},
      {"temp last", {{"temp", b}}, b + "/", ""},
      {"a final slash is not doubled", {{"TMP", a + "/"}}, a + "/", ""},
      {"a path that does not exist", {{"TMP", missing}, {"TEMP", b}}, "", warning(missing)},
      {"an empty value still counts", {{"TMP", ""}, {"TEMP", b}}, "", warning("")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Variables left from the previous case would otherwise take part in this one.
    for (const char* name : kTmpVariables) unsetenv(name);
    for (const auto& [name, value] : c.variables) setenv(name, value.c_str(), 1);
    testing::internal::CaptureStderr();
    fsort::findTmpDir();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
    EXPECT_EQ(std::string(sortState().tmpDir), c.expected);
  }
}

// The number is written in lower-case hex without padding: 26 is 0x1a and gives S1a.TMP. 65535,
// the largest 16-bit number, gives the longest suffix, Sffff.TMP.
TEST_F(TmpDirTest, NamesAreThePrefixTheHexNumberAndTMP) {
  struct Case {
    const char* prefix;
    std::uint16_t number;
    const char* expected;
  };
  const Case cases[] = {
      {"S", 0, "S0.TMP"},
      {"S", 26, "S1a.TMP"},
      {"S", 65535, "Sffff.TMP"},
      {"/tmp/fsortAbc123/S", 8, "/tmp/fsortAbc123/S8.TMP"},
  };
  for (const auto& c : cases) {
    std::snprintf(sortState().tmpPrefix, sizeof sortState().tmpPrefix, "%s", c.prefix);
    char name[fsort::kTmpNameSize];
    fsort::tmpFileName(c.number, name);
    EXPECT_STREQ(name, c.expected);
  }
}

TEST_F(TmpDirTest, ThePrivateDirectoryLivesInTheChosenOneAndGoesAway) {
  setenv("TMP", first.path().c_str(), 1);
  fsort::findTmpDir();
  fsort::makePrivateDir();
  const std::string privateDir = sortState().privateDir;
  EXPECT_EQ(privateDir.rfind(first.path() + "/fsort", 0), 0u);
  EXPECT_EQ(std::string(sortState().tmpPrefix), privateDir + "/S");
  // A run file is still there when the directory is removed. A directory must be empty before it
  // can go, so the removal has to delete this file first.
  testsupport::writeFile(privateDir + "/S0.TMP", "left over\n");
  fsort::removePrivateDir();
  EXPECT_TRUE(testsupport::listDir(first.path()).empty());
}

// Making a private directory also sweeps the chosen one for those of earlier runs. A folder goes
// only if its name is fsort and six more characters, nobody holds its lock, and it contains
// nothing but files with names the sort gives. Each folder that stays breaks one of these
// conditions.
TEST_F(TmpDirTest, AnAbandonedPrivateDirectoryIsRemovedAndALiveOneKept) {
  const std::string dir = first.path();
  auto folder = [&](const std::string& name, const std::vector<std::string>& files) {
    ::mkdir((dir + "/" + name).c_str(), 0700);
    for (const auto& file : files) testsupport::writeFile(dir + "/" + name + "/" + file, "a line\n");
  };
  folder("fsortAbC123", {"S0.TMP", "S1a.TMP", "Sffff.TMP"});  // a killed run's: removed
  folder("fsortEmpty0", {});                                   // removed too
  folder("fsortLive00", {"S0.TMP"});                           // locked below: a live run's
  folder("fsortNotes0", {"S0.TMP", "notes.txt"});              // not only runs
  folder("fsortUpper0", {"S1A.TMP"});                          // not a name the sort gives
  // The parent has to exist before the folder inside it can be made.
  folder("fsortDeep00", {});
  folder("fsortDeep00/S2.TMP", {});                            // a folder, not a run
  folder("fsortShort", {});                                    // not a private directory's name
  // As long as a real name, 11 characters, but with the wrong start; fsortShort has the right
  // start and is one character too short.
  folder("xfsortAbC12", {});
  ::symlink((dir + "/fsortNotes0").c_str(), (dir + "/fsortLink00").c_str());
  int live = ::open((dir + "/fsortLive00").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(live, 0);
  // A flock lock belongs to the open file description, so it also stops an open of the same
  // directory made by this process. The descriptor must stay open until the sweep is over, since
  // closing it drops the lock.
  ASSERT_EQ(::flock(live, LOCK_EX), 0);
  setenv("TMP", dir.c_str(), 1);
  fsort::findTmpDir();
  fsort::makePrivateDir();
  // The last six characters differ from run to run, so the name is taken from the state, and the
  // expected list is sorted after it has been put in.
  const std::string own = std::string(sortState().privateDir).substr(dir.size() + 1);
  std::vector<std::string> expected = {"fsortDeep00", "fsortLink00", "fsortLive00", "fsortNotes0",
                                       "fsortShort",  "fsortUpper0", own,           "xfsortAbC12"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(testsupport::listDir(dir), expected);
  EXPECT_EQ(testsupport::listDir(dir + "/fsortLive00"), std::vector<std::string>{"S0.TMP"});
  // S0.TMP must survive beside notes.txt: a folder that is to be kept loses none of its files, not
  // even those that look like runs.
  EXPECT_EQ(testsupport::listDir(dir + "/fsortNotes0").size(), 2u);
  fsort::removePrivateDir();
  ::close(live);
}

TEST_F(TmpDirTest, ThePrivateDirectoryIsLockedWhileItLives) {
  setenv("TMP", first.path().c_str(), 1);
  fsort::findTmpDir();
  fsort::makePrivateDir();
  int fd = ::open(sortState().privateDir, O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  // LOCK_NB makes the call fail at once instead of waiting for a lock that this same process holds
  // and would not release.
  EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0);
  fsort::removePrivateDir();
  EXPECT_TRUE(testsupport::listDir(first.path()).empty());
  ::close(fd);
}

TEST_F(TmpDirTest, APrivateDirectoryThatCannotBeMadeEndsTheRun) {
  const std::string file = first.file("plain");
  testsupport::writeFile(file, "");
  setenv("TMP", file.c_str(), 1);  // can be examined, but is no directory
  // The path exists, so it is accepted here without falling back to the current directory. The
  // failure comes only when a directory is to be made below a plain file, which gives error 20,
  // ENOTDIR.
  fsort::findTmpDir();
  EXPECT_EXIT(fsort::makePrivateDir(), testing::ExitedWithCode(255),
              "^Unable to create " + file + "/fsortXXXXXX\nError = 20  Not a directory\n$");
}

// The file was never created, so the deletion fails with error 2, ENOENT. The failure is printed
// and returned as a nonzero value, and the run goes on.
TEST_F(TmpDirTest, AFileThatCannotBeDeletedIsReported) {
  const std::string name = first.file("absent.TMP");
  testing::internal::CaptureStderr();
  EXPECT_NE(fsort::deleteTmp(name.c_str()), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Unable to delete " + name + "\nError = 2  No such file or directory\n");
}

}  // namespace
}  // namespace fsorttest
