// What the "Choose Visible Columns" dialog does to its copy of a column
// model's 32 candidates: item texts and images of the candidate tree, the
// left-click toggle, the repetition menu, "Default" and the column limit.
#pragma once

#include <cstdint>
#include <string>

#include "lexviews/LexColumns.h"

// The repetition menu of a group item: 2500 "0 or 1 such visible columns"
// (one repetition), 2501 to 2510 "2" to "11", 2511 "More", 2025 "Cancel".
constexpr int kRepetitionCommandFirst = 2500;
constexpr int kRepetitionCommandLast = 2510;
constexpr int kRepetitionCommandMore = 2511;
constexpr int kRepetitionCommandCancel = 2025;

// The tree's label of a candidate (not always the column's name).
const char* VisibleColumnsTreeLabel(int32_t type);
// The tree's image of a candidate (0 to 9); image + 10 is its visible look.
int32_t VisibleColumnsBaseImage(int32_t type);
// Whether a right click on the candidate's item offers the repetition menu.
bool HasRepetitionMenu(int32_t type);

class CVisibleColumnsChoice {
 public:
  // The caller copies the candidates' flags and repetition counts in and
  // takes them back after OK.
  CLexColumnModel m_columnModel;

  CLexColumnCandidate& Candidate(int32_t type) { return m_columnModel.m_candidates[static_cast<size_t>(type)]; }
  const CLexColumnCandidate& Candidate(int32_t type) const {
    return m_columnModel.m_candidates[static_cast<size_t>(type)];
  }

  // The item text: `current` cut before any "(", then "(%d)" with the
  // repetition count when it is above 1.
  std::string ItemText(int32_t type, const std::string& current) const;
  // The base image, plus 10 when the candidate is visible.
  int32_t ItemImage(int32_t type) const;
  // Columns the current choice produces.
  int32_t CountColumns() const { return m_columnModel.CountColumns(); }

  // Left click: toggles the visible flag; a group only flashes "This item
  // can't be a column" (false).
  bool Toggle(int32_t type);
  // A repetition-menu command for the candidate: 2500 to 2510 set the count
  // to 1 to 11 (true); "More" flashes "Sorry, not yet"; anything else does
  // nothing.
  bool OnRepetitionCommand(int32_t type, int command);
  // Every candidate one repetition and hidden; then Entry, Index, AbsFreq
  // and Class visible and Classes nine times.
  void SetDefault();
  // OK: a choice of kMaxLexColumns columns or more flashes "Too many
  // visible columns= %d. Maximum is %d" and is refused.
  bool CanAccept() const;
};
