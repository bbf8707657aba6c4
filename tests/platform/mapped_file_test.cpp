/*
 * Checks that a mapped file shows the bytes on disk, and what happens when the file is cut short
 * while mapped. A cut that removes whole pages makes reads fault; they yield zeros, and
 * checkMappedReads then ends the run. A cut within the last page causes no fault and has to be
 * found by asking shrunk. Tests that end the process do so in a child.
 */
#include "platform/mapped_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "support/test_support.h"

namespace {

using testsupport::TempDir;

class MappedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Five blocks of 4096 bytes and seven more leave the last page partly filled, which the test
    // of the small cut needs.
    text_ = std::string(5 * 4096, 'a') + "the end";
    path_ = dir_.file("tree.ged");
    testsupport::writeFile(path_, text_);
  }
  TempDir dir_;
  std::string path_;
  std::string text_;
};

TEST_F(MappedFileTest, HoldsTheFileAsItIs) {
  platform::MappedFile file;
  ASSERT_TRUE(file.map(path_.c_str()));
  ASSERT_EQ(file.size(), static_cast<std::int64_t>(text_.size()));
  EXPECT_EQ(std::string(file.data(), text_.size()), text_);
  EXPECT_FALSE(file.shrunk());
  file.forgetPages();
  // Pages given up must come back from the file when they are read again.
  EXPECT_EQ(std::string(file.data() + 5 * 4096, 7), "the end");
  file.unmap();
  EXPECT_FALSE(file.isMapped());
  testsupport::writeFile(dir_.file("empty"), "");
  // An empty file is refused just like a missing one, so a caller cannot tell them apart by this
  // result.
  EXPECT_FALSE(file.map(dir_.file("empty").c_str()));
  EXPECT_FALSE(file.map(dir_.file("missing").c_str()));
}

TEST_F(MappedFileTest, AFileCutShortEndsTheRunAsAFailedRead) {
  // Codes 3 to 6 name the step that went wrong in the child; 255 must come from checkMappedReads.
  EXPECT_EXIT(
      {
        platform::MappedFile file;
        if (!file.map(path_.c_str())) _exit(3);
        if (truncate(path_.c_str(), 4096) != 0) _exit(4);
        // Past the new end there is nothing to read: zeros, and the failure noted.
        volatile char beyond = file.data()[3 * 4096];
        if (beyond != 0) _exit(5);
        platform::checkMappedReads();
        _exit(6);
      },
      ::testing::ExitedWithCode(255), "^Unable to read .*tree.ged. Aborting\nReason: Input/output error\n$");
}

TEST_F(MappedFileTest, AFileCutWithinItsLastPageReadsAsShrunk) {
  platform::MappedFile file;
  ASSERT_TRUE(file.map(path_.c_str()));
  ASSERT_EQ(truncate(path_.c_str(), static_cast<off_t>(text_.size() - 3)), 0);
  EXPECT_TRUE(file.shrunk());
  platform::checkMappedReads();  // no fault: nothing noted
}

// A raised signal has no mapped read behind it, so it must not be answered with zeros as a read
// past a cut is.
TEST_F(MappedFileTest, ASigbusOfTheProgramsOwnStillEndsIt) {
  platform::MappedFile file;
  ASSERT_TRUE(file.map(path_.c_str()));
  // By the signal, or by the handler that was there before (a sanitizer's).
  EXPECT_DEATH(raise(SIGBUS), "");
}

}  // namespace
