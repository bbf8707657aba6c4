#include "chart/name_index.h"

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include "chart/chart_state.h"
#include "chart/settings.h"
#include "chart/text_copy.h"
#include "fsort/fsort.h"
#include "platform/bytes.h"
#include "platform/fatal.h"
#include "platform/file.h"
#include "platform/file_names.h"
#include "platform/line_rule.h"
#include "platform/run_files.h"
#include "text/characters.h"

namespace chart {

namespace {

constexpr const char* kNameIndexFile = "index.$$$";
constexpr const char* kSortedFile = "temp2.$$$";
constexpr std::size_t kKeyLength = 100;

static_assert(kLongestIndexLine == 654, "the bound is worked out in the header comment");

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
  if (!file) platform::fatalBecause(errno, stderr, "Unable to open temporary index file. Aborting\n");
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

void deleteNameIndexFile() { platform::removeRunFile(kNameIndexFile); }

namespace {

// The text the order looks at first: the line from its index name on, with
// accents removed and non-ASCII letters folded. An ASCII name is its own key.
bool ownKey(Text name) { return text::isAscii(std::string_view(reinterpret_cast<const char*>(name.bytes), name.length)); }

void appendKey(Text name, std::string& out) {
  text::appendUnaccentedFolded(std::string_view(reinterpret_cast<const char*>(name.bytes), name.length), out);
}

int compareBytes(const char* first, const char* second) {
  int bytes = std::strcmp(first, second);
  return (bytes > 0) - (bytes < 0);
}

// The comparison after the keys: the names, the whole lines (letter case
// ignored), then the bytes, so that lines that differ in case or accents
// only still get one fixed order.
int compareAfterKeys(const char* first, Text a, Text nameA, const char* second, Text b, Text nameB,
                     bool keysWereNames) {
  int result = keysWereNames ? 0 : compareFolded(nameA, nameB, kKeyLength);
  if (result == 0) result = compareFolded(a, b, SIZE_MAX);
  if (result == 0) result = compareBytes(first, second);
  return result;
}

}  // namespace

std::int16_t compareIndexLines(const char* const* first, const char* const* second) {
  Text a = textOf(*first);
  Text b = textOf(*second);
  Text nameA = indexName(a);
  Text nameB = indexName(b);
  bool keysAreNames = ownKey(nameA) && ownKey(nameB);
  int result = 0;
  if (keysAreNames) {
    result = compareFolded(nameA, nameB, kKeyLength);
  } else {
    std::string keyA, keyB;
    appendKey(nameA, keyA);
    appendKey(nameB, keyB);
    result = compareFolded(Text{reinterpret_cast<const unsigned char*>(keyA.data()), keyA.size()},
                           Text{reinterpret_cast<const unsigned char*>(keyB.data()), keyB.size()}, kKeyLength);
  }
  if (result == 0) result = compareAfterKeys(*first, a, nameA, *second, b, nameB, keysAreNames);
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

namespace {

// words[3]: where the name starts, the line's length, and where the key of a
// line that is not its own key lies in the sort's key store (0 for none).
std::uint64_t placeWord(std::size_t nameOffset, std::size_t length, std::uint64_t keyRef) {
  return static_cast<std::uint64_t>(nameOffset) | static_cast<std::uint64_t>(length) << 16 | keyRef << 32;
}
std::size_t nameOffsetOf(std::uint64_t place) { return static_cast<std::size_t>(place & 0xFFFFu); }
std::size_t lengthOf(std::uint64_t place) { return static_cast<std::size_t>(place >> 16 & 0xFFFFu); }
std::uint64_t keyRefOf(std::uint64_t place) { return place >> 32; }

// A stored key: two bytes of length, then the key.
std::uint64_t storeKey(Text name) {
  std::string& store = chartState().indexKeys;
  std::size_t at = store.size();
  store.append(2, '\0');
  appendKey(name, store);
  std::size_t length = store.size() - at - 2;
  store[at] = static_cast<char>(length & 0xFF);
  store[at + 1] = static_cast<char>(length >> 8);
  return static_cast<std::uint64_t>(at) + 1;
}

Text storedKey(std::uint64_t ref) {
  const std::string& store = chartState().indexKeys;
  std::size_t at = static_cast<std::size_t>(ref - 1);
  std::size_t length = static_cast<unsigned char>(store[at]) | static_cast<std::size_t>(static_cast<unsigned char>(store[at + 1])) << 8;
  return Text{reinterpret_cast<const unsigned char*>(store.data() + at + 2), length};
}

void putPrefixWords(Text key, fsort::RecordKey& out) {
  if (key.length >= kPrefixBytes) {  // padded names usually are: whole words only
    for (std::size_t w = 0; w < kPrefixWords; ++w) out.words[w] = foldedPrefixWord(key.bytes + 8 * w);
    return;
  }
  for (std::size_t w = 0; w < kPrefixWords; ++w) {
    std::size_t at = 8 * w;
    out.words[w] = at < key.length ? foldedPrefixWord(key.bytes + at, key.length - at) : 0;
  }
}

}  // namespace

// words[0...2]: the key's first bytes folded, eight to a word; words[3]: see placeWord.
void prepareIndexLine(const char* line, std::size_t length, fsort::RecordKey& key) {
  Text text{reinterpret_cast<const unsigned char*>(line), length};
  Text name = indexName(text);
  auto offset = static_cast<std::size_t>(name.bytes - text.bytes);
  if (ownKey(name)) {
    key.words[kPlaceWord] = placeWord(offset, text.length, 0);
    putPrefixWords(name, key);
    return;
  }
  std::uint64_t ref = storeKey(name);
  key.words[kPlaceWord] = placeWord(offset, text.length, ref);
  putPrefixWords(storedKey(ref), key);
}

std::int16_t compareIndexKeys(const char* first, const fsort::RecordKey& firstKey, const char* second,
                              const fsort::RecordKey& secondKey) {
  if (int order = fsort::orderByWords(firstKey, secondKey, kPrefixWords)) return static_cast<std::int16_t>(order);
  const std::uint64_t placeA = firstKey.words[kPlaceWord];
  const std::uint64_t placeB = secondKey.words[kPlaceWord];
  Text a{reinterpret_cast<const unsigned char*>(first), lengthOf(placeA)};
  Text b{reinterpret_cast<const unsigned char*>(second), lengthOf(placeB)};
  Text nameA{a.bytes + nameOffsetOf(placeA), a.length - nameOffsetOf(placeA)};
  Text nameB{b.bytes + nameOffsetOf(placeB), b.length - nameOffsetOf(placeB)};
  bool keysAreNames = keyRefOf(placeA) == 0 && keyRefOf(placeB) == 0;
  Text keyA = keyRefOf(placeA) == 0 ? nameA : storedKey(keyRefOf(placeA));
  Text keyB = keyRefOf(placeB) == 0 ? nameB : storedKey(keyRefOf(placeB));
  int result = 0;
  // Equal first bytes: a key shorter than those equals the other whole.
  if (keyA.length >= kPrefixBytes && keyB.length >= kPrefixBytes) {
    result = compareFolded(Text{keyA.bytes + kPrefixBytes, keyA.length - kPrefixBytes},
                           Text{keyB.bytes + kPrefixBytes, keyB.length - kPrefixBytes}, kKeyLength - kPrefixBytes);
  }
  if (result == 0) result = compareAfterKeys(first, a, nameA, second, b, nameB, keysAreNames);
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
  platform::File input = openTextInput(name);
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
  if (input.hadError()) platform::fatalReadError(name, input.errorNumber());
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
  chartState().indexKeys.clear();
  fsort::fsort(request);
  chartState().indexKeys = std::string();
  deleteNameIndexFile();

  std::string pageName = platform::indexPageName(settings().filePrefix);
  platform::File page = platform::stagePage(pageName.c_str());
  if (!page) {
    platform::printOpenFailure(pageName.c_str(), errno);
    platform::exitProgram(-1);
  }
  copyTextFile(kIndexHeaderFile, page);
  copySortedIndex(kSortedFile, page);
  copyTextFile(kIndexTrailerFile, page);
  if (!page.close()) platform::fatalWriteError(pageName.c_str());
  int removed = platform::removeFile(kSortedFile);
  if (removed != 0) {
    platform::printBecause(errno, stderr, "Unable to delete %s\n", kSortedFile);
  } else {
    platform::forgetOnFailure(kSortedFile);
  }
  return removed;
}

}  // namespace chart
