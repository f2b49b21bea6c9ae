/*
 * Turns away attempts to open a language by itself: the factory flashes a message and yields a
 * null frame.
 */
#include "shell/ui/LanguageView.h"

#include "platform/docview/FrameWnd.h"
#include "util/Messages.h"

bool CLanguageView::PreCreateWindow() {
  FlashMessage(3000, "%s", kRefusalText);
  return false;
}

CDocTemplate::FrameFactory CLanguageView::Factory() {
  return [](CDocument*, CFrameWnd*) -> std::unique_ptr<CFrameWnd> {
    PreCreateWindow();
    return nullptr;
  };
}
