// The language document's view: its window is never made, so a language
// opens only as part of a workspace.
#pragma once

#include "platform/docview/DocTemplate.h"

class CLanguageView {
 public:
  static constexpr const char* kRefusalText =
      "Don't try to open new or existing Language Documents: Only as part of Workspace! Add The Language to a "
      "Workspace.";
  // Flashes the refusal (3000 ms); false.
  static bool PreCreateWindow();
  // A frame factory for the language template that always refuses, so the
  // framework discards the document.
  static CDocTemplate::FrameFactory Factory();
};
