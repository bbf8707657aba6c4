// Ordering a run's entries by their leads without comparisons, against a
// stable sort by comparison.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "fsort/sort_internals.h"

namespace {

std::vector<fsort::RunEntry> byStableSort(std::vector<fsort::RunEntry> entries) {
  std::stable_sort(entries.begin(), entries.end(),
                   [](const fsort::RunEntry& a, const fsort::RunEntry& b) { return a.lead < b.lead; });
  return entries;
}

// The copy is sorted in place and handed back, so orderByLead must leave its result in the first
// array, whatever use it makes of the spare one. The spare array has room for as many entries as
// the input.
std::vector<fsort::RunEntry> byLead(std::vector<fsort::RunEntry> entries) {
  std::vector<fsort::RunEntry> spare(entries.size());
  fsort::orderByLead(entries.data(), spare.data(), entries.size());
  return entries;
}

// Comparing next and index as well as lead makes a swap of two entries with equal leads show up,
// which the leads alone would hide.
bool sameOrder(const std::vector<fsort::RunEntry>& a, const std::vector<fsort::RunEntry>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].lead != b[i].lead || a[i].next != b[i].next || a[i].index != b[i].index) return false;
  }
  return true;
}

TEST(OrderByLead, GivesTheOrderOfAStableSortByLead) {
  struct Case {
    const char* name;
    std::size_t count;
    std::uint64_t sharedMask;  // bytes every lead has in common
    unsigned distinct;         // leads drawn from this many values (0: any)
  } cases[] = {
      {"none", 0, 0, 0},
      {"one", 1, 0, 0},
      {"two equal", 2, ~std::uint64_t{0}, 0},
      {"all bytes differ", 5000, 0, 0},
      {"few leads, many ties", 9999, 0, 7},
      {"high bytes shared", 3000, 0xFFFFFF0000000000u, 0},
      {"low bytes shared", 3000, 0x00000000FFFFFFFFu, 40},
      {"every byte shared", 100, ~std::uint64_t{0}, 0},
      {"all zero leads", 500, ~std::uint64_t{0}, 1},
  };
  // The fixed seed gives the same entries on every run, so a failure can be repeated.
  std::mt19937_64 random(17);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint64_t shared = random() & c.sharedMask;
    std::vector<std::uint64_t> pool;
    for (unsigned i = 0; i < c.distinct; ++i) pool.push_back(random());
    std::vector<fsort::RunEntry> entries;
    for (std::size_t i = 0; i < c.count; ++i) {
      std::uint64_t lead = c.distinct ? pool[random() % c.distinct] : random();
      if (c.distinct == 1) lead = 0;
      // Bits under the mask come from shared, the others from this entry's own lead. With
      // 0xFFFFFF0000000000 the top three bytes are the same in all leads; with a mask of all ones
      // every lead equals shared, and the sort must keep the input order.
      lead = (lead & ~c.sharedMask) | shared;
      // Counts stay below 65536, so the cast loses nothing and each index is unique within its
      // case.
      entries.push_back(fsort::RunEntry{lead, random(), static_cast<std::uint16_t>(i)});
    }
    EXPECT_TRUE(sameOrder(byLead(entries), byStableSort(entries)));
  }
}

}  // namespace
