// Pages written while the next ones are drawn: the drawing thread hands each
// finished page to the writer threads, which create, write and name it
// (run_files.h: createPage, namePage, closePage), several pages at once.
//
// Everything the console shows comes out as if each page were written at
// once: while the writers run, the drawing thread's console text is held
// (console.h), and the writers show it in the order of the pages: the text
// made before a page was begun, then the page's creation, then the text made
// while it was drawn, then its writing. A page that cannot be created shows
// "Unable to open output file %s. Aborting" and the reason in place of the
// text drawn with it; one that cannot be written, its write error after that
// text. The run then ends at the drawing thread's next step, and so does a
// fatal end in the drawing thread: the writers first show what came before
// it, and an earlier failure of theirs is the one that counts.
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
/// buffer (empty) until endPage. Ends the run if a writer has failed.
std::string& beginPage(const std::string& finalName);
/// The page begun is whole: hands it to the writers. At most a few pages
/// wait for them at a time; this waits for room.
void endPage();
/// Waits until the writers have written every page and shown all held text,
/// then ends them; the console text is no longer held. A page that failed
/// ends the run here.
void stopPageWriter();

/// For exitProgram: when the writers run, hands them what the drawing thread
/// has begun (the page begun is only created), waits until they are done and
/// ends them. Returns the status to end the run with: that of the writers'
/// failure, if one came first, else `status`. (A fatal end while a writer
/// makes a page's file ends that job: fatal.h's WorkerEnds.)
int finishPagesForExit(int status);

}  // namespace platform
