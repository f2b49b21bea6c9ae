// The morphological grammar document (kind 2, ".mgm").
#pragma once

#include "grammar/AtnDoc.h"

class CMorphGramDoc : public CAtnDoc {
  SX_DECLARE_SERIAL(CMorphGramDoc)
 public:
  CMorphGramDoc();
  // Clears the language's morphological-grammar slot when it names this
  // one.
  ~CMorphGramDoc() override;
  // Own class record, then the grammar archive; a load makes this the
  // last loaded grammar of its kind.
  void Serialize(CArchive& ar) override;
};
