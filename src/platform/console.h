// The console streams of the process, and console text held back.
//
// The run's messages and progress lines go through printOut, writeOut and
// fatal.h's printError, writeError and fatal. Normally they are written at
// once. While a thread holds its console text (holdConsoleText), what it
// prints is kept instead, in order, and another thread writes it out later
// where it belongs (the page writer, page_writer.h). Every such line first
// checks the reads of mapped files (mapped_file.h).
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace platform {

/// From now on what is written to standard output goes to standard error,
/// in order with what is written there; returns a stream on the former
/// standard output. Call it before anything is written to standard output.
/// Ends the run when the streams cannot be rearranged.
std::FILE* divertStandardOutput();

/// Ends the run after a failed write to standard output: "Unable to write to
/// standard output: %s. Aborting" with the system's text for `error`.
[[noreturn]] void failStandardOutput(int error);

/// Console text kept in the order it was made, each piece for standard
/// output or standard error.
class HeldText {
 public:
  void add(std::FILE* stream, const char* data, std::size_t size);
  void addFormatted(std::FILE* stream, const char* format, va_list args);
  bool empty() const { return bytes_.empty(); }
  /// Empties it, keeping its memory.
  void clear();
  /// Writes it out as it would have been written when made: standard output
  /// through its buffer, which is flushed before each piece of standard error.
  void writeOut() const;
  void swap(HeldText& other) noexcept;

 private:
  struct Piece {
    std::size_t end;
    bool toError;
  };
  std::string bytes_;
  std::vector<Piece> pieces_;
};

/// From now on the console text of the calling thread goes to `text`
/// (nullptr: straight to the streams again). `text` must outlive the hold.
void holdConsoleText(HeldText* text);
/// The text the calling thread's console text goes to, nullptr when none.
HeldText* heldConsoleText();

/// printf to standard output (or to the held text).
void printOut(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// `size` bytes to standard output (or to the held text).
void writeOut(const char* data, std::size_t size);
/// vprintf to `stream`, standard output or standard error (or to the held
/// text); standard output is flushed first before text to standard error.
void printTo(std::FILE* stream, const char* format, va_list args);

}  // namespace platform
