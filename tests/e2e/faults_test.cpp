// Failing files and interrupted runs, through the real binary: writes that
// fail (file-size limit, full disk, read-only directory), unreadable input,
// index files damaged by something else, edits the index does not know of,
// a run killed while indexing, and runs side by side.
//
// A failure ends the run with status 255 and a message that names the file;
// it never leaves index files that a later run would take as current, so
// the next run without the fault makes the pages of a clean run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_fixture.h"

namespace {

namespace fs = std::filesystem;
using e2e::contains;
using e2e::endsWith;
using e2e::exampleTree;
using e2e::indexFilesState;
using e2e::kIndexExtensions;
using e2e::newestIndexTime;
using e2e::Prepared;
using e2e::expectSamePages;
using e2e::namesEndingIn;
using e2e::PermissionBoundUser;
using e2e::SmallFileSystem;
using e2e::Workdir;
using testsupport::fileExists;
using testsupport::listDir;
using testsupport::modifiedNs;
using testsupport::readFile;
using testsupport::RunOptions;
using testsupport::RunResult;
using testsupport::setModifiedNs;
using testsupport::sourcePath;
using testsupport::TempDir;
using testsupport::writeFile;

// ---------------------------------------------------------------- writes fail

TEST(Faults, FileSizeLimitWhileTheIndexIsBuilt) {
  struct Case {
    const char* name;
    std::string gedcom;
    long limit;
    std::string stdoutLine;  // the builder's own message
  } cases[] = {
      // The tag index file is written last, whole, and passes the limit.
      {"tag index", exampleTree(), 65536, "Unable to write to index file tree.gdi\n"},
      // The rin file grows during the pass and passes the limit first.
      {"rin file", e2e::pedigreeGedcom(13, 0), 100000, "Unable to write to rin file tree.gdr\n"},
  };
  for (const Case& c : cases) {
    for (bool staleIndex : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (staleIndex ? ", over an older index" : ""));
      Prepared p(c.gedcom);
      if (staleIndex) {
        // A complete index of an older version of the file.
        writeFile(p.w.file("tree.ged"), "0 @Z1@ INDI\n1 NAME Old /Version/\n" + c.gedcom);
        p.build();
        p.removePages();
        writeFile(p.w.file("tree.ged"), c.gedcom);
        setModifiedNs(p.w.file("tree.ged"), newestIndexTime(p) + 1000);
      }
      RunOptions o = p.w.options();
      o.fileSizeLimit = c.limit;
      RunResult result = p.w.run({"tree.ged"}, o);
      EXPECT_EQ(result.status, 255);
      EXPECT_TRUE(endsWith(result.out, c.stdoutLine + "Reason: File too large\n")) << result.out;
      EXPECT_EQ(result.err, "");
      EXPECT_TRUE(e2e::pagesOf(p.w.dir.path()).empty());
      EXPECT_TRUE(namesEndingIn(p.w.dir.path(), ".$$$").empty());
      for (const auto& extension : kIndexExtensions) {
        EXPECT_EQ(fileExists(p.index(extension)), staleIndex) << extension;
      }
      p.expectNoCurrentIndex();
      p.expectRecovery();
    }
  }
}

TEST(Faults, FileSizeLimitWhilePagesAndTemporaryFilesAreWritten) {
  std::string bigIndexHeader;
  for (int i = 0; i < 500; ++i) bigIndexHeader += "<!-- a long index header, line " + std::to_string(i) + " -->\n";
  struct Case {
    const char* name;
    std::string gedcom;
    long limit;
    std::string failedFile;
    std::string indexHeader;  // replaces ndx_hdr.txt when not empty
  } cases[] = {
      {"chart page", exampleTree(), 4096, "ped_001.html", ""},
      {"index page", exampleTree(), 20000, "ped_ndx.html", bigIndexHeader},
      {"name index temporary file", e2e::pedigreeGedcom(12, 0), 100000, "index.$$$", ""},
      {"placement temporary file", e2e::pedigreeGedcom(3, 30000), 60000, "rin_file.$$$", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Prepared p(c.gedcom);
    if (!c.indexHeader.empty()) {
      writeFile(p.clean.file("ndx_hdr.txt"), c.indexHeader);
      writeFile(p.w.file("ndx_hdr.txt"), c.indexHeader);
      ASSERT_EQ(p.clean.run({"tree.ged"}).status, 0);
    }
    p.build();  // the index files are current before the limit comes
    p.removePages();
    std::string indexBefore = indexFilesState(p);
    RunOptions o = p.w.options();
    o.fileSizeLimit = c.limit;
    RunResult result = p.w.run({"tree.ged"}, o);
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(result.err, "Unable to write " + c.failedFile + ". Aborting\nReason: File too large\n");
    EXPECT_FALSE(fileExists(p.w.file("ped_ndx.html")) && c.failedFile != "ped_ndx.html");
    EXPECT_TRUE(listDir(p.w.tmp.path()).empty()) << "the sort left files in TMP";
    // The index was complete and stays in use: the next run does not rebuild it.
    EXPECT_TRUE(indexFilesState(p) == indexBefore) << "the index files changed";
    p.expectRecovery();
    EXPECT_TRUE(indexFilesState(p) == indexBefore) << "the index files changed";
  }
}

std::int64_t usedBytes(const std::string& path) {
  struct statvfs fs;
  if (statvfs(path.c_str(), &fs) != 0) return -1;
  return static_cast<std::int64_t>(fs.f_blocks - fs.f_bfree) * static_cast<std::int64_t>(fs.f_frsize);
}

// The name of the file in the last message of `output`, "Unable to write
// NAME. Aborting" or the index builder's "Unable to write to index file
// NAME" or "... rin file NAME", followed by "Reason: No space left on
// device"; empty when the message is another.
std::string fileWithoutSpace(const std::string& output) {
  const std::string reason = "\nReason: No space left on device\n";
  if (!endsWith(output, reason)) return "";
  std::string message = output.substr(0, output.size() - reason.size());
  message = message.substr(message.rfind('\n') + 1);
  for (std::string head : {"Unable to write to index file ", "Unable to write to rin file ", "Unable to write "}) {
    if (message.rfind(head, 0) != 0) continue;
    std::string name = message.substr(head.size());
    if (endsWith(name, ". Aborting")) name.resize(name.size() - 10);
    return name;
  }
  return "";
}

TEST(Faults, FullDiskInTheCurrentDirectory) {
  SmallFileSystem disk(48 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
  Workdir clean;
  clean.copyIn(sourcePath("examples/family.ged"), "tree.ged");
  ASSERT_EQ(clean.run({"tree.ged"}).status, 0);

  testsupport::copyExampleFrames(disk.path());
  writeFile(disk.file("tree.ged"), exampleTree());
  RunOptions o = clean.options();
  o.cwd = disk.path();
  // Room for the GEDCOM file and the frames, not for the index.
  RunResult indexing = testsupport::runPedcascade({"tree.ged"}, o);
  EXPECT_EQ(indexing.status, 255);
  std::string full = fileWithoutSpace(indexing.out);
  EXPECT_TRUE(full == "tree.gdi" || full == "tree.gdr" || full == "tree.gdm") << indexing.err;
  for (const auto& extension : kIndexExtensions) EXPECT_FALSE(fileExists(disk.file("tree" + extension)));
  EXPECT_TRUE(namesEndingIn(disk.path(), ".$$$").empty());

  // Room for the index, and for little of the pages.
  ASSERT_TRUE(disk.resize(4 * 1024 * 1024));
  ASSERT_EQ(testsupport::runPedcascade({"tree.ged"}, o).status, 0);
  for (const auto& [name, page] : e2e::pagesOf(disk.path())) std::remove(disk.file(name).c_str());
  std::string indexBefore;
  for (const auto& extension : kIndexExtensions) indexBefore += readFile(disk.file("tree" + extension));
  ASSERT_TRUE(disk.resize(usedBytes(disk.path()) + 12 * 1024));
  RunResult charting = testsupport::runPedcascade({"tree.ged"}, o);
  EXPECT_EQ(charting.status, 255);
  EXPECT_FALSE(fileWithoutSpace(charting.err).empty()) << charting.err;
  EXPECT_FALSE(fileExists(disk.file("ped_ndx.html")));
  std::string indexAfter;
  for (const auto& extension : kIndexExtensions) indexAfter += readFile(disk.file("tree" + extension));
  EXPECT_TRUE(indexAfter == indexBefore);

  ASSERT_TRUE(disk.resize(4 * 1024 * 1024));
  EXPECT_EQ(testsupport::runPedcascade({"tree.ged"}, o).status, 0);
  expectSamePages(clean.dir.path(), disk.path());
  EXPECT_TRUE(namesEndingIn(disk.path(), ".$$$").empty());
}

TEST(Faults, FullDiskUnderTheSortsTemporaryFiles) {
  SmallFileSystem tmp(256 * 1024);
  if (!tmp.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
  // About 460 KB of index lines: the sort's first run does not fit.
  Prepared p(e2e::pedigreeGedcom(12, 0));
  RunOptions o = p.w.options();
  o.env = {"TMP=" + tmp.path()};
  RunResult result = p.w.run({"tree.ged"}, o);
  EXPECT_EQ(result.status, 255);
  std::string full = fileWithoutSpace(result.err);
  EXPECT_EQ(full.rfind(tmp.path() + "/fsort", 0), 0u) << result.err;
  EXPECT_TRUE(endsWith(full, ".TMP")) << result.err;
  EXPECT_TRUE(listDir(tmp.path()).empty()) << "the sort left files behind";
  EXPECT_FALSE(fileExists(p.w.file("ped_ndx.html")));
  ASSERT_TRUE(tmp.resize(16 * 1024 * 1024));
  RunResult again = p.w.run({"tree.ged"}, o);
  EXPECT_EQ(again.status, 0) << again.err;
  expectSamePages(p.clean.dir.path(), p.w.dir.path());
  EXPECT_TRUE(listDir(tmp.path()).empty());
}

TEST(Faults, ReadOnlyCurrentDirectory) {
  PermissionBoundUser user;
  if (!user.available()) GTEST_SKIP() << user.reason();
  for (bool indexBuilt : {false, true}) {
    SCOPED_TRACE(indexBuilt ? "index built before" : "no index yet");
    Prepared p(exampleTree());
    if (indexBuilt) {
      p.build();
      p.removePages();
    }
    std::vector<std::string> before = listDir(p.w.dir.path());
    ASSERT_EQ(::chmod(p.w.dir.path().c_str(), 0555), 0);
    ::chmod(p.w.tmp.path().c_str(), 0777);
    RunResult result = user.run({"tree.ged"}, p.w.options());
    EXPECT_EQ(result.status, 255);
    if (indexBuilt) {
      EXPECT_EQ(result.err, "Unable to open output file ped_001.html. Aborting\nReason: Permission denied\n");
    } else {
      EXPECT_TRUE(endsWith(result.out, "Indexing tree.ged\nUnable to open tree.gdi for writting\n"
                                       "Reason: Permission denied\n"))
          << result.out;
      EXPECT_EQ(result.err, "");
    }
    EXPECT_EQ(listDir(p.w.dir.path()), before);
    ASSERT_EQ(::chmod(p.w.dir.path().c_str(), 0700), 0);
    p.expectRecovery();
  }
}

TEST(Faults, UnreadableGedcomFile) {
  PermissionBoundUser user;
  if (!user.available()) GTEST_SKIP() << user.reason();
  for (bool indexBuilt : {false, true}) {
    SCOPED_TRACE(indexBuilt ? "index built before" : "no index yet");
    Prepared p(exampleTree());
    if (indexBuilt) {
      p.build();
      p.removePages();
    }
    ASSERT_EQ(::chmod(p.w.file("tree.ged").c_str(), 0), 0);
    e2e::openToAll(p.w.dir.path(), true);
    RunResult result = user.run({"tree.ged"}, p.w.options());
    EXPECT_EQ(result.status, 255);
    // Before the index: the builder cannot open it; after: the loader cannot.
    std::string message = indexBuilt ? "Unable to open tree.ged to read\n" : "Unable to open tree.ged\n";
    EXPECT_TRUE(endsWith(result.out, "Indexing tree.ged\n" + message + "Reason: Permission denied\n")) << result.out;
    EXPECT_TRUE(e2e::pagesOf(p.w.dir.path()).empty());
    EXPECT_EQ(fileExists(p.index(".gdi")), indexBuilt);
    ASSERT_EQ(::chmod(p.w.file("tree.ged").c_str(), 0644), 0);
    p.expectRecovery();
  }
}

TEST(Faults, GedcomFileThatCannotBeRead) {
  Workdir w;
  ASSERT_EQ(::mkdir(w.file("folder.ged").c_str(), 0755), 0);
  RunResult folder = w.run({"folder.ged"});
  EXPECT_EQ(folder.status, 255);
  EXPECT_TRUE(endsWith(folder.out, "Indexing folder.ged\n")) << folder.out;
  EXPECT_EQ(folder.err, "Unable to read folder.ged. Aborting\nReason: Is a directory\n");
  RunResult missing = w.run({"missing.ged"});
  EXPECT_EQ(missing.status, 255);
  EXPECT_TRUE(endsWith(missing.out, "Indexing missing.ged\nUnable to open missing.ged\n"
                                    "Reason: No such file or directory\n"))
      << missing.out;
  std::vector<std::string> expected = {"folder.ged", "ndx_hdr.txt", "ndx_tail.txt", "ped_hdr.txt", "ped_tail.txt"};
  EXPECT_EQ(listDir(w.dir.path()), expected);
}

// ------------------------------------------------- edits and interruptions

TEST(Faults, GedcomFileEditedInTheSameSecondAsItsIndex) {
  Prepared p(exampleTree());
  p.build();
  p.removePages();
  const std::string oldTagIndex = readFile(p.index(".gdi"));
  // Insert a person before the first: every RIN and offset moves.
  std::string edited = exampleTree();
  edited.insert(edited.find("0 @I1@ INDI"), "0 @I0@ INDI\n1 NAME Newly /Added/\n1 SEX M\n");
  writeFile(p.w.file("tree.ged"), edited);
  std::int64_t second = modifiedNs(p.index(".gdi")) / 1000000000 * 1000000000;
  for (const auto& extension : kIndexExtensions) setModifiedNs(p.index(extension), second + 500000000);
  setModifiedNs(p.w.file("tree.ged"), second + 500000001);
  if (modifiedNs(p.w.file("tree.ged")) != second + 500000001) {
    GTEST_SKIP() << "this file system does not keep nanoseconds";
  }
  Workdir clean;
  writeFile(clean.file("tree.ged"), edited);
  ASSERT_EQ(clean.run({"tree.ged"}).status, 0);
  RunResult result = p.w.run({"tree.ged"});
  EXPECT_EQ(result.status, 0) << result.err;
  expectSamePages(clean.dir.path(), p.w.dir.path());
  EXPECT_EQ(readFile(p.index(".gdi")).size(), oldTagIndex.size() + 32) << "not rebuilt";
  EXPECT_TRUE(contains(readFile(p.w.file("ped_001.html")), "Newly Added"));
}

// Names in `dir` that are not in `before`.
std::vector<std::string> newNames(const std::string& dir, const std::vector<std::string>& before) {
  std::vector<std::string> added;
  for (const auto& name : listDir(dir)) {
    if (std::find(before.begin(), before.end(), name) == before.end()) added.push_back(name);
  }
  return added;
}

void sleepMicroseconds(int us) { std::this_thread::sleep_for(std::chrono::microseconds(us)); }

TEST(Faults, RunKilledWhileIndexing) {
  Workdir clean;
  std::string reason;
  if (!e2e::generateTree(clean.file("tree.ged"), 16, 0, reason)) GTEST_SKIP() << reason;
  ASSERT_EQ(clean.run({"tree.ged"}).status, 0);
  const std::string tree = readFile(clean.file("tree.ged"));
  std::string cleanIndex;
  for (const auto& extension : kIndexExtensions) cleanIndex += readFile(clean.file("tree" + extension)) + "|";

  struct Case {
    const char* name;
    bool staleIndex;  // a complete index of an older version lies there
    int delayUs;      // after the first file of the run appears
  } cases[] = {{"at the first file written", false, 0}, {"later in the pass, over an older index", true, 60000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workdir w;
    if (c.staleIndex) {
      writeFile(w.file("tree.ged"), "0 @I0@ INDI\n1 NAME Old /Version/\n" + tree);
      ASSERT_EQ(w.run({"tree.ged"}).status, 0);
      for (const auto& [name, page] : e2e::pagesOf(w.dir.path())) std::remove(w.file(name).c_str());
    }
    writeFile(w.file("tree.ged"), tree);
    if (c.staleIndex) {
      std::int64_t newest = 0;
      for (const auto& extension : kIndexExtensions) newest = std::max(newest, modifiedNs(w.file("tree" + extension)));
      setModifiedNs(w.file("tree.ged"), newest + 1000);
    }
    std::vector<std::string> before = listDir(w.dir.path());
    auto child = testsupport::startPedcascade({"tree.ged"}, w.options());
    // Before the index is built the run writes nothing in its directory.
    while (child->running() && newNames(w.dir.path(), before).empty()) sleepMicroseconds(100);
    if (c.delayUs > 0) sleepMicroseconds(c.delayUs);
    child->signal(SIGKILL);
    EXPECT_EQ(child->wait().status, 128 + SIGKILL);
    // What looks like a current index is the complete one (the kill came
    // after the build); anything else must look out of date.
    std::int64_t gedcomTime = modifiedNs(w.file("tree.ged"));
    bool allCurrent = true;
    std::string index;
    for (const auto& extension : kIndexExtensions) {
      std::int64_t time = modifiedNs(w.file("tree" + extension));
      if (time < gedcomTime) allCurrent = false;
      if (time >= 0) index += readFile(w.file("tree" + extension)) + "|";
    }
    EXPECT_TRUE(!allCurrent || index == cleanIndex) << "a current-looking index that is not complete";
    RunResult again = w.run({"tree.ged"});
    EXPECT_EQ(again.status, 0) << again.err;
    expectSamePages(clean.dir.path(), w.dir.path());
    EXPECT_TRUE(namesEndingIn(w.dir.path(), ".$$$").empty()) << "temporary files left";
  }
}

TEST(Faults, GedcomFileEditedWhileItIsIndexed) {
  // The run is stopped while it builds the index, the file is rewritten in
  // place with a person inserted at its start (so every later offset moves),
  // and the run goes on: an index made of both versions must not be kept.
  const std::string tree = e2e::pedigreeGedcom(16, 0);
  std::string edited = tree;
  edited.insert(edited.find("0 @P1@ INDI"), "0 @N1@ INDI\n1 NAME Newly /Added/\n1 SEX M\n");
  Workdir clean, w;
  writeFile(clean.file("tree.ged"), edited);
  ASSERT_EQ(clean.run({"tree.ged"}).status, 0);
  writeFile(w.file("tree.ged"), tree);
  std::vector<std::string> before = listDir(w.dir.path());
  auto child = testsupport::startPedcascade({"tree.ged"}, w.options());
  // Stopped once the build has begun (its first file is there), and if it
  // can be seen, once it has written something, so that part of the file is
  // read already.
  auto somethingWritten = [&] {
    for (const auto& name : newNames(w.dir.path(), before)) {
      if (testsupport::readFile(w.file(name)).size() > 0) return true;
    }
    return false;
  };
  while (child->running() && newNames(w.dir.path(), before).empty()) sleepMicroseconds(50);
  for (int wait = 0; wait < 200 && child->running() && !somethingWritten(); ++wait) sleepMicroseconds(100);
  child->stop();
  ASSERT_TRUE(child->running());
  {
    std::fstream file(w.file("tree.ged"), std::ios::in | std::ios::out | std::ios::binary);
    file.write(edited.data(), static_cast<std::streamsize>(edited.size()));
  }
  ASSERT_EQ(readFile(w.file("tree.ged")), edited);
  child->signal(SIGCONT);
  RunResult result = child->wait();
  EXPECT_EQ(result.status, 255);
  EXPECT_EQ(result.err, "Unable to index tree.ged: it changed while it was read\n");
  for (const auto& extension : kIndexExtensions) EXPECT_FALSE(fileExists(w.file("tree" + extension))) << extension;
  EXPECT_TRUE(namesEndingIn(w.dir.path(), ".$$$").empty());
  RunResult again = w.run({"tree.ged"});
  EXPECT_EQ(again.status, 0) << again.err;
  expectSamePages(clean.dir.path(), w.dir.path());
}

// Options for a run in `w` that sorts in `tmp` and stops (SIGSTOP) at its
// first write there: the sort's folder and its first run file exist then.
RunOptions stoppedAtFirstWriteIn(Workdir& w, const std::string& tmp) {
  RunOptions o = w.options();
  o.env = {"TMP=" + tmp};
  return testsupport::withFaultShim(
      o, {"PC_FAULT_KIND=write", "PC_FAULT_AT=1", "PC_FAULT_ACTION=stop", "PC_FAULT_PATHS=" + tmp + "/"});
}

TEST(Faults, AKilledRunsSortFolderGoesWithTheNextRunAndALiveOneStays) {
  Workdir clean;
  writeFile(clean.file("tree.ged"), e2e::pedigreeGedcom(13, 0));
  ASSERT_EQ(clean.run({"tree.ged"}).status, 0);
  TempDir shared;
  // The sort folders in TMP other than those `before` that hold a run, with their files.
  auto sortFolders = [&](const std::vector<std::string>& before) {
    std::map<std::string, std::vector<std::string>> folders;
    for (const auto& name : newNames(shared.path(), before)) {
      std::vector<std::string> files = listDir(shared.file(name));
      if (!files.empty()) folders[name] = files;
    }
    return folders;
  };
  // A run stopped by the fault library at its sort's first write into TMP,
  // when its folder and first run file exist.
  auto stoppedWhileSorting = [&](Workdir& w) -> std::unique_ptr<testsupport::Process> {
    RunOptions o = stoppedAtFirstWriteIn(w, shared.path());
    std::vector<std::string> before = listDir(shared.path());
    auto child = testsupport::startPedcascade({"tree.ged"}, o);
    if (!child->waitUntilStopped() || sortFolders(before).size() != 1) return nullptr;
    return child;
  };
  Workdir killed, live, next;
  for (Workdir* w : {&killed, &live, &next}) w->copyIn(clean.file("tree.ged"), "tree.ged");
  auto first = stoppedWhileSorting(killed);
  ASSERT_TRUE(first) << "the sort always ended before it could be stopped";
  first->signal(SIGKILL);
  EXPECT_EQ(first->wait().status, 128 + SIGKILL);
  std::vector<std::string> left = listDir(shared.path());
  ASSERT_EQ(left.size(), 1u);
  // A live run stopped in its sort: its folder is locked.
  auto second = stoppedWhileSorting(live);
  ASSERT_TRUE(second) << "the sort always ended before it could be stopped";
  auto liveFolder = sortFolders(left);
  std::map<std::string, std::string> liveFiles;
  for (const auto& [folder, files] : liveFolder) {
    for (const auto& file : files) liveFiles[folder + "/" + file] = readFile(shared.file(folder + "/" + file));
  }
  // Sweeps what it may: the killed run's folder, if the live one has not already.
  RunOptions o = next.options();
  o.env = {"TMP=" + shared.path()};
  RunResult third = next.run({"tree.ged"}, o);
  EXPECT_EQ(third.status, 0) << third.err;
  EXPECT_EQ(listDir(shared.path()), std::vector<std::string>{liveFolder.begin()->first})
      << "the killed run's folder stays, or the live one went";
  for (const auto& [path, bytes] : liveFiles) EXPECT_TRUE(readFile(shared.file(path)) == bytes) << path;
  second->signal(SIGCONT);
  RunResult secondResult = second->wait();
  EXPECT_EQ(secondResult.status, 0) << secondResult.err;
  expectSamePages(clean.dir.path(), live.dir.path());
  expectSamePages(clean.dir.path(), next.dir.path());
  EXPECT_TRUE(listDir(shared.path()).empty());
}

TEST(Faults, TwoRunsAtOnceShareTheTemporaryDirectory) {
  // Two trees of different people, each with more index lines than one run
  // of the sort holds.
  Workdir cleanA, cleanB;
  writeFile(cleanA.file("tree.ged"), e2e::pedigreeGedcom(13, 0, "Ames"));
  writeFile(cleanB.file("tree.ged"), e2e::pedigreeGedcom(13, 0, "Baker"));
  ASSERT_EQ(cleanA.run({"tree.ged"}).status, 0);
  ASSERT_EQ(cleanB.run({"tree.ged"}).status, 0);
  ASSERT_GT(readFile(cleanA.file("ped_ndx.html")).size(), 700000u);

  TempDir shared;
  Workdir a, b;
  a.copyIn(cleanA.file("tree.ged"), "tree.ged");
  b.copyIn(cleanB.file("tree.ged"), "tree.ged");
  // A stops while its sort has files in TMP; B sorts meanwhile.
  auto first = testsupport::startPedcascade({"tree.ged"}, stoppedAtFirstWriteIn(a, shared.path()));
  ASSERT_TRUE(first->waitUntilStopped()) << first->wait().err;
  ASSERT_FALSE(listDir(shared.path()).empty());
  RunOptions ob = b.options();
  ob.env = {"TMP=" + shared.path()};
  RunResult second = b.run({"tree.ged"}, ob);
  EXPECT_FALSE(listDir(shared.path()).empty()) << "the second run removed the first one's sort folder";
  first->signal(SIGCONT);
  RunResult firstResult = first->wait();
  EXPECT_EQ(firstResult.status, 0) << firstResult.err;
  EXPECT_EQ(second.status, 0) << second.err;
  expectSamePages(cleanA.dir.path(), a.dir.path());
  expectSamePages(cleanB.dir.path(), b.dir.path());
  EXPECT_TRUE(listDir(shared.path()).empty()) << "temporary files left in TMP";
}

}  // namespace
