/*
 * Answers the message helpers with Qt dialogs while an object of this class is installed as the
 * backend. Calls that need a widget first check for a QApplication and otherwise return a code for
 * "not asked", write to stderr or stay silent. Boxes and questions are owned by the innermost open
 * library dialog, or else by the shared owner window. Status text, progress, trace and beep pass
 * through hooks when these are set.
 */
#include "util/ui/QtUiBackend.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "util/Messages.h"
#include "util/ui/MessageDialogs.h"
#include "platform/qt/QtText.h"

namespace {

// The QPointer turns null when the window is destroyed, so later boxes simply have no owner.
QPointer<QWidget> g_owner;

// A plain QCoreApplication does not count, since widgets need a QApplication.
bool HaveApplication() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

// A question asked while a library dialog is open belongs to the innermost.
QWidget* CurrentOwner() {
  if (void* inner = InnermostDialogWindow()) return static_cast<QWidget*>(inner);
  return g_owner.data();
}

struct BoxButton {
  QMessageBox::StandardButton button;
  int id;
};

// The order matters: MessageBox uses the index here both for the default button and to turn the
// clicked button into its id.
std::vector<BoxButton> ButtonsOf(unsigned type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
      return {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_ABORTRETRYIGNORE:
      return {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
    case MB_YESNOCANCEL:
      return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_YESNO:
      return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
    case MB_RETRYCANCEL:
      return {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
    default:
      return {{QMessageBox::Ok, IDOK}};
  }
}

QMessageBox::Icon IconOf(unsigned type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONERROR:
      return QMessageBox::Critical;
    case MB_ICONQUESTION:
      return QMessageBox::Question;
    case MB_ICONWARNING:
      return QMessageBox::Warning;
    case MB_ICONINFORMATION:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

// Boxes without Cancel (Yes/No, Abort/Retry/Ignore) cannot be left with Esc
// or by closing them: only their buttons answer.
class NoEscapeFilter : public QObject {
 public:
  using QObject::QObject;
  // Key presses go to the focused button first, so the filter sits on the buttons as well as on
  // the box. Close events are stopped only for the box, which is the filter's parent.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) return true;
    if (event->type() == QEvent::Close && watched == parent()) {
      event->ignore();
      return true;
    }
    return false;
  }
};

}  // namespace

void SetMessageOwnerWindow(QWidget* owner) { g_owner = owner; }

QWidget* MessageOwnerWindow() { return g_owner.data(); }

// SetUiBackend returns the backend it replaces. Nested backends must be destroyed in reverse
// order, or the destructor would reinstate the wrong one.
QtUiBackend::QtUiBackend() : m_previous(SetUiBackend(this)) {}

QtUiBackend::~QtUiBackend() { SetUiBackend(m_previous); }

int QtUiBackend::MessageBox(const std::string& caption, unsigned type, const std::string& text) {
  if (!HaveApplication()) return 0;
  QMessageBox box(CurrentOwner());
  box.setWindowTitle(caption.empty() ? QStringLiteral("Error") : TextFromBytes(caption));
  box.setTextFormat(Qt::PlainText);
  box.setText(TextFromBytes(text));
  box.setIcon(IconOf(type));
  const std::vector<BoxButton> buttons = ButtonsOf(type);
  std::vector<QPushButton*> made;
  for (const BoxButton& b : buttons) made.push_back(box.addButton(b.button));
  // The default button is kept as an index in bits 8 and up: 0x100 gives 1, the second button. An
  // index past the last button falls back to the first.
  const size_t def = (type & MB_DEFMASK) >> 8;
  box.setDefaultButton(made[def < made.size() ? def : 0]);
  bool hasCancel = false;
  for (const BoxButton& b : buttons)
    if (b.id == IDCANCEL) {
      box.setEscapeButton(box.button(b.button));
      hasCancel = true;
    }
  NoEscapeFilter filter(&box);
  // A box with only Ok may be left with Escape, which then counts as Ok.
  if ((type & MB_TYPEMASK) == MB_OK) {
    box.setEscapeButton(made[0]);
  } else if (!hasCancel) {
    box.installEventFilter(&filter);
    for (QPushButton* b : made) b->installEventFilter(&filter);
  }
  box.exec();
  const auto* clicked = box.clickedButton();
  for (size_t i = 0; i < made.size(); ++i)
    if (made[i] == clicked) return buttons[i].id;
  // Reached when no button was clicked; the box then counts as cancelled if it has a Cancel
  // button.
  return hasCancel ? IDCANCEL : 0;
}

// Returns 1 when answered, 0 when cancelled and -1 without an application; answer changes only
// with 1.
int QtUiBackend::Question(const std::string& text, std::string& answer) {
  if (!HaveApplication()) return -1;
  QuestionDialog dialog(text, CurrentOwner());
  // Registered after the dialog is built, so CurrentOwner above still finds the outer window,
  // while a box opened during exec() belongs to this dialog.
  DialogNesting nesting(&dialog);
  if (dialog.exec() != 1) return 0;
  answer = dialog.answer();
  return 1;
}

int QtUiBackend::YesNo(const std::string& text, std::string& answer) {
  if (!HaveApplication()) return -1;
  YesNoDialog dialog(text, CurrentOwner());
  DialogNesting nesting(&dialog);
  // This dialog has no cancel, so an end without an answer gives the same -1 as no application.
  if (dialog.exec() != 1) return -1;
  answer = dialog.answer();
  return 1;
}

void QtUiBackend::Flash(int ms, const std::string& text) {
  if (HaveApplication()) {
    FlashWindow window(text, g_owner.data());
    window.ShowPainted();
    // The thread sleeps without handling events, so the window must be fully painted before this;
    // a negative time counts as 0.
    QThread::msleep(static_cast<unsigned long>(ms > 0 ? ms : 0));
    CloseFlashWindow(&window);
  } else {
    std::fprintf(stderr, "[Flash] %s\n", text.c_str());
  }
  QThread::msleep(10);
}

void QtUiBackend::StatusText(const std::string& text) {
  if (onStatusText) onStatusText(text);
}

void QtUiBackend::Progress(int barId, int thousandths) {
  if (onProgress) onProgress(barId, thousandths);
}

void QtUiBackend::Trace(const std::string& text) {
  if (onTrace) {
    onTrace(text);
  } else if (std::getenv("SX_TRACE")) {
    std::fprintf(stderr, "%s\n", text.c_str());
  }
}

void QtUiBackend::Beep() {
  if (onBeep) {
    onBeep();
  } else if (HaveApplication()) {
    QApplication::beep();
  }
}
