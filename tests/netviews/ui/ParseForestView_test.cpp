// The forest view offscreen: a panel per parse, the double click through the
// forest's own grammar, closing and reopening a tree.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "netviews/ui/ParseForestView.h"
#include "platform/core/Archive.h"
#include "util/ui/Drawing.h"
#include "tests/netviews/ui/NetViewsFixture.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/ScriptedUi.h"

namespace {
const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new QtTestEnvironment);

QColor At(const QImage& image, int x, int y) { return image.pixelColor(x, y); }

// Pixels of the names' pale text colour inside the box.
int LitPixels(const QImage& image, const QRect& box) {
  int lit = 0;
  for (int x = box.left(); x <= box.right(); ++x)
    for (int y = box.top(); y <= box.bottom(); ++y) lit += At(image, x, y).red() > 150 && At(image, x, y).green() > 150;
  return lit;
}

// The tool tip a pointer move to `at` shows, read as the move is handled:
// a tip closes on a later window activation or its hide timer, both run by
// the event loop on their own time.
std::string HoverText(QWidget* viewport, QPoint at) {
  QMouseEvent move(QEvent::MouseMove, QPointF(at), viewport->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(viewport, &move);
  return QToolTip::text().toStdString();
}

// The note the view put in `panel` (null for none).
const CParseForestView::HiddenNote* NoteOf(const std::vector<CParseForestView::HiddenNote>& notes, int panel) {
  const auto it = std::find_if(notes.begin(), notes.end(), [&](const auto& n) { return n.panel == panel; });
  return it == notes.end() ? nullptr : &*it;
}


// The grammar made ready to parse, and its forest of the sentence of word
// classes `words` (null where the parse failed).
CParseForestDoc* ParseClasses(CSynGramDoc& grammar, const CAtnDat& data, const std::vector<parsetest::Word>& words) {
  grammar.Copy(data);
  grammar.m_bContentValid = 1;
  EXPECT_TRUE(sxtest::AttachProcedures(grammar));
  grammar.m_changeTime = 1000000;
  EXPECT_TRUE(grammar.PrepareForParsing());
  auto chart = parsetest::MakeChart(grammar, words);
  std::unique_ptr<CWordLattice> lattice;
  EXPECT_TRUE(chart->BuildLattice(static_cast<const CMultiwordLexDat*>(nullptr), lattice));
  theApp.m_bAllowParsingFlashRemarks = false;
  CParseForestDoc* forest = nullptr;
  grammar.ParseSentence(*lattice, &forest, false);
  return forest;
}

// What a double click delivers: press, release, double click, release.
void DoubleClick(QWidget* w, QPoint at) {
  const QPointF global = w->mapToGlobal(QPointF(at));
  const std::pair<QEvent::Type, Qt::MouseButtons> steps[] = {{QEvent::MouseButtonPress, Qt::LeftButton},
                                                              {QEvent::MouseButtonRelease, Qt::NoButton},
                                                              {QEvent::MouseButtonDblClick, Qt::LeftButton},
                                                              {QEvent::MouseButtonRelease, Qt::NoButton}};
  for (const auto& [type, buttons] : steps) {
    QMouseEvent e(type, QPointF(at), global, Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
  }
}
}  // namespace

TEST(ParseForestView, PanelPerParseAndDoubleClickOpensTreesOfItsGrammar) {
  ScriptedUi ui;
  parsetest::WorkDir dir;
  netviewtest::ParseTemplates templates;
  netviewtest::TwoWayGrammar g;
  CParseForestDoc* forest = g.Parse();
  ASSERT_TRUE(forest);
  ASSERT_EQ(forest->GetCompleteCount(), 2);
  EXPECT_EQ(forest->GetGrammarDoc(), &g.doc);
  ASSERT_TRUE(forest->m_ppParseTreeDocs[0]);  // the parse opened tree 0

  auto* view = new CParseForestView;
  forest->AddView(view);
  view->OnInitialUpdate();
  EXPECT_EQ(theApp.m_ParseForestViews.m_nCount, 1);
  EXPECT_EQ(ui.StatusTexts().back(), "Double Click on a ParseTree to open it.");
  view->resize(420, 324);
  view->show();
  Settle();
  const QImage shot = view->viewport()->grab().toImage();
  SaveShot(*view, "ParseForestView");
  if (const char* dir = ::getenv("SX_DIALOG_SHOTS")) shot.save(QString::fromLocal8Bit(dir) + "/ParseForestPanels.png");
  EXPECT_EQ(At(shot, 5, 100), QColor(0, 100, 0));    // client
  EXPECT_EQ(At(shot, 12, 200), QColor(25, 60, 0));   // panel 0: P = 0.75
  EXPECT_EQ(At(shot, 147, 200), QColor(0, 100, 0));  // the gap
  EXPECT_EQ(At(shot, 152, 200), QColor(25, 60, 0));  // panel 1: P = 0.25
  EXPECT_FALSE(view->Markers().empty());

  // Tree 0 is shown already; tree 1 opens.
  ui.ExpectBox("Tree #0 is already shown.");
  EXPECT_FALSE(view->OpenParseTree(view->ParseAt(60)));
  EXPECT_TRUE(view->OpenParseTree(view->ParseAt(160)));
  CParseTreeDoc* tree = forest->m_ppParseTreeDocs[1];
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->m_pGrammar, &g.doc);
  EXPECT_EQ(tree->m_nTreeNumber, 1);
  EXPECT_EQ(view->ParseAt(5), -1);
  EXPECT_FALSE(view->OpenParseTree(-1));
  EXPECT_FALSE(view->OpenParseTree(2));

  // Closing tree 1 clears its own mark: it can be opened again.
  tree->OnCloseDocument();
  EXPECT_EQ(g.doc.m_pParseTreeShown, (std::vector<uint8_t>{1, 0}));
  EXPECT_EQ(forest->m_ppParseTreeDocs[1], nullptr);
  EXPECT_TRUE(view->OpenParseTree(1));
  EXPECT_TRUE(forest->m_ppParseTreeDocs[1]);

  delete view;
  EXPECT_EQ(theApp.m_ParseForestViews.m_nCount, 0);
  forest->OnCloseDocument();
  Settle();
}

// A forest shown by the sentence road has no tree open: one double click
// on a panel shows that tree once, a second one is refused.
TEST(ParseForestView, OneDoubleClickShowsOneTreeOnce) {
  ScriptedUi ui;
  parsetest::WorkDir dir;
  netviewtest::ParseTemplates templates;
  netviewtest::TwoWayGrammar g;
  ASSERT_TRUE(g.doc.PrepareForParsing());
  auto chart = parsetest::MakeChart(g.doc, {{{"N"}, {"V"}}});
  std::unique_ptr<CWordLattice> lattice;
  ASSERT_TRUE(chart->BuildLattice(static_cast<const CMultiwordLexDat*>(nullptr), lattice));
  theApp.m_bAllowParsingFlashRemarks = false;
  CParseForestDoc* forest = nullptr;
  ASSERT_TRUE(g.doc.ParseSentence(*lattice, &forest, false));
  ASSERT_TRUE(forest);
  EXPECT_EQ(templates.tree.GetDocumentCount(), 0);

  auto* view = new CParseForestView;
  forest->AddView(view);
  view->OnInitialUpdate();
  view->resize(420, 324);
  view->show();
  Settle();
  DoubleClick(view->viewport(), QPoint(160, 150));
  Settle();
  EXPECT_EQ(templates.tree.GetDocumentCount(), 1);
  ASSERT_TRUE(forest->m_ppParseTreeDocs[1]);
  EXPECT_FALSE(forest->m_ppParseTreeDocs[0]);
  EXPECT_TRUE(ui.Boxes().empty());
  ui.ExpectBox("Tree #1 is already shown.");
  DoubleClick(view->viewport(), QPoint(160, 150));
  Settle();
  EXPECT_EQ(templates.tree.GetDocumentCount(), 1);

  delete view;
  forest->OnCloseDocument();
  EXPECT_EQ(templates.tree.GetDocumentCount(), 0);
  Settle();
}

TEST(ParseForestView, ForestReadFromAFileShowsNoParseSurvived) {
  ScriptedUi ui;
  CParseForestDoc forest;
  CArchive file(std::vector<uint8_t>{0xFF, 0xFF, 0x00, 0x01, 15, 0, 'C', 'P', 'a', 'r', 's', 'e', 'F', 'o', 'r', 'e',
                                     's', 't', 'D', 'o', 'c'});
  forest.Serialize(file);
  ASSERT_EQ(forest.GetCompleteCount(), 0);
  auto* view = new CParseForestView;
  forest.AddView(view);
  view->OnInitialUpdate();
  view->show();
  // The green title text is on the dark green client, whole in a wide and in
  // a narrow window: smaller there, but as long against its height, and off
  // the right edge.
  double wideShape = 0;
  for (const int width : {300, 150}) {
    SCOPED_TRACE(width);
    view->resize(width, 200);
    Settle();
    const QImage shot = view->viewport()->grab().toImage();
    int left = shot.width(), right = -1, top = 40, bottom = -1;
    for (int x = 0; x < shot.width(); ++x)
      for (int y = 0; y < 40; ++y)
        if (At(shot, x, y).green() > 150) {
          left = std::min(left, x);
          right = std::max(right, x);
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
    ASSERT_GT(right, left);
    ASSERT_GT(bottom, top);
    EXPECT_LT(right, shot.width() - 3);
    const double shape = double(right - left) / (bottom - top);
    if (wideShape == 0) wideShape = shape;
    else EXPECT_NEAR(shape, wideShape, 0.2 * wideShape);
  }
  EXPECT_FALSE(view->OpenParseTree(0));
  delete view;
  Settle();
}

// Each panel of a forest of two readings (a PP on the noun or on the verb,
// trees of 15 nodes), grabbed from the window: its probability text stands
// clear of the tree, the root on top in the middle, the leaves' and
// phrases' names beside their nodes (whole, inside the panel, apart from
// each other and from the other nodes), and the pointer on a node names it.
TEST(ParseForestView, EachPanelShowsItsTreeWithTheNamesOfItsNodes) {
  ScriptedUi ui;
  parsetest::WorkDir dir;
  netviewtest::ParseTemplates templates;
  CSynGramDoc grammar;
  CParseForestDoc* forest =
      ParseClasses(grammar,
                   *sxtest::GrammarBuilder()
                        .Classes({"Det", "Noun", "Verb", "Prep"})
                        .Phrase("S").Path({"Begin", "NP", "VP", "End"})
                        .Phrase("NP").Path({"Det", "Noun"}).Path({"NP", "PP"})
                        .Phrase("VP").Path({"Verb", "NP"}).Path({"VP", "PP"})
                        .Phrase("PP").Path({"Prep", "NP"})
                        .Build(),
                   {{{"Det"}}, {{"Noun"}}, {{"Verb"}}, {{"Det"}}, {{"Noun"}}, {{"Prep"}}, {{"Det"}}, {{"Noun"}}});
  ASSERT_NE(forest, nullptr);
  ASSERT_EQ(forest->GetCompleteCount(), 2);

  auto* view = new CParseForestView;
  forest->AddView(view);
  view->OnInitialUpdate();
  view->resize(320, 324);
  view->show();
  Settle();
  const QImage shot = view->viewport()->grab().toImage();
  // What that paint placed, before a saved picture resizes the window.
  const std::vector<CParseForestView::NodeLabelPlace> places = view->LabelPlaces();
  const std::vector<CParseForestView::HiddenNote> notes = view->HiddenNotes();
  SaveShot(*view, "ParseForestNames");
  if (const char* shots = ::getenv("SX_DIALOG_SHOTS")) shot.save(QString::fromLocal8Bit(shots) + "/ParseForestNames.png");

  const std::vector<ForestMarker>& markers = view->Markers();
  std::vector<const ForestMarker*> nodes;
  for (const ForestMarker& m : markers)
    if (m.kind == ForestMarker::node) nodes.push_back(&m);
  // Two trees of one sentence: as many nodes each.
  ASSERT_EQ(nodes.size() % 2, 0u);
  const size_t per = nodes.size() / 2;
  ASSERT_GE(per, 15u);
  ASSERT_EQ(view->NodeNames().size(), nodes.size());
  ASSERT_EQ(places.size(), nodes.size());
  const QFontMetrics title(MakeHelperFont(QPainter(const_cast<QImage*>(&shot)), "Arial", 0x22, 14));
  for (int panel = 0; panel < 2; ++panel) {
    SCOPED_TRACE(panel);
    const int left = kForestMargin + kForestPanelPitch * panel;
    const QRect box(left, 5, kForestPanelWidth, shot.height() - 10);
    const size_t first = panel * per;
    const ForestMarker& root = *nodes[first];
    EXPECT_EQ(view->NodeNames()[first], "S");
    // The root: in the middle, above every other node, below the text, and
    // drawn (red) where it stands.
    EXPECT_NEAR(root.x1, left + kForestPanelWidth / 2, 4);
    for (size_t k = first + 1; k < first + per; ++k) EXPECT_LT(root.y1, nodes[k]->y1);
    const QRect text(left + 10, 15, title.horizontalAdvance(QStringLiteral("P=50.000%")), title.height());
    EXPECT_GT(root.y1 - root.radius, text.bottom()) << "the tree runs into the text";
    EXPECT_EQ(At(shot, root.x1, root.y1), QColor(255, 0, 0));
    // Most names are drawn (the root's where its lines and the panel's text
    // leave it room, else the pointer gives it); what is drawn is whole in
    // its panel, apart from the other names and the other nodes, and shows
    // on the grab; a name left out is counted in the panel's note.
    std::vector<QRect> shown;
    int hidden = 0;
    for (size_t k = first; k < first + per; ++k) {
      const CParseForestView::NodeLabelPlace& place = places[k];
      if (k == first && !place.shown) {
        EXPECT_EQ(HoverText(view->viewport(), QPoint(root.x1, root.y1)), "S");
      }
      if (!place.shown) {
        ++hidden;
        continue;
      }
      EXPECT_TRUE(box.contains(place.rect)) << view->NodeNames()[k];
      EXPECT_FALSE(place.rect.intersects(text)) << view->NodeNames()[k];
      for (const QRect& other : shown) EXPECT_FALSE(other.intersects(place.rect)) << view->NodeNames()[k];
      for (size_t n = 0; n < nodes.size(); ++n)
        if (n != k) {
          EXPECT_FALSE(place.rect.intersects(QRect(nodes[n]->x1 - 3, nodes[n]->y1 - 3, 7, 7))) << view->NodeNames()[k];
        }
      EXPECT_GT(LitPixels(shot, place.rect), 3) << view->NodeNames()[k] << " is not drawn";
      shown.push_back(place.rect);
    }
    EXPECT_GE(shown.size(), per * 2 / 3);
    // The panel's note says how many, where the view put it.
    const CParseForestView::HiddenNote* note = NoteOf(notes, panel);
    if (hidden > 0) {
      ASSERT_TRUE(note);
      EXPECT_EQ(note->hidden, hidden);
      EXPECT_EQ(note->lines.front(), CParseForestView::HiddenNoteText(hidden));
      EXPECT_TRUE(box.contains(note->rect));
      EXPECT_GT(LitPixels(shot, note->rect), 20) << "the left-out names are not said";
    } else {
      EXPECT_FALSE(note);
    }
  }
  // The pointer on the second panel's root names it.
  const ForestMarker& root = *nodes[per];
  EXPECT_EQ(view->NodeAt(QPoint(root.x1, root.y1)), static_cast<int>(per));
  EXPECT_EQ(HoverText(view->viewport(), QPoint(root.x1, root.y1)), "S");

  delete view;
  forest->OnCloseDocument();
  Settle();
}

namespace {
// "Il ragazzo legge il libro del figlio della sorella del medico": S over
// NP Verb NP, the object's NP with a chain of three PPs, 17 nodes a tree;
// "medico" read in `readings` ways gives as many trees.
struct ItalianForest {
  explicit ItalianForest(std::vector<parsetest::Reading> medico) {
    forest = ParseClasses(grammar,
                          *sxtest::GrammarBuilder()
                               .Classes({"Det", "Noun", "Verb", "PrepDet", "Adj", "Name"})
                               .Phrase("S").Path({"Begin", "NP", "Verb", "NP", "End"})
                               .Phrase("NP").Path({"Det", "Noun"}).Path({"Det", "Noun", "PP"})
                               .Phrase("PP").Path({"PrepDet", "Noun"}).Path({"PrepDet", "Noun", "PP"})
                                   .Path({"PrepDet", "Adj"}).Path({"PrepDet", "Name"})
                               .Build(),
                          {{{"Det"}}, {{"Noun"}}, {{"Verb"}}, {{"Det"}}, {{"Noun"}}, {{"PrepDet"}}, {{"Noun"}},
                           {{"PrepDet"}}, {{"Noun"}}, {{"PrepDet"}}, medico});
  }
  ~ItalianForest() {
    if (forest) forest->OnCloseDocument();
  }
  parsetest::WorkDir dir;
  netviewtest::ParseTemplates templates;
  CSynGramDoc grammar;
  CParseForestDoc* forest = nullptr;
};
}  // namespace

// Whether the box takes in a pixel of the line a-b or of a node's disc,
// walked along the drawn line in steps of a tenth of a pixel.
bool CrossesTree(const QRect& box, const std::vector<ForestMarker>& markers, const ForestMarker* except = nullptr) {
  for (const ForestMarker& m : markers) {
    if (m.kind == ForestMarker::node) {
      if (&m != except && box.intersects(QRect(m.x1 - m.radius, m.y1 - m.radius, 2 * m.radius + 1, 2 * m.radius + 1)))
        return true;
      continue;
    }
    const int steps = 10 * std::max(std::abs(m.x2 - m.x1), std::abs(m.y2 - m.y1)) + 1;
    for (int i = 0; i <= steps; ++i) {
      const double t = double(i) / steps;
      if (box.contains(QPoint(int(std::floor(m.x1 + t * (m.x2 - m.x1) + 0.5)), int(std::floor(m.y1 + t * (m.y2 - m.y1) + 0.5)))))
        return true;
    }
  }
  return false;
}

// The Italian sentence's trees, one, two and three in a forest, at the
// forest strip's height and at a small one: each panel's note says exactly
// how many of its 17 names are not drawn, and it and every drawn name keep
// clear of the lines and nodes; the grab shows the note, and the pointer
// names a node whose name is left out.  In a window lower than the tree
// the short note stands over it, still said.
TEST(ParseForestView, DeepTreesSayHowManyNamesTheyLeaveOut) {
  ScriptedUi ui;
  const std::vector<parsetest::Reading> readings[] = {{{"Noun"}}, {{"Noun"}, {"Adj"}}, {{"Noun"}, {"Adj"}, {"Name"}}};
  for (const auto& medico : readings) {
    const int trees = static_cast<int>(medico.size());
    SCOPED_TRACE(trees);
    ItalianForest italian(medico);
    ASSERT_NE(italian.forest, nullptr);
    ASSERT_EQ(italian.forest->GetCompleteCount(), trees);
    auto* view = new CParseForestView;
    italian.forest->AddView(view);
    view->OnInitialUpdate();
    view->show();
    for (const int height : {324, 170, 100}) {
      SCOPED_TRACE(height);
      view->resize(ForestTotalWidth(trees) + 30, height);
      Settle();
      const QImage shot = view->viewport()->grab().toImage();
      if (const char* shots = ::getenv("SX_DIALOG_SHOTS"))
        shot.save(QString::fromLocal8Bit(shots) + QStringLiteral("/ParseForestDeep%1_%2.png").arg(trees).arg(height));
      const std::vector<ForestMarker>& markers = view->Markers();
      std::vector<const ForestMarker*> nodes;
      for (const ForestMarker& m : markers)
        if (m.kind == ForestMarker::node) nodes.push_back(&m);
      ASSERT_EQ(nodes.size(), 17u * trees);
      const std::vector<CParseForestView::NodeLabelPlace>& places = view->LabelPlaces();
      ASSERT_EQ(places.size(), nodes.size());
      for (int panel = 0; panel < trees; ++panel) {
        SCOPED_TRACE(panel);
        const QRect box(kForestMargin + kForestPanelPitch * panel, 5, kForestPanelWidth, shot.height() - 10);
        std::vector<QRect> drawn;
        int leftOut = -1;
        for (size_t k = 17 * panel; k < 17 * (panel + 1u); ++k) {
          EXPECT_EQ(places[k].panel, panel);
          if (!places[k].shown) {
            if (leftOut < 0) leftOut = static_cast<int>(k);
            continue;
          }
          EXPECT_FALSE(CrossesTree(places[k].rect, markers, nodes[k])) << view->NodeNames()[k];
          EXPECT_TRUE(box.contains(places[k].rect)) << view->NodeNames()[k];
          EXPECT_GT(LitPixels(shot, places[k].rect), 3) << view->NodeNames()[k] << " is not drawn";
          drawn.push_back(places[k].rect);
        }
        const int hidden = 17 - static_cast<int>(drawn.size());
        const CParseForestView::HiddenNote* note = NoteOf(view->HiddenNotes(), panel);
        if (hidden == 0) {
          EXPECT_FALSE(note);
          continue;
        }
        ASSERT_TRUE(note);
        EXPECT_EQ(note->hidden, hidden);
        EXPECT_EQ(note->lines.front(), note->brief ? CParseForestView::HiddenNoteShortText(hidden)
                                                   : CParseForestView::HiddenNoteText(hidden));
        EXPECT_TRUE(box.contains(note->rect));
        for (const QRect& name : drawn) EXPECT_FALSE(name.intersects(note->rect));
        EXPECT_TRUE(note->clear || height < 170);
        EXPECT_TRUE(note->clear ? !CrossesTree(note->rect, markers) : note->brief);
        EXPECT_GT(LitPixels(shot, note->rect), 20) << "the note is not drawn";
        // A name left out is still the pointer's.
        const ForestMarker& quiet = *nodes[static_cast<size_t>(leftOut)];
        EXPECT_EQ(HoverText(view->viewport(), QPoint(quiet.x1, quiet.y1)), view->NodeNames()[static_cast<size_t>(leftOut)]);
      }
    }
    delete view;
  }
  Settle();
}
