/*
 * Creates the document windows for the templates and asks one process-wide question, shared by all
 * frames, before any of them closes.
 */
#include "shell/ui/ChildFrame.h"

#include <QMdiArea>
#include <algorithm>

#include "shell/ui/MainFrame.h"

namespace {
CChildFrame::CloseQuestion& Question() {
  static CChildFrame::CloseQuestion question;
  return question;
}
}  // namespace

CChildFrame::CChildFrame() {
  setObjectName(QStringLiteral("ChildFrame"));
  setWindowTitle(QString::fromLatin1(kInitialTitle));
}

void CChildFrame::PlaceIn(CMainFrame& main) {
  main.AddChildFrame(this);
  const QSize client = main.MdiClient()->viewport()->size();
  // A client of 800 by 600 gives 796 by 540; the minimums of 100 and 60 keep a very small client
  // from producing a negative size.
  setGeometry(0, 0, std::max(client.width() - 4, 100), std::max(client.height() - 60, 60));
}

void CChildFrame::SetCloseQuestion(CloseQuestion question) { Question() = std::move(question); }

bool CChildFrame::AllowClose() {
  if (!Question()) return true;
  return Question()(*this, GetActiveDocument());
}

CDocTemplate::FrameFactory CChildFrame::Factory() {
  return [](CDocument*, CFrameWnd*) -> std::unique_ptr<CFrameWnd> {
    // Looked up on each call, so the factory may be handed out before the main frame exists.
    CMainFrame* main = GetMainFrame();
    if (!main) return nullptr;
    auto frame = std::make_unique<CChildFrame>();
    frame->PlaceIn(*main);
    return frame;
  };
}
