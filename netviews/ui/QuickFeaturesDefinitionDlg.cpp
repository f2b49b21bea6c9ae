/*
 * Lets the user edit a grammar's quick features on a working copy, m_edit, which
 * EditGrammarQuickFeatures hands to the document after confirmation. The left side edits one
 * feature, found by the name in its edit field; the right side shows a matrix with a button per
 * feature above it and a list of rows beside it. A handler such as OnAddValue pulls the controls
 * into members with UpdateData(true), changes m_edit, then refreshes what shows it. FillRowList
 * refreshes m_visible, which ties list rows to m_edit.m_rows. Enabling controls by id steers which
 * action is open next.
 */
#include "netviews/ui/QuickFeaturesDefinitionDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include "engine/QuickFeatureRemap.h"
#include "grammar/AtnDoc.h"
#include "netviews/ui/GramDialogParts.h"
#include "netviews/ui/QuickFeatureCombinationsDlg.h"
#include "netviews/ui/QuickFeatureDefaultCombinationDlg.h"
#include "platform/qt/QtText.h"

using gramdlg::Button;
using gramdlg::Enable;
using gramdlg::Named;

namespace {
constexpr int kPitch = 16;       // one feature column
constexpr int kButtonHeight = 90;
}  // namespace

// ---------------------------------------------------------------- feature button

CQuickFeatureButton::CQuickFeatureButton(const QString& name, QWidget* parent) : QPushButton(name, parent) {
  // One pixel narrower than the pitch, so neighbouring buttons keep a gap. The tooltip carries the
  // full name because paintEvent clips a long one.
  setFixedSize(kPitch - 1, kButtonHeight);
  setToolTip(name);
}

QSize CQuickFeatureButton::sizeHint() const { return {kPitch - 1, kButtonHeight}; }

// Draws the name sideways, reading from bottom to top. The clip is set before the transform, so it
// is in widget coordinates and keeps text off the 1-pixel bevel. After rotate(-90) the text starts
// 10 pixels above the bottom edge, at y 80 for a height of 90, and runs upwards.
void CQuickFeatureButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect r = rect();
  p.fillRect(r, isDown() ? QColor(64, 74, 64) : palette().color(QPalette::Button));
  p.setPen(palette().color(QPalette::Light));
  p.drawLine(r.topLeft(), r.topRight());
  p.drawLine(r.topLeft(), r.bottomLeft());
  p.setPen(palette().color(QPalette::Shadow));
  p.drawLine(r.bottomLeft(), r.bottomRight());
  p.drawLine(r.topRight(), r.bottomRight());
  QFont font(QStringLiteral("Lucida Console"), 8);
  font.setStyleHint(QFont::Monospace);
  font.setItalic(true);
  p.setFont(font);
  p.setPen(QColor(0, 255, 0));
  p.setClipRect(QRect(1, 1, r.width() - 2, r.height() - 2));
  p.translate(1 + p.fontMetrics().ascent(), r.height() - 10);
  p.rotate(-90);
  p.drawText(0, 0, text().isEmpty() ? QStringLiteral("QuickFeat") : text());
}

// ---------------------------------------------------------------- matrix

CQuickFeatureMatrix::CQuickFeatureMatrix(CQuickFeaturesDefinitionDlg& dialog, QListWidget& rows, QWidget* parent)
    : QWidget(parent), m_dialog(dialog), m_rows(rows) {
  setObjectName(QStringLiteral("matrix"));
  // The cells take their position from the list's scroll state, so scrolling has to repaint the
  // matrix.
  connect(rows.verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { update(); });
}

QSize CQuickFeatureMatrix::sizeHint() const {
  return {std::max(kPitch, kPitch * m_dialog.m_edit.FeatureCount()), m_rows.height()};
}

// Gives the 10 by 10 cell for list row v and feature f, in matrix coordinates. The row's place
// comes from the list itself, mapped from viewport to dialog to matrix, so both widgets must lie
// inside the dialog. A row that is missing or only partly in view yields an empty rectangle, which
// is not painted and contains no click. For feature 3 and a row 18 pixels high, x is 48 and y is 4
// below the row's top.
QRect CQuickFeatureMatrix::CellRect(int v, int f) const {
  QListWidgetItem* item = m_rows.item(v);
  if (!item) return {};
  const QRect inList = m_rows.visualItemRect(item);
  const QRect viewport = m_rows.viewport()->rect();
  if (inList.top() < viewport.top() || inList.bottom() > viewport.bottom()) return {};
  const QPoint top = mapFrom(&m_dialog, m_rows.viewport()->mapTo(&m_dialog, inList.topLeft()));
  const int y = top.y() + (inList.height() - 10) / 2;
  return {kPitch * f, y, 10, 10};
}

void CQuickFeatureMatrix::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const std::vector<int>& visible = m_dialog.VisibleRows();
  for (int v = 0; v < static_cast<int>(visible.size()); ++v) {
    // v counts list rows, whereas the mask belongs to a row of m_edit.m_rows; visible translates
    // between them, and with the relevance filter on the two numbers can differ.
    const uint32_t mask = m_dialog.m_edit.m_rows[static_cast<size_t>(visible[static_cast<size_t>(v)])].m_nMask;
    for (int f = 0; f < m_dialog.m_edit.FeatureCount(); ++f) {
      const QRect cell = CellRect(v, f);
      if (cell.isEmpty()) continue;
      p.fillRect(cell, palette().color(QPalette::Base));
      p.setPen(palette().color(QPalette::Dark));
      p.drawLine(cell.topLeft(), cell.topRight());
      p.drawLine(cell.topLeft(), cell.bottomLeft());
      p.setPen(palette().color(QPalette::Light));
      p.drawLine(cell.bottomLeft(), cell.bottomRight());
      p.drawLine(cell.topRight(), cell.bottomRight());
      // A set bit means the feature is relevant for this row, drawn as a 6-pixel disc inset by 2
      // on each side of the 10-pixel cell.
      if (mask & QuickFeatureBit(f)) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(140, 140, 128));
        p.drawEllipse(QRect(cell.x() + 2, cell.y() + 2, 6, 6));
      }
    }
  }
}

void CQuickFeatureMatrix::mousePressEvent(QMouseEvent* event) {
  const QPoint point = event->position().toPoint();
  const std::vector<int>& visible = m_dialog.VisibleRows();
  for (int v = 0; v < static_cast<int>(visible.size()); ++v)
    for (int f = 0; f < m_dialog.m_edit.FeatureCount(); ++f)
      if (CellRect(v, f).contains(point)) {
        m_dialog.OnCellClicked(visible[static_cast<size_t>(v)], f);
        // Leaving at once matters: OnCellClicked can rebuild the row list, after which the loop's
        // view of the rows would be out of date.
        return;
      }
}

// ---------------------------------------------------------------- dialog

CQuickFeaturesDefinitionDlg::CQuickFeaturesDefinitionDlg(QWidget* parent) : CQtDialog(parent) {
  setObjectName(QStringLiteral("158"));
  setWindowTitle(QStringLiteral("Quick Features Definition"));
  setFont(QFont(QStringLiteral("Arial"), 8));

  // Left: the feature being edited.
  auto* edit = new QGroupBox(QStringLiteral("Add / Edit a Quick Feature"));
  auto* e = new QGridLayout(edit);
  auto* nameHint = new QLabel(QStringLiteral("Name: (Select from the green buttons or Fill In new one)"));
  e->addWidget(nameHint, 0, 0, 1, 3);
  auto* nameEdit = Named(new QLineEdit, 1020);
  e->addWidget(nameEdit, 1, 0);
  e->addWidget(Button(1021, "Add New"), 1, 1);
  e->addWidget(Button(1094, "Delete"), 1, 2);
  e->addWidget(Button(1270, "Add binary values"), 2, 1, 1, 2);
  e->addWidget(Named(new QLabel(QStringLiteral("can be: (Possible Values)")), 1025), 2, 0);
  m_pValues = Named(new QListWidget, 1019);
  // Sorted by name, so a row number is not a value index; handlers go by the value's text.
  m_pValues->setSortingEnabled(true);
  e->addWidget(m_pValues, 3, 0, 4, 1);
  e->addWidget(Named(new QCheckBox(QStringLiteral("Values can be combined")), 1096), 3, 1, 1, 2);
  e->addWidget(Button(1101, "Edit Frequent, Named Combinations"), 4, 1, 1, 2);
  e->addWidget(Button(1097, "Edit Default Combination"), 5, 1, 1, 2);
  e->addWidget(Button(1095, "Delete Value ^"), 6, 1, 1, 2);
  auto* addValue = new QGroupBox(QStringLiteral("^ Add another possible value"));
  auto* av = new QHBoxLayout(addValue);
  av->addWidget(new QLabel(QStringLiteral("Value:")));
  av->addWidget(Named(new QLineEdit, 1023));
  av->addWidget(Button(1024, "Add Value"));
  e->addWidget(addValue, 7, 0, 1, 3);

  auto* explain1 = new QLabel(QStringLiteral(
      "A Quick Feature, such as a valency, takes one value at a time out of a list of possible values, given as "
      "names (intransitive, transitive, bitransitive)."));
  auto* explain2 = new QLabel(QStringLiteral(
      "In a lexicon, or an analysis, more values may be possible due to ambiguity. If this is possible, the values "
      "can be 'combined'."));
  for (QLabel* l : {explain1, explain2}) l->setWordWrap(true);
  auto* left = new QVBoxLayout;
  left->addWidget(edit);
  left->addWidget(explain1);
  left->addWidget(explain2);
  left->addStretch();

  // Right: the summary matrix.
  auto* title = new QLabel(QStringLiteral("Quick Features"));
  QFont titleFont(QStringLiteral("Arial"), 20);
  titleFont.setStyleHint(QFont::SansSerif);
  title->setFont(titleFont);
  title->setStyleSheet(QStringLiteral("color: rgb(128, 196, 0);"));
  auto* summary = new QLabel(QStringLiteral("Summary of all Quick Features with a Check everywhere they are relevant."));
  summary->setWordWrap(true);
  m_pRows = Named(new QListWidget, 1022);
  m_pRows->setMinimumWidth(140);
  m_pButtonBand = new QWidget;
  m_pButtonBand->setObjectName(QStringLiteral("1090"));
  m_pButtonBand->setMinimumHeight(kButtonHeight);
  m_pMatrix = new CQuickFeatureMatrix(*this, *m_pRows, nullptr);
  auto* grid = new QGridLayout;
  grid->addWidget(title, 0, 1, Qt::AlignLeft | Qt::AlignBottom);
  grid->addWidget(new QLabel(QStringLiteral("Relevant in:")), 1, 0, Qt::AlignBottom);
  grid->addWidget(m_pButtonBand, 1, 1);
  grid->addWidget(m_pRows, 2, 0);
  grid->addWidget(m_pMatrix, 2, 1);
  grid->setColumnStretch(1, 1);
  auto* matrixBox = new QGroupBox;
  auto* mb = new QVBoxLayout(matrixBox);
  mb->addLayout(grid);
  mb->addWidget(Named(new QCheckBox(QStringLiteral("Show only those having at least one relevant Quick Feature")), 1093));
  auto* right = new QVBoxLayout;
  right->addWidget(summary);
  right->addWidget(matrixBox, 1);

  auto* buttons = new QDialogButtonBox;
  auto* ok = Button(1, "OK");
  buttons->addButton(ok, QDialogButtonBox::AcceptRole);
  buttons->addButton(Button(2, "Cancel"), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* columns = new QHBoxLayout;
  columns->addLayout(left, 1);
  columns->addLayout(right, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(columns);
  layout->addWidget(buttons);
  resize(900, 480);

  // Looks the button up by id, which works only now that the layouts have made the controls
  // descendants of the dialog.
  auto clicked = [this](int id, void (CQuickFeaturesDefinitionDlg::*handler)()) {
    connect(gramdlg::Find<QPushButton>(this, id), &QPushButton::clicked, this, handler);
  };
  clicked(1021, &CQuickFeaturesDefinitionDlg::OnAddNew);
  clicked(1094, &CQuickFeaturesDefinitionDlg::OnDelete);
  clicked(1024, &CQuickFeaturesDefinitionDlg::OnAddValue);
  clicked(1270, &CQuickFeaturesDefinitionDlg::OnAddBinaryValues);
  clicked(1095, &CQuickFeaturesDefinitionDlg::OnDeleteValue);
  clicked(1097, &CQuickFeaturesDefinitionDlg::OnEditDefaultCombination);
  clicked(1101, &CQuickFeaturesDefinitionDlg::OnEditNamedCombinations);
  connect(gramdlg::Find<QCheckBox>(this, 1096), &QCheckBox::clicked, this, &CQuickFeaturesDefinitionDlg::OnCombinable);
  connect(gramdlg::Find<QCheckBox>(this, 1093), &QCheckBox::clicked, this,
          &CQuickFeaturesDefinitionDlg::OnShowOnlyRelevant);
  // itemClicked and, below, textEdited answer to the user alone, so filling the list or calling
  // setText doesn't trigger these handlers and upset the enabled state.
  connect(m_pValues, &QListWidget::itemClicked, this, &CQuickFeaturesDefinitionDlg::OnValueSelected);
  connect(nameEdit, &QLineEdit::textEdited, this, &CQuickFeaturesDefinitionDlg::NameEditFocus);
  connect(gramdlg::Find<QLineEdit>(this, 1023), &QLineEdit::textEdited, this,
          &CQuickFeaturesDefinitionDlg::ValueEditFocus);
  for (QWidget* w : {static_cast<QWidget*>(nameEdit), static_cast<QWidget*>(gramdlg::Find<QLineEdit>(this, 1023)),
                     static_cast<QWidget*>(m_pValues), static_cast<QWidget*>(m_pRows)})
    w->installEventFilter(this);
}

int CQuickFeaturesDefinitionDlg::DoModal() {
  OnInitDialog();
  return CQtDialog::DoModal();
}

void CQuickFeaturesDefinitionDlg::DoDataExchange(CDataExchange& dx) {
  dx.Text(1020, m_strFeatureName);
  dx.Text(1023, m_strValueName);
  dx.Check(1093, m_bShowOnlyRelevant);
  dx.Check(1096, m_bCombinable);
}

bool CQuickFeaturesDefinitionDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    if (watched == gramdlg::Find<QLineEdit>(this, 1020)) NameEditFocus();
    else if (watched == gramdlg::Find<QLineEdit>(this, 1023)) ValueEditFocus();
    else for (int id : {1021, 1024, 1270}) Enable(this, id, false);
  } else if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
    // The Delete key acts as the buttons do, on the current feature.
    if (watched == m_pRows) {
      OnDelete();
      return true;
    }
    if (watched == m_pValues) {
      // OnValueSelected first puts the current row's text into edit 1023, because OnDeleteValue
      // reads the name to delete from there.
      OnValueSelected();
      OnDeleteValue();
      return true;
    }
  }
  return CQtDialog::eventFilter(watched, event);
}

// Compares object names with the id as text, and turns the default off on the other buttons so
// that Enter has one meaning. NameEditFocus and ValueEditFocus move it between Add New and Add
// Value.
void CQuickFeaturesDefinitionDlg::SetDefault(int id) {
  for (QPushButton* b : findChildren<QPushButton*>()) b->setDefault(b->objectName() == QString::number(id));
}

// Runs on each DoModal, so it also resets controls left over from an earlier showing. The order
// counts: disabling comes before OnFeatureButton, whose enabling for the focused feature must win.
void CQuickFeaturesDefinitionDlg::OnInitDialog() {
  CreateFeatureButtons();
  for (int id : {1021, 1094, 1101, 1097, 1019, 1096, 1024, 1270, 1095, 1023}) Enable(this, id, false);
  Enable(this, 1020, true);
  SetDefault(1021);
  if (const int f = m_edit.FindFeature(m_strFocusFeature); !m_strFocusFeature.empty() && f >= 0) OnFeatureButton(f);
  for (size_t v = 0; v < m_visible.size(); ++v) {
    const QuickFeatureRelevanceRow& row = m_edit.m_rows[static_cast<size_t>(m_visible[v])];
    // A negative m_nFocusKind means no row is wanted. Otherwise kind and index must both match,
    // and the search covers just m_visible, so a row hidden by the filter is not highlighted.
    if (m_nFocusKind < 0 || row.m_nKind != m_nFocusKind || row.m_nIndex != m_nFocusIndex) continue;
    m_pRows->setCurrentRow(static_cast<int>(v));
    m_pRows->scrollToItem(m_pRows->item(static_cast<int>(v)), QAbstractItemView::PositionAtCenter);
    break;
  }
}

// Rebuilds the buttons from scratch because each click handler captures the feature's index, which
// can go stale when a feature is added or deleted. Feature 2, for example, gets id 163 and x 32.
// It must not run from a feature button's own click, since the old buttons are deleted at once.
void CQuickFeaturesDefinitionDlg::CreateFeatureButtons() {
  DestroyFeatureButtons();
  for (int f = 0; f < m_edit.FeatureCount(); ++f) {
    auto* b = new CQuickFeatureButton(TextFromBytes(m_edit.Feature(f).m_strName), m_pButtonBand);
    Named(b, 161 + f);
    // Keeps a focused feature button from taking over the default role from the button SetDefault
    // picked.
    b->setAutoDefault(false);
    b->move(kPitch * f, 0);
    b->show();
    connect(b, &QPushButton::clicked, this, [this, f] { OnFeatureButton(f); });
    m_buttons.push_back(b);
  }
  m_pButtonBand->setMinimumWidth(kPitch * m_edit.FeatureCount());
  m_pMatrix->updateGeometry();
  FillRowList();
}

void CQuickFeaturesDefinitionDlg::DestroyFeatureButtons() {
  for (CQuickFeatureButton* b : m_buttons) delete b;
  m_buttons.clear();
}

// Keeps m_visible and the list in step, entry for entry: if m_visible is {2, 5}, list row 1 shows
// m_edit.m_rows[5]. The list must therefore stay unsorted, and m_visible must not change without a
// refill.
void CQuickFeaturesDefinitionDlg::FillRowList() {
  m_pRows->clear();
  m_visible = m_edit.VisibleRows(m_bShowOnlyRelevant != 0);
  for (int r : m_visible) m_pRows->addItem(TextFromBytes(m_edit.m_rows[static_cast<size_t>(r)].m_strName));
  m_pMatrix->update();
}

void CQuickFeaturesDefinitionDlg::RefillValues(int f) {
  m_pValues->clear();
  if (f < 0) return;
  const CQuickFeature& q = m_edit.Feature(f);
  for (int v = 0; v < q.GetValueCount(); ++v) m_pValues->addItem(TextFromBytes(q.GetValue(v).m_strName));
}

// f must be a valid index, which OnFeatureButton checks. Binary values are offered here only while
// the feature has no values.
void CQuickFeaturesDefinitionDlg::ShowFeature(int f) {
  Enable(this, 1019, true);
  Enable(this, 1025, true);
  m_strFeatureName = m_edit.Feature(f).m_strName;
  if (auto* e = gramdlg::Find<QLineEdit>(this, 1020)) e->setText(TextFromBytes(m_strFeatureName));
  RefillValues(f);
  Enable(this, 1270, m_edit.Feature(f).GetValueCount() == 0);
}

void CQuickFeaturesDefinitionDlg::OnFeatureButton(int f) {
  if (f < 0 || f >= m_edit.FeatureCount()) return;
  for (int id : {1021, 1024, 1270}) Enable(this, id, false);
  ShowFeature(f);
  Enable(this, 1094, true);
  // 1270 is left out here, unlike in the first loop, because ShowFeature has just set it from the
  // number of values.
  for (int id : {1021, 1024, 1095}) Enable(this, id, false);
  Enable(this, 1023, true);
  m_bCombinable = m_edit.Feature(f).m_bCombinable ? 1 : 0;
  if (auto* c = gramdlg::Find<QCheckBox>(this, 1096)) {
    c->setEnabled(true);
    c->setChecked(m_bCombinable != 0);
  }
  Enable(this, 1101, m_bCombinable != 0);
  Enable(this, 1019, true);
  Enable(this, 1097, true);
}

// Runs on focus and again on typing. The text may become a new name, so Add New is opened as the
// default while Delete and the value controls are closed until a feature button is clicked.
void CQuickFeaturesDefinitionDlg::NameEditFocus() {
  m_pRows->clearSelection();
  Enable(this, 1021, true);
  SetDefault(1021);
  for (int id : {1094, 1019, 1025, 1024, 1270, 1095, 1023}) Enable(this, id, false);
}

void CQuickFeaturesDefinitionDlg::ValueEditFocus() {
  m_pRows->clearSelection();
  Enable(this, 1024, true);
  SetDefault(1024);
  for (int id : {1270, 1095, 1097, 1101}) Enable(this, id, false);
}

// Resolves the feature by name, so callers run UpdateData(true) first to bring m_strFeatureName up
// to date. Returns -1, after telling the user, when no feature matches.
int CQuickFeaturesDefinitionDlg::Current() {
  const int f = m_edit.FindFeature(m_strFeatureName);
  if (f < 0) FlashMessage(1000, "%s", CAtnQuickFeatureEdit::kSelectFirst);
  return f;
}

void CQuickFeaturesDefinitionDlg::OnValueSelected() {
  UpdateData(true);
  const int f = Current();
  if (f < 0) return;
  QListWidgetItem* item = m_pValues->currentItem();
  m_strValueName = item ? BytesFromText(item->text()) : std::string();
  // Later handlers call UpdateData(true), which reloads m_strValueName from this edit, so setting
  // the member alone wouldn't be enough.
  if (auto* e = gramdlg::Find<QLineEdit>(this, 1023)) e->setText(TextFromBytes(m_strValueName));
  if (m_edit.Feature(f).FindValue(m_strValueName) >= 0) {
    for (int id : {1096, 1101, 1097, 1095}) Enable(this, id, true);
    for (int id : {1024, 1270}) Enable(this, id, false);
  } else {
    FlashMessage(1000, "Invalid selection ??? dbg code 51682");
  }
}

void CQuickFeaturesDefinitionDlg::OnAddNew() {
  UpdateData(true);
  if (!gramdlg::Passed(m_edit.AddFeature(m_strFeatureName))) return;
  CreateFeatureButtons();
  m_strFeatureName.clear();
  Enable(this, 1094, false);
  Enable(this, 1020, true);
  for (int id : {1021, 1024, 1270, 1095, 1023, 1096, 1101, 1097}) Enable(this, id, false);
  UpdateData(false);
}

void CQuickFeaturesDefinitionDlg::OnDelete() {
  auto* e = gramdlg::Find<QLineEdit>(this, 1020);
  std::string name = e ? BytesFromText(e->text()) : std::string();
  if (name.size() > 256) name.resize(256);
  if (!gramdlg::Passed(m_edit.DeleteFeature(name))) return;
  CreateFeatureButtons();
  m_strFeatureName.clear();
  m_pValues->clear();
  for (int id : {1094, 1021, 1024, 1270, 1095, 1023, 1096, 1101, 1097}) Enable(this, id, false);
  UpdateData(false);
}

void CQuickFeaturesDefinitionDlg::OnAddValue() {
  Enable(this, 1021, false);
  UpdateData(true);
  const int f = m_edit.FindFeature(m_strFeatureName);
  if (!gramdlg::Passed(m_edit.AddValue(m_strFeatureName, m_strValueName))) return;
  RefillValues(f);
  Enable(this, 1095, true);
  for (int id : {1024, 1270, 1097, 1101}) Enable(this, id, false);
  m_strValueName.clear();
  UpdateData(false);
  // Returning to the field lets several values be typed in a row. If the focus really moves,
  // ValueEditFocus reopens Add Value, disabled just above; if it was already here, the next
  // keystroke does so through textEdited.
  if (auto* v = gramdlg::Find<QLineEdit>(this, 1023)) v->setFocus();
}

void CQuickFeaturesDefinitionDlg::OnAddBinaryValues() {
  Enable(this, 1021, false);
  UpdateData(true);
  const int f = m_edit.FindFeature(m_strFeatureName);
  if (!gramdlg::Passed(m_edit.AddBinaryValues(m_strFeatureName))) return;
  RefillValues(f);
  Enable(this, 1095, true);
  for (int id : {1024, 1270, 1097, 1101}) Enable(this, id, false);
  UpdateData(false);
}

void CQuickFeaturesDefinitionDlg::OnDeleteValue() {
  UpdateData(true);
  const int f = m_edit.FindFeature(m_strFeatureName);
  if (!gramdlg::Passed(m_edit.DeleteValue(m_strFeatureName, m_strValueName))) return;
  m_strValueName.clear();
  // The emptied name is pushed out before the final UpdateData(true), which would otherwise read
  // the deleted name back from the edit.
  UpdateData(false);
  RefillValues(f);
  for (int id : {1097, 1101, 1095}) Enable(this, id, false);
  Enable(this, 1270, m_edit.Feature(f).GetValueCount() == 0);
  UpdateData(true);
}

void CQuickFeaturesDefinitionDlg::OnCombinable() {
  UpdateData(true);
  auto* box = gramdlg::Find<QCheckBox>(this, 1096);
  const AtnCheck r = m_edit.SetCombinable(m_strFeatureName, m_bCombinable != 0);
  if (!gramdlg::Passed(r)) {
    // The click has already flipped the box, so a refusal must put both the member and the box
    // back. setChecked doesn't emit clicked, so this handler isn't entered again.
    m_bCombinable = m_bCombinable ? 0 : 1;
    if (box) box->setChecked(m_bCombinable != 0);
    return;
  }
  Enable(this, 1101, m_bCombinable != 0);
}

void CQuickFeaturesDefinitionDlg::OnEditDefaultCombination() {
  UpdateData(true);
  const int f = Current();
  if (f < 0) return;
  CQuickFeature& q = m_edit.Feature(f);
  CQuickFeatureDefaultCombinationDlg dlg(this);
  dlg.m_pFeature = &q;
  // The dialog edits its own copy, which Cancel drops. OK copies it back and marks the edit
  // changed, even if the values came out the same.
  dlg.m_combination.Copy(q.m_defaultCombination);
  if (dlg.DoModal() != QDialog::Accepted) return;
  q.m_defaultCombination.Copy(dlg.m_combination);
  m_edit.m_bChanged = true;
}

void CQuickFeaturesDefinitionDlg::OnEditNamedCombinations() {
  UpdateData(true);
  const int f = Current();
  if (f < 0) return;
  CQuickFeature& q = m_edit.Feature(f);
  CQuickFeatureCombinationsDlg dlg(this);
  dlg.m_pFeature = &q;
  dlg.m_pCombinations = q.m_combinations;
  dlg.m_nCombinations = q.GetCombinationCount();
  if (dlg.DoModal() != QDialog::Accepted) return;
  q.m_combinations = dlg.m_pCombinations;
  m_edit.m_bChanged = true;
}

void CQuickFeaturesDefinitionDlg::OnShowOnlyRelevant() {
  UpdateData(true);
  FillRowList();
}

// row indexes m_edit.m_rows, not the visible list. A zero result refills the list so that the
// relevance filter is applied anew; otherwise the rows stand and a repaint is enough.
void CQuickFeaturesDefinitionDlg::OnCellClicked(int row, int f) {
  if (m_edit.ToggleCell(row, f) == 0) FillRowList();
  else m_pMatrix->update();
}

// Returns true only after the edit has been applied, and false on Cancel, leaving applied
// untouched. m_edit is loaded once, before the loop, so a declined confirmation or failed apply
// shows the dialog again with the user's changes still in it.
bool EditGrammarQuickFeatures(CAtnDoc& doc, QWidget* parent, const QuickFeatureFocus& focus,
                              CQuickFeatureRemap* applied) {
  CQuickFeaturesDefinitionDlg dlg(parent);
  dlg.m_edit.LoadFrom(doc);
  dlg.m_strFocusFeature = focus.m_strFeature;
  dlg.m_nFocusKind = focus.m_nKind;
  dlg.m_nFocusIndex = focus.m_nIndex;
  bool second = false;
  for (;;) {
    if (dlg.DoModal() != QDialog::Accepted) return false;
    // A first OK without changes shows the dialog once more; the next OK goes on to confirmation
    // whether or not anything changed. The flag is also set after a real attempt, so this extra
    // showing happens at most once.
    if (!second && !dlg.m_edit.m_bChanged) {
      second = true;
      continue;
    }
    second = true;
    CQuickFeatureRemap remap;
    if (!ConfirmQuickFeatureEdit(doc, dlg.m_edit.m_features, remap)) continue;
    if (!ApplyQuickFeatureEdit(doc, dlg.m_edit.m_features, dlg.m_edit.m_rows, remap)) continue;
    if (applied) *applied = remap;
    return true;
  }
}
