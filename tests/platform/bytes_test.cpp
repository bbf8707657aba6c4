// The byte searches against plain loops, at every length and alignment; in
// a build with vector instructions these are the fast paths against the plain ones.
#include "platform/bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace {

// Bytes of every kind, the searched ones among them now and then.
std::string mixedBytes(unsigned seed, std::size_t size) {
  // The generator's output is fixed by the standard, so a seed gives the same bytes on each run
  // and a failure can be repeated.
  std::mt19937 random(seed);
  std::string text(size, 'x');
  const char often[] = {'\n', '\r', '\0', '&', '<', '>', ' '};
  for (char& c : text) {
    // Picks 0 to 6 of 24 take a byte from the list, for example 3 gives '&'; the others take a
    // random byte value.
    unsigned pick = random() % 24;
    c = pick < sizeof often ? often[pick] : static_cast<char>(random() % 256);
  }
  return text;
}

const char* naiveFirst(const char* data, std::size_t size, const char* set, std::size_t setSize) {
  for (std::size_t i = 0; i < size; ++i) {
    // The explicit set size lets NUL be a member of the set, which strchr could not limit in this
    // way.
    if (std::memchr(set, data[i], setSize)) return data + i;
  }
  return nullptr;
}

template <class Check>
void atEveryLengthAndAlignment(Check check) {
  std::string text = mixedBytes(9, 200);
  // Starts 0 to 32 step through each offset within a 32-byte block, wherever the string's buffer
  // happens to begin.
  for (std::size_t start = 0; start < 33; ++start) {
    // The range may end exactly at the end of the text but not beyond it. A failed ASSERT leaves
    // only the check, so the loops go on.
    for (std::size_t size = 0; start + size <= text.size(); ++size) check(text.data() + start, size);
  }
}

TEST(Bytes, FirstOfASet) {
  atEveryLengthAndAlignment([](const char* data, std::size_t size) {
    ASSERT_EQ((platform::firstOf<'\n', '\r'>(data, size)), naiveFirst(data, size, "\n\r", 2)) << size;
    // The third byte of the set is the NUL that ends the literal "\n\r".
    ASSERT_EQ((platform::firstOf<'\n', '\r', '\0'>(data, size)), naiveFirst(data, size, "\n\r", 3)) << size;
    ASSERT_EQ((platform::firstOf<'&', '<', '>'>(data, size)), naiveFirst(data, size, "&<>", 3)) << size;
    ASSERT_EQ((platform::plain::firstOf<'&', '<', '>'>(data, size)), naiveFirst(data, size, "&<>", 3)) << size;
  });
}

TEST(Bytes, LastOf) {
  atEveryLengthAndAlignment([](const char* data, std::size_t size) {
    // 0xff is negative where char is signed, so it shows whether bytes are compared in the same
    // type.
    for (char c : {'<', '>', '\xff'}) {
      const char* expected = nullptr;
      for (std::size_t i = size; i > 0 && !expected; --i) {
        if (data[i - 1] == c) expected = data + i - 1;
      }
      ASSERT_EQ(platform::lastOf(data, size, c), expected) << size;
      ASSERT_EQ(platform::plain::lastOf(data, size, c), expected) << size;
    }
  });
}

TEST(Bytes, LastNotOf) {
  atEveryLengthAndAlignment([](const char* data, std::size_t size) {
    // Runs of blanks, as rows end with, besides the mixed bytes.
    std::string blanks(data, size);
    // For size 10 this blanks positions 3 to 9, so the search must go back over a long run.
    for (std::size_t i = size / 3; i < size; ++i) blanks[i] = ' ';
    for (const std::string& text : {std::string(data, size), blanks}) {
      const char* expected = nullptr;
      for (std::size_t i = size; i > 0 && !expected; --i) {
        // The expected pointer must lie in text, because the strings in the list are copies with
        // buffers of their own.
        if (text[i - 1] != ' ') expected = text.data() + i - 1;
      }
      ASSERT_EQ(platform::lastNotOf(text.data(), size, ' '), expected) << size;
      ASSERT_EQ(platform::plain::lastNotOf(text.data(), size, ' '), expected) << size;
    }
  });
}

TEST(Bytes, ZeroAtIsStrnlen) {
  atEveryLengthAndAlignment([](const char* data, std::size_t size) {
    // Here the result is an index, and the full size stands for no NUL.
    ASSERT_EQ(platform::zeroAt(data, size), strnlen(data, size)) << size;
  });
}

}  // namespace
