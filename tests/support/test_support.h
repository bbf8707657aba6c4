// Helpers shared by the tests: scratch directories, files, running the binary.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace testsupport {

/// A fresh directory under the system's temporary directory, removed with its
/// contents when the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  /// path() + "/" + name
  std::string file(const std::string& name) const;

 private:
  std::string path_;
};

/// Makes `dir` the current directory for the object's lifetime.
class ScopedChdir {
 public:
  explicit ScopedChdir(const std::string& dir);
  ~ScopedChdir();
  ScopedChdir(const ScopedChdir&) = delete;
  ScopedChdir& operator=(const ScopedChdir&) = delete;

 private:
  std::string previous_;
};

/// `prefix` followed by `n` in decimal: numbered("I", 12) is "I12". (Built by
/// appending: GCC 12 sees a false overlap in "I" + std::to_string(12).)
std::string numbered(const std::string& prefix, long long n);

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& content);
bool fileExists(const std::string& path);
/// Names in `dir` (not "." or ".."), sorted.
std::vector<std::string> listDir(const std::string& dir);

/// Path of a file below the source tree, such as "examples/family.ged".
std::string sourcePath(const std::string& relative);
/// Path of the pedcascade binary under test.
std::string binaryPath();

/// What the usage text puts on standard output for `program`, with
/// `settings` (the six settings lines) in its middle.
std::string usageText(const std::string& program, const std::string& settings);

struct RunResult {
  int status = -1;  // exit status as the shell sees it; 128 + signal when killed
  std::string out;
  std::string err;
};

struct RunOptions {
  std::string cwd;                  // empty: current directory
  std::vector<std::string> env;     // extra NAME=VALUE entries
  std::vector<std::string> unset;   // variables removed from the environment
  long fileSizeLimit = -1;          // RLIMIT_FSIZE in bytes when >= 0
  int uid = -1;                     // when >= 0 the child runs as this user, with group `gid`
  int gid = -1;
  int timeoutSeconds = 0;           // when > 0 the child is killed (SIGKILL) after this long
};

/// Runs `program` with `args` (argv[1..]) and collects its output and status.
RunResult run(const std::string& program, const std::vector<std::string>& args,
              const RunOptions& options = {});
/// Runs the pedcascade binary.
RunResult runPedcascade(const std::vector<std::string>& args, const RunOptions& options = {});

/// A child started in the background; its standard output and error go to
/// files, so a child that prints much never waits for its parent.
class Process {
 public:
  Process(const std::string& program, const std::vector<std::string>& args,
          const RunOptions& options = {});
  ~Process();  // kills the child if it still runs
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return pid_; }
  /// Whether the child has not ended yet (an ended child is reaped here).
  bool running();
  void signal(int signalNumber);
  /// Stops the child with SIGSTOP and waits until it has stopped, so that it
  /// writes nothing more; false when it ended instead.
  bool stop();
  /// Waits until the child has stopped by itself; false when it ended instead.
  bool waitUntilStopped();
  /// Waits for the child's end and collects its output and status.
  RunResult wait();

 private:
  std::unique_ptr<TempDir> outputDir_;
  pid_t pid_ = -1;
  bool reaped_ = false;
  int rawStatus_ = 0;
};

/// `options` with the fault library preloaded (tests/support/fault_shim.cpp)
/// and its `settings` ("PC_FAULT_KIND=write", ...) in the environment.
RunOptions withFaultShim(RunOptions options, const std::vector<std::string>& settings);

/// Starts the pedcascade binary in the background.
std::unique_ptr<Process> startPedcascade(const std::vector<std::string>& args,
                                         const RunOptions& options = {});

/// Modification time of `path` in nanoseconds since the epoch (-1 when it cannot be read).
std::int64_t modifiedNs(const std::string& path);
/// Sets the access and modification times of `path`; false on failure.
bool setModifiedNs(const std::string& path, std::int64_t ns);

/// Copies the four example header and trailer files into `dir`.
void copyExampleFrames(const std::string& dir);

/// The program's line rule (LF, CR LF and a lone CR each end a line and arrive
/// as one '\n') worked out byte by byte over a text held in memory: what a
/// bounded line reader, skipLine, read, seek and tell must give on any file.
class LineModel {
 public:
  explicit LineModel(std::string text) : text_(std::move(text)) {}
  /// At most limit - 1 characters, up to and including the line's '\n'.
  std::string readLine(int limit);
  void skipLine();
  std::string read(std::size_t size);
  void seek(std::size_t position) { at_ = position; }
  std::size_t tell() const { return at_; }
  std::size_t size() const { return text_.size(); }

 private:
  std::string text_;
  std::size_t at_ = 0;
};

/// About `size` bytes of short and long lines with all three line ends and
/// NULs, with a CR on the last byte of every block of `blockSize` bytes (a LF
/// after it in every other block), so that CR LF pairs straddle buffer edges.
std::string mixedText(std::mt19937& random, std::size_t blockSize, std::size_t size);

}  // namespace testsupport
