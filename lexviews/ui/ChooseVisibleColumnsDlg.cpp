/*
 * Lets the user pick lexicon columns in a tree whose items carry their candidate's type number as
 * item data. ChooseVisibleColumns copies flags and counts into m_choice, and loading the dialog
 * builds the tree from it. Mouse presses on the tree's viewport pass through the event filter to
 * the click handlers, which change m_choice, redraw the item concerned and show the new column
 * count. The caller's model is written after OK, which the column limit can refuse.
 */
#include "lexviews/ui/ChooseVisibleColumnsDlg.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/qt/QtText.h"

namespace {

template <class W>
W* Named(W* widget, int id) {
  widget->setObjectName(QString::number(id));
  return widget;
}

// The type is stored with the item because labels repeat and the shown text changes with the
// repetition count.
constexpr int kTypeRole = Qt::UserRole;

// One 16 x 16 image: a shape per base image (0 root, 1 entry property,
// 2 interpretation, 3 coword, 6 class property, others plain), drawn
// hollow, or filled with a tick for the visible look.
QPixmap DrawImage(int base, bool visible) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing, true);
  static const QColor kColors[10] = {QColor(90, 90, 90),  QColor(30, 90, 200), QColor(150, 60, 170),
                                     QColor(200, 120, 0), QColor(0, 140, 140), QColor(120, 120, 0),
                                     QColor(0, 150, 60),  QColor(160, 40, 40), QColor(60, 60, 160),
                                     QColor(100, 100, 100)};
  const QColor color = kColors[base % 10];
  p.setPen(QPen(color, 1.5));
  p.setBrush(visible ? QBrush(color.lighter(150)) : QBrush(Qt::white));
  const QRectF box(2.5, 2.5, 11, 11);
  switch (base % 10) {
    case 0:  // the root: a folder
      p.drawRect(QRectF(1.5, 4.5, 13, 9));
      p.drawRect(QRectF(1.5, 2.5, 6, 2));
      break;
    case 2:  // a diamond
      p.drawPolygon(QPolygonF({QPointF(8, 1.5), QPointF(14.5, 8), QPointF(8, 14.5), QPointF(1.5, 8)}));
      break;
    case 3:  // a circle
      p.drawEllipse(box);
      break;
    case 6:  // a rounded box
      p.drawRoundedRect(box, 3, 3);
      break;
    default:
      p.drawRect(box);
      break;
  }
  if (visible) {
    p.setPen(QPen(Qt::black, 2));
    p.drawPolyline(QPolygonF({QPointF(4.5, 8), QPointF(7, 11), QPointF(12, 4.5)}));
  }
  return pixmap;
}

}  // namespace

std::vector<QIcon> CChooseVisibleColumnsDlg::CandidateImages() {
  std::vector<QIcon> images;
  // The position in the list is the number ItemImage returns: 6 is the hollow rounded box, 16 the
  // same box filled and ticked.
  for (int n = 0; n < 20; ++n) images.emplace_back(DrawImage(n % 10, n >= 10));
  return images;
}

CChooseVisibleColumnsDlg::CChooseVisibleColumnsDlg(QWidget* parent) : CQtDialog(parent) {
  setObjectName(QStringLiteral("175"));
  setWindowTitle(QStringLiteral("Choose Visible Columns in the Lexicon"));
  setFont(QFont(QStringLiteral("Arial"), 8));
  // A menu closed without a choice gives a null action and so 0, which OnRightButtonDown takes as
  // no command.
  m_runMenu = [](QMenu& menu, const QPoint& pos) {
    QAction* chosen = menu.exec(pos);
    return chosen ? chosen->data().toInt() : 0;
  };

  m_pTree = Named(new QTreeWidget, 1000);
  m_pTree->setHeaderHidden(true);
  m_pTree->setRootIsDecorated(true);
  m_pTree->setIconSize(QSize(16, 16));
  m_pTree->setMinimumSize(300, 480);
  // Qt delivers an item view's mouse events to its viewport, so a filter on the tree itself would
  // not see the clicks on items.
  m_pTree->viewport()->installEventFilter(this);
  m_imageList = CandidateImages();

  auto* text1 = new QLabel(QStringLiteral(
      "Left clicking on items makes them visible or not. Only items visible in the tree can become visible columns. "
      "Some items cannot become visible columns. "));
  auto* text2 = new QLabel(QStringLiteral(
      "Items in plural can't be made visible but click right on their immediate childitem to change how many "
      "repetitions of their children should be visible."));
  for (QLabel* l : {text1, text2}) {
    l->setWordWrap(true);
    l->setMinimumWidth(220);
  }
  m_pCount = Named(new QLineEdit, 1003);
  m_pCount->setReadOnly(true);
  m_pCount->setMaximumWidth(60);
  auto* countRow = new QHBoxLayout;
  countRow->addWidget(new QLabel(QStringLiteral("Number of Visible Columns:")));
  countRow->addWidget(m_pCount);
  countRow->addStretch(1);

  auto button = [](int id, const char* text) {
    auto* b = Named(new QPushButton(QString::fromLatin1(text)), id);
    // Keeps a focused button from taking over the Enter key, which belongs to the default button
    // OK.
    b->setAutoDefault(false);
    return b;
  };
  QPushButton* def = button(1008, "Default");
  connect(def, &QPushButton::clicked, this, &CChooseVisibleColumnsDlg::OnDefault);
  auto* defRow = new QHBoxLayout;
  defRow->addWidget(def);
  defRow->addWidget(new QLabel(QStringLiteral("Set visible columns to the current default.")), 1);
  auto* fileRow = new QHBoxLayout;
  for (auto [id, text] : {std::pair{1012, "Save as"}, std::pair{1013, "Load"}, std::pair{1023, "Set as Default"}}) {
    QPushButton* b = button(id, text);
    b->setEnabled(false);
    fileRow->addWidget(b);
  }
  auto* fileText = new QLabel(QStringLiteral("This setting can be saved as a special File."));
  fileText->setWordWrap(true);

  auto* ok = button(1, "OK");
  ok->setDefault(true);
  auto* cancel = button(2, "Cancel");
  connect(ok, &QPushButton::clicked, this, &CChooseVisibleColumnsDlg::accept);
  connect(cancel, &QPushButton::clicked, this, &CChooseVisibleColumnsDlg::reject);
  auto* okRow = new QHBoxLayout;
  okRow->addStretch(1);
  okRow->addWidget(ok);
  okRow->addWidget(cancel);

  auto* side = new QVBoxLayout;
  side->addWidget(text1);
  side->addWidget(text2);
  side->addLayout(countRow);
  side->addLayout(defRow);
  side->addLayout(fileRow);
  side->addWidget(fileText);
  side->addStretch(1);
  side->addLayout(okRow);

  auto* top = new QHBoxLayout(this);
  top->addWidget(m_pTree, 1);
  top->addLayout(side);
}

void CChooseVisibleColumnsDlg::Refill() {
  m_pTree->clear();
  // clear() has just deleted the items, so the pointer kept for the repetition menu would dangle.
  m_hMenuItem = nullptr;
  const auto& candidates = m_choice.m_columnModel.m_candidates;
  // Held in a std::function so that the lambda can call itself. It adds an item, then each child's
  // subtree below it, so the child lists must not form a cycle.
  std::function<void(QTreeWidgetItem*, int32_t)> add = [&](QTreeWidgetItem* parent, int32_t type) {
    QTreeWidgetItem* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_pTree);
    item->setText(0, QString::fromLatin1(VisibleColumnsTreeLabel(type)));
    item->setData(0, kTypeRole, type);
    for (int32_t child : candidates[static_cast<size_t>(type)].m_children) add(item, child);
  };
  add(nullptr, kColRoot);
  m_pTree->expandAll();
  // Comes after the labels are set, because ItemText works from the text an item already shows and
  // appends the count to it.
  RefreshItems();
}

QTreeWidgetItem* CChooseVisibleColumnsDlg::ItemOf(int32_t type) const {
  for (QTreeWidgetItemIterator it(m_pTree); *it; ++it)
    if ((*it)->data(0, kTypeRole).toInt() == type) return *it;
  return nullptr;
}

void CChooseVisibleColumnsDlg::RefreshItem(QTreeWidgetItem* item) {
  const int32_t type = item->data(0, kTypeRole).toInt();
  // The shown text goes in and comes back with its old count replaced, so refreshing an item twice
  // changes nothing.
  item->setText(0, TextFromBytes(m_choice.ItemText(type, BytesFromText(item->text(0)))));
  item->setIcon(0, m_imageList[static_cast<size_t>(m_choice.ItemImage(type))]);
}

void CChooseVisibleColumnsDlg::RefreshItems() {
  for (QTreeWidgetItemIterator it(m_pTree); *it; ++it) RefreshItem(*it);
  ShowCount();
}

void CChooseVisibleColumnsDlg::ShowCount() { m_pCount->setText(QString::number(m_choice.CountColumns())); }

void CChooseVisibleColumnsDlg::DoDataExchange(CDataExchange& dx) {
  // There is nothing to store: the handlers write each change straight into m_choice.
  if (!dx.IsStoring()) Refill();
}

void CChooseVisibleColumnsDlg::OnLeftButtonDown(QTreeWidgetItem* item) {
  // A group, or a press outside the items, changes no candidate and leaves the item as it is.
  if (item && m_choice.Toggle(item->data(0, kTypeRole).toInt())) RefreshItem(item);
  ShowCount();
}

void CChooseVisibleColumnsDlg::OnRightButtonDown(QTreeWidgetItem* item, const QPoint& globalPos) {
  if (!item) return;
  const int32_t type = item->data(0, kTypeRole).toInt();
  if (!HasRepetitionMenu(type)) return;
  // Candidate and item are remembered before the menu runs, since OnRepetitionCommand receives the
  // command number alone.
  m_nMenuCandidate = type;
  m_hMenuItem = item;
  QMenu menu(this);
  auto add = [&menu](int command, const QString& text) { menu.addAction(text)->setData(command); };
  add(kRepetitionCommandFirst, QStringLiteral("0 or 1 such visible columns"));
  menu.addSeparator();
  // The command number encodes the count: n = 2 adds 2501 and n = 11 adds 2510, which the model
  // turns back into 2 and 11.
  for (int n = 2; n <= 11; ++n) add(kRepetitionCommandFirst + n - 1, QString::number(n));
  menu.addSeparator();
  add(kRepetitionCommandMore, QStringLiteral("More"));
  add(kRepetitionCommandCancel, QStringLiteral("Cancel"));
  // Centred at the point.
  const QSize size = menu.sizeHint();
  // The menu isn't shown yet, so its size comes from the size hint. Half of it is taken off the
  // point: a 100 by 300 menu opens 50 left of and 150 above the click.
  const int command = m_runMenu(menu, globalPos - QPoint(size.width() / 2, size.height() / 2));
  // "Cancel" has a number of its own and is passed on too; the model ignores it because it lies
  // outside the repetition range.
  if (command) OnRepetitionCommand(command);
}

void CChooseVisibleColumnsDlg::OnRepetitionCommand(int command) {
  if (m_nMenuCandidate < 0) return;
  if (m_choice.OnRepetitionCommand(m_nMenuCandidate, command) && m_hMenuItem) RefreshItem(m_hMenuItem);
  ShowCount();
}

void CChooseVisibleColumnsDlg::OnDefault() {
  m_choice.SetDefault();
  // SetDefault rewrites every candidate, so every item is redrawn and not just one.
  RefreshItems();
}

void CChooseVisibleColumnsDlg::accept() {
  // When the limit refuses the choice the dialog stays open with the choice unchanged.
  if (m_choice.CanAccept()) CQtDialog::accept();
}

bool CChooseVisibleColumnsDlg::eventFilter(QObject* watched, QEvent* event) {
  // The filter runs before the tree sees the press. A left press is passed on afterwards, so the
  // tree still selects and folds.
  if (watched == m_pTree->viewport() && event->type() == QEvent::MouseButtonPress) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    QTreeWidgetItem* item = m_pTree->itemAt(mouse->position().toPoint());
    if (mouse->button() == Qt::LeftButton) {
      // Clicks on the expansion arrow only fold.
      if (item && m_pTree->visualItemRect(item).contains(mouse->position().toPoint())) OnLeftButtonDown(item);
    } else if (mouse->button() == Qt::RightButton) {
      OnRightButtonDown(item, mouse->globalPosition().toPoint());
      // The right press ends here and doesn't reach the tree, so it can't change the selection.
      return true;
    }
  }
  return CQtDialog::eventFilter(watched, event);
}

bool ChooseVisibleColumns(QWidget* parent, CLexColumnModel& model) {
  CChooseVisibleColumnsDlg dlg(parent);
  // Flags and counts alone are copied; the child lists that shape the tree are those of the
  // dialog's own model.
  for (int32_t t = 0; t < kColCandidateCount; ++t) {
    const CLexColumnCandidate& from = model.m_candidates[static_cast<size_t>(t)];
    CLexColumnCandidate& to = dlg.m_choice.Candidate(t);
    to.m_bVisible = from.m_bVisible;
    to.m_nRepetition = from.m_nRepetition;
  }
  // On Cancel the caller's model has not been touched.
  if (dlg.DoModal() != QDialog::Accepted) return false;
  for (int32_t t = 0; t < kColCandidateCount; ++t) {
    CLexColumnCandidate& to = model.m_candidates[static_cast<size_t>(t)];
    to.m_bVisible = dlg.m_choice.Candidate(t).m_bVisible;
    to.m_nRepetition = dlg.m_choice.Candidate(t).m_nRepetition;
  }
  // The columns follow from the flags and counts, so they are rebuilt once all candidates have
  // been copied back.
  model.ExpandColumns();
  return true;
}
