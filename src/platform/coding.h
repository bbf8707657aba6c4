// Little-endian encoding of the fixed-width fields of our binary files.
#pragma once

#include <cstdint>

namespace platform {

inline void encodeLE16(unsigned char* out, std::int16_t value) {
  // Going through the unsigned type makes the shift bring in zeros: -2 becomes 0xFFFE and is
  // stored as FE FF.
  auto v = static_cast<std::uint16_t>(value);
  out[0] = static_cast<unsigned char>(v & 0xff);
  out[1] = static_cast<unsigned char>(v >> 8);
}

inline void encodeLE32(unsigned char* out, std::int32_t value) {
  auto v = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>((v >> (8 * i)) & 0xff);
}

inline std::int16_t decodeLE16(const unsigned char* in) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(in[0] | (in[1] << 8)));
}

inline std::int32_t decodeLE32(const unsigned char* in) {
  std::uint32_t v = 0;
  // Starts at the highest byte, so each step moves the earlier ones up: 01 02 00 00 gives 0x0201,
  // which is 513.
  for (int i = 3; i >= 0; --i) v = (v << 8) | in[i];
  return static_cast<std::int32_t>(v);
}

}  // namespace platform
