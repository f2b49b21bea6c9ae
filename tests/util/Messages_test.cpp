#include "util/Messages.h"

#include <gtest/gtest.h>

#include "platform/core/SystemError.h"
#include "tests/support/ScriptedUi.h"
#include "util/WindowPlacement.h"

namespace {

class MessagesTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetMessageState(); }
  ScriptedUi ui;
};

// A backend whose question dialogs cannot be shown.
class NoDialogUi : public ScriptedUi {
 public:
  int Question(const std::string&, std::string&) override { return -1; }
  int YesNo(const std::string&, std::string&) override { return -1; }
};

TEST_F(MessagesTest, PrGetchAnswers) {
  struct Case {
    const char* answer;
    int expected;
  } cases[] = {
      {"y", 'y'}, {"n", 'n'}, {"", 'y'} /* Ok on an empty field */, {"no thanks", 'n'}, {"42", '4'},
      {"\xC3\xA9t\xC3\xA9", static_cast<signed char>('\xC3')},
  };
  for (const Case& c : cases) {
    ui.Answer(c.answer);
    EXPECT_EQ(PrGetch("Go on with %s?", "it"), c.expected) << c.answer;
  }
  EXPECT_EQ(ui.Questions().back(), "Go on with it?");
}

TEST_F(MessagesTest, CancelledQuestionNeverRepeatsThePreviousAnswer) {
  ui.Answer(ScriptedUi::kCancel);
  EXPECT_EQ(PrGetch("first"), 0);
  ui.Answer("y");
  EXPECT_EQ(PrGetch("delete it?"), 'y');
  ui.Answer(ScriptedUi::kCancel);
  EXPECT_EQ(PrGetch("delete the other one?"), 0);
  EXPECT_EQ(LastAnswerText(), "y");  // kept for display only
  ui.Answer(ScriptedUi::kCancel);
  EXPECT_EQ(PrGetString("name?"), "");
}

TEST_F(MessagesTest, DialogThatCannotBeShownAnswersNeutrally) {
  NoDialogUi failing;  // installed over the fixture's backend
  failing.ExpectBox("Error during PrGetch");
  EXPECT_EQ(PrYesNo("a"), 0);
  EXPECT_EQ(PrGetString("b"), "");
  EXPECT_EQ(PrGetch("c"), 0);
  ASSERT_EQ(failing.Shown_().size(), 1u);
  EXPECT_EQ(failing.Shown_()[0].caption, "You shouldn't continue");
  EXPECT_EQ(failing.Shown_()[0].text, "Error during PrGetch");
}

TEST_F(MessagesTest, PrGetStringAnswers) {
  struct Case {
    const char* answer;
    const char* expected;
  } cases[] = {{"y", ""}, {"", ""}, {"n", "n"}, {"Noun", "Noun"}};
  for (const Case& c : cases) {
    ui.Answer(c.answer);
    EXPECT_EQ(PrGetString("Class name for %d?", 3), c.expected) << c.answer;
  }
  ui.Answer(std::string(300, 'x'));
  EXPECT_EQ(PrGetString("long"), std::string(kAnswerTextLimit, 'x'));
}

TEST_F(MessagesTest, PrYesNoAnswersYOrN) {
  ui.Answer("y");
  ui.Answer("n");
  EXPECT_EQ(PrYesNo("Add <%s>?", "Haus"), 'y');
  EXPECT_EQ(PrYesNo("Add <%s>?", "Maus"), 'n');
  ASSERT_EQ(ui.Shown_().size(), 2u);
  EXPECT_EQ(ui.Shown_()[1].kind, "yesno");
  EXPECT_EQ(ui.Shown_()[1].text, "Add <Maus>?");
}

TEST_F(MessagesTest, PrMessageBoxAbortConfirmation) {
  ui.AnswerBox(IDYES);
  EXPECT_EQ(PrMessageBox("Cap", MB_YESNOCANCEL, "Save %s?", "x"), IDYES);

  // Cancel, then No: the caller gets IDNO, never IDCANCEL.
  ui.AnswerBox(IDCANCEL);
  ui.AnswerBox(IDNO);
  EXPECT_EQ(PrMessageBox("Cap", MB_YESNOCANCEL, "Save?"), IDNO);
  EXPECT_EQ(ui.ExitCode(), -1);
  const auto& confirm = ui.Shown_().back();
  EXPECT_EQ(confirm.caption, "Attention");
  EXPECT_EQ(confirm.text, "Do you REALLY want to ABORT the program?");
  EXPECT_EQ(confirm.type, unsigned(MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2));

  // Abort, then Yes: the program ends with a non-zero code.
  ui.AnswerBox(IDABORT);
  ui.AnswerBox(IDYES);
  PrMessageBox("Cap", MB_ABORTRETRYIGNORE, "Disk?");
  EXPECT_NE(ui.ExitCode(), -1);
  EXPECT_NE(ui.ExitCode(), 0);
  EXPECT_TRUE(ui.AllAnswersUsed());
}

TEST_F(MessagesTest, FormattedTextsAreBounded) {
  const std::string big(3000, 'a');
  ui.AnswerBox(IDOK);
  PrMessageBox("c", MB_OK, "%s", big.c_str());
  EXPECT_EQ(ui.Boxes().back().size(), kMessageTextLimit);

  // A cut never splits a UTF-8 character.
  std::string umlauts;
  for (int i = 0; i < 600; ++i) umlauts += "\xC3\xBC";
  EXPECT_EQ(FormatMessageTextF("%s", umlauts.c_str()).size(), 1022u);
  EXPECT_EQ(FormatMessageTextF("%d-%s", 7, "x"), "7-x");
}

TEST_F(MessagesTest, FlashMessage) {
  FlashMessage(800, "Loaded %d entries", 12);
  ASSERT_EQ(ui.Shown_().size(), 1u);
  EXPECT_EQ(ui.Shown_()[0].kind, "flash");
  EXPECT_EQ(ui.Shown_()[0].ms, 800);
  EXPECT_EQ(ui.Shown_()[0].text, "Loaded 12 entries");

  // 249 characters pass; 250 or more first ask "Err" and are cut to 251.
  FlashMessage(100, "%s", std::string(249, 'b').c_str());
  EXPECT_EQ(ui.Questions().size(), 0u);
  ui.Answer("y");
  FlashMessage(100, "%s", std::string(400, 'c').c_str());
  EXPECT_EQ(ui.Questions(), std::vector<std::string>{"Err"});
  EXPECT_EQ(ui.Flashes().back(), std::string(kFlashTextLimit, 'c'));
}

TEST_F(MessagesTest, RetryBoxTexts) {
  SetLastSystemError(ERROR_SHARING_VIOLATION);
  ui.AnswerBox(IDRETRY);
  ui.AnswerBox(IDABORT);
  EXPECT_TRUE(AskRetryOnError("FhOpenToAppend(\"%s\")", "a.bc$"));
  EXPECT_FALSE(AskRetryOnError("FhClose()"));
  EXPECT_EQ(ui.ExitCode(), -1);  // Abort here never ends the program
  ASSERT_EQ(ui.Shown_().size(), 2u);
  EXPECT_EQ(ui.Shown_()[0].caption, "Application Level Error #32 <ERROR_SHARING_VIOLATION>");
  EXPECT_EQ(ui.Shown_()[0].text, "Error in FhOpenToAppend(\"a.bc$\")");
  EXPECT_EQ(ui.Shown_()[0].type, unsigned(MB_ABORTRETRYIGNORE | MB_ICONWARNING));

  EXPECT_EQ(RetryBoxErrorName(ERROR_BAD_PATHNAME), "ERROR_BAD_PATHNAME");
  EXPECT_EQ(RetryBoxErrorName(ERROR_DISK_FULL),
            "Look up this rare error code in <search: Error codes> (2nd item): numerical listing");
}

// A damaged file's problems: a few are shown, the rest offered at the end.
TEST_F(MessagesTest, ABudgetShowsTheFirstProblemsAndOffersTheRest) {
  const auto problems = [](int n) {
    for (int i = 1; i <= n; ++i) PrMessageBox("Question", MB_OK, "Problem %d", i);
  };
  {
    MessageBudget budget("Demo.lng", 3);
    problems(7);
    EXPECT_EQ(budget.HeldCount(), 4);
    // Questions are asked whatever the budget.
    ui.ExpectBox("Keep it?", IDYES);
    EXPECT_EQ(PrMessageBox("Question", MB_YESNO, "Keep it?"), IDYES);
    EXPECT_EQ(ui.Boxes(), (std::vector<std::string>{"Problem 1", "Problem 2", "Problem 3", "Keep it?"}));
    ui.ExpectBox("4 more problems in Demo.lng were not shown.\n\nShow them one by one?", IDNO);
  }
  EXPECT_EQ(ui.Boxes().size(), 5u);
  // No is the offer's default button.
  EXPECT_EQ(ui.Shown_().back().type, unsigned(MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2));
  EXPECT_TRUE(ui.AllAnswersUsed());

  // Shown one by one until the user stops; nested budgets count as one.
  ui.Clear();
  {
    MessageBudget budget("Demo.ogm", 2);
    {
      MessageBudget inner("Demo.slx", 2);
      problems(3);
    }
    problems(2);
    ui.ExpectBox("3 more problems in Demo.ogm", IDYES);
    ui.ExpectBox("Problem 3\n\n(1 of 3 more) Show the next one?", IDYES);
    ui.ExpectBox("Problem 1\n\n(2 of 3 more) Show the next one?", IDNO);
  }
  EXPECT_EQ(ui.Boxes().size(), 5u);
  EXPECT_TRUE(ui.AllAnswersUsed());

  // The last one held is shown with OK; one held problem is named so.
  ui.Clear();
  {
    MessageBudget budget("One.sgm", 1);
    problems(2);
    ui.ExpectBox("1 more problem in One.sgm was not shown.\n\nShow it one by one?", IDYES);
    ui.ExpectBox("Problem 2");
  }
  EXPECT_EQ(ui.Shown_().back().type & MB_TYPEMASK, unsigned(MB_OK));
  EXPECT_TRUE(ui.AllAnswersUsed());

  // Without a budget every box is shown.
  ui.Clear();
  problems(7);
  EXPECT_EQ(ui.Boxes().size(), 7u);
}

TEST_F(MessagesTest, ABudgetShowsANoticeRepeatedAtOnceOnce) {
  {
    MessageBudget budget("Demo.lng");
    for (int i = 0; i < 19; ++i) FlashMessage(1000, "Inconsistent Phrase");
    FlashMessage(1000, "Lexicon Loaded");
    FlashMessage(1000, "Inconsistent Phrase");
    ui.ExpectBox("Problem");
    PrMessageBox("Question", MB_OK, "Problem");
    FlashMessage(1000, "Inconsistent Phrase");  // after a box it is news again
  }
  EXPECT_EQ(ui.Flashes(),
            (std::vector<std::string>{"Inconsistent Phrase", "Lexicon Loaded", "Inconsistent Phrase", "Inconsistent Phrase"}));
  // Notices count against the budget too.
  ui.Clear();
  {
    MessageBudget budget("Demo.lng", 2);
    for (const char* text : {"a", "b", "c", "d"}) FlashMessage(500, "%s", text);
    ui.ExpectBox("2 more problems in Demo.lng", IDYES);
    ui.ExpectBox("c\n\n(1 of 2 more)", IDYES);
    ui.ExpectBox("d");
  }
  EXPECT_EQ(ui.Flashes(), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(ui.AllAnswersUsed());
  ui.Clear();
  FlashMessage(500, "same");
  FlashMessage(500, "same");
  EXPECT_EQ(ui.Flashes().size(), 2u);  // outside a budget nothing is dropped
}

TEST(DialogNesting, StackIsBoundedAndBalanced) {
  int windows[10];
  EXPECT_EQ(InnermostDialogWindow(), nullptr);
  {
    DialogNesting outer(&windows[0]);
    EXPECT_EQ(InnermostDialogWindow(), &windows[0]);
    std::vector<std::unique_ptr<DialogNesting>> inner;
    for (int i = 1; i < 10; ++i) inner.push_back(std::make_unique<DialogNesting>(&windows[i]));
    EXPECT_EQ(DialogNestingDepth(), 10);
    EXPECT_EQ(InnermostDialogWindow(), &windows[kDialogStackEntries - 1]);
    while (inner.size() > 2) inner.pop_back();
    EXPECT_EQ(InnermostDialogWindow(), &windows[2]);
  }
  EXPECT_EQ(DialogNestingDepth(), 0);
  EXPECT_EQ(InnermostDialogWindow(), nullptr);
}

TEST(WindowPlacement, CentresAndClamps) {
  const PlacementRect screen{0, 0, 1920, 1080};
  struct Case {
    PlacementRect owner;
    int w, h;
    int x, y;
  } cases[] = {
      {{100, 100, 800, 600}, 400, 200, 300, 300},    // centred over the owner
      {{0, 0, 1920, 1080}, 401, 201, 759, 439},      // rounding toward zero
      {{1700, 900, 400, 300}, 400, 200, 1520, 880},  // pushed back onto the screen
      {{-500, -400, 300, 200}, 400, 200, 0, 0},      // owner off the top left
      {{0, 0, 1920, 1080}, 2500, 1200, 0, 0},        // larger than the screen
  };
  for (const Case& c : cases) {
    const PlacementPoint p = CenterOverOwner(c.owner, c.w, c.h, screen);
    EXPECT_EQ(p.x, c.x) << c.owner.left;
    EXPECT_EQ(p.y, c.y) << c.owner.left;
  }
  const PlacementPoint remembered = PlaceOnScreen(1800, 50, 300, 100, screen);
  EXPECT_EQ(remembered.x, 1620);
  EXPECT_EQ(remembered.y, 50);
  // A second screen to the left keeps its own edges.
  const PlacementPoint left = PlaceOnScreen(-2000, 10, 300, 100, PlacementRect{-1280, 0, 1280, 1024});
  EXPECT_EQ(left.x, -1280);
}

}  // namespace
