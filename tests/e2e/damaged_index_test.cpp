// Index files damaged by something else and made newer than their GEDCOM
// file, so that their dates say they are current: the run proves them
// against the GEDCOM file, rebuilds them, and makes the pages of a clean run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "e2e/e2e_fixture.h"
#include "gedcom/hash.h"
#include "gedcom/index_format.h"

namespace {

using e2e::contains;
using e2e::expectSamePages;
using e2e::exampleTree;
using e2e::kIndexExtensions;
using e2e::indexFilesState;
using e2e::Prepared;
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


// The index files as bytes, by extension.
using IndexBytes = std::map<std::string, std::string>;

struct Damage {
  const char* name;
  std::function<void(IndexBytes&)> apply;
};

// A damage of the one file of `extension`.
std::function<void(IndexBytes&)> onFile(const std::string& extension, std::function<void(std::string&)> change) {
  return [extension, change](IndexBytes& files) { change(files.at(extension)); };
}

// Damage that a disk, a backup tool or a user may do, from the plain to the
// sly: layouts that pass every size check, chains that still look whole,
// names that hash alike.
std::vector<Damage> damages() {
  std::vector<Damage> list;
  auto add = [&list](const char* name, std::function<void(IndexBytes&)> apply) {
    list.push_back(Damage{name, std::move(apply)});
  };
  add("tag index cut within its bucket heads", onFile(".gdi", [](std::string& b) { b.resize(1000); }));
  add("tag index cut within its records", onFile(".gdi", [](std::string& b) { b.resize(kHeads + 40 * kTagRecord + 5); }));
  add("tag index cut to its bucket heads", onFile(".gdi", [](std::string& b) { b.resize(kHeads); }));
  add("rin file cut to ten records", onFile(".gdr", [](std::string& b) { b.resize(10 * kRinRecord); }));
  add("rin file cut within a record", onFile(".gdr", [](std::string& b) { b.resize(20 * kRinRecord + 7); }));
  add("rin file emptied", onFile(".gdr", [](std::string& b) { b.clear(); }));
  add("mrin file cut to five records", onFile(".gdm", [](std::string& b) { b.resize(5 * kRinRecord); }));
  add("tag index of random bytes", onFile(".gdi", [](std::string& b) { b = randomBytes(b.size(), 1); }));
  add("rin file of random bytes", onFile(".gdr", [](std::string& b) { b = randomBytes(b.size(), 2); }));
  add("mrin file of random bytes", onFile(".gdm", [](std::string& b) { b = randomBytes(b.size(), 3); }));
  add("rin and mrin files swapped", [](IndexBytes& files) { std::swap(files.at(".gdr"), files.at(".gdm")); });
  add("bucket heads zeroed", onFile(".gdi", [](std::string& b) { std::fill(b.begin(), b.begin() + kHeads, '\0'); }));
  add("tag records zeroed", onFile(".gdi", [](std::string& b) { std::fill(b.begin() + kHeads, b.end(), '\0'); }));
  // The bucket hash takes seven bits of a character: the chain still looks whole.
  add("the high bit of a name byte flipped",
      onFile(".gdi", [](std::string& b) { b[kHeads + 7 * kTagRecord] = static_cast<char>(b[kHeads + 7 * kTagRecord] ^ 0x80); }));
  add("two tag records swapped", onFile(".gdi", [](std::string& b) {
        std::string first = b.substr(kHeads + 3 * kTagRecord, kTagRecord);
        b.replace(kHeads + 3 * kTagRecord, kTagRecord, b, kHeads + 9 * kTagRecord, kTagRecord);
        b.replace(kHeads + 9 * kTagRecord, kTagRecord, first);
      }));
  add("tag record names of random bytes", onFile(".gdi", [](std::string& b) {
        std::string noise = randomBytes(b.size(), 4);
        for (std::size_t at = kHeads; at + kTagRecord <= b.size(); at += kTagRecord) {
          b.replace(at, gedcom::kRecordNameSize, noise, at, gedcom::kRecordNameSize);
        }
      }));
  add("every next link to its own record", onFile(".gdi", [](std::string& b) {
        eachTagRecord(b, [](gedcom::HashTagRecord& r, std::size_t at) { r.next = static_cast<std::int32_t>(at); });
      }));
  add("every bucket on one looping chain", onFile(".gdi", [](std::string& b) {
        for (std::int32_t bucket = 0; bucket < gedcom::kBucketCount; ++bucket) {
          gedcom::encodeBucketHead(bytesAt(b, 0), bucket, 1);
        }
        gedcom::storeNext(bytesAt(b, kHeads), gedcom::tagRecordPosition(1));
      }));
  add("next links beyond the file", onFile(".gdi", [](std::string& b) {
        eachTagRecord(b, [](gedcom::HashTagRecord& r, std::size_t) { r.next = 0x7FFFFFF0; });
      }));
  add("next links between records", onFile(".gdi", [](std::string& b) {
        eachTagRecord(b, [](gedcom::HashTagRecord& r, std::size_t) { r.next = gedcom::tagRecordPosition(1) + 7; });
      }));
  add("negative next links", onFile(".gdi", [](std::string& b) {
        eachTagRecord(b, [](gedcom::HashTagRecord& r, std::size_t) { r.next = -32; });
      }));
  add("tag record offsets beyond the GEDCOM file", onFile(".gdi", [](std::string& b) {
        eachTagRecord(b, [](gedcom::HashTagRecord& r, std::size_t) { r.offset = 5000000; });
      }));
  add("tag record numbers shifted", onFile(".gdi", [](std::string& b) {
        eachTagRecord(b, [](gedcom::HashTagRecord& r, std::size_t) {
          if (r.number > 0) ++r.number;
        });
      }));
  add("rin offsets beyond the GEDCOM file",
      onFile(".gdr", [](std::string& b) { eachRinRecord(b, [](gedcom::RinRecord& r) { r.offset = 5000000; }); }));
  add("negative rin offsets",
      onFile(".gdr", [](std::string& b) { eachRinRecord(b, [](gedcom::RinRecord& r) { r.offset = -100; }); }));
  add("mrin offsets inside other records",
      onFile(".gdm", [](std::string& b) { eachRinRecord(b, [](gedcom::RinRecord& r) { r.offset = 3000; }); }));
  add("zero bytes appended to the tag index", onFile(".gdi", [](std::string& b) { b.append(10 * kTagRecord, '\0'); }));
  add("random records appended to the rin file",
      onFile(".gdr", [](std::string& b) { b += randomBytes(5 * kRinRecord, 5); }));
  return list;
}

const char* const kMismatch = "Indexing tree.ged\nThe index files of tree.ged do not match it; rebuilding them.\n";

// The run rebuilt the index and made the pages of a clean run.
void expectRebuilt(const Prepared& p, const RunResult& result, const IndexBytes& intact) {
  EXPECT_FALSE(contains(result.err, "Sanitizer")) << result.err;
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(contains(result.out, kMismatch)) << result.out;
  expectSamePages(p.clean.dir.path(), p.w.dir.path());
  for (const auto& [extension, bytes] : intact) EXPECT_TRUE(readFile(p.index(extension)) == bytes) << extension;
  EXPECT_TRUE(e2e::namesEndingIn(p.w.dir.path(), ".$$$").empty());
}

IndexBytes indexBytesOf(const Prepared& p) {
  IndexBytes files;
  for (const auto& extension : kIndexExtensions) files[extension] = readFile(p.index(extension));
  return files;
}

// Newer than the GEDCOM file, so that their dates say they are current.
void makeLookCurrent(const Prepared& p) {
  for (const auto& extension : kIndexExtensions) {
    setModifiedNs(p.index(extension), modifiedNs(p.w.file("tree.ged")) + 10000000000);
  }
}

TEST(DamagedIndex, FilesThatLookCurrentAreProvenAndRebuilt) {
  // 1,534 records: many buckets hold chains of two or more.
  Prepared p(e2e::pedigreeGedcom(10, 0));
  p.build();
  const IndexBytes intact = indexBytesOf(p);
  for (const Damage& d : damages()) {
    SCOPED_TRACE(d.name);
    p.removePages();
    IndexBytes damaged = intact;
    d.apply(damaged);
    for (const auto& [extension, bytes] : damaged) writeFile(p.index(extension), bytes);
    makeLookCurrent(p);
    expectRebuilt(p, p.w.run({"tree.ged"}), intact);
  }
  // Proven whole, the index is used as it is.
  p.removePages();
  makeLookCurrent(p);
  std::string before = indexFilesState(p);
  RunResult result = p.w.run({"tree.ged"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_FALSE(contains(result.out, "do not match")) << result.out;
  EXPECT_TRUE(indexFilesState(p) == before);
  expectSamePages(p.clean.dir.path(), p.w.dir.path());
}

TEST(DamagedIndex, IndexOfAnotherFileOfTheSameName) {
  // Index files are named after the base name alone: here tree.gdi and its
  // partners belong to another tree.ged, made after this one, so they look
  // current.
  Prepared p(e2e::pedigreeGedcom(6, 0));
  p.build();
  const IndexBytes own = indexBytesOf(p);
  p.removePages();
  e2e::Workdir elsewhere;
  writeFile(elsewhere.file("tree.ged"), exampleTree());
  RunResult other = p.w.run({elsewhere.file("tree.ged")});
  ASSERT_EQ(other.status, 0) << other.err;
  p.removePages();
  setModifiedNs(p.w.file("tree.ged"), modifiedNs(p.index(".gdi")) - 1000000000);
  expectRebuilt(p, p.w.run({"tree.ged"}), own);
}

TEST(DamagedIndex, AnOlderGedcomFileRestoredUnderNewerIndexFiles) {
  // The index of an edited version, then the file put back from a backup
  // with its older date: by the dates the index is current.
  const std::string older = e2e::pedigreeGedcom(8, 0);
  std::string edited = older;
  edited.insert(edited.find("0 @P2@ INDI"), "0 @N1@ INDI\n1 NAME Newly /Added/\n1 SEX M\n");
  Prepared p(older);
  p.build();
  const IndexBytes own = indexBytesOf(p);
  std::int64_t olderTime = modifiedNs(p.w.file("tree.ged"));
  p.removePages();
  writeFile(p.w.file("tree.ged"), edited);
  setModifiedNs(p.w.file("tree.ged"), olderTime + 2000000000);
  p.build();
  p.removePages();
  writeFile(p.w.file("tree.ged"), older);
  setModifiedNs(p.w.file("tree.ged"), olderTime);
  expectRebuilt(p, p.w.run({"tree.ged"}), own);
}

TEST(DamagedIndex, CountsBeyondWhatTheGedcomFileHolds) {
  // A rin file extended (sparsely) to 100 million entries for a file of 58
  // individuals: the proof stops at the first entry too many.
  Prepared p(exampleTree());
  p.build();
  const IndexBytes intact = indexBytesOf(p);
  p.removePages();
  ASSERT_EQ(::truncate(p.index(".gdr").c_str(), 24LL * 100000000), 0);
  makeLookCurrent(p);
  expectRebuilt(p, p.w.run({"tree.ged"}), intact);
}

}  // namespace
