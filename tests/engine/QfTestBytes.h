// Byte fixtures for the record tests: build the stored form of a record by
// hand, field by field, in the file's little-endian layout.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/Archive.h"

namespace qftest {

using Bytes = std::vector<uint8_t>;

class ByteWriter {
 public:
  ByteWriter& I32(int64_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) m_bytes.push_back(static_cast<uint8_t>(u >> (8 * i)));
    return *this;
  }
  ByteWriter& I16(int v) {
    const uint16_t u = static_cast<uint16_t>(v);
    m_bytes.push_back(static_cast<uint8_t>(u));
    m_bytes.push_back(static_cast<uint8_t>(u >> 8));
    return *this;
  }
  ByteWriter& U16(int v) { return I16(v); }
  ByteWriter& U8(uint8_t v) {
    m_bytes.push_back(v);
    return *this;
  }
  ByteWriter& F32(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return I32(u);
  }
  // A new-class record: 0xFFFF, schema, name length, name.
  ByteWriter& ClassRecord(const std::string& name, uint16_t schema) {
    U16(0xFFFF).U16(schema).U16(static_cast<int>(name.size()));
    m_bytes.insert(m_bytes.end(), name.begin(), name.end());
    return *this;
  }
  // Short strings only (one length byte), as the fixtures need.
  ByteWriter& Str(const std::string& s) {
    m_bytes.push_back(static_cast<uint8_t>(s.size()));
    m_bytes.insert(m_bytes.end(), s.begin(), s.end());
    return *this;
  }
  ByteWriter& Raw(const Bytes& b) {
    m_bytes.insert(m_bytes.end(), b.begin(), b.end());
    return *this;
  }
  const Bytes& bytes() const { return m_bytes; }
  operator Bytes() const { return m_bytes; }  // NOLINT

 private:
  Bytes m_bytes;
};

template <class T>
Bytes Store(T& obj) {
  CArchive ar;
  obj.Serialize(ar);
  return ar.Bytes();
}

// Loads `bytes` into `obj`; returns the number of bytes left unread.
template <class T>
size_t Load(T& obj, const Bytes& bytes) {
  CArchive ar(bytes);
  obj.Serialize(ar);
  return ar.Remaining();
}

// Every truncation of `bytes` must fail with an archive error.
template <class T>
int CountCleanTruncationFailures(const Bytes& bytes) {
  int failures = 0;
  for (size_t len = 0; len < bytes.size(); ++len) {
    T obj;
    try {
      Load(obj, Bytes(bytes.begin(), bytes.begin() + static_cast<long>(len)));
    } catch (const CArchiveException&) {
      ++failures;
    }
  }
  return failures;
}

}  // namespace qftest
