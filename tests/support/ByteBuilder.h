// Archive bytes built by hand, field by field, in the little-endian layout
// of the files: for fixtures that spell a record out.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

struct ByteBuilder {
  std::vector<uint8_t> b;

  ByteBuilder& I32(int32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    return *this;
  }
  ByteBuilder& F32(float f) {
    int32_t v;
    std::memcpy(&v, &f, 4);
    return I32(v);
  }
  ByteBuilder& U16(uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
    return *this;
  }
  ByteBuilder& U8(uint8_t v) {
    b.push_back(v);
    return *this;
  }
  // A short string: one length byte, then the characters.
  ByteBuilder& Str(const std::string& s) {
    b.push_back(static_cast<uint8_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  ByteBuilder& Strs(std::initializer_list<const char*> list) {
    for (const char* s : list) Str(s);
    return *this;
  }
  // The characters alone.
  ByteBuilder& Raw(const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  ByteBuilder& Zeros(size_t n) {
    b.insert(b.end(), n, 0);
    return *this;
  }
  ByteBuilder& Add(const ByteBuilder& other) {
    b.insert(b.end(), other.b.begin(), other.b.end());
    return *this;
  }
};
