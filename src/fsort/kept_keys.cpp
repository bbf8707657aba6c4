// The keys of the records in the temporary files, kept in memory while it lasts.
#include <cstdlib>

#include "fsort/sort_internals.h"
#include "platform/alloc.h"

namespace fsort {
namespace {

// The table grows to take file `number`; false when memory does not allow it.
bool keptSlot(SortState& s, std::uint16_t number) {
  if (number < s.keptSlots) return true;
  // The table doubles from 16 until the slot exists: for file 40 it goes 16, 32, 64.
  std::uint32_t slots = s.keptSlots ? s.keptSlots : 16;
  while (slots <= number) slots *= 2;
  auto* grown = static_cast<KeptKeys*>(platform::allocate(slots * sizeof(KeptKeys)));
  if (!grown) return false;
  for (std::uint32_t i = 0; i < slots; ++i) grown[i] = i < s.keptSlots ? s.kept[i] : KeptKeys{};
  // Pointers returned earlier by keepKeys or keptKeys lead into the old table and end here; fetch
  // them again after a call that may grow it.
  platform::release(s.kept);
  s.kept = grown;
  s.keptSlots = slots;
  return true;
}

}  // namespace

KeptKeys* keepKeys(std::uint16_t number, std::uint32_t records) {
  SortState& s = sortState();
  std::size_t bytes = std::size_t{records} * sizeof(KeptKey);
  // Subtracting keeps the limit test free of overflow, and relies on keptBytes never exceeding
  // keptLimit. A null result is no failure: the merge then prepares keys from the records.
  if (records == 0 || bytes > s.keptLimit - s.keptBytes || !keptSlot(s, number)) return nullptr;
  dropKeys(number);
  auto* keys = static_cast<KeptKey*>(platform::allocate(bytes));
  if (!keys) return nullptr;
  s.kept[number] = KeptKeys{keys, 0, records};
  s.keptBytes += bytes;
  return &s.kept[number];
}

KeptKeys* keptKeys(std::uint16_t number) {
  SortState& s = sortState();
  if (number >= s.keptSlots || !s.kept[number].keys) return nullptr;
  return &s.kept[number];
}

void dropKeys(std::uint16_t number) {
  SortState& s = sortState();
  if (number >= s.keptSlots || !s.kept[number].keys) return;
  platform::release(s.kept[number].keys);
  // Uses the capacity and not the count, because keepKeys charged the whole block when it was
  // allocated.
  s.keptBytes -= std::size_t{s.kept[number].capacity} * sizeof(KeptKey);
  s.kept[number] = KeptKeys{};
}

void dropAllKeys() {
  SortState& s = sortState();
  for (std::uint32_t i = 0; i < s.keptSlots; ++i) platform::release(s.kept[i].keys);
  platform::release(s.kept);
  s.kept = nullptr;
  s.keptSlots = 0;
  s.keptBytes = 0;
}

}  // namespace fsort
