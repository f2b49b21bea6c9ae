// The phrase-variables dialog without its window, and the tree renumbering
// that deleting a variable needs.  The dialog edits a copy of the scene's
// variable set (the one set the instruction editor offers too); OK writes
// the copy back and renumbers the later variables in every tree that uses
// them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Variable.h"

class CAtnDat;
class CAtnDoc;

// Reads "hh:mm" (hours 0 to 24, 24:00 only at 24) into minutes; an empty
// text is 00:00.  False for anything else.
bool VarParseTimeOfDay(const std::string& text, int32_t& minutes);
// Leading digits (an optional minus sign with `allowSign`) as a 32-bit
// number; false when there are none or the number does not fit.
bool VarParseNumber(const std::string& text, bool allowSign, int32_t& value);
// "%02d:%02d".
std::string VarTimeText(int32_t minutes);

class CVarPhraseVariablesModel {
 public:
  CVarPhraseVariablesModel(const CAtnDat* grammar, int32_t phrase, const CVariableSet& variables);

  // Rows of list 1009: the inherent features, then the variables.
  std::vector<std::string> Rows() const;
  int32_t InherentRows() const { return static_cast<int32_t>(m_inherent.size()); }
  // Feature of inherent row r.
  int32_t InherentFeature(int32_t r) const { return m_inherent[static_cast<size_t>(r)]; }
  // Value names of feature f; every feature's name (type 3's choices).
  std::vector<std::string> FeatureValueNames(int32_t feature) const;
  std::vector<std::string> FeatureNames() const;

  // Adds a variable; `choice` is the selected position of combo 1015 (-1
  // none), `text` the typed value.  A refusal is flashed; false.
  bool Add(const std::string& name, int32_t type, int32_t choice, const std::string& text);
  // Deletes the variable of list row `row`.  Refused (flashed) for an
  // inherent row, no selection, and a variable that `uses` reports in use
  // (its text says where).
  bool Delete(int32_t row, const std::string& usedWhere);
  // The variable of a row (-1 for inherent rows and no selection).
  int32_t VariableOfRow(int32_t row) const { return row < InherentRows() ? -1 : row - InherentRows(); }

  const CVariableSet& Variables() const { return m_variables; }
  // Old variable index -> new (-1 for deleted ones).
  const std::vector<int32_t>& Renumbering() const { return m_map; }
  bool Changed() const { return m_bChanged; }
  // The original index of current variable v (-1 for one added here).
  int32_t OriginOf(int32_t v) const {
    return v >= 0 && v < static_cast<int32_t>(m_origin.size()) ? m_origin[static_cast<size_t>(v)] : -1;
  }

 private:
  const CAtnDat* m_pGrammar;
  int32_t m_nPhrase;
  CVariableSet m_variables;
  std::vector<int32_t> m_inherent;
  std::vector<int32_t> m_map;   // per original variable
  std::vector<int32_t> m_origin; // per current variable: its original index, -1 for added ones
  bool m_bChanged = false;
};

// Where the trees use variable `variable` of `phrase`: its own trees
// (without "T.") and "T." operands of the transitions that call it.  Empty
// when unused.
std::string VarUsedWhere(CAtnDoc& grammar, int32_t phrase, int32_t variable);
// Renumbers the variables of `phrase` in every tree by `map` (old -> new).
void VarRenumberInTrees(CAtnDoc& grammar, int32_t phrase, const std::vector<int32_t>& map);
