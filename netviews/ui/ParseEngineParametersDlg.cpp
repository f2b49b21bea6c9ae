/*
 * Builds a form with one edit per parser limit and moves the numbers between the edits and
 * m_params. The table kParseLimitEdits ties a control id to a field index; the constructor uses it
 * to label the rows, DoDataExchange to read and write them. Field turns the same index into the
 * member itself.
 */
#include "netviews/ui/ParseEngineParametersDlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "netviews/AtnViewModel.h"
#include "netviews/ui/GramDialogParts.h"

namespace {

// Gives a reference, so the constructor can clear a limit and the exchange can write it through
// the index. An index without a case of its own lands on m_nMaxParsesPerForest, so a new field
// needs its case here.
int32_t& Field(ParseEngineParameters& p, int field) {
  switch (field) {
    case ParseEngineParameters::kMaxOverallTreeLevels: return p.m_nMaxOverallTreeLevels;
    case ParseEngineParameters::kMaxBiSwingsPerPair: return p.m_nMaxBiSwingsPerPair;
    case ParseEngineParameters::kMaxStationsPerLink: return p.m_nMaxStationsPerLink;
    case ParseEngineParameters::kMaxLinksPerBiSwing: return p.m_nMaxLinksPerBiSwing;
    default: return p.m_nMaxParsesPerForest;
  }
}

}  // namespace

CParseEngineParametersDlg::CParseEngineParametersDlg(QWidget* parent) : CQtDialog(parent) {
  using gramdlg::Named;
  setObjectName(QStringLiteral("167"));
  setWindowTitle(QStringLiteral("Parse Engine Parameters"));
  setFont(QFont(QStringLiteral("Arial"), 8));
  for (int f = 0; f < ParseEngineParameters::kFieldCount; ++f) Field(m_params, f) = 0;
  auto* form = new QFormLayout;
  // Top to bottom: stations, links, parses, levels, bi-chains.
  for (int id : {1067, 1068, 1069, 1070, 1071}) {
    // An id missing from the table would keep field 0 and show that field's label.
    int field = 0;
    for (const ParseLimitEdit& e : kParseLimitEdits)
      if (e.id == id) field = e.field;
    auto* edit = Named(new QLineEdit, id);
    edit->setMaximumWidth(70);
    form->addRow(QString::fromLatin1(ParseEngineParameters::kRanges[field].m_pszLabel), edit);
  }
  auto* buttons = new QDialogButtonBox;
  auto* ok = gramdlg::Button(1, "OK");
  ok->setDefault(true);
  buttons->addButton(ok, QDialogButtonBox::AcceptRole);
  buttons->addButton(gramdlg::Button(2, "Cancel"), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
}

void CParseEngineParametersDlg::DoDataExchange(CDataExchange& dx) {
  for (const ParseLimitEdit& e : kParseLimitEdits) {
    const ParseEngineParameters::Range& r = ParseEngineParameters::kRanges[e.field];
    dx.Int(e.id, Field(m_params, e.field), r.m_nMin, r.m_nMax);
  }
}
