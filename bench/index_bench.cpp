// Times building the hash index of a GEDCOM file beside one plain sequential
// read of the same file, and the proof of the index when a later run would
// reuse it.
//
//   bench_index_bench FILE.ged      (run it in a scratch directory: the index
//                                    files are written to the current one)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "gedcom/index.h"

namespace {

double seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double plainRead(const char* path) {
  auto start = std::chrono::steady_clock::now();
  std::FILE* in = std::fopen(path, "rb");
  if (!in) {
    std::perror(path);
    std::exit(1);
  }
  static char buffer[1 << 16];
  std::size_t total = 0;
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, in)) total += n;
  std::fclose(in);
  if (total == 0) std::fprintf(stderr, "%s is empty\n", path);
  return seconds(start);
}

void removeIndexFiles(const std::string& base) {
  for (const char* extension : {".gdi", ".gdr", ".gdm"}) std::remove((base + extension).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE.ged\n", argv[0]);
    return 2;
  }
  const char* path = argv[1];
  std::string base = path;
  base = base.substr(base.find_last_of('/') + 1);
  base = base.substr(0, base.find_last_of('.'));

  gedcom::allocateIndexTables();
  double bestBuild = 1e9, bestRead = 1e9;
  for (int round = 0; round < 3; ++round) {
    removeIndexFiles(base);
    bestRead = std::min(bestRead, plainRead(path));
    auto start = std::chrono::steady_clock::now();
    gedcom::buildIndex(path);
    bestBuild = std::min(bestBuild, seconds(start));
  }
  // The files are current now: buildIndex proves them and keeps them.
  double bestProof = 1e9;
  for (int round = 0; round < 3; ++round) {
    auto start = std::chrono::steady_clock::now();
    gedcom::buildIndex(path);
    bestProof = std::min(bestProof, seconds(start));
  }
  gedcom::openIndex(path);
  std::printf("index build of %s: %d individuals, %d families\n", path, gedcom::rin_max(),
              gedcom::max_mrin());
  std::printf("  build %.3f s   plain read %.3f s   ratio %.1f (best of 3)\n", bestBuild, bestRead,
              bestBuild / bestRead);
  std::printf("  proof of the reused index %.3f s   %.2f of the build (best of 3)\n", bestProof,
              bestProof / bestBuild);
  gedcom::closeIndex(path, true);
  gedcom::releaseIndexTables();
  return 0;
}
