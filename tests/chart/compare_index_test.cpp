#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "chart/chart_state.h"
#include "chart/name_index.h"
#include "text/characters.h"

namespace {

// An index line as the person block writes it: link, name padded to 32, RIN, dates.
std::string indexLine(const char* prefix, int chart, int position, const std::string& name,
                      int rin = 1, const char* birth = "", const char* death = "") {
  char text[600];
  std::snprintf(text, sizeof text, "<A HREF = \"%s_%3.3d.html#p01n%2.2d\">%-32.32s</A> %5d %14s %14s",
                prefix, chart, position, name.c_str(), rin, birth, death);
  return text;
}

int compare(const std::string& a, const std::string& b) {
  const char* first = a.c_str();
  const char* second = b.c_str();
  return chart::compareIndexLines(&first, &second);
}

void expectOrdered(const std::string& lower, const std::string& higher) {
  EXPECT_EQ(compare(lower, higher), -1) << lower << "\n" << higher;
  EXPECT_EQ(compare(higher, lower), 1) << lower << "\n" << higher;
}

TEST(CompareIndexLines, IgnoresCaseOfTheName) {
  expectOrdered(indexLine("ped", 9, 1, "smith Anne"), indexLine("ped", 1, 15, "Smith John"));
}

TEST(CompareIndexLines, FoldsOnlyAToZDownward) {
  // 'A' folds to 'a' (0x61), which sorts after '_' (0x5F) and '[' (0x5B).
  expectOrdered(indexLine("ped", 1, 1, "_under"), indexLine("ped", 1, 2, "Apple"));
  expectOrdered(indexLine("ped", 1, 1, "[x"), indexLine("ped", 1, 2, "Apple"));
  // Bytes above 127 count unsigned and are not folded.
  expectOrdered(indexLine("ped", 1, 1, "zoe"), indexLine("ped", 1, 2, "\xC9mile"));
  expectOrdered(indexLine("ped", 1, 1, "\xC9mile"), indexLine("ped", 1, 2, "\xE9mile"));
}

TEST(CompareIndexLines, StartsAtTheNameWhateverThePrefixAndChart) {
  expectOrdered(indexLine("ped", 1000, 1, "Aaron"), indexLine("ped", 5, 1, "Baker"));
  expectOrdered(indexLine("a_much_longer_prefix", 1, 1, "Aaron"), indexLine("p", 1, 1, "Baker"));
  expectOrdered(indexLine("p", 12345, 1, "Adams"), indexLine("ped", 2, 1, "adamson"));
}

TEST(CompareIndexLines, EqualNamesGoByRinAndDatesThenWholeLine) {
  expectOrdered(indexLine("ped", 9, 1, "Smith John", 5), indexLine("ped", 1, 1, "Smith John", 12));
  expectOrdered(indexLine("ped", 9, 1, "Smith John", 5, "1 JAN 1900"),
                indexLine("ped", 1, 1, "Smith John", 5, "2 JAN 1900"));
  // Same name, RIN and dates on two charts: the lower chart comes first.
  expectOrdered(indexLine("ped", 2, 8, "Smith John", 5), indexLine("ped", 3, 1, "Smith John", 5));
}

TEST(CompareIndexLines, KeyIsAHundredCharacters) {
  // Equal for 100 characters from the name on, different after: the whole
  // line decides, and there the chart number comes first.
  std::string tailA = "Same" + std::string(120, 'x') + "z";
  std::string tailB = "Same" + std::string(120, 'x') + "a";
  std::string a = "<A HREF = \"ped_001.html#p01n01\">" + tailA;
  std::string b = "<A HREF = \"ped_002.html#p01n01\">" + tailB;
  expectOrdered(a, b);
}

TEST(CompareIndexLines, CaseOnlyDifferencesAreDecidedByteWise) {
  std::string upper = indexLine("ped", 1, 1, "SMITH John");
  std::string lower = indexLine("ped", 1, 1, "smith John");
  expectOrdered(upper, lower);
  EXPECT_EQ(compare(upper, upper), 0);
}

TEST(CompareIndexLines, ShorterTextSortsFirst) {
  expectOrdered("<A HREF = \"ped_001.html#p01n01\">Smith", "<A HREF = \"ped_001.html#p01n01\">Smith John");
  expectOrdered("", "a");
}

// The order written out plainly: the name starts after the last '>' before
// the last "</A>" (the line's start when there is none); a hundred bytes of
// its key (accents removed, non-ASCII folded), then of the name itself,
// compared with A to Z folded, then the whole line folded, then bytes.
int plainOrder(const std::string& a, const std::string& b) {
  auto nameOf = [](const std::string& line) -> std::string {
    std::size_t close = line.rfind("</A>");
    if (close == std::string::npos) return line;
    std::size_t open = close == 0 ? std::string::npos : line.rfind('>', close - 1);
    return open == std::string::npos ? line : line.substr(open + 1);
  };
  auto folded = [](std::string text, std::size_t limit) {
    for (char& c : text) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return text.substr(0, limit);
  };
  auto sign = [](int value) { return (value > 0) - (value < 0); };
  auto key = [&](const std::string& line) {
    std::string out;
    text::appendUnaccentedFolded(nameOf(line), out);
    return folded(out, 100);
  };
  int result = sign(key(a).compare(key(b)));
  if (result == 0) result = sign(folded(nameOf(a), 100).compare(folded(nameOf(b), 100)));
  if (result == 0) result = sign(folded(a, std::string::npos).compare(folded(b, std::string::npos)));
  if (result == 0) result = sign(a.compare(b));
  return result;
}

TEST(CompareIndexLines, AgreesWithThePlainOrderOnOddLines) {
  // Pieces that make or imitate the link's tags, in prefixes, names and tails.
  const std::vector<std::string> pieces = {"</A>", "</A", "<", ">", "\">", "/", "A", "a", "B", "b", "_",
                                           " ", "&amp;", "\xC9", "\xE9", "Smith", "smith", "[", "z",
                                           "\xC3\x89", "E\xCC\x81", "\xC3\xA9", "\xC3\x98", "\xE4\xB8\xAD"};
  std::mt19937 random(11);
  std::vector<std::string> lines;
  for (int i = 0; i < 1500; ++i) {
    std::string line;
    if (i % 2) {
      std::string prefix, name;
      for (unsigned n = random() % 6; n > 0; --n) prefix += pieces[random() % pieces.size()];
      for (unsigned n = random() % 5; n > 0; --n) name += pieces[random() % 7 + 7];
      line = indexLine(prefix.c_str(), static_cast<int>(random() % 3), 1, name, static_cast<int>(random() % 3));
    }
    for (unsigned n = random() % 8; n > 0; --n) line += pieces[random() % pieces.size()];
    if (random() % 4 == 0) line += std::string(random() % 130, random() % 2 ? 'x' : 'X');
    lines.push_back(line);
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    for (std::size_t j = i % 7; j < lines.size(); j += 7) {
      ASSERT_EQ(compare(lines[i], lines[j]), plainOrder(lines[i], lines[j]))
          << "\"" << lines[i] << "\"\n\"" << lines[j] << "\"";
    }
  }
}

TEST(CompareIndexLines, KeysGiveTheSameOrder) {
  // Names around eight, sixteen and 24 characters, equal and case-different
  // prefixes, the bytes beside the letters and above 127, odd tags.
  const std::vector<std::string> names = {"", "a", "Abcdefg", "abcdefgh", "ABCDEFGH", "abcdefghi", "abcdefgh ",
                                          "abcdefgH&amp;", "Smith John", "smith john", "Smith Johnson", "Smyth",
                                          "abcdefghijklmnoP", "abcdefghijklmnop", "abcdefghijklmnopq",
                                          "Abcdefghijklmnopqrstuvw", "abcdefghijklmnopqrstuvwx",
                                          "ABCDEFGHIJKLMNOPQRSTUVWXy", "abcdefghijklmnopqrstuvwxY",
                                          "@[`{\xC1\xDA\xFF", "Smith John @[`{ Zz\xC1\xDA\xFA\xE1z",
                                          "Smith John @[`{ _z", "_bcdefghijklmnopqrstuvwx",
                                          "@_`{", "Smith John @[`{ Zz\xDB",
                                          "de M\xC3\x89" "DICIS Catherine", "de MEDICIS Catherine", "de ME\xCC\x81" "DICIS",
                                          "\xC3\x89mile", "emile", "\xC3\xA9mile", "\xC3\x98rsted", "Orsted",
                                          "abcdefghijklmnopqrstuvw\xC3\xA9", "abcdefghijklmnopqrstuvwe\xCC\x81x"};
  const std::vector<std::string> tails = {"", " 12", "</A>", "\">x</A> 3", " \xE9", "x"};
  std::vector<std::string> lines;
  for (const std::string& name : names) {
    for (const std::string& tail : tails) {
      lines.push_back(indexLine("ped", 1, 2, name, 7) + tail);
      lines.push_back("<A HREF = \"p\">" + name + "</A>" + tail);
      lines.push_back(name + tail);
    }
  }
  std::mt19937 random(3);
  for (int i = 0; i < 400; ++i) {
    std::string line = indexLine("q", static_cast<int>(random() % 3), 1, names[random() % names.size()]);
    line[random() % line.size()] = "<>/A\"a "[random() % 7];
    lines.push_back(line);
  }
  // Each line prepared once, as the sort does.
  std::vector<fsort::RecordKey> keys(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) chart::prepareIndexLine(lines[i].c_str(), lines[i].size(), keys[i]);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& a = lines[i];
    const fsort::RecordKey& keyA = keys[i];
    for (std::size_t j = 0; j < lines.size(); ++j) {
      const std::string& b = lines[j];
      const fsort::RecordKey& keyB = keys[j];
      ASSERT_EQ(chart::compareIndexKeys(a.c_str(), keyA, b.c_str(), keyB), compare(a, b))
          << "\"" << a << "\"\n\"" << b << "\"";
      // The sort orders by the leading words alone where they differ.
      if (int order = fsort::orderByWords(keyA, keyB, chart::kIndexKeyOrderedWords)) {
        ASSERT_EQ(order, compare(a, b)) << "\"" << a << "\"\n\"" << b << "\"";
      }
    }
  }
}

// An index line whose name is padded to 32 columns, as the person block pads it.
std::string paddedLine(const char* prefix, int chart, int position, const std::string& name) {
  std::string padded = name + std::string(32 - text::textColumns(name), ' ');
  char head[64];
  std::snprintf(head, sizeof head, "<A HREF = \"%s_%3.3d.html#p01n%2.2d\">", prefix, chart, position);
  return head + padded + "</A>     1" + std::string(30, ' ');
}

TEST(CompareIndexLines, AccentsAndCaseOfLettersBeyondAsciiAreIgnoredFirst) {
  const std::string catherine = paddedLine("ped", 3, 1, "de M\xC3\x89" "DICIS Catherine");
  const std::string maria = paddedLine("ped", 1, 1, "de MEDICIS Maria");
  const std::string montfort = paddedLine("ped", 1, 2, "de MONTFORT");
  expectOrdered(catherine, maria);
  expectOrdered(maria, montfort);
  expectOrdered(catherine, montfort);
  // Names equal but for accents or case: the names themselves decide, then
  // the whole lines, then the bytes.
  expectOrdered(paddedLine("ped", 2, 1, "Emile"), paddedLine("ped", 1, 1, "\xC3\x89mile"));
  expectOrdered(paddedLine("ped", 2, 1, "E\xCC\x81mile"), paddedLine("ped", 1, 1, "\xC3\x89mile"));
  expectOrdered(paddedLine("ped", 2, 1, "\xC3\x89mile"), paddedLine("ped", 1, 1, "\xC3\xA9mile"));
  expectOrdered(paddedLine("ped", 1, 1, "\xC3\x98rsted Hans"), paddedLine("ped", 1, 2, "\xC3\xB8rsted Ida"));
  // Marks of other kinds than Mn, and letters without a plain form, stay.
  expectOrdered(paddedLine("ped", 1, 1, "Oz"), paddedLine("ped", 1, 2, "\xC3\x98" "a"));
}

TEST(IndexRecordLength, HoldsTheLongestLine) {
  // 79-character prefix, chart -2147483648, 32 entities, RIN -2147483648, two dates of 36 entities.
  std::string prefix(79, 'p');
  std::string name;
  for (int i = 0; i < 32; ++i) name += "&amp;";
  std::string date;
  for (int i = 0; i < 36; ++i) date += "&amp;";
  std::string line = "<A HREF = \"" + prefix + "_-2147483648.html#p01n15\">" + name + "</A> -2147483648 " +
                     date + " " + date;
  EXPECT_EQ(line.size(), chart::kLongestIndexLine);
  // The sort's reader keeps recordLength - 1 characters, the newline among them.
  EXPECT_GE(chart::kIndexRecordLength - 1u, line.size() + 1);
}

}  // namespace
