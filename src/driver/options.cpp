#include "driver/options.h"

#include <cstdio>
#include <cstring>

#include "chart/settings.h"
#include "cmdline/getopt.h"
#include "platform/fatal.h"

namespace driver {

std::int16_t convertNumber(const char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = (*text++ == '-');
  std::uint16_t value = 0;  // wraps modulo 65536, which is the result we want
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = static_cast<std::uint16_t>(value * 10 + (*text - '0'));
  }
  if (negative) value = static_cast<std::uint16_t>(-value);
  return static_cast<std::int16_t>(value);
}

void showSettings() {
  const chart::ChartSettings& s = chart::settings();
  std::printf("\"r\" Start rin %d\n", s.startRin);
  std::printf("\"s\" Start spouse rin %d\n", s.spouseRin);
  std::printf("\"S\" Starting chart number %d\n", s.startChart);
  std::printf("\"C\" Contining chart number %d\n", s.continuingChart);
  std::printf("\"m\" Maximum generations to follow %d\n", s.maxGenerations);
  std::printf("\"f\" html file names start with %s\n", s.filePrefix);
}

void printUsage(const char* programName) {
  std::printf("%s -[frsSCmRMn]<value> gedcomFileName\n", programName);
  platform::printError("%s\n", kVersion);
  std::printf("Generate cascading pedigree charts from PAF data.\n");
  std::printf("Charts are identical to PAF generated charts with\n");
  std::printf("the addition of all notes displayed on following pages.\n");
  std::printf("Selectable options are:\n");
  showSettings();
}

void printPrinterTypes() {
  std::printf("Allowed printer types are:\n");
  std::printf("0 = Epson\n");
  std::printf("1 = HP\n");
}

namespace {

void setPrefix(const char* value) {
  if (std::strlen(value) > static_cast<std::size_t>(chart::kMaxPrefix)) {
    platform::fatal(-1, stderr, "The file name prefix \"%s\" is longer than %d characters. Aborting\n",
                    value, chart::kMaxPrefix);
  }
  std::strcpy(chart::settings().filePrefix, value);
}

void applyOption(int letter, const char* value, const char* programName) {
  chart::ChartSettings& s = chart::settings();
  switch (letter) {
    case 'f': setPrefix(value); break;
    case 'r': s.startRin = convertNumber(value); break;
    case 's': s.spouseRin = convertNumber(value); break;
    case 'S': s.startChart = convertNumber(value); break;
    case 'C': s.continuingChart = convertNumber(value); break;
    case 'm': s.maxGenerations = convertNumber(value); break;
    case 'R': s.showRin = convertNumber(value); break;
    case 'd': s.deleteIndex = true; break;
    case 'p':
      if (convertNumber(value) >= 2) {
        std::printf("Illegal printer type\n");
        printPrinterTypes();
        platform::exitProgram(-1);
      }
      break;
    case 'n':
    case 'M':
    case 'L':
      convertNumber(value);  // accepted, no effect on the output
      break;
    default:
      printUsage(programName);
      platform::exitProgram(-1);
  }
}

}  // namespace

int readOptions(int argc, char** argv) {
  std::strcpy(chart::settings().filePrefix, "ped");
  for (;;) {
    int letter = cmdline::getopt(argc, argv, kOptionString);
    if (letter == -1) break;
    applyOption(letter, cmdline::optarg, argv[0]);
  }
  return cmdline::optind;
}

}  // namespace driver
