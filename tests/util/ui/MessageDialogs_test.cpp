/*
 * Runs the real Qt dialogs behind the message functions and answers them from a script. A message
 * call blocks in its dialog's own event loop, where the timer of ModalScript still fires, finds
 * the active modal widget and runs the next step on it. The script must therefore exist before the
 * first message call, with its steps in the order in which the dialogs open. The flash window is
 * instead observed by an event filter while it paints.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <deque>
#include <functional>

#include "platform/core/SystemError.h"
#include "util/Messages.h"
#include "util/ui/QtUiBackend.h"
#include "tests/support/QtTestEnvironment.h"

namespace {

// Answers the modal dialogs as they come up, one step per dialog.
class ModalScript {
 public:
  // The timer looks for a modal dialog every 10 ms. It is a member, so its connection to the
  // lambda that uses `this` ends with the script.
  explicit ModalScript(std::initializer_list<std::function<void(QWidget*)>> steps) : m_steps(steps) {
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      QWidget* w = QApplication::activeModalWidget();
      // Nothing happens while no dialog is up, while the current one has had its step, or once the
      // steps have run out.
      if (!w || w->property("sx_handled").toBool() || m_steps.empty()) return;
      // Marked before the step runs: a dialog can stay open after its step or while the step is
      // still running, and the next tick would otherwise spend another step on it.
      w->setProperty("sx_handled", true);
      // The step is taken off the queue before it runs, so a dialog opened from within it gets the
      // following step.
      auto step = m_steps.front();
      m_steps.pop_front();
      step(w);
    });
    m_timer.start(10);
  }
  // True once each step has been started; checked at the end of a test, it shows that all the
  // expected dialogs came up.
  bool Done() const { return m_steps.empty(); }

 private:
  std::deque<std::function<void(QWidget*)>> m_steps;
  QTimer m_timer;
};

QPushButton* Button(QWidget* w, const char* name) { return w->findChild<QPushButton*>(QString::fromLatin1(name)); }

// A key pressed where the user would press it: the focused control of `w`.
void PressKey(QWidget* w, Qt::Key key) {
  // The events go straight to the focused control if it belongs to `w`, else to `w` itself, so the
  // result does not depend on which window the desktop has made active.
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QWidget* target = QApplication::focusWidget() && QApplication::focusWidget()->window() == w
                        ? QApplication::focusWidget()
                        : w;
  QApplication::sendEvent(target, &press);
  QApplication::sendEvent(target, &release);
}

void PressEscape(QWidget* w) { PressKey(w, Qt::Key_Escape); }

class QtDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestApplication(true);
    // Clears what the message functions remember, so one test does not affect the next.
    ResetMessageState();
  }
  QtUiBackend backend;
};

TEST_F(QtDialogsTest, QuestionDialogAnswers) {
  // The five steps answer the five calls below in order. The typed "noun phrase" comes back as its
  // first letter, 'n'.
  ModalScript script{
      [](QWidget* w) {
        EXPECT_EQ(w->objectName(), "QuestionDlg");
        EXPECT_EQ(w->windowTitle(), "Question");
        EXPECT_EQ(w->findChild<QLabel*>("text")->text(), "Proceed with <Noun>?");
        EXPECT_FALSE(Button(w, "Exit")->isVisible());
        EXPECT_TRUE(Button(w, "Yes")->isVisible() && Button(w, "No")->isVisible() && Button(w, "Ok")->isVisible());
        w->findChild<QLineEdit*>("answer")->setText("noun phrase");
        Button(w, "Ok")->click();
      },
      [](QWidget* w) { PressEscape(w); },
      [](QWidget* w) {
        // The moved position must be kept: the next step finds its new dialog at the same place.
        w->move(40, 30);
        Button(w, "Yes")->click();
      },
      [](QWidget* w) {
        EXPECT_EQ(w->pos(), QPoint(40, 30));  // where the user left it
        Button(w, "Ok")->click();
      },
      [](QWidget* w) {
        w->findChild<QLineEdit*>("answer")->setText("y");
        Button(w, "Ok")->click();
      },
  };
  EXPECT_EQ(PrGetch("Proceed with <%s>?", "Noun"), 'n');
  EXPECT_EQ(PrGetch("Delete it?"), 0);  // Esc
  EXPECT_EQ(PrGetch("Again?"), 'y');
  // Ok with nothing typed counts as 'y'.
  EXPECT_EQ(PrGetch("Ok on an empty field?"), 'y');
  EXPECT_EQ(PrGetString("Name?"), "");
  EXPECT_TRUE(script.Done());
}

TEST_F(QtDialogsTest, YesNoDialogIgnoresEscape) {
  ModalScript script{[](QWidget* w) {
    EXPECT_EQ(w->objectName(), "YesNoDlg");
    EXPECT_EQ(w->windowTitle(), "Question");
    // There is no close button, and Esc and close() must leave the dialog open, so the user has to
    // choose one of its buttons.
    EXPECT_FALSE(w->windowFlags() & Qt::WindowCloseButtonHint);
    PressEscape(w);
    w->close();
    EXPECT_TRUE(w->isVisible());
    Button(w, "No")->click();
  }};
  EXPECT_EQ(PrYesNo("Add <%s> to a lexicon?", "Haus"), 'n');
  EXPECT_TRUE(script.Done());
}

TEST_F(QtDialogsTest, MessageBoxesAndTheAbortConfirmation) {
  ModalScript script{
      [](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        // A failed ASSERT leaves just this lambda, not the test, so the box is never used through
        // a null pointer.
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle(), "Save");
        EXPECT_EQ(box->text(), "Save <German>?");
        EXPECT_EQ(box->icon(), QMessageBox::Warning);
        EXPECT_EQ(box->buttons().size(), 3);
        EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));  // MB_DEFBUTTON2
        // Cancel is not returned to the caller: it opens the abort confirmation that the next step
        // answers. Refusing to abort there makes the same PrMessageBox call return IDNO.
        box->button(QMessageBox::Cancel)->click();
      },
      [](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle(), "Attention");
        EXPECT_EQ(box->text(), "Do you REALLY want to ABORT the program?");
        EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
        box->button(QMessageBox::No)->click();
      },
      [](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle(), "Application Level Error #2 <ERROR_FILE_NOT_FOUND>");
        EXPECT_EQ(box->text(), "Error in  Open To Read ");
        PressEscape(w);  // no Cancel: Esc does nothing
        w->close();
        EXPECT_TRUE(w->isVisible());
        box->button(QMessageBox::Retry)->click();
      },
  };
  EXPECT_EQ(PrMessageBox("Save", MB_YESNOCANCEL | MB_ICONWARNING | MB_DEFBUTTON2, "Save <%s>?", "German"), IDNO);
  // The title of the retry box is built from this stored error, number 2 with its name.
  SetLastSystemError(ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(AskRetryOnError(" Open To Read "));
  EXPECT_TRUE(script.Done());
}

// Enter in the offer of the problems not shown answers No: nothing more opens.
TEST_F(QtDialogsTest, EnterInTheOfferOfHeldProblemsShowsNoneOfThem) {
  // Counts the boxes opened after the offer. The three spare closeExtra steps would close them if
  // Enter showed the held problems, so the test would fail rather than hang. They are meant to
  // stay unused, which is why Done() is not checked.
  int extra = 0;
  const auto closeExtra = [&extra](QWidget* w) {
    ++extra;
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    (box->button(QMessageBox::No) ? box->button(QMessageBox::No) : box->button(QMessageBox::Ok))->click();
  };
  ModalScript script{
      [](QWidget* w) {
        EXPECT_EQ(qobject_cast<QMessageBox*>(w)->text(), "Problem 1");
        PressKey(w, Qt::Key_Return);
      },
      [](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), "3 more problems in Demo.ogm were not shown.\n\nShow them one by one?");
        EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
        PressKey(w, Qt::Key_Return);
      },
      closeExtra, closeExtra, closeExtra,
  };
  {
    // With a budget of 1, problem 1 is shown and problems 2 to 4 are held, though each call still
    // returns IDOK. The offer to show the 3 held ones comes when the budget leaves its scope.
    MessageBudget budget("Demo.ogm", 1);
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(PrMessageBox("Question", MB_OK, "Problem %d", i), IDOK);
  }
  EXPECT_EQ(extra, 0);
}

// Records what the flash window looked like when it was painted.
class PaintSpy : public QObject {
 public:
  // Installed on the application, the filter sees the events of all widgets, so it picks out
  // paints of a label inside the flash window. Returning false lets each event go on to its
  // receiver.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      auto* label = qobject_cast<QLabel*>(watched);
      if (label && label->window()->objectName() == "FlashMessageDlg") {
        painted = label->text();
        geometry = label->window()->frameGeometry();
        title = label->window()->windowTitle();
      }
    }
    return false;
  }
  QString painted, title;
  QRect geometry;
};

TEST_F(QtDialogsTest, FlashWindowPaintsBeforeItBlocks) {
  QWidget owner;
  owner.setGeometry(100, 80, 600, 400);
  owner.show();
  // The flash window is centred on this owner. The owner is a local, so the pointer is set back to
  // null before it is destroyed.
  SetMessageOwnerWindow(&owner);
  PaintSpy spy;
  // A paint must be seen during the blocking call itself; the text recorded here is compared
  // afterwards.
  TestApplication(true).installEventFilter(&spy);
  QElapsedTimer timer;
  timer.start();
  FlashMessage(150, "Loaded %d entries", 3);
  const qint64 elapsed = timer.elapsed();
  TestApplication(true).removeEventFilter(&spy);
  SetMessageOwnerWindow(nullptr);

  EXPECT_EQ(spy.painted, "Loaded 3 entries");
  EXPECT_EQ(spy.title, "Flash");
  EXPECT_GE(elapsed, 150);
  // Two pixels of tolerance allow for rounding when the window is centred.
  EXPECT_NEAR(spy.geometry.center().x(), owner.frameGeometry().center().x(), 2);
  EXPECT_NEAR(spy.geometry.center().y(), owner.frameGeometry().center().y(), 2);
  for (QWidget* w : QApplication::topLevelWidgets())
    EXPECT_FALSE(w->objectName() == "FlashMessageDlg" && w->isVisible());
}

}  // namespace
