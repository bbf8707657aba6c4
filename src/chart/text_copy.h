// Copying the user's header and trailer files (and the sorted index) into a page.
#pragma once

#include "platform/file.h"

namespace chart {

/// Copies the text file `name` into `page` line by line, in pieces of at most
/// 254 characters, each followed by a newline. A file that cannot be opened
/// ends the run ("Unable to open input file %s. Aborting").
void copyTextFile(const char* name, platform::File& page);

/// The same with pieces of at most `pieceLimit` - 2 characters, for files whose
/// lines must arrive whole.
void copyTextFile(const char* name, platform::File& page, int pieceLimit);

}  // namespace chart
