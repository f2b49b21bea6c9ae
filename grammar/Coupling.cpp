// Grammar and lexicon agree on classes and quick features.
#include "engine/LexiconDat.h"
#include "grammar/AtnDoc.h"

bool CAtnDoc::CoupleWithLexicon(IGrammarLexicon& lexicon) {
  lexicon.LexiconData().m_bCoupled = 0;
  if (!CoupleTerms(lexicon)) return false;
  if (!CoupleQuickFeatures(lexicon)) return false;
  lexicon.LexiconData().m_bCoupled = 1;
  return true;
}

bool CAtnDoc::CoupleTerms(IGrammarLexicon&) { return true; }
bool CAtnDoc::CoupleQuickFeatures(IGrammarLexicon&) { return true; }
