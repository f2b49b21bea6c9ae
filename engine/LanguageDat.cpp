/*
 * Holds a language's grammars, lexicons, phrase-to-class map and text properties, and moves part
 * of that to and from a file. The setters take over a component and keep its presence bit in step.
 * SerializeRecord covers just the class count, the map and the properties; the components are not
 * part of the record. CLanguageDatObject wraps that record in a versioned archive object and turns
 * exceptions into a bool result.
 */
#include "engine/LanguageDat.h"

#include <utility>

#include "platform/core/ArchiveConvention.h"
#include "platform/core/FileIO.h"
#include "util/Messages.h"

namespace {

constexpr int32_t kLanguageRecordVersion = 256;

}  // namespace

// ---- LanguageProperties ----

int32_t& LanguageProperties::Switch(int i) {
  // The order of this table is the order of the switches in the stored record, so reordering it
  // would make existing files load into the wrong fields.
  int32_t* const switches[kSwitchCount] = {&m_bQuotingSentencesAllowed, &m_bRightToLeft,
                                           &m_bCapitalAtSentenceBegin,  &m_bSpecialCharsSurelyBegin,
                                           &m_bSpecialCharsSurelyEnd,   &m_bSpacesSeparateWordforms,
                                           &m_bWordsExist};
  return *switches[i];
}

// Goes through the non-const overload so that the order is written down once; the value is only
// read.
int32_t LanguageProperties::Switch(int i) const { return const_cast<LanguageProperties*>(this)->Switch(i); }

std::string& LanguageProperties::CharSet(int i) {
  // As with the switches, this order is the file order of the character sets.
  std::string* const sets[kCharSetCount] = {&m_strIgnoreChars,        &m_strSentenceBeginChars,
                                            &m_strSentenceEndChars,   &m_strOwnWordChars,
                                            &m_strLeftCollatingChars, &m_strRightCollatingChars,
                                            &m_strVanishingChars};
  return *sets[i];
}

const std::string& LanguageProperties::CharSet(int i) const {
  return const_cast<LanguageProperties*>(this)->CharSet(i);
}

// ---- CLanguageDat ----

CLanguageDat::CLanguageDat(std::unique_ptr<CAtnDat> morphGrammar, std::unique_ptr<CAtnDat> synGrammar) {
  SetMorphGrammar(std::move(morphGrammar));
  SetSynGrammar(std::move(synGrammar));
}

CLanguageDat::~CLanguageDat() { FreeComponents(); }

// Clears the map, class count and presence flags together with the components, so no flag outlives
// what it describes. The properties are left as they are.
void CLanguageDat::FreeComponents() {
  m_phraseClassMap.clear();
  m_nSynClassCount = 0;
  m_nPresence = 0;
  m_pMorphGrammar.reset();
  m_pSynGrammar.reset();
  m_pWordLexicon.reset();
  m_pMorphLexicon.reset();
  m_pMultiwordLexicon.reset();
}

// -1 has two meanings here: the phrase index is out of range, or the map itself holds -1 because
// the phrase has no word class.
int32_t CLanguageDat::GetWordClassOfPhrase(int32_t phrase) const {
  if (phrase < 0 || phrase >= GetPhraseCount()) return -1;
  return m_phraseClassMap[static_cast<size_t>(phrase)];
}

namespace {

// Changes only the bits of `flag`; those of the other components stay.
void SetPresence(int32_t& flags, int32_t flag, bool present) {
  if (present)
    flags |= flag;
  else
    flags &= ~flag;
}

}  // namespace

// Replacing a grammar destroys the one held before, and passing null removes it and clears its
// bit. The other setters follow the same pattern.
void CLanguageDat::SetMorphGrammar(std::unique_ptr<CAtnDat> grammar) {
  m_pMorphGrammar = std::move(grammar);
  SetPresence(m_nPresence, kHasMorphGrammar, m_pMorphGrammar != nullptr);
}

void CLanguageDat::SetSynGrammar(std::unique_ptr<CAtnDat> grammar) {
  m_pSynGrammar = std::move(grammar);
  SetPresence(m_nPresence, kHasSynGrammar, m_pSynGrammar != nullptr);
}

void CLanguageDat::SetWordLexicon(ComponentPtr<CSynLexDat> lexicon) {
  m_pWordLexicon = std::move(lexicon);
  SetPresence(m_nPresence, kHasWordLexicon, m_pWordLexicon != nullptr);
}

void CLanguageDat::SetMorphLexicon(ComponentPtr<CMorphLexDat> lexicon) {
  m_pMorphLexicon = std::move(lexicon);
  SetPresence(m_nPresence, kHasMorphLexicon, m_pMorphLexicon != nullptr);
}

void CLanguageDat::SetMultiwordLexicon(ComponentPtr<CMultiwordLexDat> lexicon) {
  m_pMultiwordLexicon = std::move(lexicon);
  SetPresence(m_nPresence, kHasMultiwordLexicon, m_pMultiwordLexicon != nullptr);
}

void CLanguageDat::SerializeRecord(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << kLanguageRecordVersion << m_nSynClassCount << GetPhraseCount();
    for (int32_t cls : m_phraseClassMap) ar << cls;
    for (int i = 0; i < LanguageProperties::kSwitchCount; ++i) ar << m_properties.Switch(i);
    for (int i = 0; i < LanguageProperties::kCharSetCount; ++i) ar << m_properties.CharSet(i);
    return;
  }
  // Read completely before anything is replaced.
  const int32_t version = ar.ReadInt32();
  // Only lower versions are refused; a higher one is read with this same layout.
  if (version < kLanguageRecordVersion)
    ar.Fail(CArchiveException::generic, "language record version " + std::to_string(version));
  const int32_t classCount = static_cast<int32_t>(ar.ReadInt32Count(0));
  const uint32_t phrases = ar.ReadInt32Count(sizeof(int32_t));
  std::vector<int32_t> map(phrases);
  for (int32_t& cls : map) {
    cls = ar.ReadInt32();
    // With 5 classes, a phrase may map to 0..4, or to -1 for none.
    if (cls != -1) ar.CheckIndex(cls, static_cast<size_t>(classCount), "word class of a phrase");
  }
  // Filled as a local so that an exception in any of the reads leaves the members unchanged; the
  // assignments start after the last read.
  LanguageProperties properties;
  for (int i = 0; i < LanguageProperties::kSwitchCount; ++i) properties.Switch(i) = ar.ReadInt32();
  for (int i = 0; i < LanguageProperties::kCharSetCount; ++i) properties.CharSet(i) = ar.ReadString();
  m_nSynClassCount = classCount;
  m_phraseClassMap = std::move(map);
  m_properties = std::move(properties);
}

// ---- CLanguageDatObject ----

SX_IMPLEMENT_SERIAL(CLanguageDatObject, CObject, CLanguageDatObject::kSchema)

void CLanguageDatObject::Serialize(CArchive& ar) {
  // The archive's own version number is ignored because the record begins with its own.
  SerializeVersioned(ar, SX_RUNTIME_CLASS(CLanguageDatObject), [&](uint32_t) { m_data.SerializeRecord(ar); });
}

bool CLanguageDatObject::LoadFromFile(const std::filesystem::path& path) {
  try {
    CArchive ar(ReadWholeFile(path), path.string());
    Serialize(ar);
    // Set only after Serialize has returned, so a failed load does not mark the data as loaded.
    m_data.m_bLoaded = 1;
    return true;
  } catch (const CArchiveException&) {
    // Reported by the archive convention.
  } catch (const CFileException& e) {
    PrMessageBox("File error", MB_OK | MB_ICONWARNING, "Cannot read %s: %s", path.string().c_str(), e.what());
  }
  return false;
}

bool CLanguageDatObject::SaveToFile(const std::filesystem::path& path) {
  try {
    // The record is built completely in memory before the file is touched, so an archive error
    // leaves an existing file as it was.
    CArchive ar(path.string());
    Serialize(ar);
    WriteFileAtomically(path, ar.Bytes());
    return true;
  } catch (const CArchiveException& e) {
    // Unlike in loading, archive errors get their message here.
    PrMessageBox("File error", MB_OK | MB_ICONWARNING, "Cannot store %s: %s", path.string().c_str(), e.what());
  } catch (const CFileException& e) {
    PrMessageBox("File error", MB_OK | MB_ICONWARNING, "Cannot write %s: %s", path.string().c_str(), e.what());
  }
  return false;
}
