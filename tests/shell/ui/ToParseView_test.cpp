// The text-to-parse view on a real widget: a double click selects and
// analyses a sentence, the analysed row shows token boxes and class bars
// in their colours, hovering names the word, keys page through the text;
// the corpus statistics view shows the sentence count.
#include <gtest/gtest.h>

#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/SentenceAnalysis.h"
#include "grammar/ParseForestDoc.h"
#include "shell/CorpStatDoc.h"
#include "shell/ToParseActions.h"
#include "shell/ToParseDocument.h"
#include "platform/core/FileIO.h"
#include "platform/docview/DocManager.h"
#include "platform/docview/DocTemplate.h"
#include "shell/ui/ToParseView.h"
#include "tests/shell/SentenceFixture.h"
#include "tests/shell/WorkDirFixture.h"
#include "tests/shell/ui/RunningWorkbench.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/ScriptedUi.h"

namespace {

const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new QtTestEnvironment);

// Whether a pixel of `area` has the colour (within `slack` per channel:
// small text is smoothed).
bool HasColour(const QImage& image, QColor colour, QRect area = {}, int slack = 0) {
  if (area.isNull()) area = image.rect();
  for (int y = std::max(area.top(), 0); y <= std::min(area.bottom(), image.height() - 1); ++y)
    for (int x = std::max(area.left(), 0); x <= std::min(area.right(), image.width() - 1); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.red() - colour.red()) <= slack && std::abs(c.green() - colour.green()) <= slack &&
          std::abs(c.blue() - colour.blue()) <= slack)
        return true;
    }
  return false;
}

void Send(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
  QMouseEvent event(type, QPointF(at), target->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &event);
}

void Key(QWidget* target, int key) {
  QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &event);
}

class ToParseViewTest : public sentencetest::PreparedLanguageTest {
 protected:
  void SetUp() override {
    PreparedLanguageTest::SetUp();
    theApp.m_bAllowParsingFlashRemarks = false;
    text.m_strLines = {"The cats barks. the zork barks.", "Dog barks."};
    for (int i = 0; i < 30; ++i) text.m_strLines.push_back("the dog barks.");
    text.m_nLines = static_cast<int32_t>(text.m_strLines.size());
    text.SplitSentences();
    text.m_pLanguage = &lang;
    text.AddView(&view);
    view.resize(640, 240);
    view.show();
    view.OnInitialUpdate();
    SettleEvents();
  }
  void TearDown() override {
    text.RemoveView(&view);
    theApp.m_bAllowParsingFlashRemarks = true;
    theApp.m_pParseFocusView = nullptr;
    PreparedLanguageTest::TearDown();
  }
  QImage Picture() { return view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
  // The client point of row `row`, a little inside.
  QPoint RowPoint(int row) const {
    RowLayout rows{text.m_nSentences, text.m_nCurrentSentence, view.m_nCurrentRowHeight, text.m_bAnalysed != 0};
    return QPoint(60, rows.TopOf(row) + 8 - view.verticalScrollBar()->value());
  }

  CToParseDocument text;
  CToParseView view;
};

}  // namespace

// A grammar change (the quick-features dialog's OK among them) drops the
// analysis: the open text shows its sentences again, not an empty row.
TEST_F(ToParseViewTest, ADroppedAnalysisShowsTheSentenceAgain) {
  const QImage plain = Picture();
  Send(view.viewport(), QEvent::MouseButtonDblClick, RowPoint(0), Qt::LeftButton, Qt::LeftButton);
  SettleEvents();
  ASSERT_EQ(text.m_bAnalysed, 1);
  ASSERT_NE(view.m_nCurrentRowHeight, kToParseRowHeight);
  lang.m_pSynGramDoc->SetModifiedFlag(true);
  SettleEvents();
  EXPECT_EQ(lang.m_pSentenceAnalysis, nullptr);
  EXPECT_EQ(text.m_bAnalysed, 0);
  EXPECT_EQ(view.m_nCurrentRowHeight, kToParseRowHeight);
  EXPECT_EQ(Picture(), plain);
}

// A closed language (its workspace closed) leaves its texts open: they show
// their sentences, not the analysed row of a record that went.
TEST_F(ToParseViewTest, AClosedLanguageLeavesTheTextShowingItsSentences) {
  const QImage plain = Picture();
  Send(view.viewport(), QEvent::MouseButtonDblClick, RowPoint(0), Qt::LeftButton, Qt::LeftButton);
  SettleEvents();
  ASSERT_EQ(text.m_bAnalysed, 1);
  lang.OnCloseDocument();
  SettleEvents();
  EXPECT_EQ(text.m_bAnalysed, 0);
  EXPECT_EQ(text.m_pLanguage, nullptr);
  EXPECT_EQ(view.m_nCurrentRowHeight, kToParseRowHeight);
  EXPECT_EQ(Picture(), plain);
}

// Three texts of one language in their windows, the language's own and two
// opened on their own (the language current, so it is attached to them),
// analysed in turn: each window shows the analysis of its own sentence only,
// the others their sentences as before.
TEST_F(ToParseViewTest, EachTextWindowShowsTheAnalysisOfItsOwnSentenceOnly) {
  theApp.m_pCurrentLanguage = &lang;
  CToParseDocument first, second;
  CToParseView firstView, secondView;
  struct Text {
    CToParseDocument* doc;
    CToParseView* view;
    std::vector<std::string> tokens;  // of its first sentence
    QImage plain;
  };
  std::vector<Text> texts = {{&text, &view, {"the", "cats", "barks"}, {}},
                             {&first, &firstView, {"dog", "zzz"}, {}},
                             {&second, &secondView, {"cat", "barks"}, {}}};
  first.m_strLines = {"dog zzz."};
  second.m_strLines = {"Cat barks. The dog barks."};
  for (Text& t : texts) {
    if (t.doc != &text) {
      t.doc->m_nLines = static_cast<int32_t>(t.doc->m_strLines.size());
      t.doc->SplitSentences();
      t.doc->AddView(t.view);
      t.view->resize(640, 240);
      t.view->show();
      t.view->OnInitialUpdate();
    }
  }
  SettleEvents();
  for (Text& t : texts) t.plain = t.view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(first.m_pLanguage, nullptr);

  for (size_t analysed : {1, 0, 2, 1}) {
    SCOPED_TRACE(texts[analysed].tokens.front());
    Send(texts[analysed].view->viewport(), QEvent::MouseButtonDblClick, QPoint(60, 12), Qt::LeftButton,
         Qt::LeftButton);
    SettleEvents();
    ASSERT_NE(lang.m_pSentenceAnalysis, nullptr);
    EXPECT_EQ(lang.m_pSentenceAnalysis->m_tokens, texts[analysed].tokens);
    for (size_t i = 0; i < texts.size(); ++i) {
      const Text& t = texts[i];
      SCOPED_TRACE(i);
      ui.Clear();
      Send(t.view->viewport(), QEvent::MouseMove, QPoint(44, 12), Qt::NoButton, Qt::NoButton);
      const QImage now = t.view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
      if (i == analysed) {
        EXPECT_EQ(t.doc->m_bAnalysed, 1);
        EXPECT_EQ(t.view->m_nCurrentRowHeight, 31);
        EXPECT_NE(now, t.plain);
        EXPECT_EQ(ui.StatusTexts(), std::vector<std::string>{"Word: " + t.tokens.front()});
      } else {
        // Its first sentence as it reads, not another text's tokens.
        EXPECT_EQ(t.doc->m_bAnalysed, 0);
        EXPECT_EQ(t.view->m_nCurrentRowHeight, kToParseRowHeight);
        EXPECT_EQ(now, t.plain);
        const std::string& sentence = t.doc->m_strSentences[0];
        EXPECT_EQ(ui.StatusTexts(), std::vector<std::string>{"Word: " + sentence.substr(0, sentence.find(' '))});
      }
    }
  }
  if (const char* dir = ::getenv("SX_DIALOG_SHOTS"))
    for (size_t i = 0; i < texts.size(); ++i)
      texts[i].view->viewport()->grab().save(QString::fromLocal8Bit(dir) + QString("/ToParseView_text%1.png").arg(i));
  first.RemoveView(&firstView);
  second.RemoveView(&secondView);
  theApp.m_pCurrentLanguage = nullptr;
}

TEST_F(ToParseViewTest, DoubleClickSelectsAndAnalysesWithTheTableColours) {
  EXPECT_EQ(view.m_nViewListIndex, 0);
  EXPECT_EQ(theApp.m_ToParseViews.GetAt(0), &view);
  QImage before = Picture();
  EXPECT_TRUE(HasColour(before, QColor(118, 111, 255)));
  EXPECT_TRUE(HasColour(before, QColor(146, 140, 255)));  // sentence 0 is current
  EXPECT_EQ(text.m_bAnalysed, 0);

  Send(view.viewport(), QEvent::MouseButtonDblClick, RowPoint(0), Qt::LeftButton, Qt::LeftButton);
  SettleEvents();
  EXPECT_EQ(text.m_nCurrentSentence, 0);
  EXPECT_EQ(text.m_bAnalysed, 1);
  EXPECT_EQ(theApp.m_pParseFocusView, &view);
  const CSentenceAnalysis& record = *lang.m_pSentenceAnalysis;
  EXPECT_EQ(record.m_tokens, (std::vector<std::string>{"the", "cats", "barks"}));
  EXPECT_EQ(view.m_nCurrentRowHeight, 31);
  ASSERT_NE(record.GetLastForestDoc(), nullptr);

  const QImage analysed = Picture();
  if (const char* dir = ::getenv("SX_DIALOG_SHOTS")) analysed.save(QString::fromLocal8Bit(dir) + "/ToParseView.png");
  const QRect row(0, 4, 640, 31);
  EXPECT_TRUE(HasColour(analysed, QColor(170, 230, 200), row));  // "cats" from its morphological parse
  EXPECT_TRUE(HasColour(analysed, QColor(255, 255, 255), row));  // outlines of lexicon words
  EXPECT_TRUE(HasColour(analysed, QColor(241, 211, 1), row));    // bars of readings the parse uses
  EXPECT_FALSE(HasColour(analysed, QColor(241, 73, 1), row));
  EXPECT_TRUE(HasColour(analysed, QColor(255, 255, 0), QRect(0, 4, 30, 10), 90));  // the number of an analysed row
  EXPECT_TRUE(HasColour(analysed, QColor(0, 255, 0), QRect(0, 12, 30, 10), 90));   // its parse count

  // Hovering names the token, then a word of another row.
  ui.Clear();
  Send(view.viewport(), QEvent::MouseMove, QPoint(44, 12), Qt::NoButton, Qt::NoButton);
  Send(view.viewport(), QEvent::MouseMove, QPoint(42, 4 + 31 + 8), Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(ui.StatusTexts(), (std::vector<std::string>{"Word: the", "Word: the"}));
  Send(view.viewport(), QEvent::MouseMove, QPoint(8, 4 + 31 + 8), Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(ui.StatusTexts().back(), "Word: ");

  // The next sentence has an unknown word and no parse.
  Key(&view, Qt::Key_Down);
  SettleEvents();
  EXPECT_EQ(text.m_nCurrentSentence, 1);
  const QImage unknown = Picture();
  if (const char* dir = ::getenv("SX_DIALOG_SHOTS")) unknown.save(QString::fromLocal8Bit(dir) + "/ToParseViewUnknown.png");
  const QRect row1(0, 4 + 25, 640, 31);
  EXPECT_TRUE(HasColour(unknown, QColor(255, 63, 6), row1));
  EXPECT_TRUE(HasColour(unknown, QColor(241, 73, 1), row1));
  EXPECT_FALSE(HasColour(unknown, QColor(241, 211, 1), row1));
}

// Keys pressed while a notice shows reach the view from the notice's event
// loop, as they do in the program.  Home, then Down over sentences whose
// unknown words each show a notice (no morpheme lexicon), two more Downs
// arriving during those notices: the row that ends current shows its own
// sentence's analysis, no other row shows one, and nothing is reported.
TEST_F(ToParseViewTest, KeysDuringNoticesLeaveEachRowWithItsOwnAnalysis) {
  text.m_strLines = {"the dog barks. xyzzy blorp. the dog, barks. The dog barks. the dog barks!"};
  text.m_nLines = 1;
  text.SplitSentences();
  ASSERT_EQ(text.m_nSentences, 5);
  view.OnUpdate(nullptr, 0, nullptr);
  lang.m_pMorphLexDoc->RemoveAllEntries();
  lang.m_pMorphLexDoc->m_bContentValid = 0;
  std::vector<int> typed = {Qt::Key_Down, Qt::Key_Down};
  std::vector<int> current;  // the current sentence whenever a notice shows
  ui.SetFlashHook([&](const std::string&) {
    current.push_back(text.m_nCurrentSentence);
    if (typed.empty()) return;
    QCoreApplication::postEvent(&view, new QKeyEvent(QEvent::KeyPress, typed.front(), Qt::NoModifier));
    typed.erase(typed.begin());
    QCoreApplication::processEvents();
  });
  Key(&view, Qt::Key_Home);
  Key(&view, Qt::Key_Down);
  SettleEvents();
  ui.SetFlashHook(nullptr);
  ASSERT_TRUE(typed.empty());
  ASSERT_GE(current.size(), 2u);
  EXPECT_EQ(current.front(), 1);  // the keys came while sentence 1 was analysed

  EXPECT_EQ(text.m_nCurrentSentence, 3);
  EXPECT_EQ(text.m_bAnalysed, 1);
  ASSERT_NE(lang.m_pSentenceAnalysis, nullptr);
  EXPECT_EQ(lang.m_pSentenceAnalysis->m_tokens, (std::vector<std::string>{"the", "dog", "barks"}));
  const auto* forest = dynamic_cast<const CParseForestDoc*>(lang.m_pSentenceAnalysis->GetLastForestDoc());
  ASSERT_NE(forest, nullptr);
  EXPECT_EQ(forest->GetCompleteCount(), 1);
  EXPECT_TRUE(ui.Boxes().empty()) << ::testing::PrintToString(ui.Boxes());

  const QImage image = Picture();
  if (const char* dir = ::getenv("SX_DIALOG_SHOTS")) image.save(QString::fromLocal8Bit(dir) + "/ToParseView_fast.png");
  const RowLayout rows{text.m_nSentences, 3, view.m_nCurrentRowHeight, true};
  const int top = rows.TopOf(3) - view.verticalScrollBar()->value();
  const QRect row(0, top, image.width(), rows.HeightOf(3));
  EXPECT_FALSE(HasColour(image, QColor(255, 63, 6)));         // no box of an unknown word anywhere
  EXPECT_TRUE(HasColour(image, QColor(241, 211, 1), row));    // the readings its parse uses
  EXPECT_TRUE(HasColour(image, QColor(0, 255, 0), QRect(0, top + 8, 30, 10), 90));  // its parse count
  const QRect others(0, 0, image.width(), top);
  EXPECT_FALSE(HasColour(image, QColor(241, 211, 1), others));
  EXPECT_FALSE(HasColour(image, QColor(241, 73, 1), others));
}

TEST_F(ToParseViewTest, KeysPageThroughTheTextAndScrollToTheRow) {
  theApp.m_bAutoSentenceAnalysis = false;
  theApp.m_bAutoWordAnalysis = false;
  const int last = text.m_nSentences - 1;
  Key(&view, Qt::Key_End);
  EXPECT_EQ(text.m_nCurrentSentence, last);
  EXPECT_EQ(text.m_bAnalysed, 0);  // only moved
  EXPECT_TRUE(view.IsSentenceVisible(last));
  EXPECT_GT(view.verticalScrollBar()->value(), 0);
  Key(&view, Qt::Key_Down);
  EXPECT_EQ(text.m_nCurrentSentence, last);
  Key(&view, Qt::Key_PageUp);
  const int page = std::max(1, (view.viewport()->height() - 25) / 25 + 1);
  EXPECT_EQ(text.m_nCurrentSentence, last - page);
  Key(&view, Qt::Key_Home);
  EXPECT_EQ(text.m_nCurrentSentence, 0);
  EXPECT_EQ(view.verticalScrollBar()->value(), 0);
  EXPECT_FALSE(view.SelectSentence(text.m_nSentences));
  theApp.m_bAutoSentenceAnalysis = true;
  theApp.m_bAutoWordAnalysis = true;

  // "Not yet" closes on any answer.
  ui.ExpectBox("Not yet", IDCANCEL);
  view.OnContextCommand(ID_TOPARSE_PARSE_TEXT);
  EXPECT_EQ(ui.ExitCode(), -1);
  EXPECT_TRUE(ui.Questions().empty());
}

// A long text: the line-number margin fits its seven-digit numbers, so the
// sentence starts right of a blank gap after the number.
TEST_F(ToParseViewTest, TheNumberMarginFitsTheLargestNumber) {
  theApp.m_bAutoSentenceAnalysis = false;
  theApp.m_bAutoWordAnalysis = false;
  text.m_strSentences.assign(1000001, "the dog barks.");
  text.m_nSentences = static_cast<int32_t>(text.m_strSentences.size());
  view.OnUpdate(nullptr, 0, nullptr);
  Key(&view, Qt::Key_End);
  Key(&view, Qt::Key_Up);  // an unanalysed row, not the current one
  SettleEvents();
  const QPoint row = RowPoint(text.m_nSentences - 1);
  int textX = -1;
  for (int x = 0; x < 200 && textX < 0; ++x)
    if (view.DrawSentences(nullptr, QPoint(x, row.y()), false) == "the") textX = x;
  ASSERT_GT(textX, 40);  // wider than the short texts' margin
  const QImage image = Picture();
  if (const char* dir = ::getenv("SX_DIALOG_SHOTS")) image.save(QString::fromLocal8Bit(dir) + "/ToParse_long.png");
  const QColor background = image.pixelColor(image.width() - 2, row.y());
  const auto ink = [&](int x) {
    for (int y = row.y() - 8; y < row.y() + 12; ++y)
      if (image.pixelColor(x, y) != background) return true;
    return false;
  };
  bool number = false;
  for (int x = 0; x < textX - 3; ++x) number = number || ink(x);
  EXPECT_TRUE(number);
  for (int x = textX - 3; x < textX; ++x) EXPECT_FALSE(ink(x)) << x;
  theApp.m_bAutoSentenceAnalysis = true;
  theApp.m_bAutoWordAnalysis = true;
}

TEST_F(ToParseViewTest, MiddleButtonAnalysesTheWordUnderThePointer) {
  ui.Clear();
  Send(view.viewport(), QEvent::MouseButtonPress, QPoint(66, 4 + 25 + 8), Qt::MiddleButton, Qt::MiddleButton);
  // Row 1 reads "the zork barks.": the second word lies past "the ".
  ASSERT_FALSE(ui.Flashes().empty());
  EXPECT_EQ(ui.Flashes().front().rfind("Analysing <<", 0), 0u);
  ASSERT_NE(lang.m_pSentenceAnalysis, nullptr);
  EXPECT_EQ(lang.m_pSentenceAnalysis->GetTokenCount(), 1);
}

// The middle button on a word of the analysed sentence analyses that word
// alone: the row shows its sentence again, not an empty row.
TEST_F(ToParseViewTest, AWordAnalysedOnTheCurrentSentenceLeavesItsRowShowingTheSentence) {
  const QImage plain = Picture();
  Send(view.viewport(), QEvent::MouseButtonDblClick, RowPoint(0), Qt::LeftButton, Qt::LeftButton);
  SettleEvents();
  ASSERT_EQ(text.m_bAnalysed, 1);
  QPoint cats;
  for (int x = 0; x < view.viewport()->width() && cats.isNull(); ++x)
    if (view.DrawSentences(nullptr, QPoint(x, 12), false) == "cats") cats = QPoint(x, 12);
  ASSERT_FALSE(cats.isNull()) << "no token cats on the analysed row";
  ui.Clear();
  Send(view.viewport(), QEvent::MouseButtonPress, cats, Qt::MiddleButton, Qt::MiddleButton);
  SettleEvents();
  ASSERT_FALSE(ui.Flashes().empty());
  EXPECT_EQ(ui.Flashes().front(), "Analysing <<cats>>");
  EXPECT_EQ(lang.m_pSentenceAnalysis->GetTokenCount(), 1);
  EXPECT_EQ(text.m_nCurrentSentence, 0);
  EXPECT_EQ(text.m_bAnalysed, 0);
  EXPECT_EQ(view.m_nCurrentRowHeight, kToParseRowHeight);
  EXPECT_EQ(Picture(), plain);
}

TEST(CorpStatView, ShowsTheSentenceCountOfTheTestText) {
  ScriptedUi ui;
  CLanguageDoc lang;
  CToParseDocument text;
  text.m_strLines = {"One. Two. Three?"};
  text.SplitSentences();
  CCorpStatDoc stats;
  EXPECT_EQ(CorpStatText(stats), "");
  stats.m_pParentDoc = &lang;
  EXPECT_EQ(CorpStatText(stats), "");
  lang.m_pCorpusTextDoc = &text;
  EXPECT_EQ(CorpStatText(stats), "3 Sentences");

  CCorpStatView view;
  stats.AddView(&view);
  view.resize(200, 60);
  view.show();
  SettleEvents();
  const QImage image = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
  SaveShot(view, "CorpStatView");
  EXPECT_TRUE(HasColour(image, QColor(118, 111, 255)));
  EXPECT_TRUE(HasColour(image, QColor(255, 255, 0)));
  stats.RemoveView(&view);
  lang.m_pCorpusTextDoc = nullptr;
  stats.m_pParentDoc = nullptr;
}

class ToParseFileOpen : public RunningWorkbench {};

TEST_F(ToParseFileOpen, TextFilesOpenInATextToParseView) {
  ScriptedUi ui;
  ui.SetLenient(true);
  Start();
  AttachToParseViews();
  const std::string body = "One sentence. Another one!\n";
  WriteFileAtomically("sample.txt", body.data(), body.size());
  CDocument* opened = theApp.GetDocManager()->OpenDocumentFile("sample.txt");
  SettleEvents();
  auto* text = dynamic_cast<CToParseDocument*>(opened);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->m_nSentences, 2);
  ASSERT_EQ(text->GetViews().size(), 1u);
  auto* view = dynamic_cast<CToParseView*>(text->GetViews().front());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(theApp.m_ToParseViews.m_nCount, 1);
  EXPECT_EQ(theApp.m_CorpStatViews.m_nCount, 0);
  // Its frame takes the text-to-parse region.
  const CWindowLayout& layout = theApp.m_layout;
  EXPECT_EQ(view->m_sizePage.width() > 0, layout.m_nLexiconLeft > layout.m_nLeftColumn);
  if (const char* dir = ::getenv("SX_DIALOG_SHOTS"))
    windows_->MainFrame()->grab().save(QString::fromLocal8Bit(dir) + "/ToParseInWorkbench.png");
  text->OnCloseDocument();
  SettleEvents();
  EXPECT_EQ(theApp.m_ToParseViews.m_nCount, 0);
}

TEST_F(ToParseFileOpen, ThreeTextsTileThreeColumnsOfOneRow) {
  ScriptedUi ui;
  ui.SetLenient(true);
  Start();
  AttachToParseViews();
  std::vector<CToParseView*> views;
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
    const std::string body = "A sentence.\n";
    WriteFileAtomically(name, body.data(), body.size());
    auto* text = dynamic_cast<CToParseDocument*>(theApp.GetDocManager()->OpenDocumentFile(name));
    ASSERT_NE(text, nullptr);
    views.push_back(dynamic_cast<CToParseView*>(text->GetViews().front()));
    SettleEvents();
  }
  const CWindowLayout& l = theApp.m_layout;
  // No corpus statistics: the texts' region reaches the left edge.
  const LayoutRect region{0, 0, l.m_nLexiconLeft, l.m_nTopBandBottom};
  ASSERT_GT(region.right - region.left, 30);
  const std::vector<LayoutRect> cells = PlaceViewGrid(3, region);
  for (size_t k = 0; k < views.size(); ++k) {
    QWidget* frame = views[k]->parentWidget();
    while (frame && !frame->inherits("QMdiSubWindow")) frame = frame->parentWidget();
    ASSERT_NE(frame, nullptr);
    const LayoutRect& c = cells[k];
    EXPECT_EQ(frame->geometry(), QRect(c.left, c.top, c.right - c.left, c.bottom - c.top)) << k;
  }
  EXPECT_EQ(theApp.m_ToParseViews.m_nCount, 3);
  EXPECT_EQ(views[2]->m_nViewListIndex, 2);
  for (CToParseView* v : views) v->GetDocument()->OnCloseDocument();
  SettleEvents();
}
