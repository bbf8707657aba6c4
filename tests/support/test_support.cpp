/*
 * Supplies tests with scratch directories, file helpers, child processes and reference texts for
 * line reading. Both ways of running a program fork and enter execChild, which applies the options
 * before the exec. run collects output through pipes, which drain empties before the child is
 * reaped; Process sends it to files in its own TempDir and reads them back in wait. The Process
 * methods share reaped_ and rawStatus_: once the child is reaped, its pid is neither signalled nor
 * waited for again.
 */
#include "support/test_support.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace testsupport {

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "pctest.XXXXXX").string();
  // mkdtemp writes the final name over the X's, so it needs a writable buffer ending in NUL.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed");
  path_ = buffer.data();
}

TempDir::~TempDir() {
  // Errors go into a code because a destructor must not throw.
  std::error_code ignored;
  // Tests may leave read-only directories behind; make them writable first.
  for (auto it = fs::recursive_directory_iterator(path_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    // The iterator enters a directory only on the next increment, so the rights granted here come
    // in time to list it.
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  // The iteration leaves out path_ itself, and removing its entries needs write permission on it.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

std::string TempDir::file(const std::string& name) const { return path_ + "/" + name; }

ScopedChdir::ScopedChdir(const std::string& dir) : previous_(fs::current_path().string()) {
  fs::current_path(dir);
}

ScopedChdir::~ScopedChdir() {
  std::error_code ignored;
  fs::current_path(previous_, ignored);
}

std::string numbered(const std::string& prefix, long long n) {
  std::string text = prefix;
  text += std::to_string(n);
  return text;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream content;
  // For an empty file this sets content's failbit, but str() still returns "".
  content << in.rdbuf();
  return content.str();
}

void writeFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out << content;
}

bool fileExists(const std::string& path) {
  std::error_code ignored;
  return fs::exists(path, ignored);
}

// Directory iteration has no set order; sorting lets tests compare the result with a fixed list.
std::vector<std::string> listDir(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string sourcePath(const std::string& relative) {
  return std::string(PEDCASCADE_SOURCE_DIR) + "/" + relative;
}

std::string binaryPath() { return PEDCASCADE_BINARY; }

// settings is inserted as it is, so it must end with its own '\n' or the "d" line would join its
// last line.
std::string usageText(const std::string& program, const std::string& settings) {
  return program + " -[frsSCmRMn]<value> gedcomFileName\n"
         "Generate cascading pedigree charts from PAF data.\n"
         "Charts are identical to PAF generated charts with\n"
         "the addition of all notes displayed on following pages.\n"
         "Selectable options are:\n" + settings +
         "\"d\" Delete the index files of each GEDCOM file after use\n"
         "\"l\" List the individuals of each GEDCOM file instead of making charts\n"
         "\"p\" Printer type 0 or 1, no effect\n"
         "\"L\" Accepted, no effect\n";
}

namespace {

// Reads both pipes to their end; after `timeoutSeconds` (when > 0) the child is
// killed, so that a hanging child ends the test instead of hanging it.
void drain(int outFd, int errFd, RunResult& result, pid_t pid, int timeoutSeconds) {
  // Both pipes are watched at once: reading one to its end first could deadlock with a child
  // blocked on the other, full one.
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  int open = 2;
  char buffer[65536];
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  bool killed = false;
  while (open > 0) {
    // -1 makes poll wait without limit, both when no timeout is set and after the kill.
    int wait = -1;
    if (timeoutSeconds > 0 && !killed) {
      timespec now;
      clock_gettime(CLOCK_MONOTONIC, &now);
      // The nanosecond part may be negative: from 10.9 s to 12.1 s gives 2000 - 800 = 1200 ms,
      // leaving 3800 of a 5 s timeout.
      long long elapsedMs = (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000;
      long long leftMs = timeoutSeconds * 1000LL - elapsedMs;
      if (leftMs <= 0) {
        kill(pid, SIGKILL);
        killed = true;
      } else {
        wait = static_cast<int>(leftMs);
      }
    }
    int ready = poll(fds, 2, wait);
    if (ready < 0) {
      // The next round works out the time left afresh, so interruptions don't lengthen the
      // timeout.
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // A closed pipe has fd -1, which poll ignores. After a poll timeout no revents are set, so
      // both are passed over and the next round kills the child.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(n));
      } else {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

// In the child: sets up its environment and limits and runs `program`; never returns.
[[noreturn]] void execChild(const std::string& program, const std::vector<std::string>& args,
                            const RunOptions& options, int outFd, int errFd) {
  dup2(outFd, 1);
  dup2(errFd, 2);
  // A child that reads standard input meets its end at once instead of taking the test's own
  // input.
  int devnull = ::open("/dev/null", O_RDONLY);
  if (devnull >= 0) dup2(devnull, 0);
  // _exit skips the exit handlers and buffered output copied from the test process. The directory
  // is entered before the user changes, so with the test's own rights.
  if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
  for (const auto& name : options.unset) unsetenv(name.c_str());
  // putenv keeps the pointer, so the strings in options must last until execv. Coming after the
  // removals, a name in both lists ends up set.
  for (const auto& entry : options.env) putenv(const_cast<char*>(entry.c_str()));
  if (options.fileSizeLimit >= 0) {
    rlimit limit{static_cast<rlim_t>(options.fileSizeLimit), static_cast<rlim_t>(options.fileSizeLimit)};
    setrlimit(RLIMIT_FSIZE, &limit);
    // With the signal ignored, which execv preserves, a write beyond the limit fails with an error
    // instead of killing the child.
    signal(SIGXFSZ, SIG_IGN);
  }
  if (options.uid >= 0) {
    gid_t gid = static_cast<gid_t>(options.gid >= 0 ? options.gid : options.uid);
    // The user is changed last, since giving up root first would forbid changing the groups.
    if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(static_cast<uid_t>(options.uid)) != 0) {
      _exit(126);
    }
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  // execv finds the end of the arguments by this null pointer.
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  _exit(127);
}

// Exit code 3 stays 3; death by SIGKILL (9) gives 137. The status must be that of an ended child,
// not a stopped one.
int shellStatus(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

}  // namespace

RunResult run(const std::string& program, const std::vector<std::string>& args,
              const RunOptions& options) {
  int outPipe[2], errPipe[2];
  if (pipe(outPipe) != 0 || pipe(errPipe) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    execChild(program, args, options, outPipe[1], errPipe[1]);
  }
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  RunResult result;
  // The parent's write ends are closed by now, or the reads would never meet the end. Draining
  // comes before waitpid because a child blocked on a full pipe can't exit.
  drain(outPipe[0], errPipe[0], result, pid, options.timeoutSeconds);
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = shellStatus(status);
  return result;
}

Process::Process(const std::string& program, const std::vector<std::string>& args,
                 const RunOptions& options)
    : outputDir_(std::make_unique<TempDir>()) {
  int outFd = ::open(outputDir_->file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int errFd = ::open(outputDir_->file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (outFd < 0 || errFd < 0) throw std::runtime_error("cannot create output files");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  // The child leaves by exec or _exit, so its copy of outputDir_ is never destroyed and can't
  // delete the parent's directory.
  if (pid_ == 0) execChild(program, args, options, outFd, errFd);
  ::close(outFd);
  ::close(errFd);
}

// The child is killed and reaped before the members go, so it is gone when outputDir_ is removed.
// SIGKILL ends a stopped child too.
Process::~Process() {
  if (!reaped_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &rawStatus_, 0);
  }
}

bool Process::running() {
  if (reaped_) return false;
  // WNOHANG returns 0 while the child lives, stopped or not. When it has ended, the status stays
  // in rawStatus_ for a later wait().
  pid_t done = waitpid(pid_, &rawStatus_, WNOHANG);
  if (done == pid_) reaped_ = true;
  return !reaped_;
}

void Process::signal(int signalNumber) {
  // A reaped pid may be given to another process, which the signal would then hit.
  if (!reaped_) kill(pid_, signalNumber);
}

bool Process::stop() {
  if (reaped_) return false;
  kill(pid_, SIGSTOP);
  return waitUntilStopped();
}

bool Process::waitUntilStopped() {
  if (reaped_) return false;
  for (;;) {
    int status = 0;
    // WUNTRACED also reports a stop. The local status keeps such a report out of rawStatus_, which
    // holds only an end.
    pid_t done = waitpid(pid_, &status, WUNTRACED);
    if (done < 0 && errno == EINTR) continue;
    if (done == pid_ && WIFSTOPPED(status)) return true;
    if (done == pid_) rawStatus_ = status;
    // Reached when the child ended, or when waitpid failed for a reason other than EINTR;
    // rawStatus_ then keeps its earlier value.
    reaped_ = true;
    return false;
  }
}

RunResult Process::wait() {
  if (!reaped_) {
    // A stopped child must be continued first, or this blocks. Later calls skip it and return the
    // saved status with the files read again.
    while (waitpid(pid_, &rawStatus_, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
  }
  RunResult result;
  result.status = shellStatus(rawStatus_);
  result.out = readFile(outputDir_->file("out"));
  result.err = readFile(outputDir_->file("err"));
  return result;
}

RunOptions withFaultShim(RunOptions options, const std::vector<std::string>& settings) {
  options.env.push_back(std::string("LD_PRELOAD=") + PEDCASCADE_FAULT_SHIM);
  // The sanitizers' runtime would want to come first.
  const char* asan = std::getenv("ASAN_OPTIONS");
  // Options already set for the test process are kept, with this one appended after a colon.
  options.env.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":verify_asan_link_order=0");
  for (const auto& setting : settings) options.env.push_back(setting);
  return options;
}

std::unique_ptr<Process> startPedcascade(const std::vector<std::string>& args, const RunOptions& options) {
  return std::make_unique<Process>(binaryPath(), args, options);
}

std::int64_t modifiedNs(const std::string& path) {
  struct stat status;
  if (::stat(path.c_str(), &status) != 0) return -1;
  return static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
}

bool setModifiedNs(const std::string& path, std::int64_t ns) {
  // Entry 0 is the access time, entry 1 the modification time. 2000000005 splits into 2 s and 5
  // ns; a negative remainder, as from modifiedNs's -1, is refused and gives false.
  timespec times[2];
  times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(ns / 1000000000);
  times[0].tv_nsec = times[1].tv_nsec = static_cast<long>(ns % 1000000000);
  return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

RunResult runPedcascade(const std::vector<std::string>& args, const RunOptions& options) {
  return run(binaryPath(), args, options);
}

void copyExampleFrames(const std::string& dir) {
  for (const char* name : {"ped_hdr.txt", "ped_tail.txt", "ndx_hdr.txt", "ndx_tail.txt"}) {
    fs::copy_file(sourcePath(std::string("examples/") + name), dir + "/" + name,
                  fs::copy_options::overwrite_existing);
  }
}

std::string LineModel::readLine(int limit) {
  std::string out;
  if (limit <= 0) return out;
  // One place is kept back as for a terminator: with limit 5, "abcdef\r\n" gives "abcd", then
  // "ef\n". Limit 1 returns "" without moving.
  while (static_cast<int>(out.size()) < limit - 1 && at_ < text_.size()) {
    char c = text_[at_++];
    if (c == '\r') {
      // The LF is consumed with its CR even when the '\n' takes the last place, so the next call
      // doesn't see an extra empty line.
      if (at_ < text_.size() && text_[at_] == '\n') ++at_;
      c = '\n';
    }
    out += c;
    if (c == '\n') break;
  }
  return out;
}

void LineModel::skipLine() {
  while (at_ < text_.size()) {
    char c = text_[at_++];
    if (c == '\n') return;
    if (c == '\r') {
      if (at_ < text_.size() && text_[at_] == '\n') ++at_;
      return;
    }
  }
}

std::string LineModel::read(std::size_t size) {
  // seek may set a position past the end; without this check the subtraction below would wrap
  // around.
  if (at_ >= text_.size()) return "";
  std::size_t take = std::min(size, text_.size() - at_);
  std::string out = text_.substr(at_, take);
  at_ += take;
  return out;
}

std::string mixedText(std::mt19937& random, std::size_t blockSize, std::size_t size) {
  std::string text;
  const std::string ends[] = {"\n", "\r", "\r\n", "\r\r", "\n\r"};
  while (text.size() < size) {
    // One line in eight, on average, has up to 699 characters, the others up to 39; either may be
    // empty.
    std::size_t length = random() % 8 == 0 ? random() % 700 : random() % 40;
    for (std::size_t i = 0; i < length; ++i) {
      text += random() % 50 == 0 ? '\0' : static_cast<char>('a' + random() % 26);
    }
    text += ends[random() % 5];
  }
  // Bytes are overwritten, so the size stays. With blockSize 4, bytes 3, 7 and 11 become CR, byte
  // 4 LF, byte 8 'x' and byte 12 LF. blockSize must be above 0, or edge never advances.
  for (std::size_t edge = blockSize; edge + 1 < text.size(); edge += blockSize) {
    text[edge - 1] = '\r';
    text[edge] = (edge / blockSize) % 2 ? '\n' : 'x';
  }
  return text;
}

}  // namespace testsupport
