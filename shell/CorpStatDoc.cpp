/*
 * Stores only the versioned class record: the empty callback adds nothing, so no statistics reach
 * the archive.
 */
#include "shell/CorpStatDoc.h"

#include "platform/core/ArchiveConvention.h"

SX_IMPLEMENT_SERIAL(CCorpStatDoc, CHieraDocument, CCorpStatDoc::kSchema)

CCorpStatDoc::CCorpStatDoc() = default;

CCorpStatDoc::~CCorpStatDoc() = default;

void CCorpStatDoc::Serialize(CArchive& ar) {
  SerializeVersioned(ar, SX_RUNTIME_CLASS(CCorpStatDoc), [](uint32_t) {});
}
