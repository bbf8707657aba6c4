// The report of the builder's internal position check (a chain record that
// belongs to another bucket), kept apart so that its format can be tested.
#pragma once

#include <cstdint>

namespace gedcom {

struct MispositionReport {
  long actualLocation;      // tag index position just after the record read
  long calculatedLocation;  // position of the bucket's first record
  std::int32_t nextIndex;
  const char* tag;          // the tag being added
  const char* readName;     // name of the record read
  long bucket;              // bucket of the tag
  long readBucket;          // bucket computed from readName
  long head;                // head entry of the tag's bucket
};

/// Prints the report on standard output.
void printMispositionReport(const MispositionReport& report);

}  // namespace gedcom
