/*
 * Splits each multiword's notation into words and ties those words to their entries in two
 * lexicons. A build clears the lexicons' back-lists first, then parses entry after entry, looks
 * each word up in both lexicons and writes the multiword's index into the back-lists of the
 * entries found for its central word. References and back-lists hold plain indices, so the build
 * has to be repeated once entries change position.
 */
#include "engine/MultiwordLexDat.h"

#include <exception>
#include <memory>

#include "util/Messages.h"

const char* const kMultiwordKindNames[kMultiwordKindCount] = {
    "Fixed Contiguous",
    "Flexible Contiguous",
    "Fixed Ordered Discontiguous",
    "Fixed Disordered Discontiguous",
    "Flexible Ordered Discontiguous",
    "Flexible Disordered Discontiguous",
};

namespace {

bool IsSeparator(char c) { return c == ' ' || c == '\\'; }

const char* const kBuildCaption = "Error trying to make other lexica references consistent with Multiword lexicon";

}  // namespace

// Takes one piece per round: "a !b (c)" gives a, then b as central, then c as optional. Empty text
// succeeds with no words; after a failure `words` still holds the pieces before the faulty one.
bool ParseMultiwordNotation(std::string_view text, int32_t index, std::vector<MultiwordNotationWord>& words,
                            std::string& error, std::string& warning) {
  words.clear();
  const std::string whole(text);
  bool centralSeen = false;
  size_t pos = 0;
  for (;;) {
    while (pos < text.size() && IsSeparator(text[pos])) ++pos;
    size_t end = pos;
    while (end < text.size() && !IsSeparator(text[end])) ++end;
    std::string_view piece = text.substr(pos, end - pos);
    pos = end;
    // Separators were skipped just above, so an empty piece can only mean the end of the text.
    if (piece.empty()) return true;

    MultiwordNotationWord w;
    // Only the first character selects the mark, so a word is central or optional, not both; in
    // "!(x)" the parentheses stay part of the word.
    if (piece.front() == '!') {
      if (centralSeen) {
        error = FormatMessageTextF("Multiple central words in multiword %d <<%s>>", index, whole.c_str());
        return false;
      }
      piece.remove_prefix(1);
      if (piece.empty())
        warning = FormatMessageTextF("No word immediately after '!' in multiword %d <<%s>>", index, whole.c_str());
      centralSeen = true;
      w.m_bCentral = true;
    } else if (piece.front() == '(') {
      piece.remove_prefix(1);
      // A blank ends a piece even inside parentheses, so "(a b)" is refused at "(a".
      if (piece.empty() || piece.back() != ')') {
        error = FormatMessageTextF("No closing ')' found in multiword %d <<%s>>", index, whole.c_str());
        return false;
      }
      piece = piece.substr(0, piece.find(')'));
      w.m_bOptional = true;
    }
    w.m_strWord.assign(piece);
    words.push_back(std::move(w));
  }
}

CMultiwordLexDat::CMultiwordLexDat() {
  auto list = std::make_unique<CClassNameList>();
  for (const char* name : kMultiwordKindNames) list->Add(name);
  SetOwnClassList(std::move(list));
}

void CMultiwordLexDat::FreeReferences() {
  m_references.clear();
  m_references.shrink_to_fit();
  m_bReferencesMade = false;
}

bool CMultiwordLexDat::BuildMultiwordReferences(CLexiconDat* morph, CLexiconDat* word) {
  std::string errorText;
  try {
    if (morph && !morph->m_bSorted) errorText = "MorphLex not sorted";
    if (morph) morph->ClearMultiwordBackLists();
    // The same lexicon may be passed for both roles; it is then cleared once.
    if (word && word != morph) word->ClearMultiwordBackLists();

    // Made afresh each time, so that indices follow the lexicons as they
    // are now.
    FreeReferences();
    // Sized before parsing, so after a failure the faulty multiword and those behind it have
    // references without words.
    m_references.resize(static_cast<size_t>(GetEntryCount()));
    m_bReferencesMade = true;

    std::vector<MultiwordNotationWord> words;
    for (int32_t i = 0; i < GetEntryCount(); ++i) {
      const std::string& text = GetEntry(i).m_strText;
      std::string failure;
      if (!ParseMultiwordNotation(text, i, words, failure, errorText)) {
        PrMessageBox(kBuildCaption, MB_OK | MB_ICONWARNING, "%s", failure.c_str());
        return false;
      }
      CMultiwordReference& ref = m_references[static_cast<size_t>(i)];
      ref.m_words.reserve(words.size());
      for (const MultiwordNotationWord& w : words) {
        CMultiwordWordRef r;
        r.m_nMorphLexIndex = morph ? morph->FindEntryIndexAnyOrder(w.m_strWord) : -1;
        r.m_nWordLexIndex = word ? word->FindEntryIndexAnyOrder(w.m_strWord) : -1;
        r.m_bOptional = w.m_bOptional ? 1 : 0;
        if (w.m_bCentral) {
          // Read before the word is appended, so the count is the word's own index: 1 for b in "a
          // !b (c)".
          ref.m_nCentralPosition = ref.GetWordCount();
          if (r.m_nMorphLexIndex >= 0) morph->GetEntry(r.m_nMorphLexIndex).m_multiwords.push_back(i);
          if (r.m_nWordLexIndex >= 0) word->GetEntry(r.m_nWordLexIndex).m_multiwords.push_back(i);
        }
        ref.m_words.push_back(r);
      }
    }
    return true;
  } catch (const std::exception&) {
    PrMessageBox(kBuildCaption, MB_OK | MB_ICONWARNING, "%s", errorText.c_str());
    return false;
  }
}
