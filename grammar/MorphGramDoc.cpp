/*
 * Ties a morphological grammar document's lifetime to the application's last-loaded slot and its
 * owners, so neither refers to it afterwards.
 */
#include "grammar/MorphGramDoc.h"

#include "shell/app/WorkbenchApp.h"

SX_IMPLEMENT_SERIAL(CMorphGramDoc, CHieraDocument, 0x80000100)

CMorphGramDoc::CMorphGramDoc() {
  m_bTextual = 0;
  m_nKind = kKindMorphological;
}

CMorphGramDoc::~CMorphGramDoc() {
  if (theApp.LastLoadedMorphGramDoc == this) theApp.LastLoadedMorphGramDoc = nullptr;
  DetachFromOwners(kKindMorphological);
}
