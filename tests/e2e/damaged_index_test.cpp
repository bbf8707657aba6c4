// Index files damaged by something else and made newer than their GEDCOM
// file, so that a run trusts them: the run must neither crash nor hang, nor
// finish pages drawn from a wrong index as if all were well.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "e2e/e2e_fixture.h"
#include "gedcom/hash.h"
#include "gedcom/index_format.h"

namespace {

using e2e::contains;
using e2e::endsWith;
using e2e::expectSamePages;
using e2e::exampleTree;
using e2e::kIndexExtensions;
using e2e::Prepared;
using testsupport::fileExists;
using testsupport::modifiedNs;
using testsupport::readFile;
using testsupport::RunResult;
using testsupport::setModifiedNs;
using testsupport::writeFile;

constexpr std::size_t kHeads = gedcom::kBucketAreaSize;
constexpr std::size_t kTagRecord = gedcom::kTagRecordSize;
constexpr std::size_t kRinRecord = gedcom::kRinRecordSize;

unsigned char* bytesAt(std::string& bytes, std::size_t at) {
  return reinterpret_cast<unsigned char*>(bytes.data()) + at;
}

// Changes every whole hashTagRecord of the tag index bytes `b` (given with its position).
using TagRecordChange = std::function<void(gedcom::HashTagRecord&, std::size_t)>;
void eachTagRecord(std::string& b, const TagRecordChange& change) {
  for (std::size_t at = kHeads; at + kTagRecord <= b.size(); at += kTagRecord) {
    gedcom::HashTagRecord record;
    gedcom::decodeTagRecord(bytesAt(b, at), record);
    change(record, at);
    gedcom::encodeTagRecord(record, bytesAt(b, at));
  }
}

// Changes every whole entry of the rin or mrin file bytes `b`.
void eachRinRecord(std::string& b, const std::function<void(gedcom::RinRecord&)>& change) {
  for (std::size_t at = 0; at + kRinRecord <= b.size(); at += kRinRecord) {
    gedcom::RinRecord record;
    gedcom::decodeRinRecord(bytesAt(b, at), record);
    change(record);
    gedcom::encodeRinRecord(record, bytesAt(b, at));
  }
}

std::string randomBytes(std::size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(count, '\0');
  for (auto& b : bytes) b = static_cast<char>(random() & 0xFF);
  return bytes;
}


// What a damaged index does. Damage that has a message of its own keeps it,
// with status 255: a tag index shorter than its bucket heads, and a chain
// record that cannot be read. Any other damage that a lookup meets shows as
// an index entry that does not lead to its record (a RIN's or MRIN's offset
// not at the header line of the record of that name, a cross-reference whose
// number names no entry of that name, a chain that leaves its bucket or goes
// round in a loop) and ends the run with "The index files ... do not match
// ..." and status 255 before the chart that met it is written. Damage that
// no lookup meets leaves the pages as they were.
enum class Outcome { kCorrectPages, kTagIndexShort, kUnreadableTagRecord, kMismatch };

struct Damage {
  const char* name;
  std::string extension;
  std::function<void(std::string&)> apply;
  Outcome outcome;
};

std::vector<Damage> damages() {
  std::vector<Damage> list;
  auto add = [&list](const char* name, const char* extension, std::function<void(std::string&)> apply, Outcome outcome) {
    list.push_back(Damage{name, extension, std::move(apply), outcome});
  };
  add("tag index cut within its bucket heads", ".gdi", [](std::string& b) { b.resize(1000); }, Outcome::kTagIndexShort);
  add("tag index cut within its records", ".gdi", [](std::string& b) { b.resize(kHeads + 40 * kTagRecord + 5); },
      Outcome::kUnreadableTagRecord);
  add("tag index cut to its bucket heads", ".gdi", [](std::string& b) { b.resize(kHeads); },
      Outcome::kUnreadableTagRecord);
  add("rin file cut to ten records", ".gdr", [](std::string& b) { b.resize(10 * kRinRecord); }, Outcome::kMismatch);
  add("rin file cut within a record", ".gdr", [](std::string& b) { b.resize(20 * kRinRecord + 7); }, Outcome::kMismatch);
  add("mrin file cut to five records", ".gdm", [](std::string& b) { b.resize(5 * kRinRecord); }, Outcome::kMismatch);
  add("tag index of random bytes", ".gdi", [](std::string& b) { b = randomBytes(b.size(), 1); },
      Outcome::kUnreadableTagRecord);
  add("rin file of random bytes", ".gdr", [](std::string& b) { b = randomBytes(b.size(), 2); }, Outcome::kMismatch);
  add("mrin file of random bytes", ".gdm", [](std::string& b) { b = randomBytes(b.size(), 3); }, Outcome::kMismatch);
  add("tag records zeroed", ".gdi",
      [](std::string& b) { std::fill(b.begin() + kHeads, b.end(), '\0'); }, Outcome::kMismatch);
  add("tag record names of random bytes", ".gdi",
      [](std::string& b) {
        std::string noise = randomBytes(b.size(), 4);
        for (std::size_t at = kHeads; at + kTagRecord <= b.size(); at += kTagRecord) {
          b.replace(at, gedcom::kRecordNameSize, noise, at, gedcom::kRecordNameSize);
        }
      },
      Outcome::kMismatch);
  add("every next link to its own record", ".gdi",
      [](std::string& b) {
        eachTagRecord(b, [](gedcom::HashTagRecord& r, std::size_t at) { r.next = static_cast<std::int32_t>(at); });
      },
      Outcome::kMismatch);
  add("every bucket on one looping chain", ".gdi",
      [](std::string& b) {
        for (std::int32_t bucket = 0; bucket < gedcom::kBucketCount; ++bucket) {
          gedcom::encodeBucketHead(bytesAt(b, 0), bucket, 1);
        }
        gedcom::storeNext(bytesAt(b, kHeads), gedcom::tagRecordPosition(1));
      },
      Outcome::kMismatch);
  add("next links beyond the file", ".gdi",
      [](std::string& b) {
        eachTagRecord(b, [](gedcom::HashTagRecord& r, std::size_t) { r.next = 0x7FFFFFF0; });
      },
      Outcome::kUnreadableTagRecord);
  add("next links between records", ".gdi",
      [](std::string& b) {
        eachTagRecord(b, [](gedcom::HashTagRecord& r, std::size_t) { r.next = gedcom::tagRecordPosition(1) + 7; });
      },
      // The bytes read there give a next link beyond the file.
      Outcome::kUnreadableTagRecord);
  add("negative next links", ".gdi",
      [](std::string& b) {
        eachTagRecord(b, [](gedcom::HashTagRecord& r, std::size_t) { r.next = -32; });
      },
      Outcome::kUnreadableTagRecord);
  add("tag record offsets beyond the GEDCOM file", ".gdi",
      [](std::string& b) {
        eachTagRecord(b, [](gedcom::HashTagRecord& r, std::size_t) { r.offset = 5000000; });
      },
      Outcome::kCorrectPages);  // lookups give numbers; the offsets are not used
  add("tag record numbers shifted", ".gdi",
      [](std::string& b) {
        eachTagRecord(b, [](gedcom::HashTagRecord& r, std::size_t) {
          if (r.number > 0) ++r.number;
        });
      },
      Outcome::kMismatch);
  add("rin offsets beyond the GEDCOM file", ".gdr",
      [](std::string& b) {
        eachRinRecord(b, [](gedcom::RinRecord& r) { r.offset = 5000000; });
      },
      Outcome::kMismatch);
  add("negative rin offsets", ".gdr",
      [](std::string& b) {
        eachRinRecord(b, [](gedcom::RinRecord& r) { r.offset = -100; });
      },
      Outcome::kMismatch);
  add("mrin offsets inside other records", ".gdm",
      [](std::string& b) {
        eachRinRecord(b, [](gedcom::RinRecord& r) { r.offset = 3000; });
      },
      Outcome::kMismatch);
  add("zero bytes appended to the tag index", ".gdi", [](std::string& b) { b.append(10 * kTagRecord, '\0'); },
      Outcome::kCorrectPages);
  add("random records appended to the rin file", ".gdr", [](std::string& b) { b += randomBytes(5 * kRinRecord, 5); },
      Outcome::kCorrectPages);
  return list;
}

TEST(DamagedIndex, FilesThatLookCurrent) {
  // 1,534 records: many buckets hold chains of two or more.
  Prepared p(e2e::pedigreeGedcom(10, 0));
  p.build();
  std::string intact[3];
  for (int k = 0; k < 3; ++k) intact[k] = readFile(p.index(kIndexExtensions[k]));
  const std::string mismatch = "The index files tree.gdi, tree.gdr and tree.gdm do not match tree.ged. "
                               "Delete them to have them rebuilt. Aborting\n";
  for (const Damage& d : damages()) {
    SCOPED_TRACE(d.name);
    p.removePages();
    for (int k = 0; k < 3; ++k) {
      std::string bytes = intact[k];
      if (kIndexExtensions[k] == d.extension) d.apply(bytes);
      writeFile(p.index(kIndexExtensions[k]), bytes);
      // Newer than the GEDCOM file, so the run trusts them.
      setModifiedNs(p.index(kIndexExtensions[k]), modifiedNs(p.w.file("tree.ged")) + 10000000000);
    }
    RunResult result = p.w.run({"tree.ged"});
    EXPECT_FALSE(contains(result.err, "Sanitizer")) << result.err;
    switch (d.outcome) {
      case Outcome::kCorrectPages:
        EXPECT_EQ(result.status, 0) << result.err;
        expectSamePages(p.clean.dir.path(), p.w.dir.path());
        break;
      case Outcome::kTagIndexShort:
        EXPECT_EQ(result.status, 255);
        EXPECT_TRUE(endsWith(result.out, "Indexing tree.ged\nError reading index file tree.gdi\n")) << result.out;
        EXPECT_TRUE(e2e::pagesOf(p.w.dir.path()).empty());
        break;
      case Outcome::kUnreadableTagRecord:
        EXPECT_EQ(result.status, 255);
        EXPECT_TRUE(endsWith(result.out, "Unable to read hashTagRecord record from tree.gdi\n")) << result.out;
        EXPECT_FALSE(fileExists(p.w.file("ped_ndx.html")));
        break;
      case Outcome::kMismatch:
        EXPECT_EQ(result.status, 255);
        EXPECT_TRUE(endsWith(result.err, mismatch)) << result.err;
        EXPECT_FALSE(fileExists(p.w.file("ped_ndx.html")));
        break;
    }
  }
  // Deleting the damaged files is all it takes.
  for (const auto& extension : kIndexExtensions) std::remove(p.index(extension).c_str());
  p.expectRecovery();
}

TEST(DamagedIndex, EmptiedRinFileLeavesTheStartPersonBeyondTheLastRin) {
  // Nothing tells an emptied rin file from a file without individuals, so the
  // run ends as for a start RIN above the last one, before the start page.
  Prepared p(exampleTree());
  p.build();
  p.removePages();
  writeFile(p.index(".gdr"), "");
  for (const auto& extension : kIndexExtensions) {
    setModifiedNs(p.index(extension), modifiedNs(p.w.file("tree.ged")) + 10000000000);
  }
  RunResult result = p.w.run({"tree.ged"});
  EXPECT_EQ(result.status, 255);
  EXPECT_EQ(result.err, "No individual 1 in tree.ged. Aborting\n");
  EXPECT_TRUE(endsWith(result.out, "Indexing tree.ged\n")) << result.out;
  EXPECT_TRUE(e2e::pagesOf(p.w.dir.path()).empty());
}

TEST(DamagedIndex, IndexOfAnotherFileOfTheSameName) {
  // Index files are named after the base name alone: here tree.gdi and its
  // partners belong to another tree.ged, made after this one, so they look
  // current. Its records lie elsewhere, and the first lookup shows it.
  Prepared p(e2e::pedigreeGedcom(6, 0));
  e2e::Workdir elsewhere;
  writeFile(elsewhere.file("tree.ged"), exampleTree());
  RunResult other = p.w.run({elsewhere.file("tree.ged")});
  ASSERT_EQ(other.status, 0) << other.err;
  p.removePages();
  setModifiedNs(p.w.file("tree.ged"), modifiedNs(p.index(".gdi")) - 1000000000);
  RunResult result = p.w.run({"tree.ged"});
  EXPECT_EQ(result.status, 255);
  EXPECT_TRUE(endsWith(result.err, "The index files tree.gdi, tree.gdr and tree.gdm do not match tree.ged. "
                                   "Delete them to have them rebuilt. Aborting\n"))
      << result.err;
  EXPECT_FALSE(fileExists(p.w.file("ped_ndx.html")));
  for (const auto& extension : kIndexExtensions) std::remove(p.index(extension).c_str());
  p.expectRecovery();
}

TEST(DamagedIndex, CountsBeyondWhatTheGedcomFileHolds) {
  // A rin file extended (sparsely) to 100 million entries for a file of 58
  // individuals: the run would create and mirror a placement entry for each.
  Prepared p(exampleTree());
  p.build();
  p.removePages();
  ASSERT_EQ(::truncate(p.index(".gdr").c_str(), 24LL * 100000000), 0);
  for (const auto& extension : kIndexExtensions) {
    setModifiedNs(p.index(extension), modifiedNs(p.w.file("tree.ged")) + 10000000000);
  }
  RunResult result = p.w.run({"tree.ged"});
  EXPECT_EQ(result.status, 255);
  EXPECT_EQ(result.err, "The index files tree.gdi, tree.gdr and tree.gdm do not match tree.ged. "
                        "Delete them to have them rebuilt. Aborting\n");
  EXPECT_FALSE(fileExists(p.w.file("rin_file.$$$")));
  EXPECT_TRUE(e2e::pagesOf(p.w.dir.path()).empty());
  std::remove(p.index(".gdr").c_str());
  p.expectRecovery();
}

}  // namespace
