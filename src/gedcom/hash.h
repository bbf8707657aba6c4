// The tag hash, the in-memory bucket table hashPointers, and the names of the
// three index files of a GEDCOM file.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gedcom {

constexpr std::int32_t kBucketCount = 16384;
constexpr std::uint32_t kHashModulus = 99991;

/// Raw hash of `length` characters; only their low 7 bits take part.
std::uint32_t hashBytes(const char* text, std::size_t length);
/// A hash of all eight bits of `length` characters, which tells apart tags
/// that hashBytes takes for one (it sees seven bits of each character).
std::uint32_t fullNameHash(const char* text, std::size_t length);
/// hashBytes modulo 99991; builds the mix table on first use.
std::uint32_t tagHash(const char* text, std::size_t length);
/// Bucket of the tag of `length` characters at `text`: its tagHash modulo 16384.
std::int32_t tagBucket(const char* text, std::size_t length);
/// The same for the text `tag` up to its NUL.
std::int32_t tagBucket(const char* tag);

/// Head entry of `bucket` (reduced modulo 16384).
std::int32_t getHashPointer(std::int32_t bucket);
void setHashPointer(std::int32_t bucket, std::int32_t value);
/// Sets every bucket head to 0.
void clearHashPointers();

/// The file-name part of `path` (after the last '/') into `out` of `capacity`
/// bytes, cut at its last '.' when `dropExtension` is set.
void fileBaseName(const char* path, char* out, std::size_t capacity, bool dropExtension);
/// Name of one index file of `gedcomPath`: its base name without extension
/// followed by `extension` (".gdi", ".gdr", ".gdm"), in the current directory.
void indexFileName(const char* gedcomPath, const char* extension, char* out, std::size_t capacity);

}  // namespace gedcom
