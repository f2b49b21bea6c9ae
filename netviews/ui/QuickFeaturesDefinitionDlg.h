// The quick features of a grammar: features with their values, the
// combinable flag and the combinations, and a matrix that marks for which
// classes and phrases each feature is relevant.  Edits copies: the feature
// copies belong to the dialog's edit model, the rows are the caller's.
#pragma once

#include <QPushButton>
#include <QWidget>
#include <vector>

#include "netviews/AtnQuickFeatureEdit.h"
#include "util/ui/DataExchange.h"

class QListWidget;
class CAtnDoc;
class CQuickFeatureRemap;
class CQuickFeaturesDefinitionDlg;

// A feature button: the name read upwards in green on a dark face.
class CQuickFeatureButton : public QPushButton {
  Q_OBJECT
 public:
  CQuickFeatureButton(const QString& name, QWidget* parent);
  // The upright face the name is drawn on.
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The cells beside the row list: one 10 x 10 square per feature and fully
// shown row, following the list's scrolling; a click toggles a cell.
class CQuickFeatureMatrix : public QWidget {
  Q_OBJECT
 public:
  CQuickFeatureMatrix(CQuickFeaturesDefinitionDlg& dialog, QListWidget& rows, QWidget* parent);
  QSize sizeHint() const override;
  // The cell rectangle of visible row v and feature f (empty when the row
  // is not fully shown).
  QRect CellRect(int v, int f) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  CQuickFeaturesDefinitionDlg& m_dialog;
  QListWidget& m_rows;
};

class CQuickFeaturesDefinitionDlg : public CQtDialog {
  Q_OBJECT
 public:
  explicit CQuickFeaturesDefinitionDlg(QWidget* parent = nullptr);

  // The edit: features (copies) and rows.
  CAtnQuickFeatureEdit m_edit;
  int32_t m_bCombinable = 0;
  int32_t m_bShowOnlyRelevant = 0;
  std::string m_strFeatureName;
  std::string m_strValueName;
  // Where the dialog opens: this feature chosen and the row of this class
  // (kind 0) or phrase (kind 1) selected; none when empty.
  std::string m_strFocusFeature;
  int32_t m_nFocusKind = -1;
  int32_t m_nFocusIndex = -1;

  int DoModal();
  void OnInitDialog();
  void CreateFeatureButtons();
  void DestroyFeatureButtons();
  void FillRowList();
  void ShowFeature(int f);
  void OnFeatureButton(int f);
  void OnAddNew();
  void OnDelete();
  void OnAddValue();
  void OnAddBinaryValues();
  void OnDeleteValue();
  void OnCombinable();
  void OnEditDefaultCombination();
  void OnEditNamedCombinations();
  void OnShowOnlyRelevant();
  void OnValueSelected();
  // A cell clicked: row (index into the rows) and feature.
  void OnCellClicked(int row, int f);

  // Rows shown in list 1022, in order.
  const std::vector<int>& VisibleRows() const { return m_visible; }
  QListWidget* RowList() const { return m_pRows; }
  CQuickFeatureMatrix* Matrix() const { return m_pMatrix; }
  const std::vector<CQuickFeatureButton*>& FeatureButtons() const { return m_buttons; }

 protected:
  void DoDataExchange(CDataExchange& dx) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void NameEditFocus();
  void ValueEditFocus();
  void RefillValues(int f);
  void SetDefault(int id);
  int Current();  // the feature named by edit 1020, -1 with the message

  QListWidget* m_pValues;
  QListWidget* m_pRows;
  QWidget* m_pButtonBand;
  CQuickFeatureMatrix* m_pMatrix;
  std::vector<CQuickFeatureButton*> m_buttons;
  std::vector<int> m_visible;
};

// The grammar's quick-feature edit: the dialog on copies (shown again after
// a first OK without change, after a refusal and after a repair question
// was cancelled), then the lexicon's and the phrases' agreement and the
// change applied.  `focus` names where the dialog opens (its focus
// members).  True when a change was applied; `applied` then holds its
// old-to-new indices.
struct QuickFeatureFocus {
  std::string m_strFeature;
  int32_t m_nKind = -1;
  int32_t m_nIndex = -1;
};
bool EditGrammarQuickFeatures(CAtnDoc& doc, QWidget* parent, const QuickFeatureFocus& focus = {},
                              CQuickFeatureRemap* applied = nullptr);
