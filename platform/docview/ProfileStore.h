// The profile (user settings by section and entry) as an interface, so that
// headless code can read and write settings: the workbench backs it with
// QSettings, tests and batch runs with CMemoryProfile.
#pragma once

#include <map>
#include <string>
#include <utility>

class CProfileStore {
 public:
  virtual ~CProfileStore() = default;

  // `def` when the entry is absent.
  virtual std::string GetString(const std::string& section, const std::string& entry,
                                const std::string& def = {}) const = 0;
  virtual void WriteString(const std::string& section, const std::string& entry, const std::string& value) = 0;
  virtual void RemoveEntry(const std::string& section, const std::string& entry) = 0;
  virtual bool HasEntry(const std::string& section, const std::string& entry) const = 0;

  // Integers are stored as decimal text unless an implementation has a
  // native form; text that is not a number reads as `def`.
  virtual int GetInt(const std::string& section, const std::string& entry, int def) const;
  virtual void WriteInt(const std::string& section, const std::string& entry, int value);
  // Writes what is pending to the store's file; false when that failed.
  virtual bool Sync() { return true; }
};

// A profile in memory.
class CMemoryProfile : public CProfileStore {
 public:
  std::string GetString(const std::string& section, const std::string& entry,
                        const std::string& def = {}) const override;
  void WriteString(const std::string& section, const std::string& entry, const std::string& value) override;
  void RemoveEntry(const std::string& section, const std::string& entry) override;
  bool HasEntry(const std::string& section, const std::string& entry) const override;

  const std::map<std::pair<std::string, std::string>, std::string>& Values() const { return m_values; }

 private:
  std::map<std::pair<std::string, std::string>, std::string> m_values;
};
