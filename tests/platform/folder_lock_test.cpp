#include "platform/folder_lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace {

// Whether another process could take the lock on `folder` now.
bool freeForAnotherProcess(const std::string& folder) {
  pid_t child = fork();
  if (child == 0) {
    platform::releaseFolderLocks();  // the child's copies of our descriptors share our locks
    _exit(platform::lockFolder(folder.c_str()) ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(FolderLock, HoldsEachFolderOnceWhateverItsName) {
  testsupport::TempDir site;
  testsupport::TempDir other;
  std::filesystem::create_directory(site.file("sub"));
  ASSERT_TRUE(freeForAnotherProcess(site.path()));
  ASSERT_TRUE(platform::lockFolder(site.path().c_str()));
  // The same folder by other names: ours already, not refused by our own lock.
  EXPECT_TRUE(platform::lockFolder((site.path() + "/").c_str()));
  EXPECT_TRUE(platform::lockFolder((site.path() + "/sub/..").c_str()));
  EXPECT_FALSE(freeForAnotherProcess(site.path() + "/sub/.."));
  EXPECT_TRUE(freeForAnotherProcess(other.path()));
  // A folder that does not exist counts as free: the run fails later where it writes.
  EXPECT_TRUE(platform::lockFolder(site.file("missing").c_str()));
  platform::releaseFolderLocks();
  EXPECT_TRUE(freeForAnotherProcess(site.path()));
}

}  // namespace
