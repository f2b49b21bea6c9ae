// The corpus statistics of a language's test text.  It holds no data of its
// own: its view counts the sentences of its parent language's test text,
// and its archive is its class record.
#pragma once

#include <cstdint>

#include "grammar/HieraDocument.h"

class CCorpStatDoc : public CHieraDocument {
  SX_DECLARE_SERIAL(CCorpStatDoc)
 public:
  static constexpr uint32_t kSchema = 0x80000100u;

  CCorpStatDoc();
  ~CCorpStatDoc() override;

  // The class record, with "Loading a CCorpStatDoc..." and "Done" and the
  // older-format notice when loading.
  void Serialize(CArchive& ar) override;
};
