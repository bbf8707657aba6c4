#include "chart/text_copy.h"

#include <cstring>
#include <vector>

#include "platform/fatal.h"

namespace chart {

void copyTextFile(const char* name, platform::File& page) { copyTextFile(name, page, 256); }

void copyTextFile(const char* name, platform::File& page, int pieceLimit) {
  platform::File input = platform::File::open(name, "r");
  if (!input) platform::fatal(-1, stderr, "Unable to open input file %s. Aborting\n", name);
  std::vector<char> line(static_cast<std::size_t>(pieceLimit));
  int count;
  while ((count = input.readLine(line.data(), pieceLimit - 1)) > 0) {
    if (line[count - 1] == '\n') line[count - 1] = '\0';
    page.writeText(line.data());
    page.write("\n", 1);
  }
  input.close();
}

}  // namespace chart
