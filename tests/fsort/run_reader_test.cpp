// Reading sorted files back through the run reader against reading them line
// by line, and the block writer against writing to the file directly.
#include <random>

#include "platform/filestatus.h"

#include "sort_fixture.h"

namespace fsorttest {
namespace {

using testsupport::readFile;
using testsupport::writeFile;

constexpr std::uint16_t kLength = 20;  // records read with room for 20 characters

struct Transcript {
  std::vector<std::string> records;  // each up to its NUL
  std::vector<std::size_t> lengths;
  std::string written;               // what writing each record back gave
};

// The records as readRecord gives them, written back with plain::writeRecord.
Transcript lineByLine(const std::string& name, const std::string& writtenName) {
  Transcript t;
  platform::File in = platform::File::open(name.c_str(), "r");
  platform::File out = platform::File::open(writtenName.c_str(), "w");
  char record[kLength + 2];
  while (fsort::readRecord(in, record, kLength + 1) != 0) {
    t.records.emplace_back(record);
    t.lengths.push_back(std::strlen(record));
    fsort::plain::writeRecord(out, record);
  }
  out.close();
  t.written = readFile(writtenName);
  return t;
}

Transcript byRunReader(const std::string& name, const std::string& writtenName) {
  Transcript t;
  platform::File in = platform::File::open(name.c_str(), "r", fsort::RunReader::kReadBufferSize);
  platform::File out = platform::File::open(writtenName.c_str(), "w");
  char spare[kLength + 1];
  {
    fsort::RunReader reader(in, kLength, spare);
    fsort::RunWriter writer(out);
    while (char* record = reader.next()) {
      t.records.emplace_back(record);
      t.lengths.push_back(reader.lastLength());
      EXPECT_TRUE(reader.writeLast(writer));
    }
    EXPECT_TRUE(writer.flush());
  }
  out.close();
  t.written = readFile(writtenName);
  return t;
}

// Texts larger than a read buffer, so that lines, CR LF pairs and cut lines
// fall across the buffer's end; NULs, CRs and overlong lines as a damaged file has.
std::string damagedText(unsigned seed, std::size_t size, bool damaged) {
  std::mt19937 random(seed);
  const char* endings[] = {"\n", "\r\n", "\r"};
  std::string text;
  while (text.size() < size) {
    std::size_t length = random() % (damaged && random() % 4 == 0 ? 50 : kLength);
    for (std::size_t i = 0; i < length; ++i) {
      char c = static_cast<char>('a' + random() % 26);
      if (damaged && random() % 60 == 0) c = '\0';
      text += c;
    }
    text += damaged ? endings[random() % 3] : "\n";
  }
  if (random() % 2) text += "tail";
  return text;
}

TEST_F(SortTest, ARunReaderGivesWhatReadingLineByLineGives) {
  std::vector<std::string> texts = {"", "a", "a\n", "\n\n", "a\r", "a\r\nb\rc\n", std::string(19, 'x') + "\n",
                                    std::string(20, 'x') + "\n", std::string(45, 'y'), std::string("a\0b\nc\n", 6)};
  for (unsigned seed = 1; seed <= 6; ++seed) {
    texts.push_back(damagedText(seed, 300000 + seed * 7919, seed % 2 == 0));
  }
  // A CR, and then a CR LF, on the last byte of the first buffer.
  std::string atBlockEnd(fsort::RunReader::kReadBufferSize - 1, 'z');
  for (std::size_t i = 10; i < atBlockEnd.size(); i += 11) atBlockEnd[i] = '\n';
  texts.push_back(atBlockEnd + "\r\nnext\n");
  texts.push_back(atBlockEnd + "\rnext\n");
  for (std::size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(i);
    writeFile(input, texts[i]);
    Transcript expected = lineByLine(input, work.file("expected.txt"));
    Transcript got = byRunReader(input, output);
    EXPECT_EQ(got.records, expected.records);
    EXPECT_EQ(got.lengths, expected.lengths);
    EXPECT_TRUE(got.written == expected.written);
  }
}

TEST_F(SortTest, ARunWriterWritesWhatItIsGiven) {
  std::mt19937 random(5);
  std::string expected;
  {
    platform::File out = platform::File::open(output.c_str(), "w");
    fsort::RunWriter writer(out);
    for (int i = 0; i < 3000; ++i) {
      // Small pieces, records, and now and then one larger than the block.
      std::size_t size = random() % 100 == 0 ? 300000 : random() % 200;
      std::string piece(size, static_cast<char>('a' + i % 26));
      if (i % 3 == 0) {
        ASSERT_TRUE(writer.writeLine(piece.data(), piece.size()));
        piece += '\n';
      } else {
        ASSERT_TRUE(writer.write(piece.data(), piece.size()));
      }
      expected += piece;
      // Only whole blocks have gone to the file.
      auto written = platform::fileStatus(output.c_str());
      ASSERT_TRUE(written);
      ASSERT_EQ(static_cast<std::size_t>(written->size) % fsort::RunWriter::kBlockBytes, 0u) << i;
      ASSERT_LE(expected.size() - static_cast<std::size_t>(written->size), fsort::RunWriter::kBlockBytes) << i;
    }
    ASSERT_TRUE(writer.flush());
    ASSERT_TRUE(out.close());
  }
  EXPECT_TRUE(readFile(output) == expected);
}

}  // namespace
}  // namespace fsorttest
