#include "shell/app/WindowArrangement.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/docview/View.h"
#include "shell/app/WorkbenchApp.h"

namespace {

struct KindView : CView, CArrangedView {
  explicit KindView(ArrangeKind k) : kind(k) {}
  ArrangeKind GetArrangeKind() const override { return kind; }
  void SetCellSize(int32_t w, int32_t h) override { cell = {w, h}; }
  LayoutSize UsefulFrameSize() const override { return useful; }
  ArrangeKind kind;
  LayoutSize useful;
  std::pair<int32_t, int32_t> cell{-1, -1};
};

struct PlainView : CView {};

class FakeWindows : public CArrangementWindows {
 public:
  bool GetClientSize(int32_t& w, int32_t& h) override {
    w = width;
    h = height;
    return !minimised;
  }
  void MoveFrame(CView* view, int32_t x, int32_t y, int32_t w, int32_t h) override {
    moved[view] = {x, y, x + w, y + h};
    log.push_back("move");
  }
  void RaiseFrame(CView* view) override { raised.push_back(view); }
  void RepaintFrame(CView*) override { log.push_back("repaint"); }
  void RepaintMainWindow() override { log.push_back("main"); }

  int32_t width = 1000, height = 800;
  bool minimised = false;
  std::map<CView*, LayoutRect> moved;
  std::vector<CView*> raised;
  std::vector<std::string> log;
};

struct Grid {
  int32_t Y1, Y2, Y4, L, X1, X2, X3, X4, X5, X6;
  bool operator==(const Grid&) const = default;
};
Grid GridOf(const CWindowLayout& g) {
  return {g.m_nLexiconBottom, g.m_nTopBandBottom, g.m_nParseTreeBottom, g.m_nLeftColumn, g.m_nGrammarRight,
          g.m_nLexiconLeft,   g.m_nWordLexiconLeft, g.m_nMultiwordLeft,  g.m_nParseTreeLeft, g.m_nParseTreeRight};
}

class Arrangement : public testing::Test {
 protected:
  Arrangement() {
    app.m_pArrangementWindows = &windows;
    app.m_pWorkspaceDoc = reinterpret_cast<CLingWorkSpaceDoc*>(&workspaceDocStandIn);
    app.m_pWorkspaceView = &workspaceView;
  }
  ~Arrangement() override {
    for (ViewList* list : app.AllViewLists()) list->Clear();
  }
  // Opens a view of `kind` as its initial update does: the rectangle first,
  // then the view joins its list.
  KindView* Open(ArrangeKind kind, LayoutRect* rect, bool* changed = nullptr, LayoutSize useful = {}) {
    views.push_back(std::make_unique<KindView>(kind));
    KindView* v = views.back().get();
    v->useful = useful;
    LayoutRect r;
    const bool result = app.ArrangeWindows(v, &r);
    if (rect) *rect = r;
    if (changed) *changed = result;
    app.ViewsOfKind(kind)->Add(v);
    return v;
  }

  // Opens a view of `kind` and tiles its kind in the rectangle it gets, as
  // the views' initial updates do.
  KindView* OpenAndTile(ArrangeKind kind) {
    LayoutRect r;
    KindView* v = Open(kind, &r);
    const ViewList& list = *app.ViewsOfKind(kind);
    const std::vector<LayoutRect> cells = PlaceViewGrid(list.m_nCount, r);
    for (int i = 0; i < list.m_nCount; ++i) {
      const LayoutRect& c = cells[static_cast<size_t>(i)];
      windows.MoveFrame(list.GetAt(i), c.left, c.top, c.right - c.left, c.bottom - c.top);
    }
    return v;
  }

  CWorkbenchApp app;
  FakeWindows windows;
  int workspaceDocStandIn = 0;
  KindView workspaceView{ArrangeKind::workspace};
  std::vector<std::unique_ptr<KindView>> views;
};

TEST_F(Arrangement, AWorkspaceAndOneGrammarView) {
  ASSERT_TRUE(app.ArrangeWindows(nullptr, nullptr));
  EXPECT_EQ(GridOf(app.m_layout), (Grid{800, 800, 800, 180, 180, 820, 820, 820, 870, 950}));
  // No lower area: the workspace has the whole left column.
  EXPECT_EQ(windows.moved[&workspaceView], (LayoutRect{0, 0, 180, 800}));

  // The grammar view's edge is the left quarter's; while no procedure or
  // parse tree stands beside it, it has the width to the right edge.
  LayoutRect r;
  KindView* grammar = Open(ArrangeKind::grammar, &r);
  EXPECT_EQ(app.m_layout.m_nGrammarRight, 180 + (1000 - 180) / 4);
  EXPECT_EQ(r, (LayoutRect{180, 0, 1000, 800}));
  // The first procedure view takes the room right of the quarter (under
  // the top band it makes).
  windows.moved.clear();
  Open(ArrangeKind::procedure, &r);
  EXPECT_EQ(r, (LayoutRect{385, 160, 1000, 800}));
  EXPECT_EQ(windows.moved[grammar], (LayoutRect{180, 160, 385, 800}));
}

TEST_F(Arrangement, GridAfterEachOpenOfAMixedSequence) {
  ASSERT_TRUE(app.ArrangeWindows(nullptr, nullptr));
  struct Step {
    ArrangeKind kind;
    LayoutRect rect;
    bool changed;
    Grid grid;  // Y1, Y2, Y4, L, X1..X6
  };
  const Step steps[] = {
      {ArrangeKind::grammar, {180, 0, 1000, 800}, true, {0, 0, 800, 180, 385, 820, 820, 820, 870, 950}},
      // No corpus statistics yet: the text has the left column's top too.
      {ArrangeKind::toParse, {0, 0, 1000, 160}, true, {106, 160, 160, 180, 385, 1000, 820, 820, 870, 950}},
      {ArrangeKind::morphemeLexicon, {795, 0, 1000, 160}, true, {160, 160, 160, 180, 385, 795, 1000, 820, 870, 950}},
      {ArrangeKind::procedure, {385, 160, 1000, 800}, false, {160, 160, 160, 180, 385, 795, 1000, 820, 870, 950}},
      // The trees take the lower area right of the procedures to the
      // bottom and the right edge, the two kinds' cells alike in size.
      {ArrangeKind::parseTree, {665, 160, 1000, 800}, true, {160, 160, 390, 180, 385, 795, 1000, 820, 665, 950}},
      // The forest strip: room for its panels under the lexicons (the band
      // grows), to the right edge without a multiword lexicon; the parse
      // trees keep the height they had below the band.
      {ArrangeKind::parseForest, {795, 100, 1000, 300}, true, {100, 300, 530, 180, 385, 795, 1000, 820, 665, 950}},
      // The lexicon's column keeps a frame's width beside the text.
      {ArrangeKind::corpusStat, {0, 0, 180, 300}, true, {100, 300, 415, 180, 385, 840, 1000, 820, 665, 950}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(static_cast<int>(s.kind));
    LayoutRect r;
    bool changed = false;
    Open(s.kind, &r, &changed);
    EXPECT_EQ(r, s.rect);
    EXPECT_EQ(changed, s.changed);
    EXPECT_EQ(GridOf(app.m_layout), s.grid);
  }
}

TEST_F(Arrangement, ATopBandMovesTheWorkspaceAndTheGrammarFrames) {
  ASSERT_TRUE(app.ArrangeWindows(nullptr, nullptr));
  KindView* grammar = Open(ArrangeKind::grammar, nullptr);
  windows.moved.clear();
  windows.raised.clear();
  Open(ArrangeKind::toParse, nullptr);
  ASSERT_EQ(windows.moved.size(), 2u);
  EXPECT_EQ(windows.moved[&workspaceView], (LayoutRect{0, 160, 180, 800}));
  EXPECT_EQ(windows.moved[grammar], (LayoutRect{180, 160, 1000, 800}));
  EXPECT_EQ(grammar->cell, (std::pair<int32_t, int32_t>{820, 640}));
  // Front order: the kinds' frames, then the workspace.
  EXPECT_EQ(windows.raised, (std::vector<CView*>{grammar, &workspaceView}));

  // A second text-to-parse view changes nothing and moves nothing.
  windows.moved.clear();
  bool changed = true;
  Open(ArrangeKind::toParse, nullptr, &changed);
  EXPECT_FALSE(changed);
  EXPECT_TRUE(windows.moved.empty());
}

TEST_F(Arrangement, ViewsOfOtherKindsGetNothing) {
  ASSERT_TRUE(app.ArrangeWindows(nullptr, nullptr));
  const CWindowLayout before = app.m_layout;
  windows.log.clear();
  PlainView language;
  LayoutRect r{1, 2, 3, 4};
  EXPECT_FALSE(app.ArrangeWindows(&language, &r));
  EXPECT_EQ(r, (LayoutRect{1, 2, 3, 4}));
  EXPECT_EQ(GridOf(app.m_layout), GridOf(before));
  EXPECT_TRUE(windows.log.empty());
}

TEST_F(Arrangement, WithoutAWorkspaceTheLeftColumnIsFourPixels) {
  app.m_pWorkspaceDoc = nullptr;
  app.m_pWorkspaceView = nullptr;
  ASSERT_TRUE(app.ArrangeWindows(nullptr, nullptr));
  EXPECT_EQ(app.m_layout.m_nLeftColumn, 4);
  LayoutRect r;
  Open(ArrangeKind::grammar, &r);
  EXPECT_EQ(app.m_layout.m_nGrammarRight, 4 + 996 / 4);
  EXPECT_EQ(r, (LayoutRect{4, 0, 1000, 800}));
  EXPECT_FALSE(app.BringFramesToFront());
}

TEST_F(Arrangement, AMinimisedMainWindowLeavesTheGridAlone) {
  ASSERT_TRUE(app.ArrangeWindows(nullptr, nullptr));
  const Grid before = GridOf(app.m_layout);
  windows.minimised = true;
  windows.width = windows.height = 0;
  EXPECT_FALSE(app.ArrangeWindows(nullptr, nullptr));
  EXPECT_EQ(GridOf(app.m_layout), before);
  EXPECT_EQ(app.m_layout.m_nLayoutWidth, 1000);
}

TEST_F(Arrangement, NormalArrangementReplacesEveryKindWithViews) {
  ASSERT_TRUE(app.ArrangeWindows(nullptr, nullptr));
  KindView* grammar = Open(ArrangeKind::grammar, nullptr);
  KindView* proc1 = Open(ArrangeKind::procedure, nullptr);
  KindView* proc2 = Open(ArrangeKind::procedure, nullptr);
  KindView* word = Open(ArrangeKind::wordLexicon, nullptr);
  windows.moved.clear();
  windows.width = 1200;
  app.OnCmdMsg(ID_WINDOW_NORMAL_ARRANGEMENT, nullptr);
  EXPECT_EQ(app.m_layout.m_nLayoutWidth, 1200);
  // After the reset each kind takes its region as its first view would:
  // grammar (top band H/5 for the word lexicon, X1), procedure, word lexicon.
  EXPECT_EQ(windows.moved[&workspaceView], (LayoutRect{0, 160, 180, 800}));
  EXPECT_EQ(windows.moved[grammar], (LayoutRect{180, 160, 435, 800}));
  EXPECT_EQ(windows.moved[proc1], (LayoutRect{435, 160, 1200, 480}));
  EXPECT_EQ(windows.moved[proc2], (LayoutRect{435, 480, 1200, 800}));
  EXPECT_EQ(windows.moved[word], (LayoutRect{180, 0, 1020, 160}));
}

// A text opened beside the language's three lexicons narrows them to the
// right of its band instead of covering them.
TEST_F(Arrangement, ATextBesideTheLexiconsLeavesThemBesideIt) {
  windows.width = 1280;
  ASSERT_TRUE(app.ArrangeWindows(nullptr, nullptr));
  Open(ArrangeKind::grammar, nullptr);
  KindView* lexicons[] = {Open(ArrangeKind::morphemeLexicon, nullptr), Open(ArrangeKind::wordLexicon, nullptr),
                          Open(ArrangeKind::multiwordLexicon, nullptr)};
  windows.moved.clear();
  LayoutRect text;
  Open(ArrangeKind::toParse, &text);
  int32_t left = text.right;
  for (KindView* lexicon : lexicons) {
    SCOPED_TRACE(static_cast<int>(lexicon->kind));
    ASSERT_EQ(windows.moved.count(lexicon), 1u);
    const LayoutRect r = windows.moved[lexicon];
    EXPECT_GE(r.left, text.right);
    EXPECT_GE(r.left, left);  // in their order, from the text's edge on
    EXPECT_LE(r.right, 1280);
    left = r.left;
  }
  EXPECT_GE(app.m_layout.m_nParseTreeBottom, app.m_layout.m_nTopBandBottom);
}

bool Usable(const LayoutRect& r, int32_t W, int32_t H) {
  return r.right - r.left >= kMinFrameWidth && r.bottom - r.top >= kMinFrameHeight && r.left >= 0 && r.top >= 0 &&
         r.right <= W && r.bottom <= H;
}

bool Overlap(const LayoutRect& a, const LayoutRect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

std::string Describe(CView* view, const LayoutRect& r) {
  const auto* kinded = dynamic_cast<KindView*>(view);
  return "kind " + std::to_string(kinded ? static_cast<int>(kinded->kind) : -1) + " at " + std::to_string(r.left) +
         "," + std::to_string(r.top) + "-" + std::to_string(r.right) + "," + std::to_string(r.bottom);
}

// Every frame placed so far of a usable size inside the client, and no two
// covering each other.
void ExpectUsableAndApart(const std::map<CView*, LayoutRect>& frames, int32_t W, int32_t H) {
  for (auto a = frames.begin(); a != frames.end(); ++a) {
    ASSERT_TRUE(Usable(a->second, W, H)) << Describe(a->first, a->second);
    for (auto b = std::next(a); b != frames.end(); ++b)
      ASSERT_FALSE(Overlap(a->second, b->second)) << Describe(a->first, a->second) << " covers "
                                                   << Describe(b->first, b->second);
  }
}

// Views of every mix of kinds, one language's (one view of each kind) or two
// languages' (two of each, four grammar views), opened one by one as their
// initial updates do (each tiling its kind in the rectangle it gets), then
// arranged anew: every frame keeps a usable size inside the client and none
// covers another.
TEST_F(Arrangement, EveryMixOfKindsTilesApartAtAUsableSize) {
  const ArrangeKind kinds[] = {ArrangeKind::grammar,         ArrangeKind::toParse,     ArrangeKind::corpusStat,
                               ArrangeKind::procedure,       ArrangeKind::parseTree,   ArrangeKind::morphemeLexicon,
                               ArrangeKind::wordLexicon,     ArrangeKind::multiwordLexicon, ArrangeKind::parseForest};
  struct Client {
    int32_t width, height;
  };
  for (const Client client : {Client{1000, 800}, Client{1276, 890}}) {
    windows.width = client.width;
    windows.height = client.height;
    for (const int languages : {1, 2}) {
      for (unsigned mask = 1; mask < (1u << 9); ++mask) {
        SCOPED_TRACE(std::to_string(client.width) + "x" + std::to_string(client.height) + ", " +
                     std::to_string(languages) + " language(s), kinds " + std::to_string(mask));
        for (ViewList* list : app.AllViewLists()) list->Clear();
        views.clear();
        windows.moved.clear();
        ASSERT_TRUE(app.ArrangeWindows(nullptr, nullptr));
        for (int language = 0; language < languages; ++language)
          for (int k = 0; k < 9; ++k) {
            if (!(mask & (1u << k))) continue;
            for (int copy = 0; copy < (kinds[k] == ArrangeKind::grammar ? 2 : 1); ++copy) {
              OpenAndTile(kinds[k]);
              ExpectUsableAndApart(windows.moved, client.width, client.height);
              if (HasFatalFailure()) return;
            }
          }
        windows.moved.clear();
        app.OnCmdMsg(ID_WINDOW_NORMAL_ARRANGEMENT, nullptr);
        EXPECT_EQ(windows.moved.size(), views.size() + 1);
        ExpectUsableAndApart(windows.moved, client.width, client.height);
        if (HasFatalFailure()) return;
      }
    }
  }
}

// Views that ask for more than the smallest frame (lexicons their columns
// and rows, the forest its tree, grammars a picture): one or two
// languages with their texts and a parse, arranged anew in a large and a
// small client.  Frames stay apart inside the client; in the large client
// every view gets what it asks, in the small one the lexicons give up
// width (with two languages every kind some height too) and no frame goes
// below the smallest.
TEST_F(Arrangement, ViewsGetTheSizeTheyAskWhereThereIsRoom) {
  struct Ask {
    ArrangeKind kind;
    LayoutSize useful;
  };
  const Ask asks[] = {{ArrangeKind::grammar, {240, 180}},         {ArrangeKind::grammar, {240, 180}},
                      {ArrangeKind::morphemeLexicon, {291, 156}}, {ArrangeKind::wordLexicon, {291, 156}},
                      {ArrangeKind::multiwordLexicon, {291, 156}}, {ArrangeKind::toParse, {}},
                      {ArrangeKind::corpusStat, {}}};
  struct Case {
    int32_t width, height;
    int languages;
    bool roomy;
  };
  for (const Case c : {Case{1276, 890, 1, true}, Case{1276, 890, 2, true}, Case{1000, 690, 1, false},
                       Case{1000, 690, 2, false}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + ", " + std::to_string(c.languages));
    for (ViewList* list : app.AllViewLists()) list->Clear();
    views.clear();
    windows.width = c.width;
    windows.height = c.height;
    ASSERT_TRUE(app.ArrangeWindows(nullptr, nullptr));
    for (int language = 0; language < c.languages; ++language)
      for (const Ask& a : asks) Open(a.kind, nullptr, nullptr, a.useful);
    KindView* forest = Open(ArrangeKind::parseForest, nullptr, nullptr, {180, 200});
    Open(ArrangeKind::parseTree, nullptr);
    windows.moved.clear();
    app.OnCmdMsg(ID_WINDOW_NORMAL_ARRANGEMENT, nullptr);
    ExpectUsableAndApart(windows.moved, c.width, c.height);
    // Two languages in the small client: heights give too.
    const bool crowded = !c.roomy && c.languages == 2;
    for (const auto& v : views) {
      const LayoutRect r = windows.moved[v.get()];
      SCOPED_TRACE(Describe(v.get(), r));
      if (!crowded) {
        EXPECT_GE(r.bottom - r.top, v->useful.height);
      }
      if (c.roomy || (v->kind == ArrangeKind::grammar && !crowded)) {
        EXPECT_GE(r.right - r.left, v->useful.width);
      }
    }
    if (!crowded) {
      EXPECT_GE(windows.moved[forest].bottom - windows.moved[forest].top, 200);
    }
  }
}

// A text and the three lexicons with wished widths (the word lexicon's
// wider, for its class column): where the main window lacks room, the
// lexicons share it by what each lacks, so that the word lexicon keeps
// its wider column set; each has its own where there is room.
TEST_F(Arrangement, TheRoomGoesToWhatEachViewLacks) {
  struct Case {
    int32_t width, text, word, other;  // client width, the least widths
  };
  for (const Case c : {Case{1276, 190, 335, 250}, Case{1020, 160, 235, 200}, Case{1700, 200, 340, 280}}) {
    SCOPED_TRACE(c.width);
    for (ViewList* list : app.AllViewLists()) list->Clear();
    views.clear();
    windows.width = c.width;
    windows.height = 900;
    ASSERT_TRUE(app.ArrangeWindows(nullptr, nullptr));
    Open(ArrangeKind::grammar, nullptr, nullptr, {240, 180});
    KindView* text = Open(ArrangeKind::toParse, nullptr, nullptr, {200, 100});
    KindView* morph = Open(ArrangeKind::morphemeLexicon, nullptr, nullptr, {280, 156});
    KindView* word = Open(ArrangeKind::wordLexicon, nullptr, nullptr, {340, 156});
    KindView* mw = Open(ArrangeKind::multiwordLexicon, nullptr, nullptr, {280, 156});
    windows.moved.clear();
    app.OnCmdMsg(ID_WINDOW_NORMAL_ARRANGEMENT, nullptr);
    ExpectUsableAndApart(windows.moved, c.width, 900);
    const auto width = [&](KindView* v) { return windows.moved[v].right - windows.moved[v].left; };
    EXPECT_GE(width(text), c.text) << Describe(text, windows.moved[text]);
    EXPECT_GE(width(word), c.word) << Describe(word, windows.moved[word]);
    for (KindView* v : {morph, mw}) EXPECT_GE(width(v), c.other) << Describe(v, windows.moved[v]);
  }
}

// A forest closing while the next parse's forest opens: the new one takes
// the strip the old one had, parse after parse.
TEST_F(Arrangement, TheNextForestTakesThePlaceOfTheOneBefore) {
  ASSERT_TRUE(app.ArrangeWindows(nullptr, nullptr));
  Open(ArrangeKind::grammar, nullptr);
  Open(ArrangeKind::toParse, nullptr);
  for (ArrangeKind k : {ArrangeKind::morphemeLexicon, ArrangeKind::wordLexicon, ArrangeKind::multiwordLexicon})
    Open(k, nullptr);
  KindView* old = Open(ArrangeKind::parseForest, nullptr, nullptr, {180, 200});
  app.PlaceParseForestFrames();
  const LayoutRect first = windows.moved[old];
  for (int parse = 0; parse < 3; ++parse) {
    SCOPED_TRACE(parse);
    // The new forest opens before the old one has left its list.
    KindView* next = Open(ArrangeKind::parseForest, nullptr, nullptr, {180, 200});
    app.PlaceParseForestFrames();
    app.ViewsOfKind(ArrangeKind::parseForest)->Remove(old);
    app.OnViewClosed(ArrangeKind::parseForest);
    EXPECT_EQ(windows.moved[next], first);
    old = next;
  }
  // Two forests stand side by side in the strip.
  KindView* second = Open(ArrangeKind::parseForest, nullptr, nullptr, {180, 200});
  app.PlaceParseForestFrames();
  EXPECT_EQ(windows.moved[old].top, windows.moved[second].top);
  EXPECT_EQ(windows.moved[old].right, windows.moved[second].left);
}

// A forest of one panel beside a text that wants more than it has: under
// the lexicons it takes the rightmost column that holds it and the columns
// left of it reach down past the strip; without lexicons the text takes
// what the forest does not want.
TEST_F(Arrangement, AForestTakesNoMoreThanItsPanelsWhileATextIsCut) {
  for (const bool lexicons : {true, false}) {
    SCOPED_TRACE(lexicons ? "under lexicons" : "beside the text");
    for (ViewList* list : app.AllViewLists()) list->Clear();
    views.clear();
    windows.width = 1276;
    windows.height = 890;
    ASSERT_TRUE(app.ArrangeWindows(nullptr, nullptr));
    Open(ArrangeKind::grammar, nullptr, nullptr, {240, 180});
    KindView* text = Open(ArrangeKind::toParse, nullptr, nullptr, {1200, 100});
    std::vector<KindView*> lex;
    if (lexicons)
      for (ArrangeKind k : {ArrangeKind::morphemeLexicon, ArrangeKind::wordLexicon, ArrangeKind::multiwordLexicon})
        lex.push_back(Open(k, nullptr, nullptr, {250, 156}));
    KindView* forest = Open(ArrangeKind::parseForest, nullptr, nullptr, {180, 200});
    app.PlaceParseForestFrames();
    windows.moved.clear();
    app.OnCmdMsg(ID_WINDOW_NORMAL_ARRANGEMENT, nullptr);
    ExpectUsableAndApart(windows.moved, 1276, 890);
    const LayoutRect f = windows.moved[forest];
    SCOPED_TRACE(Describe(forest, f));
    EXPECT_EQ(f.right, 1276);
    if (lexicons) {
      EXPECT_EQ(f.left, windows.moved[lex[2]].left);
      EXPECT_EQ(f.top, windows.moved[lex[2]].bottom);
      for (KindView* v : {lex[0], lex[1]}) EXPECT_EQ(windows.moved[v].bottom, f.bottom) << Describe(v, windows.moved[v]);
    } else {
      EXPECT_EQ(f.right - f.left, 180);
      EXPECT_EQ(windows.moved[text].right, f.left);
    }
  }
}

// The last parse tree closing gives the room beside it back: to the
// grammars alone, or to the procedures beside them.
TEST_F(Arrangement, ClosingTheLastParseTreeGivesItsRoomBack) {
  for (const bool procedure : {false, true}) {
    SCOPED_TRACE(procedure ? "with a procedure" : "grammars alone");
    for (ViewList* list : app.AllViewLists()) list->Clear();
    views.clear();
    ASSERT_TRUE(app.ArrangeWindows(nullptr, nullptr));
    KindView* grammar = Open(ArrangeKind::grammar, nullptr);
    Open(ArrangeKind::toParse, nullptr);
    KindView* proc = procedure ? Open(ArrangeKind::procedure, nullptr) : nullptr;
    KindView* tree = Open(ArrangeKind::parseTree, nullptr);
    app.PlaceGrammarFrames();
    const LayoutRect squeezed = windows.moved[grammar];
    ASSERT_LT(squeezed.right, 1000);
    app.ViewsOfKind(ArrangeKind::parseTree)->Remove(tree);
    app.OnViewClosed(ArrangeKind::parseTree);
    if (proc) {
      EXPECT_EQ(windows.moved[grammar], squeezed);
      EXPECT_EQ(windows.moved[proc].left, squeezed.right);
      EXPECT_EQ(windows.moved[proc].right, 1000);
    } else {
      EXPECT_EQ(windows.moved[grammar], (LayoutRect{180, squeezed.top, 1000, squeezed.bottom}));
    }
  }
}

// The language with its five components and a procedure view: after Normal
// Arrangement the lexicons share the top band, the grammars and the
// procedure view the area below it.
TEST_F(Arrangement, NormalArrangementOfALanguageAndAProcedureView) {
  ASSERT_TRUE(app.ArrangeWindows(nullptr, nullptr));
  KindView* syn = Open(ArrangeKind::grammar, nullptr);
  KindView* morph = Open(ArrangeKind::grammar, nullptr);
  KindView* wordLex = Open(ArrangeKind::wordLexicon, nullptr);
  KindView* morphLex = Open(ArrangeKind::morphemeLexicon, nullptr);
  KindView* mwLex = Open(ArrangeKind::multiwordLexicon, nullptr);
  KindView* proc = Open(ArrangeKind::procedure, nullptr);
  windows.moved.clear();
  app.OnCmdMsg(ID_WINDOW_NORMAL_ARRANGEMENT, nullptr);
  EXPECT_EQ(windows.moved[&workspaceView], (LayoutRect{0, 160, 180, 800}));
  EXPECT_EQ(windows.moved[syn], (LayoutRect{180, 160, 385, 480}));
  EXPECT_EQ(windows.moved[morph], (LayoutRect{180, 480, 385, 800}));
  EXPECT_EQ(windows.moved[proc], (LayoutRect{385, 160, 1000, 800}));
  EXPECT_EQ(windows.moved[morphLex], (LayoutRect{180, 0, 453, 160}));
  EXPECT_EQ(windows.moved[wordLex], (LayoutRect{453, 0, 726, 160}));
  EXPECT_EQ(windows.moved[mwLex], (LayoutRect{726, 0, 1000, 160}));
}

TEST(ArrangementFloor, RectanglesGrowAndStayInsideTheClient) {
  struct Case {
    LayoutRect in, out;
  };
  const Case cases[] = {
      {{10, 20, 500, 400}, {10, 20, 500, 400}},      // large enough
      {{795, 0, 820, 160}, {795, 0, 955, 160}},      // too narrow: grows right
      {{900, 0, 880, 50}, {840, 0, 1000, 100}},      // inverted and low, at the edge
      {{0, 800, 180, 800}, {0, 700, 180, 800}},      // no height at the bottom
      {{-30, -10, 50, 40}, {0, 0, 160, 100}},        // outside the top left
      {{1100, 900, 1200, 950}, {840, 700, 1000, 800}},  // beyond the client
  };
  for (const Case& c : cases) EXPECT_EQ(FloorToClient(c.in, 1000, 800), c.out);
  // A client smaller than the floor: the whole client.
  EXPECT_EQ(FloorToClient({5, 5, 6, 6}, 120, 80), (LayoutRect{0, 0, 120, 80}));
}

TEST(ArrangementTiling, OneToNineFrames) {
  struct Case {
    int n, columns, rows;
  };
  const Case cases[] = {{1, 1, 1}, {2, 1, 2}, {3, 2, 2}, {4, 2, 2}, {5, 2, 3},
                        {6, 2, 3}, {7, 3, 3}, {8, 3, 3}, {9, 3, 3}};
  const LayoutRect band{10, 20, 610, 620};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    const std::vector<LayoutCell> cells = TileFrames(c.n, band);
    ASSERT_EQ(static_cast<int>(cells.size()), c.n);
    const int32_t w = 600 / c.columns, h = 600 / c.rows;
    for (size_t k = 0; k < cells.size(); ++k) {
      const int i = c.n - 1 - static_cast<int>(k);  // from the last view to the first
      EXPECT_EQ(cells[k].index, i);
      const int32_t x = 10 + (i / c.rows) * w, y = 20 + (i % c.rows) * h;
      EXPECT_EQ(cells[k].rect, (LayoutRect{x, y, x + w, y + h}));
    }
  }
  // Three: column 0 holds views 0 and 1, column 1 view 2.
  const auto three = TileFrames(3, band);
  EXPECT_EQ(three[0].rect.left, 310);
  EXPECT_EQ(three[1].rect, (LayoutRect{10, 320, 310, 620}));
  EXPECT_EQ(three[2].rect, (LayoutRect{10, 20, 310, 320}));
  EXPECT_TRUE(TileFrames(0, band).empty());
}

TEST(ArrangementTiling, KindsTileInTheirRegions) {
  CWorkbenchApp app;
  FakeWindows windows;
  app.m_pArrangementWindows = &windows;
  app.m_layout = {1000, 800, 100, 150, 400, 180, 385, 600, 700, 800, 500, 950};
  // A procedure view keeps the grammars in their quarter.
  KindView procedure(ArrangeKind::procedure);
  app.m_ProcViews.Add(&procedure);
  struct Case {
    ArrangeKind kind;
    LayoutRect region;
    bool statistics = false;  // a corpus-statistics view open
  };
  KindView statistics(ArrangeKind::corpusStat);
  const Case cases[] = {
      // Without a grammar view the procedures have its part of the lower
      // area; the trees reach the bottom and the right edge.
      {ArrangeKind::grammar, {180, 150, 385, 800}},        {ArrangeKind::procedure, {180, 150, 1000, 800}},
      {ArrangeKind::parseTree, {500, 150, 1000, 800}},      {ArrangeKind::toParse, {180, 0, 600, 150}, true},
      // Without corpus statistics the texts have the left column's top.
      {ArrangeKind::toParse, {0, 0, 600, 150}},
      {ArrangeKind::corpusStat, {0, 0, 180, 150}},         {ArrangeKind::morphemeLexicon, {600, 0, 760, 100}},
      {ArrangeKind::wordLexicon, {700, 0, 860, 100}},      {ArrangeKind::multiwordLexicon, {800, 0, 1000, 100}},
      {ArrangeKind::parseForest, {600, 100, 1000, 200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    KindView v(c.kind);
    if (c.kind == ArrangeKind::procedure) app.m_ProcViews.Clear();
    if (c.statistics) app.m_CorpStatViews.Add(&statistics);
    app.ViewsOfKind(c.kind)->Add(&v);
    windows.moved.clear();
    bool placed = false;
    switch (c.kind) {
      case ArrangeKind::grammar: placed = app.PlaceGrammarFrames(); break;
      case ArrangeKind::procedure: placed = app.PlaceProcedureFrames(); break;
      case ArrangeKind::parseTree: placed = app.PlaceParseTreeFrames(); break;
      case ArrangeKind::toParse: placed = app.PlaceToParseFrames(); break;
      case ArrangeKind::corpusStat: placed = app.PlaceCorpusStatFrames(); break;
      case ArrangeKind::morphemeLexicon: placed = app.PlaceMorphemeLexiconFrames(); break;
      case ArrangeKind::wordLexicon: placed = app.PlaceWordLexiconFrames(); break;
      case ArrangeKind::multiwordLexicon: placed = app.PlaceMultiwordLexiconFrames(); break;
      case ArrangeKind::parseForest: placed = app.PlaceParseForestFrames(); break;
      default: break;
    }
    EXPECT_TRUE(placed);
    EXPECT_EQ(windows.moved[&v], c.region);
    app.ViewsOfKind(c.kind)->Clear();
    app.m_CorpStatViews.Clear();
    if (c.kind == ArrangeKind::procedure) app.m_ProcViews.Add(&procedure);
  }
  app.m_ProcViews.Clear();
  EXPECT_FALSE(app.PlaceGrammarFrames());  // no views
  EXPECT_FALSE(app.PlaceWorkspaceFrame());
}

// Cascaded frames: inside the area, a good share of it, one title bar
// apart in a pile; when one pile would make them lower than a third of the
// area a new pile starts at the top, which leaves the titles of the pile
// before readable.
TEST(ArrangementCascade, EveryTitleBarStaysUncoveredInTheArea) {
  struct Case {
    int count;
    LayoutRect area;
    int32_t step;
    int piles;
  };
  const Case cases[] = {
      {1, {0, 0, 1276, 880}, 24, 1},  {3, {0, 0, 996, 640}, 24, 1},  {16, {0, 0, 1276, 880}, 24, 1},
      {16, {0, 0, 996, 640}, 24, 1},  {30, {0, 0, 1276, 880}, 24, 2}, {40, {0, 0, 1276, 880}, 24, 3},
      {16, {0, 0, 400, 300}, 24, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + " in " + std::to_string(c.area.right) + "x" + std::to_string(c.area.bottom));
    const std::vector<LayoutRect> frames = CascadeFrames(c.count, c.area, c.step);
    ASSERT_EQ(frames.size(), static_cast<size_t>(c.count));
    const int32_t W = c.area.right - c.area.left, H = c.area.bottom - c.area.top;
    int piles = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
      const LayoutRect& f = frames[i];
      EXPECT_GE(f.left, c.area.left);
      EXPECT_GE(f.top, c.area.top);
      EXPECT_LE(f.right, c.area.right);
      EXPECT_LE(f.bottom, c.area.bottom);
      EXPECT_GE(f.right - f.left, W / 3);
      EXPECT_GE(f.bottom - f.top, H / 3);
      if (f.top == c.area.top) ++piles;
      if (c.piles == 0) continue;  // too small an area for readable piles
      // The title bar's left half (where a centred title begins) and 100
      // pixels more, under no frame placed later.
      const int32_t width = f.right - f.left;
      const LayoutRect title{f.left, f.top, f.left + std::min(width, width / 2 + 100), f.top + c.step};
      for (size_t j = i + 1; j < frames.size(); ++j)
        EXPECT_FALSE(Overlap(title, frames[j])) << i << " under " << j;
    }
    if (c.piles > 0) {
      EXPECT_EQ(piles, c.piles);
    }
  }
  EXPECT_TRUE(CascadeFrames(0, {0, 0, 100, 100}, 24).empty());
}

}  // namespace

// Trees tile in wide cells, row by row, the last row's trees sharing its
// width, their left and right edges on even pixels: the band is covered without
// overlaps, and no cell is narrower than another grid would make it for a
// tree's shape.
TEST(ArrangementTiling, TreesTileInWideCellsCoveringTheirBand) {
  const struct {
    int count;
    LayoutRect band;
    std::vector<LayoutRect> cells;
  } cases[] = {
      {1, {100, 200, 900, 700}, {{100, 200, 900, 700}}},
      // Three in a high band: two above, one below as wide as both.
      {3, {0, 0, 800, 600}, {{0, 0, 400, 300}, {400, 0, 800, 300}, {0, 300, 800, 600}}},
      // Three in a low, wide band: side by side.
      {3, {0, 0, 1200, 300}, {{0, 0, 400, 300}, {400, 0, 800, 300}, {800, 0, 1200, 300}}},
      // Two in a narrow, high band: one above the other.
      {2, {0, 0, 400, 600}, {{0, 0, 400, 300}, {0, 300, 400, 600}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    EXPECT_EQ(TileTrees(c.count, c.band), c.cells);
  }
  EXPECT_TRUE(TileTrees(0, {0, 0, 800, 600}).empty());
  EXPECT_TRUE(TileTrees(2, {0, 0, 0, 600}).empty());
  for (int count = 1; count <= 9; ++count)
    for (const LayoutRect band : {LayoutRect{0, 0, 820, 580}, LayoutRect{40, 300, 1276, 890}, LayoutRect{0, 0, 300, 700}}) {
      SCOPED_TRACE(std::to_string(count) + " in " + std::to_string(band.right - band.left) + "x" +
                   std::to_string(band.bottom - band.top));
      const std::vector<LayoutRect> cells = TileTrees(count, band);
      ASSERT_EQ(cells.size(), static_cast<size_t>(count));
      int64_t covered = 0, smallest = INT64_MAX;
      for (size_t i = 0; i < cells.size(); ++i) {
        const LayoutRect& a = cells[i];
        covered += int64_t{a.right - a.left} * (a.bottom - a.top);
        smallest = std::min<int64_t>(smallest, TreeCellScore(a.right - a.left, a.bottom - a.top));
        EXPECT_TRUE(a.left >= band.left && a.top >= band.top && a.right <= band.right && a.bottom <= band.bottom);
        for (size_t j = 0; j < i; ++j) {
          const LayoutRect& b = cells[j];
          EXPECT_TRUE(a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top);
        }
      }
      // Covered but for the pixel the even edges may leave between cells.
      const int64_t W = band.right - band.left, H = band.bottom - band.top;
      EXPECT_LE(W * H - covered, 2 * (W + H) * count);
      // No grid of whole rows and columns shows the trees larger.
      for (int columns = 1; columns <= count; ++columns) {
        const int rows = (count + columns - 1) / columns;
        const int32_t w = (band.right - band.left) / columns, h = (band.bottom - band.top) / rows;
        if (w >= kUsableTreeFrame.width && h >= kUsableTreeFrame.height) {
          EXPECT_GE(smallest + 2, TreeCellScore(w, h));
        }
      }
    }
}

// A parse tree beside two and beside seven procedure views, with grammar
// views left of them: the trees' region reaches the right edge and the
// bottom, the trees' cells are of a readable size, and neither kind's
// frames overlap the other's.
TEST_F(Arrangement, TreesBesideProcedureViewsHaveReadableRoom) {
  for (const int procedures : {2, 7}) {
    for (const int trees : {1, 2}) {
      SCOPED_TRACE(std::to_string(procedures) + " procedures, " + std::to_string(trees) + " trees");
      for (ViewList* list : app.AllViewLists()) list->Clear();
      views.clear();
      windows.width = 1276;
      windows.height = 900;
      ASSERT_TRUE(app.ArrangeWindows(nullptr, nullptr));
      Open(ArrangeKind::toParse, nullptr);
      Open(ArrangeKind::grammar, nullptr, nullptr, {240, 180});
      Open(ArrangeKind::grammar, nullptr, nullptr, {240, 180});
      for (int i = 0; i < procedures; ++i) Open(ArrangeKind::procedure, nullptr);
      Open(ArrangeKind::parseForest, nullptr, nullptr, {180, 200});
      LayoutRect region;
      for (int i = 0; i < trees; ++i) Open(ArrangeKind::parseTree, &region);
      EXPECT_EQ(region.right, 1276);
      EXPECT_EQ(region.bottom, 900);
      windows.moved.clear();
      app.OnCmdMsg(ID_WINDOW_NORMAL_ARRANGEMENT, nullptr);
      ExpectUsableAndApart(windows.moved, 1276, 900);
      for (const auto& v : views) {
        if (v->kind != ArrangeKind::parseTree) continue;
        const LayoutRect r = windows.moved[v.get()];
        SCOPED_TRACE(Describe(v.get(), r));
        EXPECT_GE(r.right - r.left, kUsableTreeFrame.width);
        EXPECT_GE(r.bottom - r.top, kUsableTreeFrame.height);
        EXPECT_LE(r.bottom, 900);
      }
    }
  }
}
