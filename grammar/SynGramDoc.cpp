/*
 * Sets up a grammar document as the non-textual syntactic kind and unhooks it from its owners on
 * destruction.
 */
#include "grammar/SynGramDoc.h"

#include "shell/app/WorkbenchApp.h"

SX_IMPLEMENT_SERIAL(CSynGramDoc, CHieraDocument, 0x80000100)

CSynGramDoc::CSynGramDoc() {
  m_bTextual = 0;
  m_nKind = kKindSyntactic;
}

CSynGramDoc::~CSynGramDoc() {
  if (theApp.LastLoadedSynGramDoc == this) theApp.LastLoadedSynGramDoc = nullptr;
  DetachFromOwners(kKindSyntactic);
}
