// The archive stream: the one binary encoding of every stored file.
// Little-endian fixed-width fields, length-prefixed strings, element counts,
// class records with schemas and an object table.
//
// A storing archive collects its bytes in memory (see FileIO.h for writing
// them atomically); a loading archive reads from a byte buffer it owns, so
// that every count can be checked against the bytes that are left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "platform/core/ByteOrder.h"
#include "platform/core/RuntimeClass.h"

class CArchiveException : public std::runtime_error {
 public:
  enum Cause { none, generic, readOnly, endOfFile, writeOnly, badIndex, badClass, badSchema };

  CArchiveException(Cause cause, std::string fileName, const std::string& what);

  Cause m_cause;
  std::string m_strFileName;
};

class CArchive {
 public:
  enum Mode { store = 0, load = 1 };

  // Ceilings for stored counts and string lengths.
  static constexpr uint32_t kMaxCount = 1'000'000;
  static constexpr uint32_t kMaxStringBytes = 64u << 20;
  // Deepest nesting of objects and class-record bodies while loading.
  static constexpr int kMaxLoadNesting = 256;

  // A storing archive.
  explicit CArchive(std::string fileName = {});
  // A loading archive over `data`.
  explicit CArchive(std::vector<uint8_t> data, std::string fileName = {});

  CArchive(const CArchive&) = delete;
  CArchive& operator=(const CArchive&) = delete;

  bool IsStoring() const { return m_mode == store; }
  bool IsLoading() const { return m_mode == load; }
  const std::string& GetFileName() const { return m_fileName; }

  // The bytes stored so far (storing) or the whole input (loading).
  const std::vector<uint8_t>& Bytes() const { return m_data; }
  std::vector<uint8_t> TakeBytes() { return std::move(m_data); }

  // Position in the stream; loading archives can seek within their input.
  size_t GetPosition() const { return IsLoading() ? m_pos : m_data.size(); }
  void Seek(size_t pos);
  size_t Remaining() const { return IsLoading() ? m_data.size() - m_pos : 0; }
  void Flush() {}

  // Raw bytes.
  void Write(const void* p, size_t n);
  void Read(void* p, size_t n);  // throws endOfFile when fewer are left

  // Fixed-width values.  `long` and `bool` have no operator on purpose:
  // their width is not fixed, use int32_t or a BYTE.
  template <class T>
    requires(FixedWidthValue<T> && !std::is_same_v<T, long> && !std::is_same_v<T, unsigned long>)
  CArchive& operator<<(T v) {
    uint8_t b[sizeof(T)];
    ToLittle(v, b);
    Write(b, sizeof(T));
    return *this;
  }
  template <class T>
    requires(FixedWidthValue<T> && !std::is_same_v<T, long> && !std::is_same_v<T, unsigned long>)
  CArchive& operator>>(T& v) {
    uint8_t b[sizeof(T)];
    Read(b, sizeof(T));
    v = FromLittle<T>(b);
    return *this;
  }
  int32_t ReadInt32() { int32_t v; *this >> v; return v; }
  uint32_t ReadUInt32() { uint32_t v; *this >> v; return v; }
  int16_t ReadInt16() { int16_t v; *this >> v; return v; }
  uint16_t ReadUInt16() { uint16_t v; *this >> v; return v; }
  uint8_t ReadByte() { uint8_t v; *this >> v; return v; }
  float ReadFloat() { float v; *this >> v; return v; }

  // Strings (length-prefixed, no terminator).
  CArchive& operator<<(std::string_view s) { WriteString(s); return *this; }
  CArchive& operator<<(const std::string& s) { WriteString(s); return *this; }
  CArchive& operator<<(const char* s) { WriteString(s); return *this; }
  CArchive& operator>>(std::string& s) { s = ReadString(); return *this; }
  void WriteString(std::string_view s);
  std::string ReadString();

  // The framework's element count (WORD, or 0xFFFF then DWORD).
  void WriteCount(uint32_t n);
  // Reads an element count and checks it like CheckCount.
  uint32_t ReadCount(size_t minElementBytes = 1, uint32_t ceiling = kMaxCount);

  // A stored count must be non-negative, below `ceiling`, and fit the bytes
  // left when each element takes at least `minElementBytes`.  Returns it, or
  // throws a generic archive error.
  uint32_t CheckCount(int64_t n, size_t minElementBytes = 1, uint32_t ceiling = kMaxCount) const;
  // Reads an int32 count and checks it.
  uint32_t ReadInt32Count(size_t minElementBytes = 1, uint32_t ceiling = kMaxCount) {
    return CheckCount(ReadInt32(), minElementBytes, ceiling);
  }
  // An index read from a file must lie in [0, size); else a generic
  // archive error (badIndex is kept for the archive's own object table).
  void CheckIndex(int64_t index, size_t size, const char* what = "index") const;

  // Time: 32-bit seconds since 1970 in the file.  A time is written as its
  // low 32 bits and read back unsigned (good until 2106); storing never
  // fails because of a time.
  void WriteTime(int64_t seconds);
  int64_t ReadTime();

  // Class records.
  void WriteClass(const CRuntimeClass* cls);
  // Reads a class record; with `requested`, the class read must be it or
  // derive from it.  Stores the loaded 16-bit schema for GetObjectSchema.
  const CRuntimeClass* ReadClass(const CRuntimeClass* requested = nullptr, uint32_t* pSchema = nullptr);
  void SerializeClass(const CRuntimeClass* cls) {
    if (IsStoring()) WriteClass(cls); else ReadClass(cls);
  }
  // The schema of the class record just read (storing: as set).
  uint32_t GetObjectSchema() const { return m_schema; }
  void SetObjectSchema(uint32_t schema) { m_schema = schema; }

  // Objects through the object table.  ReadObject returns a new object the
  // caller owns, or for a back reference the object read earlier.
  void WriteObject(const CObject* obj);
  CObject* ReadObject(const CRuntimeClass* requested);

  // Nesting of records being loaded.  Every object read and every
  // class-record body (SerializeVersioned) holds one level; a file nested
  // deeper than kMaxLoadNesting is damaged (generic archive error), before
  // it can exhaust the stack.  Storing archives do not count.
  class NestingGuard {
   public:
    explicit NestingGuard(CArchive& ar);
    ~NestingGuard();
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;

   private:
    CArchive& m_ar;
    bool m_bCounted;
  };
  int LoadNesting() const { return m_nLoadNesting; }

  // Load-map checkpoints, so that a re-read after a failed class record
  // keeps the writer's indices.
  size_t LoadMapSize() const { return m_loadMap.size(); }
  void TruncateLoadMap(size_t size);

  // Throws an archive error of `cause` naming this archive's file.
  [[noreturn]] void Fail(CArchiveException::Cause cause, const std::string& what) const;

 private:
  void WriteTag(uint32_t index, bool isClass);
  void NewClassRecord(const CRuntimeClass* cls);
  const CRuntimeClass* ClassFromTag(uint32_t tag, uint32_t* pSchema);
  uint32_t ReadTagIndex(uint16_t word, bool* isClass);

  struct LoadEntry {
    const CRuntimeClass* cls;  // set for class entries
    CObject* obj;              // set for object entries
    uint32_t schema;           // class entries: the schema stored in their record
  };

  Mode m_mode;
  std::string m_fileName;
  std::vector<uint8_t> m_data;
  size_t m_pos = 0;
  uint32_t m_schema = 0xFFFFFFFFu;
  uint32_t m_nextStoreIndex = 1;
  int m_nLoadNesting = 0;
  std::unordered_map<const void*, uint32_t> m_storeMap;
  std::vector<LoadEntry> m_loadMap;  // [0] is the null entry
};
