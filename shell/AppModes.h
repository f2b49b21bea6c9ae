// Display settings of the 3D views (textures, colours, switches, the label
// font) and their settings file "Sintarix.ini", an archive in the working
// directory.  Plain data: construction, defaults and copying are inline so
// that the application object can hold one without the rest of the shell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

class CArchive;

// A colour value: red in the low byte, then green, then blue.
using ColorRef = uint32_t;

// The logical font record, stored as its 60 bytes: five 32-bit fields, eight
// bytes, a 32-byte face name.
struct LogFont {
  static constexpr size_t kStoredSize = 60;
  static constexpr size_t kFaceSize = 32;

  int32_t lfHeight = 0;
  int32_t lfWidth = 0;
  int32_t lfEscapement = 0;
  int32_t lfOrientation = 0;
  int32_t lfWeight = 0;
  uint8_t lfItalic = 0;
  uint8_t lfUnderline = 0;
  uint8_t lfStrikeOut = 0;
  uint8_t lfCharSet = 0;
  uint8_t lfOutPrecision = 0;
  uint8_t lfClipPrecision = 0;
  uint8_t lfQuality = 0;
  uint8_t lfPitchAndFamily = 0;
  char lfFaceName[kFaceSize] = {};

  // The face name up to its terminator (at most 31 bytes).
  std::string FaceName() const { return std::string(lfFaceName, ::strnlen(lfFaceName, kFaceSize - 1)); }
  // Sets the face name, cut to 31 bytes; the bytes after the terminator
  // keep their values.
  void SetFaceName(std::string_view name) {
    const size_t n = name.size() < kFaceSize - 1 ? name.size() : kFaceSize - 1;
    std::memcpy(lfFaceName, name.data(), n);
    lfFaceName[n] = '\0';
  }

  bool operator==(const LogFont&) const = default;
};

class CAppModes {
 public:
  // Indices of m_bUseTexture.
  enum TextureUse {
    useClassTransition,
    usePhraseTransition,
    useZeroTransition,
    useNode,
    useParseTreeLine,
    useClass,
    usePhrase,
    usePseudoPhrase,
    kTextureUseCount
  };

  // Background kinds of the three view kinds.
  enum BackgroundKind { backgroundColour = 1, backgroundClouds = 2, backgroundImage = 3 };

  // Label font sizes outside this range load as the default.
  static constexpr int32_t kMinLabelFontSize = 1;
  static constexpr int32_t kMaxLabelFontSize = 1000;

  // The version word written at the head of the file.
  static constexpr int32_t kFileVersion = 256;

  CAppModes() { SetDefaults(); }

  // Every member but the label font's fields other than its face name.
  void SetDefaults() {
    m_strPseudoPhraseImage = "SphereTextureRed.bmp";
    m_strPhraseViewBackground = "background2.bmp";
    m_strGrammarViewBackground = "background1.bmp";
    m_strParseTreeViewBackground = "background2.bmp";
    m_strParseTreeLineImage = "SphereTextureGreen.bmp";
    m_strPhraseNodeImage = "SphereTextureGreen.bmp";
    m_strPhraseImage = "SphereTexturePurple.bmp";
    m_strPseudoPhraseTexture = "SphereTextureRed.bmp";
    m_strClassImage = "SphereTextureBlue.bmp";
    m_strClassTransitionImage = "ArrowTextureBlue.bmp";
    m_strPhraseTransitionImage = "ArrowTexturePurple.bmp";
    m_strZeroTransitionImage = "SphereTextureRed.bmp";
    m_crPhraseViewBackground = 0x000023;
    m_crGrammarViewBackground = 0x280023;
    m_crParseTreeViewBackground = 0x282300;
    m_crPhraseNode = 0x00C800;
    m_crParseTreeLine = 0x00C800;
    m_crPhrase = 0x640032;
    m_crPseudoPhrase = 0x960032;
    m_crClass = 0xC80000;
    m_crClassTransition = 0xC80000;
    m_crPhraseTransition = 0x966400;
    m_crZeroTransition = 0x0000C8;
    m_crLabelText = 0x96FFFF;
    m_bPhraseViewRotate = 1;
    m_bGrammarViewRotate = 1;
    m_bParseTreeViewRotate = 0;
    m_bPhraseViewOpen3D = true;
    m_bGrammarViewOpen3D = true;
    m_bParseTreeViewOpen3D = true;
    for (bool& use : m_bUseTexture) use = true;
    SetDefaultRendering();
    m_nPhraseViewBackground = backgroundClouds;
    m_nGrammarViewBackground = backgroundClouds;
    m_nParseTreeViewBackground = backgroundClouds;
    m_nLabelFontSize = 60;
    m_lfLabelFont.SetFaceName("Arial");
  }

  // The six rendering values: fog, anti-aliasing, dithering, specular light,
  // shading and texture filtering.
  void SetDefaultRendering() {
    m_bFog = 1;
    m_bAntiAliasing = 0;
    m_bDithering = 0;
    m_bSpecular = 1;
    m_nShading = 2;
    m_nFiltering = 6;
  }

  void Copy(const CAppModes& other) { *this = other; }

  // Stores or loads the settings file format.  An archive error shows
  // "Incompatible in submodule CAppModes" and is passed on; what was read
  // before it stays in the members (load into a temporary, see
  // LoadAppModesFile).  Loading makes the flags 0 or 1, terminates the face
  // name and replaces out-of-range kinds and sizes by their defaults.
  void Serialize(CArchive& ar);

  bool operator==(const CAppModes&) const = default;

  std::string m_strPseudoPhraseImage;
  std::string m_strPhraseViewBackground;
  std::string m_strGrammarViewBackground;
  std::string m_strParseTreeViewBackground;
  std::string m_strParseTreeLineImage;
  std::string m_strPhraseNodeImage;
  std::string m_strPhraseImage;
  std::string m_strPseudoPhraseTexture;
  std::string m_strClassImage;
  std::string m_strClassTransitionImage;
  std::string m_strPhraseTransitionImage;
  std::string m_strZeroTransitionImage;
  ColorRef m_crPhraseViewBackground;
  ColorRef m_crGrammarViewBackground;
  ColorRef m_crParseTreeViewBackground;
  ColorRef m_crPhraseNode;
  ColorRef m_crParseTreeLine;
  ColorRef m_crPhrase;
  ColorRef m_crPseudoPhrase;
  ColorRef m_crClass;
  ColorRef m_crClassTransition;
  ColorRef m_crPhraseTransition;
  ColorRef m_crZeroTransition;
  ColorRef m_crLabelText;
  int32_t m_bPhraseViewRotate;
  int32_t m_bGrammarViewRotate;
  int32_t m_bParseTreeViewRotate;
  bool m_bPhraseViewOpen3D;
  bool m_bGrammarViewOpen3D;
  bool m_bParseTreeViewOpen3D;
  bool m_bUseTexture[kTextureUseCount];
  int32_t m_bFog;
  int32_t m_bAntiAliasing;
  int32_t m_bDithering;
  int32_t m_bSpecular;
  int32_t m_nPhraseViewBackground;
  int32_t m_nGrammarViewBackground;
  int32_t m_nParseTreeViewBackground;
  int32_t m_nShading;     // 1 flat, 2 Gouraud, 3 Phong
  int32_t m_nFiltering;   // 1 to 6
  int32_t m_nLabelFontSize;
  LogFont m_lfLabelFont;

 private:
  void RepairLoaded();
};

// The display name of a texture file: its last path component, cut before
// "Surf.bmp" or else before ".bmp" when found after the first character.
std::string GetTextureDisplayName(std::string_view path);

// The settings file's name in the working directory.
inline constexpr const char* kAppModesFileName = "Sintarix.ini";

// Loads `modes` from `path` when the file exists.  A damaged or unreadable
// file is reported and leaves `modes` as it was; false then, and false
// without a message when there is no file.
bool LoadAppModesFile(const std::filesystem::path& path, CAppModes& modes);

// Writes `modes` to a temporary file renamed over `path`; a failure is
// reported, leaves the old file and gives false.
bool SaveAppModesFile(const std::filesystem::path& path, const CAppModes& modes);
