// The syntactic grammar document (kind 1, ".sgm").
#pragma once

#include "grammar/AtnDoc.h"

class CSynGramDoc : public CAtnDoc {
  SX_DECLARE_SERIAL(CSynGramDoc)
 public:
  CSynGramDoc();
  // Clears the language's syntactic-grammar slot when it names this one.
  ~CSynGramDoc() override;
  // Own class record, then the grammar archive; a load makes this the
  // last loaded grammar of its kind.
  void Serialize(CArchive& ar) override;
};
