#include "chart/name_index.h"

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "chart/chart_state.h"
#include "chart/settings.h"
#include "chart/text_copy.h"
#include "fsort/fsort.h"
#include "platform/bytes.h"
#include "platform/fatal.h"
#include "platform/file.h"
#include "platform/line_rule.h"
#include "platform/run_files.h"

namespace chart {

namespace {

constexpr const char* kNameIndexFile = "index.$$$";
constexpr const char* kSortedFile = "temp2.$$$";
constexpr std::size_t kKeyLength = 100;

static_assert(kLongestIndexLine == 479, "the bound is worked out in the header comment");

// A to Z folded to a to z; every other byte stands for itself.
struct FoldTable {
  unsigned char folded[256];
  constexpr FoldTable() : folded() {
    for (int c = 0; c < 256; ++c) folded[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
};
constexpr FoldTable kFold;

// A text of known length (no NUL inside it).
struct Text {
  const unsigned char* bytes;
  std::size_t length;
};

// Eight bytes at once, letters A to Z folded: a byte below 0x80 that lies
// from 'A' to 'Z' gains 0x20. No sum carries into the next byte.
std::uint64_t foldWord(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  std::uint64_t low = word & (0x7F * kOnes);
  std::uint64_t atLeastA = low + (0x80 - 'A') * kOnes;
  std::uint64_t aboveZ = low + (0x80 - 'Z' - 1) * kOnes;
  std::uint64_t upper = atLeastA & ~aboveZ & ~word & (0x80 * kOnes);
  return word | upper >> 2;
}

// Eight bytes folded as a number that orders as their folded bytes do, the
// first byte highest.
std::uint64_t orderedWord(std::uint64_t word) {
  word = foldWord(word);
  if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
  return word;
}

// Compares at most `limit` characters, A to Z folded; the shorter text sorts
// first. Eight bytes are compared at a time while eight are left.
int compareFolded(Text a, Text b, std::size_t limit) {
  std::size_t common = a.length < b.length ? a.length : b.length;
  std::size_t n = common < limit ? common : limit;
  std::size_t i = 0;
  for (; n - i >= 8; i += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a.bytes + i, 8);
    std::memcpy(&y, b.bytes + i, 8);
    if (x == y) continue;
    x = orderedWord(x);
    y = orderedWord(y);
    if (x != y) return x < y ? -1 : 1;
  }
  for (; i < n; ++i) {
    int fx = kFold.folded[a.bytes[i]];
    int fy = kFold.folded[b.bytes[i]];
    if (fx != fy) return fx < fy ? -1 : 1;
  }
  if (n == limit || a.length == b.length) return 0;
  return a.length < b.length ? -1 : 1;
}

// The index name follows the '>' of the link's opening tag and ends at the
// link's "</A>". Escaped names hold no '<' or '>', and nothing after the link
// holds a '<', so the last "</A>" and the last '>' before it find the name
// whatever the prefix holds. A line of another shape is compared from its start.
// Both are searched from the end of the line, where the name lies near: the
// last "</A>" begins at the last '<' that begins one.
Text indexName(Text line) {
  const char* start = reinterpret_cast<const char*>(line.bytes);
  std::size_t searched = line.length;
  for (;;) {
    const char* open = platform::lastOf(start, searched, '<');
    if (!open) return line;
    std::size_t at = static_cast<std::size_t>(open - start);
    if (line.length - at >= 4 && std::memcmp(open, "</A>", 4) == 0) {
      const char* tagEnd = platform::lastOf(start, at, '>');
      if (!tagEnd) return line;
      std::size_t name = static_cast<std::size_t>(tagEnd - start) + 1;
      return Text{line.bytes + name, line.length - name};
    }
    searched = at;
  }
}

Text textOf(const char* line) {
  return Text{reinterpret_cast<const unsigned char*>(line), std::strlen(line)};
}

}  // namespace

void openNameIndexFile() {
  platform::File& file = chartState().nameIndexFile;
  platform::removeOnFailure(kNameIndexFile);
  file = platform::File::open(kNameIndexFile, "w");
  if (!file) platform::fatal(-1, stderr, "Unable to open temporary index file. Aborting\n");
}

void writeNameIndexLine(const char* line) { writeNameIndexLine(line, std::strlen(line)); }

void writeNameIndexLine(const char* line, std::size_t length) {
  // Whole pages to the system: the sort reads the file back and deletes it.
  platform::File& file = chartState().nameIndexFile;
  file.writeBlocks(line, length);
  file.writeBlocks("\n", 1);
}

void closeNameIndexFile() {
  // A lost line would be missing from the index page without a word.
  if (!chartState().nameIndexFile.close()) platform::fatalWriteError(kNameIndexFile);
}

void deleteNameIndexFile() {
  platform::removeFile(kNameIndexFile);
  platform::forgetOnFailure(kNameIndexFile);
}

std::int16_t compareIndexLines(const char* const* first, const char* const* second) {
  Text a = textOf(*first);
  Text b = textOf(*second);
  int result = compareFolded(indexName(a), indexName(b), kKeyLength);
  if (result == 0) result = compareFolded(a, b, SIZE_MAX);
  if (result == 0) {
    // Lines that differ in letter case only still get one fixed order.
    int bytes = std::strcmp(*first, *second);
    result = (bytes > 0) - (bytes < 0);
  }
  return static_cast<std::int16_t>(result);
}

namespace {

// Up to eight bytes folded as a number that orders as compareFolded orders
// them: the first byte highest, missing bytes 0.
std::uint64_t foldedPrefixWord(const unsigned char* bytes, std::size_t count) {
  std::uint64_t word = 0;
  std::memcpy(&word, bytes, count < 8 ? count : 8);
  return orderedWord(word);
}

std::uint64_t foldedPrefixWord(const unsigned char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, 8);
  return orderedWord(word);
}

constexpr std::size_t kPrefixWords = kIndexKeyOrderedWords;
constexpr std::size_t kPrefixBytes = 8 * kPrefixWords;
constexpr std::size_t kPlaceWord = kPrefixWords;
static_assert(kPlaceWord < std::size(fsort::RecordKey{}.words));

}  // namespace

// words[0...2]: the name's first bytes folded, eight to a word; words[3]:
// the name's offset in the low half, the line's length in the high half.
void prepareIndexLine(const char* line, std::size_t length, fsort::RecordKey& key) {
  Text text{reinterpret_cast<const unsigned char*>(line), length};
  Text name = indexName(text);
  auto offset = static_cast<std::uint64_t>(name.bytes - text.bytes);
  key.words[kPlaceWord] = offset | static_cast<std::uint64_t>(text.length) << 32;
  if (name.length >= kPrefixBytes) {  // padded names usually are: whole words only
    for (std::size_t w = 0; w < kPrefixWords; ++w) key.words[w] = foldedPrefixWord(name.bytes + 8 * w);
    return;
  }
  for (std::size_t w = 0; w < kPrefixWords; ++w) {
    std::size_t at = 8 * w;
    key.words[w] = at < name.length ? foldedPrefixWord(name.bytes + at, name.length - at) : 0;
  }
}

std::int16_t compareIndexKeys(const char* first, const fsort::RecordKey& firstKey, const char* second,
                              const fsort::RecordKey& secondKey) {
  if (int order = fsort::orderByWords(firstKey, secondKey, kPrefixWords)) return static_cast<std::int16_t>(order);
  const std::uint64_t placeA = firstKey.words[kPlaceWord];
  const std::uint64_t placeB = secondKey.words[kPlaceWord];
  Text a{reinterpret_cast<const unsigned char*>(first), static_cast<std::size_t>(placeA >> 32)};
  Text b{reinterpret_cast<const unsigned char*>(second), static_cast<std::size_t>(placeB >> 32)};
  auto offsetA = static_cast<std::size_t>(placeA & 0xFFFFFFFFu);
  auto offsetB = static_cast<std::size_t>(placeB & 0xFFFFFFFFu);
  Text nameA{a.bytes + offsetA, a.length - offsetA};
  Text nameB{b.bytes + offsetB, b.length - offsetB};
  int result = 0;
  // Equal first bytes: a name shorter than those equals the other whole.
  if (nameA.length >= kPrefixBytes && nameB.length >= kPrefixBytes) {
    result = compareFolded(Text{nameA.bytes + kPrefixBytes, nameA.length - kPrefixBytes},
                           Text{nameB.bytes + kPrefixBytes, nameB.length - kPrefixBytes}, kKeyLength - kPrefixBytes);
  }
  if (result == 0) result = compareFolded(a, b, SIZE_MAX);
  if (result == 0) {
    int bytes = std::strcmp(first, second);
    result = (bytes > 0) - (bytes < 0);
  }
  return static_cast<std::int16_t>(result);
}

namespace {

constexpr int kSortedPieceLimit = kIndexRecordLength + 1;

// One piece from the line reader, as copyTextFile writes it: up to its first
// NUL, then a newline.
void writeSortedPiece(char* piece, int count, platform::File& page) {
  std::size_t length = strnlen(piece, static_cast<std::size_t>(count));
  if (length == static_cast<std::size_t>(count) && piece[length - 1] == '\n') --length;
  piece[length] = '\n';
  page.writeBlocks(piece, length + 1);
}

}  // namespace

// Lines that a line end ends within a piece, with no NUL, go from the read
// buffer to the page as they stand; any other line takes copyTextFile's
// way, piece by piece.
void copySortedIndex(const char* name, platform::File& page) {
  platform::File input = platform::File::open(name, "r");
  if (!input) platform::fatal(-1, stderr, "Unable to open input file %s. Aborting\n", name);
  char piece[kSortedPieceLimit];
  for (;;) {
    platform::LineView line;
    if (platform::lineInPlace(input, kSortedPieceLimit - 2, true, line)) {
      if (line.text[line.length] == '\n') {
        page.writeBlocks(line.text, line.length + 1);
      } else {
        page.writeBlocks(line.text, line.length);
        page.writeBlocks("\n", 1);
      }
      continue;
    }
    int count = input.readLine(piece, kSortedPieceLimit - 1);
    if (count == 0) break;
    writeSortedPiece(piece, count, page);
  }
  input.close();
}

int writeNameIndexPage() {
  std::printf("Sorting index file\n");
  fsort::SortRequest request;
  fsort::fsortInit(request);
  std::snprintf(request.inputName, sizeof request.inputName, "%s", kNameIndexFile);
  std::snprintf(request.outputName, sizeof request.outputName, "%s", kSortedFile);
  request.compare = compareIndexLines;
  request.prepare = prepareIndexLine;
  request.compareKeyed = compareIndexKeys;
  request.orderedWords = kIndexKeyOrderedWords;
  request.unique = 1;
  request.recordLength = kIndexRecordLength;
  platform::removeOnFailure(kSortedFile);
  fsort::fsort(request);
  deleteNameIndexFile();

  char pageName[sizeof settings().filePrefix + sizeof "_ndx.html"];
  std::snprintf(pageName, sizeof pageName, "%.*s_ndx.html", kMaxPrefix, settings().filePrefix);
  platform::File page = platform::stagePage(pageName);
  if (!page) platform::fatal(-1, stderr, "Unable to open output file %s. Aborting\n", pageName);
  copyTextFile("ndx_hdr.txt", page);
  copySortedIndex(kSortedFile, page);
  copyTextFile("ndx_tail.txt", page);
  if (!page.close()) platform::fatalWriteError(pageName);
  int removed = platform::removeFile(kSortedFile);
  if (removed == 0) platform::forgetOnFailure(kSortedFile);
  return removed;
}

}  // namespace chart
