// A 64-bit FNV-1a hash of bytes: the same on every run and machine, for
// names of files and folders made from what they stand for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

class CStableHash {
 public:
  void Byte(uint8_t b) { m_nValue = (m_nValue ^ b) * 1099511628211ull; }
  void Text(std::string_view text) {
    for (const char c : text) Byte(static_cast<uint8_t>(c));
  }
  // The eight bytes of `v`, low first.
  void Number(int64_t v) {
    for (int i = 0; i < 8; ++i) Byte(static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i)));
  }
  uint64_t Value() const { return m_nValue; }

 private:
  uint64_t m_nValue = 14695981039346656037ull;
};
