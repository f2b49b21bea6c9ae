// The loading convention that every class writing a class record follows:
// status texts, the older-format fallback and the "Incompatible in submodule"
// report.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/core/Archive.h"

struct ClassRecordOptions {
  const char* errorCaption = "File format error";  // some classes say "Format error"
  bool errorBox = true;                            // show the box on a damaged body
  bool statusTexts = true;                         // "Loading a X..." and "Done"
};

// Serializes the class record of `cls` and returns the version: when storing,
// the class's schema without its top bit; when loading, the stored schema
// without its top bit, or on a wrong record the schema of any class record
// (0 when there is none), after flashing "Loading older X Format
// Version. Continuing...".  Load-map entries of a failed attempt are removed.
uint32_t SerializeClassRecord(CArchive& ar, const CRuntimeClass* cls);

// The whole convention: status text, class record, body(version), "Done";
// an archive error inside the body shows "Incompatible in submodule X" and is
// passed on.
void SerializeVersioned(CArchive& ar, const CRuntimeClass* cls, const std::function<void(uint32_t version)>& body,
                        const ClassRecordOptions& options = {});

// Shows "Incompatible in submodule <className>" under `caption` with the
// warning icon.
void ReportIncompatible(const char* className, const char* caption = "File format error");
