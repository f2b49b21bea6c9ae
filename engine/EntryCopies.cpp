#include "engine/EntryCopies.h"

#include <unordered_map>

namespace {

bool SameReading(const CLexAlternative& a, const CLexAlternative& b) {
  if (a.m_fProbability != b.m_fProbability || a.m_nExtra != b.m_nExtra || a.m_fExtra != b.m_fExtra ||
      a.m_nClass != b.m_nClass || a.m_nQFeatBits != b.m_nQFeatBits || a.m_nCheckValue != b.m_nCheckValue ||
      a.m_nUnstored != b.m_nUnstored || a.Strings() != b.Strings() || a.GetCowordCount() != b.GetCowordCount())
    return false;
  for (int32_t i = 0; i < a.GetCowordCount(); ++i) {
    const Coword& x = a.Cowords()[static_cast<size_t>(i)];
    const Coword& y = b.Cowords()[static_cast<size_t>(i)];
    if (x.m_nClass != y.m_nClass || x.m_strText != y.m_strText) return false;
  }
  return true;
}

// The copies made last, by the address of their entry.  Copies are looked
// at again before they are handed out, so an address used by another entry
// since is harmless.  Bounded: it starts afresh when full.
constexpr size_t kMaxRememberedCopies = 4096;

std::unordered_map<const CLexEntry*, std::shared_ptr<const CLexEntry>>& Remembered() {
  thread_local std::unordered_map<const CLexEntry*, std::shared_ptr<const CLexEntry>> copies;
  return copies;
}

}  // namespace

// In step with CLexEntry::Copy: everything but the version.
bool HoldsCopyOf(const CLexEntry& copy, const CLexEntry& entry) {
  if (copy.m_strText != entry.m_strText || copy.m_strSecondText != entry.m_strSecondText ||
      copy.m_nAbsFreq != entry.m_nAbsFreq || copy.m_fRelFreq != entry.m_fRelFreq ||
      copy.m_origin.m_nIndex != entry.m_origin.m_nIndex || copy.m_extraStrings != entry.m_extraStrings ||
      copy.m_multiwords != entry.m_multiwords || copy.m_alternatives.size() != entry.m_alternatives.size() ||
      copy.m_taskStates.GetCount() != entry.m_taskStates.GetCount())
    return false;
  for (size_t i = 0; i < copy.m_alternatives.size(); ++i)
    if (!SameReading(copy.m_alternatives[i], entry.m_alternatives[i])) return false;
  for (int32_t i = 0; i < copy.m_taskStates.GetCount(); ++i) {
    const TaskReadiness& x = copy.m_taskStates.GetReadiness(i);
    const TaskReadiness& y = entry.m_taskStates.GetReadiness(i);
    if (copy.m_taskStates.GetTaskId(i) != entry.m_taskStates.GetTaskId(i) || x.m_nReadiness != y.m_nReadiness ||
        x.m_tLastReadinessChangeTime != y.m_tLastReadinessChangeTime)
      return false;
  }
  return true;
}

std::shared_ptr<const CLexEntry> SharedEntryCopy(const CLexEntry& entry) {
  auto& copies = Remembered();
  auto found = copies.find(&entry);
  if (found != copies.end() && HoldsCopyOf(*found->second, entry)) return found->second;
  auto copy = std::make_shared<CLexEntry>();
  copy->Copy(entry);
  // A chart's copy keeps the frequencies.
  copy->m_nAbsFreq = entry.m_nAbsFreq;
  copy->m_fRelFreq = entry.m_fRelFreq;
  if (found != copies.end()) {
    found->second = copy;
  } else {
    if (copies.size() >= kMaxRememberedCopies) copies.clear();
    copies.emplace(&entry, copy);
  }
  return copy;
}
