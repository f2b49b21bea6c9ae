// (interface published)
// Typed variables of a phrase and the phrase's feature-slot maps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Archive.h"

// Variable types (the grammar data keeps their display names).
enum VariableType : int32_t {
  VAR_UNSET = -1,
  VAR_BOOLEAN = 0,
  VAR_INTEGER = 1,
  VAR_STRING = 2,
  VAR_QFEATURE = 3,
  VAR_TIME = 4,
};

class CVariable {
 public:
  CVariable() = default;
  CVariable(int32_t type, std::string name, int32_t initValue = 0);

  // Type -1, init value 0, no init string, name emptied.
  void Clear();
  void Copy(const CVariable& other);
  // One variable of a VariableSetRecord: int32 256, type, name, then the
  // init string (type 2) or the init value (types 0, 1, 3, 4).
  void Serialize(CArchive& ar);

  bool HasInitString() const { return m_nType == VAR_STRING; }
  bool HasInitValue() const {
    return m_nType == VAR_BOOLEAN || m_nType == VAR_INTEGER || m_nType == VAR_QFEATURE || m_nType == VAR_TIME;
  }

  bool operator==(const CVariable& other) const = default;

  int32_t m_nType = VAR_UNSET;
  std::string m_strInitString;  // type 2 only
  int32_t m_nInitValue = 0;     // bool 0/1, number, feature index, minutes after 0:00
  std::string m_strName;
};

class CVariableSet {
 public:
  CVariableSet() = default;

  // Deletes the variables and frees both feature-slot maps.
  void Clear();
  // Copies the variables; the feature-slot maps stay empty.
  void Copy(const CVariableSet& other);
  // VariableSetRecord.  An archive error shows "Incompatible in submodule
  // CVariableSet" under "Format error" and is passed on.
  void Serialize(CArchive& ar);

  int32_t GetCount() const { return static_cast<int32_t>(m_variables.size()); }
  CVariable& GetVariable(int32_t i) { return m_variables[static_cast<size_t>(i)]; }
  const CVariable& GetVariable(int32_t i) const { return m_variables[static_cast<size_t>(i)]; }
  // Appends a variable; returns its index.
  int32_t Add(const CVariable& variable);
  // Index of the first variable of that name, -1 when none.
  int32_t Find(const std::string& name) const;

  // ---- instruction check and repair (VariableCheck.cpp) ----
  // True when every variable has a name of 1 to 1024 bytes, a type 0 to 4,
  // a boolean init value 0 or 1, an init string of at most 4096 bytes and
  // a quick-feature init value naming a feature of `grammar`.
  bool Check(const class CAtnDat& grammar) const;
  // Mends what Check rejects (messages under "Repair comment" with
  // `showMessages`).  False when something stays unfit (a quick-feature
  // variable in a grammar without features).
  bool Repair(const class CAtnDat& grammar, bool showMessages);
  // ---- end instruction check and repair ----

  std::vector<CVariable> m_variables;
  // Rebuilt at parse time; neither copied nor stored.
  int32_t m_nMaskedFeatureCount = 0;
  std::vector<int32_t> m_featureToSlot;  // per feature of the grammar: slot or -1
  std::vector<int32_t> m_slotToFeature;  // m_nMaskedFeatureCount feature indices
};
