// The one line rule: the cut at the front of a window, and the reader over
// sources that serve a text in windows of any size, against LineModel.
#include "platform/line_rule.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "support/test_support.h"

namespace {

using platform::LineStop;

// The first four fields are the arguments of cutLine and the last four are the expected result.
// The window is a std::string so that it can hold a zero byte and carry its own length.
struct CutCase {
  std::string window;
  std::size_t room;
  bool atEnd;
  bool stopAtNul;
  std::size_t length;
  std::size_t taken;
  LineStop stop;
  bool lineFeedMayFollow;
};

TEST(CutLine, Cases) {
  // Room counts the line end as one character: "ab" and LF fit a room of 3, while "abc" is cut
  // there with its LF left for the next cut. With room to spare, a window that runs out is open or
  // last depending on atEnd. A CR on the window's edge ends the line at once but is flagged,
  // because a LF in the next window would belong to it.
  const CutCase cases[] = {
      {"ab\ncd", 10, false, false, 2, 3, LineStop::kLineEnd, false},
      {"ab\r\ncd", 10, false, false, 2, 4, LineStop::kLineEnd, false},
      {"ab\rcd", 10, false, false, 2, 3, LineStop::kLineEnd, false},
      {"ab\r\r", 10, false, false, 2, 3, LineStop::kLineEnd, false},
      {"ab\r", 10, false, false, 2, 3, LineStop::kLineEnd, true},  // a LF may come next
      {"ab\r", 10, true, false, 2, 3, LineStop::kLineEnd, false},
      {"ab\n", 3, false, false, 2, 3, LineStop::kLineEnd, false},  // the line end fills the room
      {"abc\n", 3, false, false, 3, 3, LineStop::kCut, false},
      {"abcdef", 3, false, false, 3, 3, LineStop::kCut, false},
      {"abc", 3, false, false, 3, 3, LineStop::kCut, false},
      {"ab", 3, false, false, 2, 2, LineStop::kOpen, false},
      {"ab", 3, true, false, 2, 2, LineStop::kLast, false},
      {"", 3, true, false, 0, 0, LineStop::kLast, false},
      {std::string("a\0b\n", 4), 10, false, true, 1, 1, LineStop::kNul, false},
      {std::string("a\0b\n", 4), 10, false, false, 3, 4, LineStop::kLineEnd, false},
      {"\n", 0, false, false, 0, 0, LineStop::kCut, false},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.window) + " room " + std::to_string(c.room));
    platform::LineCut cut = platform::cutLine(c.window.data(), c.window.size(), c.room, c.atEnd, c.stopAtNul);
    EXPECT_EQ(cut.length, c.length);
    EXPECT_EQ(cut.taken, c.taken);
    EXPECT_EQ(cut.stop, c.stop);
    EXPECT_EQ(cut.lineFeedMayFollow, c.lineFeedMayFollow);
  }
}

// A text served in windows that end at every `step` bytes, as pages do;
// with `growing`, extend lets a window reach up to `most` bytes past the cursor.
class SteppedSource {
 public:
  // The text is held by reference and must outlive the source.
  SteppedSource(const std::string& text, std::size_t step, bool growing, std::size_t most)
      : text_(text), step_(step), growing_(growing), most_(most) {}
  std::size_t window(const char*& data, bool& atEnd) {
    // The edge moves only once the cursor has reached it, so a window that was extended does not
    // shrink back. With a step of 3 and the cursor at 7, the new edge is (7 / 3 + 1) * 3 = 9, or
    // the end of the text if that comes first.
    if (at_ >= limit_) limit_ = std::min(text_.size(), (at_ / step_ + 1) * step_);
    data = text_.data() + at_;
    atEnd = limit_ == text_.size();
    return limit_ - at_;
  }
  void advance(std::size_t count) { at_ += count; }
  bool extend() {
    // With a step of 64, `most` at 300, the cursor at 60 and the edge at 64, the edge moves to
    // 128, provided the text is that long. Once nothing is gained the answer is false, which tells
    // the reader to stop asking.
    std::size_t wider = std::min({text_.size(), at_ + most_, limit_ + step_});
    if (!growing_ || wider <= limit_) return false;
    limit_ = wider;
    return true;
  }
  std::size_t tell() const { return at_; }

 private:
  const std::string& text_;
  std::size_t step_;
  bool growing_;
  std::size_t most_;
  std::size_t at_ = 0;
  std::size_t limit_ = 0;
};

TEST(LineReader, GivesWhatTheModelGivesInWindowsOfAnySize) {
  std::mt19937 random(4);
  // A step of 1 puts every CR LF pair across two windows; larger steps mix whole lines with lines
  // that cross an edge.
  for (std::size_t step : {1u, 2u, 3u, 7u, 64u, 1000u}) {
    for (bool growing : {false, true}) {
      std::string text = testsupport::mixedText(random, step, 6000);
      testsupport::LineModel model(text);
      SteppedSource source(text, step, growing, 300);
      SCOPED_TRACE("step " + std::to_string(step) + (growing ? " growing" : ""));
      for (int i = 0; model.tell() < text.size(); ++i) {
        int pick = static_cast<int>(random() % 4);
        int limit = 1 + static_cast<int>(random() % 60);
        if (pick == 0) {
          platform::skipLine(source);
          model.skipLine();
        } else if (pick == 1) {
          platform::LineView line;
          // readLine's limit includes the terminator and the room does not, hence one less for the
          // same line.
          std::size_t room = static_cast<std::size_t>(limit - 1);
          std::size_t before = source.tell();
          if (platform::lineInPlace(source, room, true, line)) {
            std::string expected = model.readLine(limit);
            ASSERT_EQ(std::string(line.text, line.length) + "\n", expected) << i;
            // Lines that hold a zero byte must be refused in place, so an accepted one contains
            // none.
            ASSERT_EQ(expected.find('\0'), std::string::npos) << i;
          } else {
            // A refusal may not move the cursor, even if the window was extended while looking for
            // the line end.
            ASSERT_EQ(source.tell(), before) << i;
          }
        } else {
          // The buffer is exactly `limit` long, so the count must leave the last place for the
          // terminator checked below.
          std::string buffer(static_cast<std::size_t>(limit), '?');
          int count = platform::readLine(source, buffer.data(), limit);
          ASSERT_EQ(buffer.substr(0, static_cast<std::size_t>(count)), model.readLine(limit)) << i;
          ASSERT_EQ(buffer[static_cast<std::size_t>(count)], '\0') << i;
        }
        ASSERT_EQ(source.tell(), model.tell()) << i;
      }
      char buffer[8];
      EXPECT_EQ(platform::readLine(source, buffer, sizeof buffer), 0);
    }
  }
}

}  // namespace
