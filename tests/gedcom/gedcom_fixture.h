// Shared set-up of the gedcom tests: a fresh module state, the bucket table,
// and a scratch directory as the current directory (index files land there).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "gedcom/index.h"
#include "support/test_support.h"

namespace gedcomtest {

class GedcomTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gedcom::resetModuleState();
    gedcom::allocateIndexTables();
    chdir_ = std::make_unique<testsupport::ScopedChdir>(dir_.path());
  }
  void TearDown() override {
    chdir_.reset();
    gedcom::resetModuleState();
  }

  /// Writes `content` as `name`, builds its index and opens it.
  void openGedcom(const std::string& name, const std::string& content) {
    testsupport::writeFile(name, content);
    gedcom::buildIndex(name.c_str());
    gedcom::openIndex(name.c_str());
  }

  testsupport::TempDir dir_;
  std::unique_ptr<testsupport::ScopedChdir> chdir_;
};

/// Little-endian 32-bit field at `offset` of `bytes`.
inline std::int32_t le32(const std::string& bytes, std::size_t offset) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes.at(offset + i));
  return static_cast<std::int32_t>(v);
}

/// NUL-terminated text in a field of `bytes`.
inline std::string field(const std::string& bytes, std::size_t offset, std::size_t width) {
  std::string text = bytes.substr(offset, width);
  return text.substr(0, text.find('\0'));
}

}  // namespace gedcomtest
