/*
 * Writes values through one CQtProfile, destroys it, and reads them back through a second one on
 * the same path, so that what is compared has gone through the ini file. The keys cover missing
 * entries, bytes that are not UTF-8, separators inside names, a removed entry and the recent file
 * list, and a plain QSettings then confirms how the file is grouped.
 */
#include "platform/qt/QtProfile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>
#include <QSettings>
#include <filesystem>

#include "platform/docview/RecentFileList.h"

namespace {
// The process id keeps parallel runs of the test program apart.
QString TempIni(const char* name) {
  return QString::fromStdString(
      (std::filesystem::temp_directory_path() / (std::string(name) + std::to_string(::getpid()) + ".ini")).string());
}
}  // namespace

TEST(QtProfile, ValuesReadBackAsWrittenAcrossInstances) {
  const QString path = TempIni("sx_profile_");
  // A leftover file from an earlier process with the same id could make the HasEntry check below
  // fail.
  QFile::remove(path);
  const std::string latin1 = "caf\xe9";  // not UTF-8: kept as bytes
  {
    CQtProfile p(path);
    EXPECT_FALSE(p.HasEntry("Orvenda", "OptionFlags"));
    EXPECT_EQ(p.GetInt("Orvenda", "OptionFlags", 407), 407);
    p.WriteInt("Orvenda", "OptionFlags", 2047);
    p.WriteString("Orvenda", "LastOpenedWorkspace", "/home/ling/Dutch.lws");
    p.WriteString("Orvenda", "LastOpenedLanguage", latin1);
    p.WriteString("Orvenda", "Utf8", "na\xc3\xafve");
    p.WriteString("Odd/Section", "a\\b", "x");  // separators do not make groups
    p.WriteString("Orvenda", "Gone", "1");
    p.RemoveEntry("Orvenda", "Gone");
    CRecentFileList recent;
    recent.Add("/home/ling/Dutch.lng");
    recent.WriteList(p);
    EXPECT_TRUE(p.Sync());
  }
  CQtProfile p(path);
  EXPECT_EQ(p.GetInt("Orvenda", "OptionFlags", 0), 2047);
  EXPECT_EQ(p.GetString("Orvenda", "LastOpenedWorkspace"), "/home/ling/Dutch.lws");
  EXPECT_EQ(p.GetString("Orvenda", "LastOpenedLanguage"), latin1);
  EXPECT_EQ(p.GetString("Orvenda", "Utf8"), "na\xc3\xafve");
  EXPECT_EQ(p.GetString("Odd/Section", "a\\b"), "x");
  EXPECT_FALSE(p.HasEntry("Orvenda", "Gone"));
  EXPECT_EQ(p.GetString("Orvenda", "Missing", "def"), "def");
  CRecentFileList recent;
  recent.ReadList(p);
  ASSERT_EQ(recent.GetSize(), 1u);
  EXPECT_EQ(recent[0], "/home/ling/Dutch.lng");

  QSettings raw(path, QSettings::IniFormat);  // a section is a group
  EXPECT_EQ(raw.value("Orvenda/OptionFlags").toInt(), 2047);
  QFile::remove(path);
}
