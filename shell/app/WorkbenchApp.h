// The application state that every subsystem reads and writes: one object,
// `theApp`, for the whole process.  Headless; the QApplication is a separate
// object owned by main(), and the windows reach start-up through
// CStartupWindows.
//
// Document, view and template pointers never own: the document manager owns
// the templates and, through them, the documents; frames own their views.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/Sound.h"
#include "platform/core/AppLock.h"
#include "platform/docview/CmdTarget.h"
#include "shell/AppModes.h"
#include "shell/app/UndoRing.h"
#include "shell/app/WindowArrangement.h"

class CDocManager;
class CDocTemplate;
class CDocument;
class CFrameWnd;
class CProfileStore;
class CView;
class CLingWorkSpaceDoc;
class CLanguageDoc;
class CSynGramDoc;
class CMorphGramDoc;
class CSynLexDoc;
class CMorphLexDoc;
class CMultiwordLexDoc;

// Profile names: values lie under organisation "Orvenda", application
// "Sintarix IDE", and the application's own values in section "Orvenda".
inline constexpr const char* kProfileOrganisation = "Orvenda";
inline constexpr const char* kProfileApplication = "Sintarix IDE";
inline constexpr const char* kProfileSection = "Orvenda";

// Command ids of the application's own menu items.
enum : unsigned {
  ID_TOOLS_OPTIONS = 32787,
  ID_TOOLS_CUSTOMIZE = 32788,
  ID_ANALYSE_EXTRACT_ROUGH_LEXICON = 32789,
  ID_WINDOW_NORMAL_ARRANGEMENT = 32791,
  ID_TOOLS_TEST = 32792,
};

// The ids that only toolbars and prompts of the original knew; nothing but
// an open document handles them.
inline constexpr std::array<unsigned, 7> kDisabledCommandIds = {32774, 32775, 32777, 32778, 32779, 32780, 32782};

// A view kind that is kept in a ViewList derives from this as well as from
// its view base, so that the list can tell it its index.
class CListedView {
 public:
  virtual ~CListedView() = default;
  int m_nViewListIndex = -1;
};

// The open views of one kind, in the order they were added.  Views add
// themselves in their initial update and remove themselves when they end;
// change the list only through Add and Remove.
struct ViewList {
  int m_nCount = 0;
  int m_nCurrent = -1;              // -1 for none
  std::vector<CView*> m_pViews;     // exactly m_nCount entries

  // Appends `view` and tells it its index.
  void Add(CView* view);
  // Puts `view` at `index` (the end when past it); later views' indices
  // grow by one and so does a current index at or behind it.
  void Insert(CView* view, int index);
  // Removes `view` (searched from the last entry down); later views' indices
  // drop by one and so does a current index behind it.  False when the view
  // is not listed.
  bool Remove(CView* view);
  void Clear();
  CView* GetAt(int i) const { return i >= 0 && i < m_nCount ? m_pViews[static_cast<size_t>(i)] : nullptr; }
};

// The window-arrangement grid, in pixels of the main window's client area.
struct CWindowLayout {
  int32_t m_nLayoutWidth = 0;      // W: usable width
  int32_t m_nLayoutHeight = 0;     // H: usable height
  int32_t m_nLexiconBottom = 0;    // Y1
  int32_t m_nTopBandBottom = 0;    // Y2
  int32_t m_nParseTreeBottom = 0;  // Y4
  int32_t m_nLeftColumn = 0;       // L
  int32_t m_nGrammarRight = 0;     // X1
  int32_t m_nLexiconLeft = 0;      // X2
  int32_t m_nWordLexiconLeft = 0;  // X3
  int32_t m_nMultiwordLeft = 0;    // X4
  int32_t m_nParseTreeLeft = 0;    // X5
  int32_t m_nParseTreeRight = 0;   // X6
};

// The values the Options dialog edits: the eleven option flags by bit, and
// the two auto-save numbers.
struct COptionValues {
  static constexpr int kOptionCount = 11;
  std::array<bool, kOptionCount> m_bOptions{};
  int m_nSaveEveryNChanges = 0;
  int m_nSaveEveryNMinutes = 0;
  bool operator==(const COptionValues&) const = default;
};

// What start-up needs of the windows; the Qt shell implements it, tests fake
// it.
class CStartupWindows {
 public:
  virtual ~CStartupWindows() = default;
  // Gives every registered template its frame (and, where one exists, its
  // view) factory.
  virtual void AttachFrames(CDocManager& manager) { (void)manager; }
  // Creates the main frame and makes it the owner of every library dialog;
  // null when it cannot be made.
  virtual CFrameWnd* CreateMainFrame() = 0;
  // Shows the main frame maximised and paints it.
  virtual void ShowMainFrame() = 0;
  // The animated logo over the main frame; returns when it has closed.
  virtual void ShowLogo() {}
};

// One startup notice: a flash or a warning box, or none.
struct StartupNotice {
  enum Kind { none, flash, box } kind = none;
  std::string text;
};

class CWorkbenchApp : public CCmdTarget {
 public:
  CWorkbenchApp();
  // At process exit only the members end; writing the settings is
  // ExitInstance's job, which main() runs while the windows still exist.
  ~CWorkbenchApp() override;

  // --- The state ---

  CAppModes m_appModes;

  // Parse flag word: value 8 traces the textual grammar reader, 0x80000 and
  // 0x100000 request placeholder displays, 0x400000 drops ways whose
  // instructions fail.
  uint32_t m_nParseFlags = 0;
  // Second bit set of the parse: 0x20 set by the sentence parse, 0x8 tested
  // by the chart parser.
  uint32_t m_nParseMode = 0;

  // Working directory taken at start-up and kept current.  Languages, the
  // workspace, "RescueDir", "Sintarix.ini" and "BiSwing" lie under it (the
  // grammar document hands it to the engine, CAtnDoc::GetWorkDir, as it
  // does the reject flag of m_nParseFlags).
  std::string m_szWorkDir;

  int32_t m_nParseState = 0;
  bool m_bStoreParseInLanguage = true;
  bool m_bWorkspaceExists = false;
  bool m_bTitleWithFullName = false;

  // Option flags (bit of "OptionFlags" in brackets).
  bool m_bAutoSentenceAnalysis = true;      // 2
  bool m_bAutoShowSentenceParse = true;     // 4
  bool m_bAutoShowWordParse = true;         // 5
  bool m_bAutoWordAnalysis = true;          // 3
  bool m_bAllowParsingFlashRemarks = true;  // 6
  bool m_bTimeBasedSaving = true;           // 8
  bool m_bAutoSaveLanguage = true;          // 7
  bool m_bImporting = false;                // set while a lexicon import runs
  bool m_bAddUnknownMorphemes = false;      // 9
  bool m_bAddUnknownWords = false;          // 10
  bool m_bLoadOldVersion = false;           // never set by the workbench
  bool m_bAutoOpenLastLanguage = false;     // 1
  bool m_bAutoOpenLastWorkspace = false;    // 0

  int m_nSaveEveryNChanges = 20;
  int m_nSaveEveryNMinutes = 3;

  // Templates by kind (string id in brackets).  Null until the kind's
  // documents exist; see RegisterDocTemplates.
  CDocTemplate* m_pWorkspaceTemplate = nullptr;     // 143
  CView* m_pWorkspaceView = nullptr;
  CLingWorkSpaceDoc* m_pWorkspaceDoc = nullptr;
  ViewList m_LanguageViews;
  CDocTemplate* m_pLanguageTemplate = nullptr;      // 142
  CLanguageDoc* m_pCurrentLanguage = nullptr;
  ViewList m_AtnViews;
  CDocTemplate* m_pMorphGramTemplate = nullptr;     // 137
  CDocTemplate* m_pSynGramTemplate = nullptr;       // 136
  CDocTemplate* m_pTextGramTemplate = nullptr;      // 144
  CSynGramDoc* LastLoadedSynGramDoc = nullptr;
  CMorphGramDoc* LastLoadedMorphGramDoc = nullptr;
  ViewList m_ProcViews;
  CDocTemplate* m_pProcTemplate = nullptr;          // 133
  ViewList m_SynLexViews;
  CDocTemplate* m_pSynLexTemplate = nullptr;        // 139
  CSynLexDoc* LastLoadedSynLexDoc = nullptr;
  ViewList m_MorphLexViews;
  CDocTemplate* m_pMorphLexTemplate = nullptr;      // 140
  CMorphLexDoc* LastLoadedMorphLexDoc = nullptr;
  ViewList m_MultiwordLexViews;
  CDocTemplate* m_pMultiwordLexTemplate = nullptr;  // 141
  CMultiwordLexDoc* LastLoadedMultiwordLexDoc = nullptr;
  ViewList m_ToParseViews;
  CDocTemplate* m_pToParseTemplate = nullptr;       // 131, text to parse
  ViewList m_CorpStatViews;
  CDocTemplate* m_pCorpStatTemplate = nullptr;      // 131, corpus statistics
  ViewList m_ParseTreeViews;
  CDocTemplate* m_pParseTreeTemplate = nullptr;     // 134
  ViewList m_ParseForestViews;
  CDocTemplate* m_pParseForestTemplate = nullptr;   // 135
  // Undo and redo of the procedure views' edits.
  CUndoRing m_undo;
  CWindowLayout m_layout;
  CView* m_pParseFocusView = nullptr;

  // The application lock (rescue save, grammar sorting and renaming,
  // shut-down).
  AppLock m_hMutex;

  // --- Framework parts ---

  // The document manager (templates, recent files); exists from
  // InitInstance to ExitInstance.
  CDocManager* GetDocManager() const { return m_pDocManager.get(); }
  // The main window; null outside start-up and shut-down.
  CFrameWnd* m_pMainWnd = nullptr;
  // The profile given to InitInstance, or an empty one in memory before.
  CProfileStore& GetProfile();

  // Dialogs the windows provide; a command whose dialog is missing is
  // disabled.  Options and Customize edit copies and return true on OK.
  std::function<void()> m_pfnAboutDialog;
  std::function<bool(COptionValues&)> m_pfnOptionsDialog;
  std::function<bool(CAppModes&)> m_pfnCustomizeDialog;
  // Writes the display settings file (InitInstance sets it).
  std::function<void()> m_pfnSaveDisplaySettings;

  // --- Start-up and shut-down (the sequence lives with the shell,
  // shell/AppStartup.cpp) ---

  // The start-up sequence; false when the main frame cannot be made.
  bool InitInstance(CProfileStore& profile, CStartupWindows& windows);
  // Writes the options, the recent-file list and the display settings and
  // ends the document manager.  Runs once, before the windows go.
  void ExitInstance();
  // Creates the templates of the document kinds that exist, in File New
  // order, and enters them in their members.
  void RegisterDocTemplates();

  // --- Options ---

  // The member of option bit `bit` (0 to 10).
  bool& OptionMember(int bit);
  int PackOptionFlags() const;
  void UnpackOptionFlags(int flags);
  COptionValues GetOptionValues() const;
  void SetOptionValues(const COptionValues& values);

  // Reads "OptionFlags", "SaveEveryNMinutes" and "SaveEveryNChanges" into
  // the members and returns "LastOpenedWorkspace".  Auto-save numbers
  // outside the Options dialog's ranges read as their defaults.
  std::string ReadProfileOptions(const CProfileStore& profile);
  void WriteProfileOptions(CProfileStore& profile) const;

  // The notice start-up shows about auto-saving (at most one).
  StartupNotice GetStartupNotice() const;
  void ShowStartupNotice() const;

  // --- Operations and commands ---

  // Asks for a file of `tmpl`'s kind and opens it; true.
  bool PromptAndOpen(CDocTemplate* tmpl);
  bool SetParseState(int32_t state) {
    m_nParseState = state;
    return true;
  }
  void OnAppAbout();
  void OnOptions();
  void OnCustomize();
  void OnDisabledCommand();
  // "Extract Rough Lexicon from ASCII text" (32789): a new word lexicon
  // from the words of a chosen text (lexicon/RoughLexicon.cpp); registered
  // with the document templates.
  void OnExtractRoughLexicon();

  // Every view list, in the order the views are brought to the front.
  std::vector<ViewList*> AllViewLists();

  // --- Window arrangement (shell/app/WindowArrangement.cpp) ---

  // The windows the arrangement moves; null without windows.
  CArrangementWindows* m_pArrangementWindows = nullptr;
  // With a view of a placed kind: its kind's rectangle into `rect` (when
  // given), the other kinds' frames moved as the grid changed, true when it
  // changed.  Without a view: the grid reset from the main window's size and
  // every kind re-placed, true (false while the main window is minimised).
  // Any other view: false, nothing done.  Counts are taken before the
  // calling view joins its list.
  bool ArrangeWindows(CView* view, LayoutRect* rect);
  // Raises every listed view's frame, kind by kind, then the workspace's;
  // false without a workspace view.
  bool BringFramesToFront();
  // Each re-tiles the frames of one kind in its region; false without views.
  bool PlaceWorkspaceFrame();
  bool PlaceGrammarFrames();
  bool PlaceProcedureFrames();
  bool PlaceParseTreeFrames();
  bool PlaceToParseFrames();
  bool PlaceCorpusStatFrames();
  bool PlaceMorphemeLexiconFrames();
  bool PlaceWordLexiconFrames();
  bool PlaceMultiwordLexiconFrames();
  bool PlaceParseForestFrames();
  void OnNormalArrangement();
  // A view of `kind` has left its list: the forests left re-tile their
  // strip; after the last corpus statistics the texts take the left
  // column's top; after the last parse tree the grammars and procedures
  // beside the trees take their room back.
  void OnViewClosed(ArrangeKind kind);
  // The list of a kind's views (null for the workspace and other kinds) and
  // the region its frames are tiled in.
  ViewList* ViewsOfKind(ArrangeKind kind);
  LayoutRect RegionOf(ArrangeKind kind) const;
  // The smallest frame the last arrangement gave a kind's frames: the size
  // at which its views show their content (CArrangedView::UsefulFrameSize),
  // less where the main window had no room for it.
  LayoutSize FrameFloor(ArrangeKind kind) const;
  // The cells, in view order, that `count` views of `kind` are tiled in
  // within `region` (the kind's own grid: TileTrees for parse trees).
  std::vector<LayoutRect> TileKind(ArrangeKind kind, int count, const LayoutRect& region) const;

  static constexpr int kDefaultOptionFlags = 407;
  static constexpr int kDefaultSaveEveryNMinutes = 5;
  static constexpr int kDefaultSaveEveryNChanges = 25;

 private:
  void RegisterCommands();
  bool PlaceFrames(ArrangeKind kind);
  // The open views of `kind`, the view being arranged counted.
  int OpenCount(ArrangeKind kind) const;
  // RegionOf as the grid gives it, before it is grown to a frame's size.
  LayoutRect GridRegionOf(ArrangeKind kind) const;
  // The frame widths the parse forests take (each its whole width, at
  // least its floor), the opening one last.
  std::vector<int32_t> ForestWidths() const;
  // The parse trees' left edge: the procedures' right edge while any are
  // open, else the grammars' while any are open, else the left column's.
  int32_t TreeRegionLeft() const;
  // The procedures' left edge: the grammars' right edge while any are
  // open, else the left column's.
  int32_t ProcedureRegionLeft() const;
  // The edge between the views of `besides` (from `left`) and the parse
  // trees right of them at which the cells of both show their networks
  // about as large; `fallback` without views of both kinds or room.
  int32_t BalancedTreeLeft(ArrangeKind besides, int32_t left, int32_t fallback) const;
  // The left edge of the forests' part of their strip: the left edge of the
  // rightmost open lexicon's column under which they fit, else the strip's.
  int32_t ForestStripLeft() const;

  std::unique_ptr<CDocManager> m_pDocManager;
  // The kind of the view ArrangeWindows is arranging (not yet listed).
  ArrangeKind m_openingKind = ArrangeKind::other;
  const CView* m_pOpeningView = nullptr;
  // FrameFloor by kind.
  std::array<LayoutSize, kArrangeKindCount> m_frameFloors{};
  // The grid as the regions' rules alone make it, before the edges move
  // for what the views need: where the texts' right edge is due.
  CWindowLayout m_ruleLayout;
  CProfileStore* m_pProfile = nullptr;
  bool m_bRunning = false;
};

extern CWorkbenchApp theApp;

// The audible signal of a rescue save: with `start` three runs of 500, 1000
// and 1500 Hz at 50 ms with 150 ms pauses between the runs; else 220 Hz then
// 110 Hz at 100 ms.  Blocks until it has played.
std::vector<Tone> BeepSignalTones(bool start);
void BeepSignal(bool start);
// A player of one tone at a time (blocking) that takes the place of the
// sound output; unset (the default), the whole sequence goes to
// SoundOutput().PlayTones.
using TonePlayer = std::function<void(const Tone&)>;
TonePlayer SetTonePlayer(TonePlayer player);
