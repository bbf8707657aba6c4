// The heap report printed before a run ends for want of memory.
#include "platform/heap_check.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Captures standard output, cuts off the fixed text at both ends and requires what is left to be
// digits.
TEST(HeapCheck, PrintsTheHeaderTheFreeSpaceAndTheVerdict) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(platform::heapCheck("gedhash", 249), 0);
  std::string out = testing::internal::GetCapturedStdout();
  const std::string head = "Heap dump from gedhash line 249\nNear heap ";
  const std::string tail = "\nOK - end of heap\n";
  // The strict comparison demands at least one character of figure, and it keeps the unsigned
  // subtractions below from wrapping round on short output.
  ASSERT_GT(out.size(), head.size() + tail.size()) << out;
  EXPECT_EQ(out.substr(0, head.size()), head);
  EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
  std::string figure = out.substr(head.size(), out.size() - head.size() - tail.size());
  EXPECT_EQ(figure.find_first_not_of("0123456789"), std::string::npos) << figure;
}

}  // namespace
