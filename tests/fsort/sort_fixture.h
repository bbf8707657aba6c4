// Shared set-up of the sort tests: a private temporary directory named by TMP,
// a fresh module state, and generators of inputs and expected outputs.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "fsort/fsort.h"
#include "fsort/sort_internals.h"
#include "platform/alloc.h"
#include "support/test_support.h"

namespace fsorttest {

using fsort::CompareFn;
using fsort::kRecordLength;
using fsort::kTableEntries;
using fsort::SortRequest;

inline const char* const kTmpVariables[] = {"TMP", "tmp", "TEMP", "temp"};

/// Saves the four temporary-directory variables and clears them; restores them on exit.
class TmpEnvironment {
 public:
  TmpEnvironment() {
    for (const char* name : kTmpVariables) {
      const char* value = std::getenv(name);
      saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
      unsetenv(name);
    }
  }
  ~TmpEnvironment() {
    for (std::size_t i = 0; i < saved_.size(); ++i) {
      if (saved_[i]) {
        setenv(kTmpVariables[i], saved_[i]->c_str(), 1);
      } else {
        unsetenv(kTmpVariables[i]);
      }
    }
  }

 private:
  std::vector<std::optional<std::string>> saved_;
};

std::int16_t byteOrder(const char* const* first, const char* const* second);
/// Letters A to Z folded to a to z; equal folded texts fall back to byte order.
std::int16_t foldedOrder(const char* const* first, const char* const* second);

/// The records the sort makes of `text`: lines cut into pieces of at most
/// `maxChars` characters (its newline counted), each piece without its newline.
std::vector<std::string> toRecords(const std::string& text, std::size_t maxChars = kRecordLength - 1);
/// Sorts the records with `compare`, drops consecutive equal ones on request,
/// and gives them back as lines.
std::string sortedText(std::vector<std::string> records, CompareFn compare, bool unique);

/// Lets the pool have a table of `tableCapacity` entries and `buffers` string buffers.
platform::AllocationHook limitPool(unsigned tableCapacity, int buffers);

/// The number in a temporary file name ("S1a.TMP" gives 26).
unsigned tmpNumber(const std::string& name);

class SortTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  /// Writes `content` as the input, sorts it into the output and returns the output.
  std::string sortText(const std::string& content, CompareFn compare, bool unique,
                       std::uint16_t recordLength = kRecordLength);
  SortRequest request(CompareFn compare, bool unique) const;

  TmpEnvironment environment;
  testsupport::TempDir tmp;   // the sort's temporary directory (TMP)
  testsupport::TempDir work;  // inputs and outputs
  std::string input = work.file("input.txt");
  std::string output = work.file("output.txt");
};

}  // namespace fsorttest
