// Little-endian fields of the compiled grammar files, read from and
// written into byte buffers; thin names over the shared encoder.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/ByteOrder.h"

namespace le {

inline uint32_t GetU16(const uint8_t* p) { return FromLittle<uint16_t>(p); }
inline uint32_t GetU32(const uint8_t* p) { return FromLittle<uint32_t>(p); }
inline int32_t GetI16(const uint8_t* p) { return FromLittle<int16_t>(p); }

// Write in place.
inline void SetU16(uint8_t* p, uint32_t v) { ToLittle(static_cast<uint16_t>(v), p); }
inline void SetU32(uint8_t* p, uint32_t v) { ToLittle(v, p); }

// Append.
inline void PutU8(std::vector<uint8_t>& out, uint32_t v) { out.push_back(static_cast<uint8_t>(v)); }
inline void PutU16(std::vector<uint8_t>& out, uint32_t v) {
  out.resize(out.size() + 2);
  SetU16(out.data() + out.size() - 2, v);
}
inline void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  out.resize(out.size() + 4);
  SetU32(out.data() + out.size() - 4, v);
}

}  // namespace le
