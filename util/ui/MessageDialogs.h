// The library's own dialogs: the question dialog (text, edit field, Yes, No
// and Ok; Esc cancels), the yes/no dialog (only Yes and No close it) and the
// flash window.  The two question dialogs remember where the user moved them.
#pragma once

#include <QDialog>
#include <string>

class QLineEdit;
struct DialogPosition;

// Places a library window: at its remembered position when it has one, else
// centred over `owner` (over the screen when there is none); always kept on
// the screen.
void PlaceLibraryWindow(QWidget* window, QWidget* owner, const DialogPosition* remembered);

// A library dialog: placed (PlaceLibraryWindow) just before it is first
// shown, so that it does not centre itself; with a `remembered` position it
// keeps where the user moves it there.
class LibraryDialog : public QDialog {
  Q_OBJECT
 public:
  LibraryDialog(QWidget* owner, Qt::WindowFlags flags, DialogPosition* remembered);
  void setVisible(bool visible) override;

 protected:
  void moveEvent(QMoveEvent* event) override;

 private:
  QWidget* m_owner;
  DialogPosition* m_remembered;
  bool m_placed = false;
};

// Question dialog; object name "QuestionDlg".  exec() gives 1 when answered
// (answer() is "y", "n" or the typed text, "y" for Ok on an empty field),
// 0 when cancelled.
class QuestionDialog : public LibraryDialog {
  Q_OBJECT
 public:
  QuestionDialog(const std::string& text, QWidget* owner);
  const std::string& answer() const { return m_answer; }

 private:
  void Answer(const std::string& answer);
  QLineEdit* m_edit;
  std::string m_answer;
};

// Yes/no dialog, without a close button; object name "YesNoDlg".  Esc and
// closing are ignored; exec() gives 1 with answer() "y" or "n".
class YesNoDialog : public LibraryDialog {
  Q_OBJECT
 public:
  YesNoDialog(const std::string& text, QWidget* owner);
  const std::string& answer() const { return m_answer; }
  void reject() override {}  // Esc and the window manager's close

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void Answer(const char* answer);
  std::string m_answer;
};

// The flash window: a topmost notice captioned "Flash" that the user cannot
// close; object name "FlashMessageDlg".
class FlashWindow : public LibraryDialog {
  Q_OBJECT
 public:
  FlashWindow(const std::string& text, QWidget* owner);
  // Shows the window and paints it before returning.
  void ShowPainted();
  void reject() override {}

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  bool m_closing = false;
  friend void CloseFlashWindow(FlashWindow* window);
};
void CloseFlashWindow(FlashWindow* window);
