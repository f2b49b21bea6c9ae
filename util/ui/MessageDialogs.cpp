/*
 * Builds the library's dialogs and decides where they open and what may close them. Their common
 * base places a window once, just before it is first shown, and then writes the user's moves back
 * to the remembered position. The two question dialogs store their answer and end with result 1,
 * which tells the caller that the answer counts. The flash window runs no event loop of its own:
 * ShowPainted and CloseFlashWindow push its appearance and disappearance through to the window
 * system around a blocking caller.
 */
#include "util/ui/MessageDialogs.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QVBoxLayout>
#include <QWindow>

#include "util/Messages.h"
#include "util/WindowPlacement.h"
#include "platform/qt/QtText.h"

namespace {

PlacementRect RectOf(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }

QLabel* MakeText(const std::string& text, QWidget* parent) {
  auto* label = new QLabel(QStringLiteral("&YourText"), parent);
  label->setObjectName(QStringLiteral("text"));
  label->setTextFormat(Qt::PlainText);  // texts hold "<name>" often
  label->setWordWrap(true);
  // The format is set before the text, so Qt never tries to detect markup in it.
  label->setText(TextFromBytes(text));
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

QPushButton* MakeButton(const char* text, QWidget* parent) {
  auto* button = new QPushButton(QString::fromLatin1(text), parent);
  button->setObjectName(QString::fromLatin1(text));
  button->setAutoDefault(false);
  return button;
}

}  // namespace

void PlaceLibraryWindow(QWidget* window, QWidget* owner, const DialogPosition* remembered) {
  QWidget* ownerWindow = owner ? owner->window() : nullptr;
  // An owner inside a larger window counts as that window, so the dialog opens on the screen where
  // the user works; the primary screen serves when there is no owner.
  QScreen* screen = ownerWindow && ownerWindow->screen() ? ownerWindow->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const PlacementRect area = RectOf(screen->availableGeometry());
  const QSize size = window->frameGeometry().size();
  PlacementPoint p;
  if (remembered && remembered->placed) {
    p = PlaceOnScreen(remembered->x, remembered->y, size.width(), size.height(), area);
  } else {
    // A hidden owner has no useful place to centre over, so the screen area stands in for it.
    const PlacementRect over = ownerWindow && ownerWindow->isVisible() ? RectOf(ownerWindow->frameGeometry()) : area;
    p = CenterOverOwner(over, size.width(), size.height(), area);
  }
  window->move(p.x, p.y);
}

LibraryDialog::LibraryDialog(QWidget* owner, Qt::WindowFlags flags, DialogPosition* remembered)
    : QDialog(owner, flags), m_owner(owner), m_remembered(remembered) {}

// Both show() and exec() come through here. The size must be settled before placing, since
// centring depends on it, and m_placed keeps a later hide and show from moving the window back.
void LibraryDialog::setVisible(bool visible) {
  if (visible && !m_placed) {
    adjustSize();
    PlaceLibraryWindow(this, m_owner, m_remembered);
    m_placed = true;
  }
  QDialog::setVisible(visible);
}

void LibraryDialog::moveEvent(QMoveEvent* event) {
  QDialog::moveEvent(event);
  // The test for visibility leaves out the move made by the placing itself, so only moves of a
  // window on screen are remembered. pos() includes the frame, as move() expects, so the stored
  // point can be used again unchanged.
  if (m_remembered && m_placed && isVisible()) *m_remembered = {true, pos().x(), pos().y()};
}

// The position lives outside the dialog and is shared, so the next question opens where this one
// was left. Escape keeps QDialog's own handling and ends exec() with 0.
QuestionDialog::QuestionDialog(const std::string& text, QWidget* owner)
    : LibraryDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint,
                    &QuestionDialogPosition()) {
  setObjectName(QStringLiteral("QuestionDlg"));
  setWindowTitle(QStringLiteral("Question"));
  setMinimumWidth(380);
  QLabel* label = MakeText(text, this);
  m_edit = new QLineEdit(this);
  m_edit->setObjectName(QStringLiteral("answer"));
  QPushButton* ok = MakeButton("Ok", this);
  QPushButton* no = MakeButton("No", this);
  QPushButton* yes = MakeButton("Yes", this);
  QPushButton* exitButton = MakeButton("Exit", this);
  exitButton->hide();
  ok->setDefault(true);  // Enter in the field confirms what was typed

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(exitButton);
  buttons->addWidget(ok);
  buttons->addWidget(no);
  buttons->addWidget(yes);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(buttons);
  layout->addWidget(label);
  layout->addWidget(m_edit);

  connect(ok, &QPushButton::clicked, this, [this] {
    const std::string typed = BytesFromText(m_edit->text());
    Answer(typed.empty() ? "y" : typed);
  });
  connect(yes, &QPushButton::clicked, this, [this] { Answer("y"); });
  connect(no, &QPushButton::clicked, this, [this] { Answer("n"); });
  connect(exitButton, &QPushButton::clicked, this, &QDialog::reject);
  m_edit->setFocus();
}

// The answer is stored before done() ends exec(), so the caller can read it as soon as exec()
// returns 1.
void QuestionDialog::Answer(const std::string& answer) {
  m_answer = answer;
  done(1);
}

YesNoDialog::YesNoDialog(const std::string& text, QWidget* owner)
    : LibraryDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint, &YesNoDialogPosition()) {
  setObjectName(QStringLiteral("YesNoDlg"));
  setWindowTitle(QStringLiteral("Question"));
  setMinimumWidth(435);
  QLabel* label = MakeText(text, this);
  QPushButton* yes = MakeButton("Yes", this);
  QPushButton* no = MakeButton("No", this);
  yes->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(yes, 1);
  buttons->addWidget(no, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addLayout(buttons);
  connect(yes, &QPushButton::clicked, this, [this] { Answer("y"); });
  connect(no, &QPushButton::clicked, this, [this] { Answer("n"); });
}

void YesNoDialog::Answer(const char* answer) {
  m_answer = answer;
  done(1);
}

void YesNoDialog::closeEvent(QCloseEvent* event) {
  // exec() starts with result 0, and only Answer sets it to 1. A close that belongs to done(1)
  // therefore passes, while one from the window system before an answer is ignored.
  if (result() == 1) {
    QDialog::closeEvent(event);
    return;
  }
  event->ignore();
}

// With no remembered position each flash window is placed afresh over its owner.
FlashWindow::FlashWindow(const std::string& text, QWidget* owner)
    : LibraryDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint,
                    nullptr) {
  setObjectName(QStringLiteral("FlashMessageDlg"));
  setWindowTitle(QStringLiteral("Flash"));
  setMinimumWidth(480);
  auto* label = new QLabel(QStringLiteral("?"), this);
  label->setObjectName(QStringLiteral("text"));
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  QFont font = label->font();
  font.setPointSize(16);
  label->setFont(font);
  label->setText(TextFromBytes(text));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label);
}

void FlashWindow::ShowPainted() {
  show();
  raise();
  // Wait (briefly) until the window system shows the window, then paint it
  // at once: nothing is painted while the caller blocks.
  QElapsedTimer waited;
  waited.start();
  QWindow* handle = windowHandle();
  // The wait ends after about 500 ms even if the window never becomes exposed, so a slow or hidden
  // display cannot hang the caller. User input is held back, so that no click or key starts other
  // work in the middle of it.
  while (handle && !handle->isExposed() && waited.elapsed() < 500) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    if (!handle->isExposed()) QThread::msleep(2);
  }
  // repaint() draws at once instead of queueing a paint event; the event pass and sync() then hand
  // the result to the window system.
  repaint();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  QGuiApplication::sync();
}

void FlashWindow::closeEvent(QCloseEvent* event) {
  if (m_closing) {
    QDialog::closeEvent(event);
    return;
  }
  event->ignore();
}

// Hides the window but does not delete it; that stays with the caller. The events and sync() make
// it vanish even if the caller goes on blocking.
void CloseFlashWindow(FlashWindow* window) {
  window->m_closing = true;
  window->hide();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  QGuiApplication::sync();
}
