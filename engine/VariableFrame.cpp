/*
 * Builds the slots that hold a phrase's values during a call and finds a slot by quick feature.
 * BuildVariableFrame first rebuilds the feature-slot maps in the phrase's own variable set, then
 * fills the variable slots and behind them the feature slots. SlotOfFeature reads those maps
 * through m_pProcDat, so all frames of a phrase share the maps of the latest build. Before each
 * run one of the two Prepare methods sets the mode and resets the depth.
 */
#include "engine/VariableFrame.h"

#include <algorithm>
#include <memory>

#include "engine/AtnDat.h"
#include "engine/ProcDat.h"
#include "engine/QuickFeature.h"

void CVariableValue::Clear() {
  m_strText.clear();
  m_nType = typeNone;
  m_nValue = -1;
}

void CVariableValue::SetInt(int32_t value) {
  // Only a change of type needs the clear, which drops the old text; an integer slot is just
  // overwritten.
  if (m_nType != typeInt) Clear();
  m_nType = typeInt;
  m_nValue = value;
}

void CVariableValue::SetString(std::string_view text) {
  if (m_nType != typeString) Clear();
  m_nType = typeString;
  m_strText.assign(text);
}

int32_t CVariableFrame::VariableSlotCount() const {
  if (!m_pProcDat) return 0;
  // The phrase's variable list can change after the frame was built, so the frame's own size is
  // the upper limit.
  return std::min(m_pProcDat->m_variables.GetCount(), SlotCount());
}

int32_t CVariableFrame::SlotOfFeature(int32_t feature) const {
  if (!m_pProcDat) return -1;
  const CVariableSet& vars = m_pProcDat->m_variables;
  if (feature < 0 || static_cast<size_t>(feature) >= vars.m_featureToSlot.size()) return -1;
  const int32_t k = vars.m_featureToSlot[static_cast<size_t>(feature)];
  if (k < 0) return -1;
  // With 3 variables and features 1 and 4 selected, feature 4 has k = 1 and slot 3 + 1 = 4. The
  // sum is compared in 64 bits, and a slot beyond this frame gives -1.
  const int64_t slot = static_cast<int64_t>(vars.GetCount()) + k;
  return slot < SlotCount() ? static_cast<int32_t>(slot) : -1;
}

void CVariableFrame::PrepareRun(CTermArg term) {
  m_term = term;
  m_nMode = term.IsSet() ? modeTermValue : modePlain;
  // Drops the frame of an earlier call transition, which is not owned and may be gone by now.
  m_pCalledFrame = nullptr;
  m_nDepth = -1;
}

void CVariableFrame::PrepareCallTransitionRun(CVariableFrame* called) {
  m_nMode = modeCallTransition;
  m_pCalledFrame = called;
  m_nDepth = -1;
}

namespace {

// The default combination pattern of `feature`, 0 when there is no such feature.
int32_t DefaultPattern(const CQuickFeatureSet& features, int32_t feature) {
  if (feature < 0 || feature >= features.GetFeatureCount()) return 0;
  return static_cast<int32_t>(features.GetFeature(feature).m_defaultCombination.m_nPattern);
}

}  // namespace

std::unique_ptr<CVariableFrame> CProcDat::BuildVariableFrame(const CAtnDat& grammar, int32_t phrase) {
  std::unique_ptr<CVariableFrame> frame = BuildVariableFrame(grammar.m_quickFeatures, phrase);
  frame->m_pGrammar = &grammar;
  return frame;
}

std::unique_ptr<CVariableFrame> CProcDat::BuildVariableFrame(const CQuickFeatureSet& features, int32_t phrase) {
  auto frame = std::make_unique<CVariableFrame>();
  // The frame keeps plain pointers to this phrase and to the feature set; both must outlive it.
  frame->m_pProcDat = this;
  frame->m_nPhrase = phrase;
  frame->m_pQuickFeatures = &features;

  // Feature-slot maps: the features the phrase's mask selects, ascending.
  CVariableSet& vars = m_variables;
  const int32_t featureCount = features.GetFeatureCount();
  const uint32_t mask = features.GetPhraseMask(phrase);
  vars.m_featureToSlot.assign(static_cast<size_t>(featureCount), -1);
  vars.m_slotToFeature.clear();
  // If the mask selects features 1 and 4 of 6, m_featureToSlot becomes -1, 0, -1, -1, 1, -1 and
  // m_slotToFeature becomes 1, 4.
  for (int32_t f = 0; f < featureCount; ++f) {
    if (!(mask & QuickFeatureBit(f))) continue;
    vars.m_featureToSlot[static_cast<size_t>(f)] = static_cast<int32_t>(vars.m_slotToFeature.size());
    vars.m_slotToFeature.push_back(f);
  }
  vars.m_nMaskedFeatureCount = static_cast<int32_t>(vars.m_slotToFeature.size());

  const int32_t variableCount = vars.GetCount();
  frame->m_slots.resize(static_cast<size_t>(variableCount + vars.m_nMaskedFeatureCount));
  for (int32_t v = 0; v < variableCount; ++v) {
    const CVariable& var = vars.GetVariable(v);
    CVariableValue& slot = frame->m_slots[static_cast<size_t>(v)];
    switch (var.m_nType) {
      case VAR_BOOLEAN:
      case VAR_INTEGER:
      case VAR_TIME:
        slot.SetInt(var.m_nInitValue);
        break;
      case VAR_STRING:
        slot.SetString(var.m_strInitString);
        break;
      case VAR_QFEATURE:
        // The init value is a feature index here, but the slot gets that feature's default
        // pattern, or 0 when the index names no feature.
        slot.SetInt(DefaultPattern(features, var.m_nInitValue));
        break;
      default:
        break;  // a variable without a type leaves its slot empty
    }
  }
  // Feature slots start right after the variables, in the order SlotOfFeature counts on.
  for (int32_t k = 0; k < vars.m_nMaskedFeatureCount; ++k)
    frame->m_slots[static_cast<size_t>(variableCount + k)].SetInt(
        DefaultPattern(features, vars.m_slotToFeature[static_cast<size_t>(k)]));
  return frame;
}
