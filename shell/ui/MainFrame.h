// The workbench's main window: menu 128 with its accelerators, the toolbar
// "Main tools" with the grammar label, the two phrase combo boxes and the two
// progress bars, the status bar, and the black MDI background with the
// title watermark.
#pragma once

#include <QMdiArea>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/qt/QtMdiFrame.h"
#include "shell/ui/HistoryCombo.h"

class CProfileStore;
class QComboBox;
class QLabel;
class QMenu;
class QProgressBar;
class QStatusBar;
class QToolBar;

// Control ids of the toolbar's controls.
enum : int {
  IDC_SYN_GRAMMAR_COMBO = 101,
  IDC_MORPH_GRAMMAR_COMBO = 102,
  IDC_GRAMMAR_LABEL = 104,
  IDC_PROGRESS_UPPER = 154,
  IDC_PROGRESS_LOWER = 155,
};

// The MDI client: black, with the product title as a watermark.
class CMdiClient : public QMdiArea {
  Q_OBJECT
 public:
  explicit CMdiClient(QWidget* parent = nullptr);
  static constexpr const char* kWatermark = "Sintarix IDE Light";

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class CMainFrame : public CQtMdiFrame {
  Q_OBJECT
 public:
  enum GrammarKind { synGrammar, morphGrammar };

  CMainFrame();
  ~CMainFrame() override;

  // The toolbar's controls and the bars (children of the frame).
  QLabel* m_wndGrammarLabel;
  CHistoryCombo* m_comboSynGrammar;  // history combo boxes without a section
  CHistoryCombo* m_comboMorphGrammar;
  QProgressBar* m_wndProgressUpper;
  QProgressBar* m_wndProgressLower;
  QStatusBar* m_wndStatusBar;
  QToolBar* m_wndToolBar;
  QLabel* m_wndStatusPane1;  // pane 1 of the status bar

  static constexpr const char* kNoGrammarLabel = "No Grammar selected >";
  static constexpr const char* kNoGrammarEntry = "No Grammar selected";
  static constexpr const char* kPane1Start = "Mouse not pointing to an object";

  // Pane 1 of the status bar, repainted at once.
  void SetStatusBarText(const std::string& text);
  // Position of progress bar 154 or 155, 0 to 1000.
  void SetProgress(int barId, int thousandths);

  // The grammar combo boxes: `phrases` are (name, phrase index), listed
  // sorted by name; entries that are not phrases carry -1.  A box filled
  // with phrases keeps no history.
  void SetGrammarPhrases(GrammarKind kind, const std::vector<std::pair<std::string, int>>& phrases);
  CHistoryCombo* GrammarCombo(GrammarKind kind) const;
  // Empties both boxes back to their first entry and resets the label.
  void ResetGrammarBar();
  void SetGrammarLabel(const std::string& text);

  // A phrase chosen in a combo box (the kind and the phrase index) while a
  // workspace and a current language exist; the grammar views open it.
  std::function<void(GrammarKind kind, int phraseIndex)> m_pfnPhraseChosen;
  // Reacts to the user's choice of entry `row` in a combo box.
  void OnGrammarSelChange(GrammarKind kind, int row);

  // The bars' state under "BarState" (written only).
  void SaveBarState(CProfileStore& profile) const;

  QMenu* MenuByTitle(const QString& title) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildMenus();
  void BuildToolBar();
  void BuildStatusBar();
  void RegisterFrameCommands();
  void FillRecentFiles(QMenu* menu);
  void FillWindowList(QMenu* menu);
  void OnNewWindow();
  bool CanOpenNewWindow() const;

  // The windows the start-up opened before the main window had the size it
  // is shown at (covering its screen's free area; a window manager or the
  // deferred fit gives it, on a slow machine late, and sizes the display
  // had asked for earlier may still come between) are arranged again each
  // time the client area takes another size at that size, while every
  // frame stands where the arrangement placed it.  That ends at the first
  // press or key in the main window or when a frame was moved or sized by
  // hand.
  bool eventFilter(QObject* watched, QEvent* event) override;
  void OnClientResized();
  void EndStartupPlaces();
  bool m_bStartupPlaces = true;
  QAction* m_pRecentPlaceholder = nullptr;
  QAction* m_pRecentEnd = nullptr;
  std::vector<QAction*> m_recentActions;
  QAction* m_pWindowListStart = nullptr;
  std::vector<QAction*> m_windowActions;
};

// The main frame of the running workbench, or null.
CMainFrame* GetMainFrame();
