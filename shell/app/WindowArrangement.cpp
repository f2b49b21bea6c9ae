#include "shell/app/WindowArrangement.h"

#include <algorithm>
#include <cmath>

#include "platform/docview/View.h"
#include "shell/app/WorkbenchApp.h"

std::vector<LayoutCell> TileFrames(int count, const LayoutRect& band) {
  std::vector<LayoutCell> cells;
  if (count <= 0) return cells;
  const int columns = static_cast<int>(std::floor(std::sqrt(static_cast<double>(count)) + 0.5));
  if (columns <= 0) return cells;
  const int rows = (count + columns - 1) / columns;
  const int32_t width = (band.right - band.left) / columns;
  const int32_t height = (band.bottom - band.top) / rows;
  for (int i = count - 1; i >= 0; --i) {
    const int32_t x = band.left + (i / rows) * width;
    const int32_t y = band.top + (i % rows) * height;
    cells.push_back({i, {x, y, x + width, y + height}});
  }
  return cells;
}

namespace {

ArrangeKind KindOf(CView* view) {
  if (auto* arranged = dynamic_cast<CArrangedView*>(view)) return arranged->GetArrangeKind();
  return ArrangeKind::other;
}

}  // namespace

ViewList* CWorkbenchApp::ViewsOfKind(ArrangeKind kind) {
  switch (kind) {
    case ArrangeKind::grammar: return &m_AtnViews;
    case ArrangeKind::toParse: return &m_ToParseViews;
    case ArrangeKind::corpusStat: return &m_CorpStatViews;
    case ArrangeKind::procedure: return &m_ProcViews;
    case ArrangeKind::parseTree: return &m_ParseTreeViews;
    case ArrangeKind::morphemeLexicon: return &m_MorphLexViews;
    case ArrangeKind::wordLexicon: return &m_SynLexViews;
    case ArrangeKind::multiwordLexicon: return &m_MultiwordLexViews;
    case ArrangeKind::parseForest: return &m_ParseForestViews;
    default: return nullptr;
  }
}

LayoutRect CWorkbenchApp::RegionOf(ArrangeKind kind) const {
  const CWindowLayout& g = m_layout;
  const int32_t W = g.m_nLayoutWidth, H = g.m_nLayoutHeight;
  switch (kind) {
    case ArrangeKind::workspace: return {0, g.m_nTopBandBottom, g.m_nLeftColumn, H};
    case ArrangeKind::grammar: return {g.m_nLeftColumn, g.m_nTopBandBottom, g.m_nGrammarRight, H};
    case ArrangeKind::toParse: return {g.m_nLeftColumn, 0, g.m_nLexiconLeft, g.m_nTopBandBottom};
    case ArrangeKind::corpusStat: return {0, 0, g.m_nLeftColumn, g.m_nTopBandBottom};
    case ArrangeKind::procedure: return {g.m_nGrammarRight, g.m_nTopBandBottom, W, H};
    case ArrangeKind::parseTree:
      return {g.m_nParseTreeLeft, g.m_nTopBandBottom, g.m_nParseTreeRight, g.m_nParseTreeBottom};
    case ArrangeKind::morphemeLexicon: return {g.m_nLexiconLeft, 0, g.m_nWordLexiconLeft, g.m_nLexiconBottom};
    case ArrangeKind::wordLexicon: return {g.m_nWordLexiconLeft, 0, g.m_nMultiwordLeft, g.m_nLexiconBottom};
    case ArrangeKind::multiwordLexicon: return {g.m_nMultiwordLeft, 0, W, g.m_nLexiconBottom};
    case ArrangeKind::parseForest:
      return {g.m_nLexiconLeft, g.m_nLexiconBottom, g.m_nMultiwordLeft, g.m_nTopBandBottom};
    default: return {};
  }
}

bool CWorkbenchApp::ArrangeWindows(CView* view, LayoutRect* rect) {
  const ArrangeKind kind = view ? KindOf(view) : ArrangeKind::other;
  if (view && (kind == ArrangeKind::other || kind == ArrangeKind::workspace)) return false;

  CWindowLayout& g = m_layout;
  if (!view && m_pArrangementWindows) {
    int32_t width = 0, height = 0;
    // A minimised main window leaves the grid alone.
    if (!m_pArrangementWindows->GetClientSize(width, height) || width <= 0 || height <= 0) return false;
    g.m_nLayoutWidth = width;
    g.m_nLayoutHeight = height;
  }
  const CWindowLayout old = g;
  int32_t& W = g.m_nLayoutWidth;
  int32_t& H = g.m_nLayoutHeight;
  int32_t& Y1 = g.m_nLexiconBottom;
  int32_t& Y2 = g.m_nTopBandBottom;
  int32_t& Y4 = g.m_nParseTreeBottom;
  int32_t& L = g.m_nLeftColumn;
  int32_t& X1 = g.m_nGrammarRight;
  int32_t& X2 = g.m_nLexiconLeft;
  int32_t& X3 = g.m_nWordLexiconLeft;
  int32_t& X4 = g.m_nMultiwordLeft;
  int32_t& X5 = g.m_nParseTreeLeft;
  int32_t& X6 = g.m_nParseTreeRight;
  L = m_pWorkspaceDoc ? 180 : 4;

  const int nAtn = m_AtnViews.m_nCount, nProc = m_ProcViews.m_nCount, nSyn = m_SynLexViews.m_nCount,
            nMorph = m_MorphLexViews.m_nCount, nMw = m_MultiwordLexViews.m_nCount, nTP = m_ToParseViews.m_nCount,
            nCS = m_CorpStatViews.m_nCount, nPT = m_ParseTreeViews.m_nCount, nPF = m_ParseForestViews.m_nCount;
  const auto lexiconBandY1 = [&] { Y1 = nPF == 0 ? Y2 : 2 * Y2 / 3; };
  const auto lexiconX2 = [&] { X2 = nTP > 0 ? L + 3 * (W - L) / 4 : L; };
  const auto toParseValues = [&] {
    Y2 = H / 5;
    Y1 = 2 * Y2 / 3;
    X2 = (nPF + 2 * nSyn + nMw == 0 && nPT == 0) ? W : X1 + 3 * (W - X1) / 4;
    Y4 = Y2 + 3 * std::max(X3 - X2, X4 - X3) / 4;
  };

  if (!view) {
    Y1 = Y2 = Y4 = H;
    X1 = L;
    X2 = X3 = X4 = W - L;
    X5 = W - L + 50;
    X6 = W - 50;
  } else {
    switch (kind) {
      case ArrangeKind::grammar:
        if (nAtn == 0) {
          Y2 = nTP + nSyn + nPF == 0 ? 0 : H / 5;
          lexiconBandY1();
          X1 = L + (W - L) / 4;
        }
        break;
      case ArrangeKind::toParse:
        if (nTP == 0) toParseValues();
        break;
      case ArrangeKind::corpusStat:
        if (nCS == 0) toParseValues();
        break;
      case ArrangeKind::procedure:
        if (nProc == 0) {
          Y2 = H / 5;
          lexiconBandY1();
        } else if (nPT > 0) {
          X5 = X1 + 3 * (W - X1) / 4;
          Y4 = Y2 + std::max(X3 - X5, X4 - X3) * (nPT + 1);
          if (Y4 > H) {
            Y4 = H;
            X5 = X3 + (H - Y2) / (nPT + 1);
          }
        }
        break;
      case ArrangeKind::parseTree:
        Y2 = H / 5;
        if (nProc > 0) {
          X5 = X1 + 3 * (W - X1) / 8;
          Y4 = (X5 - X1) * (nPT + 1) + Y2;
        } else {
          Y4 = H;
          X5 = X1;
        }
        if (Y4 > H) Y4 = H;
        break;
      case ArrangeKind::morphemeLexicon:
        X1 = L + (W - L) / 4;
        if (nMorph == 0) {
          lexiconX2();
          X3 = nMw + nSyn == 0 ? W : nMw == 0 ? (W + X2) / 2 : (W + 2 * X2) / 3;
          Y2 = nAtn == 0 && nPT + nProc == 0 ? H : H / 5;
          lexiconBandY1();
        }
        break;
      case ArrangeKind::wordLexicon:
        if (nSyn == 0) {
          lexiconX2();
          X3 = nMorph == 0 ? X2 : nMw == 0 ? (W + X2) / 2 : (W + 2 * X2) / 3;
          if (nMw > 0) X4 = (W + X3) / 2;
          Y2 = nAtn == 0 && nProc == 0 ? H : H / 5;
          lexiconBandY1();
        }
        break;
      case ArrangeKind::multiwordLexicon:
        if (nMw == 0) {
          lexiconX2();
          X3 = nMorph == 0 ? X2 : nSyn == 0 ? (W + X2) / 2 : (W + 2 * X2) / 3;
          X4 = nMorph + nSyn == 0 ? X2 : nSyn == 0 ? (W + X2) / 2 : (X2 + 2 * W) / 3;
          Y2 = nAtn == 0 && nProc == 0 ? H : H / 5;
          lexiconBandY1();
        }
        break;
      case ArrangeKind::parseForest:
        if (nPF == 0) {
          lexiconX2();
          Y2 = nAtn == 0 && nPT + nProc == 0 ? H : H / 5;
          Y1 = nSyn == 0 ? 0 : 2 * Y2 / 3;
        }
        break;
      default:
        return false;
    }
    if (rect) *rect = RegionOf(kind);
  }

  // Which kinds the changes move.
  const bool y1 = Y1 != old.m_nLexiconBottom, y2 = Y2 != old.m_nTopBandBottom, x1 = X1 != old.m_nGrammarRight;
  const bool x234 = X2 != old.m_nLexiconLeft || X3 != old.m_nWordLexiconLeft || X4 != old.m_nMultiwordLeft;
  const bool x56 = X5 != old.m_nParseTreeLeft || X6 != old.m_nParseTreeRight;
  const bool all = !view || y2;
  const bool workspace = L != old.m_nLeftColumn || all;
  const bool lexicons = all || y1 || x234;
  struct Mark {
    ArrangeKind kind;
    bool marked;
  };
  const Mark order[] = {
      {ArrangeKind::workspace, workspace},
      {ArrangeKind::grammar, all || x1},
      {ArrangeKind::corpusStat, all || x234},
      {ArrangeKind::toParse, all || x234},
      {ArrangeKind::procedure, all || x1},
      {ArrangeKind::parseTree, all || x1 || x56},
      {ArrangeKind::wordLexicon, lexicons},
      {ArrangeKind::morphemeLexicon, lexicons},
      {ArrangeKind::multiwordLexicon, lexicons},
      {ArrangeKind::parseForest, lexicons},
  };
  for (const Mark& m : order) {
    if (!m.marked || m.kind == kind) continue;
    // Corpus statistics move with the text-to-parse views, and only when
    // those exist; both stay when a text-to-parse view is the caller.
    if (m.kind == ArrangeKind::corpusStat && (kind == ArrangeKind::toParse || m_ToParseViews.m_nCount == 0)) continue;
    PlaceFrames(m.kind);
  }
  BringFramesToFront();
  return !view || y1 || y2 || x1 || x234 || x56;
}

bool CWorkbenchApp::PlaceFrames(ArrangeKind kind) {
  CArrangementWindows* windows = m_pArrangementWindows;
  if (kind == ArrangeKind::workspace) {
    if (!m_pWorkspaceView) return false;
    const LayoutRect band = RegionOf(kind);
    if (auto* arranged = dynamic_cast<CArrangedView*>(m_pWorkspaceView))
      arranged->SetCellSize(band.right - band.left, band.bottom - band.top);
    if (windows) {
      windows->MoveFrame(m_pWorkspaceView, band.left, band.top, band.right - band.left, band.bottom - band.top);
      windows->RepaintMainWindow();
      windows->RepaintFrame(m_pWorkspaceView);
    }
    return true;
  }
  ViewList* list = ViewsOfKind(kind);
  if (!list || list->m_nCount == 0) return false;
  const std::vector<LayoutCell> cells = TileFrames(list->m_nCount, RegionOf(kind));
  for (const LayoutCell& cell : cells) {
    CView* view = list->GetAt(cell.index);
    const int32_t width = cell.rect.right - cell.rect.left, height = cell.rect.bottom - cell.rect.top;
    if (auto* arranged = dynamic_cast<CArrangedView*>(view)) arranged->SetCellSize(width, height);
    if (windows) windows->MoveFrame(view, cell.rect.left, cell.rect.top, width, height);
  }
  if (windows) {
    windows->RepaintMainWindow();
    for (const LayoutCell& cell : cells) windows->RepaintFrame(list->GetAt(cell.index));
  }
  return true;
}

bool CWorkbenchApp::PlaceWorkspaceFrame() { return PlaceFrames(ArrangeKind::workspace); }
bool CWorkbenchApp::PlaceGrammarFrames() { return PlaceFrames(ArrangeKind::grammar); }
bool CWorkbenchApp::PlaceProcedureFrames() { return PlaceFrames(ArrangeKind::procedure); }
bool CWorkbenchApp::PlaceParseTreeFrames() { return PlaceFrames(ArrangeKind::parseTree); }
bool CWorkbenchApp::PlaceToParseFrames() { return PlaceFrames(ArrangeKind::toParse); }
bool CWorkbenchApp::PlaceCorpusStatFrames() { return PlaceFrames(ArrangeKind::corpusStat); }
bool CWorkbenchApp::PlaceMorphemeLexiconFrames() { return PlaceFrames(ArrangeKind::morphemeLexicon); }
bool CWorkbenchApp::PlaceWordLexiconFrames() { return PlaceFrames(ArrangeKind::wordLexicon); }
bool CWorkbenchApp::PlaceMultiwordLexiconFrames() { return PlaceFrames(ArrangeKind::multiwordLexicon); }
bool CWorkbenchApp::PlaceParseForestFrames() { return PlaceFrames(ArrangeKind::parseForest); }

bool CWorkbenchApp::BringFramesToFront() {
  if (m_pArrangementWindows) {
    for (ArrangeKind kind : {ArrangeKind::grammar, ArrangeKind::toParse, ArrangeKind::corpusStat,
                             ArrangeKind::procedure, ArrangeKind::parseTree, ArrangeKind::parseForest,
                             ArrangeKind::wordLexicon, ArrangeKind::morphemeLexicon, ArrangeKind::multiwordLexicon}) {
      const ViewList* list = ViewsOfKind(kind);
      for (int i = 0; i < list->m_nCount; ++i) m_pArrangementWindows->RaiseFrame(list->GetAt(i));
    }
  }
  if (!m_pWorkspaceView) return false;
  if (m_pArrangementWindows) {
    // Raised and repainted, never hidden and shown again.
    m_pArrangementWindows->RaiseFrame(m_pWorkspaceView);
    m_pArrangementWindows->RepaintFrame(m_pWorkspaceView);
  }
  return true;
}

void CWorkbenchApp::OnNormalArrangement() { ArrangeWindows(nullptr, nullptr); }
