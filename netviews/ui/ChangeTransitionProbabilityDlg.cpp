/*
 * Lets the user shift the relative probabilities of the transitions that leave one node by moving
 * sliders. The constructor loads the rows' probabilities into m_model and builds the widgets of
 * each row. A finished slider move goes to OnSliderReleased, which rebalances the model, and
 * ShowValues then writes the model back to the widgets. The list position k is the shared index
 * into m_rows, m_model, m_sliders and m_values, wherever the row sits on screen.
 */
#include "netviews/ui/ChangeTransitionProbabilityDlg.h"

#include <algorithm>

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "platform/qt/QtText.h"

namespace {

std::vector<float> ProbabilitiesOf(const std::vector<CChangeTransitionProbabilityDlg::Row>& rows) {
  std::vector<float> p;
  for (const auto& r : rows) p.push_back(r.m_fProbability);
  return p;
}

QLineEdit* ReadOnly(const QString& text, int id) {
  auto* edit = new QLineEdit(text);
  edit->setReadOnly(true);
  edit->setObjectName(QString::number(id));
  return edit;
}

}  // namespace

// m_model is built from the member m_rows, not from the parameter, which has been moved from by
// then. This relies on m_rows being declared before m_model in the class.
CChangeTransitionProbabilityDlg::CChangeTransitionProbabilityDlg(std::vector<Row> rows, int32_t picked, QWidget* parent)
    : CQtDialog(parent), m_rows(std::move(rows)), m_nPicked(picked), m_model(ProbabilitiesOf(m_rows)) {
  setObjectName(QStringLiteral("177"));
  setWindowTitle(QStringLiteral("Change Transition Probability (relative to other Transitions from same Node)"));
  // Sized before any row is built, because makeRow stores by list position and the picked row
  // comes first.
  m_sliders.resize(m_rows.size(), nullptr);
  m_values.resize(m_rows.size(), nullptr);
  auto* layout = new QVBoxLayout(this);
  // The label fields open wide enough for the longest label (within reason)
  // and read from its start.
  int labelWidth = 0;
  const QFontMetrics metrics = fontMetrics();
  for (const Row& row : m_rows)
    labelWidth = std::max(labelWidth, metrics.horizontalAdvance(TextFromBytes(row.m_strFullLabel)) + 16);
  labelWidth = std::min(labelWidth, 360);
  // Builds one row of widgets for list position k. The lower rows take their object names from k:
  // position 2 gets 1002, 1102, 1202 and 1302; the top row has fixed ones.
  auto makeRow = [&](QGridLayout* grid, int gridRow, int32_t k, bool top) {
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setRange(0, 1000);
    slider->setMinimumWidth(220);
    slider->setObjectName(QString::number(top ? 1154 : 1000 + k));
    QLineEdit* value = ReadOnly({}, top ? 1003 : 1100 + k);
    value->setMaximumWidth(60);
    QLineEdit* label = ReadOnly(TextFromBytes(m_rows[static_cast<size_t>(k)].m_strFullLabel), top ? 1018 : 1200 + k);
    label->setMinimumWidth(labelWidth);
    label->setCursorPosition(0);
    QLineEdit* target = ReadOnly(QString::number(m_rows[static_cast<size_t>(k)].m_nTarget), top ? 1127 : 1300 + k);
    target->setMaximumWidth(60);
    grid->addWidget(slider, gridRow, 0);
    grid->addWidget(value, gridRow, 1);
    grid->addWidget(label, gridRow, 2);
    grid->addWidget(target, gridRow, 3);
    m_sliders[static_cast<size_t>(k)] = slider;
    m_values[static_cast<size_t>(k)] = value;
    connect(slider, &QSlider::sliderReleased, this, [this, k, slider] { OnSliderReleased(k, slider->value()); });
    // Keys and clicks on the groove move the slider without a release.
    connect(slider, &QSlider::actionTriggered, this, [this, k, slider](int action) {
      // Qt sends actionTriggered before the slider's value is updated, so the call is queued and
      // reads the new value. Drags (SliderMove) are left out, since sliderReleased reports their
      // end.
      if (action != QAbstractSlider::SliderMove && !m_bShowing)
        QMetaObject::invokeMethod(this, [this, k, slider] { OnSliderReleased(k, slider->value()); }, Qt::QueuedConnection);
    });
  };
  layout->addWidget(new QLabel(QStringLiteral("TRANSITION:")));
  auto* top = new QGridLayout;
  top->addWidget(new QLabel(QStringLiteral("Relative Probability:  0% ... 100%")), 0, 0);
  top->addWidget(new QLabel(QStringLiteral("0...1000")), 0, 1);
  top->addWidget(new QLabel(QStringLiteral("Transition Label")), 0, 2);
  top->addWidget(new QLabel(QStringLiteral("To Node #")), 0, 3);
  // With a picked position outside the list there is no top row, and the loop below puts all rows
  // in the scroll area.
  if (m_nPicked >= 0 && m_nPicked < static_cast<int32_t>(m_rows.size())) makeRow(top, 1, m_nPicked, true);
  layout->addLayout(top);
  layout->addWidget(new QLabel(QStringLiteral("OTHER TRANSITIONS FROM SAME NODE:")));
  auto* area = new QScrollArea;
  area->setWidgetResizable(true);
  auto* inner = new QWidget;
  auto* grid = new QGridLayout(inner);
  int r = 0;
  for (int32_t k = 0; k < static_cast<int32_t>(m_rows.size()); ++k)
    if (k != m_nPicked) makeRow(grid, r++, k, false);
  grid->setRowStretch(r, 1);
  area->setWidget(inner);
  // Room for one to six rows of 34 pixels plus 10: three rows give 112, ten rows give 214 and
  // scroll.
  area->setMinimumHeight(std::min(6, std::max(1, r)) * 34 + 10);
  layout->addWidget(area, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
  buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  ShowValues();
}

void CChangeTransitionProbabilityDlg::ShowValues() {
  m_bShowing = true;
  for (int32_t k = 0; k < m_model.Count(); ++k) {
    if (QSlider* s = m_sliders[static_cast<size_t>(k)]) s->setValue(m_model.SliderPosition(k));
    if (QLineEdit* v = m_values[static_cast<size_t>(k)]) v->setText(QString::number(m_model.FieldValue(k)));
  }
  m_bShowing = false;
}

// The model has the last word: the field shows the raw position first, then ShowValues overwrites
// it and the other rows with the rebalanced values.
void CChangeTransitionProbabilityDlg::OnSliderReleased(int32_t k, int position) {
  if (QLineEdit* v = m_values[static_cast<size_t>(k)]) v->setText(QString::number(position));
  m_model.Rebalance(k, position);
  ShowValues();
}

void CChangeTransitionProbabilityDlg::DoDataExchange(CDataExchange&) {}
