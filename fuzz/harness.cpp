/*
 * Gives the fuzz targets a scratch directory, a clean start for each input, and checks that end
 * the process when they fail. catchProgramExits and enterScratchDirectory come first, because the
 * other helpers work with relative names in the current directory. resetModules clears what the
 * program's modules keep between inputs, and removeAllBut clears the files. After a complete run,
 * checkWholeRun has checkPages compare each page with its frame and pass its lines to checkMarkup,
 * which collects the link targets, and then looks for leftover files. All failures end in check,
 * which reports and aborts.
 */
#include "harness.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "chart/chart_state.h"
#include "chart/settings.h"
#include "cmdline/getopt.h"
#include "cmdline/wildcard.h"
#include "fsort/sort_internals.h"
#include "gedcom/index.h"
#include "platform/fatal.h"
#include "platform/run_files.h"

namespace fs = std::filesystem;

// From the sanitizer runtime; absent in a plain build.
extern "C" void __sanitizer_report_error_summary(const char* summary) __attribute__((weak));

namespace fuzzing {
namespace {

// Turns an exit of the program into an exception, so the stack unwinds and the fuzzer's process
// lives on. A noexcept function between the exit and the handler would end the process instead.
[[noreturn]] void throwProgramExit(int status) { throw ProgramExit{status}; }

// Empty until enterScratchDirectory has made the directory, and the cleanup does nothing while it
// is.
std::string scratchDirectory;

// The scratch directory goes when the fuzzer ends normally; after a crash it
// stays for the post-mortem.
void removeScratchDirectory() {
  if (scratchDirectory.empty()) return;
  std::error_code ignored;
  // The process leaves the directory before deleting it, so that its working directory is not the
  // one being removed. Errors are ignored, as nothing can act on them during exit.
  fs::current_path(fs::temp_directory_path(ignored), ignored);
  fs::remove_all(scratchDirectory, ignored);
}

}  // namespace

void catchProgramExits() { platform::setExitHook(throwProgramExit); }

const std::string& enterScratchDirectory(const char* purpose) {
  std::string base = fs::is_directory("/dev/shm") ? "/dev/shm" : fs::temp_directory_path().string();
  // The environment variable overrides both defaults when it is set.
  if (const char* chosen = std::getenv("PEDCASCADE_FUZZ_SCRATCH")) base = chosen;
  std::string pattern = base + "/pcfuzz-" + purpose + ".XXXXXX";
  if (!mkdtemp(pattern.data())) {
    std::perror("mkdtemp");
    std::abort();
  }
  scratchDirectory = pattern;
  fs::current_path(scratchDirectory);
  // The sort's runs land in its private directory below this one.
  setenv("TMP", scratchDirectory.c_str(), 1);
  std::atexit(removeScratchDirectory);
  return scratchDirectory;
}

void copyExampleFrames() {
  for (const char* name : {"ped_hdr.txt", "ped_tail.txt", "ndx_hdr.txt", "ndx_tail.txt"}) {
    // The target is a bare name, so the frames land in the current directory, which must already
    // be the scratch one.
    fs::copy_file(fs::path(PEDCASCADE_SOURCE_DIR) / "examples" / name, name,
                  fs::copy_options::overwrite_existing);
  }
}

void removeAllBut(const std::vector<std::string>& keep) {
  for (const auto& entry : fs::directory_iterator(".")) {
    std::string name = entry.path().filename().string();
    bool kept = false;
    for (const std::string& k : keep) kept = kept || k == name;
    if (kept) continue;
    std::error_code error;
    fs::remove_all(entry.path(), error);
    // A leftover would be seen by the next input and make its result depend on this one, so a
    // failed removal counts as a failure.
    check(!error, "a file written by the run cannot be removed");
  }
}

// The inputs share one process. Without these resets a result could depend on earlier inputs, and
// a failure might not repeat from its own input alone. A module that keeps state needs its reset
// added here.
void resetModules() {
  gedcom::resetModuleState();
  chart::resetChartState();
  chart::resetSettings();
  fsort::resetSortState();
  cmdline::resetGetopt();
  platform::resetRunFiles();
  cmdline::releaseWildcardLists();
}

void writeWholeFile(const char* name, const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(name, "wb");
  check(file != nullptr, "cannot create the input file");
  bool written = std::fwrite(data, 1, size, file) == size;
  // Buffered bytes may reach the file only at fclose, so its result counts too. It stands first in
  // the condition so that the file is closed even after a short write. An empty input passes, with
  // 0 bytes asked for and 0 written.
  written = std::fclose(file) == 0 && written;
  check(written, "cannot write the input file");
}

namespace {

// Text shorter than the prefix simply does not match. The position may not lie beyond the end of
// text, where compare throws.
bool startsWith(const std::string& text, std::size_t at, const char* prefix) {
  return text.compare(at, std::strlen(prefix), prefix) == 0;
}

}  // namespace

// The markup the pages may hold around GEDCOM text: anchors, links closed on
// their own line, and the three entities. Link targets go to `targets`.
void checkMarkup(const std::string& line, std::set<std::string>& targets) {
  // The line in question goes with the report of a failed check.
  auto check = [&line](bool condition, const char* what) {
    fuzzing::check(condition, what, "in the line \"" + line + "\"");
  };
  bool inLink = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '&') {
      check(startsWith(line, i, "&amp;") || startsWith(line, i, "&lt;") || startsWith(line, i, "&gt;"),
            "a page holds a bare '&'");
    } else if (line[i] == '<') {
      if (startsWith(line, i, "</A>")) {
        check(inLink, "a page closes a link it never opened");
        inLink = false;
        // The loop adds one more, so the index moves past the four characters of the closing tag.
        i += 3;
      } else if (startsWith(line, i, "<A NAME=\"")) {
        std::size_t end = line.find("\"></A>", i);
        check(!inLink && end != std::string::npos, "a page holds a broken anchor");
        // The ending found has six characters, and this is the position of its last one.
        i = end + 5;
      } else if (startsWith(line, i, "<A HREF = \"")) {
        std::size_t start = i + std::strlen("<A HREF = \"");
        std::size_t end = line.find("\">", start);
        check(!inLink && end != std::string::npos, "a page holds a broken link");
        std::string target = line.substr(start, end - start);
        // The part after '#' is cut off, so "ped_002.html#p01n03" is kept as "ped_002.html".
        // Without a '#', find gives npos and the whole target stays.
        targets.insert(target.substr(0, target.find('#')));
        inLink = true;
        // Goes on with the link's text, which is scanned like any other. The target itself is not
        // searched for bare characters.
        i = end + 1;
      } else {
        check(false, "a page holds a bare '<'");
      }
    }
  }
  check(!inLink, "a link is not closed on its line");
}

namespace {

std::string wholeFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  check(static_cast<bool>(in), "a page cannot be read");
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each page is its frame around text with sound markup, and every link
// leads to a page that was written.
void checkPages() {
  const std::string pageHeader = wholeFile("ped_hdr.txt");
  const std::string pageTrailer = wholeFile("ped_tail.txt");
  const std::string indexHeader = wholeFile("ndx_hdr.txt");
  const std::string indexTrailer = wholeFile("ndx_tail.txt");
  std::set<std::string> pages;
  std::set<std::string> targets;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    std::string name = entry.path().filename().string();
    // Nine is the length of "ped_" and ".html" together. Testing it first keeps name.size() - 5
    // from wrapping around on short names.
    if (name.size() < 9 || name.compare(0, 4, "ped_") != 0 ||
        name.compare(name.size() - 5, 5, ".html") != 0) {
      continue;
    }
    pages.insert(name);
    bool index = name == "ped_ndx.html";
    const std::string& header = index ? indexHeader : pageHeader;
    const std::string& trailer = index ? indexTrailer : pageTrailer;
    std::string page = wholeFile(name);
    // The size is tested first so that the subtraction cannot wrap around and a short page cannot
    // use the same bytes for both header and trailer.
    check(page.size() >= header.size() + trailer.size() && page.compare(0, header.size(), header) == 0 &&
              page.compare(page.size() - trailer.size(), trailer.size(), trailer) == 0,
          "a page is not framed by its header and trailer");
    std::string body = page.substr(header.size(), page.size() - header.size() - trailer.size());
    std::size_t start = 0;
    while (start < body.size()) {
      std::size_t end = body.find('\n', start);
      // The last line of the body may lack a newline, and it is then checked up to the body's end.
      if (end == std::string::npos) end = body.size();
      checkMarkup(body.substr(start, end - start), targets);
      start = end + 1;
    }
  }
  // Targets wait until all pages are listed, since the directory has no fixed order and a link may
  // lead to a page read later.
  for (const std::string& target : targets) {
    check(pages.count(target) == 1, "a link leads to a page that was never written");
  }
}

}  // namespace

void checkWholeRun(const std::string& baseName) {
  checkPages();
  // Only the input, its index files, the frames and the pages remain.
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    std::string name = entry.path().filename().string();
    bool page =
        name.size() > 9 && name.compare(0, 4, "ped_") == 0 && name.compare(name.size() - 5, 5, ".html") == 0;
    bool input = false;
    // These files may be present but are not required.
    for (const char* extension : {".ged", ".gdi", ".gdr", ".gdm"})
      input = input || name == baseName + extension;
    bool frame =
        name == "ped_hdr.txt" || name == "ped_tail.txt" || name == "ndx_hdr.txt" || name == "ndx_tail.txt";
    check(page || input || frame, "a whole run left a temporary file behind", name);
  }
}

void check(bool condition, const char* what, const std::string& detail) {
  if (condition) return;
  std::string report = std::string("FUZZ CHECK FAILED: ") + what;
  if (!detail.empty()) report += " (" + detail + ")";
  std::fprintf(stderr, "\n%s\n", report.c_str());
  std::fflush(stderr);
  // Also where the sanitizers report, which stays open when the fuzzer
  // discards the program's own standard error.
  if (__sanitizer_report_error_summary) __sanitizer_report_error_summary(report.c_str());
  // abort does not run atexit handlers, so the scratch directory stays as the failing input left
  // it.
  std::abort();
}

}  // namespace fuzzing
