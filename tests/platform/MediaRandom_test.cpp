// The random source repeats after reseeding and stays in rand()'s range;
// media files are found in any case of folder and file name, in order.
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "platform/core/MediaPath.h"
#include "platform/core/Random.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

TEST(Random, ReseedRepeatsAndStaysInRange) {
  SxSeedRandom(7);
  std::vector<int> first;
  bool sawHigh = false;
  for (int i = 0; i < 2000; ++i) {
    int v = SxRandom();
    ASSERT_GE(v, 0);
    ASSERT_LE(v, 32767);
    sawHigh = sawHigh || v > 16384;
    first.push_back(v);
  }
  EXPECT_TRUE(sawHigh);
  SxSeedRandom(7);
  for (int v : first) ASSERT_EQ(v, SxRandom());
  SxSeedRandom(8);
  EXPECT_NE(first[0] * 32768 + first[1], SxRandom() * 32768 + SxRandom());
}

namespace {
void Touch(const fs::path& p) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << "x";
}
}  // namespace

TEST(MediaPath, FoundInAnyCaseBesideThenInsideThenDataFolder) {
  TempDir root;
  fs::path work = root / "Work";
  fs::create_directories(work);
  Touch(root / "MEDIA" / "Logo1.WAV");
  Touch(work / "media" / "inside.bmp");
  Touch(work / "Media" / "default.bmp");
  Touch(root / "Media2" / "x.bmp");
  Touch(root / "share" / "Media" / "default.bmp");
  Touch(root / "share" / "Media" / "only-installed.bmp");
  SetMediaDataDir((root / "share").string());

  EXPECT_EQ(FindMediaFileFrom(work.string(), "Logo1.wav"), (root / "MEDIA" / "Logo1.WAV").string());
  EXPECT_EQ(FindMediaFileFrom(work.string(), "INSIDE.BMP"), (work / "media" / "inside.bmp").string());
  EXPECT_EQ(FindMediaFileFrom(work.string(), "only-installed.bmp"),
            (root / "share" / "Media" / "only-installed.bmp").string());
  EXPECT_EQ(FindMediaFileFrom(work.string(), "missing.bmp"), "");
  for (const char* bad : {"", "..", "../Work/Media/default.bmp", "Media/default.bmp", "a\\b"})
    EXPECT_EQ(FindMediaFileFrom(work.string(), bad), "") << bad;

  // A folder is not a media file; the current folder is the default working folder.
  fs::create_directories(root / "Media" / "sub.bmp");
  EXPECT_EQ(FindMediaFileFrom(work.string(), "sub.bmp"), "");
  fs::path old = fs::current_path();
  fs::current_path(work);
  EXPECT_EQ(FindMediaFile("logo1.wav"), (root / "MEDIA" / "Logo1.WAV").string());
  fs::current_path(old);
  SetMediaDataDir("");
  EXPECT_NE(MediaDataDir(), (root / "share").string());
  // The build tree's data folder, then "Media" beside an install folder.
  EXPECT_EQ(MediaDataDirsOf("/home/u/Orvenda/Sintarix/sintarix"),
            (std::vector<std::string>{"/home/u/Orvenda/share/sintarix", "/home/u/Orvenda"}));
  EXPECT_TRUE(MediaDataDirsOf("").empty());
}
