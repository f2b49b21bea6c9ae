/*
 * Checks how CAppModes turns into settings-file bytes and back, first in memory and then through
 * files on disk. Store and Load run the same Serialize in opposite directions, and AppModesFields
 * supplies bytes built independently of it, so an error made alike in both directions still shows
 * against the fixture. Tests replace single fields of that fixture to reach the mending and
 * failure paths. A ScriptedUi created before the call under test records the messages shown, which
 * lets a test demand silence or one particular box. The last test covers only the shortening of
 * texture paths to display names.
 */
#include "shell/AppModes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/core/Archive.h"
#include "tests/shell/AppModesFixture.h"
#include "tests/support/ScriptedUi.h"

namespace {

// Serialize is not const because it also loads, so a copy is serialized and the caller's object
// may stay const. A default-constructed archive is the storing side.
std::vector<uint8_t> Store(const CAppModes& modes) {
  CAppModes copy = modes;
  CArchive ar;
  copy.Serialize(ar);
  return ar.TakeBytes();
}

// An archive built from bytes is the loading side. The target starts with the constructor's
// defaults, and Serialize's return leaves no word on bytes left unread.
CAppModes Load(std::vector<uint8_t> bytes) {
  CAppModes modes;
  CArchive ar(std::move(bytes));
  modes.Serialize(ar);
  return modes;
}

// A folder that lives as long as the test's scope and is removed with its contents at the end,
// also when an ASSERT leaves the test early.
class TempDir {
 public:
  TempDir() {
    // The process id separates test processes running at once, and the counter separates several
    // folders within one process.
    path_ = std::filesystem::temp_directory_path() /
            ("sx_appmodes_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  static inline int counter_ = 0;
  std::filesystem::path path_;
};

// Opening truncates, which matters where a table of cases rewrites one file name: a shorter case
// must not keep the tail of a longer one. The stream's destructor flushes and closes before the
// caller reads the file.
void WriteFile(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream f(p, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

TEST(AppModes, DefaultsStoreAsTheHandBuiltBytesAndLoadBack) {
  ScriptedUi ui;
  const CAppModes defaults;
  const std::vector<uint8_t> fixture = AppModesFields{}.Build();
  // 4 bytes of version, 247 for twelve strings (235 characters and a length byte each), 144 for
  // the other 36 integers, 28 zero bytes and 32 of face name give 455. Checking this first tells a
  // changed fixture from a changed Serialize.
  ASSERT_EQ(fixture.size(), 455u);
  EXPECT_EQ(Store(defaults), fixture);

  const CAppModes loaded = Load(fixture);
  EXPECT_EQ(loaded, defaults);
  EXPECT_EQ(Store(loaded), fixture);
  EXPECT_TRUE(ui.Shown_().empty());
}

TEST(AppModes, EveryFieldReachesItsPlaceInTheFile) {
  // Distinct values in every field: a swapped pair of members shows.
  AppModesFields f;
  f.version = 7;  // any version loads
  // The seventh to ninth places hold s8, s6 and s7 on purpose: s8 must land in the class image, s6
  // in the phrase image and s7 in the pseudo-phrase texture.
  f.strings = {"s0", "s1", "s2", "s3", "s4", "s5", "s8", "s6", "s7", "s9", "s10", "s11"};
  f.colours = {12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23};
  f.rotate = {24, 25, 26};
  f.bools = {1, 0, 1, 0, 1, 1, 0, 1, 1, 0, 1};
  f.render = {0, 1, 1, 0};
  f.kinds = {1, 3, 2, 3, 4};
  f.fontSize = 33;
  const CAppModes m = Load(f.Build());
  EXPECT_EQ(m.m_strPhraseNodeImage, "s5");
  EXPECT_EQ(m.m_strClassImage, "s8");
  EXPECT_EQ(m.m_strPhraseImage, "s6");
  EXPECT_EQ(m.m_strPseudoPhraseTexture, "s7");
  EXPECT_EQ(m.m_strZeroTransitionImage, "s11");
  EXPECT_EQ(m.m_crPhraseViewBackground, 12u);
  EXPECT_EQ(m.m_crLabelText, 23u);
  EXPECT_EQ(m.m_bParseTreeViewRotate, 26);  // rotate flags are taken as stored
  EXPECT_TRUE(m.m_bPhraseViewOpen3D);
  EXPECT_FALSE(m.m_bGrammarViewOpen3D);
  EXPECT_FALSE(m.m_bUseTexture[CAppModes::useClassTransition]);
  EXPECT_TRUE(m.m_bUseTexture[CAppModes::usePhraseTransition]);
  EXPECT_TRUE(m.m_bUseTexture[CAppModes::usePseudoPhrase]);
  EXPECT_EQ(m.m_bFog, 0);
  EXPECT_EQ(m.m_bAntiAliasing, 1);
  EXPECT_EQ(m.m_nPhraseViewBackground, 1);
  EXPECT_EQ(m.m_nGrammarViewBackground, 3);
  EXPECT_EQ(m.m_nShading, 3);
  EXPECT_EQ(m.m_nFiltering, 4);
  EXPECT_EQ(m.m_nLabelFontSize, 33);
  // The version read is not kept: storing writes 256 although 7 was loaded, so the expected bytes
  // need it too.
  f.version = 256;
  // Covers the fields without a check of their own. It could not replace the named checks, since a
  // swap made both on loading and on storing would give the same bytes.
  EXPECT_EQ(Store(m), f.Build());
}

TEST(AppModes, LongNamesAndTheFontRecordSurviveARoundTrip) {
  CAppModes m;
  m.m_strGrammarViewBackground = std::string(300, 'g');  // 0xFF + 16-bit length form
  m.m_lfLabelFont.lfHeight = -80;
  m.m_lfLabelFont.lfWeight = 700;
  m.m_lfLabelFont.lfItalic = 1;
  m.m_lfLabelFont.lfPitchAndFamily = 0x22;
  m.m_lfLabelFont.SetFaceName("DejaVu Sans");
  m.m_lfLabelFont.lfFaceName[20] = 'x';  // bytes behind the terminator are kept
  const std::vector<uint8_t> bytes = Store(m);
  // The default name takes 15 characters and a length byte, 16 in all; the long one takes 3 length
  // bytes and 300 characters, so the file grows from 455 to 742 bytes.
  EXPECT_EQ(bytes.size(), 455u - 16 + 303);
  const CAppModes back = Load(bytes);
  EXPECT_EQ(back, m);
  EXPECT_EQ(back.m_lfLabelFont.FaceName(), "DejaVu Sans");
  EXPECT_EQ(Store(back), bytes);
}

// Out-of-range values in a complete file are replaced one by one, without failing the load.
TEST(AppModes, LoadingMendsFlagsKindsSizesAndTheFaceName) {
  struct Case {
    const char* what;
    void (*change)(AppModesFields&);
    void (*check)(const CAppModes&);
  };
  // Each row changes the raw fields and checks the loaded result. In kinds, places 0 to 2 are the
  // backgrounds, 3 is shading and 4 is filtering; the fallbacks 2, 2 and 6 equal the defaults.
  const Case cases[] = {
      {"a stored boolean of 5 loads as 1", [](AppModesFields& f) { f.bools[3] = 5; },
       [](const CAppModes& m) { EXPECT_TRUE(m.m_bUseTexture[0]); }},
      {"a render switch of -7 loads as 1", [](AppModesFields& f) { f.render[1] = -7; },
       [](const CAppModes& m) { EXPECT_EQ(m.m_bAntiAliasing, 1); }},
      {"background kinds 0 and 4 fall back", [](AppModesFields& f) { f.kinds[0] = 0; f.kinds[2] = 4; },
       [](const CAppModes& m) {
         EXPECT_EQ(m.m_nPhraseViewBackground, 2);
         EXPECT_EQ(m.m_nParseTreeViewBackground, 2);
       }},
      {"shading 9 and filtering 7 fall back", [](AppModesFields& f) { f.kinds[3] = 9; f.kinds[4] = 7; },
       [](const CAppModes& m) {
         EXPECT_EQ(m.m_nShading, 2);
         EXPECT_EQ(m.m_nFiltering, 6);
       }},
      {"valid kinds stay", [](AppModesFields& f) { f.kinds = {3, 1, 3, 1, 1}; },
       [](const CAppModes& m) {
         EXPECT_EQ(m.m_nPhraseViewBackground, 3);
         EXPECT_EQ(m.m_nShading, 1);
         EXPECT_EQ(m.m_nFiltering, 1);
       }},
      {"font size 0 falls back", [](AppModesFields& f) { f.fontSize = 0; },
       [](const CAppModes& m) { EXPECT_EQ(m.m_nLabelFontSize, 60); }},
      {"font size -5 falls back", [](AppModesFields& f) { f.fontSize = -5; },
       [](const CAppModes& m) { EXPECT_EQ(m.m_nLabelFontSize, 60); }},
      {"font size 100000 falls back", [](AppModesFields& f) { f.fontSize = 100000; },
       [](const CAppModes& m) { EXPECT_EQ(m.m_nLabelFontSize, 60); }},
      {"font size 8 stays", [](AppModesFields& f) { f.fontSize = 8; },
       [](const CAppModes& m) { EXPECT_EQ(m.m_nLabelFontSize, 8); }},
      {"an unterminated face name is cut to 31 bytes", [](AppModesFields& f) { f.face = std::string(32, 'A'); },
       [](const CAppModes& m) {
         // All 32 bytes are filled, so the terminator has to replace the last one, leaving 31
         // characters.
         EXPECT_EQ(m.m_lfLabelFont.FaceName(), std::string(31, 'A'));
         EXPECT_EQ(m.m_lfLabelFont.lfFaceName[31], '\0');
       }},
  };
  ScriptedUi ui;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AppModesFields f;
    c.change(f);
    c.check(Load(f.Build()));
  }
  // One recorder spans all rows, so mending must be silent in each of them.
  EXPECT_TRUE(ui.Shown_().empty());
}

TEST(AppModes, DamagedFilesKeepTheSettingsAndShowTheFormatBox) {
  TempDir dir;
  const auto file = dir.path() / "Sintarix.ini";
  std::vector<uint8_t> changedFirst;
  {
    AppModesFields f;
    // Differs from the default, so a load that wrote straight into the caller's settings before
    // failing would be noticed.
    f.strings[0] = "Changed.bmp";  // read before the damage
    changedFirst = f.Build();
  }
  // After the version come the escape bytes of the 32-bit length form and a length of 0xFFFFFFFF,
  // with no characters behind it.
  std::vector<uint8_t> hugeString = Bytes().I32(256).U8(0xFF).U8(0xFF).U8(0xFF).I32(-1).b;
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"only 4 bytes", Bytes().I32(256).b},
      {"cut inside the colours", std::vector<uint8_t>(changedFirst.begin(), changedFirst.begin() + 260)},
      {"cut inside the font", std::vector<uint8_t>(changedFirst.begin(), changedFirst.end() - 1)},
      {"a string longer than the file", hugeString},
      {"empty", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedUi ui;
    WriteFile(file, c.bytes);
    CAppModes modes;
    // Also differs from the default of 2, so a failed load that reset the settings to defaults
    // would be noticed as well.
    modes.m_nShading = 3;  // what start-up holds before the file
    EXPECT_FALSE(LoadAppModesFile(file, modes));
    CAppModes expected;
    expected.m_nShading = 3;
    EXPECT_EQ(modes, expected);
    ASSERT_EQ(ui.Shown_().size(), 1u);
    EXPECT_EQ(ui.Shown_()[0].caption, "Format error");
    EXPECT_EQ(ui.Shown_()[0].text, "Incompatible in submodule CAppModes");
    EXPECT_EQ(ui.Shown_()[0].type & MB_ICONMASK, MB_ICONWARNING);
  }
}

TEST(AppModes, FilesLoadSaveAndAMissingFileSaysNothing) {
  TempDir dir;
  const auto file = dir.path() / "Sintarix.ini";
  ScriptedUi ui;
  CAppModes modes;
  // Returns false as for a damaged file, but without a box: a missing file is no error to report.
  EXPECT_FALSE(LoadAppModesFile(file, modes));
  EXPECT_TRUE(ui.Shown_().empty());

  modes.m_crLabelText = 0x123456;
  modes.m_strPhraseImage = "Stone.bmp";
  ASSERT_TRUE(SaveAppModesFile(file, modes));
  CAppModes back;
  EXPECT_TRUE(LoadAppModesFile(file, back));
  EXPECT_EQ(back, modes);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);  // no temporary left

  // The parent folder does not exist, so the save must fail and say so. The single box counted
  // below also shows that the earlier calls displayed none.
  EXPECT_FALSE(SaveAppModesFile(dir.path() / "missing" / "Sintarix.ini", modes));
  ASSERT_EQ(ui.Boxes().size(), 1u);
  EXPECT_NE(ui.Boxes()[0].find("Couldn't save the display settings"), std::string::npos);
}

// SetDefaults resets the face name and the label size, but leaves the rest of the font record,
// here height and weight, as it was.
TEST(AppModes, CopyAndDefaultsKeepTheFontRecordButItsFace) {
  CAppModes m;
  m.m_lfLabelFont.lfHeight = -27;
  m.m_lfLabelFont.lfWeight = 700;
  m.m_lfLabelFont.SetFaceName("Courier");
  m.m_nLabelFontSize = 20;
  m.m_bFog = 0;
  m.m_strClassImage = "x.bmp";
  CAppModes copy;
  copy.Copy(m);
  EXPECT_EQ(copy, m);

  m.SetDefaults();
  EXPECT_EQ(m.m_lfLabelFont.FaceName(), "Arial");
  EXPECT_EQ(m.m_lfLabelFont.lfHeight, -27);
  EXPECT_EQ(m.m_lfLabelFont.lfWeight, 700);
  EXPECT_EQ(m.m_nLabelFontSize, 60);
  EXPECT_EQ(m.m_bFog, 1);
  EXPECT_EQ(m.m_strClassImage, "SphereTextureBlue.bmp");
}

TEST(AppModes, TextureDisplayNames) {
  // In the second row the part after the last separator is "StoneSurf.bmp", and dropping
  // "Surf.bmp" leaves "Stone". An ending is not cut where nothing would remain, which is why
  // ".bmp" stays whole.
  const struct {
    const char* path;
    const char* name;
  } cases[] = {
      {"..\\Media\\SphereTextureRed.bmp", "SphereTextureRed"},
      {"C:\\x\\StoneSurf.bmp", "Stone"},
      {"Plain", "Plain"},
      {"C:\\Media\\", "C:\\Media\\"},             // ends in a separator: the whole path
      {"C:", "C:"},
      {"Surf.bmp", "Surf"},                       // "Surf.bmp" at the start is not cut; ".bmp" is
      {".bmp", ".bmp"},
      {"../Media/WoodSurf.bmp", "Wood"},          // '/' separates too
      {"D:Marble.bmp", "Marble"},
      {"A.bmp.bmp", "A"},
  };
  for (const auto& c : cases) EXPECT_EQ(GetTextureDisplayName(c.path), c.name) << c.path;
}
