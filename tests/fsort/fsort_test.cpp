// The whole sort against a plain in-memory sort, its merge order, its
// temporary files and its failures.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <random>

#include "sort_fixture.h"

namespace fsorttest {
namespace {

using testsupport::listDir;
using testsupport::readFile;
using testsupport::writeFile;

// Many short lines from a small alphabet (so that duplicates and case
// variants abound), empty lines, middling lines, and long lines that the sort
// must cut, some exactly at the record length.
std::string generatedInput(unsigned lines, bool finalNewline, unsigned seed) {
  std::mt19937 random(seed);
  // The sequence of mt19937 is fixed by the C++ standard and the plain remainder keeps it so,
  // whereas the library's distributions may differ; a seed thus gives the same text everywhere.
  auto below = [&](unsigned n) { return static_cast<unsigned>(random() % n); };
  auto word = [&](unsigned length, const char* alphabet, unsigned size) {
    std::string text;
    for (unsigned i = 0; i < length; ++i) text += alphabet[below(size)];
    return text;
  };
  // The lengths lie around one and two pieces of 133 characters (133 and 266), where a cut just
  // does or does not leave a remainder; 400 is one more than three pieces.
  const unsigned exactLengths[] = {131, 132, 133, 134, 265, 266, 267, 400};
  std::string text;
  for (unsigned i = 0; i < lines; ++i) {
    // On average four lines in ten have 0 to 5 characters, five have 10 to 119, and one takes a
    // listed length.
    unsigned kind = below(10);
    if (kind < 4) {
      text += word(below(6), "aAbB", 4);
    } else if (kind < 9) {
      text += word(10 + below(110), "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789", 63);
    } else {
      text += word(exactLengths[below(8)], "xyXY", 4);
    }
    text += '\n';
  }
  if (!finalNewline) text += "tail line without newline";
  return text;
}

struct LargeCase {
  const char* name;
  CompareFn compare;
  bool unique;
  bool finalNewline;
};

TEST_F(SortTest, LargeInputsMatchAnInMemorySort) {
  const LargeCase cases[] = {
      {"bytes, all records", byteOrder, false, true},
      {"bytes, unique", byteOrder, true, false},
      {"folded, unique", foldedOrder, true, true},
      {"folded, all records", foldedOrder, false, false},
  };
  unsigned seed = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = generatedInput(30000, c.finalNewline, seed++);
    ASSERT_GT(text.size(), 10u * 65267u);  // more than the pool's string buffers hold
    int merges = 0;
    fsort::sortState().onMerge = [&](const char*, const char*, const char*) { ++merges; };
    std::string sorted = sortText(text, c.compare, c.unique);
    // Shows that the input really went through temporary files; without merges only the pass in
    // memory would be tested.
    EXPECT_GE(merges, 3);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both texts in full, as EXPECT_EQ
    // would.
    EXPECT_TRUE(sorted == sortedText(toRecords(text), c.compare, c.unique));
    EXPECT_TRUE(listDir(tmp.path()).empty());
  }
}

// Orders by the first byte only, so that most records tie: the order of the
// tied ones shows how the sort treats ties.
std::int16_t firstByteOrder(const char* const* first, const char* const* second) {
  // The arguments point to the record pointers, as in qsort, hence the double dereference. An
  // empty record gives its terminating zero and so comes first; unsigned char puts bytes above 127
  // last.
  int a = static_cast<unsigned char>(**first);
  int b = static_cast<unsigned char>(**second);
  return static_cast<std::int16_t>((a > b) - (a < b));
}

// Lengths given to prepare that were not the record's strlen, and calls in all.
int wrongLengths = 0;
std::size_t prepareCalls = 0;

void prepareFirstByte(const char* record, std::size_t length, fsort::RecordKey& key) {
  // This count is not reset between passes, so one wrong length fails the later checks too.
  // `prepareCalls` is set to 0 before each measured sort.
  if (length != std::strlen(record)) ++wrongLengths;
  ++prepareCalls;
  // The same value that `firstByteOrder` compares, so both ways of sorting see the same order and
  // the same ties.
  key.words[0] = static_cast<unsigned char>(record[0]);
  key.words[1] = 0;
}

std::int16_t compareFirstBytes(const char*, const fsort::RecordKey& firstKey, const char*,
                               const fsort::RecordKey& secondKey) {
  return static_cast<std::int16_t>((firstKey.words[0] > secondKey.words[0]) - (firstKey.words[0] < secondKey.words[0]));
}

TEST_F(SortTest, AKeyedComparisonGivesTheSameOutput) {
  const std::string text = generatedInput(30000, true, 9);
  // Long lines are cut into several records, so this is more than the 30000 lines generated.
  const std::size_t records = toRecords(text).size();
  // Room for every key, and room for the keys of about one run.
  for (std::size_t limit : {fsort::kKeptKeyBytes, 12000 * sizeof(fsort::KeptKey)}) {
    for (bool unique : {false, true}) {
      SCOPED_TRACE(testing::Message() << "unique " << unique << ", limit " << limit);
      writeFile(input, text);
      // The expected text comes from the sort without keys and not from `sortedText`: what counts
      // here is that both ways treat the many tied records alike.
      SortRequest plain = request(firstByteOrder, unique);
      fsort::fsort(plain);
      std::string expected = readFile(output);
      SortRequest keyed = request(firstByteOrder, unique);
      keyed.prepare = prepareFirstByte;
      keyed.compareKeyed = compareFirstBytes;
      int merges = 0;
      fsort::sortState().onMerge = [&](const char*, const char*, const char*) { ++merges; };
      // Set only after the plain sort and put back below, so that the limit applies to the keyed
      // sort alone.
      fsort::sortState().keptLimit = limit;
      prepareCalls = 0;
      fsort::fsort(keyed);
      fsort::sortState().onMerge = nullptr;  // `merges` ends with this pass of the loop
      fsort::sortState().keptLimit = fsort::kKeptKeyBytes;
      EXPECT_GE(merges, 3);
      EXPECT_EQ(wrongLengths, 0);
      // Each record is prepared once in the sort pass; the merges prepare again
      // only the records of files whose keys were not kept.
      if (limit == fsort::kKeptKeyBytes) {
        EXPECT_EQ(prepareCalls, records);
      } else {
        EXPECT_GT(prepareCalls, records);
      }
      EXPECT_TRUE(readFile(output) == expected);
      EXPECT_TRUE(listDir(tmp.path()).empty());
      EXPECT_EQ(fsort::sortState().keptBytes, 0u);
    }
  }
}

// Calls of the keyed comparison, and those for keys that differ in words[0].
int keyedCalls = 0;
int untiedCalls = 0;

std::int16_t countedFirstBytes(const char* first, const fsort::RecordKey& firstKey, const char* second,
                               const fsort::RecordKey& secondKey) {
  ++keyedCalls;
  if (firstKey.words[0] != secondKey.words[0]) ++untiedCalls;
  return compareFirstBytes(first, firstKey, second, secondKey);
}

TEST_F(SortTest, OrderedKeyWordsLeaveOnlyTiesToTheKeyedComparison) {
  writeFile(input, generatedInput(30000, false, 11));
  SortRequest plain = request(firstByteOrder, true);
  fsort::fsort(plain);
  std::string expected = readFile(output);
  SortRequest keyed = request(firstByteOrder, true);
  keyed.prepare = prepareFirstByte;
  keyed.compareKeyed = countedFirstBytes;
  // Says that words[0] alone already orders the records. The sort should then settle differing
  // words itself and call the comparison only for equal ones, which `untiedCalls` checks.
  keyed.orderedWords = 1;
  keyedCalls = untiedCalls = 0;
  fsort::fsort(keyed);
  // Without this, the next check would also pass if the keyed comparison were never called.
  EXPECT_GT(keyedCalls, 0);
  EXPECT_EQ(untiedCalls, 0);
  EXPECT_TRUE(readFile(output) == expected);
}

// Shorter records first, then byte order.
std::int16_t lengthOrder(const char* const* first, const char* const* second) {
  std::size_t a = std::strlen(*first);
  std::size_t b = std::strlen(*second);
  if (a != b) return a < b ? -1 : 1;
  return byteOrder(first, second);
}

void prepareLength(const char*, std::size_t length, fsort::RecordKey& key) { key.words[0] = length; }

std::int16_t compareLengthKeys(const char* first, const fsort::RecordKey& firstKey, const char* second,
                               const fsort::RecordKey& secondKey) {
  if (firstKey.words[0] != secondKey.words[0]) return firstKey.words[0] < secondKey.words[0] ? -1 : 1;
  // byteOrder takes pointers to record pointers, so the addresses of the parameters are passed.
  return byteOrder(&first, &second);
}

TEST_F(SortTest, AKeptKeyServesOnlyARecordOfItsLength) {
  const std::string text = generatedInput(30000, true, 10);
  // Before the first merge every line of its first file grows by two characters
  // (which leaves that file sorted): the kept keys of those records no longer fit them.
  auto sortWithGrownFile = [&](SortRequest& r) {
    writeFile(input, text);
    bool grown = false;
    fsort::sortState().onMerge = [&](const char* first, const char*, const char*) {
      // The hook runs for each merge, but only the first may change its file; otherwise records
      // would grow again in later merges.
      if (grown) return;
      grown = true;
      std::string lines = readFile(first), longer;
      // "ab" becomes "abzz", but its kept key still says 2. Trusting that key would put the record
      // before a line of 3 characters from the other file, although it now has 4 and belongs after
      // it.
      for (std::size_t start = 0, end; (end = lines.find('\n', start)) != std::string::npos; start = end + 1) {
        longer += lines.substr(start, end - start) + "zz\n";
      }
      writeFile(first, longer);
    };
    fsort::fsort(r);
    // The hook refers to the local `grown`, which ends with this call.
    fsort::sortState().onMerge = nullptr;
    EXPECT_TRUE(grown);
    return readFile(output);
  };
  SortRequest plain = request(lengthOrder, false);
  std::string expected = sortWithGrownFile(plain);
  SortRequest keyed = request(lengthOrder, false);
  keyed.prepare = prepareLength;
  keyed.compareKeyed = compareLengthKeys;
  EXPECT_TRUE(sortWithGrownFile(keyed) == expected);
}

TEST_F(SortTest, SmallInputsFollowTheLineRules) {
  const std::string x133(133, 'x');
  const std::string y250(250, 'y');
  struct Case {
    const char* name;
    std::string input;
    bool unique;
    std::uint16_t recordLength;
    std::string expected;
  };
  // In the cut case "a", 133 x and "zz" make 136 characters: the first record takes the a and 132
  // x, and the last x goes with zz into the second. A line of exactly 133 fills its record, so its
  // newline is read as an empty record, which sorts first.
  const Case cases[] = {
      {"unique drops the repeated line", "b\na\nb\n", true, kRecordLength, "a\nb\n"},
      {"repeats kept", "b\na\nb\n", false, kRecordLength, "a\nb\nb\n"},
      {"last line without newline", "b\na\nclast", false, kRecordLength, "a\nb\nclast\n"},
      {"empty lines are records", "b\n\n\na\n", false, kRecordLength, "\n\na\nb\n"},
      {"CR LF and lone CR end lines", "b\r\na\rc\n", false, kRecordLength, "a\nb\nc\n"},
      {"a full-length line leaves an empty record", x133 + "\nw\n", false, kRecordLength,
       "\nw\n" + x133 + "\n"},
      {"a longer line is cut", "a" + x133 + "zz\n", false, kRecordLength, ("a" + x133).substr(0, 133) + "\nxzz\n"},
      {"a raised record length keeps it whole", y250 + "\na\n", false, 300, "a\n" + y250 + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sortText(c.input, byteOrder, c.unique, c.recordLength), c.expected);
  }
  EXPECT_TRUE(listDir(tmp.path()).empty());
}

using Merge = std::vector<unsigned>;

TEST_F(SortTest, MergesTakeTheTwoOldestFiles) {
  struct Case {
    unsigned lines;  // the pool takes 200 records a run
    std::vector<Merge> merges;
  };
  // Files are numbered as they are made, runs first. 900 lines give runs 0 to 4; 0 and 1 become 5,
  // 2 and 3 become 6, the left-over 4 joins 5 in 7, and 6 and 7 end in 8. Up to 200 lines there is
  // a single run and nothing to merge.
  const Case cases[] = {
      {150, {}},
      {200, {}},
      {201, {{0, 1, 2}}},
      {450, {{0, 1, 3}, {2, 3, 4}}},
      {900, {{0, 1, 5}, {2, 3, 6}, {4, 5, 7}, {6, 7, 8}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    std::string text;
    // 7919 and 1000 have no common factor, so the numbers differ for every i below 1000. Dropping
    // duplicates therefore removes nothing, and the sizes follow from the line count alone.
    for (unsigned i = 0; i < c.lines; ++i) text += std::to_string((i * 7919u) % 1000u) + " line\n";
    std::vector<Merge> merges;
    fsort::sortState().onMerge = [&](const char* a, const char* b, const char* out) {
      merges.push_back({tmpNumber(a), tmpNumber(b), tmpNumber(out)});
    };
    // Has to be set before the sort: with the full pool even 900 short lines fit into one run, and
    // no merge would be seen.
    platform::setAllocationHook(limitPool(201, 1));
    std::string sorted = sortText(text, byteOrder, true);
    EXPECT_EQ(merges, c.merges);
    EXPECT_EQ(sorted, sortedText(toRecords(text), byteOrder, true));
    EXPECT_TRUE(listDir(tmp.path()).empty());
  }
}

TEST_F(SortTest, AFullTableHoldsARunOf9999Records) {
  // With 10000 lines one record is left for a second run, which costs the single merge.
  for (unsigned lines : {9999u, 10000u}) {
    SCOPED_TRACE(lines);
    std::string text;
    for (unsigned i = lines; i > 0; --i) text += std::to_string(i) + "\n";
    int merges = 0;
    fsort::sortState().onMerge = [&](const char*, const char*, const char*) { ++merges; };
    std::string sorted = sortText(text, byteOrder, false);
    EXPECT_EQ(merges, lines == 9999u ? 0 : 1);
    EXPECT_EQ(sorted, sortedText(toRecords(text), byteOrder, false));
  }
}

TEST_F(SortTest, AnInaccessibleDirectoryMeansTheCurrentOne) {
  setenv("TMP", work.file("missing").c_str(), 1);
  // The sort falls back to the current directory, so the test moves into `work`. The listing at
  // the end then shows whether temporary files were left beside the input and output.
  testsupport::ScopedChdir inWork(work.path());
  testing::internal::CaptureStderr();
  EXPECT_EQ(sortText("b\na\n", byteOrder, false), "a\nb\n");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "Can't access tmp directory \"" + work.file("missing") +
                     "\"\nReason: No such file or directory\nTmp files normally go in /tmp\n"
                     "or as specified by TMP or TEMP environmental variables\n"
                     "Defaulting to current directory\n");
  EXPECT_EQ(listDir(work.path()), (std::vector<std::string>{"input.txt", "output.txt"}));
}

TEST_F(SortTest, AnEmptyInputGivesAnEmptyOutput) {
  for (bool unique : {false, true}) {
    for (bool keyed : {false, true}) {
      SCOPED_TRACE(testing::Message() << "unique " << unique << ", keyed " << keyed);
      writeFile(input, "");
      // The old content shows that the output is really rewritten: a sort that just returned on
      // empty input would leave it there.
      writeFile(output, "old\n");
      SortRequest r = request(firstByteOrder, unique);
      if (keyed) {
        r.prepare = prepareFirstByte;
        r.compareKeyed = compareFirstBytes;
      }
      int merges = 0;
      fsort::sortState().onMerge = [&](const char*, const char*, const char*) { ++merges; };
      testing::internal::CaptureStderr();
      fsort::fsort(r);
      fsort::sortState().onMerge = nullptr;
      EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
      EXPECT_EQ(merges, 0);
      EXPECT_TRUE(testsupport::fileExists(output));
      EXPECT_EQ(readFile(output), "");
      EXPECT_TRUE(listDir(tmp.path()).empty());
    }
  }
}

TEST_F(SortTest, AMissingInputFails) {
  SortRequest r = request(byteOrder, false);
  // EXPECT_EXIT runs the sort in a child process and matches its stderr; ^ and $ demand that
  // nothing else is printed. The input is not written in this test, so opening it is what fails.
  EXPECT_EXIT(fsort::fsort(r), testing::ExitedWithCode(255),
              "^Unable to open " + input + "\nError = 2  No such file or directory\n$");
  // The child shares the file system, so temporary files that it left behind on exit would show up
  // here.
  EXPECT_TRUE(listDir(tmp.path()).empty());
}

TEST_F(SortTest, AnInputThatCannotBeReadFails) {
  SortRequest r = request(byteOrder, false);
  // On Linux open() accepts a directory for reading and read() then fails with EISDIR, so the read
  // error is reached and not the open error.
  std::snprintf(r.inputName, sizeof r.inputName, "%s", work.path().c_str());  // opens, but reads fail
  EXPECT_EXIT(fsort::fsort(r), testing::ExitedWithCode(255),
              "^Unable to read " + work.path() + ". Aborting\nReason: Is a directory\n$");
  EXPECT_TRUE(listDir(tmp.path()).empty());
}

TEST_F(SortTest, AnOutputThatCannotBeOpenedFails) {
  writeFile(input, "a\n");
  SortRequest r = request(byteOrder, false);
  std::snprintf(r.outputName, sizeof r.outputName, "%s", work.file("no/such/dir").c_str());
  EXPECT_EXIT(fsort::fsort(r), testing::ExitedWithCode(255),
              "^Unable to open " + work.file("no/such/dir") + "\nError = 2  No such file or directory\n$");
}

TEST_F(SortTest, AFailedWriteToTheOutputFails) {
  writeFile(input, generatedInput(3000, true, 7));
  SortRequest r = request(byteOrder, false);
  // /dev/full opens like an ordinary file but fails writes with ENOSPC, so the sort gets past
  // opening its output.
  std::snprintf(r.outputName, sizeof r.outputName, "/dev/full");
  EXPECT_EXIT(fsort::fsort(r), testing::ExitedWithCode(255),
              "^Unable to write /dev/full. Aborting\nReason: No space left on device\n$");
  EXPECT_TRUE(listDir(tmp.path()).empty());
}

TEST_F(SortTest, AFailedWriteToARunFails) {
  writeFile(input, generatedInput(3000, true, 8));
  SortRequest r = request(byteOrder, false);
  auto sortUnderLimit = [&] {
    // No file may grow beyond 16384 bytes. Crossing that raises SIGXFSZ, which by default kills
    // the process; with the signal ignored, write fails with EFBIG and the sort can report it.
    // Limit and signal setting apply only in the child of EXPECT_EXIT, so the input, written
    // before, is not affected.
    rlimit limit{16384, 16384};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, SIG_IGN);
    fsort::fsort(r);
  };
  EXPECT_EXIT(sortUnderLimit(), testing::ExitedWithCode(255),
              "^Unable to write " + tmp.path() + "/fsort[^/]{6}/S0\\.TMP. Aborting\nReason: File too large\n$");
  EXPECT_TRUE(listDir(tmp.path()).empty());
}

TEST_F(SortTest, SortsRunningSideBySideKeepToTheirOwnFiles) {
  // Two processes, the same temporary directory, many runs each.
  const std::string texts[2] = {generatedInput(3000, true, 11), generatedInput(3000, false, 12)};
  const std::string inputs[2] = {work.file("a.txt"), work.file("b.txt")};
  const std::string outputs[2] = {work.file("a.out"), work.file("b.out")};
  for (int i = 0; i < 2; ++i) writeFile(inputs[i], texts[i]);
  auto sortOne = [&](int i) {
    SortRequest r = request(byteOrder, true);
    std::snprintf(r.inputName, sizeof r.inputName, "%s", inputs[i].c_str());
    std::snprintf(r.outputName, sizeof r.outputName, "%s", outputs[i].c_str());
    // The small pool makes each process write many temporary files, which would collide if both
    // used the same names.
    platform::setAllocationHook(limitPool(201, 1));
    fsort::fsort(r);
  };
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    sortOne(0);
    // _exit runs no destructors and does not return to the test framework, so the child neither
    // cleans up the fixture under the parent nor goes on with further tests.
    _exit(0);
  }
  sortOne(1);
  int status = 0;
  // The wait also ensures that outputs[0] is finished before it is read. A failed sort exits with
  // 255, which the next check sees.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(readFile(outputs[i]) == sortedText(toRecords(texts[i]), byteOrder, true));
  EXPECT_TRUE(listDir(tmp.path()).empty());
}

// Damages the table's guard from inside the sort pass.
std::int16_t damagingOrder(const char* const* first, const char* const* second) {
  // Happens on each comparison, while the order returned stays right, so the output can still be
  // checked against a sorted one.
  fsort::tableGuard() = 0;
  return byteOrder(first, second);
}

TEST_F(SortTest, ADamagedTableIsReportedAndTheSortGoesOn) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(sortText("c\nb\na\n", damagingOrder, false), "a\nb\nc\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "failed sanity test 1\nfailed sanity test 3\n");
}

}  // namespace
}  // namespace fsorttest
