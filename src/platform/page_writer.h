// Pages written while the next ones are drawn: the drawing thread hands each
// finished page to a writer thread, which creates and writes it
// (run_files.h: createPage, namePage, closePage).
//
// Everything the console shows comes out as if each page were written at
// once: while the writer runs, the drawing thread's console text is held
// (console.h), and the writer shows it in its place: the text made before a
// page was begun, then the page's creation, then the text made while it was
// drawn, then its writing. A page that cannot be created shows "Unable to
// open output file %s. Aborting" in place of the text drawn with it; one that
// cannot be written, its write error after that text. The run then ends at
// the drawing thread's next step, and so does a fatal end in the drawing
// thread: the writer first shows what came before it, and an earlier failure
// of the writer's is the one that counts.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

/// Creating files is most of the writers' work, and the system does it for
/// several at once; the console text is shown in order all the same.
constexpr std::size_t kPageWriters = 2;

/// Starts `writers` writer threads (with none, or when none can be started,
/// the drawing thread writes each page as it is handed over); from now on
/// the console text of the calling (drawing) thread is held.
void startPageWriter(std::size_t writers = kPageWriters);
/// Begins the page `finalName`: its bytes are to be put in the returned
/// buffer (empty) until endPage. Ends the run if the writer has failed.
std::string& beginPage(const std::string& finalName);
/// The page begun is whole: hands it to the writer. At most a few pages wait
/// for the writer at a time; this waits for room.
void endPage();
/// Waits until the writer has written every page and shown all held text,
/// then ends the writer; the console text is no longer held. A page that
/// failed ends the run here.
void stopPageWriter();

/// For exitProgram: when the writer runs, hands it what the drawing thread
/// has begun (the page begun is only created), waits until it is done and
/// ends it. Returns the status to end the run with: that of the writer's
/// failure, if it failed first, else `status`. (A fatal end while a writer
/// makes a page's file ends that job: fatal.h's WorkerEnds.)
int finishPagesForExit(int status);

/// Whether the writer thread runs (tests).
bool pageWriterRuns();

}  // namespace platform
