#include "engine/EntryCopies.h"

#include <cstdint>
#include <vector>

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

// The copies made last, in slots chosen by the address of their entry.  A
// copy is looked at again before it is handed out, so an address used by
// another entry since is harmless; a slot holds the copy made last for any
// entry whose address leads there.
constexpr unsigned kSlotBits = 12;

struct RememberedCopy {
  const CLexEntry* m_pSource = nullptr;
  std::shared_ptr<const CLexEntry> m_pCopy;
};

RememberedCopy& SlotOf(const CLexEntry* entry) {
  thread_local std::vector<RememberedCopy> slots(size_t(1) << kSlotBits);
  const uint64_t key = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(entry) >> 4) * 0x9E3779B97F4A7C15ull;
  return slots[static_cast<size_t>(key >> (64 - kSlotBits))];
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
  RememberedCopy& slot = SlotOf(&entry);
  if (slot.m_pSource == &entry && slot.m_pCopy && HoldsCopyOf(*slot.m_pCopy, entry)) return slot.m_pCopy;
  auto copy = std::make_shared<CLexEntry>();
  copy->Copy(entry);  // keeps the frequencies too
  slot.m_pSource = &entry;
  slot.m_pCopy = copy;
  return copy;
}
