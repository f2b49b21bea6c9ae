// Helpers for the record tests: store, load and truncate records built
// by hand with ByteBuilder.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/Archive.h"
#include "tests/support/ByteBuilder.h"

namespace qftest {

using Bytes = std::vector<uint8_t>;

using ByteWriter = ::ByteBuilder;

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
