// (interface published)
// The first part of every language-model data object (grammar, lexicon,
// parse result, language): a loaded flag and the owning language.
#pragma once

#include <cstdint>

class CLanguageDat;

class CDatBase {
 public:
  CDatBase() = default;
  CDatBase(const CDatBase&) = default;
  CDatBase& operator=(const CDatBase&) = default;
  // Clears the loaded flag.
  virtual ~CDatBase() { m_bLoaded = 0; }

  void ClearLoaded() { m_bLoaded = 0; }
  // Loaded flag and owner.
  void Copy(const CDatBase& other) {
    m_bLoaded = other.m_bLoaded;
    m_pOwner = other.m_pOwner;
  }
  bool IsLoaded() const { return m_bLoaded != 0; }

  // Set by the owning document when the content is valid.
  int32_t m_bLoaded = 0;
  // The owning language; not owned, null when the part stands alone.
  CLanguageDat* m_pOwner = nullptr;
};
