/*
 * Keeps a name-to-record map filled during static initialisation, and answers kind tests by
 * walking the chain of declared bases.
 */
#include "platform/core/RuntimeClass.h"

#include <map>
#include <string>

namespace {
// Function-local so that registration from other translation units'
// static initialisers is safe.
std::map<std::string, const CRuntimeClass*, std::less<>>& Registry() {
  static std::map<std::string, const CRuntimeClass*, std::less<>> registry;
  return registry;
}
// Register reads the name at once; the record defined below holds only constants, so it is filled
// before this runs.
const sx_detail::ClassRegistrar kRegisterRoot(&CObject::classCObject);
}  // namespace

const CRuntimeClass CObject::classCObject = {"CObject", 0xFFFF, nullptr, nullptr};

const CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }

void CObject::Serialize(CArchive&) {}

// A class counts as derived from itself; a null `base` matches nothing.
bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
  for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass)
    if (c == base) return true;
  return false;
}

const CRuntimeClass* CRuntimeClass::FromName(std::string_view name) {
  auto& reg = Registry();
  auto it = reg.find(name);
  return it == reg.end() ? nullptr : it->second;
}

void CRuntimeClass::Register(const CRuntimeClass* cls) { Registry()[cls->m_lpszClassName] = cls; }
