// Start-up and shut-down of the application object.  They live here, above
// the application state, because they reach the display settings, the
// templates of every document kind and the windows.
#include <filesystem>
#include <memory>
#include <system_error>

#include "grammar/MorphGramDoc.h"
#include "grammar/ParseForestDoc.h"
#include "grammar/ParseTreeDoc.h"
#include "grammar/ProcDoc.h"
#include "grammar/SynGramDoc.h"
#include "grammar/TextGrammarTemplate.h"
#include "lexicon/LexiconDoc.h"
#include "platform/docview/DocManager.h"
#include "platform/docview/DocTemplate.h"
#include "platform/docview/ProfileStore.h"
#include "shell/AppModes.h"
#include "shell/CorpStatDoc.h"
#include "shell/DocTemplates.h"
#include "shell/LanguageDoc.h"
#include "shell/LingWorkSpaceDoc.h"
#include "shell/ToParseDocument.h"
#include "shell/WorkspaceCommands.h"
#include "shell/app/WorkbenchApp.h"
#include "util/Messages.h"

namespace {

std::filesystem::path SettingsFile(const std::string& workDir) {
  return std::filesystem::path(workDir) / kAppModesFileName;
}

}  // namespace

void CWorkbenchApp::RegisterDocTemplates() {
  // One line per document kind, in this order (File New and the File Open
  // filters follow it); a kind's line joins when its documents exist, e.g.
  //   m_pSynGramTemplate = add(kSynGramDocStrings, SX_RUNTIME_CLASS(CSynGramDoc));
  // Frames and views come later from CStartupWindows::AttachFrames.
  [[maybe_unused]] auto add = [this](const DocTemplateStrings& s, const CRuntimeClass* documentClass) {
    return m_pDocManager->AddDocTemplate(std::make_unique<CMultiDocTemplate>(s.id, s.strings, documentClass));
  };
  m_pWorkspaceTemplate = add(kWorkspaceDocStrings, SX_RUNTIME_CLASS(CLingWorkSpaceDoc));
  m_pSynLexTemplate = add(kSynLexDocStrings, SX_RUNTIME_CLASS(CSynLexDoc));
  m_pMorphLexTemplate = add(kMorphLexDocStrings, SX_RUNTIME_CLASS(CMorphLexDoc));
  m_pMultiwordLexTemplate = add(kMultiwordLexDocStrings, SX_RUNTIME_CLASS(CMultiwordLexDoc));
  m_pToParseTemplate = add(kToParseDocStrings, SX_RUNTIME_CLASS(CToParseDocument));
  m_pCorpStatTemplate = add(kCorpStatDocStrings, SX_RUNTIME_CLASS(CCorpStatDoc));
  m_pParseForestTemplate = add(kParseForestDocStrings, SX_RUNTIME_CLASS(CParseForestDoc));
  m_pParseTreeTemplate = add(kParseTreeDocStrings, SX_RUNTIME_CLASS(CParseTreeDoc));
  m_pMorphGramTemplate = add(kMorphGramDocStrings, SX_RUNTIME_CLASS(CMorphGramDoc));
  m_pSynGramTemplate = add(kSynGramDocStrings, SX_RUNTIME_CLASS(CSynGramDoc));
  m_pTextGramTemplate = m_pDocManager->AddDocTemplate(std::make_unique<CTextGrammarDocTemplate>(
      kTextGramDocStrings.id, kTextGramDocStrings.strings, m_pSynGramTemplate));
  m_pProcTemplate = add(kProcDocStrings, SX_RUNTIME_CLASS(CProcDoc));
  m_pLanguageTemplate = add(kLanguageDocStrings, SX_RUNTIME_CLASS(CLanguageDoc));
  // "Extract Rough Lexicon from ASCII text" makes a word lexicon.
  AddCommand(ID_ANALYSE_EXTRACT_ROUGH_LEXICON, [this] { OnExtractRoughLexicon(); });
}

bool CWorkbenchApp::InitInstance(CProfileStore& profile, CStartupWindows& windows) {
  m_pProfile = &profile;
  m_pDocManager = std::make_unique<CDocManager>();
  m_bRunning = true;
  // The recent files are read and written under the one profile name.
  m_pDocManager->LoadRecentFileList(profile);

  // The working directory: recorded and made current again.
  std::error_code ec;
  std::filesystem::path cwd = std::filesystem::current_path(ec);
  if (ec) cwd = ".";
  m_szWorkDir = cwd.string();
  std::filesystem::current_path(cwd, ec);

  RegisterDocTemplates();
  windows.AttachFrames(*m_pDocManager);

  m_pMainWnd = windows.CreateMainFrame();
  if (!m_pMainWnd) {
    m_pDocManager.reset();
    m_pProfile = nullptr;
    m_bRunning = false;
    return false;
  }
  // The command line is not acted on.
  windows.ShowMainFrame();
  // The arrangement grid from the main window's size.
  ArrangeWindows(nullptr, nullptr);
  windows.ShowLogo();

  // A damaged settings file is reported and the defaults stay.
  LoadAppModesFile(SettingsFile(m_szWorkDir), m_appModes);
  m_pfnSaveDisplaySettings = [this] { SaveAppModesFile(SettingsFile(m_szWorkDir), m_appModes); };

  const std::string lastWorkspace = ReadProfileOptions(profile);
  // Changes that could not be rescued when the last run ended are told;
  // rescue copies newer than their languages' files (a run that did not
  // end normally) are offered before any rescue timer can write over them.
  TellNotRescued();
  OfferRescueCopies();
  // The last workspace (and its last language) as the options say.
  OpenLastWorkspace(lastWorkspace);

  ShowStartupNotice();
  return true;
}

void CWorkbenchApp::ExitInstance() {
  if (!m_bRunning) return;
  m_bRunning = false;
  {
    // A rescue save in progress finishes first.
    AppLockGuard lock(m_hMutex);
    if (m_pProfile) {
      WriteProfileOptions(*m_pProfile);
      m_pDocManager->SaveRecentFileList(*m_pProfile);
    }
    SaveAppModesFile(SettingsFile(m_szWorkDir), m_appModes);
    m_pfnSaveDisplaySettings = nullptr;
    m_pDocManager.reset();
    for (ViewList* list : AllViewLists()) list->Clear();
    for (CDocTemplate** t : {&m_pWorkspaceTemplate, &m_pLanguageTemplate, &m_pMorphGramTemplate, &m_pSynGramTemplate,
                             &m_pTextGramTemplate, &m_pProcTemplate, &m_pSynLexTemplate, &m_pMorphLexTemplate,
                             &m_pMultiwordLexTemplate, &m_pToParseTemplate, &m_pCorpStatTemplate,
                             &m_pParseTreeTemplate, &m_pParseForestTemplate})
      *t = nullptr;
  }
  m_pMainWnd = nullptr;
  m_pProfile = nullptr;
}
