#include "chart/name_index.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "chart/chart_state.h"
#include "chart/settings.h"
#include "chart/text_copy.h"
#include "fsort/fsort.h"
#include "platform/fatal.h"
#include "platform/file.h"

namespace chart {

namespace {

constexpr const char* kNameIndexFile = "index.$$$";
constexpr const char* kSortedFile = "temp2.$$$";
constexpr std::size_t kKeyLength = 100;

static_assert(kLongestIndexLine == 479, "the bound is worked out in the header comment");

int foldCase(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }

// Compares at most `limit` characters, A to Z folded; the shorter text sorts first.
int compareFolded(const unsigned char* a, const unsigned char* b, std::size_t limit) {
  for (std::size_t i = 0; i < limit; ++i) {
    if (a[i] == '\0' || b[i] == '\0') {
      if (a[i] == b[i]) return 0;
      return a[i] == '\0' ? -1 : 1;
    }
    int x = foldCase(a[i]);
    int y = foldCase(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

// The index name follows the '>' of the link's opening tag and ends at the
// link's "</A>". Escaped names hold no '<' or '>', and nothing after the link
// holds a '<', so the last "</A>" and the last '>' before it find the name
// whatever the prefix holds. A line of another shape is compared from its start.
const unsigned char* indexNameStart(const char* line) {
  const char* close = nullptr;
  for (const char* found = std::strstr(line, "</A>"); found; found = std::strstr(found + 1, "</A>")) {
    close = found;
  }
  if (!close) return reinterpret_cast<const unsigned char*>(line);
  for (const char* p = close; p > line; --p) {
    if (p[-1] == '>') return reinterpret_cast<const unsigned char*>(p);
  }
  return reinterpret_cast<const unsigned char*>(line);
}

}  // namespace

void openNameIndexFile() {
  platform::File& file = chartState().nameIndexFile;
  file = platform::File::open(kNameIndexFile, "w");
  if (!file) platform::fatal(-1, stderr, "Unable to open temporary index file. Aborting\n");
}

void writeNameIndexLine(const char* line) {
  platform::File& file = chartState().nameIndexFile;
  file.writeText(line);
  file.write("\n", 1);
}

void closeNameIndexFile() {
  // A lost line would be missing from the index page without a word.
  if (!chartState().nameIndexFile.close()) platform::fatalWriteError(kNameIndexFile);
}

void deleteNameIndexFile() { platform::removeFile(kNameIndexFile); }

std::int16_t compareIndexLines(const char* const* first, const char* const* second) {
  const char* a = *first;
  const char* b = *second;
  int result = compareFolded(indexNameStart(a), indexNameStart(b), kKeyLength);
  if (result == 0) {
    result = compareFolded(reinterpret_cast<const unsigned char*>(a),
                           reinterpret_cast<const unsigned char*>(b), SIZE_MAX);
  }
  if (result == 0) {
    // Lines that differ in letter case only still get one fixed order.
    int bytes = std::strcmp(a, b);
    result = (bytes > 0) - (bytes < 0);
  }
  return static_cast<std::int16_t>(result);
}

int writeNameIndexPage() {
  std::printf("Sorting index file\n");
  fsort::SortRequest request;
  fsort::fsortInit(request);
  std::snprintf(request.inputName, sizeof request.inputName, "%s", kNameIndexFile);
  std::snprintf(request.outputName, sizeof request.outputName, "%s", kSortedFile);
  request.compare = compareIndexLines;
  request.unique = 1;
  request.recordLength = kIndexRecordLength;
  std::int16_t status = fsort::fsort(request);
  if (status != 0) {
    std::fprintf(stderr, "Sort failed.\n");
    std::fprintf(stderr, "error %d = %s\n", status, platform::errorText(status));
  }
  deleteNameIndexFile();

  char pageName[kMaxPrefix + 16];
  std::snprintf(pageName, sizeof pageName, "%s_ndx.html", settings().filePrefix);
  platform::File page = platform::File::open(pageName, "w");
  if (!page) platform::fatal(-1, stderr, "Unable to open output file %s. Aborting\n", pageName);
  copyTextFile("ndx_hdr.txt", page);
  copyTextFile(kSortedFile, page, kIndexRecordLength + 1);
  copyTextFile("ndx_tail.txt", page);
  if (!page.close()) platform::fatalWriteError(pageName);
  return platform::removeFile(kSortedFile);
}

}  // namespace chart
