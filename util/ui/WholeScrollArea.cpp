/*
 * Wraps a dialog body in a scroll area whose size hint follows the body, because QScrollArea
 * limits its own hint.
 */
#include "util/ui/WholeScrollArea.h"

#include <QScrollArea>
#include <QScrollBar>

namespace {

class WholeArea : public QScrollArea {
 public:
  QSize sizeHint() const override {
    if (!widget()) return QScrollArea::sizeHint();
    const int frame = 2 * frameWidth();
    // Room for the vertical bar is included, so its appearance does not squeeze the body.
    return widget()->sizeHint() + QSize(frame + verticalScrollBar()->sizeHint().width(), frame);
  }
};

}  // namespace

QScrollArea* WholeScrollArea(QWidget* body) {
  auto* scroll = new WholeArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The scroll area takes ownership of body.
  scroll->setWidget(body);
  return scroll;
}
