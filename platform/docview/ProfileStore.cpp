/*
 * Builds the integer calls on the string calls, so a store need only supply the latter, and
 * implements a profile held in one map keyed by section and entry.
 */
#include "platform/docview/ProfileStore.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

int CProfileStore::GetInt(const std::string& section, const std::string& entry, int def) const {
  if (!HasEntry(section, entry)) return def;
  const std::string text = GetString(section, entry);
  if (text.empty()) return def;
  // strtol sets errno on overflow but does not clear it on success.
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  // The whole text must be a number: "12x" gives def. The range test catches values that fit a
  // long but not an int, such as 3000000000 with a 64-bit long.
  if (errno != 0 || *end != '\0' || v < INT_MIN || v > INT_MAX) return def;
  return static_cast<int>(v);
}

void CProfileStore::WriteInt(const std::string& section, const std::string& entry, int value) {
  WriteString(section, entry, std::to_string(value));
}

std::string CMemoryProfile::GetString(const std::string& section, const std::string& entry,
                                      const std::string& def) const {
  auto it = m_values.find({section, entry});
  return it == m_values.end() ? def : it->second;
}

void CMemoryProfile::WriteString(const std::string& section, const std::string& entry, const std::string& value) {
  m_values[{section, entry}] = value;
}

void CMemoryProfile::RemoveEntry(const std::string& section, const std::string& entry) {
  m_values.erase({section, entry});
}

bool CMemoryProfile::HasEntry(const std::string& section, const std::string& entry) const {
  return m_values.count({section, entry}) != 0;
}
