// (interface published)
// A named word class of a grammar.
#pragma once

#include <string>

#include "platform/core/Archive.h"
#include "platform/core/RuntimeClass.h"

class CTerm : public CObject {
  SX_DECLARE_SERIAL(CTerm)
 public:
  CTerm() = default;
  explicit CTerm(std::string name) : m_strName(std::move(name)) {}
  ~CTerm() override = default;

  void Copy(const CTerm& other) { m_strName = other.m_strName; }
  // TermRecord: int32 256 (read and ignored), the name.
  void Serialize(CArchive& ar) override;

  std::string m_strName = "Invalid";
};
