// Fixed-width values in little-endian byte order, the order of every stored
// file.  Floats travel as the bits of their IEEE form.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

template <class T>
concept FixedWidthValue = std::is_arithmetic_v<T> && !std::is_same_v<T, bool> && sizeof(T) <= 8;

// The unsigned integer of the same width as T.
template <FixedWidthValue T>
using UIntOfWidth = std::make_unsigned_t<
    std::conditional_t<std::is_floating_point_v<T>, std::conditional_t<sizeof(T) == 4, int32_t, int64_t>, T>>;

// Stores `v` into b[0 .. sizeof(T)).
template <FixedWidthValue T>
inline void ToLittle(T v, uint8_t* b) {
  const auto u = std::bit_cast<UIntOfWidth<T>>(v);
  for (size_t i = 0; i < sizeof(T); ++i) b[i] = static_cast<uint8_t>(u >> (8 * i));
}

// The value stored in b[0 .. sizeof(T)).
template <FixedWidthValue T>
inline T FromLittle(const uint8_t* b) {
  UIntOfWidth<T> u = 0;
  for (size_t i = 0; i < sizeof(T); ++i) u = static_cast<UIntOfWidth<T>>(u | static_cast<UIntOfWidth<T>>(b[i]) << (8 * i));
  return std::bit_cast<T>(u);
}
