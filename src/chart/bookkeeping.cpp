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

// The placement file stays open between its creation and its deletion, and
// its bytes are mirrored in memory: the file holds exactly what the mirror
// holds, and a chart's dozens of placement reads cost no system call.
void createPlacementFile() {
  ChartState& state = chartState();
  state.placementFile.close();
  state.placementFile = platform::File::open(kPlacementFile, "wb+");
  if (!state.placementFile) platform::fatal(-1, stdout, "Unable to add to tmp file %s\n", kPlacementFile);
  std::int64_t size = (static_cast<std::int64_t>(gedcom::rin_max()) + 1) * kPlacementSize;
  if (size < 0) size = 0;
  state.placementBytes.assign(static_cast<std::size_t>(size), 0);
  if (!state.placementBytes.empty() &&
      !state.placementFile.writeAt(0, state.placementBytes.data(), state.placementBytes.size())) {
    platform::fatalWriteError(kPlacementFile);
  }
}

// The placement file must exist for every access, as when it was reopened each time.
ChartState& openPlacements() {
  ChartState& state = chartState();
  if (!state.placementFile) platform::fatal(-1, stdout, "Unable to open tmp file %s\n", kPlacementFile);
  return state;
}

int readPlacement(ChartPlacement& entry, std::int32_t rin) {
  ChartState& state = openPlacements();
  std::int64_t offset = static_cast<std::int64_t>(rin) * kPlacementSize;
  if (offset < 0 || offset > INT32_MAX) {
    std::printf("Seek error on %s, rin # %d\n", kPlacementFile, static_cast<int>(rin));
    return 0;
  }
  // Past the end of the file nothing is read and the entry stays as it was.
  if (offset + kPlacementSize <= static_cast<std::int64_t>(state.placementBytes.size())) {
    PlacementBytes bytes;
    std::memcpy(bytes, state.placementBytes.data() + offset, sizeof bytes);
    entry = decode(bytes);
  }
  return 1;
}

int writePlacement(const ChartPlacement& entry, std::int32_t rin) {
  ChartState& state = openPlacements();
  std::int64_t position = static_cast<std::int64_t>(rin) * kPlacementSize;
  if (position < 0 || position > INT32_MAX) return 0;
  PlacementBytes bytes;
  encode(entry, bytes);
  if (!state.placementFile.writeAt(position, bytes, sizeof bytes)) platform::fatalWriteError(kPlacementFile);
  std::size_t offset = static_cast<std::size_t>(position);
  if (state.placementBytes.size() < offset + sizeof bytes) state.placementBytes.resize(offset + sizeof bytes, 0);
  std::memcpy(state.placementBytes.data() + offset, bytes, sizeof bytes);
  return 1;
}

void deletePlacementFile() {
  ChartState& state = chartState();
  bool written = state.placementFile.close();
  state.placementBytes.clear();
  state.placementBytes.shrink_to_fit();
  if (!written) platform::fatalWriteError(kPlacementFile);
  platform::removeFile(kPlacementFile);
}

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
