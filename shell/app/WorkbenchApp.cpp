/*
 * Implements the process-wide application object: menu commands, option values and the lists of
 * open views, plus the beep signal. Option flags travel as one integer between the profile and the
 * bool members, and as a COptionValues copy between the members and the Options dialog; both paths
 * go through one table of member pointers. The startup notice is judged from the members, so the
 * profile has to be read first for it to reflect stored settings.
 */
#include "shell/app/WorkbenchApp.h"

#include <algorithm>

#include "platform/docview/CommandIds.h"
#include "platform/docview/DocManager.h"
#include "platform/docview/ProfileStore.h"
#include "platform/docview/View.h"
#include "util/Messages.h"

CWorkbenchApp theApp;

// --- ViewList ---

void ViewList::Add(CView* view) {
  if (!view) return;
  m_pViews.push_back(view);
  // The count before the increment is the new entry's position: the third view gets 2. A view that
  // is no CListedView is listed too, but is told no index.
  if (auto* listed = dynamic_cast<CListedView*>(view)) listed->m_nViewListIndex = m_nCount;
  ++m_nCount;
}

void ViewList::Insert(CView* view, int index) {
  if (!view) return;
  // A negative index appends as well, and appending leaves m_nCurrent alone.
  if (index < 0 || index >= m_nCount) {
    Add(view);
    return;
  }
  m_pViews.insert(m_pViews.begin() + index, view);
  ++m_nCount;
  // Keeps m_nCurrent on the same view: with 2 current, an insert at 1 makes it 3. The value -1
  // stays, since index is at least 0 here.
  if (m_nCurrent >= index) ++m_nCurrent;
  for (int j = index; j < m_nCount; ++j)
    if (auto* listed = dynamic_cast<CListedView*>(m_pViews[static_cast<size_t>(j)])) listed->m_nViewListIndex = j;
}

bool ViewList::Remove(CView* view) {
  // If a view was added twice, only its last entry goes.
  for (int i = m_nCount - 1; i >= 0; --i) {
    if (m_pViews[static_cast<size_t>(i)] != view) continue;
    // Removing the current view leaves none current rather than picking a neighbour. With 3
    // current, removing entry 1 makes it 2.
    if (m_nCurrent == i) m_nCurrent = -1;
    else if (m_nCurrent > i) --m_nCurrent;
    m_pViews.erase(m_pViews.begin() + i);
    --m_nCount;
    for (int j = i; j < m_nCount; ++j)
      if (auto* listed = dynamic_cast<CListedView*>(m_pViews[static_cast<size_t>(j)])) listed->m_nViewListIndex = j;
    // Swapping with a temporary also frees the capacity, which clear() would keep.
    if (m_nCount == 0) std::vector<CView*>().swap(m_pViews);
    return true;
  }
  return false;
}

// Touches only the list: the views keep their stored m_nViewListIndex.
void ViewList::Clear() {
  std::vector<CView*>().swap(m_pViews);
  m_nCount = 0;
  m_nCurrent = -1;
}

// --- The application ---

CWorkbenchApp::CWorkbenchApp() { RegisterCommands(); }

// release() gives up the pointer without deleting, so the member's own destructor, which runs
// after this body, finds nothing to end.
CWorkbenchApp::~CWorkbenchApp() {
  // Without ExitInstance (a confirmed abort) the windows of the documents
  // may be gone already: leave the documents to the end of the process.
  if (m_bRunning) (void)m_pDocManager.release();
}

// The fallback is one static object shared by all calls made without a profile; what is written
// there stays in memory.
CProfileStore& CWorkbenchApp::GetProfile() {
  static CMemoryProfile none;
  return m_pProfile ? *m_pProfile : none;
}

// The update handlers test their dialog each time they run, so a dialog assigned after
// construction still enables its command.
void CWorkbenchApp::RegisterCommands() {
  AddCommand(ID_APP_ABOUT, [this] { OnAppAbout(); });
  AddUpdate(ID_APP_ABOUT, [this](CCmdUI& ui) { ui.Enable(static_cast<bool>(m_pfnAboutDialog)); });
  AddCommand(ID_TOOLS_OPTIONS, [this] { OnOptions(); });
  AddUpdate(ID_TOOLS_OPTIONS, [this](CCmdUI& ui) { ui.Enable(static_cast<bool>(m_pfnOptionsDialog)); });
  AddCommand(ID_TOOLS_CUSTOMIZE, [this] { OnCustomize(); });
  AddUpdate(ID_TOOLS_CUSTOMIZE, [this](CCmdUI& ui) { ui.Enable(static_cast<bool>(m_pfnCustomizeDialog)); });
  // "Test" does nothing and stays greyed.
  AddCommand(ID_TOOLS_TEST, [] {});
  AddUpdate(ID_TOOLS_TEST, [](CCmdUI& ui) { ui.Enable(false); });
  for (unsigned id : kDisabledCommandIds) AddCommand(id, [this] { OnDisabledCommand(); });
  AddCommand(ID_WINDOW_NORMAL_ARRANGEMENT, [this] { OnNormalArrangement(); });
  AddCommand(ID_EDIT_UNDO, [this] { m_undo.Undo(); });
  AddUpdate(ID_EDIT_UNDO, [this](CCmdUI& ui) { ui.Enable(m_undo.CanUndo()); });
  AddCommand(ID_EDIT_REDO, [this] { m_undo.Redo(); });
  AddUpdate(ID_EDIT_REDO, [this](CCmdUI& ui) { ui.Enable(m_undo.CanRedo()); });
}

namespace {
// The member of each option bit.
constexpr bool CWorkbenchApp::*kOptionMembers[COptionValues::kOptionCount] = {
    &CWorkbenchApp::m_bAutoOpenLastWorkspace,     // 0
    &CWorkbenchApp::m_bAutoOpenLastLanguage,      // 1
    &CWorkbenchApp::m_bAutoSentenceAnalysis,      // 2
    &CWorkbenchApp::m_bAutoWordAnalysis,          // 3
    &CWorkbenchApp::m_bAutoShowSentenceParse,     // 4
    &CWorkbenchApp::m_bAutoShowWordParse,         // 5
    &CWorkbenchApp::m_bAllowParsingFlashRemarks,  // 6
    &CWorkbenchApp::m_bAutoSaveLanguage,          // 7
    &CWorkbenchApp::m_bTimeBasedSaving,           // 8
    &CWorkbenchApp::m_bAddUnknownMorphemes,       // 9
    &CWorkbenchApp::m_bAddUnknownWords,           // 10
};
}  // namespace

// Out-of-range bits give the nearest option instead of failing: -1 yields bit 0 and 12 yields bit
// 10.
bool& CWorkbenchApp::OptionMember(int bit) {
  return this->*kOptionMembers[std::clamp(bit, 0, COptionValues::kOptionCount - 1)];
}

// Bits 11 and up come out as 0, so higher bits in a stored value do not survive reading and
// writing back.
int CWorkbenchApp::PackOptionFlags() const {
  int flags = 0;
  for (int bit = 0; bit < COptionValues::kOptionCount; ++bit)
    if (this->*kOptionMembers[bit]) flags |= 1 << bit;
  return flags;
}

void CWorkbenchApp::UnpackOptionFlags(int flags) {
  // The default 407 is 256+128+16+4+2+1, which sets bits 0, 1, 2, 4, 7 and 8. For bit 3, 407 >> 3
  // is 50, even, so m_bAutoWordAnalysis becomes false.
  for (int bit = 0; bit < COptionValues::kOptionCount; ++bit) this->*kOptionMembers[bit] = (flags >> bit) & 1;
}

COptionValues CWorkbenchApp::GetOptionValues() const {
  COptionValues v;
  for (int bit = 0; bit < COptionValues::kOptionCount; ++bit)
    v.m_bOptions[static_cast<size_t>(bit)] = this->*kOptionMembers[bit];
  v.m_nSaveEveryNChanges = m_nSaveEveryNChanges;
  v.m_nSaveEveryNMinutes = m_nSaveEveryNMinutes;
  return v;
}

// Takes both numbers as given, without the range checks of ReadProfileOptions, so callers must
// pass values within those ranges.
void CWorkbenchApp::SetOptionValues(const COptionValues& v) {
  for (int bit = 0; bit < COptionValues::kOptionCount; ++bit)
    this->*kOptionMembers[bit] = v.m_bOptions[static_cast<size_t>(bit)];
  m_nSaveEveryNChanges = v.m_nSaveEveryNChanges;
  m_nSaveEveryNMinutes = v.m_nSaveEveryNMinutes;
}

std::string CWorkbenchApp::ReadProfileOptions(const CProfileStore& profile) {
  UnpackOptionFlags(profile.GetInt(kProfileSection, "OptionFlags", kDefaultOptionFlags));
  // The rescue timer runs every so many minutes: a hand-edited 0 would make
  // it fire without pause.
  const int minutes = profile.GetInt(kProfileSection, "SaveEveryNMinutes", kDefaultSaveEveryNMinutes);
  // An outside value becomes the default, not the nearest bound: 61 reads as 5.
  m_nSaveEveryNMinutes = minutes >= 1 && minutes <= 60 ? minutes : kDefaultSaveEveryNMinutes;
  const int changes = profile.GetInt(kProfileSection, "SaveEveryNChanges", kDefaultSaveEveryNChanges);
  m_nSaveEveryNChanges = changes >= 1 && changes <= 1000 ? changes : kDefaultSaveEveryNChanges;
  return profile.GetString(kProfileSection, "LastOpenedWorkspace", "");
}

// Does not sync the store, which is left to the caller, and does not write "LastOpenedWorkspace".
void CWorkbenchApp::WriteProfileOptions(CProfileStore& profile) const {
  profile.WriteInt(kProfileSection, "OptionFlags", PackOptionFlags());
  profile.WriteInt(kProfileSection, "SaveEveryNMinutes", m_nSaveEveryNMinutes);
  profile.WriteInt(kProfileSection, "SaveEveryNChanges", m_nSaveEveryNChanges);
}

// The first match wins, and only the number of the active saving mode counts. The limits are
// exclusive: 10 minutes gives no notice, 11 gives the box.
StartupNotice CWorkbenchApp::GetStartupNotice() const {
  if (!m_bAutoSaveLanguage) return {StartupNotice::flash, "AutoSave OFF !!!"};
  if (m_bTimeBasedSaving && m_nSaveEveryNMinutes > 10)
    return {StartupNotice::box, FormatMessageTextF("AutoSave is only done every %d minutes after the first change!!!",
                                                   m_nSaveEveryNMinutes)};
  if (!m_bTimeBasedSaving && m_nSaveEveryNChanges > 100)
    return {StartupNotice::box,
            FormatMessageTextF("AutoSave is only done every other %d changes (not time-based)!!!", m_nSaveEveryNChanges)};
  return {};
}

void CWorkbenchApp::ShowStartupNotice() const {
  const StartupNotice notice = GetStartupNotice();
  // The text goes in as an argument to "%s", so a percent sign in it is not taken as a format.
  if (notice.kind == StartupNotice::flash) FlashMessage(2000, "%s", notice.text.c_str());
  else if (notice.kind == StartupNotice::box) PrMessageBox("Warning", MB_OK | MB_ICONWARNING, "%s", notice.text.c_str());
}

// The result does not tell whether a file was opened: it is true even when the prompt returns
// false.
bool CWorkbenchApp::PromptAndOpen(CDocTemplate* tmpl) {
  if (!m_pDocManager) return true;
  std::string path;
  if (m_pDocManager->DoPromptFileName(path, "Open a file", true, tmpl)) m_pDocManager->OpenDocumentFile(path);
  return true;
}

void CWorkbenchApp::OnAppAbout() {
  if (m_pfnAboutDialog) m_pfnAboutDialog();
}

void CWorkbenchApp::OnOptions() {
  if (!m_pfnOptionsDialog) return;
  // The dialog edits this copy, so leaving it without OK changes no member.
  COptionValues values = GetOptionValues();
  if (!m_pfnOptionsDialog(values)) return;
  SetOptionValues(values);
  // Written at once: a crash must not lose them.
  if (m_pProfile) {
    WriteProfileOptions(*m_pProfile);
    m_pProfile->Sync();
  }
}

void CWorkbenchApp::OnCustomize() {
  if (!m_pfnCustomizeDialog) return;
  CAppModes copy;
  copy.Copy(m_appModes);
  if (!m_pfnCustomizeDialog(copy)) return;
  m_appModes.Copy(copy);
  // Written at once, as the options are.
  if (m_pfnSaveDisplaySettings) m_pfnSaveDisplaySettings();
}

void CWorkbenchApp::OnDisabledCommand() { FlashMessage(2000, "Don't use this"); }

// Code that walks every list relies on this one, so a new ViewList member has to be entered here
// too.
std::vector<ViewList*> CWorkbenchApp::AllViewLists() {
  return {&m_AtnViews,       &m_ToParseViews,  &m_CorpStatViews,     &m_ProcViews,     &m_ParseTreeViews,
          &m_ParseForestViews, &m_SynLexViews, &m_MorphLexViews,     &m_MultiwordLexViews, &m_LanguageViews};
}

// --- The beep signal ---

namespace {
// A function-local static is built on first use, so a player can be set even during static
// initialisation.
TonePlayer& Player() {
  static TonePlayer player;
  return player;
}
}  // namespace

std::vector<Tone> BeepSignalTones(bool start) {
  if (!start) return {{220, 100}, {110, 100}};
  std::vector<Tone> tones;
  for (int run = 0; run < 3; ++run) {
    for (int hz : {500, 1000, 1500}) tones.push_back({hz, 50});
    // A tone of 0 Hz stands for the pause. None follows the last run, so the signal has 11 tones
    // and lasts 9 * 50 + 2 * 150 = 750 ms.
    if (run < 2) tones.push_back({0, 150});
  }
  return tones;
}

void BeepSignal(bool start) {
  const std::vector<Tone> tones = BeepSignalTones(start);
  if (!Player()) {
    SoundOutput().PlayTones(tones);
    return;
  }
  // The player is handed the 0 Hz pauses too and has to keep silent for their length.
  for (const Tone& tone : tones) Player()(tone);
}

// Returns the former player so that a caller can put it back; an empty one restores the sound
// output.
TonePlayer SetTonePlayer(TonePlayer player) {
  TonePlayer previous = std::move(Player());
  Player() = std::move(player);
  return previous;
}
