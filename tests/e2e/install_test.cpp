// `cmake --install` puts the program and its manual page where users look for them.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "driver/options.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::writeFile;

// Installs the build into a temporary prefix and uses only what landed there: the program runs
// from the prefix, and its manual and frames must match the source tree. The second test reads the
// manual in the source tree, first as text and then through groff.
TEST(Install, InstallsTheProgramAndTheManualPage) {
  testsupport::TempDir prefix;
  // The build tree is taken to be the directory of the binary under test, so that binary has to
  // sit at its top, where cmake finds the install script.
  const std::string buildDir = fs::path(testsupport::binaryPath()).parent_path().string();
  testsupport::RunResult install =
      testsupport::run("/usr/bin/env", {"cmake", "--install", buildDir, "--prefix", prefix.path()});
  ASSERT_EQ(install.status, 0) << install.out << install.err;

  const std::string program = prefix.file("bin/pedcascade");
  struct stat status {};
  ASSERT_EQ(stat(program.c_str(), &status), 0) << install.out;
  EXPECT_TRUE(status.st_mode & S_IXUSR);
  testsupport::RunResult usage = testsupport::run(program, {});
  EXPECT_EQ(usage.status, 255);
  EXPECT_EQ(usage.err, "REV 2.01\n");

  const std::string manual = prefix.file("share/man/man1/pedcascade.1");
  ASSERT_TRUE(testsupport::fileExists(manual)) << install.out;
  EXPECT_EQ(testsupport::readFile(manual), testsupport::readFile(testsupport::sourcePath("docs/pedcascade.1")));

  // The installed program names the installed frames, and they make the pages.
  const std::string frames = prefix.file("share/pedcascade/frames");
  testsupport::TempDir work;
  writeFile(work.file("family.ged"), readFile(testsupport::sourcePath("examples/family.ged")));
  testsupport::RunOptions options;
  // The program looks for its frames in the working directory, which at first holds only the
  // GEDCOM file.
  options.cwd = work.path();
  testsupport::RunResult bare = testsupport::run(program, {"family.ged"}, options);
  EXPECT_EQ(bare.status, 255);
  // canonical() resolves symbolic links and throws if the directory is missing, so the expected
  // text holds the real path.
  EXPECT_EQ(bare.err, "Unable to open input file ped_hdr.txt. Aborting\nReason: No such file or directory\n"
                      "Example frames are in " + fs::canonical(frames).string() + " (see the README).\n");
  for (const char* frame : {"ped_hdr.txt", "ped_tail.txt", "ndx_hdr.txt", "ndx_tail.txt"}) {
    ASSERT_EQ(readFile(frames + "/" + frame), readFile(testsupport::sourcePath(std::string("examples/") + frame)));
    // copy_file throws if the target exists, so the failed run above must not have left a frame
    // behind.
    fs::copy_file(frames + "/" + frame, work.file(frame));
  }
  // Same arguments and directory as the failed run; only the four frames are new.
  testsupport::RunResult framed = testsupport::run(program, {"family.ged"}, options);
  EXPECT_EQ(framed.status, 0) << framed.err;
  EXPECT_TRUE(testsupport::fileExists(work.file("ped_ndx.html")));
}

// The page renders cleanly and names every option, every file and variable the program uses.
TEST(Manual, DescribesEveryOptionAndRendersCleanly) {
  const std::string page = testsupport::readFile(testsupport::sourcePath("docs/pedcascade.1"));
  // The closing quote is part of the search, so 2.01 would not match a page that says 2.011.
  EXPECT_NE(page.find(std::string("\"pedcascade ") + driver::kVersionNumber + "\""), std::string::npos);
  for (const char* option : {"\n.B \\-\\-help\n", "\n.B \\-\\-version\n"}) {
    EXPECT_NE(page.find(option), std::string::npos) << option;
  }
  for (char option : std::string(driver::kOptionString)) {
    // A colon in the option string marks an argument and is no option itself.
    if (option == ':') continue;
    // An option with an argument is set with .BI and a space after the letter, one without stands
    // alone on a .B line.
    bool described = page.find(std::string("\n.BI \\-") + option + " ") != std::string::npos ||
                     page.find(std::string("\n.B \\-") + option + "\n") != std::string::npos;
    EXPECT_TRUE(described) << "-" << option;
  }
  for (const char* name : {"ped_hdr.txt", "ped_tail.txt", "ndx_hdr.txt", "ndx_tail.txt", "TMP", "EXIT STATUS",
                           "EXAMPLES", "index.$$$", "rin_file.$$$", "contfile.$$$", "temp2.$$$"}) {
    EXPECT_NE(page.find(name), std::string::npos) << name;
  }
  // Skipping comes last, so the text checks run even without groff.
  if (!testsupport::fileExists("/usr/bin/groff")) GTEST_SKIP() << "groff is not installed";
  testsupport::RunResult render =
      testsupport::run("/usr/bin/groff", {"-man", "-ww", "-z", testsupport::sourcePath("docs/pedcascade.1")});
  EXPECT_EQ(render.status, 0);
  // groff can warn and still exit with 0, so stderr must be empty too.
  EXPECT_EQ(render.err, "");
}

}  // namespace
