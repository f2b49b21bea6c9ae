// The textual grammar (".ogm") reader's shared names.  The reader itself is
// made of CAtnDoc members (ReadTextGrammar and the section readers, see
// AtnDoc.h); the line and token readers are in TextGrammarLines.h.
//
// Reading is bounded for any input: at most 100 entries per list section,
// 16 variables per phrase, 128 constants, 32 transitions per station,
// 31000 transitions, stations 0 to 31000 per phrase, 512 characters per
// line; a station number outside its phrase's header is refused.
#pragma once

#include <cstdint>
#include <string>

inline constexpr const char* kTextGrammarPrefix = "Error on ATN-file Line ";
inline constexpr int32_t kTextGrammarListLimit = 100;
inline constexpr int32_t kTextGrammarVariableLimit = 16;
inline constexpr int32_t kTextGrammarConstantLimit = 128;
inline constexpr int32_t kTextGrammarMemberLimit = 100;
inline constexpr int32_t kTextGrammarStationTransitions = 32;

// True when `path` ends in ".ogm" (ASCII case ignored).
bool IsTextGrammarPath(const std::string& path);
