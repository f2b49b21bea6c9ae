// The recent-file list: most recent first, at most 16 entries, kept in the
// profile as "File1", "File2", ... of section "Recent File List".  Menu
// entry i has command id ID_FILE_MRU_FILE1 + i.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/docview/CommandIds.h"

class CProfileStore;

class CRecentFileList {
 public:
  static constexpr size_t kDefaultSize = 16;

  explicit CRecentFileList(size_t maxEntries = kDefaultSize, std::string section = "Recent File List",
                           std::string entryPrefix = "File");

  // Puts `path` first (a relative path is made absolute against the current
  // folder); an equal entry further down moves up, the oldest entry drops
  // out when the list is full.  Empty paths are ignored.
  void Add(const std::string& path);
  void Remove(size_t index);
  // Removes the entry equal to `path`; false when there is none.
  bool Remove(const std::string& path);
  void Clear() { m_entries.clear(); }

  size_t GetSize() const { return m_entries.size(); }
  size_t GetMaxSize() const { return m_maxEntries; }
  bool IsEmpty() const { return m_entries.empty(); }
  const std::string& operator[](size_t index) const { return m_entries.at(index); }
  const std::vector<std::string>& Entries() const { return m_entries; }

  // The menu text of entry `index`: "&<n> <path>", with the path relative to
  // `currentDir` when it lies inside it.
  std::string GetDisplayName(size_t index, const std::string& currentDir = {}) const;

  // Reads the entries (empty and repeated ones skipped); writes them and
  // removes the profile entries beyond the list's size.
  void ReadList(const CProfileStore& profile);
  void WriteList(CProfileStore& profile) const;

  const std::string& GetSection() const { return m_strSection; }
  std::string EntryName(size_t index) const { return m_strEntryPrefix + std::to_string(index + 1); }

  // The form in which paths are kept and compared: absolute against the
  // current folder, "." and ".." resolved without asking the file system.
  static std::string Normalize(const std::string& path);

 private:
  size_t m_maxEntries;
  std::string m_strSection;
  std::string m_strEntryPrefix;
  std::vector<std::string> m_entries;
};
