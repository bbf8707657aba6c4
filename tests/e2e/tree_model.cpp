/*
 * Reads a GEDCOM file into people and families, then works out from the parent links which charts
 * a run draws. `Reader` cuts the text into lines, numbers the record headers in a first pass and
 * reads the records in a second, when pointers to records further down can be resolved.
 * `TreeModel` keeps the result and answers by number, with 0 standing for nobody. `Cascade` makes
 * charts first in, first out and remembers where people were placed. Chart numbers run on from one
 * tree to the next, while placements start afresh with each tree.
 */
#include "e2e/tree_model.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <stdexcept>

#include "gedcom/charset.h"
#include "support/date_model.h"
#include "support/test_support.h"
#include "text/characters.h"

namespace e2e {

namespace {

// The program takes at most 255 characters of a record's line and skips the rest.
constexpr std::size_t kLineLimit = 255;
constexpr std::size_t kXrefLimit = 19;
constexpr std::size_t kDateLimit = 36;
constexpr std::size_t kNamePartLimit = 49;
constexpr std::size_t kNameWidth = 100;

struct Line {
  std::string text;
  bool ended = false;  // a line end followed it
};

// CR LF counts as one line end, so "a\r\n\nb" gives "a", "" and "b". Empty lines stay in the list,
// where `levelOf` gives them -1 and they end a record. A line end that closes the data adds no
// empty line.
std::vector<Line> splitLines(const std::string& data) {
  std::vector<Line> lines;
  std::size_t start = 0;
  while (start < data.size()) {
    std::size_t end = data.find_first_of("\r\n", start);
    Line line;
    line.text = data.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (line.text.size() > kLineLimit) line.text.resize(kLineLimit);
    line.ended = end != std::string::npos;
    lines.push_back(line);
    if (end == std::string::npos) break;
    start = end + ((data[end] == '\r' && end + 1 < data.size() && data[end + 1] == '\n') ? 2 : 1);
  }
  return lines;
}

// A short line with "0 " and "TRLR" in it ends the data.
bool isTrailer(const Line& line) {
  // The line end counts as one character, even for CR LF: "0 TRLR" with its end is 6 + 1 = 7 and
  // passes, while one more blank makes 8 and fails.
  std::size_t length = line.text.size() + (line.ended ? 1 : 0);
  return length <= 7 && line.text.find("0 ") != std::string::npos && line.text.find("TRLR") != std::string::npos;
}

bool isBlank(char c) { return c == ' ' || (c >= 9 && c <= 13); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAlnum(char c) { return isDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Level of a line, -1 when it has none or is a level-0 line without a
// cross-reference; `tag` gets the position of the tag.
int levelOf(const std::string& text, std::size_t& tag) {
  std::size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  if (i >= text.size() || !isDigit(text[i])) return -1;
  std::size_t digits = i;
  // The remainder keeps a long run of digits from overflowing; "100001" therefore counts as level
  // 1.
  long level = 0;
  while (i < text.size() && isDigit(text[i])) level = (level * 10 + (text[i++] - '0')) % 100000;
  // `tag` is left unset whenever -1 is returned, so callers must look at the level before they use
  // it.
  if (level == 0) {
    std::size_t first = text.find('@', digits);
    if (first == std::string::npos || text.find('@', first + 1) == std::string::npos) return -1;
  }
  while (i < text.size() && isBlank(text[i])) ++i;
  tag = i;
  return static_cast<int>(level);
}

// The program's tag codes: a tag names the entry of this text in which it is
// first found, so "FAM" is FAMC and "AME" nothing.
enum Code {
  kName = 0, kBirt = 2, kDate = 3, kDeat = 5, kHusb = 7, kWife = 8, kFamc = 10, kBuri = 15, kChr = 16, kNone = -1
};

int tagCode(const std::string& text, std::size_t tag) {
  // The code follows from the position of the first match: "DEAT" at 24 gives 5, "CH" at 44 gives
  // 9 because CHIL comes before CHR. Order and spacing are part of the mapping, so a change to
  // this text moves the positions in the map below. BAPL to REFN have no entry there and give
  // kNone.
  static const std::string table = "NAME SEX BIRT DATE PLAC DEAT MARR HUSB WIFE CHIL FAMC FAMS BAPL ENDL TEMP REFN BURI CHR";
  std::size_t end = tag;
  while (end < text.size() && isAlnum(text[end])) ++end;
  if (end == tag) return kNone;
  static const std::map<std::size_t, int> codes = {{0, 0},   {5, 1},   {9, 2},   {14, 3},  {19, 4},
                                                    {24, 5},  {29, 6},  {34, 7},  {39, 8},  {44, 9},
                                                    {49, 10}, {54, 11}, {79, 15}, {84, 16}};
  auto found = codes.find(table.find(text.substr(tag, end - tag)));
  return found == codes.end() ? kNone : found->second;
}

// Blanks, the level, blanks, the tag, blanks: what follows is the value.
std::string valueOf(const std::string& text) {
  // Meant for lines without a cross-reference before the tag: in "1 NAME John /Smith/" the scan
  // stops at the J. Without a value `i` reaches the size and the result is empty.
  std::size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  while (i < text.size() && isDigit(text[i])) ++i;
  while (i < text.size() && isBlank(text[i])) ++i;
  while (i < text.size() && isAlnum(text[i])) ++i;
  while (i < text.size() && isBlank(text[i])) ++i;
  return text.substr(i);
}

// The text between the line's first two '@' (to the end without a second one).
std::string xrefOf(const std::string& text) {
  std::size_t first = text.find('@');
  if (first == std::string::npos) return "";
  std::size_t second = text.find('@', first + 1);
  std::string xref = text.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
  // `indexRecords` cuts its keys to the same length, so a pointer longer than the limit still
  // finds its record.
  return xref.substr(0, kXrefLimit);
}

std::string skipBlanks(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  return text.substr(i);
}

// The file's text in UTF-8.
std::string converted(gedcom::Charset set, const std::string& text) {
  std::string out(gedcom::kConvertedBytesPerByte * text.size(), '\0');
  out.resize(gedcom::convertText(set, text, out.data()));
  return out;
}

// The first `columns` columns of whole characters.
std::string cutColumns(const std::string& text, std::size_t columns) {
  std::string out;
  std::size_t used = 0;
  for (std::size_t at = 0; at < text.size();) {
    text::Cluster cluster = text::clusterAt(std::string_view(text).substr(at));
    // A character that would cross the limit ends the copy: one that is two columns wide, met
    // after 48 of 49 columns, is left out whole and the result stays at 48.
    if (used + cluster.columns > columns) break;
    out += text.substr(at, cluster.bytes);
    used += cluster.columns;
    at += cluster.bytes;
  }
  return out;
}

// Converted, cut to 49 columns, trailing spaces off (the first character stays).
std::string namePart(gedcom::Charset set, const std::string& raw) {
  std::string text = cutColumns(converted(set, raw), kNamePartLimit);
  while (text.size() > 1 && text.back() == ' ') text.pop_back();
  return text;
}

std::string trimBlanks(const std::string& text) {
  std::string out = skipBlanks(text);
  while (!out.empty() && isBlank(out.back())) out.pop_back();
  return out;
}

// "Given names /Surname/ suffix": the surname between the slashes (or the
// letters after a lone one), the given names before the first slash (or
// after the second when only blanks stand before the first), split at the
// first space.
void splitName(gedcom::Charset set, std::string value, ModelPerson& person) {
  // "John Paul /Smith/ Jr" gives John, Paul, Smith and Jr. "/Smith/ John Paul" has nothing before
  // the first slash, so John Paul become the given names and the suffix stays empty. In "John
  // /Smith Jr" the lone slash takes the letters up to the blank, and Jr is dropped.
  std::string surname, suffix;
  std::size_t slash = value.find('/');
  if (slash != std::string::npos) {
    std::size_t second = value.find('/', slash + 1);
    std::string before = value.substr(0, slash);
    if (second != std::string::npos) {
      surname = skipBlanks(value.substr(slash + 1, second - slash - 1));
      std::string after = trimBlanks(value.substr(second + 1));
      if (skipBlanks(before).empty()) {
        before = after;
      } else {
        suffix = after;
      }
    } else {
      std::size_t end = slash + 1;
      while (end < value.size() && isAlnum(value[end]) && !isDigit(value[end])) ++end;
      surname = value.substr(slash + 1, end - slash - 1);
    }
    value = before;
  }
  person.suffix = namePart(set, suffix);
  std::string first, other;
  // `value` has no blank at its start by now, as `valueOf` or `trimBlanks` took it off. A leading
  // space would leave the first given name empty and push the rest into the others.
  std::size_t space = value.find(' ');
  if (space != std::string::npos) {
    first = skipBlanks(value.substr(0, space));
    other = skipBlanks(value.substr(space + 1));
  } else {
    first = value;
  }
  person.surname = namePart(set, surname);
  person.firstGiven = namePart(set, first);
  person.otherGiven = namePart(set, other);
}


// A name part as characters (each with its marks) and their columns.
struct Characters {
  std::vector<std::string> text;
  std::vector<std::size_t> columns;
  std::size_t width = 0;

  explicit Characters(const std::string& part) {
    for (std::size_t at = 0; at < part.size();) {
      text::Cluster cluster = text::clusterAt(std::string_view(part).substr(at));
      text.push_back(part.substr(at, cluster.bytes));
      columns.push_back(cluster.columns);
      width += cluster.columns;
      at += cluster.bytes;
    }
  }
  // Needs at least one character, since back() on an empty vector is undefined; `fitName` tests
  // for that first.
  void dropLast() {
    width -= columns.back();
    text.pop_back();
    columns.pop_back();
  }
  std::string joined() const {
    std::string out;
    for (const auto& c : text) out += c;
    return out;
  }
};

// Shortens the other given names down to one character, then the suffix
// (its blank goes with it), the first given name down to one character, then
// the surname, until the name fits the width in columns.
void fitName(Characters& first, Characters& other, Characters& surname, Characters& suffix, std::size_t blanks) {
  // The 1 added limits the joined name to 99 columns. Four parts of 49 narrow characters and three
  // blanks make 200: the other names shrink to 1 (152), the suffix goes with its blank (102), and
  // the first name loses two, which leaves 47 + 1 + 1 + 1 + 49 = 99.
  while (first.width + other.width + surname.width + suffix.width + blanks + 1 > kNameWidth) {
    if (other.text.size() > 1) {
      other.dropLast();
    } else if (!suffix.text.empty()) {
      suffix.dropLast();
      if (suffix.text.empty()) --blanks;
    } else if (first.text.size() > 1) {
      first.dropLast();
    } else if (!surname.text.empty()) {
      surname.dropLast();
    } else {
      break;
    }
  }
}

class Reader {
 public:
  explicit Reader(const std::string& path) : lines_(splitLines(testsupport::readFile(path))) {}

  void read(std::vector<ModelPerson>& people, std::vector<ModelFamily>& families) {
    std::vector<std::size_t> individualLines, familyLines;
    indexRecords(individualLines, familyLines);
    for (std::size_t line : individualLines) {
      people.push_back(readPerson(line));
      people.back().xref = xrefOf(lines_[line].text);
    }
    for (std::size_t line : familyLines) families.push_back(readFamily(line));
  }

 private:
  // Record headers up to the trailer: RINs and MRINs in file order; a
  // cross-reference seen twice keeps its first record.
  void indexRecords(std::vector<std::size_t>& individuals, std::vector<std::size_t>& families) {
    for (std::size_t i = 0; i < lines_.size() && !isTrailer(lines_[i]); ++i) {
      std::size_t tag;
      const std::string& text = lines_[i].text;
      if (levelOf(text, tag) != 0) continue;
      // Level 0 means that `levelOf` has seen two '@', so neither search can fail here.
      std::size_t first = text.find('@');
      std::size_t second = text.find('@', first + 1);
      std::string type = text.substr(second + 1);
      std::int32_t number = 0;
      if (type.find("INDI") != std::string::npos) {
        individuals.push_back(i);
        number = static_cast<std::int32_t>(individuals.size());
      }
      if (type.find("FAM") != std::string::npos) {
        families.push_back(i);
        number = static_cast<std::int32_t>(families.size());
      }
      // emplace leaves an existing entry alone. A record of another type goes in with number 0, so
      // it too keeps a later individual or family of the same name from being found.
      numbers_.emplace(text.substr(first + 1, second - first - 1).substr(0, kXrefLimit), number);
    }
  }

  // A pointer to VOID points nowhere, whatever record has that name.
  std::int32_t numberOf(const std::string& text) const {
    std::string xref = xrefOf(text);
    if (xref == "VOID") return 0;
    auto found = numbers_.find(xref);
    return found == numbers_.end() ? 0 : found->second;
  }

  // Walks the level-1 lines of the record whose header is at `header`,
  // handing each to `onLine`; an event's DATE goes to `date(code)`.
  template <typename OnLine, typename DateOf>
  void walkRecord(std::size_t header, OnLine onLine, DateOf dateOf) const {
    std::size_t i = header + 1;
    while (i < lines_.size() && !isTrailer(lines_[i])) {
      std::size_t tag;
      const std::string& text = lines_[i].text;
      int level = levelOf(text, tag);
      if (level <= 0) return;
      if (level != 1) {
        ++i;
        continue;
      }
      int code = tagCode(text, tag);
      ++i;
      // The inner loop uses up the lines below an event and stops on the next line of level 1 or
      // lower without stepping over it, so the outer loop still handles that line. Events without
      // a wanted date pass through here with a null `date`.
      if (code == 2 || code == 5 || code == 6 || code == 15 || code == 16) {
        std::string* date = dateOf(code);
        for (; i < lines_.size() && !isTrailer(lines_[i]); ++i) {
          int inner = levelOf(lines_[i].text, tag);
          if (inner <= 1) break;
          // A DATE deeper than level 2, such as one below a source citation, is passed over. A
          // later DATE overwrites an earlier one.
          if (inner == 2 && date && tagCode(lines_[i].text, tag) == kDate) {
            *date = cutColumns(testsupport::plainCalendarDate(converted(charset_, valueOf(lines_[i].text))), kDateLimit);
          }
        }
        continue;
      }
      onLine(code, text);
    }
  }

  ModelPerson readPerson(std::size_t header) const {
    ModelPerson person;
    bool named = false;
    walkRecord(
        header,
        [&](int code, const std::string& text) {
          if (code == kName && !named) {
            person.name = valueOf(text);
            splitName(charset_, person.name, person);
            named = true;
          }
          // The first NAME counts but the last FAMC does, and a last FAMC that names no known
          // record sets the number back to 0.
          if (code == kFamc) person.famc = numberOf(text);
        },
        [&](int code) { return code == kBirt ? &person.birthDate : code == kDeat ? &person.deathDate : nullptr; });
    readLife(header, person);
    return person;
  }

  // The lines of the record that bear on -P, each looked at in turn.
  void readLife(std::size_t header, ModelPerson& person) const {
    bool dated = false;  // below a level-1 line whose DATEs count
    for (std::size_t i = header + 1; i < lines_.size() && !isTrailer(lines_[i]); ++i) {
      std::size_t tag;
      const std::string& text = lines_[i].text;
      int level = levelOf(text, tag);
      if (level <= 0) return;
      std::size_t end = tag;
      while (end < text.size() && isAlnum(text[end])) ++end;
      const std::string name = text.substr(tag, end - tag);
      if (level == 1) {
        // CREM, BAPM and RESN are not in the table of `tagCode`, so they are compared by their
        // full text, while coded tags also match in shortened form ("DEA" is DEAT).
        int code = tagCode(text, tag);
        bool death = code == kDeat || code == kBuri || name == "CREM";
        person.deathLine = person.deathLine || death;
        // Set anew by each level-1 line: a NOTE after a DEAT switches it off, and a DATE below
        // that NOTE is not collected.
        dated = death || code == kBirt || code == kChr || name == "BAPM";
        if (name == "RESN") {
          std::string value = valueOf(text);
          for (char& c : value) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
          if (value.find("CONFIDENTIAL") != std::string::npos || value.find("PRIVACY") != std::string::npos) {
            person.withheld = true;
          }
        }
      } else if (level == 2 && dated && tagCode(text, tag) == kDate) {
        person.eventDates.push_back(valueOf(text));
      }
    }
  }

  ModelFamily readFamily(std::size_t header) const {
    ModelFamily family;
    walkRecord(
        header,
        [&](int code, const std::string& text) {
          if (code == kHusb) family.husband = numberOf(text);
          if (code == kWife) family.wife = numberOf(text);
        },
        [](int) -> std::string* { return nullptr; });
    return family;
  }

  // Must stay declared before `charset_`, whose initializer reads it: members are initialized in
  // the order of their declaration.
  std::vector<Line> lines_;
  std::map<std::string, std::int32_t> numbers_;
  gedcom::Charset charset_ = declaredCharset(lines_);

  static gedcom::Charset declaredCharset(const std::vector<Line>& lines) {
    gedcom::HeadCharset head;
    for (const Line& line : lines) {
      if (!head.feed(line.text)) break;
    }
    return head.charset();
  }
};

}  // namespace

namespace {

bool nameless(const ModelPerson& person) {
  return person.firstGiven.empty() && person.otherGiven.empty() && person.surname.empty() && person.suffix.empty();
}

}  // namespace

std::string fullName(const ModelPerson& person) {
  if (nameless(person)) return "(no name)";
  Characters f(person.firstGiven), o(person.otherGiven), s(person.surname), x(person.suffix);
  // The count covers one blank before each part after the first given name. That blank is added
  // even when the first name is missing, so a person with only the surname Smith becomes " Smith".
  bool hasOther = !person.otherGiven.empty(), hasSurname = !person.surname.empty();
  fitName(f, o, s, x, (hasOther ? 1 : 0) + (hasSurname ? 1 : 0) + (person.suffix.empty() ? 0 : 1));
  std::string name = f.joined();
  if (hasOther) name.append(" ").append(o.joined());
  if (hasSurname) name.append(" ").append(s.joined());
  // Tested on the cut part and not on the person, since `fitName` may have removed the whole
  // suffix and its blank.
  if (!x.text.empty()) name.append(" ").append(x.joined());
  return name;
}

std::string indexName(const ModelPerson& person) {
  if (nameless(person)) return "(no name)";
  Characters f(person.firstGiven), o(person.otherGiven), s(person.surname), x(person.suffix);
  bool hasFirst = !person.firstGiven.empty(), hasOther = !person.otherGiven.empty();
  fitName(f, o, s, x, (hasFirst ? 1 : 0) + (hasOther ? 1 : 0) + (person.suffix.empty() ? 0 : 1));
  std::string name = s.joined();
  if (hasFirst) name.append(" ").append(f.joined());
  if (hasOther) name.append(" ").append(o.joined());
  if (!x.text.empty()) name.append(" ").append(x.joined());
  return name;
}

TreeModel TreeModel::load(const std::string& path) {
  TreeModel model;
  Reader(path).read(model.people_, model.families_);
  return model;
}

const ModelPerson& TreeModel::person(std::int32_t rin) const {
  // One shared empty person answers for numbers out of range; its `famc` of 0 makes `parent`
  // return 0 too.
  static const ModelPerson empty;
  return rin >= 1 && rin <= rinMax() ? people_[rin - 1] : empty;
}

std::int32_t TreeModel::parent(std::int32_t rin, int which) const {
  std::int32_t famc = person(rin).famc;
  if (famc < 1 || famc > static_cast<std::int32_t>(families_.size())) return 0;
  const ModelFamily& family = families_[famc - 1];
  return which == 0 ? family.husband : family.wife;
}

std::set<std::int32_t> TreeModel::ancestors(std::int32_t rin) const {
  std::set<std::int32_t> seen;
  std::vector<std::int32_t> todo{rin};
  while (!todo.empty()) {
    std::int32_t current = todo.back();
    todo.pop_back();
    for (int which = 0; which < 2; ++which) {
      std::int32_t next = parent(current, which);
      // A person is queued only on first entering `seen`, so someone reached along two lines
      // counts once and a loop in the records cannot keep the search going.
      if (next != 0 && seen.insert(next).second) todo.push_back(next);
    }
  }
  // Such a loop can bring the person back as an own ancestor.
  seen.erase(rin);
  return seen;
}

std::int32_t TreeModel::mostAncestors() const {
  std::int32_t best = 1;
  std::size_t most = 0;
  for (std::int32_t rin = 1; rin <= rinMax(); ++rin) {
    std::size_t count = ancestors(rin).size();
    if (count > most) {
      most = count;
      best = rin;
    }
  }
  return best;
}

std::int32_t TreeModel::someoneWithoutParents() const {
  for (std::int32_t rin = 2; rin <= rinMax(); ++rin) {
    if (parent(rin, 0) == 0 && parent(rin, 1) == 0) return rin;
  }
  return rinMax() >= 1 && parent(1, 0) == 0 && parent(1, 1) == 0 ? 1 : 0;
}

namespace {

struct Placement {
  int chart = 0;
  int position = 0;
};

struct Queued {
  std::int32_t rin;
  int chart;
  int generation;
};

class Cascade {
 public:
  Cascade(const CascadeOptions& options) : options_(options), continuing_(options.continuingChart) {}

  void run(const TreeModel& tree, int file, std::vector<ModelChart>& charts) {
    tree_ = &tree;
    file_ = file;
    // RINs start again at 1 in each file, so places left from the last tree would be taken for
    // people of this one. `continuing_` is kept, or chart numbers would repeat.
    placements_.clear();
    std::deque<Queued> queue;
    queue.push_back({options_.startRin, file == 0 ? options_.startChart : takeNumber(), 1});
    while (!queue.empty()) {
      // `makeChart` holds a reference to the front while it appends to the same deque. push_back
      // on a deque leaves references to its elements valid, but the pop has to wait until the
      // chart is made.
      charts.push_back(makeChart(queue.front(), queue));
      queue.pop_front();
    }
  }

 private:
  int takeNumber() {
    // Steps over the number of the starting chart: with startChart 3 and continuingChart 2 the
    // numbers are 2, 4, 5.
    int number = continuing_;
    if (number == options_.startChart) ++number;
    continuing_ = number + 1;
    return number;
  }

  bool placed(std::int32_t rin) const { return placements_.count(rin) != 0; }

  // Who stands at `position` of the chart of `root`: the walk goes from
  // father to mother by the position's bits and stops at anyone already on a
  // finished chart.
  std::int32_t find(std::int32_t root, int position) const {
    // A start person beyond the end of the file leaves the slots empty, but the run still makes
    // one chart for that tree.
    if (root > tree_->rinMax()) return 0;
    // Position 5 is 101 in binary: the top bit stands for the root, the 0 leads to the father and
    // the 1 to his mother. Position 1 has no lower bits and gives the root itself.
    int mask = 1;
    while (mask <= position) mask <<= 1;
    mask >>= 1;
    std::int32_t current = root;
    for (bool first = true; mask > 1; first = false) {
      mask >>= 1;
      // The root is exempt, because a continuation chart starts with someone who already stands on
      // an earlier chart. The person at the end of the walk is not tested either, so that
      // `makeChart` can show them as a cross reference.
      if (!first && placed(current)) return 0;
      current = tree_->parent(current, (position & mask) ? 1 : 0);
      if (current == 0) return 0;
    }
    return current;
  }

  ModelChart makeChart(const Queued& made, std::deque<Queued>& queue) {
    ModelChart chart;
    chart.file = file_;
    chart.number = made.chart;
    chart.generation = made.generation;
    for (int j = 1; j <= 15; ++j) {
      ModelSlot& slot = chart.slots[j];
      slot.rin = find(made.rin, j);
      if (slot.rin == 0) continue;
      slot.full = j == 1 || !placed(slot.rin);
      if (!slot.full) {
        slot.xrefChart = placements_[slot.rin].chart;
        slot.xrefPosition = placements_[slot.rin].position;
      }
      // Position 8 asks for 16 and 17, which lie beyond this chart and would be the parents on the
      // next one.
      bool goesOn = find(made.rin, 2 * j) != 0 || find(made.rin, 2 * j + 1) != 0;
      // The next chart lies four generations on: from generation 1 it is 5, which is made under a
      // limit of 6 but not under one of 5.
      if (slot.full && j >= 8 && goesOn && made.generation + 4 < options_.maxGenerations) {
        slot.continuation = takeNumber();
        queue.push_back({slot.rin, slot.continuation, made.generation + 4});
      }
    }
    // Places are recorded only after the slots are settled, so someone who stands twice on this
    // chart is drawn in full both times, and the higher position is remembered. A cross reference
    // moves the remembered place to this chart as well.
    for (int j = 1; j <= 15; ++j) {
      if (chart.slots[j].rin != 0) placements_[chart.slots[j].rin] = {chart.number, j};
    }
    return chart;
  }

  CascadeOptions options_;
  int continuing_;
  const TreeModel* tree_ = nullptr;
  int file_ = 0;
  std::map<std::int32_t, Placement> placements_;
};

}  // namespace

std::vector<ModelChart> simulateCascade(const std::vector<const TreeModel*>& trees, const CascadeOptions& options) {
  std::vector<ModelChart> charts;
  Cascade cascade(options);
  for (std::size_t i = 0; i < trees.size(); ++i) cascade.run(*trees[i], static_cast<int>(i), charts);
  return charts;
}

}  // namespace e2e
