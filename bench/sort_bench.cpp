// Times the external sort on a million name-index-like lines, beside `sort -u`
// of the same file.
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "fsort/fsort.h"
#include "platform/filestatus.h"

namespace {

constexpr unsigned kLines = 1000000;

const char* const kSurnames[] = {"Smith", "Jones", "Brown", "Taylor", "Wilson", "Davies", "Evans",
                                 "Thomas", "Johnson", "Roberts", "Walker", "Wright", "Robinson",
                                 "Thompson", "White", "Hughes", "Edwards", "Green", "Hall", "Wood",
                                 "Harris", "Lewis", "Martin", "Jackson", "Clarke", "Clark", "Turner",
                                 "Hill", "Scott", "Cooper", "Morris", "Ward", "Moore", "King", "Watson",
                                 "Baker", "Harrison", "Morgan", "Patel", "Young", "Allen", "Mitchell",
                                 "van der Berg", "MacDonald", "de la Cruz", "O'Brien"};
const char* const kGiven[] = {"John", "Mary", "William", "Elizabeth", "James", "Sarah", "Thomas",
                              "Anne", "George", "Margaret", "Henry", "Jane", "Charles", "Ann",
                              "Robert", "Catherine", "Joseph", "Hannah", "Richard", "Alice", "Edward",
                              "Emma", "Samuel", "Martha", "David", "Ellen", "Frederick", "Susan"};
const char* const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                               "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// The array is taken by reference so that N comes from its type, and a list can grow without a
// count to keep in step. A plain pointer does not match this template.
template <typename T, std::size_t N>
const char* pick(std::mt19937& random, T (&list)[N]) {
  return list[random() % N];
}

// One date in five is empty. The others are 11 characters wide, such as " 3 MAR 1750", and the day
// stops at 28 so that it exists in each month.
std::string date(std::mt19937& random) {
  if (random() % 5 == 0) return "";
  char text[32];
  std::snprintf(text, sizeof text, "%2u %s %4u", static_cast<unsigned>(1 + random() % 28), pick(random, kMonths),
                static_cast<unsigned>(1600 + random() % 400));
  return text;
}

void writeInput(const std::string& name) {
  std::FILE* out = std::fopen(name.c_str(), "w");
  if (!out) {
    std::perror(name.c_str());
    std::exit(1);
  }
  // The seed is fixed so that repeated runs of this program time the same input.
  std::mt19937 random(20240601);
  for (unsigned i = 0; i < kLines; ++i) {
    std::string person = pick(random, kSurnames);
    person += std::string(" ") + pick(random, kGiven);
    if (random() % 2) person += std::string(" ") + pick(random, kGiven);
    if (random() % 8 == 0) for (auto& c : person) c = static_cast<char>(std::toupper(c));
    // The fields are padded to fixed widths, an empty date becoming 13 blanks. The longest name,
    // "van der Berg Elizabeth Elizabeth", fills its 32 columns exactly, so each line takes 103
    // bytes with its newline. The first 15 characters are the same in all lines, and a comparison
    // has to walk past them before it can find a difference.
    std::fprintf(out, "<A HREF = \"ped_%3.3u.html#p%2.2un%2.2u\">%-32s</A> %5u %13s %13s\n",
                 static_cast<unsigned>(1 + random() % 999), static_cast<unsigned>(1 + random() % 15),
                 static_cast<unsigned>(1 + random() % 4), person.c_str(),
                 static_cast<unsigned>(1 + random() % 99999), date(random).c_str(), date(random).c_str());
  }
  std::fclose(out);
}

int folded(unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

// Case-insensitive (A to Z only), then byte order.
std::int16_t foldedOrder(const char* const* first, const char* const* second) {
  // Compared as unsigned, bytes above 127 sort after ASCII instead of before it.
  const auto* a = reinterpret_cast<const unsigned char*>(*first);
  const auto* b = reinterpret_cast<const unsigned char*>(*second);
  for (;; ++a, ++b) {
    int difference = folded(*a) - folded(*b);
    if (difference != 0) return difference < 0 ? -1 : 1;
    // The folded bytes are equal here, so a zero in one string is a zero in both. If only one had
    // ended, its zero would have made the difference above and put the shorter string first.
    if (*a == 0) break;
  }
  // The tie-break keeps strings that differ only in case apart: "Smith" and "SMITH" fold alike,
  // then 'm' (109) against 'M' (77) gives 1. Zero is returned only for identical bytes, which
  // matters because the request asks for unique lines.
  int bytes = std::strcmp(*first, *second);
  // strcmp promises only a sign, so its result is reduced to -1, 0 or 1 before it is narrowed to
  // 16 bits.
  return static_cast<std::int16_t>((bytes > 0) - (bytes < 0));
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Counts newline characters, so a last line without one is left out. A file that cannot be opened
// gives -1, which is printed as it is.
long countLines(const std::string& name) {
  std::FILE* in = std::fopen(name.c_str(), "r");
  if (!in) return -1;
  long lines = 0;
  for (int c; (c = std::getc(in)) != EOF;) lines += c == '\n';
  std::fclose(in);
  return lines;
}

}  // namespace

int main() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/sortbench.XXXXXX";
  // mkdtemp replaces the six X characters in place, so the directory's name can be copied from
  // pattern only after this call.
  if (!mkdtemp(pattern.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string dir = pattern;
  const std::string input = dir + "/index.txt";
  const std::string sorted = dir + "/fsort.txt";
  const std::string reference = dir + "/sort-u.txt";
  writeInput(input);
  auto status = platform::fileStatus(input.c_str());
  std::printf("input: %u lines, %lld bytes\n", kLines, static_cast<long long>(status ? status->size : -1));

  fsort::SortRequest request;
  fsort::fsortInit(request);
  std::snprintf(request.inputName, sizeof request.inputName, "%s", input.c_str());
  std::snprintf(request.outputName, sizeof request.outputName, "%s", sorted.c_str());
  request.compare = foldedOrder;
  request.unique = 1;
  auto start = std::chrono::steady_clock::now();
  fsort::fsort(request);
  double fsortSeconds = secondsSince(start);

  std::string command = "sort -u '" + input + "' -o '" + reference + "'";
  start = std::chrono::steady_clock::now();
  // This time includes starting a shell and the sort process, while fsort above runs inside this
  // one.
  int result = std::system(command.c_str());
  double sortSeconds = secondsSince(start);

  std::printf("fsort (unique, case-insensitive): %.3f s, %ld lines out\n", fsortSeconds, countLines(sorted));
  std::printf("sort -u: %.3f s, %ld lines out%s\n", sortSeconds, countLines(reference),
              result == 0 ? "" : " (failed)");
  std::remove(input.c_str());
  std::remove(sorted.c_str());
  std::remove(reference.c_str());
  // rmdir removes only an empty directory, hence the three files go first.
  rmdir(dir.c_str());
  return 0;
}
