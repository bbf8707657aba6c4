/*
 * Replaces each argument that has a '*' or '?' by the directory entries it matches. The same words
 * are gone through twice: the first pass counts entries and bytes, then two blocks are allocated,
 * and the second pass copies the texts and sets the pointers. Both passes share one global state,
 * whose filling flag decides whether an entry is counted or stored. A second pass that meets a
 * different number of entries ends the run, and only after that check are the caller's argc and
 * argv replaced.
 */
#include "cmdline/wildcard.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "platform/alloc.h"
#include "platform/dirsearch.h"
#include "platform/fatal.h"

namespace cmdline {
namespace {

constexpr std::size_t kArgumentLimit = 80;
constexpr std::uint32_t kSizeLimit = 64000;
constexpr std::size_t kSparePointers = 6;
constexpr char kGuard = 'U';

// The list is built twice over the same arguments: once to size the two
// blocks, once to fill them. Only the filling pass stores anything.
struct WildcardState {
  bool filling = false;
  std::uint32_t size = 0;      // bytes the entries need, summed in the counting pass
  unsigned entries = 0;        // entries counted or stored by the current pass
  unsigned counted = 0;        // entries of the counting pass
  std::string directoryPart;   // of the pattern being expanded

  char** list = nullptr;       // counted + 6 pointers, then the guard byte
  char* strings = nullptr;     // size + 4 bytes, then the guard byte
  std::size_t stringsUsed = 0;
  // Set when the filling pass would have written over a guard byte (the
  // directory grew between the passes); nothing is written there.
  bool stringsOverrun = false;
  bool listOverrun = false;
};

WildcardState wild;

bool hasWildcard(const char* text) { return std::strpbrk(text, "*?") != nullptr; }

bool anyWildcard(int argc, char** argv) {
  for (int i = 0; i < argc; ++i) {
    if (argv[i] && hasWildcard(argv[i])) return true;
  }
  return false;
}

std::size_t pointerBytes(unsigned entries) { return (entries + kSparePointers) * sizeof(char*); }
// The guard's place follows from counted, so that field must not change once the blocks exist.
char& listGuard() { return reinterpret_cast<char*>(wild.list)[pointerBytes(wild.counted)]; }
char& stringsGuard() { return wild.strings[wild.size + 4]; }

// Each entry is charged four bytes beyond its text while storing it takes two: "a.ged" counts 9
// and fills 7. The limit is tested after each addition, long before the 32-bit sum could wrap.
void countEntry(std::size_t bytes) {
  ++wild.entries;
  wild.size += static_cast<std::uint32_t>(bytes);
  if (wild.size > kSizeLimit) platform::fatal(-1, stderr, "Too many files, aborting\n");
}

void storeEntry(const std::string& head, const std::string& tail) {
  // The index advances even when nothing is stored, so entries still tells how many this pass met.
  unsigned index = wild.entries++;
  std::size_t length = head.size() + tail.size();
  if (wild.stringsUsed + length + 2 > static_cast<std::size_t>(wild.size) + 4) {
    wild.stringsOverrun = true;
    return;
  }
  if (index >= wild.counted + kSparePointers) {
    wild.listOverrun = true;
    return;
  }
  char* text = wild.strings + wild.stringsUsed;
  std::memcpy(text, head.data(), head.size());
  std::memcpy(text + head.size(), tail.data(), tail.size());
  text[length] = '\0';
  text[length + 1] = '\0';
  wild.stringsUsed += length + 2;
  wild.list[index] = text;
}

void addPlainEntry(const std::string& argument) {
  if (wild.filling) {
    storeEntry(std::string(), argument);
  } else {
    countEntry(argument.size() + 4);
  }
}

void addFoundEntry(const std::string& name) {
  if (wild.filling) {
    storeEntry(wild.directoryPart, name);
  } else {
    countEntry(name.size() + 4 + wild.directoryPart.size());
  }
}

/// Bubble sort whose bound moves down to the last swap of the pass before.
void sortEntries(char** entries, unsigned count) {
  // A count of 0 would wrap round here; expandPattern calls this only after at least one entry was
  // found. For b a c d the only swap is at 0, so the bound drops from 3 to 0 and one pass is
  // enough.
  unsigned bound = count - 1;
  while (bound > 0) {
    unsigned lastSwap = 0;
    for (unsigned i = 0; i < bound; ++i) {
      if (std::strcmp(entries[i], entries[i + 1]) > 0) {
        std::swap(entries[i], entries[i + 1]);
        lastSwap = i;
      }
    }
    bound = lastSwap;
  }
}

bool addEntriesFound(const std::string& pattern) {
  bool added = false;
  platform::DirSearch search;
  for (bool more = search.findFirst(pattern.c_str(), platform::kRegularFiles | platform::kDirectories);
       more; more = search.findNext()) {
    const platform::DirEntry& entry = search.entry();
    // Leaves out "." and ".." along with every other name that begins with a dot, even when the
    // pattern begins with one.
    if (entry.name[0] == '.') continue;
    addFoundEntry(entry.name);
    added = true;
  }
  return added;
}

void expandPattern(std::string pattern) {
  // Marks where this pattern's entries begin, so that sorting leaves those of earlier arguments in
  // place.
  unsigned first = wild.entries;
  std::string shown = pattern;
  if (shown.back() == '/') shown.pop_back();

  wild.directoryPart.assign(pattern, 0, platform::directoryPartLength(pattern.c_str()));
  bool anyFile = platform::DirSearch().findFirst(pattern.c_str(), platform::kRegularFiles);
  if (!anyFile || pattern.back() == '/') {
    if (pattern.back() != '/') pattern += '/';
    wild.directoryPart = pattern;
    pattern += "*.*";
  }

  if (!addEntriesFound(pattern)) {
    platform::printError("Can't find a file or directory named \"%s\"\n", shown.c_str());
    return;
  }
  // After an overrun some counted entries have no pointer in the list, and sorting would read
  // those slots.
  bool allStored = !wild.stringsOverrun && !wild.listOverrun;
  if (wild.filling && allStored) sortEntries(wild.list + first, wild.entries - first);
}

void expandArguments(int argc, char** argv) {
  for (int i = 0; i < argc; ++i) {
    const char* word = argv[i] ? argv[i] : "";
    // The copy stops at 80 characters, so a wildcard beyond them does not count here.
    std::string argument(word, strnlen(word, kArgumentLimit));
    if (hasWildcard(argument.c_str())) {
      expandPattern(std::move(argument));
    } else {
      addPlainEntry(argument);
    }
  }
}

void allocateLists() {
  wild.list = static_cast<char**>(platform::allocate(pointerBytes(wild.counted) + 1));
  if (!wild.list) {
    platform::fatal(-1, stderr, "Unable to allocate wild card buf for %u files", wild.counted);
  }
  wild.strings = static_cast<char*>(platform::allocate(static_cast<std::size_t>(wild.size) + 4 + 1));
  if (!wild.strings) {
    platform::fatal(-1, stderr, "Unable to allocate wild card buf of %u bytes",
                    static_cast<unsigned>(wild.size));
  }
  listGuard() = kGuard;
  stringsGuard() = kGuard;
}

void checkLists() {
  if (stringsGuard() != kGuard || wild.stringsOverrun) {
    platform::fatal(-1, stderr, "dosWld failed sanity check 1\n");
  }
  if (listGuard() != kGuard || wild.listOverrun) {
    platform::fatal(-1, stderr, "dosWld failed sanity check 2\n");
  }
  if (wild.entries != wild.counted) platform::fatal(-1, stderr, "DosWld failed sanity check 3\n");
}

}  // namespace

void dosWld(int& argc, char**& argv) {
  if (!anyWildcard(argc, argv)) return;
  releaseWildcardLists();

  wild.filling = false;
  expandArguments(argc, argv);
  wild.counted = wild.entries;

  allocateLists();

  wild.filling = true;
  // Only the entry count starts again; size and counted stay, since they place the guards and
  // bound the storing.
  wild.entries = 0;
  expandArguments(argc, argv);

  checkLists();
  // The terminator has room: checkLists has made sure that entries equals counted, and the list
  // holds six pointers more than that.
  wild.list[wild.entries] = nullptr;
  argc = static_cast<int>(wild.entries);
  argv = wild.list;
}

void releaseWildcardLists() {
  platform::release(wild.list);
  platform::release(wild.strings);
  wild = WildcardState{};
}

}  // namespace cmdline
