// The column model of a lexicon view: a fixed tree of 32 column candidates
// (entry text, frequencies, class possibilities and what hangs under them,
// tasks, cowords), each with a visible flag and a repetition count.  A
// repeated group lays its subtree out several times with an index; the
// expansion of the tree gives the displayed columns.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CVisRepSet;

// Candidate types; a candidate's type is its position in the tree array.
enum LexColumnType : int32_t {
  kColRoot = 0,
  kColEntry = 1,
  kColIndex = 2,
  kColAbsFreq = 3,
  kColRelFreq = 4,
  kColOrigin = 5,
  kColTasks = 6,
  kColTask = 7,
  kColReadiness = 8,
  kColLastChange = 9,
  kColClasses = 10,
  kColClass = 11,
  kColClassProb = 12,
  kColQuickFeatures = 13,
  kColQuickFeature = 14,
  kColValues = 15,
  kColValue = 16,
  kColInterpretations = 17,
  kColInterpretation = 18,
  kColInterpretationProb = 19,
  kColSemContexts = 20,
  kColSemContext = 21,
  kColSemContextSemantics = 22,
  kColTranslations = 23,
  kColLanguage = 24,
  kColSynonym = 25,
  kColTranslation = 26,
  kColSemantics = 27,
  kColCowordclasses = 28,
  kColCowordclass = 29,
  kColMembers = 30,
  kColCoword = 31,
  kColCandidateCount = 32,
};

// Whether the candidate only groups repetitions (never a column itself).
bool IsGroupCandidate(int32_t type);
// The width the expansion gives a column of that type, -1 for groups.
int32_t GetCandidateWidth(int32_t type);
const char* GetCandidateName(int32_t type);
// Whether the type's cells hold numbers (sorted as numbers).
bool IsNumericColumnType(int32_t type);

// The column choice cannot produce this many columns or more.
constexpr int32_t kMaxLexColumns = 100;

class CLexColumnCandidate {
 public:
  // A visible flag and repetition count per type: the model's own
  // candidates or a dialog's copy.
  using FlagTable = std::array<CLexColumnCandidate, kColCandidateCount>;

  // Columns the subtree produces under the flags; saturates at
  // kMaxLexColumns so that no choice overflows the count.
  int32_t CountColumns(const FlagTable& flags) const;

  bool m_bVisible = false;
  std::string m_strName;
  int32_t m_nType = -1;
  int32_t m_nRepetition = 1;
  std::vector<int32_t> m_children;  // types, in table order
  int32_t m_nParent = -1;           // -1 for the root
};

class CLexColumn {
 public:
  void Reset() { *this = CLexColumn(); }

  std::string m_strFilter;
  std::string m_strPreviousFilter;
  uint8_t m_bChanged = 0;
  int32_t m_nWidth = -1;
  int32_t m_nFormat = -1;  // 0 left, 1 right
  std::string m_strTitle;
  int32_t m_nType = -1;
  std::vector<int32_t> m_path;  // repetition index of each enclosing group
};

class CLexColumnModel {
 public:
  CLexColumnModel() { BuildCandidateTree(); }

  void BuildCandidateTree();
  void FreeColumns();
  void Copy(const CLexColumnModel& other) { *this = other; }

  // Entry, Index and AbsFreq, then nine class columns; always true.
  bool SetDefaultColumns();
  // Rebuilds the columns from the candidates (their filters empty).
  // False, with the columns kept, when the choice gives kMaxLexColumns or
  // more columns.
  bool ExpandColumns();
  // Takes a stored column set: negative repetitions count as 0 and the
  // visible flag of a group is ignored.  Refused (false, nothing changed)
  // when it gives kMaxLexColumns columns or more.
  bool ApplyVisRepSet(const CVisRepSet& set);
  // The candidates' flags as a stored set.
  void GetVisRepSet(CVisRepSet& set) const;

  int32_t CountColumns() const { return m_candidates[kColRoot].CountColumns(m_candidates); }
  std::string GetColumnTitle(int32_t column) const;

  int32_t GetColumnCount() const { return static_cast<int32_t>(m_columns.size()); }
  CLexColumn& GetColumn(int32_t i) { return m_columns[static_cast<size_t>(i)]; }
  const CLexColumn& GetColumn(int32_t i) const { return m_columns[static_cast<size_t>(i)]; }
  bool IsColumnIndex(int32_t i) const { return i >= 0 && i < GetColumnCount(); }

  CLexColumnCandidate::FlagTable m_candidates;
  uint8_t m_bReady = 0;
  std::vector<int32_t> m_filteredColumns;  // most recently filtered first
  std::vector<CLexColumn> m_columns;
  std::vector<int32_t> m_order;  // column index at each display position

 private:
  void Expand(int32_t type, std::vector<int32_t>& path, std::vector<CLexColumn>& out) const;
};
