// External merge sort of text files through numbered temporary files.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fsort {

/// The sort's record length: the longest record holds kRecordLength - 1 characters.
constexpr std::uint16_t kRecordLength = 134;
/// Longest record length a request may ask for (the line reader's buffer).
constexpr std::uint16_t kMaxRecordLength = 1024;

/// A record reference: the address of a slot that holds the address of a line.
using CompareFn = std::int16_t (*)(const char* const* first, const char* const* second);

/// What a comparison can work out once per record instead of at every call
/// (where its key starts, its first bytes...), filled by a request's prepare.
struct RecordKey {
  std::uint64_t words[4];
};
/// Fills the key of a record of `length` characters (its strlen).
using PrepareFn = void (*)(const char* record, std::size_t length, RecordKey& key);
/// Compares two records given with their keys.
using CompareKeyedFn = std::int16_t (*)(const char* first, const RecordKey& firstKey, const char* second,
                                        const RecordKey& secondKey);

struct SortRequest {
  char inputName[128];
  char outputName[128];
  CompareFn compare;
  std::int16_t unique;
  /// Record length used for this sort; fsortInit sets kRecordLength. A line of
  /// up to recordLength - 2 characters stays one record; a longer one is cut into
  /// records of recordLength - 1 characters and its rest (empty when only the
  /// newline is left). At most kMaxRecordLength (1024).
  std::uint16_t recordLength;
  /// Optional, both or neither: a faster way to the results of `compare`.
  /// compareKeyed(a, key of a, b, key of b) must give what compare gives for
  /// a and b; the sort then prepares each record once and compares its keys.
  PrepareFn prepare = nullptr;
  CompareKeyedFn compareKeyed = nullptr;
  /// With a keyed comparison: the number of leading key words (at most 4)
  /// that order records as unsigned numbers, the first word first. Records
  /// that differ in them are ordered by them without a call of compareKeyed,
  /// which must agree.
  std::uint8_t orderedWords = 0;
};

/// The order of two keys by their first `count` words: -1, 0 or 1.
inline int orderByWords(const RecordKey& first, const RecordKey& second, unsigned count) {
  constexpr unsigned kWords = sizeof first.words / sizeof first.words[0];
  for (unsigned w = 0; w < count && w < kWords; ++w) {
    if (first.words[w] != second.words[w]) return first.words[w] < second.words[w] ? -1 : 1;
  }
  return 0;
}

/// Clears the request: empty names, no comparison (nor keyed one), unique 0,
/// default record length.
void fsortInit(SortRequest& request);
/// Sorts inputName into outputName. Failures end the run.
void fsort(SortRequest& request);

}  // namespace fsort
