// The application state that every subsystem reads and writes: one object,
// `theApp`, for the whole process.  Headless; the QApplication is a separate
// object owned by main().
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/AppLock.h"

class CWorkbenchApp {
 public:
  CWorkbenchApp();

  // Working directory taken at start-up and kept current.
  std::string m_szWorkDir;

  // Parse flag word: bit 8 traces the textual grammar reader, bit 0x400000
  // drops ways whose instructions fail.
  uint32_t m_nParseFlags = 0;

  bool m_bLoadOldVersion = false;
  bool m_bAllowParsingFlashRemarks = false;
  bool m_bImporting = false;

  // The application lock (rescue save, grammar sorting, shut-down).
  AppLock m_hMutex;
};

extern CWorkbenchApp theApp;
