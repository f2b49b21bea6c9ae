/*
 * Settles what becomes of a found value: it is ignored, added to a feature as a further value, or
 * made into a feature of its own with the values "False" and "True". Load picks the default,
 * ChooseAnswer keeps the flags in step with the answer, and Accept carries it out, leaving the
 * feature and value indexes in m_data. The set in m_data is edited directly and takes at most one
 * new feature, which m_bFeatureAdded guards.
 */
#include "lexviews/UnknownValueAnswer.h"

#include "util/Messages.h"

// Only the first call on the same data sets the default; later ones keep the answer and flags.
void CUnknownValueAnswer::Load() {
  if (m_data.m_bInitialised) return;
  ChooseAnswer(kAnswerIgnoreOnce);
  m_data.m_bInitialised = true;
}

void CUnknownValueAnswer::ChooseAnswer(int32_t answer) {
  m_nAnswer = answer;
  switch (answer) {
    case kAnswerIgnoreOnce:
    case kAnswerIgnoreAlways:
      m_data.m_bIgnore = true;
      m_bSisterValue = false;
      break;
    case kAnswerBinary:
      m_data.m_bIgnore = false;
      m_bSisterValue = false;
      break;
    case kAnswerSisterValue:
      m_data.m_bIgnore = false;
      m_bSisterValue = true;
      break;
    default:
      // An unknown answer becomes none, which Accept refuses; the ignore and sister flags keep
      // their former state.
      m_nAnswer = kAnswerNone;
      break;
  }
}

// Returns the feature that should stay selected, which is the added one once there is one.
int32_t CUnknownValueAnswer::ChooseFeature(int32_t feature) {
  if (m_data.m_bFeatureAdded && feature != m_data.m_nFeature) {
    FlashMessage(2000, "You can't select another Feature than the one you added. If this is a problem, click Retry.");
    return m_data.m_nFeature;
  }
  return feature;
}

bool CUnknownValueAnswer::IsCombinable(int32_t feature) const {
  const CQuickFeatureSet& set = m_data.m_quickFeatures;
  return feature >= 0 && feature < set.GetFeatureCount() && set.GetFeature(feature).m_bCombinable;
}

// Any feature may be made combinable, but only the one added here may be turned back.
bool CUnknownValueAnswer::CanChangeCombinable(int32_t feature) const {
  return !IsCombinable(feature) || (m_data.m_bFeatureAdded && feature == m_data.m_nFeature);
}

int32_t CUnknownValueAnswer::AppendFeature(const std::string& name) {
  CQuickFeatureSet& set = m_data.m_quickFeatures;
  if (!set.AddFeature(name)) return -1;
  // The new feature is appended, so its index is the count less one. The flags are set only after
  // the set has accepted the name.
  const int32_t f = set.GetFeatureCount() - 1;
  set.GetFeature(f).m_bCombinable = false;
  m_data.m_bFeatureAdded = true;
  m_data.m_nFeature = f;
  return f;
}

int32_t CUnknownValueAnswer::AddFeature(const std::string& name) {
  if (m_data.m_bFeatureAdded) {
    FlashMessage(1000, "Only one Feature can be added. Click Retry if you mistyped!");
    return -1;
  }
  if (name.empty()) {
    FlashMessage(1000, "No Feature chosen or filled out!");
    return -1;
  }
  if (m_data.m_quickFeatures.FindFeature(name) >= 0) {
    FlashMessage(1000, "Feature %s exists already", name.c_str());
    return -1;
  }
  return AppendFeature(name);
}

bool CUnknownValueAnswer::Accept(int32_t chosenFeature, const std::string& typedName, bool combinable) {
  if (m_nAnswer == kAnswerNone) {
    FlashMessage(1500, "Make a choice!");
    return false;
  }
  m_data.m_bIgnore = m_nAnswer == kAnswerIgnoreOnce || m_nAnswer == kAnswerIgnoreAlways;
  switch (m_nAnswer) {
    case kAnswerIgnoreOnce:
      m_data.m_strFoundValue.clear();
      return true;
    case kAnswerIgnoreAlways:
      // Without a list the value is still ignored, but not remembered.
      if (m_data.m_pIgnoredValues) m_data.m_pIgnoredValues->push_back(m_data.m_strFoundValue);
      return true;
    case kAnswerSisterValue:
      return AcceptSisterValue(chosenFeature, typedName, combinable);
    // None was refused above and ChooseAnswer turns unknown answers into none, so the binary
    // answer is left.
    default:
      return AcceptBinary();
  }
}

bool CUnknownValueAnswer::AcceptSisterValue(int32_t chosenFeature, const std::string& typedName, bool combinable) {
  CQuickFeatureSet& set = m_data.m_quickFeatures;
  int32_t f = chosenFeature;
  // An index outside the set means that no listed feature was chosen, and the typed name is used
  // to add one.
  if (f < 0 || f >= set.GetFeatureCount()) {
    if (m_data.m_bFeatureAdded) {
      FlashMessage(1000, "Only one Feature can be added. This box is reset. Retry ...");
      return false;
    }
    f = AddFeature(typedName);
    if (f < 0) return false;
  }
  m_data.m_nFeature = f;
  // Taken only after AddFeature, because growing the set may move its features.
  CQuickFeature& feature = set.GetFeature(f);
  if (!feature.AddValue(m_data.m_strFoundValue)) {
    FlashMessage(1000, "Value %s exists already in %s", m_data.m_strFoundValue.c_str(), feature.m_strName.c_str());
    return false;
  }
  m_data.m_nValue = feature.GetValueCount() - 1;
  // A combinable feature that was there before stays so even when `combinable` is false; for
  // others the caller's choice applies.
  feature.m_bCombinable = CanChangeCombinable(f) ? combinable : feature.m_bCombinable;
  return true;
}

bool CUnknownValueAnswer::AcceptBinary() {
  CQuickFeatureSet& set = m_data.m_quickFeatures;
  const std::string& value = m_data.m_strFoundValue;
  const int32_t existing = set.FindFeatureLast(value);
  if (existing >= 0) {
    const CQuickFeature& feature = set.GetFeature(existing);
    // An existing feature is reused when it has the shape built below, two exclusive values, and
    // its second value then stands for true.
    if (feature.GetValueCount() == 2 && !feature.m_bCombinable) {
      m_data.m_nFeature = existing;
      m_data.m_nValue = 1;
      return true;
    }
    PrMessageBox("Problem: Incompatible with already existing Quick Feature with the same name", MB_OK | MB_ICONWARNING,
                 "%s",
                 feature.GetValueCount() == 2
                     ? "It does have values (true or false) that are COMBINABLE (which they shouldn't)."
                     : "It doesn't have binary values (true or false).");
    return false;
  }
  if (m_data.m_bFeatureAdded) {
    FlashMessage(1000, "Only one Feature can be added. Click Retry if you mistyped!");
    return false;
  }
  const int32_t f = AppendFeature(value);
  if (f < 0) return false;
  CQuickFeature& feature = set.GetFeature(f);
  // The order matters: "True" must be value 1, the index stored here and in the reuse case above.
  feature.AddValue("False");
  feature.AddValue("True");
  m_data.m_nValue = 1;
  return true;
}
