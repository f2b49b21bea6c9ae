/*
 * Encodes values, strings, counts, classes and object graphs into a byte buffer and decodes them
 * again with bounds checks. Classes and objects share one index sequence starting at 1: the
 * storing side numbers them in a map keyed by address, the loading side appends to a vector, and
 * both must add entries in the same order or back references resolve wrongly. The first use of a
 * class or object writes it in full, later uses write just a tag with its index. Errors leave
 * through Fail as CArchiveException, and ReadObject undoes its load-map entries on the way out.
 */
#include "platform/core/Archive.h"

#include <cstring>

namespace {

// A tag word holds an index below 0x7FFF, with the top bit marking a class: object 5 is 0x0005,
// class 5 is 0x8005. 0x7FFF announces a 32-bit index whose own top bit marks a class.
constexpr uint16_t kNullTag = 0x0000;
constexpr uint16_t kNewClassTag = 0xFFFF;
constexpr uint16_t kClassTag = 0x8000;
constexpr uint16_t kBigObjectTag = 0x7FFF;
constexpr uint32_t kBigClassTag = 0x80000000u;
constexpr size_t kMaxClassNameBytes = 63;

const char* CauseName(CArchiveException::Cause c) {
  switch (c) {
    case CArchiveException::endOfFile: return "unexpected end of file";
    case CArchiveException::badIndex: return "bad index";
    case CArchiveException::badClass: return "unexpected class";
    case CArchiveException::badSchema: return "unsupported schema";
    case CArchiveException::readOnly: return "archive is for reading";
    case CArchiveException::writeOnly: return "archive is for writing";
    default: return "damaged data";
  }
}

void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

CArchiveException::CArchiveException(Cause cause, std::string fileName, const std::string& what)
    : std::runtime_error(what), m_cause(cause), m_strFileName(std::move(fileName)) {}

CArchive::CArchive(std::string fileName) : m_mode(store), m_fileName(std::move(fileName)) {}

CArchive::CArchive(std::vector<uint8_t> data, std::string fileName)
    : m_mode(load), m_fileName(std::move(fileName)), m_data(std::move(data)) {
  // Index 0 stands for null, so real entries start at 1, matching the initial m_nextStoreIndex.
  m_loadMap.push_back({nullptr, nullptr, 0});
}

CArchive::NestingGuard::NestingGuard(CArchive& ar) : m_ar(ar), m_bCounted(ar.IsLoading()) {
  if (!m_bCounted) return;
  // The limit is tested before the count is raised: a constructor that throws gets no destructor
  // call, so a level taken earlier would never be given back.
  if (m_ar.m_nLoadNesting >= kMaxLoadNesting) {
    m_bCounted = false;
    m_ar.Fail(CArchiveException::generic, "records nested deeper than " + std::to_string(kMaxLoadNesting) + " levels");
  }
  ++m_ar.m_nLoadNesting;
}

CArchive::NestingGuard::~NestingGuard() {
  if (m_bCounted) --m_ar.m_nLoadNesting;
}

// Builds for example "bad index: object index 9 (name)", leaving out an empty detail or file name.
void CArchive::Fail(CArchiveException::Cause cause, const std::string& what) const {
  std::string text = CauseName(cause);
  if (!what.empty()) text += ": " + what;
  if (!m_fileName.empty()) text += " (" + m_fileName + ")";
  throw CArchiveException(cause, m_fileName, text);
}

void CArchive::Seek(size_t pos) {
  if (!IsLoading()) Fail(CArchiveException::writeOnly, "seek while storing");
  // A position equal to the size is allowed; it means nothing is left to read.
  if (pos > m_data.size()) Fail(CArchiveException::endOfFile, "seek past the end");
  m_pos = pos;
}

void CArchive::Write(const void* p, size_t n) {
  if (!IsStoring()) Fail(CArchiveException::readOnly, "write while loading");
  const auto* b = static_cast<const uint8_t*>(p);
  m_data.insert(m_data.end(), b, b + n);
}

void CArchive::Read(void* p, size_t n) {
  if (!IsLoading()) Fail(CArchiveException::writeOnly, "read while storing");
  // Comparing with the bytes left, rather than adding n to m_pos, cannot wrap for a huge n.
  if (n > m_data.size() - m_pos) Fail(CArchiveException::endOfFile, {});
  if (n) std::memcpy(p, m_data.data() + m_pos, n);
  m_pos += n;
}

// The length takes 1 byte up to 254, 0xFF plus 2 bytes up to 65533, and 4 more bytes beyond that.
// A length of 300 gives FF 2C 01. 65534 must use the longest form, because ReadString takes 0xFFFE
// as the wide-string marker.
void CArchive::WriteString(std::string_view s) {
  const size_t n = s.size();
  if (n < 0xFF) {
    *this << static_cast<uint8_t>(n);
  } else if (n < 0xFFFE) {
    *this << static_cast<uint8_t>(0xFF) << static_cast<uint16_t>(n);
  } else {
    if (n > 0xFFFFFFFFu) Fail(CArchiveException::generic, "string too long");
    *this << static_cast<uint8_t>(0xFF) << static_cast<uint16_t>(0xFFFF) << static_cast<uint32_t>(n);
  }
  Write(s.data(), n);
}

std::string CArchive::ReadString() {
  bool wide = false;
  uint32_t n = ReadByte();
  if (n == 0xFF) {
    n = ReadUInt16();
    if (n == 0xFFFE) {
      // Wide-string marker, then the length again.
      wide = true;
      n = ReadByte();
      if (n == 0xFF) {
        n = ReadUInt16();
        if (n == 0xFFFF) n = ReadUInt32();
      }
    } else if (n == 0xFFFF) {
      n = ReadUInt32();
    }
  }
  // For wide strings n counts 16-bit units. Doubling in size_t avoids 32-bit wrap, and both limits
  // are tested before memory is allocated for the text.
  const size_t bytes = wide ? size_t(n) * 2 : n;
  if (bytes > kMaxStringBytes) Fail(CArchiveException::generic, "string length " + std::to_string(n));
  if (bytes > Remaining()) Fail(CArchiveException::endOfFile, "string length " + std::to_string(n));
  std::string s;
  if (!wide) {
    s.assign(reinterpret_cast<const char*>(m_data.data() + m_pos), n);
    m_pos += n;
    return s;
  }
  std::vector<uint16_t> units(n);
  for (auto& u : units) u = ReadUInt16();
  for (size_t i = 0; i < units.size(); ++i) {
    uint32_t cp = units[i];
    // Joins a surrogate pair into one code point: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
    // 0x1F600.
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp < 0xE000) {
      // Half a pair on its own has no valid UTF-8 form and becomes the replacement character.
      cp = 0xFFFD;
    }
    AppendUtf8(s, cp);
  }
  return s;
}

void CArchive::WriteCount(uint32_t n) {
  // 0xFFFF itself takes the long form, since ReadCount treats that word as the escape.
  if (n < 0xFFFF) {
    *this << static_cast<uint16_t>(n);
  } else {
    *this << static_cast<uint16_t>(0xFFFF) << n;
  }
}

uint32_t CArchive::ReadCount(size_t minElementBytes, uint32_t ceiling) {
  uint32_t n = ReadUInt16();
  if (n == 0xFFFF) n = ReadUInt32();
  return CheckCount(n, minElementBytes, ceiling);
}

uint32_t CArchive::CheckCount(int64_t n, size_t minElementBytes, uint32_t ceiling) const {
  if (n < 0) Fail(CArchiveException::generic, "negative count " + std::to_string(n));
  if (n > ceiling) Fail(CArchiveException::generic, "count " + std::to_string(n) + " above the limit");
  // With 39 bytes left, 10 elements of 4 bytes are refused before the caller allocates for them. A
  // minElementBytes of 0 skips this test.
  if (IsLoading() && minElementBytes && static_cast<uint64_t>(n) * minElementBytes > Remaining())
    Fail(CArchiveException::generic, "count " + std::to_string(n) + " larger than the file");
  return static_cast<uint32_t>(n);
}

void CArchive::CheckIndex(int64_t index, size_t size, const char* what) const {
  if (index < 0 || static_cast<uint64_t>(index) >= size)
    Fail(CArchiveException::generic, std::string(what) + " " + std::to_string(index) + " out of range");
}

void CArchive::WriteTime(int64_t seconds) { *this << static_cast<uint32_t>(static_cast<uint64_t>(seconds)); }

int64_t CArchive::ReadTime() { return ReadUInt32(); }

void CArchive::WriteTag(uint32_t index, bool isClass) {
  // Index 0x7FFF must already take the long form: as an object it would equal the escape word, as
  // a class 0xFFFF, the new-class tag.
  if (index < kBigObjectTag) {
    *this << static_cast<uint16_t>(isClass ? (kClassTag | index) : index);
  } else {
    *this << kBigObjectTag << static_cast<uint32_t>(isClass ? (kBigClassTag | index) : index);
  }
}

void CArchive::NewClassRecord(const CRuntimeClass* cls) {
  const size_t len = std::strlen(cls->m_lpszClassName);
  *this << kNewClassTag << static_cast<uint16_t>(cls->m_wSchema & 0xFFFF) << static_cast<uint16_t>(len);
  Write(cls->m_lpszClassName, len);
  // The index is taken once the record is written, just as ClassFromTag appends its entry after
  // reading one.
  m_storeMap[cls] = m_nextStoreIndex++;
}

void CArchive::WriteClass(const CRuntimeClass* cls) {
  if (!IsStoring()) Fail(CArchiveException::readOnly, "write while loading");
  auto it = m_storeMap.find(cls);
  if (it != m_storeMap.end()) {
    WriteTag(it->second, true);
  } else {
    NewClassRecord(cls);
  }
}

uint32_t CArchive::ReadTagIndex(uint16_t word, bool* isClass) {
  if (word == kBigObjectTag) {
    const uint32_t dw = ReadUInt32();
    *isClass = (dw & kBigClassTag) != 0;
    return dw & ~kBigClassTag;
  }
  *isClass = (word & kClassTag) != 0;
  return word & ~kClassTag;
}

// Accepts either a full class record, which adds a load-map entry, or a back reference to an
// earlier one. The callers handle the null tag beforehand.
const CRuntimeClass* CArchive::ClassFromTag(uint32_t tag, uint32_t* pSchema) {
  if (tag == kNewClassTag) {
    const uint16_t schema = ReadUInt16();
    const uint16_t len = ReadUInt16();
    if (len == 0 || len > kMaxClassNameBytes) Fail(CArchiveException::badClass, "class name length");
    std::string name(len, '\0');
    Read(name.data(), len);
    const CRuntimeClass* cls = CRuntimeClass::FromName(name);
    if (!cls) Fail(CArchiveException::badClass, "unknown class " + name);
    // Only 16 bits of the schema are stored, so just those are compared. A versionable class
    // accepts any schema here and can branch on it through GetObjectSchema.
    if (!cls->IsVersionable() && schema != (cls->m_wSchema & 0xFFFF))
      Fail(CArchiveException::badSchema, name + " schema " + std::to_string(schema));
    m_loadMap.push_back({cls, nullptr, schema});
    if (pSchema) *pSchema = schema;
    return cls;
  }
  bool isClass = false;
  const uint32_t index = ReadTagIndex(static_cast<uint16_t>(tag), &isClass);
  if (!isClass || index == 0 || index >= m_loadMap.size() || !m_loadMap[index].cls)
    Fail(CArchiveException::badIndex, "class index " + std::to_string(index));
  // A back reference carries no schema: the one stored in the class record
  // it refers to holds.
  if (pSchema) *pSchema = m_loadMap[index].schema;
  return m_loadMap[index].cls;
}

const CRuntimeClass* CArchive::ReadClass(const CRuntimeClass* requested, uint32_t* pSchema) {
  if (!IsLoading()) Fail(CArchiveException::writeOnly, "read while storing");
  const uint16_t tag = ReadUInt16();
  if (tag == kNullTag) Fail(CArchiveException::badClass, "null class record");
  uint32_t schema = 0;
  const CRuntimeClass* cls = ClassFromTag(tag, &schema);
  // A new class record is already in the load map when this check fails; a caller that goes on
  // reading must restore the map with TruncateLoadMap.
  if (requested && !cls->IsDerivedFrom(requested))
    Fail(CArchiveException::badClass, std::string(cls->m_lpszClassName) + " where " +
                                          requested->m_lpszClassName + " was expected");
  m_schema = schema;
  if (pSchema) *pSchema = schema;
  return cls;
}

void CArchive::WriteObject(const CObject* obj) {
  if (!IsStoring()) Fail(CArchiveException::readOnly, "write while loading");
  if (!obj) {
    *this << kNullTag;
    return;
  }
  // Identity is the address, so a stored object must stay alive until storing ends; another one
  // created at the same address would be written as a back reference.
  auto it = m_storeMap.find(obj);
  if (it != m_storeMap.end()) {
    WriteTag(it->second, false);
    return;
  }
  WriteClass(obj->GetRuntimeClass());
  // Registered before Serialize so that a cycle back to this object writes a tag instead of
  // recursing forever. The first object of a new class gets index 2, after its class at 1.
  m_storeMap[obj] = m_nextStoreIndex++;
  const_cast<CObject*>(obj)->Serialize(*this);
}

CObject* CArchive::ReadObject(const CRuntimeClass* requested) {
  if (!IsLoading()) Fail(CArchiveException::writeOnly, "read while storing");
  const uint16_t tag = ReadUInt16();
  if (tag == kNullTag) return nullptr;
  const CRuntimeClass* cls = nullptr;
  uint32_t schema = 0;
  if (tag == kNewClassTag) {
    cls = ClassFromTag(tag, &schema);
  } else {
    bool isClass = false;
    const uint32_t index = ReadTagIndex(tag, &isClass);
    if (index == 0 || index >= m_loadMap.size())
      Fail(CArchiveException::badIndex, "object index " + std::to_string(index));
    if (!isClass) {
      CObject* obj = m_loadMap[index].obj;
      // An entry without an object belongs to a class, so an object tag must not point at it.
      if (!obj) Fail(CArchiveException::badIndex, "object index " + std::to_string(index));
      if (requested && !obj->IsKindOf(requested)) Fail(CArchiveException::badClass, "object of another class");
      return obj;
    }
    cls = m_loadMap[index].cls;
    if (!cls) Fail(CArchiveException::badIndex, "class index " + std::to_string(index));
    schema = m_loadMap[index].schema;
  }
  if (requested && !cls->IsDerivedFrom(requested))
    Fail(CArchiveException::badClass, std::string(cls->m_lpszClassName) + " where " +
                                          requested->m_lpszClassName + " was expected");
  // Taken before the object is created, so that exceeding the limit leaves nothing to delete.
  const NestingGuard nesting(*this);
  CObject* obj = cls->CreateObject();
  if (!obj) Fail(CArchiveException::badClass, std::string(cls->m_lpszClassName) + " cannot be created");
  const size_t slot = m_loadMap.size();
  // Added before Serialize, mirroring WriteObject, so that nested references to this object find
  // it.
  m_loadMap.push_back({nullptr, obj, 0});
  // Nested class records and new objects overwrite m_schema, so Serialize must fetch its schema
  // before reading them.
  m_schema = schema;
  try {
    obj->Serialize(*this);
  } catch (...) {
    m_loadMap.resize(slot);  // nothing may refer to what is deleted here
    delete obj;
    throw;
  }
  return obj;
}

void CArchive::TruncateLoadMap(size_t size) {
  // Entry 0 always stays, and a size beyond the map is ignored. Neither the objects dropped from
  // the map nor the read position are touched, so the caller must delete and seek itself.
  if (size >= 1 && size < m_loadMap.size()) m_loadMap.resize(size);
}
