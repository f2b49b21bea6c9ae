// Label textures headless: the key lookup, bitmaps and pure colours by kind
// and flags, background names, stripes and the font-size search.
#include "render3d/LabelTexture.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/core/MediaPath.h"
#include "render3d/D3DFsm.h"
#include "tests/support/TempDir.h"

namespace {

// The key is label, flags and kind together, and the label must match exactly, down to case and a
// trailing space. The result is a position in the table, or -1 when there is no match.
TEST(LabelTexture, LookupFindsTheLastEntryOfAKey) {
  LabelTextureTable table;
  auto add = [&](const std::string& label, int32_t flags, int32_t kind, GfxHandle texture) {
    auto e = std::make_unique<CLabelTexture>();
    e->m_strLabel = label;
    e->m_nFlags = flags;
    e->m_nKind = kind;
    e->m_pTexture = texture;
    table.push_back(std::move(e));
  };
  EXPECT_EQ(CLabelTexture().m_nKind, -1);
  // The handles are the positions plus one, so a lookup that returned the handle would not pass.
  // Entries 0 and 3 share a key, and the later one wins.
  add("S", 0, 0, 1);
  add("S", 1, 0, 2);
  add("S", 0, 3, 3);
  add("S", 0, 0, 4);
  EXPECT_EQ(FindLabelTexture(table, "S", 0, 0), 3);
  EXPECT_EQ(FindLabelTexture(table, "S", 1, 0), 1);  // 0x01 is its own key
  EXPECT_EQ(FindLabelTexture(table, "S", 0, 3), 2);
  EXPECT_EQ(FindLabelTexture(table, "s", 0, 0), -1);
  EXPECT_EQ(FindLabelTexture(table, "S ", 0, 0), -1);
}

TEST(LabelTexture, BitmapAndColourByKindFlagsAndSwitch) {
  CAppModes m;
  struct Case {
    int32_t kind, flags;
    const char* label;
    std::string bitmap;
    int use;  // -1: no pure colour
    ColorRef colour;
  };
  // The 0xC0 row also holds the 0x80 bit of the zero transition row, yet expects the phrase
  // transition's bitmap and colour. Kind 9 stands for a value outside the known kinds and falls
  // back to default.bmp.
  const Case cases[] = {
      {LABEL_NODE, 0x18, "N", m.m_strPhraseNodeImage, CAppModes::useNode, m.m_crPhraseNode},
      {LABEL_STATION, 0, "N", m.m_strPhraseNodeImage, -1, 0},
      {LABEL_TRANSITION, 0, "", m.m_strPhraseNodeImage, CAppModes::useParseTreeLine, m.m_crParseTreeLine},
      {LABEL_TRANSITION, 0xC0, "P", m.m_strPhraseTransitionImage, CAppModes::usePhraseTransition,
       m.m_crPhraseTransition},
      {LABEL_TRANSITION, 0x80, "0", m.m_strZeroTransitionImage, CAppModes::useZeroTransition, m.m_crZeroTransition},
      {LABEL_TRANSITION, 0x01, "c", m.m_strClassTransitionImage, CAppModes::useClassTransition,
       m.m_crClassTransition},
      {LABEL_PROC, 0, "NP", m.m_strPhraseImage, CAppModes::usePhrase, m.m_crPhrase},
      {LABEL_TERM, 0, "N", m.m_strClassImage, CAppModes::useClass, m.m_crClass},
      {LABEL_PSEUDO_PROC, 0, "X", m.m_strPseudoPhraseTexture, CAppModes::usePseudoPhrase, m.m_crPseudoPhrase},
      {LABEL_BACKGROUND, 0, "+1x", "default.bmp", -1, 0},
      {LABEL_NONE, 0, "x", "default.bmp", -1, 0},
      {9, 0, "x", "default.bmp", -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << " " << c.flags << " " << c.label);
    EXPECT_EQ(LabelBitmapName(m, c.kind, c.flags, c.label, false), c.bitmap);
    ColorRef colour = 0;
    // With its texture switched on a kind has a bitmap and no fill colour; the colour is given
    // once the switch is off.
    EXPECT_FALSE(LabelFillColour(m, c.kind, c.flags, c.label, colour));
    if (c.use < 0) continue;
    // A copy, so that just one switch is off and the next row starts again from the defaults.
    CAppModes off = m;
    off.m_bUseTexture[c.use] = false;
    EXPECT_TRUE(LabelFillColour(off, c.kind, c.flags, c.label, colour));
    EXPECT_EQ(colour, c.colour);
  }
  EXPECT_EQ(LabelBitmapName(m, LABEL_BACKGROUND, 0, "sky", true), "sky.bmp");
}

TEST(LabelTexture, BackgroundBitmapsAreOnePlainNameInTheMediaFolder) {
  TempDir dir;
  std::filesystem::create_directories(dir.path / "Media");
  for (const char* name : {"default.bmp", "sky.bmp"}) std::ofstream(dir.path / "Media" / name) << "BM";
  // This bitmap exists outside Media, so "../secret/x" getting default.bmp shows that the name was
  // refused, not that the file was missing.
  std::filesystem::create_directories(dir.path / "secret");
  std::ofstream(dir.path / "secret" / "x.bmp") << "BM";
  SetMediaDataDir(dir.path.string());
  const CAppModes m;
  const std::string media = (dir.path / "Media").string();
  EXPECT_EQ(LabelBitmapPath(m, LABEL_BACKGROUND, 0, "sky"), media + "/sky.bmp");
  EXPECT_EQ(LabelBitmapPath(m, LABEL_BACKGROUND, 0, "cloudy"), media + "/default.bmp");
  EXPECT_EQ(LabelBitmapPath(m, LABEL_BACKGROUND, 0, "../secret/x"), media + "/default.bmp");
  EXPECT_EQ(LabelBitmapPath(m, LABEL_BACKGROUND, 0, "+1sky"), media + "/default.bmp");
  // A kind whose bitmap is missing has none.
  EXPECT_EQ(LabelBitmapPath(m, LABEL_TERM, 0, "N"), "");
  // The folder setting outlasts the test, so it is put back before the temporary folder goes out
  // of use.
  SetMediaDataDir("");
}

uint32_t Channel(uint32_t p, int shift) { return (p >> shift) & 0xFF; }

TEST(LabelTexture, BackgroundPrefixesPaintColoursOrClouds) {
  CAppModes m;
  m.m_crGrammarViewBackground = 0x112233;
  m.m_crPhraseViewBackground = 0x445566;
  m.m_crParseTreeViewBackground = 0x778899;
  struct Case {
    const char* label;
    ColorRef colour;
  } cases[] = {{"+1x", 0x112233}, {"+2x", 0x445566}, {"+3Name", 0x778899},
               {"+9x", 0x1E1E1E}, {"+1", 0x1E1E1E},  {"+", 0x0000FF}};
  // A digit counts only with something after it: "+1x" takes the grammar view's colour, while "+1"
  // alone gets the same 0x1E1E1E as the unknown "+9x". A lone "+" has a colour of its own.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    GfxImage image;
    image.Resize(8, 8, 0xFFFF0000u);
    PaintLabelImage(image, m, c.label, 0, LABEL_BACKGROUND);
    EXPECT_EQ(image.At(0, 0), ImagePixel(c.colour));
    EXPECT_EQ(image.At(7, 7), ImagePixel(c.colour));
  }
  // Clouds darkened outside the ellipse: the corners come out darker.
  GfxImage clouds;
  clouds.Resize(64, 64, 0xFF000000u);
  PaintLabelImage(clouds, m, "-2x", 0, LABEL_BACKGROUND);
  // Averages a 6 by 6 patch over three channels, 6 * 6 * 3 = 108 samples, so that single cloud
  // pixels do not decide the comparison.
  auto mean = [&](int x0, int y0) {
    double s = 0;
    for (int y = y0; y < y0 + 6; ++y)
      for (int x = x0; x < x0 + 6; ++x)
        for (int shift : {0, 8, 16}) s += Channel(clouds.At(x, y), shift);
    return s / 108;
  };
  EXPECT_LT((mean(0, 0) + mean(58, 58)) / 2, mean(29, 29));
  // A name without a prefix keeps its bitmap.
  GfxImage plain;
  plain.Resize(4, 4, 0xFF123456u);
  PaintLabelImage(plain, m, "sky", 0, LABEL_BACKGROUND);
  EXPECT_EQ(plain.At(2, 2), 0xFF123456u);
}

TEST(LabelTexture, StripesOfMarkedStations) {
  // 0x18: magenta in slots 0, 2, 4, 6, olive in 1, 3, 5, 7, each bar two
  // thirds of its slot, in two bands.
  const std::vector<LabelStripe> stripes = StripeRects(96, 96, 0x18);
  // Eight slots of 96 / 8 = 12 pixels, each with a bar in both bands.
  ASSERT_EQ(stripes.size(), 16u);
  for (const LabelStripe& s : stripes) {
    const int slot = s.rect.left / 12;
    EXPECT_EQ(s.rect.left, slot * 12);
    EXPECT_EQ(s.rect.right, slot * 12 + 8);
    EXPECT_EQ(s.colour, slot % 2 == 0 ? 0xFF00FFu : 0x00AA96u);
    EXPECT_TRUE((s.rect.top == 64 && s.rect.bottom == 80) || (s.rect.top == 16 && s.rect.bottom == 32));
  }
  // Bit 0x01 adds no stripe colour, which is why 0xFE with its seven other bits gives seven.
  EXPECT_TRUE(StripeRects(96, 96, 0x01).empty());
  EXPECT_TRUE(StripeRects(96, 96, 0).empty());
  EXPECT_EQ(StripeColours(0xFE).size(), 7u);
  EXPECT_EQ(StripeColours(0x20), std::vector<ColorRef>{0x6547E9});

  CAppModes m;
  GfxImage image;
  image.Resize(96, 96, 0xFF000000u);
  PaintLabelImage(image, m, "", 0x18, LABEL_NODE);
  // x = 0 lies in slot 0 and y = 70 in the band from 64 to 80; x = 13 lies in slot 1, which starts
  // at 12, and y = 20 in the band from 16 to 32.
  EXPECT_EQ(image.At(0, 70), ImagePixel(0xFF00FF));
  EXPECT_EQ(image.At(13, 20), ImagePixel(0x00AA96));
  EXPECT_EQ(image.At(9, 70), 0xFF000000u);   // the gap of a slot
  EXPECT_EQ(image.At(0, 48), 0xFF000000u);   // between the bands
  // Only stations have stripes.
  GfxImage term;
  term.Resize(96, 96, 0xFF000000u);
  PaintLabelImage(term, m, "", 0x18, LABEL_TERM);
  EXPECT_EQ(term.At(0, 70), 0xFF000000u);
}

// Width: 10 pixels per character and point; height: 2 pixels per point.
struct FakePainter : ILabelTextPainter {
  // The width is the character count times the point size, so "NP" at 18 points is 36 wide and 36
  // high. The calls are recorded as text@size, so a test can see which text was really measured.
  void Measure(const std::string& text, const LabelFontSpec& font, int32_t& w, int32_t& h) override {
    measured.push_back(text + "@" + std::to_string(font.pointSize));
    w = static_cast<int32_t>(text.size()) * font.pointSize;
    h = 2 * font.pointSize;
  }
  void Draw(GfxImage&, const std::string& text, const LabelFontSpec& font, int32_t x, int32_t y,
            ColorRef colour) override {
    drawn.push_back(text + "@" + std::to_string(font.pointSize) + " " + std::to_string(x) + "," +
                    std::to_string(y) + " " + std::to_string(colour) + " " + font.face);
  }
  std::vector<std::string> measured, drawn;
};

TEST(LabelTexture, FontSizeSearchForSpheresAndArrows) {
  FakePainter p;
  LabelFontSpec font{"Arial", 0x22, 60};
  // Sphere, 128 x 128: width below 35 and height below 35.
  LabelPlacement s = PlaceSphereLabel(p, "NP", font, 128, 128);
  // 60 -> 45 -> 33 -> 24 -> 18 (width 36 >= 35) -> 13 (26, height 26).
  EXPECT_EQ(s.pointSize, 13);
  // 128 / 3 is 42 in whole numbers, plus 4 makes 46. In y the label is centred: at 13 points it is
  // 26 high, so it starts 13 above the middle.
  EXPECT_EQ(s.x[1], 128 / 3 + 4);
  EXPECT_EQ(s.y[0], 64 - 13);
  // A long label shrinks to the floor of 8.
  s = PlaceSphereLabel(p, std::string(40, 'x'), font, 128, 128);
  // At 8 points the 40 characters are still 320 wide, so the floor wins over the width rule.
  EXPECT_EQ(s.pointSize, 8);

  // Arrow, 64 x 64: "S" is measured as "Ag3456".
  p.measured.clear();
  LabelPlacement a = PlaceArrowLabel(p, "S", font, 64, 64);
  for (const std::string& m : p.measured) EXPECT_EQ(m.substr(0, 7), "Ag3456@");
  // Width: 60 -> 48 -> 38 -> 30 -> 24 -> 19 -> 15 -> 12 -> 9 -> 7 (stop);
  EXPECT_EQ(a.pointSize, 8);
  // x comes from the width measured at 7 points, 7 * 6 = 42, although the size returned is 8: 32 -
  // 21 = 11.
  EXPECT_EQ(a.x[0], 32 - 7 * 6 / 2);
  EXPECT_EQ(a.y[2], 2 * 64 / 3 + 4);

  // Wide arrow 256 x 96: width rule 170, height rule 32: 60 -> 48 -> 38 ->
  // 30 -> 24 (w 144, h 48) -> 19 -> 15 (h 30); 16 reaches 32, so 15 stays.
  a = PlaceArrowLabel(p, "Phrase", font, 256, 96);
  EXPECT_EQ(a.pointSize, 15);
  // Here too x follows the last size tried: at 16 points the six characters are 96 wide, so x =
  // 128 - 48 = 80, while 15 is the size kept.
  EXPECT_EQ(a.x[0], 128 - 6 * 16 / 2);

  // Painting draws the label three times in the text colour and font.
  CAppModes m;
  m.m_lfLabelFont.SetFaceName("Liberation Sans");
  m.m_crLabelText = 0x00FFFF;
  // The painter is installed as a plain pointer to a local object, so it must be taken out again
  // before p goes out of scope.
  SetLabelTextPainter(&p);
  p.drawn.clear();
  GfxImage image;
  image.Resize(64, 64);
  PaintLabelImage(image, m, "S", 0, LABEL_TRANSITION);
  SetLabelTextPainter(nullptr);
  ASSERT_EQ(p.drawn.size(), 3u);
  // 65535 is the text colour 0x00FFFF in decimal. The face comes from the modes, not from the
  // Arial font used above, and x = 11 agrees with the placement worked out before.
  EXPECT_EQ(p.drawn[0], "S@8 11,4 65535 Liberation Sans");
  EXPECT_EQ(p.drawn[1], "S@8 11,25 65535 Liberation Sans");
}

}  // namespace
