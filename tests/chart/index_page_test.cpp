#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>

#include "chart/name_index.h"
#include "chart/chart_state.h"
#include "chart/settings.h"
#include "support/test_support.h"

namespace {

using testsupport::fileExists;
using testsupport::readFile;
using testsupport::writeFile;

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
    writeFile("ndx_hdr.txt", "<HTML>\n<PRE>\n");
    writeFile("ndx_tail.txt", "</PRE>\n</HTML>");
  }

  static void writeIndex(const std::vector<std::string>& lines) {
    chart::openNameIndexFile();
    for (const std::string& text : lines) chart::writeNameIndexLine(text.c_str());
    chart::closeNameIndexFile();
  }
};

TEST_F(IndexPage, SortedEntriesBetweenTheFrames) {
  std::string smithJohn = line("ped", 1, 1, "Smith John", 1);
  std::string smithAnne = line("ped", 9, 3, "smith Anne", 7);
  std::string adams = line("ped", 1000, 2, "Adams Zoe", 12);
  writeIndex({smithJohn, smithAnne, adams, smithJohn});
  testing::internal::CaptureStdout();
  EXPECT_EQ(chart::writeNameIndexPage(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Sorting index file\n");
  // The same line twice is listed once; the trailer gets its missing newline.
  EXPECT_EQ(readFile("ped_ndx.html"),
            "<HTML>\n<PRE>\n" + adams + "\n" + smithAnne + "\n" + smithJohn + "\n</PRE>\n</HTML>\n");
  EXPECT_FALSE(fileExists("temp2.$$$"));
  EXPECT_FALSE(fileExists("index.$$$"));
}

TEST_F(IndexPage, LongestLinesArriveWhole) {
  std::string prefix(79, 'p');
  std::snprintf(chart::settings().filePrefix, sizeof chart::settings().filePrefix, "%s", prefix.c_str());
  std::string name;
  for (int i = 0; i < 32; ++i) name += "&amp;";
  std::string date;
  for (int i = 0; i < 19; ++i) date += "&lt;";
  std::string longest = "<A HREF = \"" + prefix + "_-32768.html#p01n15\">" + name + "</A> -2147483648 " + date + " " + date;
  std::string other = line(prefix.c_str(), 2, 1, "Zz", 5);
  writeIndex({other, longest});
  testing::internal::CaptureStdout();
  EXPECT_EQ(chart::writeNameIndexPage(), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(readFile(prefix + "_ndx.html"), "<HTML>\n<PRE>\n" + longest + "\n" + other + "\n</PRE>\n</HTML>\n");
}

TEST_F(IndexPage, MissingHeaderEndsTheRunAndLeavesTheSortedFile) {
  writeIndex({line("ped", 1, 1, "A", 1)});
  std::remove("ndx_hdr.txt");
  EXPECT_EXIT(chart::writeNameIndexPage(), ::testing::ExitedWithCode(255),
              "Unable to open input file ndx_hdr.txt. Aborting");
  EXPECT_TRUE(fileExists("temp2.$$$"));
  EXPECT_EQ(readFile("ped_ndx.html"), "");
}

TEST_F(IndexPage, MissingTrailerEndsTheRunWithThePagePartlyWritten) {
  std::string entry = line("ped", 1, 1, "A", 1);
  writeIndex({entry});
  std::remove("ndx_tail.txt");
  EXPECT_EXIT(chart::writeNameIndexPage(), ::testing::ExitedWithCode(255),
              "Unable to open input file ndx_tail.txt. Aborting");
  EXPECT_EQ(readFile("ped_ndx.html"), "<HTML>\n<PRE>\n" + entry + "\n");
}

TEST_F(IndexPage, PageThatCannotBeOpenedEndsTheRun) {
  writeIndex({line("ped", 1, 1, "A", 1)});
  std::filesystem::create_directory("ped_ndx.html");
  EXPECT_EXIT(chart::writeNameIndexPage(), ::testing::ExitedWithCode(255),
              "Unable to open output file ped_ndx.html. Aborting");
}

TEST_F(IndexPage, FailedPageWriteEndsTheRun) {
  writeIndex({line("ped", 1, 1, "A", 1)});
  writeFile("ndx_hdr.txt", std::string(20000, 'h') + "\n");
  EXPECT_EXIT(writePageUnderFileSizeLimit(8192), ::testing::ExitedWithCode(255),
              "Unable to write to ped_ndx.html");
}

TEST_F(IndexPage, EmptyIndexFailsInTheSort) {
  writeIndex({});
  EXPECT_EXIT(chart::writeNameIndexPage(), ::testing::ExitedWithCode(255), "Unable to open");
  EXPECT_FALSE(fileExists("ped_ndx.html"));
}

TEST_F(IndexPage, UnopenableNameIndexFileEndsTheRun) {
  std::filesystem::create_directory("index.$$$");
  EXPECT_EXIT(chart::openNameIndexFile(), ::testing::ExitedWithCode(255),
              "Unable to open temporary index file. Aborting");
}

}  // namespace
