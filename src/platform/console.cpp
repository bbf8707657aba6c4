/*
 * Routes console text either straight to the C streams or into the HeldText that the calling
 * thread has registered. Held text is one run of bytes plus a list of pieces, each naming its
 * stream and where it ends, so replaying the pieces in order restores the original sequence. The
 * choice is made anew at each print call through a pointer that each thread has for itself.
 */
#include "platform/console.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/fatal.h"
#include "platform/mapped_file.h"

namespace platform {

namespace {

// Not owned: the thread that registers a text must reset this before the text goes away.
thread_local HeldText* heldText = nullptr;

}  // namespace

std::FILE* divertStandardOutput() {
  // The former output must be duplicated first, because dup2 below replaces what its descriptor
  // refers to.
  int former = ::dup(STDOUT_FILENO);
  std::FILE* out = former < 0 ? nullptr : ::fdopen(former, "w");
  if (!out || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) failStandardOutput(errno);
  // Unbuffered like standard error, so that the two keep their order.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  // Static because the returned stream goes on using the buffer after this function ends.
  static char buffer[1 << 16];
  std::setvbuf(out, buffer, _IOFBF, sizeof buffer);
  return out;
}

void HeldText::add(std::FILE* stream, const char* data, std::size_t size) {
  if (size == 0) return;
  bool toError = stream == stderr;
  bytes_.append(data, size);
  // Text for the same stream extends the last piece: "ab" and "c" for standard output, then "d"
  // for standard error, leave two pieces, ending at 3 and 4.
  if (!pieces_.empty() && pieces_.back().toError == toError) {
    pieces_.back().end = bytes_.size();
  } else {
    pieces_.push_back(Piece{bytes_.size(), toError});
  }
}

void HeldText::addFormatted(std::FILE* stream, const char* format, va_list args) {
  char small[512];
  va_list again;
  // The first vsnprintf uses up args, so a second pass for long text needs its own copy.
  va_copy(again, args);
  int length = std::vsnprintf(small, sizeof small, format, args);
  if (length >= 0 && static_cast<std::size_t>(length) < sizeof small) {
    add(stream, small, static_cast<std::size_t>(length));
  } else if (length >= 0) {
    // One byte more than the text for the NUL that vsnprintf writes; it is not added to the held
    // bytes. A negative length, a formatting error, adds nothing.
    std::string large(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(large.data(), large.size(), format, again);
    add(stream, large.data(), static_cast<std::size_t>(length));
  }
  va_end(again);
}

void HeldText::clear() {
  bytes_.clear();
  pieces_.clear();
}

void HeldText::writeOut() const {
  std::size_t start = 0;
  for (const Piece& piece : pieces_) {
    if (piece.toError) {
      writeError(bytes_.data() + start, piece.end - start);
    } else {
      std::fwrite(bytes_.data() + start, 1, piece.end - start, stdout);
    }
    // A piece stores no start: it begins where the one before it ended.
    start = piece.end;
  }
}

void HeldText::swap(HeldText& other) noexcept {
  bytes_.swap(other.bytes_);
  pieces_.swap(other.pieces_);
}

void holdConsoleText(HeldText* text) { heldText = text; }

HeldText* heldConsoleText() { return heldText; }

void printOut(const char* format, ...) {
  va_list args;
  va_start(args, format);
  printTo(stdout, format, args);
  va_end(args);
}

void writeOut(const char* data, std::size_t size) {
  checkMappedReads();
  if (heldText) {
    heldText->add(stdout, data, size);
  } else {
    // Standard output is written by one thread at a time: the one that
    // holds no text, or the page writer while the others hold theirs.
    fwrite_unlocked(data, 1, size, stdout);
  }
}

void printTo(std::FILE* stream, const char* format, va_list args) {
  checkMappedReads();
  if (heldText) {
    heldText->addFormatted(stream, format, args);
    return;
  }
  if (stream == stderr) std::fflush(stdout);
  std::vfprintf(stream, format, args);
}

void failStandardOutput(int error) {
  // An error of 0 would print as success, so it is reported as an I/O error.
  fatal(-1, stderr, "Unable to write to standard output: %s. Aborting\n", std::strerror(error != 0 ? error : EIO));
}

}  // namespace platform
