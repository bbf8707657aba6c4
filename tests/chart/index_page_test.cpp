/*
 * Feeds hand-made lines into the temporary name index and checks the index page made from them.
 * Lines go through openNameIndexFile, writeNameIndexLine and closeNameIndexFile.
 * writeNameIndexPage then sorts them between the two frame files, and the page gets its final name
 * only at commitPages. Runs that must end are checked with EXPECT_EXIT, whose child process takes
 * the exit code 255 while the files it changed stay changed for the parent to inspect.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "chart/name_index.h"
#include "chart/chart_state.h"
#include "chart/settings.h"
#include "platform/run_files.h"
#include "support/test_support.h"

namespace {

using testsupport::fileExists;
using testsupport::readFile;
using testsupport::writeFile;

// Builds an index line without dates, which therefore ends in 30 blanks after the RIN. The chart
// width is a minimum: chart 9 gives "ped_009.html" and chart 1000 gives "ped_1000.html".
std::string line(const char* prefix, int chart, int position, const char* name, int rin) {
  char text[700];
  std::snprintf(text, sizeof text, "<A HREF = \"%s_%3.3d.html#p01n%2.2d\">%-32.32s</A> %5d %14s %14s", prefix,
                chart, position, name, rin, "", "");
  return text;
}

// Files can grow to `bytes` only; a write beyond fails instead of raising a signal.
void writePageUnderFileSizeLimit(rlim_t bytes) {
  rlimit limit;
  limit.rlim_cur = bytes;
  // Without privileges a lowered hard limit cannot be raised again, so call this only inside
  // EXPECT_EXIT, where it dies with the child.
  limit.rlim_max = bytes;
  setrlimit(RLIMIT_FSIZE, &limit);
  std::signal(SIGXFSZ, SIG_IGN);
  chart::writeNameIndexPage();
}

class IndexPage : public ::testing::Test {
 protected:
  testsupport::TempDir dir;
  testsupport::ScopedChdir here{dir.path()};

  void SetUp() override {
    chart::resetSettings();
    chart::resetChartState();
    platform::resetRunFiles();
    writeFile("ndx_hdr.txt", "<HTML>\n<PRE>\n");
    // No newline ends this frame, so an expected page ending in "</HTML>\n" also shows that one
    // was added.
    writeFile("ndx_tail.txt", "</PRE>\n</HTML>");
  }

  // The lines are passed without newlines. The file is closed before the page is made, so that
  // nothing is left in a buffer.
  static void writeIndex(const std::vector<std::string>& lines) {
    chart::openNameIndexFile();
    for (const std::string& text : lines) chart::writeNameIndexLine(text.c_str());
    chart::closeNameIndexFile();
  }
};

// Sorting whole lines as text would put charts 001, 009 and 1000 in that order. By name and
// ignoring case the order is the reverse: Adams, smith Anne, Smith John.
TEST_F(IndexPage, SortedEntriesBetweenTheFrames) {
  std::string smithJohn = line("ped", 1, 1, "Smith John", 1);
  std::string smithAnne = line("ped", 9, 3, "smith Anne", 7);
  std::string adams = line("ped", 1000, 2, "Adams Zoe", 12);
  writeIndex({smithJohn, smithAnne, adams, smithJohn});
  testing::internal::CaptureStdout();
  EXPECT_EQ(chart::writeNameIndexPage(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Sorting index file\n");
  EXPECT_FALSE(fileExists("ped_ndx.html")) << "named before the run is through";
  ASSERT_TRUE(platform::commitPages());
  // The same line twice is listed once; the trailer gets its missing newline.
  EXPECT_EQ(readFile("ped_ndx.html"),
            "<HTML>\n<PRE>\n" + adams + "\n" + smithAnne + "\n" + smithJohn + "\n</PRE>\n</HTML>\n");
  EXPECT_FALSE(fileExists("temp2.$$$"));
  EXPECT_FALSE(fileExists("index.$$$"));
}

// Each shown character here takes five bytes as an entity: 160 bytes of name and 180 for each
// date, 649 in the whole line. It is written second but sorts first, since "&" comes before "Z".
TEST_F(IndexPage, LongestLinesArriveWhole) {
  std::string prefix(79, 'p');
  std::snprintf(chart::settingsToSet().filePrefix, sizeof chart::settingsToSet().filePrefix, "%s", prefix.c_str());
  std::string name;
  for (int i = 0; i < 32; ++i) name += "&amp;";
  std::string date;
  for (int i = 0; i < 36; ++i) date += "&amp;";
  std::string longest = "<A HREF = \"" + prefix + "_-32768.html#p01n15\">" + name + "</A> -2147483648 " + date + " " + date;
  std::string other = line(prefix.c_str(), 2, 1, "Zz", 5);
  writeIndex({other, longest});
  testing::internal::CaptureStdout();
  EXPECT_EQ(chart::writeNameIndexPage(), 0);
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(platform::commitPages());
  EXPECT_EQ(readFile(prefix + "_ndx.html"), "<HTML>\n<PRE>\n" + longest + "\n" + other + "\n</PRE>\n</HTML>\n");
}

// A missing frame ends the run; the old index page stays and nothing of the
// run is left.
TEST_F(IndexPage, MissingFrameEndsTheRunAndKeepsTheOldPage) {
  for (const char* frame : {"ndx_hdr.txt", "ndx_tail.txt"}) {
    SCOPED_TRACE(frame);
    writeFile("ped_ndx.html", "old page");
    writeIndex({line("ped", 1, 1, "A", 1)});
    std::string text = readFile(frame);
    std::remove(frame);
    EXPECT_EXIT(chart::writeNameIndexPage(), ::testing::ExitedWithCode(255),
                std::string("Unable to open input file ") + frame + ". Aborting");
    EXPECT_EQ(readFile("ped_ndx.html"), "old page");
    // The list lacks index.$$$ and any unfinished page, so a temporary file left by the ended run
    // fails the comparison.
    std::vector<std::string> expected = {"ndx_hdr.txt", "ndx_tail.txt", "ped_ndx.html"};
    expected.erase(std::find(expected.begin(), expected.end(), frame));
    EXPECT_EQ(testsupport::listDir("."), expected);
    // Puts the frame back so that the next pass misses only the other one.
    writeFile(frame, text);
  }
}

TEST_F(IndexPage, PageThatCannotBeOpenedEndsTheRun) {
  writeIndex({line("ped", 1, 1, "A", 1)});
  // A directory under the page's name blocks the file even for a privileged user, which permission
  // bits would not.
  std::filesystem::create_directory("ped_ndx.html");
  EXPECT_EXIT(chart::writeNameIndexPage(), ::testing::ExitedWithCode(255),
              "Unable to open output file ped_ndx.html. Aborting");
}

TEST_F(IndexPage, FailedPageWriteEndsTheRun) {
  writeIndex({line("ped", 1, 1, "A", 1)});
  // The header alone exceeds the limit of 8192 bytes, while the one-line index stays far below it.
  // It is written here, before the child sets the limit.
  writeFile("ndx_hdr.txt", std::string(20000, 'h') + "\n");
  EXPECT_EXIT(writePageUnderFileSizeLimit(8192), ::testing::ExitedWithCode(255),
              "^Unable to write ped_ndx.html. Aborting\nReason: File too large\n$");
}

TEST_F(IndexPage, AnEmptyIndexGivesThePageOfTheFramesAlone) {
  writeIndex({});
  testing::internal::CaptureStdout();
  EXPECT_EQ(chart::writeNameIndexPage(), 0);
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(platform::commitPages());
  EXPECT_EQ(readFile("ped_ndx.html"), "<HTML>\n<PRE>\n</PRE>\n</HTML>\n");
  EXPECT_FALSE(fileExists("temp2.$$$"));
}

TEST_F(IndexPage, UnopenableNameIndexFileEndsTheRun) {
  std::filesystem::create_directory("index.$$$");
  EXPECT_EXIT(chart::openNameIndexFile(), ::testing::ExitedWithCode(255),
              "Unable to open temporary index file. Aborting");
}

}  // namespace
