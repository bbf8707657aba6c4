// GEDCOM text made safe inside an HTML page: '&', '<' and '>' become
// entities, and a text cut to columns or to the room of a row or line is cut
// between whole characters and whole entities.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace text {

/// A character that HTML text writes as an entity, and its entity.
struct Entity {
  char character;
  std::string_view html;
};

/// The characters written as entities: the only place they are spelled.
inline constexpr Entity kEntities[] = {{'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}};

/// Longest entity, in bytes ("&amp;").
constexpr std::size_t kLongestEntity = 5;

/// No limit to the columns of putHtml.
constexpr std::size_t kAnyColumns = SIZE_MAX;

/// What putHtml wrote: `bytes` of HTML, which show the first `shown` bytes of the text.
struct Html {
  std::size_t bytes;
  std::size_t shown;
};

/// Writes into `out` the HTML of the longest start of whole characters of
/// `text` within `columns` columns, as far as `room` bytes take it: never a
/// part of an entity, of a character or of a character with its marks.
Html putHtml(char* out, std::string_view text, std::size_t columns, std::size_t room);

/// Bytes of the longest start of the HTML `html` (up to its NUL) within
/// `limit` bytes that does not end inside one of the entities.
std::size_t cutWithoutSplittingEntity(const char* html, std::size_t limit);

namespace plain {

/// `text` with each character of kEntities written as its entity, one byte
/// at a time: the plain twin of putHtml for the tests.
std::string escapeHtml(std::string_view text);

}  // namespace plain

}  // namespace text
