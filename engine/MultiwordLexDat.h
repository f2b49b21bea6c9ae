// The multiword lexicon's data: one entry per multiword expression, its
// text in a small notation (words separated by blanks or backslashes, "!"
// before the central word, an optional word in parentheses), classified by
// the six multiword kinds.  Before a sentence is analysed the references tie
// every multiword's words to their entries in the word and morpheme
// lexicons, and the central word's entries list the multiword in their
// back-lists; the lattice builder follows those.
//
// Ownership: the references are owned here and hold entry indices only;
// they are remade by every build, so they match the lexicons as they were
// at the last build.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/LexiconDat.h"

// The multiword kinds, the class list of a multiword lexicon.
constexpr int32_t kMultiwordKindCount = 6;
extern const char* const kMultiwordKindNames[kMultiwordKindCount];

// One word of a multiword.
struct CMultiwordWordRef {
  int32_t m_nWordLexIndex = -1;   // entry in the word lexicon, -1 absent
  int32_t m_nMorphLexIndex = -1;  // entry in the morpheme lexicon, -1 absent
  uint8_t m_bOptional = 0;        // written in parentheses
};

// One multiword.
struct CMultiwordReference {
  std::vector<CMultiwordWordRef> m_words;  // in the order of the notation
  int32_t m_nCentralPosition = -1;         // -1 without a central word

  int32_t GetWordCount() const { return static_cast<int32_t>(m_words.size()); }
  bool HasCentralWord() const { return m_nCentralPosition >= 0; }
  void Free() {
    m_words.clear();
    m_words.shrink_to_fit();
    m_nCentralPosition = -1;
  }
};

// One word as the notation gives it.
struct MultiwordNotationWord {
  std::string m_strWord;
  bool m_bOptional = false;
  bool m_bCentral = false;
};

// Splits a multiword text into its words.  False with `error` set (a
// format of "%d <<%s>>" kind is filled with `index` and the text) for two
// central words or an optional word without its closing ")"; a bare "!"
// only sets `warning`.
bool ParseMultiwordNotation(std::string_view text, int32_t index, std::vector<MultiwordNotationWord>& words,
                            std::string& error, std::string& warning);

class CMultiwordLexDat : public virtual CLexiconDat {
 public:
  // No references; the six kinds as the owned class list in use.
  CMultiwordLexDat();
  ~CMultiwordLexDat() override = default;

  bool IsMultiwordLexicon() const override { return true; }

  // Links every multiword to the word lexicon `word` and the morpheme
  // lexicon `morph` (either may be null): clears both lexicons' back-lists,
  // remakes every reference and anchors each multiword on its central
  // word's entries.  Both lexicons should be sorted (an unsorted one is
  // searched linearly).  False after the error box; the multiwords before
  // the faulty one keep their references.
  bool BuildMultiwordReferences(CLexiconDat* morph, CLexiconDat* word);

  bool HasReferences() const { return m_bReferencesMade; }
  int32_t GetReferenceCount() const { return static_cast<int32_t>(m_references.size()); }
  // The reference of multiword i, null outside the references.
  const CMultiwordReference* GetReference(int32_t i) const {
    return i >= 0 && i < GetReferenceCount() ? &m_references[static_cast<size_t>(i)] : nullptr;
  }
  void FreeReferences();

 private:
  std::vector<CMultiwordReference> m_references;
  bool m_bReferencesMade = false;
};
