#include "driver/options.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "chart/settings.h"

namespace {

struct Conversion {
  const char* text;
  int expected;
};

TEST(ConvertNumber, FollowsTheDecimalConversionModulo65536) {
  const Conversion cases[] = {
      {"12", 12},      {"12x", 12},        {"abc", 0},       {"", 0},
      {"70000", 4464}, {"65536", 0},       {"32768", -32768}, {"-1", -1},
      {"  \t7", 7},    {"+15", 15},        {"- 3", 0},       {"-70000", -4464},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(driver::convertNumber(c.text), c.expected) << "text: \"" << c.text << "\"";
  }
  // A number far beyond 32 bits still wraps modulo 65536: 10^20 mod 65536 = 0.
  EXPECT_EQ(driver::convertNumber("100000000000000000000"), 0);
  // 123456789012 mod 65536 = 6676; 123456789 mod 65536 = 52501 -> -13035.
  EXPECT_EQ(driver::convertNumber("123456789012"), 6676);
  EXPECT_EQ(driver::convertNumber("123456789"), -13035);
}

TEST(Settings, PrintsTheSixLinesInOrder) {
  chart::resetSettings();
  chart::settings().startRin = 12;
  testing::internal::CaptureStdout();
  driver::showSettings();
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\"r\" Start rin 12\n"
            "\"s\" Start spouse rin 0\n"
            "\"S\" Starting chart number 1\n"
            "\"C\" Contining chart number 2\n"
            "\"m\" Maximum generations to follow 32767\n"
            "\"f\" html file names start with ped\n");
}

TEST(Usage, SendsTheVersionToStandardErrorAndTheRestToStandardOutput) {
  chart::resetSettings();
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  driver::printUsage("pedcascade");
  std::fflush(stdout);
  std::string err = testing::internal::GetCapturedStderr();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(err, "REV 2.01\n");
  EXPECT_EQ(out,
            "pedcascade -[frsSCmRMn]<value> gedcomFileName\n"
            "Generate cascading pedigree charts from PAF data.\n"
            "Charts are identical to PAF generated charts with\n"
            "the addition of all notes displayed on following pages.\n"
            "Selectable options are:\n"
            "\"r\" Start rin 1\n"
            "\"s\" Start spouse rin 0\n"
            "\"S\" Starting chart number 1\n"
            "\"C\" Contining chart number 2\n"
            "\"m\" Maximum generations to follow 32767\n"
            "\"f\" html file names start with ped\n");
}

}  // namespace
