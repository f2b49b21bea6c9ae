/*
 * Edits one lexicon entry, or a selection of entries, on copies held apart from the document.
 * CLexEntryEditModel changes its own copy, m_entry; methods that can refuse return a message with
 * a text and a number of ms, or an empty one when there is nothing to report. CEditSelectionModel
 * copies the valid selected entries at construction, DoAction changes the copies, and WriteBack
 * puts them into the document. Quick feature values share one 32-bit word per alternative, in
 * which a feature finds its bits by its mask.
 */
#include "lexviews/LexEntryEdit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "lexicon/LexiconDoc.h"
#include "lexviews/QuickFeatureValues.h"

namespace {

float Clamp01(float p) {
  // NaN is tested first because std::clamp only compares with the bounds and would hand it back
  // unchanged.
  if (std::isnan(p)) return 0.0f;
  return std::clamp(p, 0.0f, 1.0f);
}

constexpr LexEditMessage Message(const char* text, int ms) { return LexEditMessage{text, ms}; }

// What a new user misses when the lexicon offers no class to choose.
constexpr const char* kNoClassYet =
    "This language has no word class yet: add one to its grammar first (Add Item in the grammar window), then "
    "choose it beside \"Add Class\".";

bool HasUserClasses(const CLexiconDoc& doc) {
  const CClassNameList* list = doc.GetClassList();
  return list && list->GetCount() > doc.GetFirstClass();
}

uint32_t Bits(const CLexAlternative& a) { return static_cast<uint32_t>(a.m_nQFeatBits); }
void SetBits(CLexAlternative& a, uint32_t bits) { a.m_nQFeatBits = static_cast<int32_t>(bits); }

}  // namespace

CLexEntryEditModel::CLexEntryEditModel(CLexiconDoc& doc, const CLexEntry& entry) : m_doc(doc) {
  m_entry.Copy(entry);
}

const CQuickFeatureSet* CLexEntryEditModel::FeatureSet() const { return m_doc.GetQuickFeatureSet(); }

std::string CLexEntryEditModel::ClassName(int32_t cls) const {
  const CClassNameList* list = m_doc.GetClassList();
  return list && cls >= 0 && cls < list->GetCount() ? list->NameAt(cls) : std::string();
}

int32_t CLexEntryEditModel::Glide(int32_t alt, GlideAction action, int32_t position, int32_t thumb) {
  const int32_t n = m_entry.GetAlternativeCount();
  // With one alternative there is nothing to share the rest with, and the n - 1 below would be 0.
  if (alt < 0 || alt >= n || n < 2) return -1;
  switch (action) {
    case GlideAction::kLineLeft: position -= 10; break;
    case GlideAction::kLineRight: position += 10; break;
    case GlideAction::kPageLeft: position -= 50; break;
    case GlideAction::kPageRight: position += 50; break;
    case GlideAction::kThumb: position = thumb; break;
    case GlideAction::kLeft: position = 0; break;
    case GlideAction::kRight: position = kGlideRange; break;
    case GlideAction::kEnd: return -1;
  }
  // Line and page steps may overshoot either end. A position counts thousandths, so 400 means a
  // probability of 0.4.
  position = std::clamp(position, 0, kGlideRange);
  const float p = static_cast<float>(position) * 0.001f;
  m_entry.GetAlternative(alt).m_fProbability = p;
  const float rest = 1.0f - p;
  float sum = 0.0f;
  for (int32_t i = 0; i < n; ++i) {
    if (i == alt) continue;
    CLexAlternative& a = m_entry.GetAlternative(i);
    a.m_fProbability = Clamp01(a.m_fProbability);
    sum += a.m_fProbability;
  }
  for (int32_t i = 0; i < n; ++i) {
    if (i == alt) continue;
    CLexAlternative& a = m_entry.GetAlternative(i);
    // The others keep their proportions and fill the rest: with p = 0.4 and others of 0.2 and 0.1
    // the factor is 0.6 / 0.3 = 2, giving 0.4 and 0.2. When their sum is near zero there is no
    // proportion to keep, so the rest is split evenly.
    a.m_fProbability = sum < 1e-8f ? rest / static_cast<float>(n - 1) : a.m_fProbability * (rest / sum);
  }
  return position;
}

LexEditMessage CLexEntryEditModel::AddClass(int32_t cls, int32_t* added) {
  if (!HasUserClasses(m_doc)) return Message(kNoClassYet, 4000);
  if (cls < 0) return Message("No Class selected", 800);
  const CClassNameList* list = m_doc.GetClassList();
  // Returns an empty message without adding and leaves *added as it was, so a caller must preset
  // it to tell this case from success.
  if (!list || cls < m_doc.GetFirstClass() || cls >= list->GetCount()) return {};
  if (m_entry.FindAlternative(cls) >= 0) return Message("Occurs already", 1000);
  const int32_t n = m_entry.GetAlternativeCount();
  std::vector<float> shares(static_cast<size_t>(n));
  float sum = 0.0f;
  for (int32_t i = 0; i < n; ++i) {
    const CLexAlternative& a = m_entry.GetAlternative(i);
    // An alternative without a probability counts as an equal share, 1/n. The shares are saved
    // before AddAlternative changes the list.
    shares[static_cast<size_t>(i)] = a.IsProbabilitySet() ? Clamp01(a.m_fProbability) : 1.0f / static_cast<float>(n);
    sum += shares[static_cast<size_t>(i)];
  }
  m_entry.AddAlternative(cls);
  const int32_t at = m_entry.FindAlternative(cls);
  // k runs over the old alternatives and skips the new one, wherever it was placed; this needs the
  // old ones to keep their relative order.
  for (int32_t i = 0, k = 0; i < m_entry.GetAlternativeCount(); ++i) {
    if (i == at) continue;
    const float s = shares[static_cast<size_t>(k++)];
    // The new class takes half and the old ones are scaled into the other half: shares 0.6 and 0.2
    // sum to 0.8 and become 0.375 and 0.125.
    m_entry.GetAlternative(i).m_fProbability = sum < 1e-8f ? 0.5f / static_cast<float>(n) : s * 0.5f / sum;
  }
  m_entry.GetAlternative(at).m_fProbability = n == 0 ? 1.0f : 0.5f;
  if (added) *added = at;
  return {};
}

LexEditMessage CLexEntryEditModel::RemoveClass(int32_t alt) {
  if (alt < 0 || alt >= m_entry.GetAlternativeCount()) return Message("No Class selected", 800);
  const int32_t cls = m_entry.GetAlternative(alt).m_nClass;
  if (!m_doc.GetClassList() || cls < m_doc.GetFirstClass()) return {};
  if (m_entry.GetAlternativeCount() == 1)
    return Message("First add another class: At least one Class should remain!", 3000);
  m_entry.RemoveAlternative(cls);
  return {};
}

std::vector<int32_t> CLexEntryEditModel::RelevantFeatures(int32_t cls) const {
  std::vector<int32_t> out;
  const CQuickFeatureSet* set = FeatureSet();
  // A negative class gives no features here, whereas CEditSelectionModel::ListedFeatures then
  // lists them all.
  if (!set || cls < 0) return out;
  for (int f = 0; f < set->GetFeatureCount(); ++f)
    if (set->IsRelevantToClass(f, cls)) out.push_back(f);
  return out;
}

std::vector<bool> CLexEntryEditModel::SelectedValues(int32_t alt, int32_t feature) const {
  std::vector<bool> out;
  const CQuickFeatureSet* set = FeatureSet();
  if (!set || feature < 0 || feature >= set->GetFeatureCount() || alt < 0 || alt >= m_entry.GetAlternativeCount())
    return out;
  const CQuickFeature& f = set->GetFeature(feature);
  const uint32_t bits = Bits(m_entry.GetAlternative(alt));
  for (int v = 0; v < f.GetValueCount(); ++v) out.push_back(HoldsQuickFeatureValue(f, v, bits));
  return out;
}

LexEditMessage CLexEntryEditModel::ClickValue(int32_t alt, int32_t feature, int32_t value,
                                              std::vector<bool>& selection) {
  if (alt < 0 || alt >= m_entry.GetAlternativeCount()) return Message("No Alternative selected", 800);
  const CQuickFeatureSet* set = FeatureSet();
  if (!set || feature < 0 || feature >= set->GetFeatureCount()) return Message("No Quick Feature selected", 800);
  const CQuickFeature& f = set->GetFeature(feature);
  // selection holds the flags as they stand after the click and is also written back; resizing it
  // to the value count keeps the indexing below in range.
  selection.resize(static_cast<size_t>(f.GetValueCount()), false);
  CLexAlternative& a = m_entry.GetAlternative(alt);
  // The first value given to a reading without values starts from none.
  uint32_t bits = Bits(a) == kUnsetQuickFeatureBits ? 0 : Bits(a);
  // A combinable feature rebuilds its bits from all flags, not just the clicked value. Values are
  // applied in order, so where two patterns share a bit the later one decides.
  if (f.m_bCombinable) {
    for (int v = 0; v < f.GetValueCount(); ++v) {
      const uint32_t pattern = f.GetValue(v).m_nPattern;
      bits = selection[static_cast<size_t>(v)] ? bits | pattern : bits & ~pattern;
    }
  } else {
    if (value < 0 || value >= f.GetValueCount()) return {};
    // Read before the fill wipes it. A value that was clicked off has a false flag here, and the
    // whole field of the feature then becomes 0.
    const bool on = selection[static_cast<size_t>(value)];
    std::fill(selection.begin(), selection.end(), false);
    selection[static_cast<size_t>(value)] = on;
    // With mask 0x30, bits 0x15 and pattern 0x20 this gives 0x05 and then 0x25; bits outside the
    // mask stay.
    bits &= ~f.m_nMask;
    if (on) bits |= f.GetValue(value).m_nPattern;
  }
  SetBits(a, bits);
  return {};
}

std::string CLexEntryEditModel::FeaturesText(const CLexAlternative& alt) const {
  std::string out;
  const CQuickFeatureSet* set = FeatureSet();
  if (!set) return out;
  const uint32_t bits = Bits(alt);
  for (int i = 0; i < set->GetFeatureCount(); ++i) {
    if (!set->IsRelevantToClass(i, alt.m_nClass)) continue;
    const CQuickFeature& f = set->GetFeature(i);
    const int low = CQuickFeatureSet::LowestSetBit(f.m_nMask);
    // Reads the field as a number: bits 0x25 under mask 0x30 give 0x20 >> 4 = 2. That names value
    // 2, or value 1 when the feature is combinable, since each bit then stands for one value.
    const uint32_t v = low < 0 ? 0 : (bits & f.m_nMask) >> low;
    std::string values;
    if (bits == kUnsetQuickFeatureBits) {
      values = kUnsetQuickFeatureText;
    } else if (f.m_bCombinable) {
      // Shifting a 32-bit value by 32 or more is undefined, hence the second bound.
      for (int j = 0; j < f.GetValueCount() && j < 32; ++j)
        if ((v >> j) & 1u) {
          if (!values.empty()) values += ',';
          values += f.GetValue(j).m_strName;
        }
    } else if (v < static_cast<uint32_t>(f.GetValueCount())) {
      values = f.GetValue(static_cast<int>(v)).m_strName;
    }
    out += f.m_strName + ":(" + values + ")  ";
  }
  return out;
}

std::string CLexEntryEditModel::SummaryRow(int32_t alt) const {
  if (alt < 0 || alt >= m_entry.GetAlternativeCount()) return {};
  const CLexAlternative& a = m_entry.GetAlternative(alt);
  char head[64];
  std::snprintf(head, sizeof head, "% 5.2f%% ", static_cast<double>(a.m_fProbability) * 100.0);
  char bits[16];
  std::snprintf(bits, sizeof bits, "%8X ", Bits(a));
  return head + ClassName(a.m_nClass) + "    " + bits + FeaturesText(a);
}

int32_t CLexEntryEditModel::NextReadiness(int32_t readiness) {
  switch (readiness) {
    case kNotDone: return kUnchecked;
    case kUnchecked: return kPartial;
    case kPartial: return kReady;
    // The last step wraps round, and an unlisted state also restarts at kNotDone.
    default: return kNotDone;
  }
}

std::vector<std::string> CLexEntryEditModel::ReadinessLines() const {
  std::vector<std::string> out;
  const EntryTaskStates& states = m_entry.m_taskStates;
  // Line i shows state i, so CycleReadiness can take the line number as the index.
  for (int32_t i = 0; i < states.GetCount(); ++i) {
    static const char* const kTexts[] = {"<NOT DONE >", "<PART DONE>", "<TO CHECK >", "<DONE     >"};
    const int32_t r = states.GetReadiness(i).m_nReadiness;
    std::string line = r >= 0 && r <= 3 ? kTexts[r] : "<UNKNOWN>";
    line += " wrt Task: ";
    const int32_t task = states.GetTaskId(i);
    // A task id outside the task list leaves the name blank but keeps the line, so the numbering
    // holds.
    if (m_doc.m_tasks.IsIndex(task)) line += m_doc.m_tasks.GetAt(task).m_strName;
    out.push_back(std::move(line));
  }
  return out;
}

void CLexEntryEditModel::CycleReadiness(int32_t line) {
  EntryTaskStates& states = m_entry.m_taskStates;
  if (line < 0 || line >= states.GetCount()) return;
  int32_t& r = states.GetReadiness(line).m_nReadiness;
  r = NextReadiness(r);
}

LexEditMessage CLexEntryEditModel::AddCoword(int32_t alt, const std::string& text, int32_t cls) {
  if (text.empty()) return Message("No Coword filled out", 800);
  // Looked up without sorting: a sort would move the entry being edited.
  if (m_doc.FindEntryIndexAnyOrder(text) < 0 && m_doc.FindEntryIndexFromFirst(text) < 0)
    return Message("Can't add Coword that isn't found in the lexicon.", 2000);
  if (alt < 0 || alt >= m_entry.GetAlternativeCount()) return Message("No Entry Class selected", 800);
  if (cls < 0) return Message("No Coword Class selected", 800);
  Coword c;
  c.m_strText = text.substr(0, std::min<size_t>(text.size(), 255));
  c.m_nClass = cls;
  m_entry.GetAlternative(alt).Cowords().push_back(std::move(c));
  return {};
}

void CLexEntryEditModel::SetAssociatedNumber(int32_t alt, int32_t value) {
  if (alt >= 0 && alt < m_entry.GetAlternativeCount()) m_entry.GetAlternative(alt).m_nCheckValue = value;
}

std::string CLexEntryEditModel::LexiconTypeText() const { return m_doc.m_nKind == 0 ? "Syntactic" : "Morphologic"; }

std::string CLexEntryEditModel::OriginText() const {
  const int32_t o = m_entry.m_origin.m_nIndex;
  return m_doc.m_origins.IsIndex(o) ? m_doc.m_origins.GetAt(o).m_strText : std::string("Unknown");
}

LexEditMessage CLexEntryEditModel::Validate(const std::string& text) {
  // A stored entry text holds at most kMaxEntryTextBytes.
  m_entry.m_strText = text.substr(0, std::min(text.size(), kMaxEntryTextBytes));
  // The text is stored even when a message follows, so m_entry has already changed after a
  // refusal.
  if (m_entry.m_strText.empty()) return Message("No Entry filled out!", 1000);
  if (m_entry.GetAlternativeCount() == 0)
    return HasUserClasses(m_doc) ? Message("No WordClass filled out! Choose a class and push \"Add Class\".", 2000)
                                 : Message(kNoClassYet, 4000);
  return {};
}

LexEditMessage AddEntryClasses(CLexEntry& entry, const std::string& text, const std::vector<int32_t>& classes) {
  if (text.empty()) return Message("Entry empty!", 1000);
  entry.m_strText = text.substr(0, std::min<size_t>(text.size(), 255));
  // Alternatives the entry already has count too, so an empty list passes for an entry that has
  // one. The text is already set when the last check refuses.
  for (int32_t c : classes) entry.AddAlternative(c);
  if (entry.GetAlternativeCount() == 0) return Message("Select at least one class!", 1000);
  return {};
}

// ------------------------------------------------------ edit a selection

CEditSelectionModel::CEditSelectionModel(CLexiconDoc& doc, const std::vector<int32_t>& entries) : m_doc(doc) {
  for (int32_t e : entries) {
    if (!doc.IsEntryIndex(e)) continue;
    // m_entryIndexes and m_entries grow together, so slot i of one belongs to slot i of the other;
    // skipped indexes leave no gap.
    m_entryIndexes.push_back(e);
    m_entries.emplace_back();
    m_entries.back().Copy(doc.GetEntry(e));
    for (const CLexAlternative& a : doc.GetEntry(e).m_alternatives)
      if (std::find(m_occurringClasses.begin(), m_occurringClasses.end(), a.m_nClass) == m_occurringClasses.end())
        m_occurringClasses.push_back(a.m_nClass);
  }
}

std::vector<int32_t> CEditSelectionModel::ListedFeatures(int32_t cls) const {
  std::vector<int32_t> out;
  const CQuickFeatureSet* set = m_doc.GetQuickFeatureSet();
  if (!set) return out;
  for (int f = 0; f < set->GetFeatureCount(); ++f)
    if (cls < 0 || set->IsRelevantToClass(f, cls)) out.push_back(f);
  return out;
}

std::vector<std::string> CEditSelectionModel::ValueRows(int32_t feature) const {
  std::vector<std::string> out;
  const CQuickFeatureSet* set = m_doc.GetQuickFeatureSet();
  if (!set || feature < 0 || feature >= set->GetFeatureCount()) return out;
  const CQuickFeature& f = set->GetFeature(feature);
  for (int v = 0; v < f.GetValueCount(); ++v) out.push_back(f.GetValue(v).m_strName);
  // DoAction decodes this row order: for three values, rows 0 to 2 are the values, 3 is DEFAULT
  // and 4 onwards are the combinations. Change both together.
  out.emplace_back("DEFAULT");
  if (f.m_bCombinable)
    for (int c = 0; c < f.GetCombinationCount(); ++c) out.push_back(f.GetCombination(c).m_strName);
  return out;
}

LexEditMessage CEditSelectionModel::DoAction(Action action, int32_t class1, int32_t class2, const std::string& feature,
                                             int32_t valueRow) {
  const int32_t classCount = m_doc.GetClassCount();
  const bool validClass2 = class2 >= m_doc.GetFirstClass() && class2 < classCount;
  constexpr const char* kNoClass1 = "You have to Select an occurring Class (1)";
  constexpr const char* kNoClass2 = "You have to select a Class (2) to convert into";
  switch (action) {
    case kChange:
    case kDelete:
      if (class1 < 0) return Message(kNoClass1, 2000);
      if (!validClass2) return Message(kNoClass2, 2000);
      // With equal classes kChange would find class 2 present, remove it and add nothing.
      if (class1 == class2) return Message("Same class???", 2000);
      for (CLexEntry& e : m_entries) {
        if (e.FindAlternative(class1) < 0) continue;
        const bool had2 = e.FindAlternative(class2) >= 0;
        e.RemoveAlternative(class1);
        // kChange puts class 2 in place of class 1 unless the entry had it already; kDelete adds
        // it only to an entry left without a class. With classes 1 and 2, {1} becomes {2} either
        // way, while {1, 5} ends as 5 and 2 after kChange and as 5 alone after kDelete.
        if (action == kChange ? !had2 : e.GetAlternativeCount() == 0) e.AddAlternative(class2);
      }
      return {};
    case kAdd:
      if (!validClass2) return Message(kNoClass2, 2000);
      for (CLexEntry& e : m_entries)
        if (e.GetAlternativeCount() > 0) e.AddAlternative(class2);
      return {};
    case kSetFeature: {
      if (class1 < 0) return Message(kNoClass1, 2000);
      const CQuickFeatureSet* set = m_doc.GetQuickFeatureSet();
      const int f = set && !feature.empty() ? set->FindFeatureLast(feature) : -1;
      if (f < 0) return Message("You have to Select a Quick Feature", 2000);
      const CQuickFeature& qf = set->GetFeature(f);
      const int32_t rows = static_cast<int32_t>(ValueRows(f).size());
      if (valueRow < 0 || valueRow >= rows) return Message("You have to Select a Quick Feature Value", 2000);
      // Reverses the row layout of ValueRows: with three values, row 5 is combination 5 - 3 - 1 =
      // 1.
      uint32_t pattern;
      if (valueRow < qf.GetValueCount())
        pattern = qf.GetValue(valueRow).m_nPattern;
      else if (valueRow == qf.GetValueCount())
        pattern = qf.m_defaultCombination.m_nPattern;
      else
        pattern = qf.GetCombination(valueRow - qf.GetValueCount() - 1).m_nPattern;
      for (CLexEntry& e : m_entries)
        for (CLexAlternative& a : e.m_alternatives) {
          // -1 has every bit set, so it is zeroed before one field is written; otherwise the bits
          // outside the mask would stay set. The pattern is masked as well, so it cannot reach
          // those bits.
          if (a.m_nQFeatBits == -1) a.m_nQFeatBits = 0;
          if (a.m_nClass == class1) SetBits(a, (Bits(a) & ~qf.m_nMask) | (pattern & qf.m_nMask));
        }
      return {};
    }
  }
  return {};
}

void CEditSelectionModel::WriteBack() {
  // The indexes are those given at construction, so entries must not move in the document before
  // this call: the check catches an index out of range, not one that now belongs to another entry.
  for (size_t i = 0; i < m_entries.size(); ++i)
    if (m_doc.IsEntryIndex(m_entryIndexes[i])) m_doc.GetEntry(m_entryIndexes[i]).Copy(m_entries[i]);
}
