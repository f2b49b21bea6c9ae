#include "platform/qt/QtView.h"

CQtView::CQtView(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }

void CQtView::ShowWindow(bool show) {
  CView::ShowWindow(show);
  setVisible(show);
}

void CQtView::PostNcDestroy() {
  hide();
  deleteLater();
}
