/*
 * Reads and writes a term as the number 256, then its name.
 */
#include "engine/Term.h"

SX_IMPLEMENT_SERIAL(CTerm, CObject, 256)

void CTerm::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << int32_t{256} << m_strName;
  } else {
    (void)ar.ReadInt32();
    ar >> m_strName;
  }
}
