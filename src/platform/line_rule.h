// The one line rule of the program's text files: LF, CR LF and a lone CR
// each end a line, which a bounded read gives with a single '\n'. cutLine
// applies it to the front of a window of bytes; readLine, skipLine and
// lineInPlace apply it to any source that serves its bytes as windows
// (platform::File, the GEDCOM page cache).
//
// A source offers:
//   std::size_t window(const char*& data, bool& atEnd)  the unread bytes at the
//       cursor, fetched first when there are none; 0 only at the end of input;
//       `atEnd` when nothing follows them
//   void advance(std::size_t count)  passes `count` of those bytes
//   bool extend()  makes the window hold more of what follows it (the unread
//       bytes may move); false when it cannot
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/bytes.h"

namespace platform {

/// How the line at the front of a window ends.
enum class LineStop : std::uint8_t {
  kLineEnd,  // a LF, CR LF or lone CR stands at text[length]
  kNul,      // a NUL stands at text[length] (only when asked to stop there)
  kCut,      // no line end within the room: the first `room` bytes
  kLast,     // the input ends without a line end
  kOpen,     // the window ends first and more input follows
};

struct LineCut {
  std::size_t length;  // bytes of text, line end not included
  std::size_t taken;   // bytes the line takes from the window, its line end included
  LineStop stop;
  bool lineFeedMayFollow;  // a CR on the window's last byte: a LF after it would be part of its line end
};

/// The line at the front of the `size` bytes at `data` under a bounded read
/// with room for `room` characters (a line end counts as one); `atEnd` when
/// no input follows the window; with `stopAtNul`, a NUL stops it too.
inline LineCut cutLine(const char* data, std::size_t size, std::size_t room, bool atEnd, bool stopAtNul) {
  std::size_t span = size < room ? size : room;
  const char* stop = stopAtNul ? firstOf<'\n', '\r', '\0'>(data, span) : firstOf<'\n', '\r'>(data, span);
  if (stop) {
    auto length = static_cast<std::size_t>(stop - data);
    if (*stop == '\0') return {length, length, LineStop::kNul, false};
    std::size_t taken = length + 1;
    bool mayFollow = false;
    if (*stop == '\r') {
      if (taken < size) {
        if (data[taken] == '\n') ++taken;
      } else {
        mayFollow = !atEnd;
      }
    }
    return {length, taken, LineStop::kLineEnd, mayFollow};
  }
  if (size >= room) return {room, room, LineStop::kCut, false};
  return {size, size, atEnd ? LineStop::kLast : LineStop::kOpen, false};
}

/// After a CR that ended a window: passes a LF that follows it.
template <class Source>
void passLineFeedAfterCr(Source& source) {
  const char* data = nullptr;
  bool atEnd = false;
  if (source.window(data, atEnd) > 0 && *data == '\n') source.advance(1);
}

/// Bounded line read: stores at most limit - 1 characters (the '\n' that ends
/// a line counts as one) and a NUL; returns the count stored, 0 at the end.
template <class Source>
int readLine(Source& source, char* buffer, int limit) {
  if (limit <= 0) return 0;
  const auto room = static_cast<std::size_t>(limit - 1);
  std::size_t count = 0;
  while (count < room) {
    const char* data = nullptr;
    bool atEnd = false;
    std::size_t size = source.window(data, atEnd);
    if (size == 0) break;
    LineCut cut = cutLine(data, size, room - count, atEnd, false);
    std::memcpy(buffer + count, data, cut.length);
    count += cut.length;
    source.advance(cut.taken);
    if (cut.stop == LineStop::kLineEnd) {
      buffer[count++] = '\n';
      if (cut.lineFeedMayFollow) passLineFeedAfterCr(source);
      break;
    }
    if (cut.stop != LineStop::kOpen) break;
  }
  buffer[count] = '\0';
  return static_cast<int>(count);
}

/// Passes the rest of the current line, its line end included.
template <class Source>
void skipLine(Source& source) {
  for (;;) {
    const char* data = nullptr;
    bool atEnd = false;
    std::size_t size = source.window(data, atEnd);
    if (size == 0) return;
    LineCut cut = cutLine(data, size, size, atEnd, false);
    source.advance(cut.taken);
    if (cut.stop == LineStop::kLineEnd) {
      if (cut.lineFeedMayFollow) passLineFeedAfterCr(source);
      return;
    }
  }
}

/// A line where it lies in a source's window.
struct LineView {
  const char* text;
  std::size_t length;  // line end not included
  std::size_t taken;   // with the line end
};

/// The line at the cursor in place, when a line end ends it within `room`
/// characters (as a bounded read with room for them would find it), with no
/// NUL before it when `stopAtNul`, and the whole line end in the window. Then
/// the cursor passes the line; otherwise false and nothing moves.
template <class Source>
bool lineInPlace(Source& source, std::size_t room, bool stopAtNul, LineView& line) {
  for (;;) {
    const char* data = nullptr;
    bool atEnd = false;
    std::size_t size = source.window(data, atEnd);
    if (size == 0) return false;
    LineCut cut = cutLine(data, size, room, atEnd, stopAtNul);
    if (cut.stop == LineStop::kLineEnd && !cut.lineFeedMayFollow) {
      line = {data, cut.length, cut.taken};
      source.advance(cut.taken);
      return true;
    }
    if ((cut.stop != LineStop::kOpen && !cut.lineFeedMayFollow) || !source.extend()) return false;
  }
}

}  // namespace platform
