/*
 * Works out what the sort should produce by simple means and drives the sort for comparison.
 * Expected text comes from cutting the input into records, sorting them with std::sort under one
 * of the two orders, and joining them again. The fixture resets the module state and the
 * allocation hook around each test, so a test installs its own hook afterwards. A request names
 * the fixture's input and output files, and a whole sort goes through them on disk.
 */
#include "sort_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace fsorttest {
namespace {

int folded(unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

std::int16_t sign(int value) { return static_cast<std::int16_t>((value > 0) - (value < 0)); }

}  // namespace

std::int16_t byteOrder(const char* const* first, const char* const* second) {
  return sign(std::strcmp(*first, *second));
}

// The first folded difference decides. If both texts end without one, plain byte order breaks the
// tie, so "A" comes before "a" and 0 means identical texts.
std::int16_t foldedOrder(const char* const* first, const char* const* second) {
  const auto* a = reinterpret_cast<const unsigned char*>(*first);
  const auto* b = reinterpret_cast<const unsigned char*>(*second);
  for (;; ++a, ++b) {
    int difference = folded(*a) - folded(*b);
    if (difference != 0) return sign(difference);
    if (*a == 0) break;
  }
  return byteOrder(first, second);
}

std::vector<std::string> toRecords(const std::string& text, std::size_t maxChars) {
  std::vector<std::string> records;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    std::string line = text.substr(start, end - start);
    start = end;
    // The newline counts towards the size. With maxChars 133, a line of 133 characters and its
    // newline is cut into a full record and an empty one. maxChars must be at least 1 for the loop
    // to end.
    for (; line.size() > maxChars; line.erase(0, maxChars)) records.push_back(line.substr(0, maxChars));
    if (!line.empty() && line.back() == '\n') line.pop_back();
    records.push_back(line);
  }
  return records;
}

std::string sortedText(std::vector<std::string> records, CompareFn compare, bool unique) {
  std::sort(records.begin(), records.end(), [compare](const std::string& a, const std::string& b) {
    const char* pa = a.c_str();
    const char* pb = b.c_str();
    return compare(&pa, &pb) < 0;
  });
  // Duplicates are judged by exact equality, not by compare, so "A" and "a" both stay under
  // foldedOrder.
  if (unique) records.erase(std::unique(records.begin(), records.end()), records.end());
  std::string text;
  for (const auto& record : records) text += record + "\n";
  return text;
}

platform::AllocationHook limitPool(unsigned tableCapacity, int buffers) {
  // Requests arrive in order: the table tries, both read buffers, then the string buffers.
  auto granted = std::make_shared<int>(0);
  const unsigned tableTry = kTableEntries - tableCapacity;
  return [=](std::size_t, unsigned long index) {
    if (index < tableTry) return true;
    if (index <= tableTry + 2) return false;
    return (*granted)++ >= buffers;
  };
}

unsigned tmpNumber(const std::string& name) {
  std::string base = name.substr(name.rfind('/') + 1);
  unsigned number = 0;
  EXPECT_EQ(std::sscanf(base.c_str(), "S%x.TMP", &number), 1) << name;
  return number;
}

void SortTest::SetUp() {
  // The environment member has already cleared all four variables, so TMP is the only one defined.
  setenv("TMP", tmp.path().c_str(), 1);
  platform::setAllocationHook({});
  fsort::resetSortState();
}

void SortTest::TearDown() {
  platform::setAllocationHook({});
  fsort::resetSortState();
}

SortRequest SortTest::request(CompareFn compare, bool unique) const {
  SortRequest r;
  fsort::fsortInit(r);
  std::snprintf(r.inputName, sizeof r.inputName, "%s", input.c_str());
  std::snprintf(r.outputName, sizeof r.outputName, "%s", output.c_str());
  r.compare = compare;
  r.unique = unique ? 1 : 0;
  return r;
}

std::string SortTest::sortText(const std::string& content, CompareFn compare, bool unique,
                               std::uint16_t recordLength) {
  testsupport::writeFile(input, content);
  SortRequest r = request(compare, unique);
  r.recordLength = recordLength;
  fsort::fsort(r);
  return testsupport::readFile(output);
}

}  // namespace fsorttest
