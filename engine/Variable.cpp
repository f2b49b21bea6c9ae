/*
 * Keeps a phrase's variables and moves them to and from an archive. The type of a variable decides
 * which init member counts: copying and storing touch only that one, and the other stays at its
 * cleared state. The feature-slot maps of a set are emptied by Clear, Copy and loading, and have
 * to be rebuilt before they are used again.
 */
#include "engine/Variable.h"

#include "platform/core/ArchiveConvention.h"

namespace {
constexpr int32_t kVariableVersion = 256;
constexpr int32_t kVariableSetVersion = 256;
// Smallest stored variable: version, type, empty name.
constexpr size_t kMinVariableBytes = 4 + 4 + 1;
}  // namespace

// A string variable drops the number, which is neither stored nor copied; otherwise operator==
// would find a variable and its copy different.
CVariable::CVariable(int32_t type, std::string name, int32_t initValue)
    : m_nType(type), m_nInitValue(type == VAR_STRING ? 0 : initValue), m_strName(std::move(name)) {}

void CVariable::Clear() {
  m_strInitString.clear();
  m_nType = VAR_UNSET;
  m_nInitValue = 0;
  m_strName.clear();
}

void CVariable::Copy(const CVariable& other) {
  if (this == &other) return;
  Clear();
  m_nType = other.m_nType;
  if (other.HasInitString()) m_strInitString = other.m_strInitString;
  else if (other.HasInitValue()) m_nInitValue = other.m_nInitValue;
  m_strName = other.m_strName;
}

void CVariable::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << kVariableVersion << m_nType << m_strName;
    if (HasInitString()) ar << m_strInitString;
    else if (HasInitValue()) ar << m_nInitValue;
    return;
  }
  // Clearing first removes an init value or string left from an earlier type.
  Clear();
  (void)ar.ReadInt32();
  // The type must be known before the init field: it tells which one follows the name. For a type
  // outside 0 to 4 none follows, and the next variable starts at once.
  m_nType = ar.ReadInt32();
  ar >> m_strName;
  if (HasInitString()) ar >> m_strInitString;
  else if (HasInitValue()) m_nInitValue = ar.ReadInt32();
}

void CVariableSet::Clear() {
  m_variables.clear();
  m_nMaskedFeatureCount = 0;
  m_featureToSlot.clear();
  m_slotToFeature.clear();
}

void CVariableSet::Copy(const CVariableSet& other) {
  if (this == &other) return;
  Clear();
  m_variables.resize(other.m_variables.size());
  for (size_t i = 0; i < m_variables.size(); ++i) m_variables[i].Copy(other.m_variables[i]);
}

void CVariableSet::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << kVariableSetVersion << GetCount();
    for (auto& v : m_variables) v.Serialize(ar);
    return;
  }
  Clear();
  // The set is sized before its variables are read, so after an error it can hold some that are
  // loaded and others still at their defaults. The caller gets the exception and must not take the
  // set as complete.
  try {
    (void)ar.ReadInt32();
    const uint32_t n = ar.ReadInt32Count(kMinVariableBytes);
    m_variables.resize(n);
    for (auto& v : m_variables) v.Serialize(ar);
  } catch (const CArchiveException&) {
    ReportIncompatible("CVariableSet", "Format error");
    throw;
  }
}

int32_t CVariableSet::Add(const CVariable& variable) {
  m_variables.emplace_back();
  m_variables.back().Copy(variable);
  return GetCount() - 1;
}

int32_t CVariableSet::Find(const std::string& name) const {
  for (int32_t i = 0; i < GetCount(); ++i)
    if (m_variables[static_cast<size_t>(i)].m_strName == name) return i;
  return -1;
}
