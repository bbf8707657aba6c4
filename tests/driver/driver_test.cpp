#include "driver/driver.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "support/test_support.h"

namespace {

TEST(Driver, ProgramNameThatExpandsToNothingStillGetsTheUsage) {
  testsupport::TempDir dir;
  testsupport::ScopedChdir here(dir.path());
  char name[] = "no*such?name";
  char* argv[] = {name, nullptr};
  EXPECT_EXIT(
      {
        std::freopen("stdout.txt", "w", stdout);
        driver::runProgram(1, argv);
      },
      ::testing::ExitedWithCode(255), "REV 2.01");
  // Without an entry 0 the usage names the program by its own name, not a null pointer.
  EXPECT_EQ(testsupport::readFile("stdout.txt").rfind("pedcascade -[frsSCmRMn]<value> gedcomFileName\n", 0), 0u);
}

}  // namespace
