// Index files damaged by something else: the three index files of a fixed
// GEDCOM file are built once, then each input edits them (bytes, 32-bit
// fields, truncation, growth, removal). The loader and every record run on
// them as they are (as on files changed after their proof), then the chart
// cascade as a later run of the program would: it proves the files, rebuilds
// them, and must then hold the index the fixed tree has.
//
// Input: a list of edits of 6 bytes and more each:
//   byte 0      file (value % 3: tag index, rin, mrin) and kind (value / 3 % 6)
//   bytes 1..4  position, little-endian, taken modulo the file size + 1
//   then        kind 0: a count byte and that many bytes to write
//               kind 1: a 32-bit value to write
//               kind 2: nothing; the file is cut at the position
//               kind 3: a count byte; that many zero bytes are appended
//               kind 4: nothing; the file is removed
//               kind 5: a 16-bit count and a 32-bit value, written that many
//                       times one after the other (damage on a large scale)
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "chart/cascade.h"
#include "chart/name_index.h"
#include "chart/settings.h"
#include "gedcom/hash.h"
#include "gedcom/index.h"
#include "gedcom/records.h"
#include "harness.h"
#include "platform/run_files.h"

namespace {

constexpr const char* kGedcomName = "tree.ged";
constexpr const char* kIndexNames[3] = {"tree.gdi", "tree.gdr", "tree.gdm"};
constexpr std::int16_t kGenerationLimit = 21;

std::vector<std::string> kept = {"ped_hdr.txt", "ped_tail.txt", "ndx_hdr.txt", "ndx_tail.txt", kGedcomName};
std::vector<std::uint8_t> pristine[3];

std::vector<std::uint8_t> readBytes(const char* name) {
  std::ifstream in(name, std::ios::binary);
  fuzzing::check(static_cast<bool>(in), "cannot read a built index file");
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The example tree and records whose tags share buckets with some of its
// people, so that chains of several records exist to be damaged.
std::string treeText() {
  std::ifstream in(std::string(PEDCASCADE_SOURCE_DIR) + "/examples/family.ged", std::ios::binary);
  std::string text(std::istreambuf_iterator<char>(in), {});
  std::size_t trailer = text.rfind("0 TRLR");
  fuzzing::check(trailer != std::string::npos, "the example tree has no trailer");
  std::string extra;
  for (const char* tag : {"I1", "I2", "I3", "F1", "F2"}) {
    std::int32_t bucket = gedcom::tagBucket(tag);
    int found = 0;
    for (int n = 0; found < 6 && n < 2000000; ++n) {
      std::string candidate = "N" + std::to_string(n);
      if (gedcom::tagBucket(candidate.c_str()) != bucket) continue;
      extra += "0 @" + candidate + "@ " +
               (found % 2 ? "INDI\n1 NAME Chained /Person/\n1 FAMC @F1@\n" : "FAM\n1 CHIL @I1@\n");
      ++found;
    }
  }
  return text.substr(0, trailer) + extra + text.substr(trailer);
}

struct Edits {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  bool more() const { return at < size; }
  std::uint8_t byte() { return at < size ? data[at++] : 0; }
  std::uint32_t word() {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(byte()) << (8 * i);
    return value;
  }
};

// Writes `value` little-endian at `position`, growing the file where needed.
void putWord(std::vector<std::uint8_t>& bytes, std::size_t position, std::uint32_t value) {
  if (bytes.size() < position + 4) bytes.resize(position + 4, 0);
  for (std::size_t i = 0; i < 4; ++i) bytes[position + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Applies the edits to copies of the built files; `present` says which are still to be written.
void applyEdits(Edits& edits, std::vector<std::uint8_t> (&files)[3], bool (&present)[3]) {
  while (edits.more()) {
    std::uint8_t selector = edits.byte();
    int file = selector % 3;
    int kind = selector / 3 % 6;
    std::vector<std::uint8_t>& bytes = files[file];
    std::size_t position = edits.word() % (bytes.size() + 1);
    switch (kind) {
      case 0: {
        std::size_t count = edits.byte();
        for (std::size_t i = 0; i < count; ++i) {
          if (position + i < bytes.size()) {
            bytes[position + i] = edits.byte();
          } else {
            bytes.push_back(edits.byte());
          }
        }
        break;
      }
      case 1:
        putWord(bytes, position, edits.word());
        break;
      case 2:
        bytes.resize(position);
        break;
      case 3:
        bytes.resize(bytes.size() + edits.byte(), 0);
        break;
      case 4:
        present[file] = false;
        break;
      default: {
        std::size_t count = edits.byte();
        count |= static_cast<std::size_t>(edits.byte()) << 8;
        std::uint32_t value = edits.word();
        for (std::size_t i = 0; i < count; ++i) putWord(bytes, position + 4 * i, value);
        break;
      }
    }
  }
}

void loadAndDecode() {
  gedcom::allocateIndexTables();
  gedcom::openIndex(kGedcomName);
  gedcom::PersonRecord person;
  for (std::int32_t rin = 1; rin <= gedcom::rin_max(); ++rin) gedcom::readPerson(rin, person);
  gedcom::FamilyRecord family;
  for (std::int32_t mrin = 1; mrin <= gedcom::max_mrin(); ++mrin) gedcom::readFamily(mrin, family);
  gedcom::closeIndex(kGedcomName, false);
  gedcom::releaseIndexTables();
}

void chartEverything() {
  chart::settingsToSet().maxGenerations = kGenerationLimit;
  gedcom::allocateIndexTables();
  chart::makeChartsOfFile(kGedcomName, true, true);
  gedcom::releaseIndexTables();
  if (chart::writeNameIndexPage() == 0 && platform::commitPages()) fuzzing::checkWholeRun("tree");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::catchProgramExits();
  fuzzing::enterScratchDirectory("index");
  fuzzing::copyExampleFrames();
  std::string text = treeText();
  fuzzing::writeWholeFile(kGedcomName, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  fuzzing::resetModules();
  int status = fuzzing::runUntilExit([] {
    gedcom::allocateIndexTables();
    gedcom::buildIndex(kGedcomName);
  });
  fuzzing::check(status == -1, "the index of the fixed tree cannot be built");
  for (int k = 0; k < 3; ++k) pristine[k] = readBytes(kIndexNames[k]);
  fuzzing::resetModules();
  fuzzing::removeAllBut(kept);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> files[3] = {pristine[0], pristine[1], pristine[2]};
  bool present[3] = {true, true, true};
  Edits edits{data, size};
  applyEdits(edits, files, present);
  // Written after the GEDCOM file, so they pass for a current index.
  for (int k = 0; k < 3; ++k) {
    if (present[k]) fuzzing::writeWholeFile(kIndexNames[k], files[k].data(), files[k].size());
  }
  fuzzing::resetModules();
  fuzzing::runUntilExit(loadAndDecode);
  fuzzing::resetModules();
  int status = fuzzing::runUntilExit(chartEverything);
  fuzzing::check(status == -1, "a run over damaged index files ended early");
  for (int k = 0; k < 3; ++k) fuzzing::check(readBytes(kIndexNames[k]) == pristine[k], "the index was not rebuilt whole");
  fuzzing::resetModules();
  fuzzing::removeAllBut(kept);
  return 0;
}
