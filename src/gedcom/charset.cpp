/*
 * Recognises the 8-bit character set named in a GEDCOM header and turns text in that set into
 * UTF-8. HeadCharset::feed takes the header line by line and hands the CHAR value to charsetNamed;
 * the resulting set is then what convertText needs for each text. ANSEL has a path of its own,
 * since its marks must be reordered and composed, while the other sets are converted byte by byte
 * through codePointOf.
 */
#include "gedcom/charset.h"

#include <cstring>
#include <string>

#include "gedcom/charset_tables.h"
#include "text/characters.h"

namespace gedcom {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

// Only `a` is folded to upper case, so `b` must already be upper case: "ansel" matches "ANSEL",
// but nothing matches a `b` holding small letters.
bool sameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 32) : a[i];
    if (x != b[i]) return false;
  }
  return true;
}

// The next word of `text` (blanks before it skipped), taken off the front.
std::string_view nextWord(std::string_view& text) {
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  // At the end of the text the word is empty, which equals none of the words feed compares it
  // with.
  std::size_t end = 0;
  while (end < text.size() && !isSpace(text[end])) ++end;
  std::string_view word = text.substr(0, end);
  text.remove_prefix(end);
  return word;
}

// Three bytes at most, so `c` must not exceed 0xFFFF. For example 0x20AC gives 0xE2, 0x82, 0xAC:
// its top four bits, then two groups of six.
std::size_t putUtf8(char32_t c, char* out) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | c >> 6);
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  out[0] = static_cast<char>(0xE0 | c >> 12);
  out[1] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
  out[2] = static_cast<char>(0x80 | (c & 0x3F));
  return 3;
}

const char32_t* tableOf(Charset set) {
  switch (set) {
    case Charset::kAnsel: return kAnsel;
    case Charset::kCp1252: return kCp1252;
    case Charset::kCp437: return kCp437;
    case Charset::kCp850: return kCp850;
    case Charset::kMacRoman: return kMacRoman;
    default: return nullptr;
  }
}

// One byte per character: a defined byte becomes its UTF-8, any other stays.
std::size_t convertSingleBytes(Charset set, std::string_view text, char* out) {
  char* end = out;
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    // ASCII is given 0 as well, so it shares the branch that copies the byte as it is.
    char32_t point = byte < 0x80 ? 0 : codePointOf(set, byte);
    if (point == 0) {
      *end++ = c;
    } else {
      end += putUtf8(point, end);
    }
  }
  return static_cast<std::size_t>(end - out);
}

// Converted ANSEL in pieces: composed runs of Unicode, and the undefined
// bytes between them as they were.
class AnselWriter {
 public:
  AnselWriter(char* out, std::size_t room) : out_(out), end_(out), room_(room) {}

  // Characters gather in one run because a letter and its marks can only be composed when they are
  // handed over together.
  void character(char32_t c) { run_ += c; }
  void rawByte(char c) {
    // What was gathered before this byte has to come out first to keep the order of the text.
    flushRun();
    if (written() < room_) *end_++ = c;
  }
  std::size_t finish() {
    flushRun();
    return written();
  }

 private:
  std::size_t written() const { return static_cast<std::size_t>(end_ - out_); }

  void flushRun() {
    if (run_.empty()) return;
    // Composing never makes ANSEL's characters longer; the room is kept anyway.
    std::string bytes;
    text::appendComposed(run_, bytes);
    // Cut to the room left, so the copy below can't run past the caller's buffer.
    std::size_t kept = text::cutToBytes(bytes, room_ - written());
    std::memcpy(end_, bytes.data(), kept);
    end_ += kept;
    run_.clear();
  }

  char* out_;
  char* end_;
  std::size_t room_;
  std::u32string run_;
};

// Marks come before their letter in ANSEL and after it in Unicode: they wait
// for the next letter (an ASCII byte, a spacing character or an undefined
// byte); marks left at the end are written alone.
std::size_t convertAnsel(std::string_view text, char* out) {
  AnselWriter writer(out, kConvertedBytesPerByte * text.size());
  char32_t marks[256];
  std::size_t waiting = 0;
  auto flushMarks = [&]() {
    for (std::size_t i = 0; i < waiting; ++i) writer.character(marks[i]);
    waiting = 0;
  };
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    char32_t point = byte < 0x80 ? byte : kAnsel[byte - 0x80];
    // The range test comes first because it guards the table index, which would wrap for an ASCII
    // byte.
    if (byte >= 0x80 && point != 0 && kAnselCombining[byte - 0x80]) {
      // With the array full, the waiting marks are written before their letter, so any number of
      // marks in a row stays within bounds.
      if (waiting == std::size(marks)) flushMarks();
      marks[waiting++] = point;
      continue;
    }
    // A zero byte in the text also lands here and is copied unchanged.
    if (point == 0) {
      writer.rawByte(c);
    } else {
      writer.character(point);
    }
    // The marks follow whatever was just written: mark 1, mark 2, "e" comes out as "e", mark 1,
    // mark 2. After an undefined byte they start a new run.
    flushMarks();
  }
  flushMarks();
  return writer.finish();
}

}  // namespace

Charset charsetNamed(std::string_view value) {
  struct Name {
    std::string_view name;
    Charset set;
  };
  static constexpr Name kNames[] = {
      {"ANSEL", Charset::kAnsel},          {"ANSI", Charset::kCp1252},      {"IBM WINDOWS", Charset::kCp1252},
      {"WINDOWS-1252", Charset::kCp1252},  {"CP1252", Charset::kCp1252},    {"IBMPC", Charset::kCp437},
      {"IBM PC", Charset::kCp437},         {"IBM DOS", Charset::kCp437},    {"CP437", Charset::kCp437},
      {"CP850", Charset::kCp850},          {"MACINTOSH", Charset::kMacRoman}, {"MACROMAN", Charset::kMacRoman},
      {"ISO-8859-1", Charset::kLatin1},    {"ISO8859-1", Charset::kLatin1}, {"LATIN1", Charset::kLatin1},
  };
  // The whole trimmed value must match, inner blanks included: " ansi " is found, but "IBM  PC"
  // with two blanks gives kUnchanged.
  std::string_view name = trimmed(value);
  for (const Name& known : kNames) {
    if (sameIgnoringCase(name, known.name)) return known.set;
  }
  return Charset::kUnchanged;
}

// The caller must stop at the first false: the end of the search isn't recorded, and a further
// call would go on looking for a CHAR line.
bool HeadCharset::feed(std::string_view line) {
  if (first_) {
    first_ = false;
    if (line.substr(0, kByteOrderMark.size()) == kByteOrderMark) line.remove_prefix(kByteOrderMark.size());
    std::string_view rest = line;
    // Each nextWord call takes its word off `rest`, so the order of these tests matters. Text
    // after HEAD also ends the search, leaving kUnchanged.
    bool head = nextWord(rest) == "0" && nextWord(rest) == "HEAD" && trimmed(rest).empty();
    return head;
  }
  std::string_view rest = line;
  std::string_view level = nextWord(rest);
  // The next record has begun, so the header declared no set.
  if (level == "0") return false;
  // A CHAR at a deeper level, such as "2 CHAR", is passed over. On a match `rest` holds just the
  // value.
  if (level != "1" || nextWord(rest) != "CHAR") return true;
  charset_ = charsetNamed(rest);
  return false;
}

char32_t codePointOf(Charset set, unsigned char byte) {
  if (byte < 0x80) return byte;
  if (set == Charset::kLatin1) return byte;
  const char32_t* table = tableOf(set);
  // kUnchanged has no table and yields 0 for these bytes.
  return table ? table[byte - 0x80] : 0;
}

std::size_t convertText(Charset set, std::string_view text, char* out) {
  // ASCII bytes mean the same in each of these sets, so such text needs no conversion. No
  // terminating zero is written; the caller goes by the returned length.
  if (set == Charset::kUnchanged || text::isAscii(text)) {
    std::memcpy(out, text.data(), text.size());
    return text.size();
  }
  if (set == Charset::kAnsel) return convertAnsel(text, out);
  return convertSingleBytes(set, text, out);
}

}  // namespace gedcom
