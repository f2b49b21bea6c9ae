/*
 * Reads and writes the display settings as a flat archive in which a value is known by its
 * position alone. One Serialize serves both directions, so the order of its statements is the file
 * format. Loading fills a temporary object, repairs it and only then assigns it to the caller's
 * settings. Saving builds all the bytes in memory before the file is touched.
 */
#include "shell/AppModes.h"

#include <cerrno>

#include "platform/core/Archive.h"
#include "platform/core/ArchiveConvention.h"
#include "platform/core/FileIO.h"
#include "util/Messages.h"

namespace {

// A settings file is a few hundred bytes; anything far larger is damaged.
constexpr uint64_t kMaxFileBytes = 1u << 20;

// A switch (int32_t or bool) stored as a 32-bit 0 or 1; loads as 0 or 1.
template <class T>
void SerializeFlag(CArchive& ar, T& value) {
  // T does not affect the file: a bool and an int32_t both take one 32-bit word, and a 5 in memory
  // is stored as 1.
  if (ar.IsStoring()) ar << static_cast<int32_t>(value != 0);
  else value = ar.ReadInt32() != 0;
}

template <class T>
void SerializeValue(CArchive& ar, T& value) {
  if (ar.IsStoring()) ar << value;
  else ar >> value;
}

// Goes field by field to fix the stored order: 5 * 4 + 8 * 1 + 32 = 60 bytes, matching
// kStoredSize.
void SerializeFont(CArchive& ar, LogFont& f) {
  SerializeValue(ar, f.lfHeight);
  SerializeValue(ar, f.lfWidth);
  SerializeValue(ar, f.lfEscapement);
  SerializeValue(ar, f.lfOrientation);
  SerializeValue(ar, f.lfWeight);
  for (uint8_t* b : {&f.lfItalic, &f.lfUnderline, &f.lfStrikeOut, &f.lfCharSet, &f.lfOutPrecision,
                     &f.lfClipPrecision, &f.lfQuality, &f.lfPitchAndFamily})
    SerializeValue(ar, *b);
  // All 32 bytes go through, terminator or not; RepairLoaded sets the last one to zero after a
  // load.
  if (ar.IsStoring()) ar.Write(f.lfFaceName, sizeof f.lfFaceName);
  else ar.Read(f.lfFaceName, sizeof f.lfFaceName);
}

bool InRange(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

}  // namespace

void CAppModes::Serialize(CArchive& ar) {
  try {
    // A local, so the word read from the file is dropped, but it must be read to reach the first
    // string.
    int32_t version = kFileVersion;
    SerializeValue(ar, version);  // ignored when loading
    // Member 8 (classes) is stored between 5 and 6.
    for (std::string* s : {&m_strPseudoPhraseImage, &m_strPhraseViewBackground, &m_strGrammarViewBackground,
                           &m_strParseTreeViewBackground, &m_strParseTreeLineImage, &m_strPhraseNodeImage,
                           &m_strClassImage, &m_strPhraseImage, &m_strPseudoPhraseTexture,
                           &m_strClassTransitionImage, &m_strPhraseTransitionImage, &m_strZeroTransitionImage})
      SerializeValue(ar, *s);
    for (ColorRef* c : {&m_crPhraseViewBackground, &m_crGrammarViewBackground, &m_crParseTreeViewBackground,
                        &m_crPhraseNode, &m_crParseTreeLine, &m_crPhrase, &m_crPseudoPhrase, &m_crClass,
                        &m_crClassTransition, &m_crPhraseTransition, &m_crZeroTransition, &m_crLabelText})
      SerializeValue(ar, *c);
    for (int32_t* r : {&m_bPhraseViewRotate, &m_bGrammarViewRotate, &m_bParseTreeViewRotate})
      SerializeValue(ar, *r);
    SerializeFlag(ar, m_bPhraseViewOpen3D);
    SerializeFlag(ar, m_bGrammarViewOpen3D);
    SerializeFlag(ar, m_bParseTreeViewOpen3D);
    for (bool& use : m_bUseTexture) SerializeFlag(ar, use);
    for (int32_t* f : {&m_bFog, &m_bAntiAliasing, &m_bDithering, &m_bSpecular}) SerializeFlag(ar, *f);
    for (int32_t* k : {&m_nPhraseViewBackground, &m_nGrammarViewBackground, &m_nParseTreeViewBackground,
                       &m_nShading, &m_nFiltering, &m_nLabelFontSize})
      SerializeValue(ar, *k);
    SerializeFont(ar, m_lfLabelFont);
  } catch (const CArchiveException&) {
    ReportIncompatible("CAppModes", "Format error");
    throw;
  }
  // Reached only after a complete read; storing writes the numbers unchecked.
  if (ar.IsLoading()) RepairLoaded();
}

void CAppModes::RepairLoaded() {
  const CAppModes defaults;
  // Replaces rather than clamps: a label size of 2000 becomes the default 60, not 1000.
  auto repair = [](int32_t& v, int32_t lo, int32_t hi, int32_t def) {
    if (!InRange(v, lo, hi)) v = def;
  };
  repair(m_nPhraseViewBackground, backgroundColour, backgroundImage, defaults.m_nPhraseViewBackground);
  repair(m_nGrammarViewBackground, backgroundColour, backgroundImage, defaults.m_nGrammarViewBackground);
  repair(m_nParseTreeViewBackground, backgroundColour, backgroundImage, defaults.m_nParseTreeViewBackground);
  repair(m_nShading, 1, 3, defaults.m_nShading);
  repair(m_nFiltering, 1, 6, defaults.m_nFiltering);
  repair(m_nLabelFontSize, kMinLabelFontSize, kMaxLabelFontSize, defaults.m_nLabelFontSize);
  m_lfLabelFont.lfFaceName[LogFont::kFaceSize - 1] = '\0';
}

std::string GetTextureDisplayName(std::string_view path) {
  std::string_view name = path;
  // Backslash and colon count as separators too, so Windows paths are cut. A path ending in a
  // separator is kept whole instead of giving an empty name.
  const size_t sep = path.find_last_of("\\:/");
  if (sep != std::string_view::npos && sep + 1 < path.size()) name = path.substr(sep + 1);
  // Starting at 1 keeps the name from becoming empty: "Surf.bmp" fails this search and is cut at
  // ".bmp" to "Surf", while "RedSurf.bmp" gives "Red".
  size_t cut = name.find("Surf.bmp", 1);
  if (cut == std::string_view::npos) cut = name.find(".bmp", 1);
  if (cut != std::string_view::npos) name = name.substr(0, cut);
  return std::string(name);
}

bool LoadAppModesFile(const std::filesystem::path& path, CAppModes& modes) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return false;
  std::vector<uint8_t> bytes;
  try {
    bytes = ReadWholeFile(path, kMaxFileBytes);
  } catch (const CFileException& e) {
    // EFBIG, file too large, is treated as damage like a bad archive and gets the same message.
    if (e.m_errno == EFBIG) ReportIncompatible("CAppModes", "Format error");
    else PrMessageBox("Warning", MB_OK | MB_ICONWARNING, "Couldn't read the display settings: %s", e.what());
    return false;
  }
  CAppModes loaded;
  try {
    CArchive ar(std::move(bytes), path.string());
    loaded.Serialize(ar);
  } catch (const CArchiveException&) {
    return false;  // reported by Serialize; the settings stay as they were
  }
  modes = loaded;
  return true;
}

bool SaveAppModesFile(const std::filesystem::path& path, const CAppModes& modes) {
  // Serialize also loads and so is not const; the copy lets the const settings pass through it.
  CAppModes copy = modes;
  CArchive ar(path.string());
  try {
    copy.Serialize(ar);
    WriteFileAtomically(path, ar.Bytes());
  } catch (const CArchiveException&) {
    return false;
  } catch (const CFileException& e) {
    PrMessageBox("Warning", MB_OK | MB_ICONWARNING, "Couldn't save the display settings: %s", e.what());
    return false;
  }
  return true;
}
