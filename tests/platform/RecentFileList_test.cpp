/*
 * Checks the list of recent files: newest first, no path twice, sixteen entries at most, and its
 * storage in a profile under the numbered keys File1, File2 and so on. The profile lives in
 * memory, so no settings of the user are touched. The last test covers the integers that the same
 * profile keeps as text.
 */
#include "platform/docview/RecentFileList.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/docview/ProfileStore.h"

namespace {

std::string P(int i) { return "/data/file" + std::to_string(i) + ".lng"; }

TEST(RecentFileList, AddMovesToFrontAndKeepsSixteen) {
  CRecentFileList list;
  for (int i = 1; i <= 3; ++i) list.Add(P(i));
  EXPECT_EQ(list.Entries(), (std::vector<std::string>{P(3), P(2), P(1)}));
  list.Add(P(1));
  EXPECT_EQ(list.Entries(), (std::vector<std::string>{P(1), P(3), P(2)}));
  list.Add("");
  EXPECT_EQ(list.GetSize(), 3u);
  // Without a limit the list would now run 20 down to 4, then 1, 3, 2. The first sixteen of these
  // are 20 down to 5.
  for (int i = 4; i <= 20; ++i) list.Add(P(i));
  ASSERT_EQ(list.GetSize(), 16u);
  EXPECT_EQ(list[0], P(20));
  EXPECT_EQ(list[15], P(5));
  list.Remove(0);
  EXPECT_EQ(list[0], P(19));
  EXPECT_TRUE(list.Remove(P(5)));
  EXPECT_FALSE(list.Remove(P(5)));
  list.Remove(99);  // out of range: nothing
  EXPECT_EQ(list.GetSize(), 14u);
}

TEST(RecentFileList, RelativePathsBecomeAbsolute) {
  CRecentFileList list;
  list.Add("lang/x.lng");
  // Both spellings come down to the same absolute path, so this adds no second entry.
  list.Add("./lang/../lang/x.lng");
  const std::string expected = (std::filesystem::current_path() / "lang/x.lng").string();
  EXPECT_EQ(list.Entries(), std::vector<std::string>{expected});
  EXPECT_EQ(list.GetDisplayName(0, std::filesystem::current_path().string()), "&1 lang/x.lng");
  list.Add("/a&b.lng");
  // A single & marks the shortcut key in a menu text, so one in a file name is doubled.
  EXPECT_EQ(list.GetDisplayName(0), "&1 /a&&b.lng");
}

TEST(RecentFileList, ProfileRoundTrip) {
  CMemoryProfile profile;
  // Stale entries beyond the list are removed; empty and repeated ones skipped on reading.
  profile.WriteString("Recent File List", "File9", "/stale.lng");
  CRecentFileList list;
  list.Add(P(2));
  list.Add(P(1));
  list.WriteList(profile);
  EXPECT_EQ(profile.Values().size(), 2u);
  EXPECT_EQ(profile.GetString("Recent File List", "File1"), P(1));
  EXPECT_EQ(profile.GetString("Recent File List", "File2"), P(2));
  EXPECT_FALSE(profile.HasEntry("Recent File List", "File9"));

  profile.WriteString("Recent File List", "File3", "");
  profile.WriteString("Recent File List", "File4", P(1));
  profile.WriteString("Recent File List", "File5", P(5));
  profile.WriteString("Recent File List", "File17", P(17));  // beyond 16: not read
  // File3 is empty and File4 repeats File1; the entries after them close up, which puts P(5)
  // third.
  CRecentFileList loaded;
  loaded.ReadList(profile);
  EXPECT_EQ(loaded.Entries(), (std::vector<std::string>{P(1), P(2), P(5)}));
}

TEST(ProfileStore, IntegersAsText) {
  CMemoryProfile profile;
  profile.WriteInt("Orvenda", "OptionFlags", 407);
  EXPECT_EQ(profile.GetString("Orvenda", "OptionFlags"), "407");
  EXPECT_EQ(profile.GetInt("Orvenda", "OptionFlags", 0), 407);
  EXPECT_EQ(profile.GetInt("Orvenda", "Missing", 5), 5);
  // Text that is not a number as a whole gives the default, not the leading 12.
  profile.WriteString("Orvenda", "Bad", "12x");
  EXPECT_EQ(profile.GetInt("Orvenda", "Bad", 25), 25);
  // Too large for a 32-bit int: the default again, not a cut-off value.
  profile.WriteString("Orvenda", "Huge", "99999999999");
  EXPECT_EQ(profile.GetInt("Orvenda", "Huge", 3), 3);
  profile.WriteInt("Orvenda", "Negative", -4);
  EXPECT_EQ(profile.GetInt("Orvenda", "Negative", 0), -4);
}

}  // namespace
