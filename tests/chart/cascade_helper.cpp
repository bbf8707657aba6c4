/*
 * Turns small tables of people and families into GEDCOM files and runs the chart code on them in
 * the current directory. Tests either hold one indexed file open through OpenGedcom or run whole
 * files through makeCharts and runCascade, then cut the resulting pages into rows to compare. Both
 * routes reset the global chart state and allocate the index tables before any file is indexed,
 * and release the tables at the end.
 */
#include "cascade_helper.h"

#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "chart/assembly.h"
#include "chart/bookkeeping.h"
#include "chart/canvas.h"
#include "chart/cascade.h"
#include "chart/chart_state.h"
#include "chart/name_index.h"
#include "chart/settings.h"
#include "chart/text_copy.h"
#include "gedcom/index.h"
#include "platform/file.h"
#include "platform/run_files.h"
#include "support/test_support.h"

namespace charttest {

namespace {

void event(std::ostringstream& out, const char* tag, const std::string& date, const std::string& place) {
  // With neither date nor place the tag line is left out too, so the record has no empty event.
  if (date.empty() && place.empty()) return;
  out << "1 " << tag << "\n";
  if (!date.empty()) out << "2 DATE " << date << "\n";
  if (!place.empty()) out << "2 PLAC " << place << "\n";
}

}  // namespace

std::string gedcomText(const std::vector<Person>& people, const std::vector<Family>& families) {
  std::ostringstream out;
  out << "0 HEAD\n1 CHAR ASCII\n";
  for (const Person& p : people) {
    out << "0 @" << p.id << "@ INDI\n";
    if (!p.name.empty()) out << "1 NAME " << p.name << "\n";
    if (p.sex) out << "1 SEX " << p.sex << "\n";
    event(out, "BIRT", p.birthDate, p.birthPlace);
    event(out, "DEAT", p.deathDate, p.deathPlace);
    if (!p.famc.empty()) out << "1 FAMC @" << p.famc << "@\n";
    // Extraction skips runs of blanks, so an empty string gives no FAMS line and "F1 F2" gives
    // two.
    std::istringstream fams(p.fams);
    for (std::string tag; fams >> tag;) out << "1 FAMS @" << tag << "@\n";
  }
  for (const Family& f : families) {
    out << "0 @" << f.id << "@ FAM\n";
    if (!f.husband.empty()) out << "1 HUSB @" << f.husband << "@\n";
    if (!f.wife.empty()) out << "1 WIFE @" << f.wife << "@\n";
    for (const std::string& child : f.children) out << "1 CHIL @" << child << "@\n";
    event(out, "MARR", f.marriageDate, f.marriagePlace);
  }
  out << "0 TRLR\n";
  return out.str();
}

void completePedigree(int generations, std::vector<Person>& people, std::vector<Family>& families) {
  // For 4 generations this gives 15 people, of whom the first 7 have parents. At least one
  // generation is needed, since the shift below would otherwise be by a negative count.
  int count = (1 << generations) - 1;
  int withParents = (1 << (generations - 1)) - 1;
  for (int k = 1; k <= count; ++k) {
    Person p;
    p.id = testsupport::numbered("I", k);
    p.name = testsupport::numbered("Given", k) + testsupport::numbered(" /Line", k) + "/";
    p.sex = (k == 1 || k % 2 == 0) ? 'M' : 'F';
    p.birthDate = std::to_string(k) + " JAN 1800";
    if (k <= withParents) p.famc = testsupport::numbered("F", k);
    // Integer division brings both parents to their child's family: people 6 and 7 are both
    // spouses in family 3.
    if (k > 1) p.fams = testsupport::numbered("F", k / 2);
    people.push_back(p);
  }
  for (int k = 1; k <= withParents; ++k) {
    Family f;
    f.id = testsupport::numbered("F", k);
    f.husband = testsupport::numbered("I", 2 * k);
    f.wife = testsupport::numbered("I", 2 * k + 1);
    f.children = {testsupport::numbered("I", k)};
    families.push_back(f);
  }
}

OpenGedcom::OpenGedcom(const std::vector<Person>& people, const std::vector<Family>& families,
                       const std::string& name)
    : name_(name) {
  testsupport::writeFile(name, gedcomText(people, families));
  // The state is cleared first, and the tables must exist before the index is built and then
  // opened.
  chart::resetChartState();
  gedcom::allocateIndexTables();
  gedcom::buildIndex(name_.c_str());
  gedcom::openIndex(name_.c_str());
}

OpenGedcom::~OpenGedcom() {
  gedcom::closeIndex(name_.c_str(), false);
  gedcom::releaseIndexTables();
}

void writeFrames() {
  testsupport::writeFile("ped_hdr.txt", "<HTML><BODY>\n<PRE>\n");
  testsupport::writeFile("ped_tail.txt", "</PRE>\n</BODY></HTML>\n");
  testsupport::writeFile("ndx_hdr.txt", "<HTML><BODY><PRE>\n");
  testsupport::writeFile("ndx_tail.txt", "</PRE></BODY></HTML>\n");
}

void makeCharts(const std::vector<std::string>& gedcomFiles) {
  chart::resetChartState();
  gedcom::allocateIndexTables();
  for (std::size_t i = 0; i < gedcomFiles.size(); ++i) {
    // The two flags mark the first and the last file; a single file gets both.
    chart::makeChartsOfFile(gedcomFiles[i].c_str(), i == 0, i + 1 == gedcomFiles.size());
  }
  gedcom::releaseIndexTables();
  platform::commitPages();
}

int runCascade(const std::vector<std::string>& gedcomFiles) {
  makeCharts(gedcomFiles);
  int status = chart::writeNameIndexPage();
  // On a nonzero status the index page is left uncommitted, while the chart pages were already
  // committed by makeCharts.
  if (status == 0) platform::commitPages();
  return status;
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> chartRows(const std::string& page) {
  std::vector<std::string> lines = splitLines(page);
  if (lines.size() < 110) throw std::runtime_error("page too short");
  return std::vector<std::string>(lines.begin() + 2, lines.begin() + 110);
}

std::string templateRow(int row) {
  // The whole canvas is saved because initCanvas overwrites it, and the row is copied into a
  // string before the saved canvas goes back.
  chart::ChartCanvas drawn = chart::canvas();
  chart::initCanvas();
  std::string text = chart::canvas().rows[row];
  chart::canvas() = drawn;
  return text;
}

}  // namespace charttest
