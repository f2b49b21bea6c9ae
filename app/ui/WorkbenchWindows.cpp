/*
 * Installs the factories, dialogs and callbacks that tie document templates, views and the
 * application object to one main frame, and takes the frame's own hooks out again. CreateMainFrame
 * must run before ShowMainFrame, which uses the frame without a null test. Many hooks are lambdas
 * kept in objects that outlive the frame (theApp, the backend, the static CAtnView::s_grammarBar)
 * and hold a plain pointer to it. DestroyMainFrame therefore clears them before it deletes the
 * frame, and a hook added in one needs its counterpart in the other.
 */
#include "app/ui/WorkbenchWindows.h"

#include "lexviews/ui/LexImportDlgRunner.h"
#include "lexviews/ui/LexiconView.h"
#include "lexviews/ui/LexiconViewCommands.h"
#include "netviews/ui/AtnView.h"
#include "netviews/ui/NetViewFactories.h"
#include "netviews/ui/ProcView.h"
#include "render3d/ui/AnimatedLogo.h"

#include <QInputDialog>
#include <QScreen>
#include <QTimer>

#include "platform/docview/DocManager.h"
#include "platform/docview/DocTemplate.h"
#include "platform/qt/QtFileDialog.h"
#include "shell/DocTemplates.h"
#include "shell/ui/AboutDlg.h"
#include "shell/ui/ChildFrame.h"
#include "shell/ui/MainFrame.h"
#include "shell/ui/CustomizeDlg.h"
#include "shell/ui/MdiArrangement.h"
#include "shell/ui/OptionsDlg.h"
#include "shell/ui/LanguageView.h"
#include "shell/ui/LingWorkSpaceView.h"
#include "shell/ui/ToParseView.h"
#include "util/ui/QtUiBackend.h"
#include "platform/qt/QtText.h"

CWorkbenchWindows::CWorkbenchWindows(QtUiBackend* backend) : m_pBackend(backend) {}

// Covers the runs that never reach an explicit DestroyMainFrame, such as RunWorkbench returning
// early when InitInstance fails.
CWorkbenchWindows::~CWorkbenchWindows() { DestroyMainFrame(); }

void CWorkbenchWindows::AttachFrames(CDocManager& manager) {
  for (CDocTemplate* t : manager.GetTemplates()) t->SetFrameFactory(CChildFrame::Factory());
  // Must follow the loop, which gives every template the common child frame; here the language
  // template gets its own instead.
  if (theApp.m_pLanguageTemplate) theApp.m_pLanguageTemplate->SetFrameFactory(CLanguageView::Factory(), true);
  if (theApp.m_pWorkspaceTemplate) theApp.m_pWorkspaceTemplate->SetViewFactory(CLingWorkSpaceView::Factory());
  CChildFrame::SetCloseQuestion(&CLingWorkSpaceView::CloseQuestion);
  manager.SetViewFactory(kSynLexDocStrings.id, WithLexiconEditCommands(CSynLexView::Factory()));
  manager.SetViewFactory(kMorphLexDocStrings.id, WithLexiconEditCommands(CMorphLexView::Factory()));
  manager.SetViewFactory(kMultiwordLexDocStrings.id, WithLexiconEditCommands(CMultiwordLexView::Factory()));
  AttachNetViews(manager);
  manager.SetViewFactory(kProcDocStrings.id, &CProcView::Create);
  for (unsigned id : {kSynGramDocStrings.id, kMorphGramDocStrings.id, kTextGramDocStrings.id})
    manager.SetViewFactory(id, &CAtnView::Create);
  AttachToParseViews();
  // File New with several kinds: the list of their File New names.
  manager.SetNewTemplateChooser([](const std::vector<CDocTemplate*>& templates) -> CDocTemplate* {
    QStringList names;
    for (CDocTemplate* t : templates) names << TextFromBytes(t->GetDocString(CDocTemplate::fileNewName));
    bool ok = false;
    const QString chosen =
        QInputDialog::getItem(MessageOwnerWindow(), QStringLiteral("New"), QStringLiteral("New"), names, 0, false, &ok);
    if (!ok) return nullptr;
    // The dialog returns the chosen text, not its position. The names stand in the order of the
    // templates, so the position found is also the template's index; of two equal names the first
    // counts.
    const auto index = names.indexOf(chosen);
    return index >= 0 ? templates[static_cast<size_t>(index)] : nullptr;
  });
  InstallQtFileDialog();
}

CFrameWnd* CWorkbenchWindows::CreateMainFrame() {
  m_pMainFrame = std::make_unique<CMainFrame>();
  CMainFrame* main = m_pMainFrame.get();
  main->setWindowIcon(WorkbenchIcon());
  main->Router().SetApplication(&theApp);
  SetMessageOwnerWindow(main);
  // The lexicon documents' import and origins dialogs open over the main window.
  InstallLexiconDialogRunners(main);
  m_pArrangement = std::make_unique<CMdiArrangementWindows>(main, main->MdiClient());
  theApp.m_pArrangementWindows = m_pArrangement.get();
  // Null when RunWorkbench was given another backend; the frame then gets no status or progress
  // calls from here.
  if (m_pBackend) {
    m_pBackend->onStatusText = [main](const std::string& text) { main->SetStatusBarText(text); };
    m_pBackend->onProgress = [main](int barId, int value) { main->SetProgress(barId, value); };
  }
  theApp.m_pfnAboutDialog = [main] {
    CAboutDlg dlg(main);
    dlg.exec();
  };
  theApp.m_pfnOptionsDialog = [main](COptionValues& values) { return RunOptionsDialog(main, values); };
  theApp.m_pfnCustomizeDialog = [main](CAppModes& modes) { return RunCustomizeDialog(main, modes); };
  // The grammar views' label and phrase boxes; a chosen phrase opens.
  CAtnView::s_grammarBar.setLabel = [main](const std::string& text) { main->SetGrammarLabel(text); };
  CAtnView::s_grammarBar.setPhrases = [main](int kind, const std::vector<std::pair<std::string, int>>& phrases) {
    // Views number the grammars 0 for syntactic and anything else for morphological; the phrase
    // callback below maps the frame's kind back to 0 or 1.
    main->SetGrammarPhrases(kind == 0 ? CMainFrame::synGrammar : CMainFrame::morphGrammar, phrases);
  };
  main->m_pfnPhraseChosen = [](CMainFrame::GrammarKind kind, int phrase) {
    CAtnView::OnPhraseChosen(kind == CMainFrame::synGrammar ? 0 : 1, phrase);
  };
  return main;
}

void CWorkbenchWindows::ShowLogo() {
  if (m_pMainFrame) ShowAnimatedLogo(m_pMainFrame.get(), m_pMainFrame->windowTitle());
}

void CWorkbenchWindows::ShowMainFrame() {
  m_pMainFrame->showMaximized();
  // Without a window manager nobody honours the maximised state: take the
  // screen's available area then.
  if (QScreen* screen = m_pMainFrame->screen()) {
    const QRect area = screen->availableGeometry();
    if (m_pMainFrame->frameGeometry().width() < area.width() || m_pMainFrame->frameGeometry().height() < area.height())
      QTimer::singleShot(0, m_pMainFrame.get(), [main = m_pMainFrame.get(), area] {
        // Measured again once the event loop runs, since a window manager may have acted by then:
        // on an area 1920 wide, a frame of 1920 is left alone and one of 1200 takes the whole
        // area. With the frame as context object, Qt drops the call if the frame is deleted first.
        if (main->frameGeometry().width() < area.width()) main->setGeometry(area);
      });
  }
  m_pMainFrame->repaint();
}

void CWorkbenchWindows::DestroyMainFrame() {
  // Makes a second call harmless, as when the destructor follows an explicit call.
  if (!m_pMainFrame) return;
  if (m_pBackend) {
    m_pBackend->onStatusText = nullptr;
    m_pBackend->onProgress = nullptr;
  }
  InstallLexiconDialogRunners(nullptr);
  // An owner set by someone else in the meantime stays.
  if (MessageOwnerWindow() == m_pMainFrame.get()) SetMessageOwnerWindow(nullptr);
  theApp.m_pfnAboutDialog = nullptr;
  theApp.m_pfnOptionsDialog = nullptr;
  theApp.m_pfnCustomizeDialog = nullptr;
  CAtnView::s_grammarBar = {};
  if (theApp.m_pArrangementWindows == m_pArrangement.get()) theApp.m_pArrangementWindows = nullptr;
  // Built on the frame and its MDI client, so it goes before them, and after theApp has let go of
  // its pointer.
  m_pArrangement.reset();
  m_pMainFrame->Router().SetApplication(nullptr);
  m_pMainFrame.reset();
}
