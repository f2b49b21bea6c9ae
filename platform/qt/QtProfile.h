// The profile over QSettings in INI format: a section is a group, an entry a
// key spelled as given.  Values are byte strings: valid UTF-8 is kept as
// text, other bytes as a byte array, so that every value reads back as
// written.
#pragma once

#include <QString>
#include <memory>
#include <string>

#include "platform/docview/ProfileStore.h"

class QSettings;

class CQtProfile : public CProfileStore {
 public:
  // The user's profile of `application` by `organisation`
  // (~/.config/<organisation>/<application>.ini).
  CQtProfile(const std::string& organisation, const std::string& application);
  // A profile kept in the INI file `path`.
  explicit CQtProfile(const QString& path);
  ~CQtProfile() override;

  std::string GetString(const std::string& section, const std::string& entry,
                        const std::string& def = {}) const override;
  void WriteString(const std::string& section, const std::string& entry, const std::string& value) override;
  void RemoveEntry(const std::string& section, const std::string& entry) override;
  bool HasEntry(const std::string& section, const std::string& entry) const override;
  void WriteInt(const std::string& section, const std::string& entry, int value) override;

  // Writes pending changes to the file; false when that failed.
  bool Sync() override;
  QString FileName() const;

 private:
  std::unique_ptr<QSettings> m_settings;
};
