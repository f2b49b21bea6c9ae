// Run-time class records: name, schema, declared base and factory.
// The declared base is the one the stored formats name, which need not be the
// C++ base; kind tests (IsKindOf) follow the declared bases.
#pragma once

#include <cstdint>
#include <string_view>

class CObject;
class CArchive;

constexpr uint32_t VERSIONABLE_SCHEMA = 0x80000000u;

struct CRuntimeClass {
  const char* m_lpszClassName;
  uint32_t m_wSchema;                   // full schema, e.g. 0x80000100
  CObject* (*m_pfnCreateObject)();      // null for abstract classes
  const CRuntimeClass* m_pBaseClass;    // declared base, null for the root

  CObject* CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }
  bool IsDerivedFrom(const CRuntimeClass* base) const;
  bool IsVersionable() const { return (m_wSchema & VERSIONABLE_SCHEMA) != 0; }

  // Registry of every class that declares itself with SX_IMPLEMENT_*.
  static const CRuntimeClass* FromName(std::string_view name);
  static void Register(const CRuntimeClass* cls);
};

// Root of every class that has a run-time class record.
class CObject {
 public:
  virtual ~CObject() = default;
  virtual const CRuntimeClass* GetRuntimeClass() const;
  virtual void Serialize(CArchive& ar);
  bool IsKindOf(const CRuntimeClass* cls) const { return GetRuntimeClass()->IsDerivedFrom(cls); }

  static const CRuntimeClass classCObject;
};

#define SX_RUNTIME_CLASS(name) (&name::class##name)

// In the class body.
#define SX_DECLARE_DYNAMIC(name)                                        \
 public:                                                                \
  static const CRuntimeClass class##name;                               \
  const CRuntimeClass* GetRuntimeClass() const override { return &class##name; }

#define SX_DECLARE_SERIAL(name) \
  SX_DECLARE_DYNAMIC(name)      \
  static CObject* CreateObject();

namespace sx_detail {
struct ClassRegistrar {
  explicit ClassRegistrar(const CRuntimeClass* cls) { CRuntimeClass::Register(cls); }
};
}  // namespace sx_detail

// In one .cpp file.  `base` is the declared base class.
#define SX_IMPLEMENT_DYNAMIC(name, base, schema)                                           \
  const CRuntimeClass name::class##name = {#name, (schema), nullptr, SX_RUNTIME_CLASS(base)}; \
  static const sx_detail::ClassRegistrar sx_reg_##name(&name::class##name);

#define SX_IMPLEMENT_SERIAL(name, base, schema)                                                  \
  CObject* name::CreateObject() { return new name; }                                             \
  const CRuntimeClass name::class##name = {#name, (schema), &name::CreateObject, SX_RUNTIME_CLASS(base)}; \
  static const sx_detail::ClassRegistrar sx_reg_##name(&name::class##name);
