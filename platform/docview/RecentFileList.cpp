/*
 * Keeps paths newest first and copies them to and from numbered profile entries. Add stores the
 * form Normalize gives, so "/a/./b" and "/a/b" make one entry, while ReadList takes the stored
 * text as it is. Changes reach the profile only through WriteList.
 */
#include "platform/docview/RecentFileList.h"

#include <algorithm>
#include <filesystem>

#include "platform/docview/ProfileStore.h"

// A limit of 0 becomes 1, so the newest path always has room.
CRecentFileList::CRecentFileList(size_t maxEntries, std::string section, std::string entryPrefix)
    : m_maxEntries(maxEntries ? maxEntries : 1),
      m_strSection(std::move(section)),
      m_strEntryPrefix(std::move(entryPrefix)) {}

std::string CRecentFileList::Normalize(const std::string& path) {
  std::error_code ec;
  const auto abs = std::filesystem::absolute(path, ec);
  return ec ? path : abs.lexically_normal().string();
}

void CRecentFileList::Add(const std::string& path) {
  if (path.empty()) return;
  // A separate string, so `path` may refer to an element of the list that the next lines move.
  const std::string entry = Normalize(path);
  m_entries.erase(std::remove(m_entries.begin(), m_entries.end(), entry), m_entries.end());
  m_entries.insert(m_entries.begin(), entry);
  if (m_entries.size() > m_maxEntries) m_entries.resize(m_maxEntries);
}

void CRecentFileList::Remove(size_t index) {
  if (index < m_entries.size()) m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(index));
}

bool CRecentFileList::Remove(const std::string& path) {
  auto it = std::find(m_entries.begin(), m_entries.end(), path);
  // The literal text is tried first because entries from ReadList may not be in normalized form.
  if (it == m_entries.end()) it = std::find(m_entries.begin(), m_entries.end(), Normalize(path));
  if (it == m_entries.end()) return false;
  m_entries.erase(it);
  return true;
}

std::string CRecentFileList::GetDisplayName(size_t index, const std::string& currentDir) const {
  std::string path = m_entries.at(index);
  if (!currentDir.empty()) {
    std::string dir = currentDir;
    if (dir.back() != '/') dir += '/';
    // The added slash keeps "/workshop/x" from matching "/work". With that folder, entry 0
    // "/work/a&b.txt" is shown as "&1 a&&b.txt".
    if (path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0) path = path.substr(dir.size());
  }
  // '&' would be taken as a mnemonic marker.
  std::string shown;
  for (char c : path) {
    if (c == '&') shown += '&';
    shown += c;
  }
  return "&" + std::to_string(index + 1) + " " + shown;
}

void CRecentFileList::ReadList(const CProfileStore& profile) {
  m_entries.clear();
  for (size_t i = 0; i < m_maxEntries; ++i) {
    const std::string path = profile.GetString(m_strSection, EntryName(i));
    // A gap does not end the reading: with File2 empty, File3 moves up to second place.
    if (path.empty() || std::find(m_entries.begin(), m_entries.end(), path) != m_entries.end()) continue;
    m_entries.push_back(path);
  }
}

void CRecentFileList::WriteList(CProfileStore& profile) const {
  for (size_t i = 0; i < m_maxEntries; ++i) {
    if (i < m_entries.size()) profile.WriteString(m_strSection, EntryName(i), m_entries[i]);
    else if (profile.HasEntry(m_strSection, EntryName(i))) profile.RemoveEntry(m_strSection, EntryName(i));
  }
}
