/*
 * Checks the chart bookkeeping twice over: through its read and write functions, and through the
 * raw bytes of rin_file.$$$ (placements, found by RIN) and contfile.$$$ (continuation records,
 * found by their number in the queue). Each test works in a folder of its own with fresh chart
 * state. Writes reach the files late, so tests that look for written entries in the bytes call
 * flushBookkeeping first. Calls that end the run are made in a child process, whose exit code and
 * output are then checked.
 */
#include "chart/bookkeeping.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cascade_helper.h"
#include "chart/chart_state.h"
#include "gedcom/index.h"
#include "platform/fatal.h"
#include "support/test_support.h"

namespace {

using charttest::OpenGedcom;
using charttest::Person;
using testsupport::readFile;
using testsupport::ScopedChdir;
using testsupport::TempDir;

// Makes persons I1 to I`count` without families; the number of persons sets rin_max and with it
// the size of the placement file.
std::vector<Person> people(int count) {
  std::vector<Person> result;
  for (int i = 1; i <= count; ++i) result.push_back(Person{.id = testsupport::numbered("I", i), .name = "P /Q/"});
  return result;
}

class Bookkeeping : public ::testing::Test {
 protected:
  // Reset on both sides, so that a test neither starts from the chart state of an earlier one nor
  // hands its own on.
  void SetUp() override { chart::resetChartState(); }
  void TearDown() override { chart::resetChartState(); }
  TempDir dir;
  // Declared after `dir`, whose path it needs: members are built in this order and destroyed in
  // reverse. The bare file names in the tests are relative to this folder.
  ScopedChdir here{dir.path()};
};

TEST_F(Bookkeeping, PlacementFileHoldsAZeroEntryPerRinAndOneForRinZero) {
  OpenGedcom gedcom(people(250), {});
  ASSERT_EQ(gedcom::rin_max(), 250);
  chart::createPlacementFile();
  std::string bytes = readFile("rin_file.$$$");
  // 251 entries, RIN 0 to 250, of 6 bytes each.
  EXPECT_EQ(bytes, std::string(1506, '\0'));
  // Starts with sevens, so that the zeros below can only come from the read.
  chart::ChartPlacement entry{7, 7, 7};
  EXPECT_EQ(chart::readPlacement(entry, 40), 1);
  EXPECT_EQ(entry.chart, 0);
  EXPECT_EQ(entry.positionIndex, 0);
  EXPECT_EQ(entry.placed, 0);
}

TEST_F(Bookkeeping, PlacementBytesAreLittleEndianFieldByField) {
  OpenGedcom gedcom(people(20), {});
  chart::createPlacementFile();
  EXPECT_EQ(chart::writePlacement(chart::ChartPlacement{3, 4, 1}, 17), 1);
  EXPECT_EQ(chart::writePlacement(chart::ChartPlacement{-2, 14, 1}, 20), 1);
  EXPECT_EQ(chart::writePlacement(chart::ChartPlacement{40000, 2, 1}, 3), 1);
  // Placements are written behind; the run itself never reads the file.
  chart::flushBookkeeping();
  std::string bytes = readFile("rin_file.$$$");
  // 21 entries of 6 bytes; RIN 20 is the last, so its entry ends exactly where the file does.
  ASSERT_EQ(bytes.size(), 126u);
  // The entry of RIN 17 begins at 17 * 6 = 102: four bytes of chart, one of position index, one of
  // the placed flag.
  EXPECT_EQ(bytes.substr(102, 6), std::string("\x03\x00\x00\x00\x04\x01", 6));
  EXPECT_EQ(bytes.substr(120, 6), std::string("\xFE\xFF\xFF\xFF\x0E\x01", 6));
  // 40000 is 0x9C40, more than a signed 16-bit number holds, so this fails if the chart number is
  // ever narrowed.
  EXPECT_EQ(bytes.substr(18, 6), std::string("\x40\x9C\x00\x00\x02\x01", 6));
  // The entries of RIN 0 to 2, before the lowest one written, are untouched.
  EXPECT_EQ(bytes.substr(0, 18), std::string(18, '\0'));
  chart::ChartPlacement entry;
  ASSERT_EQ(chart::readPlacement(entry, 17), 1);
  EXPECT_EQ(entry.chart, 3);
  EXPECT_EQ(entry.positionIndex, 4);
  EXPECT_EQ(entry.placed, 1);
  ASSERT_EQ(chart::readPlacement(entry, 20), 1);
  EXPECT_EQ(entry.chart, -2);
  ASSERT_EQ(chart::readPlacement(entry, 3), 1);
  EXPECT_EQ(entry.chart, 40000);
}

TEST_F(Bookkeeping, FailedSeekLeavesTheEntryAndSaysSo) {
  OpenGedcom gedcom(people(3), {});
  chart::createPlacementFile();
  chart::ChartPlacement entry{5, 6, 1};
  testing::internal::CaptureStdout();
  // A RIN that cannot be sought is reported and returns 0, and the run goes on; a missing file
  // ends it instead (MissingFilesEndTheRun).
  EXPECT_EQ(chart::readPlacement(entry, -1), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Seek error on rin_file.$$$, rin # -1\n");
  EXPECT_EQ(entry.chart, 5);
  EXPECT_EQ(entry.positionIndex, 6);
  EXPECT_EQ(chart::writePlacement(entry, -1), 0);
  // Four entries, RIN 0 to 3, all still zero after the refused write.
  EXPECT_EQ(readFile("rin_file.$$$"), std::string(24, '\0'));
}

TEST_F(Bookkeeping, ARunThatEndsEarlyRemovesBothFiles) {
  OpenGedcom gedcom(people(20), {});
  // Both files are made here in the parent; the child that ends early removes them, which the
  // parent then sees in the shared folder. The exit status -1 arrives as 255, its low eight bits.
  chart::createPlacementFile();
  chart::createContinuationFile();
  EXPECT_EXIT(
      {
        chart::writePlacement(chart::ChartPlacement{3, 4, 1}, 17);
        chart::appendContinuation(chart::ContinuationRecord{345, 346, 12, 9, 4, 5});
        platform::fatal(-1, stderr, "ends\n");
      },
      ::testing::ExitedWithCode(255), "ends");
  EXPECT_FALSE(testsupport::fileExists("rin_file.$$$"));
  EXPECT_FALSE(testsupport::fileExists("contfile.$$$"));
}

TEST_F(Bookkeeping, ContinuationRecordBytes) {
  chart::createContinuationFile();
  EXPECT_EQ(readFile("contfile.$$$"), "");
  chart::appendContinuation(chart::ContinuationRecord{345, 346, 12, 9, 4, 5});
  chart::appendContinuation(chart::ContinuationRecord{7, 0, 70000, 15, 40000, 9});
  chart::flushBookkeeping();
  // A record takes 20 bytes, and the order in the file is not that of the initializer: RIN, spouse
  // RIN, chart and queuing chart in four bytes each, then position and generation in two each. So
  // 4 stands before 9 in the first record, and 70000 (0x11170) is written 70 11 01 00.
  EXPECT_EQ(readFile("contfile.$$$"),
            std::string("\x59\x01\x00\x00\x5A\x01\x00\x00\x0C\x00\x00\x00\x04\x00\x00\x00\x09\x00\x05\x00"
                        "\x07\x00\x00\x00\x00\x00\x00\x00\x70\x11\x01\x00\x40\x9C\x00\x00\x0F\x00\x09\x00",
                        40));
  chart::ContinuationRecord record;
  // Records are numbered from 0, so 1 is the second.
  ASSERT_EQ(chart::readContinuation(record, 1), 1);
  EXPECT_EQ(record.chart, 70000);
  EXPECT_EQ(record.queuingChart, 40000);
  EXPECT_EQ(record.position, 15);
  EXPECT_EQ(record.generation, 9);
}

TEST_F(Bookkeeping, ReadContinuationByNumber) {
  chart::createContinuationFile();
  chart::ContinuationRecord record;
  // A number at or past the end of the queue returns 0 without ending the run, so a reader can
  // tell that the queue is used up.
  EXPECT_EQ(chart::readContinuation(record, 0), 0);
  chart::appendContinuation(chart::ContinuationRecord{10, 11, 2, 8, 1, 5});
  chart::appendContinuation(chart::ContinuationRecord{20, 0, 3, 9, 1, 5});
  EXPECT_EQ(chart::readContinuation(record, 2), 0);
  ASSERT_EQ(chart::readContinuation(record, 1), 1);
  EXPECT_EQ(record.rin, 20);
  EXPECT_EQ(record.spouseRin, 0);
  EXPECT_EQ(record.chart, 3);
  EXPECT_EQ(record.position, 9);
  EXPECT_EQ(record.queuingChart, 1);
  EXPECT_EQ(record.generation, 5);
  ASSERT_EQ(chart::readContinuation(record, 0), 1);
  EXPECT_EQ(record.rin, 10);
  EXPECT_EQ(record.spouseRin, 11);
  // A new file starts an empty queue.
  chart::createContinuationFile();
  EXPECT_EQ(chart::readContinuation(record, 0), 0);
}

TEST_F(Bookkeeping, QueueOffsetsDoNotWrapAfter4096Records) {
  chart::createContinuationFile();
  // Record n holds RIN n + 1 and chart n + 40000, so a read that wrapped to an early record would
  // show at once: number 4097 must give 4098 and 44097.
  for (int n = 0; n < 4098; ++n) {
    chart::appendContinuation(chart::ContinuationRecord{n + 1, 0, n + 40000, 8, 1, 5});
  }
  chart::ContinuationRecord record;
  ASSERT_EQ(chart::readContinuation(record, 4097), 1);
  EXPECT_EQ(record.rin, 4098);
  EXPECT_EQ(record.chart, 44097);
  ASSERT_EQ(chart::readContinuation(record, 4096), 1);
  EXPECT_EQ(record.rin, 4097);
}

// The statement runs in a child; its standard output goes to a file we read after.
#define EXPECT_ENDS_WITH_STDOUT(statement, expected)                                  \
  do {                                                                                \
    EXPECT_EXIT(                                                                      \
        {                                                                             \
          std::freopen("stdout.txt", "w", stdout);                                    \
          statement;                                                                  \
        },                                                                            \
        ::testing::ExitedWithCode(255), "");                                          \
    EXPECT_EQ(readFile("stdout.txt"), expected);                                      \
  } while (0)

TEST_F(Bookkeeping, MissingFilesEndTheRun) {
  chart::ChartPlacement entry;
  // No placement file was created in this test. Each of these statements ends only its child, so
  // the parent goes on to the next one with its state unchanged.
  EXPECT_ENDS_WITH_STDOUT(chart::readPlacement(entry, 1), "Unable to open tmp file rin_file.$$$\n");
  EXPECT_ENDS_WITH_STDOUT(chart::writePlacement(entry, 1), "Unable to open tmp file rin_file.$$$\n");
  // The queue is read from its copy in memory while it exists, so only a
  // queue that is no longer there fails (it was deleted, the count remains).
  chart::createContinuationFile();
  // One record is needed so that number 0 lies within the count; on an empty queue the read would
  // just return 0.
  chart::appendContinuation(chart::ContinuationRecord{});
  chart::deleteContinuationFile();
  chart::ContinuationRecord record;
  EXPECT_ENDS_WITH_STDOUT(chart::readContinuation(record, 0),
                          "Unable read chart continuation file contfile.$$$\n");
  // Appending does not create the file anew once it has been deleted.
  EXPECT_ENDS_WITH_STDOUT(chart::appendContinuation(record), "Unable to add to tmp file contfile.$$$\n");
}

TEST_F(Bookkeeping, UnwritableFilesEndTheRun) {
  // A directory of the file's name cannot be opened for writing.
  std::filesystem::create_directory("rin_file.$$$");
  std::filesystem::create_directory("contfile.$$$");
  // The two creating functions add the system's reason on a second line; appendContinuation below
  // prints only the first.
  EXPECT_ENDS_WITH_STDOUT(chart::createPlacementFile(),
                          "Unable to add to tmp file rin_file.$$$\nReason: Is a directory\n");
  EXPECT_ENDS_WITH_STDOUT(chart::createContinuationFile(),
                          "Unable to open tmp file contfile.$$$\nReason: Is a directory\n");
  EXPECT_ENDS_WITH_STDOUT(chart::appendContinuation(chart::ContinuationRecord{}),
                          "Unable to add to tmp file contfile.$$$\n");
}

TEST_F(Bookkeeping, DeletingRemovesTheFiles) {
  chart::createContinuationFile();
  // Written by hand and not by createPlacementFile: deleting goes by the name alone.
  testsupport::writeFile("rin_file.$$$", "x");
  chart::deleteContinuationFile();
  chart::deletePlacementFile();
  chart::deletePlacementFile();  // a missing file is no failure
  EXPECT_FALSE(testsupport::fileExists("contfile.$$$"));
  EXPECT_FALSE(testsupport::fileExists("rin_file.$$$"));
}

}  // namespace
