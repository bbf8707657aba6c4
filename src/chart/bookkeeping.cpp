#include "chart/bookkeeping.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "chart/chart_state.h"
#include "gedcom/index.h"
#include "platform/coding.h"
#include "platform/console.h"
#include "platform/fatal.h"
#include "platform/file.h"
#include "platform/run_files.h"

namespace chart {

namespace {

constexpr const char* kPlacementFile = "rin_file.$$$";
constexpr const char* kContinuationFile = "contfile.$$$";
constexpr std::int64_t kPlacementSize = 6;
constexpr std::int64_t kContinuationSize = 20;

using PlacementBytes = unsigned char[kPlacementSize];
using ContinuationBytes = unsigned char[kContinuationSize];

void encode(const ChartPlacement& entry, PlacementBytes& out) {
  platform::encodeLE32(out, entry.chart);
  out[4] = entry.positionIndex;
  out[5] = entry.placed;
}

ChartPlacement decode(const PlacementBytes& in) {
  return ChartPlacement{platform::decodeLE32(in), in[4], in[5]};
}

void encode(const ContinuationRecord& record, ContinuationBytes& out) {
  platform::encodeLE32(out, record.rin);
  platform::encodeLE32(out + 4, record.spouseRin);
  platform::encodeLE32(out + 8, record.chart);
  platform::encodeLE32(out + 12, record.queuingChart);
  platform::encodeLE16(out + 16, record.position);
  platform::encodeLE16(out + 18, record.generation);
}

ContinuationRecord decode(const ContinuationBytes& in) {
  return ContinuationRecord{platform::decodeLE32(in),      platform::decodeLE32(in + 4),
                            platform::decodeLE32(in + 8),  platform::decodeLE16(in + 16),
                            platform::decodeLE32(in + 12), platform::decodeLE16(in + 18)};
}

// Record offsets are file positions of 32 bits; anything beyond cannot be sought.
bool seekable(std::int64_t offset) { return offset >= 0 && offset <= INT32_MAX; }

// Writes [begin, end) of `bytes` to `file` at the same offsets.
bool writeRange(platform::File& file, const std::vector<unsigned char>& bytes, std::size_t begin, std::size_t end) {
  return end <= begin || file.writeAt(static_cast<std::int64_t>(begin), bytes.data() + begin, end - begin);
}

}  // namespace

// The placement file stays open between its creation and its deletion, and
// its bytes are mirrored in memory: reads come from the mirror, so a chart's
// dozens of placement reads cost no system call, and the entries written are
// written behind, all at once, when the file is deleted or the program ends.
void createPlacementFile() {
  ChartState& state = chartState();
  state.placementFile.close();
  state.dirtyBegin = state.dirtyEnd = 0;
  platform::removeOnFailure(kPlacementFile);
  state.placementFile = platform::File::open(kPlacementFile, "wb");
  if (!state.placementFile) platform::fatalBecause(errno, stdout, "Unable to add to tmp file %s\n", kPlacementFile);
  std::int64_t size = (static_cast<std::int64_t>(gedcom::rin_max()) + 1) * kPlacementSize;
  if (size < 0) size = 0;
  state.placementBytes.assign(static_cast<std::size_t>(size), 0);
  if (!writeRange(state.placementFile, state.placementBytes, 0, state.placementBytes.size())) {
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
  if (!seekable(offset)) {
    platform::printOut("Seek error on %s, rin # %d\n", kPlacementFile, static_cast<int>(rin));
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
  if (!seekable(position)) return 0;
  PlacementBytes bytes;
  encode(entry, bytes);
  std::size_t offset = static_cast<std::size_t>(position);
  std::size_t end = offset + sizeof bytes;
  // A write past the end would extend the file with zeros up to the entry.
  if (state.placementBytes.size() < end) state.placementBytes.resize(end, 0);
  std::memcpy(state.placementBytes.data() + offset, bytes, sizeof bytes);
  if (state.dirtyEnd <= state.dirtyBegin) {
    state.dirtyBegin = offset;
    state.dirtyEnd = end;
  } else {
    if (offset < state.dirtyBegin) state.dirtyBegin = offset;
    if (end > state.dirtyEnd) state.dirtyEnd = end;
  }
  return 1;
}

namespace {

void flushPlacements() {
  ChartState& state = chartState();
  if (!state.placementFile) return;
  if (!writeRange(state.placementFile, state.placementBytes, state.dirtyBegin, state.dirtyEnd)) {
    platform::fatalWriteError(kPlacementFile);
  }
  state.dirtyBegin = state.dirtyEnd = 0;
}

}  // namespace

void flushBookkeeping() {
  flushPlacements();
  ChartState& state = chartState();
  if (state.continuationFile && !state.continuationFile.flush()) {
    platform::fatalWriteError(kContinuationFile);
  }
}

void deletePlacementFile() {
  ChartState& state = chartState();
  flushPlacements();
  bool written = state.placementFile.close();
  state.placementBytes.clear();
  state.placementBytes.shrink_to_fit();
  if (!written) platform::fatalWriteError(kPlacementFile);
  platform::removeRunFile(kPlacementFile);
}

// The queue is kept like the placement file; its records go to the file as
// they are appended, through the file's buffer, so in blocks.
void createContinuationFile() {
  ChartState& state = chartState();
  state.continuationCount = 0;
  state.continuationFile.close();
  state.continuationBytes.clear();
  platform::removeOnFailure(kContinuationFile);
  state.continuationFile = platform::File::open(kContinuationFile, "wb");
  if (!state.continuationFile) {
    platform::fatalBecause(errno, stdout, "Unable to open tmp file %s\n", kContinuationFile);
  }
}

void appendContinuation(const ContinuationRecord& record) {
  ChartState& state = chartState();
  ++state.continuationCount;
  if (!state.continuationFile) platform::fatal(-1, stdout, "Unable to add to tmp file %s\n", kContinuationFile);
  ContinuationBytes bytes;
  encode(record, bytes);
  state.continuationBytes.insert(state.continuationBytes.end(), bytes, bytes + sizeof bytes);
  if (!state.continuationFile.write(bytes, sizeof bytes)) platform::fatalWriteError(kContinuationFile);
}

int readContinuation(ContinuationRecord& record, std::int32_t n) {
  ChartState& state = chartState();
  if (n > state.continuationCount - 1) return 0;
  if (!state.continuationFile) {
    platform::fatal(-1, stdout, "Unable read chart continuation file %s\n", kContinuationFile);
  }
  std::int64_t offset = static_cast<std::int64_t>(n) * kContinuationSize;
  if (!seekable(offset)) return 0;
  // What the file lacks of the record stays as it was.
  ContinuationBytes bytes;
  encode(record, bytes);
  auto size = static_cast<std::int64_t>(state.continuationBytes.size());
  if (offset < size) {
    std::int64_t take = size - offset < kContinuationSize ? size - offset : kContinuationSize;
    std::memcpy(bytes, state.continuationBytes.data() + offset, static_cast<std::size_t>(take));
  }
  record = decode(bytes);
  return 1;
}

void deleteContinuationFile() {
  ChartState& state = chartState();
  bool written = state.continuationFile.close();
  state.continuationBytes.clear();
  state.continuationBytes.shrink_to_fit();
  if (!written) platform::fatalWriteError(kContinuationFile);
  platform::removeRunFile(kContinuationFile);
}

}  // namespace chart
