/*
 * Reads and writes the import recipe as nested records: the recipe's version, the field table with
 * its slots, then the naming conversions. Each Serialize serves both directions, so its storing
 * and loading halves must name the same values in the same order. StoreFile and LoadFile put the
 * class record in front, and the two file functions turn archive and file exceptions into a result
 * code.
 */
#include "lexicon/LexImportRecipe.h"

#include <cerrno>

#include "platform/core/FileIO.h"

SX_IMPLEMENT_SERIAL(CLexImportRecipe, CObject, CLexImportRecipe::kSchema)

namespace {

// Stands in front of the table, the list and the recipe record; loading reads past it without
// comparing it.
constexpr int32_t kRecordVersion = 256;

// Fewest bytes of a conversion pair: two empty strings.
constexpr size_t kMinConversionBytes = 2;

struct SlotDefault {
  const char* name;
  const char* tag;
};
// The position in this list is the slot number, so a row moved here renames another slot.
constexpr SlotDefault kSlotDefaults[] = {
    {"Entry", "\"ENTRY:\""},
    {"(Word/Morpheme)Class", "\"CAT:\""},
    {"Entry (Absolute) Frequency", "\"FREQ:\""},
    {"(Word/Morpheme)Class Frequency", "\"CLASSFREQ:\""},
    {"Feature", "\"FEAT:\""},
    {"Associated Preposition", "\"PREP:\""},
    {"Pronounciation", "\"PRON:\""},
    {"Translation", "\"TRANS:\""},
};

}  // namespace

void CLexImportField::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << kVersion << static_cast<int32_t>(m_bReserved ? 1 : 0) << m_bFixedColumn << m_nOrder;
    ar << m_strPrefix << m_strName;
    ar << m_bEmbedded << m_nHostField << m_strLeftDelimiters << m_strRightDelimiters << m_strSubSeparator;
    return;
  }
  const int32_t version = ar.ReadInt32();
  m_bReserved = ar.ReadInt32() != 0;
  ar >> m_bFixedColumn >> m_nOrder;
  ar >> m_strPrefix >> m_strName;
  // A record older than 257 ends after the name; reading on would take the bytes of the next slot.
  if (version >= kVersion) {
    ar >> m_bEmbedded >> m_nHostField >> m_strLeftDelimiters >> m_strRightDelimiters >> m_strSubSeparator;
  } else {
    m_bEmbedded = 0;
    m_nHostField = 1;
    m_strLeftDelimiters.clear();
    m_strRightDelimiters.clear();
    m_strSubSeparator.clear();
  }
}

CLexImportFieldTable::CLexImportFieldTable() {
  for (size_t i = 0; i < std::size(kSlotDefaults); ++i) {
    m_fields[i].m_strName = kSlotDefaults[i].name;
    m_fields[i].m_strDefaultTag = kSlotDefaults[i].tag;
  }
}

void CLexImportFieldTable::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << kRecordVersion << m_strSeparators << m_nImportable;
  } else {
    (void)ar.ReadInt32();
    ar >> m_strSeparators >> m_nImportable;
  }
  // No slot count is stored, so a change of kSlotCount changes the file format: the conversions
  // behind the slots would be read from the wrong place.
  for (CLexImportField& field : m_fields) field.Serialize(ar);
}

void CNamingConversionList::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << kRecordVersion << GetCount();
    for (const CNamingConversion& c : m_conversions) ar << c.m_strFrom << c.m_strTo;
    return;
  }
  (void)ar.ReadInt32();
  Free();
  const uint32_t n = ar.ReadInt32Count(kMinConversionBytes);
  m_conversions.resize(n);
  for (CNamingConversion& c : m_conversions) ar >> c.m_strFrom >> c.m_strTo;
}

void CLexImportRecipe::Serialize(CArchive& ar) {
  if (ar.IsStoring()) ar << kRecordVersion;
  else (void)ar.ReadInt32();
  m_table.Serialize(ar);
  m_conversions.Serialize(ar);
}

void CLexImportRecipe::StoreFile(CArchive& ar) {
  ar.WriteClass(SX_RUNTIME_CLASS(CLexImportRecipe));
  Serialize(ar);
}

void CLexImportRecipe::LoadFile(CArchive& ar) {
  ar.ReadClass(SX_RUNTIME_CLASS(CLexImportRecipe));
  Serialize(ar);
}

RecipeFileResult LoadRecipeFile(const std::string& path, CLexImportRecipe& recipe) {
  std::vector<uint8_t> bytes;
  try {
    bytes = ReadWholeFile(path, CLexImportRecipe::kMaxFileBytes);
  } catch (const CFileException& e) {
    // A file too large to be a recipe is damaged, not missing.
    return e.m_errno == EFBIG ? RecipeFileResult::damaged : RecipeFileResult::cannotOpen;
  }
  try {
    CArchive ar(std::move(bytes), path);
    // LoadFile can throw halfway, so it fills a local recipe, and the caller's is overwritten only
    // after the last record has been read.
    CLexImportRecipe loaded;
    // Quote characters and default tags are not in the file: they stay.
    loaded.Copy(recipe);
    loaded.LoadFile(ar);
    recipe.Copy(loaded);
  } catch (const CArchiveException&) {
    return RecipeFileResult::damaged;
  }
  return RecipeFileResult::ok;
}

RecipeFileResult SaveRecipeFile(const std::string& path, CLexImportRecipe& recipe) {
  // The whole recipe is built in memory first, so an archive error ends the call before the file
  // on disk is touched.
  CArchive ar(path);
  try {
    recipe.StoreFile(ar);
  } catch (const CArchiveException&) {
    return RecipeFileResult::damaged;
  }
  try {
    WriteFileAtomically(path, ar.Bytes());
  } catch (const CFileException&) {
    return RecipeFileResult::cannotOpen;
  }
  return RecipeFileResult::ok;
}
