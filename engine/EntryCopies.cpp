#include "engine/EntryCopies.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Byte-equal texts.  Most are short: up to 16 bytes they are compared as
// two overlapping words.
inline bool SameText(const std::string& a, const std::string& b) {
  const size_t n = a.size();
  if (n != b.size()) return false;
  const char* x = a.data();
  const char* y = b.data();
  if (n >= 8) {
    if (n > 16) return std::memcmp(x, y, n) == 0;
    uint64_t x0, y0, x1, y1;
    std::memcpy(&x0, x, 8);
    std::memcpy(&y0, y, 8);
    std::memcpy(&x1, x + n - 8, 8);
    std::memcpy(&y1, y + n - 8, 8);
    return ((x0 ^ y0) | (x1 ^ y1)) == 0;
  }
  if (n >= 4) {
    uint32_t x0, y0, x1, y1;
    std::memcpy(&x0, x, 4);
    std::memcpy(&y0, y, 4);
    std::memcpy(&x1, x + n - 4, 4);
    std::memcpy(&y1, y + n - 4, 4);
    return ((x0 ^ y0) | (x1 ^ y1)) == 0;
  }
  for (size_t i = 0; i < n; ++i)
    if (x[i] != y[i]) return false;
  return true;
}

// The same float bit for bit: 0.0 and -0.0 are told apart, a NaN is its
// own equal.
inline bool SameFloat(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

// The bytes a list's items take: equal for lists of equal length.
template <class List>
inline size_t ItemBytes(const List& list) {
  return static_cast<size_t>(reinterpret_cast<const char*>(std::to_address(list.end())) -
                             reinterpret_cast<const char*>(std::to_address(list.begin())));
}

// Equal lists of indices.
inline bool SameIndices(const std::vector<int32_t>& a, const std::vector<int32_t>& b) {
  const size_t n = ItemBytes(a);
  return n == ItemBytes(b) && (n == 0 || std::memcmp(a.data(), b.data(), n) == 0);
}

inline bool SameTexts(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  if (ItemBytes(a) != ItemBytes(b)) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!SameText(a[i], b[i])) return false;
  return true;
}

inline bool SameReading(const CLexAlternative& a, const CLexAlternative& b) {
  if (!SameFloat(a.m_fProbability, b.m_fProbability) || a.m_nExtra != b.m_nExtra ||
      !SameFloat(a.m_fExtra, b.m_fExtra) ||
      a.m_nClass != b.m_nClass || a.m_nQFeatBits != b.m_nQFeatBits || a.m_nCheckValue != b.m_nCheckValue ||
      a.m_nUnstored != b.m_nUnstored)
    return false;
  // Readings without strings and cowords show the same empty lists.
  const std::vector<std::string>& strings = a.Strings();
  if (&strings == &b.Strings()) return true;
  const std::vector<Coword>& x = a.Cowords();
  const std::vector<Coword>& y = b.Cowords();
  if (!SameTexts(strings, b.Strings()) || ItemBytes(x) != ItemBytes(y)) return false;
  for (size_t i = 0; i < x.size(); ++i)
    if (x[i].m_nClass != y[i].m_nClass || !SameText(x[i].m_strText, y[i].m_strText)) return false;
  return true;
}

// In step with CLexEntry::Copy: everything but the version.
[[gnu::always_inline]] inline bool Holds(const CLexEntry& copy, const CLexEntry& entry) {
  if (copy.m_nAbsFreq != entry.m_nAbsFreq || !SameFloat(copy.m_fRelFreq, entry.m_fRelFreq) ||
      copy.m_origin.m_nIndex != entry.m_origin.m_nIndex ||
      ItemBytes(copy.m_alternatives) != ItemBytes(entry.m_alternatives) ||
      ItemBytes(copy.m_taskStates.m_items) != ItemBytes(entry.m_taskStates.m_items) ||
      !SameText(copy.m_strText, entry.m_strText) ||
      !SameText(copy.m_strSecondText, entry.m_strSecondText) || !SameTexts(copy.m_extraStrings, entry.m_extraStrings) ||
      !SameIndices(copy.m_multiwords, entry.m_multiwords))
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

bool HoldsCopyOf(const CLexEntry& copy, const CLexEntry& entry) { return Holds(copy, entry); }

std::shared_ptr<const CLexEntry> SharedEntryCopy(const CLexEntry& entry) {
  RememberedCopy& slot = SlotOf(&entry);
  if (slot.m_pSource == &entry && slot.m_pCopy && Holds(*slot.m_pCopy, entry)) return slot.m_pCopy;
  auto copy = std::make_shared<CLexEntry>();
  copy->Copy(entry);  // keeps the frequencies too
  slot.m_pSource = &entry;
  slot.m_pCopy = copy;
  return copy;
}
