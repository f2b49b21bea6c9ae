// A small word lexicon for the lexicon-view tests: classes "O", "Begin",
// "End", then Noun, Verb, Adj, Adv; entries with 1 to 3 class possibilities.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "lexicon/LexiconDoc.h"

inline void AddTestEntry(CLexiconDoc& doc, const std::string& text, std::vector<int32_t> classes, int32_t freq = 0) {
  CLexEntry e(text);
  for (int32_t c : classes) e.AddAlternative(c);
  e.m_nAbsFreq = freq;
  doc.CLexiconDat::AddEntry(std::move(e));
}

inline void SetTestClasses(CLexiconDoc& doc) {
  auto classes = std::make_unique<CClassNameList>();
  classes->ResetToReserved();
  for (const char* n : {"Noun", "Verb", "Adj", "Adv"}) classes->Add(n);
  doc.SetOwnClassList(std::move(classes));
}
