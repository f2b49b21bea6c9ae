// Gives every phrase of a grammar document its procedure document, built
// from the phrase's station tables.
#pragma once

#include <cstddef>
#include <cstdint>

#include "grammar/AtnDoc.h"
#include "grammar/ProcDoc.h"

namespace sxtest {

// False when a procedure document could not be made or built.
inline bool AttachProcedures(CAtnDoc& doc) {
  doc.ResizePhraseTables();
  for (int32_t p = 0; p < doc.GetProcCount(); ++p) {
    CProcDoc* proc = doc.CreateProcDoc();
    if (!proc) return false;
    doc.m_ppProcDocs[static_cast<size_t>(p)] = proc;
    proc->m_procDat.m_strName = doc.GetProcName(p);
    if (!proc->BuildFromPhrase(doc, p)) return false;
  }
  return true;
}

}  // namespace sxtest
