// Catches everything written to file descriptor 2 while it is alive, so tests
// can compare the exact bytes, including unbuffered write(2) calls.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "support/test_support.h"

namespace cmdlinetest {

class StderrCapture {
 public:
  StderrCapture() : path_(dir_.file("stderr.txt")) {
    std::fflush(stderr);
    saved_ = ::dup(2);
    std::FILE* target = std::fopen(path_.c_str(), "wb");
    if (saved_ < 0 || !target) throw std::runtime_error("cannot capture stderr");
    ::dup2(::fileno(target), 2);
    std::fclose(target);
  }
  ~StderrCapture() { restore(); }
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  /// Ends the capture and returns what was written.
  std::string text() {
    restore();
    return testsupport::readFile(path_);
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
    saved_ = -1;
  }

  testsupport::TempDir dir_;
  std::string path_;
  int saved_ = -1;
};

}  // namespace cmdlinetest
