#include "text/html.h"

#include <array>
#include <cstring>

#include "platform/bytes.h"
#include "text/characters.h"

namespace text {

namespace {

// For every byte, 1 + its index in kEntities, or 0 when the byte stands for itself.
constexpr std::array<std::uint8_t, 256> makeEscapeTable() {
  std::array<std::uint8_t, 256> table{};
  for (std::size_t e = 0; e < std::size(kEntities); ++e) {
    table[static_cast<unsigned char>(kEntities[e].character)] = static_cast<std::uint8_t>(e + 1);
  }
  return table;
}

constexpr std::array<std::uint8_t, 256> kEscapeTable = makeEscapeTable();

constexpr bool longestEntityIsKnown() {
  std::size_t longest = 0;
  for (const Entity& entity : kEntities) longest = entity.html.size() > longest ? entity.html.size() : longest;
  return longest == kLongestEntity;
}
static_assert(longestEntityIsKnown());

// The entity of the byte at `at`; empty when the byte stands for itself.
std::string_view entityAt(const char* at) {
  std::uint8_t entity = kEscapeTable[static_cast<unsigned char>(*at)];
  return entity == 0 ? std::string_view() : kEntities[entity - 1].html;
}

// How many of the `length` bytes of `text` come before the first that needs an entity.
std::size_t plainPrefix(const char* text, std::size_t length) {
  static_assert(std::size(kEntities) == 3, "the search names every character of kEntities");
  const char* special =
      platform::firstOf<kEntities[0].character, kEntities[1].character, kEntities[2].character>(text, length);
  return special ? static_cast<std::size_t>(special - text) : length;
}

// All `length` bytes of `text` escaped into `out`; returns the end of what
// was written. Runs of bytes that stand for themselves are copied whole.
char* putEscaped(char* out, const char* text, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    std::size_t plain = plainPrefix(text + i, length - i);
    std::memcpy(out, text + i, plain);
    out += plain;
    i += plain;
    if (i == length) break;
    std::string_view entity = entityAt(text + i);
    std::memcpy(out, entity.data(), entity.size());
    out += entity.size();
  }
  return out;
}

}  // namespace

Html putHtml(char* out, std::string_view text, std::size_t columns, std::size_t room) {
  const char* data = text.data();
  std::size_t length = bytesWithinColumns(text, columns);
  // Most texts need no entity: the plain start is copied whole.
  std::size_t plain = plainPrefix(data, length < room ? length : room);
  std::memcpy(out, data, plain);
  std::size_t used = plain;
  std::size_t taken = plain;
  for (; taken < length; ++taken) {
    std::string_view entity = entityAt(data + taken);
    if (entity.empty()) {
      if (used + 1 > room) break;
      out[used++] = data[taken];
      continue;
    }
    if (used + entity.size() > room) break;
    std::memcpy(out + used, entity.data(), entity.size());
    used += entity.size();
  }
  // A cut inside a character, or between a character and its marks, goes
  // back to where the character begins.
  if (taken < length && static_cast<unsigned char>(data[taken]) >= 0x80) {
    std::size_t whole = cutToBytes(std::string_view(data, length), taken);
    if (whole < taken) {
      used = static_cast<std::size_t>(putEscaped(out, data, whole) - out);
      taken = whole;
    }
  }
  return Html{used, taken};
}

std::size_t cutWithoutSplittingEntity(const char* html, std::size_t limit) {
  std::size_t length = strnlen(html, limit + 1);
  if (length <= limit) return length;
  // An entity that would straddle the cut starts at most kLongestEntity - 1
  // bytes before it, with the '&' every entity starts with.
  std::size_t from = limit >= kLongestEntity - 1 ? limit - (kLongestEntity - 1) : 0;
  for (std::size_t start = limit; start-- > from;) {
    if (html[start] != '&') continue;
    for (const Entity& entity : kEntities) {
      std::size_t size = entity.html.size();
      if (start + size > limit && std::strncmp(html + start, entity.html.data(), size) == 0) return start;
    }
    break;
  }
  return limit;
}

namespace plain {

std::string escapeHtml(std::string_view text) {
  std::string out;
  for (char c : text) {
    std::string_view entity;
    for (const Entity& candidate : kEntities) {
      if (candidate.character == c) entity = candidate.html;
    }
    if (entity.empty()) {
      out += c;
    } else {
      out += entity;
    }
  }
  return out;
}

}  // namespace plain

}  // namespace text
