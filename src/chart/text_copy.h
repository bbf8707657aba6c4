// Copying the user's header and trailer files (and the sorted index) into a page.
#pragma once

#include <string>

#include "platform/file.h"

namespace chart {

/// The frame files, in the current folder: around every chart page and
/// around the index page.
inline constexpr const char* kChartHeaderFile = "ped_hdr.txt";
inline constexpr const char* kChartTrailerFile = "ped_tail.txt";
inline constexpr const char* kIndexHeaderFile = "ndx_hdr.txt";
inline constexpr const char* kIndexTrailerFile = "ndx_tail.txt";
/// All four, in the order a run first needs them.
inline constexpr const char* kFrameFiles[] = {kChartHeaderFile, kChartTrailerFile, kIndexHeaderFile,
                                              kIndexTrailerFile};

/// "Unable to open input file %s. Aborting" and the reason for `error` on
/// standard error: a text file to copy into a page that cannot be opened.
void printInputOpenFailure(const char* name, int error);

/// Opens the text file `name` to copy into a page; one that cannot be opened
/// ends the run (printInputOpenFailure).
platform::File openTextInput(const char* name);

/// Copies the text file `name` into `page` line by line, in pieces of at most
/// 254 characters, each followed by a newline. A file that cannot be opened
/// ends the run ("Unable to open input file %s. Aborting"), as does one that
/// cannot be read ("Unable to read %s. Aborting"), each with its reason.
void copyTextFile(const char* name, platform::File& page);

/// The same with pieces of at most `pieceLimit` - 2 characters, for files whose
/// lines must arrive whole.
void copyTextFile(const char* name, platform::File& page, int pieceLimit);

/// A header or trailer copied into many pages: copyInto appends what
/// copyTextFile(name, page) writes. The file is read at the first copy (a file
/// that cannot be opened or read then ends the run the same way) and its text
/// kept for the copies after; a file larger than kMaxKeptText is read again
/// every time. `name` must outlive the object.
class RepeatedTextCopy {
 public:
  static constexpr std::size_t kMaxKeptText = 1 << 20;

  explicit RepeatedTextCopy(const char* name) : name_(name) {}
  void copyInto(std::string& page);

 private:
  const char* name_;
  bool kept_ = false;
  std::string text_;
};

}  // namespace chart
