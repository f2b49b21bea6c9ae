/*
 * Derives the columns of a lexicon view from a tree of column candidates. BuildCandidateTree makes
 * the tree from a fixed table; the repetition count and visible flag of each candidate then decide
 * which columns Expand lays out. ExpandColumns installs that result, while SetDefaultColumns
 * writes a fixed set directly. ApplyVisRepSet and GetVisRepSet exchange the counts and flags with
 * the set that a lexical task stores.
 */
#include "lexviews/LexColumns.h"

#include <algorithm>
#include <cstdio>

#include "lexicon/VisRepSet.h"

namespace {

struct CandidateInfo {
  const char* name;
  int32_t parent;
  bool group;
  // -1 for the root and the groups, which never become columns themselves.
  int32_t width;
};

// The row number is the candidate's type and also its position in a stored CVisRepSet, so
// inserting a row shifts the meaning of saved sets. Each parent stands above its children, which
// keeps the recursion over the tree finite.
constexpr CandidateInfo kCandidates[kColCandidateCount] = {
    {"ROOT", -1, false, -1},
    {"Entry", 0, false, 140},
    {"Index", 0, false, 63},
    {"AbsFreq", 0, false, 63},
    {"RelFreq", 0, false, 63},
    {"Origin", 0, false, 140},
    {"Tasks", 0, true, -1},
    {"Task", 6, false, 200},
    {"Readiness", 7, false, 90},
    {"Last Change", 7, false, 60},
    {"Classes", 0, true, -1},
    {"Class", 10, false, 70},
    {"Prob", 11, false, 90},
    {"Quick Features", 11, true, -1},
    {"Quick Feature", 13, false, 90},
    {"Values", 14, true, -1},
    {"Value", 15, false, 100},
    {"Interpretations", 11, true, -1},
    {"Interpretation", 17, false, 120},
    {"Prob", 18, false, 90},
    {"Sem.Contexts", 18, true, -1},
    {"Sem.Context", 20, false, 80},
    {"Semantics", 21, false, 80},
    {"Translations", 18, true, -1},
    {"Language", 23, false, 80},
    {"Synonym", 24, false, 100},
    {"Translation", 25, false, 100},
    {"Semantics", 18, false, 80},
    {"Cowordclasses", 11, true, -1},
    {"Cowordclass", 28, false, 90},
    {"Members", 29, true, -1},
    {"Coword", 30, false, 100},
};

bool IsType(int32_t type) { return type >= 0 && type < kColCandidateCount; }

}  // namespace

// The root counts as a group although its flag is false, so it yields no column.
bool IsGroupCandidate(int32_t type) { return IsType(type) && (kCandidates[type].group || type == kColRoot); }
int32_t GetCandidateWidth(int32_t type) { return IsType(type) ? kCandidates[type].width : -1; }
const char* GetCandidateName(int32_t type) { return IsType(type) ? kCandidates[type].name : ""; }

bool IsNumericColumnType(int32_t type) {
  return type == kColIndex || type == kColAbsFreq || type == kColRelFreq || type == kColClassProb ||
         type == kColInterpretationProb;
}

int32_t CLexColumnCandidate::CountColumns(const FlagTable& flags) const {
  // Counts and flags come from the table passed in; this object supplies just its type and
  // children.
  const CLexColumnCandidate& own = flags[static_cast<size_t>(m_nType)];
  const int64_t r = std::max<int32_t>(own.m_nRepetition, 0);
  if (r == 0) return 0;
  int64_t each = own.m_bVisible && !IsGroupCandidate(m_nType) ? 1 : 0;
  for (int32_t child : m_children) {
    each += flags[static_cast<size_t>(child)].CountColumns(flags);
    // A child returns at most kMaxLexColumns, so stopping here keeps r * each within 64 bits even
    // for a huge repetition count.
    if (each >= kMaxLexColumns) break;
  }
  // With Classes repeated 9 times and Class the one visible candidate below it, repeated once,
  // this gives 9 * 1 = 9.
  return static_cast<int32_t>(std::min<int64_t>(r * each, kMaxLexColumns));
}

void CLexColumnModel::BuildCandidateTree() {
  for (int32_t t = 0; t < kColCandidateCount; ++t) {
    CLexColumnCandidate& c = m_candidates[static_cast<size_t>(t)];
    // Starting afresh keeps a second call from adding the children twice; it also drops earlier
    // counts and flags.
    c = CLexColumnCandidate();
    c.m_nType = t;
    c.m_strName = kCandidates[t].name;
    c.m_nParent = kCandidates[t].parent;
  }
  // Ascending order puts children in table order, which becomes the left-to-right order of the
  // columns.
  for (int32_t t = 1; t < kColCandidateCount; ++t)
    m_candidates[static_cast<size_t>(kCandidates[t].parent)].m_children.push_back(t);
  FreeColumns();
}

void CLexColumnModel::FreeColumns() {
  m_bReady = 0;
  m_columns.clear();
  m_order.clear();
  m_filteredColumns.clear();
}

bool CLexColumnModel::SetDefaultColumns() {
  FreeColumns();
  for (int32_t child : m_candidates[kColRoot].m_children) {
    CLexColumnCandidate& c = m_candidates[static_cast<size_t>(child)];
    c.m_bVisible = child == kColEntry || child == kColIndex || child == kColAbsFreq;
  }
  // Must precede the adding of columns: GetColumnTitle numbers a title only while the parent group
  // repeats, here "Class 1" to "Class 9".
  m_candidates[kColClasses].m_nRepetition = 9;
  m_candidates[kColClass].m_bVisible = true;

  auto add = [this](int32_t type, int32_t width, int32_t format, std::vector<int32_t> path) {
    CLexColumn col;
    col.m_nType = type;
    col.m_nWidth = width;
    col.m_nFormat = format;
    col.m_path = std::move(path);
    m_columns.push_back(std::move(col));
    m_columns.back().m_strTitle = GetColumnTitle(GetColumnCount() - 1);
  };
  add(kColEntry, 140, 0, {});
  // Narrower than the table's 63, which Expand would use.
  add(kColIndex, 40, 1, {});
  add(kColAbsFreq, 40, 1, {});
  for (int32_t k = 0; k < 9; ++k) add(kColClass, 70, 0, {k});
  for (int32_t i = 0; i < GetColumnCount(); ++i) m_order.push_back(i);
  m_bReady = 1;
  return true;
}

// Walks the tree depth first, so everything under the first repetition of a group comes before the
// second. The path holds one number per enclosing group: Classes repeated 2 times and Quick
// Features 3 times give a visible Quick Feature six columns, {0,0} to {1,2}. GetCellText reads
// these steps back.
void CLexColumnModel::Expand(int32_t type, std::vector<int32_t>& path, std::vector<CLexColumn>& out) const {
  const CLexColumnCandidate& c = m_candidates[static_cast<size_t>(type)];
  const int32_t r = std::max<int32_t>(c.m_nRepetition, 0);
  const bool group = IsGroupCandidate(type);
  for (int32_t k = 0; k < r; ++k) {
    if (c.m_bVisible && !group) {
      CLexColumn col;
      col.m_nType = type;
      col.m_path = path;
      col.m_nWidth = GetCandidateWidth(type);
      // Numbers right-aligned, as in the default set.
      col.m_nFormat = IsNumericColumnType(type) ? 1 : 0;
      out.push_back(std::move(col));
    }
    // A candidate that is no group adds no step, so its repetitions share the same path.
    if (group && type != kColRoot) path.push_back(k);
    for (int32_t child : c.m_children) Expand(child, path, out);
    if (group && type != kColRoot) path.pop_back();
  }
}

bool CLexColumnModel::ExpandColumns() {
  // Counting first avoids building an oversized set. The count is capped at the limit, so reaching
  // it means refusal, and the present columns stay.
  if (CountColumns() >= kMaxLexColumns) return false;
  std::vector<CLexColumn> columns;
  std::vector<int32_t> path;
  Expand(kColRoot, path, columns);
  FreeColumns();
  m_columns = std::move(columns);
  for (int32_t i = 0; i < GetColumnCount(); ++i) {
    // The title is looked up by column index, so the columns must already be in place.
    m_columns[static_cast<size_t>(i)].m_strTitle = GetColumnTitle(i);
    m_order.push_back(i);
  }
  m_bReady = 1;
  return true;
}

bool CLexColumnModel::ApplyVisRepSet(const CVisRepSet& set) {
  // ExpandColumns leaves the columns alone when it refuses, so restoring this copy undoes the
  // whole attempt.
  CLexColumnCandidate::FlagTable saved = m_candidates;
  const int32_t n = std::min<int32_t>(set.GetCount(), kColCandidateCount);
  for (int32_t k = 0; k < kColCandidateCount; ++k) {
    CLexColumnCandidate& c = m_candidates[static_cast<size_t>(k)];
    // A negative count becomes 0, which removes the candidate with all below it; candidates beyond
    // the set's end get 1 and stay hidden.
    c.m_nRepetition = k < n ? std::max<int32_t>(set.GetRepetition(k), 0) : 1;
    c.m_bVisible = k < n && set.IsVisible(k) && !IsGroupCandidate(k);
  }
  if (!ExpandColumns()) {
    m_candidates = saved;
    return false;
  }
  return true;
}

void CLexColumnModel::GetVisRepSet(CVisRepSet& set) const {
  // Gives the set its 32 elements before they are written by index; the model may not have more
  // candidates than that.
  set.Reset();
  for (int32_t k = 0; k < kColCandidateCount; ++k) {
    set.SetRepetition(k, m_candidates[static_cast<size_t>(k)].m_nRepetition);
    set.SetVisible(k, m_candidates[static_cast<size_t>(k)].m_bVisible);
  }
}

std::string CLexColumnModel::GetColumnTitle(int32_t column) const {
  if (!IsColumnIndex(column)) return {};
  const CLexColumn& col = GetColumn(column);
  if (!IsType(col.m_nType)) return {};
  std::string title = kCandidates[col.m_nType].name;
  const int32_t parent = kCandidates[col.m_nType].parent;
  // Only the direct parent decides: path {1,0} makes "Quick Feature 2.1" when Quick Features
  // repeats, but the "Prob" under Class stays unnumbered because Class is no group.
  if (parent >= 0 && IsGroupCandidate(parent) && m_candidates[static_cast<size_t>(parent)].m_nRepetition > 1 &&
      !col.m_path.empty()) {
    for (size_t i = 0; i < col.m_path.size(); ++i) {
      title += i == 0 ? ' ' : '.';
      title += std::to_string(col.m_path[i] + 1);
    }
  }
  return title;
}
