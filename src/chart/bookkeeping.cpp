#include "chart/bookkeeping.h"

#include <cstdio>
#include <cstring>

#include "chart/chart_state.h"
#include "gedcom/index.h"
#include "platform/coding.h"
#include "platform/fatal.h"
#include "platform/file.h"

namespace chart {

namespace {

constexpr const char* kPlacementFile = "rin_file.$$$";
constexpr const char* kContinuationFile = "contfile.$$$";
constexpr std::int64_t kPlacementSize = 4;
constexpr std::int64_t kContinuationSize = 16;

using PlacementBytes = unsigned char[kPlacementSize];
using ContinuationBytes = unsigned char[kContinuationSize];

void encode(const ChartPlacement& entry, PlacementBytes& out) {
  platform::encodeLE16(out, entry.chart);
  out[2] = entry.positionIndex;
  out[3] = entry.placed;
}

ChartPlacement decode(const PlacementBytes& in) {
  return ChartPlacement{platform::decodeLE16(in), in[2], in[3]};
}

void encode(const ContinuationRecord& record, ContinuationBytes& out) {
  platform::encodeLE32(out, record.rin);
  platform::encodeLE32(out + 4, record.spouseRin);
  platform::encodeLE16(out + 8, record.chart);
  platform::encodeLE16(out + 10, record.position);
  platform::encodeLE16(out + 12, record.queuingChart);
  platform::encodeLE16(out + 14, record.generation);
}

ContinuationRecord decode(const ContinuationBytes& in) {
  return ContinuationRecord{platform::decodeLE32(in),      platform::decodeLE32(in + 4),
                            platform::decodeLE16(in + 8),  platform::decodeLE16(in + 10),
                            platform::decodeLE16(in + 12), platform::decodeLE16(in + 14)};
}

// Record offsets are file positions of 32 bits; anything beyond cannot be sought.
bool seekRecord(platform::File& file, std::int64_t index, std::int64_t size) {
  std::int64_t offset = index * size;
  if (offset < 0 || offset > INT32_MAX) return false;
  return file.seek(static_cast<std::int32_t>(offset), SEEK_SET);
}

// A lost write would silently break the links between charts.
void closeWritten(platform::File& file, const char* name) {
  if (!file.close()) platform::fatalWriteError(name);
}

}  // namespace

void createPlacementFile() {
  platform::File file = platform::File::open(kPlacementFile, "wb");
  if (!file) platform::fatal(-1, stdout, "Unable to add to tmp file %s\n", kPlacementFile);
  static const unsigned char zeros[4096] = {};
  std::int64_t remaining = (static_cast<std::int64_t>(gedcom::rin_max()) + 1) * kPlacementSize;
  while (remaining > 0) {
    std::size_t chunk = remaining < static_cast<std::int64_t>(sizeof zeros)
                            ? static_cast<std::size_t>(remaining)
                            : sizeof zeros;
    file.write(zeros, chunk);
    remaining -= static_cast<std::int64_t>(chunk);
  }
  closeWritten(file, kPlacementFile);
}

int readPlacement(ChartPlacement& entry, std::int32_t rin) {
  platform::File file = platform::File::open(kPlacementFile, "rb");
  if (!file) platform::fatal(-1, stdout, "Unable to open tmp file %s\n", kPlacementFile);
  if (!seekRecord(file, rin, kPlacementSize)) {
    std::printf("Seek error on %s, rin # %d\n", kPlacementFile, static_cast<int>(rin));
    return 0;
  }
  // A short read leaves the entry as it was.
  PlacementBytes bytes;
  encode(entry, bytes);
  file.read(bytes, sizeof bytes);
  entry = decode(bytes);
  return 1;
}

int writePlacement(const ChartPlacement& entry, std::int32_t rin) {
  platform::File file = platform::File::open(kPlacementFile, "rb+");
  if (!file) platform::fatal(-1, stdout, "Unable to open tmp file %s\n", kPlacementFile);
  if (!seekRecord(file, rin, kPlacementSize)) return 0;
  PlacementBytes bytes;
  encode(entry, bytes);
  file.write(bytes, sizeof bytes);
  closeWritten(file, kPlacementFile);
  return 1;
}

void deletePlacementFile() { platform::removeFile(kPlacementFile); }

void createContinuationFile() {
  chartState().continuationCount = 0;
  platform::File file = platform::File::open(kContinuationFile, "wb");
  if (!file) platform::fatal(-1, stdout, "Unable to open tmp file %s\n", kContinuationFile);
  closeWritten(file, kContinuationFile);
}

void appendContinuation(const ContinuationRecord& record) {
  ++chartState().continuationCount;
  platform::File file = platform::File::open(kContinuationFile, "ab");
  if (!file) platform::fatal(-1, stdout, "Unable to add to tmp file %s\n", kContinuationFile);
  ContinuationBytes bytes;
  encode(record, bytes);
  file.write(bytes, sizeof bytes);
  closeWritten(file, kContinuationFile);
}

int readContinuation(ContinuationRecord& record, std::int32_t n) {
  if (n > chartState().continuationCount - 1) return 0;
  platform::File file = platform::File::open(kContinuationFile, "rb");
  if (!file) platform::fatal(-1, stdout, "Unable read chart continuation file %s\n", kContinuationFile);
  if (!seekRecord(file, n, kContinuationSize)) return 0;
  ContinuationBytes bytes;
  encode(record, bytes);
  file.read(bytes, sizeof bytes);
  record = decode(bytes);
  return 1;
}

void deleteContinuationFile() { platform::removeFile(kContinuationFile); }

}  // namespace chart
