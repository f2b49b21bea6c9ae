// (interface published)
// The data side of one language: which components are present, the
// component data, the number of syntactic word classes, the map from
// morphological phrases to syntactic word classes and the language
// properties that steer tokenising.  The language document embeds one and
// keeps its components as documents (the component pointers then stay null).
//
// Ownership: the language data owns its components.  Lexicon components are
// held with a deleter captured where their type is complete (OwnComponent),
// so this header needs only their declarations.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/AtnDat.h"
#include "engine/DatBase.h"
#include "platform/core/Archive.h"
#include "platform/core/RuntimeClass.h"

class CSynLexDat;
class CMorphLexDat;
class CMultiwordLexDat;

// An owned component of a type that may be incomplete here.
template <class T>
using ComponentPtr = std::unique_ptr<T, void (*)(T*)>;

template <class T>
ComponentPtr<T> OwnComponent(T* component) {
  return ComponentPtr<T>(component, [](T* p) { delete p; });
}

// The seven switches and seven character sets of a language.
struct LanguageProperties {
  static constexpr int kSwitchCount = 7;
  static constexpr int kCharSetCount = 7;

  void SetDefaults() { *this = LanguageProperties(); }
  // In the order below.
  int32_t& Switch(int i);
  int32_t Switch(int i) const;
  std::string& CharSet(int i);
  const std::string& CharSet(int i) const;

  bool operator==(const LanguageProperties& other) const = default;

  int32_t m_bQuotingSentencesAllowed = 1;       // quoting of entire sentences allowed
  int32_t m_bRightToLeft = 0;                   // written right to left
  int32_t m_bCapitalAtSentenceBegin = 1;        // capital required at sentence begin
  int32_t m_bSpecialCharsSurelyBegin = 0;       // special characters surely indicate a sentence begin
  int32_t m_bSpecialCharsSurelyEnd = 0;         // special characters surely indicate a sentence end
  int32_t m_bSpacesSeparateWordforms = 1;       // space characters function as wordform separators
  int32_t m_bWordsExist = 1;                    // words exist

  std::string m_strIgnoreChars;          // characters to ignore as part of wordforms
  std::string m_strSentenceBeginChars;   // special sentence-begin characters
  std::string m_strSentenceEndChars = "?";  // special sentence-end characters
  std::string m_strOwnWordChars;         // not collating with wordforms, words in their own right
  std::string m_strLeftCollatingChars;
  std::string m_strRightCollatingChars;
  std::string m_strVanishingChars;
};

class CLanguageDat : public CDatBase {
 public:
  // Presence flags.
  enum : int32_t {
    kHasMorphLexicon = 1,
    kHasWordLexicon = 2,
    kHasMultiwordLexicon = 4,
    kHasMorphGrammar = 8,
    kHasSynGrammar = 0x10,
  };

  // Each given grammar is taken over and adds its presence flag.
  explicit CLanguageDat(std::unique_ptr<CAtnDat> morphGrammar = nullptr, std::unique_ptr<CAtnDat> synGrammar = nullptr);
  // FreeComponents, then loaded 0.
  ~CLanguageDat() override;
  CLanguageDat(const CLanguageDat&) = delete;
  CLanguageDat& operator=(const CLanguageDat&) = delete;

  // Frees the map (count 0), class count and presence flags 0, and destroys
  // every present component.
  void FreeComponents();
  // The syntactic class of a morphological phrase, -1 for none and for a
  // phrase outside the map (added since the map was built).
  int32_t GetWordClassOfPhrase(int32_t phrase) const;
  int32_t GetPhraseCount() const { return static_cast<int32_t>(m_phraseClassMap.size()); }

  // Component setters keep the presence flags in step (null clears it).
  void SetMorphGrammar(std::unique_ptr<CAtnDat> grammar);
  void SetSynGrammar(std::unique_ptr<CAtnDat> grammar);
  void SetWordLexicon(ComponentPtr<CSynLexDat> lexicon);
  void SetMorphLexicon(ComponentPtr<CMorphLexDat> lexicon);
  void SetMultiwordLexicon(ComponentPtr<CMultiwordLexDat> lexicon);

  // Language record: syntactic class count, phrase-to-class map, switches,
  // character sets.  The components are not part of it (they are stored by
  // their documents).  Map entries must be -1 or a class below the count.
  void SerializeRecord(CArchive& ar);

  int32_t m_nPresence = 0;
  std::unique_ptr<CAtnDat> m_pMorphGrammar;
  std::unique_ptr<CAtnDat> m_pSynGrammar;
  ComponentPtr<CSynLexDat> m_pWordLexicon{nullptr, nullptr};
  ComponentPtr<CMorphLexDat> m_pMorphLexicon{nullptr, nullptr};
  ComponentPtr<CMultiwordLexDat> m_pMultiwordLexicon{nullptr, nullptr};

  int32_t m_nSynClassCount = 0;
  std::vector<int32_t> m_phraseClassMap;  // per morphological phrase: syntactic class or -1

  LanguageProperties m_properties;
};

// The serializable form of a language's data (schema 0x80000101): a class
// record, then the language record.  Nothing in the workbench creates one;
// a language is stored by its language document.
class CLanguageDatObject : public CObject {
  SX_DECLARE_SERIAL(CLanguageDatObject)
 public:
  static constexpr uint32_t kSchema = 0x80000101u;

  CLanguageDatObject() = default;
  ~CLanguageDatObject() override = default;

  // Class record of this class, then the language record; loading follows
  // the archive convention ("Loading a CLanguageDatObject...", older-format
  // fallback, "Incompatible in submodule CLanguageDatObject").
  void Serialize(CArchive& ar) override;

  // False after a reported failure; a failed load leaves the data as it was,
  // a failed save leaves the old file.
  bool LoadFromFile(const std::filesystem::path& path);
  bool SaveToFile(const std::filesystem::path& path);

  CLanguageDat m_data;
};
