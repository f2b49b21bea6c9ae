// The library's own dialogs: the question dialog (text, edit field, Yes, No
// and Ok; Esc cancels), the yes/no dialog (only Yes and No close it) and the
// flash window.  Each remembers where the user moved it.
#pragma once

#include <QDialog>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
struct DialogPosition;

// Places a library window: at its remembered position when it has one, else
// centred over `owner` (over the screen when there is none); always kept on
// the screen.
void PlaceLibraryWindow(QWidget* window, QWidget* owner, const DialogPosition* remembered);

// Question dialog; object name "QuestionDlg".  exec() gives 1 when answered
// (answer() is "y", "n" or the typed text, "y" for Ok on an empty field),
// 0 when cancelled.
class QuestionDialog : public QDialog {
  Q_OBJECT
 public:
  QuestionDialog(const std::string& text, QWidget* owner);
  const std::string& answer() const { return m_answer; }
  void setVisible(bool visible) override;

 protected:
  void moveEvent(QMoveEvent* event) override;

 private:
  void Answer(const std::string& answer);
  bool m_placed = false;
  QLabel* m_text;
  QLineEdit* m_edit;
  QWidget* m_owner;
  std::string m_answer;
};

// Yes/no dialog, without a close button; object name "YesNoDlg".  Esc and
// closing are ignored; exec() gives 1 with answer() "y" or "n".
class YesNoDialog : public QDialog {
  Q_OBJECT
 public:
  YesNoDialog(const std::string& text, QWidget* owner);
  const std::string& answer() const { return m_answer; }
  void reject() override {}  // Esc and the window manager's close
  void setVisible(bool visible) override;

 protected:
  void moveEvent(QMoveEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void Answer(const char* answer);
  bool m_placed = false;
  QWidget* m_owner;
  std::string m_answer;
};

// The flash window: a topmost notice captioned "Flash" that the user cannot
// close; object name "FlashMessageDlg".
class FlashWindow : public QDialog {
  Q_OBJECT
 public:
  FlashWindow(const std::string& text, QWidget* owner);
  // Shows the window and paints it before returning.
  void ShowPainted();
  void reject() override {}

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QWidget* m_owner;
  bool m_closing = false;
  friend void CloseFlashWindow(FlashWindow* window);
};
void CloseFlashWindow(FlashWindow* window);
