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

  // Takes any value that fits 32 bits, signed or not.
  ByteBuilder& I32(int64_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    return *this;
  }
  ByteBuilder& I16(int v) { return U16(v); }
  ByteBuilder& F32(float f) {
    int32_t v;
    std::memcpy(&v, &f, 4);
    return I32(v);
  }
  ByteBuilder& U16(int v) {
    const auto u = static_cast<uint16_t>(v);
    b.push_back(static_cast<uint8_t>(u));
    b.push_back(static_cast<uint8_t>(u >> 8));
    return *this;
  }
  // A new-class record: 0xFFFF, schema, name length, name.
  ByteBuilder& ClassRecord(const std::string& name, uint16_t schema) {
    U16(0xFFFF).U16(schema).U16(static_cast<int>(name.size()));
    return Raw(name);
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
  ByteBuilder& Raw(const std::vector<uint8_t>& bytes) {
    b.insert(b.end(), bytes.begin(), bytes.end());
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
  const std::vector<uint8_t>& bytes() const { return b; }
  operator std::vector<uint8_t>() const { return b; }  // NOLINT
};
