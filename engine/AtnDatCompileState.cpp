// The grammar's compile state: link base, compiled files and parser state,
// set up, dropped and released together.
#include "engine/AtnDat.h"

void CAtnDat::InitLinkBase() {
  m_bLinkBase = 0;
  // ---- link base: init ----
  // ---- end link base: init ----
}

void CAtnDat::ResetLinkBase() {
  // ---- link base: reset ----
  m_pLinkBase.reset();
  // ---- end link base: reset ----
  m_bLinkBase = 0;
}

void CAtnDat::InitCompileState() {
  InitLinkBase();
  m_parseParams.SetDefaults();
  m_bCompiled = 0;
  m_transIdPhrases.clear();
  // ---- compiled grammar files: init ----
  // ---- end compiled grammar files: init ----
  // ---- parser: init ----
  // ---- end parser: init ----
}

void CAtnDat::FreeCompilation() {
  m_bCompiled = 0;
  // ---- compiled grammar files: release ----
  m_pLookupTable.reset();
  m_nChainsLeftOut = -1;
  m_bChainsLeftOutTold = 0;
  // ---- end compiled grammar files: release ----
  m_transIdPhrases.clear();
  // ---- parser: release ----
  m_loadedSets.clear();
  m_pParseState.reset();  // closes the kept chain file
  // ---- end parser: release ----
}

void CAtnDat::DestroyCompileState() {
  FreeCompilation();
  ResetLinkBase();
}
