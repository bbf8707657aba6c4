/*
 * Copies text files into a page as newline-ended pieces, written to a file or appended to a
 * string. Both routes open the input, cut it in forEachPiece, then call checkRead, because the
 * loop itself does not tell an error from the end. RepeatedTextCopy keeps the text for later
 * copies.
 */
#include "chart/text_copy.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/fatal.h"

namespace chart {
namespace {

constexpr int kPieceLimit = 256;

// Hands every piece of the file, with its newline, to `put`.
template <class Put>
void forEachPiece(platform::File& input, int pieceLimit, Put put) {
  std::vector<char> line(static_cast<std::size_t>(pieceLimit));
  int count;
  // The byte held back leaves room for the added newline: at 256, a 300-character line becomes
  // pieces of 254 and 46.
  while ((count = input.readLine(line.data(), pieceLimit - 1)) > 0) {
    // A piece ends at its first NUL, as a C string would.
    std::size_t length = strnlen(line.data(), static_cast<std::size_t>(count));
    // Dropped here so that exactly one newline follows, even after an unterminated last line.
    if (length == static_cast<std::size_t>(count) && line[length - 1] == '\n') --length;
    line[length] = '\n';
    put(line.data(), length + 1);
  }
}

// A frame read only in part would leave a page without its end.
void checkRead(const platform::File& input, const char* name) {
  if (input.hadError()) platform::fatalReadError(name, input.errorNumber());
}

}  // namespace

void printInputOpenFailure(const char* name, int error) {
  platform::printBecause(error, stderr, "Unable to open input file %s. Aborting\n", name);
}

platform::File openTextInput(const char* name) {
  platform::File input = platform::File::open(name, "r");
  if (!input) {
    printInputOpenFailure(name, errno);
    platform::exitProgram(-1);
  }
  return input;
}

void copyTextFile(const char* name, platform::File& page) { copyTextFile(name, page, kPieceLimit); }

void copyTextFile(const char* name, platform::File& page, int pieceLimit) {
  platform::File input = openTextInput(name);
  forEachPiece(input, pieceLimit, [&page](const char* piece, std::size_t size) { page.write(piece, size); });
  checkRead(input, name);
  input.close();
}

void RepeatedTextCopy::copyInto(std::string& page) {
  if (kept_) {
    page.append(text_);
    return;
  }
  platform::File input = openTextInput(name_);
  text_.clear();
  bool tooLarge = false;
  forEachPiece(input, kPieceLimit, [&](const char* piece, std::size_t size) {
    // Past the limit, the text gathered so far goes out first, which keeps the pieces in order.
    if (!tooLarge && text_.size() + size > kMaxKeptText) {
      tooLarge = true;
      page.append(text_);
      text_.clear();
    }
    if (tooLarge) {
      page.append(piece, size);
    } else {
      text_.append(piece, size);
    }
  });
  checkRead(input, name_);
  // Adds nothing after an oversized file, whose pieces are already in the page.
  page.append(text_);
  kept_ = !tooLarge;
  if (!kept_) text_.clear();
  input.close();
}

}  // namespace chart
