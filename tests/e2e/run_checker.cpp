#include "e2e/run_checker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

#include "e2e/tree_model.h"
#include "text/characters.h"

namespace fs = std::filesystem;

namespace e2e {

namespace {

using testsupport::readFile;

const char* const kFrames[] = {"ped_hdr.txt", "ped_tail.txt", "ndx_hdr.txt", "ndx_tail.txt"};

// ---------------------------------------------------------------- text helpers

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string escapeHtml(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out;
}

// Characters as a browser shows them, each with its columns: the three
// entities the program writes count as one column; any other character (with
// its marks) as wide as it is.
struct Shown {
  std::string text;
  std::size_t columns;
};

std::vector<Shown> shownCharacters(const std::string& text) {
  std::vector<Shown> units;
  for (std::size_t i = 0; i < text.size();) {
    text::Cluster cluster = text::clusterAt(std::string_view(text).substr(i));
    for (const char* entity : {"&amp;", "&lt;", "&gt;"}) {
      if (text.compare(i, std::char_traits<char>::length(entity), entity) == 0) {
        cluster = text::Cluster{std::char_traits<char>::length(entity), 1};
      }
    }
    units.push_back(Shown{text.substr(i, cluster.bytes), cluster.columns});
    i += cluster.bytes;
  }
  return units;
}

std::size_t shownLength(const std::string& text) {
  std::size_t columns = 0;
  for (const Shown& unit : shownCharacters(text)) columns += unit.columns;
  return columns;
}

std::string cutShown(const std::string& text, std::size_t width) {
  std::string out;
  std::size_t columns = 0;
  for (const Shown& unit : shownCharacters(text)) {
    if (columns + unit.columns > width) break;
    out += unit.text;
    columns += unit.columns;
  }
  return out;
}

// The longest start of whole shown characters within `room` bytes: a canvas
// row holds 169 bytes of markup, whatever their columns.
std::string rowCut(const std::string& text, std::size_t room) {
  std::string out;
  for (const Shown& unit : shownCharacters(text)) {
    if (out.size() + unit.text.size() > room) break;
    out += unit.text;
  }
  return out;
}

std::string trimmedRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string alignRight(const std::string& text, std::size_t width) {
  std::size_t length = shownLength(text);
  return length >= width ? text : std::string(width - length, ' ') + text;
}

std::vector<std::string> splitRows(const std::string& text) {
  std::vector<std::string> rows;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    rows.push_back(text.substr(start, end - start));
  }
  return rows;
}

std::string number3(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%3.3d", value);
  return text;
}

std::string number2(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%2.2d", value);
  return text;
}

bool startsWith(const std::string& text, const std::string& head) { return text.compare(0, head.size(), head) == 0; }
bool endsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// ------------------------------------------------------------------ problems

// Collects what is wrong with a run, so one broken rule does not drown the report.
class Problems {
 public:
  explicit Problems(std::string run) : run_(std::move(run)) {}
  std::ostringstream& add() {
    items_.emplace_back();
    return items_.back();
  }
  ~Problems() {
    if (items_.empty()) return;
    std::ostringstream report;
    std::size_t shown = std::min<std::size_t>(items_.size(), 25);
    for (std::size_t i = 0; i < shown; ++i) report << "\n  " << items_[i].str();
    ADD_FAILURE() << run_ << ": " << items_.size() << " problems" << report.str();
  }

 private:
  std::string run_;
  std::deque<std::ostringstream> items_;  // add() hands out references that must stay valid
};

// ---------------------------------------------------------------- chart layout

struct Slot {
  int row;
  int column;
};

// Name row and column of positions 1 to 15; each anchor stands on the row above.
const Slot kSlots[16] = {{0, 0},   {51, 2},  {23, 8},  {83, 8},  {9, 14},   {39, 14},  {69, 14},  {97, 14},
                         {1, 20},  {17, 20}, {31, 20}, {45, 20}, {61, 20}, {77, 20}, {89, 20}, {103, 20}};
constexpr int kRows = 108;
constexpr int kRowLimit = 169;
constexpr std::size_t kCell = 36;
constexpr std::size_t kIndexName = 32;

std::string cellAt(const std::vector<std::string>& rows, int row, int column) {
  const std::string& text = rows[row];
  return text.size() > static_cast<std::size_t>(column) ? text.substr(column) : "";
}

// ---------------------------------------------------------------------- links

struct Link {
  std::string page;    // before '#'
  std::string anchor;  // after '#', empty when none
  std::string text;    // up to the closing </a>
};

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The value of attribute `name` in the tag text, case-insensitive, or "" when absent.
bool attribute(const std::string& tag, const std::string& name, std::string& value) {
  std::string low = lower(tag);
  for (std::size_t at = low.find(name); at != std::string::npos; at = low.find(name, at + 1)) {
    if (at == 0 || !std::isspace(static_cast<unsigned char>(low[at - 1]))) continue;
    std::size_t i = at + name.size();
    while (i < low.size() && low[i] == ' ') ++i;
    if (i >= low.size() || low[i] != '=') continue;
    ++i;
    while (i < low.size() && low[i] == ' ') ++i;
    if (i >= low.size() || low[i] != '"') continue;
    std::size_t end = tag.find('"', i + 1);
    if (end == std::string::npos) return false;
    value = tag.substr(i + 1, end - i - 1);
    return true;
  }
  return false;
}

void scanAnchors(const std::string& page, std::vector<Link>& links, std::set<std::string>& names) {
  std::string low = lower(page);
  for (std::size_t at = low.find("<a"); at != std::string::npos; at = low.find("<a", at + 2)) {
    if (at + 2 >= low.size() || !std::isspace(static_cast<unsigned char>(low[at + 2]))) continue;
    std::size_t close = page.find('>', at);
    if (close == std::string::npos) break;
    std::string tag = page.substr(at, close - at);
    std::string value;
    if (attribute(tag, "name", value)) names.insert(value);
    if (attribute(tag, "href", value)) {
      Link link;
      std::size_t hash = value.find('#');
      link.page = value.substr(0, hash);
      if (hash != std::string::npos) link.anchor = value.substr(hash + 1);
      std::size_t end = low.find("</a>", close);
      link.text = page.substr(close + 1, end == std::string::npos ? std::string::npos : end - close - 1);
      links.push_back(link);
    }
  }
}

// Names in `dir`, with those in its subfolder `folder` (a path ending in '/',
// or empty) given as folder + name in place of the folder itself; sorted.
std::vector<std::string> filesOf(const std::string& dir, const std::string& folder) {
  std::vector<std::string> names = testsupport::listDir(dir);
  if (folder.empty()) return names;
  std::string top = folder.substr(0, folder.find('/'));
  names.erase(std::remove(names.begin(), names.end(), top), names.end());
  for (const std::string& name : testsupport::listDir(dir + "/" + folder)) names.push_back(folder + name);
  std::sort(names.begin(), names.end());
  return names;
}

// ------------------------------------------------------------- index order

int fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

int compareFolded(const std::string& a, std::size_t i, const std::string& b, std::size_t j, std::size_t limit) {
  for (std::size_t n = 0; n < limit; ++n, ++i, ++j) {
    if (i >= a.size() || j >= b.size()) return (i >= a.size()) == (j >= b.size()) ? 0 : (i >= a.size() ? -1 : 1);
    int x = fold(static_cast<unsigned char>(a[i])), y = fold(static_cast<unsigned char>(b[j]));
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

// Index order: the first 100 bytes of the keys (the lines from the index name
// on without accents, non-ASCII letters folded), ignoring the case of A to Z;
// then the same of the lines themselves; then the whole lines so; then the bytes.
int compareIndexEntries(const std::string& a, const std::string& b) {
  std::size_t nameA = a.find("\">") + 2, nameB = b.find("\">") + 2;
  std::string keyA, keyB;
  text::appendUnaccentedFolded(std::string_view(a).substr(nameA), keyA);
  text::appendUnaccentedFolded(std::string_view(b).substr(nameB), keyB);
  if (int byKey = compareFolded(keyA, 0, keyB, 0, 100)) return byKey;
  if (int byName = compareFolded(a, nameA, b, nameB, 100)) return byName;
  if (int byLine = compareFolded(a, 0, b, 0, std::string::npos)) return byLine;
  return a < b ? -1 : (a == b ? 0 : 1);
}

// ------------------------------------------------------------------ the check

struct ChartPage {
  std::vector<std::string> rows;
  std::set<std::string> anchors;
  std::vector<Link> links;
};

struct IndexEntry {
  int chart;
  int position;
  std::int32_t rin;
  std::string name;  // as written, padded to 32
};

class RunCheck {
 public:
  RunCheck(const RunSetup& setup, const RunWorkspace& work, const testsupport::RunResult& result)
      : setup_(setup), work_(work), result_(result), problems_(describe(setup)) {
    for (const std::string& file : setup.files) trees_.push_back(TreeModel::load(gedcomPath(file)));
    std::vector<const TreeModel*> trees;
    for (const TreeModel& tree : trees_) trees.push_back(&tree);
    CascadeOptions options{setup.startRin, setup.startChart, setup.continuingChart, setup.maxGenerations};
    charts_ = simulateCascade(trees, options);
    for (const ModelChart& chart : charts_) chartIndex_[chart.number] = &chart;
  }

  void all() {
    if (result_.status != 0) problems_.add() << "status " << result_.status << ", stderr: " << result_.err;
    checkErrors();
    checkConsole();
    checkDirectory();
    readPages();
    for (const ModelChart& chart : charts_) checkChart(chart);
    checkLinks();
    checkIndexPage();
    checkUtf8();
  }

 private:
  static std::string describe(const RunSetup& setup) {
    std::string text = "pedcascade";
    for (const std::string& arg : setup.arguments()) text += " " + arg;
    return text;
  }

  // Every page is valid UTF-8, as its frames declare, unless the trees hold
  // bytes that stay as they are.
  void checkUtf8() {
    if (setup_.strayBytes) return;
    for (const std::string& name : testsupport::listDir(work_.dir())) {
      if (!endsWith(name, ".html")) continue;
      std::string page = readFile(work_.dir() + "/" + name);
      std::string_view rest = page;
      for (std::size_t at = 0; at < page.size();) {
        char32_t codePoint = 0;
        std::size_t bytes = text::decodeUtf8(rest.substr(at), codePoint);
        if (bytes == 0) {
          problems_.add() << name << ": not UTF-8 at byte " << at << ": " << page.substr(at > 20 ? at - 20 : 0, 40);
          break;
        }
        at += bytes;
      }
    }
  }

  // Standard error holds only the data problems the file is known for, each a whole line.
  void checkErrors() {
    std::set<std::string> seen;
    for (const std::string& line : splitRows(result_.err)) seen.insert(line);
    std::set<std::string> allowed(setup_.stderrLines.begin(), setup_.stderrLines.end());
    bool whole = result_.err.empty() || result_.err.back() == '\n';
    if (setup_.missingRecordsReported) {
      for (const char* kind : {"family record ", "husband ", "wife ", "child "}) {
        for (auto it = seen.begin(); it != seen.end();) {
          it = startsWith(*it, std::string("Unable to find ") + kind) ? seen.erase(it) : std::next(it);
        }
      }
    }
    if (seen != allowed || !whole) problems_.add() << "stderr: " << result_.err.substr(0, 2000);
  }

  std::string expectedConsole() const {
    std::ostringstream out;
    out << "Generating chart with options:\n"
        << "\"r\" Start rin " << setup_.startRin << "\n\"s\" Start spouse rin " << setup_.spouseRin
        << "\n\"S\" Starting chart number " << setup_.startChart << "\n\"C\" Contining chart number "
        << setup_.continuingChart << "\n\"m\" Maximum generations to follow " << setup_.maxGenerations
        << "\n\"f\" html file names start with " << setup_.prefix << "\n";
    return out.str();
  }

  // Settings, then per file "Indexing", a line of progress texts (one per
  // position drawn, in the order the charts are made), a line break; then
  // "Sorting index file".
  void checkConsole() {
    const std::string& out = result_.out;
    std::string head = expectedConsole();
    if (!startsWith(out, head)) {
      problems_.add() << "console does not start with the settings:\n" << out.substr(0, 400);
      return;
    }
    std::size_t at = head.size();
    for (std::size_t file = 0; file < work_.gedcomNames().size(); ++file) {
      std::string indexing = "Indexing " + work_.gedcomNames()[file] + "\n\n";
      if (out.compare(at, indexing.size(), indexing) != 0) {
        problems_.add() << "expected \"" << indexing << "\" at byte " << at;
        return;
      }
      at += indexing.size();
      std::size_t end = out.find('\n', at);
      if (end == std::string::npos) {
        problems_.add() << "console ends in the progress lines";
        return;
      }
      checkProgress(out.substr(at, end - at), static_cast<int>(file));
      at = end + 1;
    }
    if (out.substr(at) != "Sorting index file\n") problems_.add() << "console ends with: " << out.substr(at, 200);
  }

  void checkProgress(const std::string& text, int file) {
    std::vector<std::string> expected;
    for (const ModelChart& chart : charts_) {
      if (chart.file != file) continue;
      for (int j = 1; j <= 15; ++j) {
        if (chart.slots[j].rin) expected.push_back("Chart " + number3(chart.number) + " Position " + number2(j) + " ");
      }
    }
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = text.find('\r', start)) != std::string::npos; start = end + 1) {
      lines.push_back(text.substr(start, end - start));
    }
    if (lines.size() != expected.size() || (!text.empty() && text.back() != '\r')) {
      problems_.add() << "file " << file << ": " << lines.size() << " progress lines, expected " << expected.size();
      return;
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (!startsWith(lines[i], expected[i]) ||
          text::textColumns(std::string_view(lines[i]).substr(expected[i].size())) != kIndexName) {
        problems_.add() << "progress line " << i << " is \"" << lines[i] << "\", expected \"" << expected[i]
                        << "\" and 32 columns";
        return;
      }
    }
  }

  // Exactly the frames, the GEDCOM copies, their index files (unless -d) and
  // the pages: no temporary file is left, here or in TMP.
  void checkDirectory() {
    std::vector<std::string> expected(std::begin(kFrames), std::end(kFrames));
    for (const std::string& name : work_.gedcomNames()) {
      expected.push_back(name);
      if (!setup_.deleteIndex) {
        std::string base = name.substr(0, name.rfind('.'));
        for (const char* extension : {".gdi", ".gdr", ".gdm"}) expected.push_back(base + extension);
      }
    }
    for (const ModelChart& chart : charts_) expected.push_back(setup_.pageName(chart.number));
    expected.push_back(setup_.indexPageName());
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> found = filesOf(work_.dir(), setup_.folder());
    if (found != expected) {
      std::vector<std::string> extra, missing;
      std::set_difference(found.begin(), found.end(), expected.begin(), expected.end(), std::back_inserter(extra));
      std::set_difference(expected.begin(), expected.end(), found.begin(), found.end(), std::back_inserter(missing));
      std::ostringstream& problem = problems_.add();
      problem << "directory differs; not expected:";
      for (std::size_t i = 0; i < extra.size() && i < 10; ++i) problem << " " << extra[i];
      problem << "; missing (" << missing.size() << "):";
      for (std::size_t i = 0; i < missing.size() && i < 10; ++i) problem << " " << missing[i];
    }
    std::vector<std::string> left = testsupport::listDir(work_.tmpDir());
    if (!left.empty()) problems_.add() << "left in TMP: " << left.front();
  }

  // Every chart page: the header file, 108 rows, a form feed, the trailer
  // file; each position's anchor on the row above its name.
  void readPages() {
    const std::string header = readFile(work_.dir() + "/ped_hdr.txt");
    const std::string trailer = readFile(work_.dir() + "/ped_tail.txt");
    for (const ModelChart& chart : charts_) {
      std::string name = setup_.pageName(chart.number);
      if (!testsupport::fileExists(work_.dir() + "/" + name)) continue;
      std::string page = readFile(work_.dir() + "/" + name);
      ChartPage& parsed = pages_[name];
      scanAnchors(page, parsed.links, parsed.anchors);
      if (!startsWith(page, header) || !endsWith(page, trailer) || page.size() < header.size() + trailer.size() + 1) {
        problems_.add() << name << ": not framed by the header and trailer files";
        continue;
      }
      std::string body = page.substr(header.size(), page.size() - header.size() - trailer.size());
      if (body.back() != '\f') {
        problems_.add() << name << ": no form feed right after the chart rows";
        continue;
      }
      body.pop_back();
      parsed.rows = splitRows(body);
      if (parsed.rows.size() != kRows || body.back() != '\n') {
        problems_.add() << name << ": " << parsed.rows.size() << " chart rows";
        parsed.rows.resize(kRows);
        continue;
      }
      for (int row = 0; row < kRows; ++row) {
        const std::string& text = parsed.rows[row];
        if (text.size() > kRowLimit || text.find_first_of("\r\f") != std::string::npos) {
          problems_.add() << name << " row " << row << " is too long or holds a control character";
        }
        if (text.empty() || (text.back() == ' ' && text.size() > 1)) {
          problems_.add() << name << " row " << row << " is empty or ends in a blank";
        }
      }
      for (int j = 1; j <= 15; ++j) {
        std::string anchor = "<A NAME=\"p01n" + number2(j) + "\"></A>";
        if (!startsWith(parsed.rows[kSlots[j].row - 1], anchor)) {
          problems_.add() << name << ": anchor of position " << j << " missing";
        }
      }
    }
  }

  // "<A HREF = "PREFIX_NNN.html#p01nPP">" at the start of `text`: chart and position.
  bool parseHref(const std::string& text, int& chart, int& position, std::size_t& end) const {
    std::string head = "<A HREF = \"" + setup_.linkPrefix() + "_";
    if (!startsWith(text, head)) return false;
    int used = 0;
    if (std::sscanf(text.c_str() + head.size(), "%d.html#p01n%2d\">%n", &chart, &position, &used) != 2 || used == 0) {
      return false;
    }
    end = head.size() + used;
    return text.compare(head.size(), used, number3(chart) + ".html#p01n" + number2(position) + "\">") == 0;
  }

  // A name cell: the name (and RIN) in 36 columns, within the row's bytes
  // from `column` on; the name ends its row, whose trailing blanks are cut.
  std::string expectedCell(const std::string& name, std::int32_t rin, int column) const {
    std::string cell = cutShown(setup_.showRin ? name + "-" + std::to_string(rin) : name, kCell);
    return trimmedRight(rowCut(cell, static_cast<std::size_t>(kRowLimit - column)));
  }

  // The name a continuation link to chart `target` at `column` shows: all of
  // it, as far as the row has room beside the link's markup.
  std::string expectedLinkName(const std::string& name, int target, int column) const {
    std::size_t markup = ("<A HREF = \"" + setup_.prefix + "_" + number3(target) + ".html#p01n01\">").size() +
                         std::string(" -></A>").size();
    std::size_t room = static_cast<std::size_t>(kRowLimit - column);
    return rowCut(name, room > markup ? room - markup : 0);
  }

  // Whether position j of `page` shows the person of RIN `rin` whose escaped
  // full name is `full`: in its cell, or as the name of its continuation link.
  bool showsPerson(const ChartPage& page, int j, const std::string& full, std::int32_t rin) const {
    std::string cell = cellAt(page.rows, kSlots[j].row, kSlots[j].column);
    int chart, position;
    std::size_t end;
    if (parseHref(cell, chart, position, end) && endsWith(cell, " -></A>")) {
      return cell.substr(end, cell.size() - end - 7) == expectedLinkName(full, chart, kSlots[j].column);
    }
    return cell == expectedCell(full, rin, kSlots[j].column);
  }

  const ChartPage* pageOf(int chart) const {
    auto found = pages_.find(setup_.pageName(chart));
    return found == pages_.end() || found->second.rows.size() != kRows ? nullptr : &found->second;
  }

  // Each position as the file's parents say it must be drawn.
  void checkChart(const ModelChart& chart) {
    const ChartPage* page = pageOf(chart.number);
    if (!page) return;
    std::string name = setup_.pageName(chart.number);
    for (int j = 1; j <= 15; ++j) {
      const ModelSlot& slot = chart.slots[j];
      const Slot& at = kSlots[j];
      std::string cell = cellAt(page->rows, at.row, at.column);
      std::string where = name + " position " + std::to_string(j);
      if (slot.rin == 0) {
        if (!cell.empty()) problems_.add() << where << " should be empty: " << cell;
        continue;
      }
      std::string sameRow = cellAt(page->rows, at.row + 2, at.column + 6);
      std::string linkRow = cellAt(page->rows, at.row + 3, at.column + 6);
      std::string full = escapeHtml(fullName(trees_[chart.file].person(slot.rin)));
      std::string expected = expectedCell(full, slot.rin, at.column);
      if (!slot.full) {
        if (cell != expected) problems_.add() << where << " shows \"" << cell << "\", expected \"" << expected << "\"";
        checkCrossReference(where, sameRow, linkRow, slot, cell, full);
        continue;
      }
      if (sameRow == "This person is the same person") problems_.add() << where << ": cross reference, expected RIN " << slot.rin << " in full";
      int target = 0, position = 0;
      std::size_t end = 0;
      bool linked = parseHref(cell, target, position, end) && endsWith(cell, " -></A>");
      if (slot.continuation == 0) {
        if (cell != expected) problems_.add() << where << " shows \"" << cell << "\", expected \"" << expected << "\"";
        continue;
      }
      if (!linked || target != slot.continuation || position != 1) {
        problems_.add() << where << ": expected a link to chart " << slot.continuation << ", found " << cell;
        continue;
      }
      std::string linkName = cell.substr(end, cell.size() - end - 7);
      std::string expectedName = expectedLinkName(full, target, at.column);
      if (linkName != expectedName) {
        problems_.add() << where << ": the link names \"" << linkName << "\", expected \"" << expectedName << "\"";
      }
      const ChartPage* next = pageOf(target);
      if (!next) continue;
      std::string first = cellAt(next->rows, kSlots[1].row, kSlots[1].column);
      if (first != expectedCell(full, slot.rin, kSlots[1].column)) {
        problems_.add() << where << ": links to \"" << linkName << "\" but person 1 of chart " << target << " is \""
                        << first << "\"";
      }
    }
  }

  void checkCrossReference(const std::string& where, const std::string& sameRow, const std::string& linkRow,
                           const ModelSlot& slot, const std::string& name, const std::string& full) {
    int chart = 0, position = 0, saidPosition = 0, saidChart = 0;
    std::size_t end = 0;
    bool parsed = sameRow == "This person is the same person" && parseHref(linkRow, chart, position, end) &&
                  std::sscanf(linkRow.c_str() + end, "as no. %d on chart no. %d", &saidPosition, &saidChart) == 2 &&
                  linkRow.substr(end) == "as no. " + std::to_string(saidPosition) + " on chart no. " +
                                             std::to_string(saidChart) + "</A>";
    if (!parsed || chart != slot.xrefChart || position != slot.xrefPosition || saidChart != chart ||
        saidPosition != position) {
      problems_.add() << where << ": expected a cross reference to no. " << slot.xrefPosition << " on chart "
                      << slot.xrefChart << ", found \"" << sameRow << "\" / \"" << linkRow << "\"";
      return;
    }
    const ChartPage* target = pageOf(chart);
    if (!target) return;
    if (!showsPerson(*target, position, full, slot.rin)) {
      problems_.add() << where << ": \"" << name << "\" refers to \""
                      << cellAt(target->rows, kSlots[position].row, kSlots[position].column) << "\"";
    }
  }

  // Every link of every page leads to a written page and an anchor on it.
  void checkLinks() {
    std::set<std::string> written;
    for (const auto& [name, page] : pages_) written.insert(name);
    written.insert(setup_.indexPageName());
    auto anchorsOf = [&](const std::string& name) -> const std::set<std::string>* {
      if (name == setup_.indexPageName()) return &indexAnchors_;
      auto found = pages_.find(name);
      return found == pages_.end() ? nullptr : &found->second.anchors;
    };
    scanAnchors(indexPage(), indexLinks_, indexAnchors_);
    // Links lead to pages beside the one they stand on.
    auto check = [&](const std::string& from, const Link& link) {
      std::string target = setup_.folder() + link.page;
      if (!written.count(target)) {
        problems_.add() << from << " links to " << link.page << ", which was not written";
      } else if (!link.anchor.empty() && !anchorsOf(target)->count(link.anchor)) {
        problems_.add() << from << " links to " << link.page << "#" << link.anchor << ", which has no such anchor";
      }
    };
    std::size_t continuations = 0;
    for (const auto& [name, page] : pages_) {
      for (const Link& link : page.links) {
        check(name, link);
        if (endsWith(link.text, " ->")) ++continuations;
      }
    }
    for (const Link& link : indexLinks_) check(setup_.indexPageName(), link);
    std::size_t chartPages = 0;
    for (const std::string& file : filesOf(work_.dir(), setup_.folder())) {
      if (startsWith(file, setup_.prefix + "_") && endsWith(file, ".html") && file != setup_.indexPageName()) {
        ++chartPages;
      }
    }
    if (chartPages != setup_.files.size() + continuations) {
      problems_.add() << chartPages << " chart pages for " << setup_.files.size() << " files and " << continuations
                      << " continuation links";
    }
  }

  const std::string& indexPage() {
    if (index_.empty() && testsupport::fileExists(work_.dir() + "/" + setup_.indexPageName())) {
      index_ = readFile(work_.dir() + "/" + setup_.indexPageName());
    }
    return index_;
  }

  // The index page: its frames around one entry per person drawn in full, in
  // order, each naming the position where that person stands.
  void checkIndexPage() {
    const std::string& page = indexPage();
    if (page.empty()) {
      problems_.add() << "no index page";
      return;
    }
    const std::string header = readFile(work_.dir() + "/ndx_hdr.txt");
    const std::string trailer = readFile(work_.dir() + "/ndx_tail.txt");
    if (!startsWith(page, header) || !endsWith(page, trailer) || page.size() < header.size() + trailer.size()) {
      problems_.add() << "index page not framed by its header and trailer";
      return;
    }
    std::vector<std::string> lines = splitRows(page.substr(header.size(), page.size() - header.size() - trailer.size()));
    std::set<std::tuple<int, int, std::int32_t>> found;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      IndexEntry entry;
      if (!parseEntry(lines[i], entry)) continue;
      if (!found.insert({entry.chart, entry.position, entry.rin}).second) {
        problems_.add() << "index entry twice: " << lines[i];
      }
      if (i > 0 && compareIndexEntries(lines[i - 1], lines[i]) >= 0) {
        problems_.add() << "index out of order:\n    " << lines[i - 1] << "\n    " << lines[i];
      }
    }
    std::set<std::tuple<int, int, std::int32_t>> expected;
    std::vector<std::set<std::int32_t>> drawn(trees_.size());
    for (const ModelChart& chart : charts_) {
      for (int j = 1; j <= 15; ++j) {
        if (!chart.slots[j].full) continue;
        expected.insert({chart.number, j, chart.slots[j].rin});
        drawn[chart.file].insert(chart.slots[j].rin);
      }
    }
    for (const auto& [chart, position, rin] : expected) {
      if (!found.count({chart, position, rin})) {
        problems_.add() << "no index entry for RIN " << rin << " at position " << position << " of chart " << chart;
      }
    }
    for (const auto& [chart, position, rin] : found) {
      if (!expected.count({chart, position, rin})) {
        problems_.add() << "unexpected index entry for RIN " << rin << " at position " << position << " of chart " << chart;
      }
    }
    if (setup_.maxGenerations != 32767) return;
    // Without a generation limit every ancestor on record is drawn in full somewhere.
    std::set<std::pair<int, std::int32_t>> indexed;  // (file, RIN) of the entries
    for (const auto& [chart, position, rin] : found) {
      auto model = chartIndex_.find(chart);
      if (model != chartIndex_.end()) indexed.insert({model->second->file, rin});
    }
    for (std::size_t file = 0; file < trees_.size(); ++file) {
      std::set<std::int32_t> wanted = trees_[file].ancestors(setup_.startRin);
      wanted.insert(setup_.startRin);
      for (std::int32_t rin : wanted) {
        if (!drawn[file].count(rin) || !indexed.count({static_cast<int>(file), rin})) {
          problems_.add() << setup_.files[file] << ": ancestor RIN " << rin << " is not in the index";
        }
      }
    }
  }

  // An index line: the link with the index name in 32 characters, then the
  // RIN and the two dates as the file records them.
  bool parseEntry(const std::string& line, IndexEntry& entry) {
    std::size_t end = 0;
    std::size_t close = line.find("</A>");
    if (!parseHref(line, entry.chart, entry.position, end) || close == std::string::npos || close < end) {
      problems_.add() << "index line is not an entry: " << line;
      return false;
    }
    entry.name = line.substr(end, close - end);
    std::string tail = line.substr(close + 4);
    auto chart = chartIndex_.find(entry.chart);
    if (chart == chartIndex_.end() || entry.position < 1 || entry.position > 15) {
      problems_.add() << "index entry for a chart that should not exist: " << line;
      return false;
    }
    const ModelSlot& slot = chart->second->slots[entry.position];
    entry.rin = slot.rin;
    if (!slot.full || shownLength(entry.name) != kIndexName) {
      problems_.add() << "index entry names a position without a person drawn in full, or a name not 32 wide: " << line;
      return true;
    }
    const ModelPerson& person = trees_[chart->second->file].person(slot.rin);
    char rin[16];
    std::snprintf(rin, sizeof rin, " %5ld ", static_cast<long>(slot.rin));
    std::string expectedTail =
        rin + alignRight(escapeHtml(person.birthDate), 14) + " " + alignRight(escapeHtml(person.deathDate), 14);
    if (tail != expectedTail) {
      problems_.add() << "index entry of RIN " << slot.rin << " ends \"" << tail << "\", expected \"" << expectedTail << "\"";
    }
    std::string name = cutShown(escapeHtml(indexName(person)), kIndexName);
    name += std::string(kIndexName - shownLength(name), ' ');
    if (entry.name != name) problems_.add() << "index entry of RIN " << slot.rin << " names \"" << entry.name << "\", expected \"" << name << "\"";
    // The position it leads to shows that person.
    const ChartPage* page = pageOf(entry.chart);
    if (page && !showsPerson(*page, entry.position, escapeHtml(fullName(person)), slot.rin)) {
      problems_.add() << "index entry leads to \"" << cellAt(page->rows, kSlots[entry.position].row,
                                                             kSlots[entry.position].column)
                      << "\": " << line;
    }
    return true;
  }

  const RunSetup& setup_;
  const RunWorkspace& work_;
  const testsupport::RunResult& result_;
  Problems problems_;
  std::vector<TreeModel> trees_;
  std::vector<ModelChart> charts_;
  std::map<int, const ModelChart*> chartIndex_;
  std::map<std::string, ChartPage> pages_;
  std::string index_;
  std::vector<Link> indexLinks_;
  std::set<std::string> indexAnchors_;
};

std::map<std::string, std::string> pagesIn(const std::string& dir, const std::string& prefix) {
  std::map<std::string, std::string> pages;
  for (const std::string& name : filesOf(dir, prefix.substr(0, prefix.rfind('/') + 1))) {
    if (startsWith(name, prefix + "_") && endsWith(name, ".html")) pages[name] = readFile(dir + "/" + name);
  }
  return pages;
}

std::map<std::string, fs::file_time_type> indexTimes(const RunWorkspace& work) {
  std::map<std::string, fs::file_time_type> times;
  for (const std::string& name : work.gedcomNames()) {
    std::string base = name.substr(0, name.rfind('.'));
    for (const char* extension : {".gdi", ".gdr", ".gdm"}) {
      std::error_code ignored;
      times[base + extension] = fs::last_write_time(work.dir() + "/" + base + extension, ignored);
    }
  }
  return times;
}

}  // namespace

std::string gedcomPath(const std::string& file) {
  return file.front() == '/' ? file : testsupport::sourcePath(file);
}

std::vector<std::string> RunSetup::arguments() const {
  std::vector<std::string> args;
  auto option = [&](const char* letter, long value, long standard) {
    if (value != standard) {
      args.push_back(letter);
      args.push_back(std::to_string(value));
    }
  };
  option("-r", startRin, 1);
  option("-s", spouseRin, 0);
  option("-S", startChart, 1);
  option("-C", continuingChart, 2);
  option("-m", maxGenerations, 32767);
  option("-R", showRin ? 1 : 0, 0);
  if (prefix != "ped") {
    args.push_back("-f");
    args.push_back(prefix);
  }
  if (deleteIndex) args.push_back("-d");
  for (const std::string& file : files) args.push_back(fs::path(file).filename().string());
  return args;
}

std::string RunSetup::pageName(int chart) const { return prefix + "_" + number3(chart) + ".html"; }

RunWorkspace::RunWorkspace(const RunSetup& setup) : setup_(setup) {
  for (const char* frame : kFrames) {
    std::string text = readFile(testsupport::sourcePath(std::string("examples/") + frame));
    text = replaceAll(text, "ped_ndx.html", setup.linkPrefix() + "_ndx.html");
    text = replaceAll(text, "ped_001.html", setup.linkPrefix() + "_" + number3(setup.startChart) + ".html");
    testsupport::writeFile(dir_.file(frame), text);
  }
  if (!setup.folder().empty()) fs::create_directories(dir_.file(setup.folder()));
  for (const std::string& file : setup.files) {
    names_.push_back(fs::path(file).filename().string());
    fs::copy_file(gedcomPath(file), dir_.file(names_.back()));
  }
}

testsupport::RunResult RunWorkspace::run() const {
  testsupport::RunOptions options;
  options.cwd = dir_.path();
  options.env = {"TMP=" + tmp_.path()};
  return testsupport::runPedcascade(setup_.arguments(), options);
}

void checkRun(const RunSetup& setup) {
  RunWorkspace work(setup);
  testsupport::RunResult first = work.run();
  RunCheck(setup, work, first).all();
  if (setup.deleteIndex) return;

  // The second run finds its index files current and makes the same pages.
  auto pages = pagesIn(work.dir(), setup.prefix);
  auto times = indexTimes(work);
  testsupport::RunResult second = work.run();
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(second.out, first.out);
  EXPECT_EQ(second.err, first.err);
  EXPECT_EQ(indexTimes(work), times) << "the index files were rebuilt";
  EXPECT_TRUE(pagesIn(work.dir(), setup.prefix) == pages) << "the second run made other pages";
}

}  // namespace e2e
