/*
 * Finds the interfaces by run-time cross-casts; a null document or parent gives null.
 */
#include "grammar/GrammarPeers.h"

#include "grammar/HieraDocument.h"

IGrammarLanguage* LanguageOf(const CHieraDocument* doc) {
  return doc ? dynamic_cast<IGrammarLanguage*>(doc->m_pParentDoc) : nullptr;
}

IGrammarLexicon* AsGrammarLexicon(CHieraDocument* doc) { return dynamic_cast<IGrammarLexicon*>(doc); }
