/*
 * Reads and writes the class record that comes before a class's data, then runs the class's own
 * body with the version found. SerializeVersioned wraps SerializeClassRecord with the status texts
 * and the error box. Loading falls back step by step: the expected class, then any class record,
 * then version 0 with the archive put back where it was.
 */
#include "platform/core/ArchiveConvention.h"

#include <string>

#include "platform/core/UiBackend.h"

uint32_t SerializeClassRecord(CArchive& ar, const CRuntimeClass* cls) {
  if (ar.IsStoring()) {
    ar.SetObjectSchema(cls->m_wSchema);
    ar.WriteClass(cls);
    // Only the low 31 bits count as the version: a schema of 0x80000003 gives 3.
    return cls->m_wSchema & 0x7FFFFFFFu;
  }
  ar.Flush();
  // Taken before the first attempt, because a failed ReadClass may already have consumed bytes and
  // added load-map entries; both values are needed to undo it.
  const size_t pos = ar.GetPosition();
  const size_t mapSize = ar.LoadMapSize();
  ar.SetObjectSchema(cls->m_wSchema);
  try {
    uint32_t schema = 0;
    ar.ReadClass(cls, &schema);
    return schema & 0x7FFFFFFFu;
  } catch (const CArchiveException&) {
  }
  uint32_t version = 0;
  ar.Seek(pos);
  ar.TruncateLoadMap(mapSize);
  try {
    uint32_t schema = 0;
    ar.ReadClass(nullptr, &schema);
    version = schema & 0x7FFFFFFFu;
  } catch (const CArchiveException&) {
    // With no readable record at all, the body starts at the very bytes where the record was
    // expected.
    ar.Seek(pos);
    ar.TruncateLoadMap(mapSize);
    version = 0;
  }
  Ui().Flash(1000, std::string("Loading older ") + cls->m_lpszClassName + " Format Version. Continuing...");
  return version;
}

void ReportIncompatible(const char* className, const char* caption) {
  Ui().MessageBox(caption, MB_OK | MB_ICONWARNING, std::string("Incompatible in submodule ") + className);
}

void SerializeVersioned(CArchive& ar, const CRuntimeClass* cls, const std::function<void(uint32_t)>& body,
                        const ClassRecordOptions& options) {
  const CArchive::NestingGuard nesting(ar);
  const bool status = ar.IsLoading() && options.statusTexts;
  if (status) Ui().StatusText(std::string("Loading a ") + cls->m_lpszClassName + "...");
  // A load that fails takes its "Loading" text back out of the status pane.
  struct StatusReset {
    bool armed;
    ~StatusReset() {
      if (armed) Ui().StatusText("");
    }
  } reset{status};
  // Stands outside the try below, so an exception thrown here brings no box, though reset still
  // clears the status text.
  const uint32_t version = SerializeClassRecord(ar, cls);
  try {
    body(version);
  } catch (const CArchiveException&) {
    if (options.errorBox) ReportIncompatible(cls->m_lpszClassName, options.errorCaption);
    throw;
  }
  // Must come before the return, or the destructor would wipe the "Done" set below.
  reset.armed = false;
  if (status) Ui().StatusText("Done");
}
