// Little-endian integers and reals inside byte strings, as the record file
// stores them, whatever the host's byte order.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace morvane::byte_order {

// Starts at the highest byte and shifts left by 8 before each next one: the bytes 34 12 (hex) with
// width 2 give 0x1234. Without the cast to unsigned char, a byte from 0x80 up could be
// sign-extended over the bits above it. The width may be at most 8.
inline uint64_t get_le(const char* at, int width) {
    uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(at[i]);
    return value;
}

// Bytes of the value above `width` are dropped: 0x12345 with width 2 is stored as 45 23.
inline void put_le(char* at, int width, uint64_t value) {
    for (int i = 0; i < width; ++i) at[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// These readers check no bounds; the caller makes sure that the whole number lies within `bytes`.
inline uint32_t get_u32(std::string_view bytes, size_t at) { return static_cast<uint32_t>(get_le(bytes.data() + at, 4)); }
inline int32_t get_i32(std::string_view bytes, size_t at) { return static_cast<int32_t>(get_u32(bytes, at)); }
inline double get_f64(std::string_view bytes, size_t at) {
    uint64_t bits = get_le(bytes.data() + at, 8);
    double value;
    std::memcpy(&value, &bits, 8);
    return value;
}

inline void put_u32(std::string& bytes, size_t at, uint32_t value) { put_le(bytes.data() + at, 4, value); }
inline void put_i32(std::string& bytes, size_t at, int32_t value) { put_u32(bytes, at, static_cast<uint32_t>(value)); }
inline void put_f64(std::string& bytes, size_t at, double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    put_le(bytes.data() + at, 8, bits);
}

}  // namespace morvane::byte_order
