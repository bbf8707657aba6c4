#include "driver/options.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "chart/settings.h"

namespace {

struct Conversion {
  const char* text;
  std::int64_t expected;
};

TEST(ConvertNumber, GivesTheExactValueOfTheDigits) {
  const Conversion cases[] = {
      {"12", 12},           {"12x", 12},          {"abc", 0},
      {"", 0},              {"70000", 70000},     {"-70000", -70000},
      {"  \t7", 7},         {"+15", 15},          {"- 3", 0},
      {"-0", 0},            {"007", 7},           {"-000032768", -32768},
      {"2147483648", 2147483648LL},              {"-2147483649", -2147483649LL},
      {"@I27@", 0},         {"\n5", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(driver::convertNumber(c.text), c.expected) << "text: \"" << c.text << "\"";
  }
  // Digits far beyond 64 bits stay far beyond every limit, with their sign.
  EXPECT_GT(driver::convertNumber("100000000000000000000000000000"), INT32_MAX);
  EXPECT_LT(driver::convertNumber("-100000000000000000000000000000"), INT32_MIN);
  EXPECT_GT(driver::convertNumber("18446744073709551616"), INT32_MAX);  // 2^64 would wrap to 0
}

TEST(IsCrossReference, WantsAnAtSignAfterBlanks) {
  EXPECT_TRUE(driver::isCrossReference("@I27@"));
  EXPECT_TRUE(driver::isCrossReference(" \t@I27"));
  EXPECT_FALSE(driver::isCrossReference("27"));
  EXPECT_FALSE(driver::isCrossReference("x@I27@"));
  EXPECT_FALSE(driver::isCrossReference(""));
}

TEST(Settings, PrintsTheSixLinesInOrder) {
  chart::resetSettings();
  chart::settingsToSet().startRin = 12;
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
