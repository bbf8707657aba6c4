#include "platform/page_writer.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/console.h"
#include "platform/fatal.h"
#include "platform/file.h"
#include "platform/run_files.h"

namespace platform {
namespace {

enum class JobKind { kText, kPage, kQuit };

// What became of a job's page file.
enum class Outcome { kNone, kWritten, kCreated, kNotCreated, kNotWritten, kEnded };

// One hand-over to the writers: console text, and perhaps a page.
struct Job {
  JobKind kind = JobKind::kText;
  /// Console text made before the page was begun.
  HeldText before;
  std::string name;
  /// False when the run ended while the page was drawn: it is only created.
  bool whole = true;
  /// Console text made while the page was drawn.
  HeldText during;
  std::string bytes;

  // Filled by the writer that takes the job.
  Outcome outcome = Outcome::kNone;
  int error = 0;         // of a page not made or not written
  int endedStatus = -1;  // of a fatal end on the writer's thread
  /// What the writer printed while it made the file (a fatal end's message).
  HeldText writerText;
};

// Pages waiting for the writers: enough to keep them busy, few enough to
// keep the memory they take small.
constexpr std::size_t kJobsInFlight = 16;

// Waking a writer costs a system call, and here the drawing thread's time:
// idle writers are woken once this many jobs wait for them.
constexpr std::uint32_t kJobsToWake = 4;

// The drawing thread fills jobs[produced % kJobsInFlight] and publishes it
// (`published`). A writer takes the next job (`taken`), makes its file, waits
// until the jobs before it are shown (`shown`), and shows it; the job's room
// is free then. (The counts run on past 2^32 as they wrap.)
struct PageWriterState {
  std::array<Job, kJobsInFlight> jobs;
  std::uint32_t produced = 0;
  std::atomic<std::uint32_t> published{0};
  std::atomic<std::uint32_t> taken{0};
  std::atomic<std::uint32_t> shown{0};
  /// Writers waiting for jobs.
  std::atomic<int> idle{0};
  std::vector<std::thread> writers;
  bool running = false;
  /// A page is begun and not yet handed over (jobs[produced % kJobsInFlight]).
  bool pageBegun = false;
  /// The drawing thread's console text since its last hand-over.
  HeldText held;
  /// Set at the first failure, in the order the jobs are shown; nothing is
  /// shown or written after it.
  std::atomic<bool> failed{false};
  int failureStatus = -1;

  // A run that ends while the writers are being started leaves them to the
  // end of the process.
  ~PageWriterState() {
    for (std::thread& writer : writers) {
      if (writer.joinable()) writer.detach();
    }
  }
};

PageWriterState thePageWriter;
PageWriterState& state() { return thePageWriter; }


// Without writer threads every job is done by the drawing thread as it is
// handed over.
bool withoutWriters() { return state().writers.empty(); }

Job& nextJob() {
  PageWriterState& s = state();
  return s.jobs[s.produced % kJobsInFlight];
}

// Waits for room for one more job; returns it.
Job& takeRoom() {
  PageWriterState& s = state();
  if (withoutWriters()) return nextJob();
  for (std::uint32_t seen = s.shown.load(); s.produced - seen >= kJobsInFlight; seen = s.shown.load()) {
    s.published.notify_all();  // the writers, should they wait for more
    s.shown.wait(seen);
  }
  return nextJob();
}

void doJob(Job& job);

void handOver() {
  PageWriterState& s = state();
  if (withoutWriters()) {
    doJob(nextJob());
    return;
  }
  bool page = nextJob().kind == JobKind::kPage;
  s.published.store(++s.produced);
  if (s.idle.load() > 0 && (!page || s.produced - s.taken.load() >= kJobsToWake)) s.published.notify_all();
}

// Moves the drawing thread's held text to `into`; the memory `into` had,
// emptied, takes the text held from now on.
void takeHeldText(HeldText& into) {
  HeldText& held = state().held;
  into.swap(held);
  held.clear();
}

// Hands over what the drawing thread holds, if anything, as text alone.
void handOverHeldText() {
  PageWriterState& s = state();
  if (s.held.empty()) return;
  Job& job = takeRoom();
  job.kind = JobKind::kText;
  takeHeldText(job.before);
  handOver();
}

// Tells every writer to end once all is shown; waits for them. Their
// failure status, or `status` when none failed.
int endWriters(int status) {
  PageWriterState& s = state();
  for (std::size_t i = 0; i < s.writers.size(); ++i) {
    takeRoom().kind = JobKind::kQuit;
    handOver();
  }
  for (std::thread& writer : s.writers) writer.join();
  s.writers.clear();
  s.running = false;
  holdConsoleText(nullptr);
  return s.failed.load() ? s.failureStatus : status;
}

// Creates the page's file and writes the page into it: true with the file
// and whether it was written whole (`error` the reason if not); false when
// no file could be made for it or, written whole, named.
bool makePageFile(const Job& job, PageFile& file, bool& written, int& error) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    file = createPage(job.name.c_str());
    if (!file) return false;
    written = writeFully(file.fd, job.bytes.data(), job.bytes.size(), error) == job.bytes.size();
    if (!written || namePage(file)) return true;
    // An unnamed file that cannot be named: the next one is staged.
    int nameError = errno;
    closePage(file);
    errno = nameError;
  }
  return false;
}

// The file part of a job, done by any writer at any time.
Outcome makeFile(Job& job) {
  PageFile file;
  if (!job.whole) {
    file = createPage(job.name.c_str());
    if (!file) {
      job.error = errno;
      return Outcome::kNotCreated;
    }
    closePage(file);  // the run ends: its files go
    return Outcome::kCreated;
  }
  // A page that the folder holds as it is costs no new file.
  if (holdsSamePage(job.name.c_str(), job.bytes)) return Outcome::kWritten;
  bool written = false;
  if (!makePageFile(job, file, written, job.error)) {
    job.error = errno;
    return Outcome::kNotCreated;
  }
  if (!written) {
    closePage(file);
    return Outcome::kNotWritten;
  }
  if (!closePage(file)) {
    job.error = errno;
    return Outcome::kNotWritten;
  }
  return Outcome::kWritten;
}

void fail(int status) {
  PageWriterState& s = state();
  s.failureStatus = status;
  s.failed.store(true);
}

// The console part of a job, in the order of the jobs.
void show(const Job& job) {
  job.before.writeOut();
  job.writerText.writeOut();
  switch (job.outcome) {
    case Outcome::kNone:
      break;
    case Outcome::kNotCreated:
      printOpenFailure(job.name.c_str(), job.error);
      fail(-1);
      break;
    case Outcome::kCreated:
    case Outcome::kWritten:
      job.during.writeOut();
      break;
    case Outcome::kNotWritten:
      job.during.writeOut();
      printWriteFailure(job.name.c_str(), job.error);
      fail(-1);
      break;
    case Outcome::kEnded:
      fail(job.endedStatus);
      break;
  }
}

void makeFileHeld(Job& job) {
  job.writerText.clear();
  job.outcome = Outcome::kNone;
  if (job.kind != JobKind::kPage || state().failed.load()) return;
  HeldText* drawingText = heldConsoleText();
  holdConsoleText(&job.writerText);
  try {
    WorkerEnds worker;  // a fatal end here ends the job
    job.outcome = makeFile(job);
  } catch (const WorkerEnded& ended) {
    job.outcome = Outcome::kEnded;
    job.endedStatus = ended.status;
  }
  holdConsoleText(drawingText);
}

// A job done by the drawing thread: the held text it shows goes out at once.
void doJob(Job& job) {
  makeFileHeld(job);
  if (state().failed.load()) return;
  HeldText* drawingText = heldConsoleText();
  holdConsoleText(nullptr);
  show(job);
  holdConsoleText(drawingText);
}

void waitForTurn(std::uint32_t turn) {
  std::atomic<std::uint32_t>& shown = state().shown;
  for (std::uint32_t now = shown.load(); now != turn; now = shown.load()) shown.wait(now);
}

// The number of the next job handed over, once there is one.
std::uint32_t takeJob() {
  PageWriterState& s = state();
  for (;;) {
    std::uint32_t next = s.taken.load();
    std::uint32_t published = s.published.load();
    if (next != published) {
      if (s.taken.compare_exchange_weak(next, next + 1)) return next;
      continue;
    }
    s.idle.fetch_add(1);
    if (s.taken.load() == published) s.published.wait(published);
    s.idle.fetch_sub(1);
  }
}

void writerLoop() {
  PageWriterState& s = state();
  for (;;) {
    std::uint32_t turn = takeJob();
    Job& job = s.jobs[turn % kJobsInFlight];
    bool quit = job.kind == JobKind::kQuit;
    makeFileHeld(job);
    waitForTurn(turn);
    if (!quit && !s.failed.load()) show(job);
    s.shown.store(turn + 1);
    s.shown.notify_all();
    if (quit) return;
  }
}

}  // namespace

void startPageWriter(std::size_t writers) {
  PageWriterState& s = state();
  if (s.running) return;
  s.produced = 0;
  s.published.store(0);
  s.taken.store(0);
  s.shown.store(0);
  s.idle.store(0);
  s.pageBegun = false;
  s.failed.store(false);
  s.held.clear();
  {
    CleanupSignalsHeld held;  // the writers never take them
    for (std::size_t i = 0; i < writers; ++i) {
      try {
        s.writers.emplace_back(writerLoop);
      } catch (const std::system_error&) {
        break;  // fewer writers, or none: the drawing thread does their work
      }
    }
  }
  s.running = true;
  holdConsoleText(&s.held);
}

std::string& beginPage(const std::string& finalName) {
  PageWriterState& s = state();
  Job& job = takeRoom();
  job.kind = JobKind::kPage;
  takeHeldText(job.before);
  job.name = finalName;
  job.whole = true;
  job.during.clear();
  job.bytes.clear();
  s.pageBegun = true;
  if (s.failed.load()) exitProgram(-1);
  return job.bytes;
}

void endPage() {
  PageWriterState& s = state();
  Job& job = nextJob();
  takeHeldText(job.during);
  s.pageBegun = false;
  handOver();
  if (withoutWriters() && s.failed.load()) exitProgram(-1);
}

void stopPageWriter() {
  PageWriterState& s = state();
  if (!s.running) return;
  handOverHeldText();
  if (endWriters(0) != 0) exitProgram(-1);
}

int finishPagesForExit(int status) {
  PageWriterState& s = state();
  if (!s.running) return status;
  if (s.pageBegun) {
    Job& job = nextJob();
    job.whole = false;
    takeHeldText(job.during);
    s.pageBegun = false;
    handOver();
  } else {
    handOverHeldText();
  }
  return endWriters(status);
}

}  // namespace platform
