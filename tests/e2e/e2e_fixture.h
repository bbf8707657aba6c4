// Shared pieces of the end-to-end fault and hostile-input tests: work
// directories that hold the example frames and a private TMP, page
// comparison, generated trees, and ways to make writes fail (a small file
// system, another user) even when the tests run as root.
#pragma once

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace e2e {

using testsupport::readFile;
using testsupport::RunOptions;
using testsupport::RunResult;
using testsupport::TempDir;
using testsupport::writeFile;

// Long enough for the largest trees under the sanitizers; a run that takes
// longer hangs.
constexpr int kRunTimeoutSeconds = 240;

inline bool endsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

inline bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

/// A directory to run in, with the four frames, and a TMP of its own for the
/// sort (so that what the sort leaves behind can be seen).
struct Workdir {
  TempDir dir;
  TempDir tmp;

  Workdir() { testsupport::copyExampleFrames(dir.path()); }
  std::string file(const std::string& name) const { return dir.file(name); }

  /// Options for a run in this directory with its own TMP.
  RunOptions options() const {
    RunOptions o;
    o.cwd = dir.path();
    o.env = {"TMP=" + tmp.path()};
    o.timeoutSeconds = kRunTimeoutSeconds;
    return o;
  }
  RunResult run(const std::vector<std::string>& args) const {
    return testsupport::runPedcascade(args, options());
  }
  RunResult run(const std::vector<std::string>& args, const RunOptions& o) const {
    return testsupport::runPedcascade(args, o);
  }
  /// Copies `source` (a path) into the directory as `name`.
  void copyIn(const std::string& source, const std::string& name) const {
    writeFile(file(name), readFile(source));
  }
};

/// Every page (*.html) of `dir` by name.
inline std::map<std::string, std::string> pagesOf(const std::string& dir) {
  std::map<std::string, std::string> pages;
  for (const auto& name : testsupport::listDir(dir)) {
    if (endsWith(name, ".html")) pages[name] = readFile(dir + "/" + name);
  }
  return pages;
}

/// The two directories hold the same pages, byte for byte.
inline void expectSamePages(const std::string& expectedDir, const std::string& actualDir) {
  auto expected = pagesOf(expectedDir);
  auto actual = pagesOf(actualDir);
  ASSERT_FALSE(expected.empty());
  std::vector<std::string> expectedNames, actualNames;
  for (const auto& [name, page] : expected) expectedNames.push_back(name);
  for (const auto& [name, page] : actual) actualNames.push_back(name);
  ASSERT_EQ(expectedNames, actualNames);
  for (const auto& [name, page] : expected) {
    // No page dump: pages are long, the name says enough.
    EXPECT_TRUE(page == actual[name]) << name << " differs";
  }
}

/// Names in `dir` that end in `suffix`.
inline std::vector<std::string> namesEndingIn(const std::string& dir, const std::string& suffix) {
  std::vector<std::string> found;
  for (const auto& name : testsupport::listDir(dir)) {
    if (endsWith(name, suffix)) found.push_back(name);
  }
  return found;
}

inline const std::vector<std::string> kIndexExtensions = {".gdi", ".gdr", ".gdm"};

inline std::string exampleTree() { return readFile(testsupport::sourcePath("examples/family.ged")); }

/// A directory with `gedcom` as tree.ged, and beside it the pages of a clean run.
struct Prepared {
  Workdir clean;
  Workdir w;
  explicit Prepared(const std::string& gedcom) {
    writeFile(clean.file("tree.ged"), gedcom);
    writeFile(w.file("tree.ged"), gedcom);
    RunResult result = clean.run({"tree.ged"});
    EXPECT_EQ(result.status, 0) << result.err;
  }
  std::string index(const std::string& extension) const { return w.file("tree" + extension); }
  /// Builds the index (and pages) in w with a clean run.
  void build() const {
    RunResult result = w.run({"tree.ged"});
    ASSERT_EQ(result.status, 0) << result.err;
  }
  /// A run without any fault now makes the pages of the clean run.
  void expectRecovery() const {
    RunResult result = w.run({"tree.ged"});
    EXPECT_EQ(result.status, 0) << result.err;
    expectSamePages(clean.dir.path(), w.dir.path());
    EXPECT_TRUE(namesEndingIn(w.dir.path(), ".$$$").empty()) << "temporary files left";
  }
  /// No index file exists that is at least as new as the GEDCOM file.
  void expectNoCurrentIndex() const {
    std::int64_t gedcomTime = testsupport::modifiedNs(w.file("tree.ged"));
    bool allCurrent = true;
    for (const auto& extension : kIndexExtensions) {
      std::int64_t time = testsupport::modifiedNs(index(extension));
      if (time < 0 || time < gedcomTime) allCurrent = false;
    }
    EXPECT_FALSE(allCurrent) << "the index files look current";
  }
  void removePages() const {
    for (const auto& [name, page] : pagesOf(w.dir.path())) std::remove(w.file(name).c_str());
  }
};

inline std::int64_t newestIndexTime(const Prepared& p) {
  std::int64_t newest = -1;
  for (const auto& extension : kIndexExtensions) newest = std::max(newest, testsupport::modifiedNs(p.index(extension)));
  return newest;
}

/// The bytes and modification times of the three index files.
inline std::string indexFilesState(const Prepared& p) {
  std::string state;
  for (const auto& extension : kIndexExtensions) {
    state += readFile(p.index(extension)) + testsupport::numbered("|", testsupport::modifiedNs(p.index(extension))) + "|";
  }
  return state;
}


/// Cross-references of a generated tree: person k, family k, filler f.
struct TreeTags {
  std::function<std::string(int)> person = [](int k) { return testsupport::numbered("P", k); };
  std::function<std::string(int)> family = [](int k) { return testsupport::numbered("F", k); };
  std::function<std::string(int)> filler = [](int f) { return testsupport::numbered("X", f); };
};

/// The GEDCOM text of a complete pedigree of `generations` generations in
/// ahnentafel order (person k has the father 2k and the mother 2k + 1), with
/// `fillers` unrelated individuals placed right after person 1, so that the
/// ancestors get RINs above `fillers`. Surnames start with `surname`.
inline std::string pedigreeGedcom(int generations, int fillers, const std::string& surname = "Line",
                                  const TreeTags& tags = {}) {
  const int people = (1 << generations) - 1;
  std::string text = "0 HEAD\n1 CHAR ASCII\n";
  text.reserve(static_cast<std::size_t>(fillers) * 50 + static_cast<std::size_t>(people) * 180);
  char line[256];
  auto person = [&](int k) {
    std::snprintf(line, sizeof line, "0 @%s@ INDI\n1 NAME Given%d /%s%d/\n1 SEX %c\n1 BIRT\n2 DATE %d\n2 PLAC Town%d\n",
                  tags.person(k).c_str(), k, surname.c_str(), k % 97, k == 1 || k % 2 == 0 ? 'M' : 'F',
                  2000 - 25 * (31 - __builtin_clz(k)), k % 13);
    text += line;
    if (2 * k <= people) text += "1 FAMC @" + tags.family(k) + "@\n";
    if (k > 1) text += "1 FAMS @" + tags.family(k / 2) + "@\n";
  };
  person(1);
  for (int f = 1; f <= fillers; ++f) text += "0 @" + tags.filler(f) + "@ INDI\n1 NAME Filler /Nobody/\n1 SEX M\n";
  for (int k = 2; k <= people; ++k) person(k);
  for (int k = 1; 2 * k <= people; ++k) {
    text += "0 @" + tags.family(k) + "@ FAM\n1 HUSB @" + tags.person(2 * k) + "@\n1 WIFE @" + tags.person(2 * k + 1) +
            "@\n1 CHIL @" + tags.person(k) + "@\n";
  }
  return text + "0 TRLR\n";
}

/// Runs bench/gen_tree.py; false (with a reason) when Python cannot run it.
inline bool generateTree(const std::string& path, int generations, int extra, std::string& reason) {
  RunOptions o;
  o.timeoutSeconds = kRunTimeoutSeconds;
  RunResult result = testsupport::run(
      "/usr/bin/env", {"python3", testsupport::sourcePath("bench/gen_tree.py"), "--generations",
                       std::to_string(generations), "--extra", std::to_string(extra), path},
      o);
  reason = "python3 could not run bench/gen_tree.py: " + result.err;
  return result.status == 0 && testsupport::fileExists(path);
}

/// A small tmpfs mounted on a fresh directory, for a file system that fills
/// up. Mounting needs root (CI runs as root); elsewhere mounted() is false.
class SmallFileSystem {
 public:
  explicit SmallFileSystem(long bytes) {
    std::string options = testsupport::numbered("size=", bytes) + ",mode=0755";
    mounted_ = ::mount("tmpfs", mountPoint_.path().c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~SmallFileSystem() {
    if (mounted_ && ::umount(mountPoint_.path().c_str()) != 0) ::umount2(mountPoint_.path().c_str(), MNT_DETACH);
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& path() const { return mountPoint_.path(); }
  std::string file(const std::string& name) const { return mountPoint_.file(name); }
  /// Gives the file system a new size, keeping its files.
  bool resize(long bytes) {
    std::string options = testsupport::numbered("size=", bytes) + ",mode=0755";
    return ::mount("tmpfs", path().c_str(), "tmpfs", MS_REMOUNT, options.c_str()) == 0;
  }

 private:
  TempDir mountPoint_;
  bool mounted_ = false;
};

/// Runs that file permissions stop: root passes them all, so as root the
/// child runs as "nobody" (uid 65534), from a copy of the binary that any user
/// can run (the build tree may not be open to others); anyone else runs as
/// themselves.
class PermissionBoundUser {
 public:
  PermissionBoundUser() {
    if (geteuid() != 0) {
      available_ = true;
      program_ = testsupport::binaryPath();
      return;
    }
    uid_ = gid_ = 65534;
    ::chmod(binDir_.path().c_str(), 0755);
    program_ = binDir_.file("pedcascade");
    writeFile(program_, readFile(testsupport::binaryPath()));
    ::chmod(program_.c_str(), 0755);
    RunOptions o;
    o.cwd = "/";
    o.timeoutSeconds = kRunTimeoutSeconds;
    // Without arguments the program shows its usage and ends with 255.
    RunResult probe = run({}, o);
    available_ = probe.status == 255;
    if (!available_) {
      reason_ = testsupport::numbered("running as root, and uid 65534 cannot run a copy of the binary (status ",
                                      probe.status) +
                ")";
    }
  }
  bool available() const { return available_; }
  const std::string& reason() const { return reason_; }
  RunResult run(const std::vector<std::string>& args, RunOptions o) const {
    o.uid = uid_;
    o.gid = gid_;
    return testsupport::run(program_, args, o);
  }

 private:
  TempDir binDir_;
  std::string program_;
  bool available_ = false;
  std::string reason_;
  int uid_ = -1;
  int gid_ = -1;
};

/// Makes `path` readable (and searchable, for directories) by everyone.
inline void openToAll(const std::string& path, bool directory) {
  ::chmod(path.c_str(), directory ? 0755 : 0644);
}

}  // namespace e2e
