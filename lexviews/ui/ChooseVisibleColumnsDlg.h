// "Choose Visible Columns in the Lexicon": the 32 column candidates of a
// lexicon view as a tree; a left click shows or hides a candidate, a right
// click on a group sets how many times its subtree is laid out.
#pragma once

#include <QIcon>
#include <functional>
#include <vector>

#include "lexviews/VisibleColumnsChoice.h"
#include "util/ui/DataExchange.h"

class QLineEdit;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;

class CChooseVisibleColumnsDlg : public CQtDialog {
  Q_OBJECT
 public:
  explicit CChooseVisibleColumnsDlg(QWidget* parent = nullptr);

  // The copy of the candidates (m_choice.m_columnModel); fill before the
  // dialog runs, read after OK.
  CVisibleColumnsChoice m_choice;

  // The 20 images: n and its visible look n + 10.
  static std::vector<QIcon> CandidateImages();

  // Builds the tree from the candidates and shows the count (opening).
  void Refill();
  // Every item's text and image from its candidate; the count.
  void RefreshItems();
  // The item of a candidate, null when none.
  QTreeWidgetItem* ItemOf(int32_t type) const;

  // The tree's mouse handling, also reached by tests.
  void OnLeftButtonDown(QTreeWidgetItem* item);
  void OnRightButtonDown(QTreeWidgetItem* item, const QPoint& globalPos);
  void OnRepetitionCommand(int command);
  // "Default".
  void OnDefault();

  // Runs the repetition menu; returns the chosen command (0 for none).
  // Tests replace it.
  std::function<int(QMenu& menu, const QPoint& globalPos)> m_runMenu;

  QTreeWidget* m_pTree = nullptr;

 protected:
  void DoDataExchange(CDataExchange& dx) override;
  void accept() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowCount();
  void RefreshItem(QTreeWidgetItem* item);

  std::vector<QIcon> m_imageList;
  QLineEdit* m_pCount = nullptr;
  int32_t m_nMenuCandidate = -1;
  QTreeWidgetItem* m_hMenuItem = nullptr;
};

// The view's "Choose Visible Columns": the dialog runs on a copy of the
// model's candidate flags and repetition counts; on OK the model takes them
// and its columns are expanded from them (true).
bool ChooseVisibleColumns(QWidget* parent, CLexColumnModel& model);
