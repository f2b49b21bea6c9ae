// Result codes of the drawing device and their texts.  The codes keep the
// numbering that stored texts and callers know: four generic results and
// the device facility's results (0x8876xxxx).
#pragma once

#include <cstdint>

// Generic results.
enum : uint32_t {
  kResultNotImplemented = 0x80004001u,
  kResultFail = 0x80004005u,
  kResultOutOfMemory = 0x8007000Eu,
  kResultInvalidArg = 0x80070057u,
};

// A result of the device facility from its number.
constexpr uint32_t DeviceResult(uint32_t number) { return 0x88760000u | number; }

// The text of a result code; "Unrecognized error value." for codes outside
// the table, "No error." for 0.
const char* D3DAppErrorText(uint32_t code);

// Number of rows of the table (for tests).
int ResultTextCount();
