/*
 * Stores byte strings in a QSettings INI file. Reading, writing, testing and removing all build
 * their key through Key, so a name is altered alike in each. WriteString picks text or byte array
 * by whether the value is valid UTF-8, and GetString tells them apart by the stored type. Sync and
 * the destructor flush the changes.
 */
#include "platform/qt/QtProfile.h"

#include <QSettings>
#include <QByteArrayView>

namespace {

// QSettings reads '/' and '\' in names as group separators.
QString KeyPart(const std::string& name) {
  QString s = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
  s.replace(QLatin1Char('/'), QLatin1Char('_'));
  s.replace(QLatin1Char('\\'), QLatin1Char('_'));
  return s;
}

QString Key(const std::string& section, const std::string& entry) {
  // Section "Win/Pos" with entry "x" gives "Win_Pos/x", so groups are one level deep. Without a
  // section the entry belongs to no group.
  return section.empty() ? KeyPart(entry) : KeyPart(section) + QLatin1Char('/') + KeyPart(entry);
}

bool IsUtf8(const std::string& bytes) {
  return QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())).isValidUtf8();
}

}  // namespace

CQtProfile::CQtProfile(const std::string& organisation, const std::string& application)
    : m_settings(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                             QString::fromStdString(organisation),
                                             QString::fromStdString(application))) {}

CQtProfile::CQtProfile(const QString& path) : m_settings(std::make_unique<QSettings>(path, QSettings::IniFormat)) {}

// The outcome is not reported here; a caller who must know whether the write worked calls Sync
// first.
CQtProfile::~CQtProfile() { m_settings->sync(); }

std::string CQtProfile::GetString(const std::string& section, const std::string& entry, const std::string& def) const {
  const QVariant v = m_settings->value(Key(section, entry));
  if (!v.isValid()) return def;
  // Going through a QString would replace the bytes that are not valid UTF-8, so they are returned
  // directly.
  if (v.typeId() == QMetaType::QByteArray) return v.toByteArray().toStdString();
  // A number from WriteInt comes back as decimal text, 42 as "42".
  return v.toString().toStdString();
}

void CQtProfile::WriteString(const std::string& section, const std::string& entry, const std::string& value) {
  if (IsUtf8(value)) m_settings->setValue(Key(section, entry), QString::fromStdString(value));
  else m_settings->setValue(Key(section, entry), QByteArray(value.data(), static_cast<qsizetype>(value.size())));
}

void CQtProfile::RemoveEntry(const std::string& section, const std::string& entry) {
  m_settings->remove(Key(section, entry));
}

bool CQtProfile::HasEntry(const std::string& section, const std::string& entry) const {
  return m_settings->contains(Key(section, entry));
}

void CQtProfile::WriteInt(const std::string& section, const std::string& entry, int value) {
  m_settings->setValue(Key(section, entry), value);
}

bool CQtProfile::Sync() {
  m_settings->sync();
  return m_settings->status() == QSettings::NoError;
}

QString CQtProfile::FileName() const { return m_settings->fileName(); }
