#include "chart/text_copy.h"

#include <cstring>

#include "platform/fatal.h"

namespace chart {

void copyTextFile(const char* name, platform::File& page) {
  platform::File input = platform::File::open(name, "r");
  if (!input) platform::fatal(-1, stderr, "Unable to open input file %s. Aborting\n", name);
  char line[256];
  int count;
  while ((count = input.readLine(line, 255)) > 0) {
    if (line[count - 1] == '\n') line[count - 1] = '\0';
    page.writeText(line);
    page.write("\n", 1);
  }
  input.close();
}

}  // namespace chart
