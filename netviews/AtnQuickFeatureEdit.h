// The quick-feature edit of the grammar view without its widgets: the
// operations of the definition dialog on copies of a grammar's features and
// on the relevance rows, the combination edits of the two combination
// dialogs, and the flow that checks an edit with the lexicon and the
// phrases and then applies it to the grammar.
//
// Features are found by name (exact bytes, the last of that name).  Every
// operation returns a refusal (message and time) or success; a refusal
// changes nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/QuickFeature.h"
#include "netviews/AtnViewModel.h"

class CAtnDoc;
class CQuickFeatureRemap;

// One row of the relevance matrix: a class (kind 0) or phrase (kind 1).
struct QuickFeatureRelevanceRow {
  std::string m_strName;
  uint32_t m_nMask = 0;  // bit f: feature f is relevant
  int32_t m_nKind = -1;
  int32_t m_nIndex = -1;
};

// Bit f taken out of a mask: the bits above it move down by one.
uint32_t RemoveMaskBit(uint32_t mask, int f);

using AtnCheck = AtnNameCheck;

class CAtnQuickFeatureEdit {
 public:
  static constexpr const char* kSelectFirst = "First, select a Quick Feature in the list!";

  CAtnQuickFeatureEdit() = default;
  // Deep copies of the grammar's features; the rows of classes 3 to C-1,
  // then of every phrase.
  void LoadFrom(const CAtnDat& grammar);

  int FindFeature(const std::string& name) const;
  int FeatureCount() const { return static_cast<int>(m_features.size()); }
  CQuickFeature& Feature(int f) { return *m_features[static_cast<size_t>(f)]; }

  AtnCheck AddFeature(std::string name);
  AtnCheck DeleteFeature(const std::string& name);
  AtnCheck AddValue(const std::string& feature, std::string value);
  AtnCheck AddBinaryValues(const std::string& feature);
  AtnCheck DeleteValue(const std::string& feature, const std::string& value);
  // Clearing the flag while named combinations exist is refused.
  AtnCheck SetCombinable(const std::string& feature, bool combinable);
  // Toggles bit f of row r; the row's new mask.
  uint32_t ToggleCell(int r, int f);
  // The rows the list shows, in row order.
  std::vector<int> VisibleRows(bool onlyRelevant) const;

  std::vector<std::unique_ptr<CQuickFeature>> m_features;
  std::vector<QuickFeatureRelevanceRow> m_rows;
  bool m_bChanged = false;
};

// ---- combinations ----
// The value index of a list entry: the first value of that name, -1 none.
int32_t ValueIndexOfEntry(const CQuickFeature& feature, const std::string& text);
// Appends a combination of that exact name without values.
AtnCheck AddNamedCombination(std::vector<CQuickFeatureValueCombination>& list, const std::string& name);
AtnCheck DeleteNamedCombination(std::vector<CQuickFeatureValueCombination>& list, const std::string& name);
// The chosen entries (value order, one flag per value) into the
// combination's indices, from the last entry to the first.
void SetCombinationValues(CQuickFeatureValueCombination& combination, const CQuickFeature& feature,
                          const std::vector<bool>& selected);

// ---- applying ----
// The remap from the grammar's set onto the edited features, then the
// lexicon's and every phrase's agreement (the phrases asked also after the
// lexicon refused, up to the first refusal).  True when all agree.
bool ConfirmQuickFeatureEdit(CAtnDoc& doc, const std::vector<std::unique_ptr<CQuickFeature>>& edited,
                             CQuickFeatureRemap& remap);
// The edited features and masks become the grammar's and get their bits;
// only then the lexicon re-encodes its bits and every instruction tree is
// renumbered, checked and repaired.  When the bits do not fit or the
// lexicon fails, the grammar's set comes back as it was: false.  The
// change and its repairs are one step of the undo ring; Cancel at a
// repair question takes all of it back (false, nothing to redo).
bool ApplyQuickFeatureEdit(CAtnDoc& doc, const std::vector<std::unique_ptr<CQuickFeature>>& edited,
                           const std::vector<QuickFeatureRelevanceRow>& rows, const CQuickFeatureRemap& remap);
