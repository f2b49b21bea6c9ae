/*
 * Applies the dialog's clicks, menu commands and defaults to the candidates held in m_columnModel,
 * and turns a candidate's state back into an item text and an image number. Toggle and
 * OnRepetitionCommand return true when they wrote to a candidate, so the caller knows which item
 * to redraw. A type number indexes both kTreeItems and the candidates.
 */
#include "lexviews/VisibleColumnsChoice.h"

#include "util/Messages.h"

namespace {

struct TreeItem {
  const char* label;
  int32_t image;
};

// The position of a row is the candidate's type number, so the order must follow that numbering.
// Labels repeat ("Prob", "SemStructure") and can't identify a candidate.
constexpr TreeItem kTreeItems[kColCandidateCount] = {
    {"Lexicon candidate columns", 0},
    {"Entry", 1},
    {"Index", 1},
    {"AbsFreq", 1},
    {"RelFreq", 1},
    {"Origin", 1},
    {"Tasks", 1},
    {"Task", 1},
    {"Readiness", 1},
    {"LastReadinessChangeTime", 1},
    {"Classes", 1},
    {"Class", 1},
    {"Prob", 6},
    {"Quick Features", 6},
    {"Quick Feature", 6},
    {"Values", 6},
    {"Value", 6},
    {"Interpretations", 2},
    {"Interpretation", 2},
    {"Prob", 2},
    {"Sem.Contexts", 2},
    {"Sem.Context", 2},
    {"SemStructure", 2},
    {"Translations", 2},
    {"Language", 2},
    {"Synonym", 2},
    {"Translation", 2},
    {"SemStructure", 2},
    {"Cowordclasses", 3},
    {"Cowordclass", 3},
    {"Members", 3},
    {"Member", 3},
};

bool IsType(int32_t type) { return type >= 0 && type < kColCandidateCount; }

}  // namespace

const char* VisibleColumnsTreeLabel(int32_t type) { return IsType(type) ? kTreeItems[type].label : ""; }
int32_t VisibleColumnsBaseImage(int32_t type) { return IsType(type) ? kTreeItems[type].image : 0; }
bool HasRepetitionMenu(int32_t type) { return type != kColRoot && IsGroupCandidate(type); }

std::string CVisibleColumnsChoice::ItemText(int32_t type, const std::string& current) const {
  // Without a "(" find gives npos and the whole text stays. Cutting first keeps counts from piling
  // up: "Classes(9)" set to 3 becomes "Classes", then "Classes(3)".
  std::string text = current.substr(0, current.find('('));
  if (IsType(type) && Candidate(type).m_nRepetition > 1)
    text += FormatMessageTextF("(%d)", Candidate(type).m_nRepetition);
  return text;
}

int32_t CVisibleColumnsChoice::ItemImage(int32_t type) const {
  const int32_t base = VisibleColumnsBaseImage(type) % 10;
  return IsType(type) && Candidate(type).m_bVisible ? base + 10 : base;
}

bool CVisibleColumnsChoice::Toggle(int32_t type) {
  if (!IsType(type)) return false;
  if (IsGroupCandidate(type)) {
    FlashMessage(1000, "This item can't be a column");
    return false;
  }
  Candidate(type).m_bVisible = !Candidate(type).m_bVisible;
  return true;
}

bool CVisibleColumnsChoice::OnRepetitionCommand(int32_t type, int command) {
  if (!IsType(type)) return false;
  if (command >= kRepetitionCommandFirst && command <= kRepetitionCommandLast) {
    // Command 2500 gives 2500 - 2499 = 1 repetition, 2510 gives 11.
    Candidate(type).m_nRepetition = command - (kRepetitionCommandFirst - 1);
    return true;
  }
  if (command == kRepetitionCommandMore) FlashMessage(1500, "Sorry, not yet");
  return false;
}

void CVisibleColumnsChoice::SetDefault() {
  for (CLexColumnCandidate& c : m_columnModel.m_candidates) {
    c.m_nRepetition = 1;
    c.m_bVisible = false;
  }
  for (int32_t type : {kColEntry, kColIndex, kColAbsFreq, kColClass}) Candidate(type).m_bVisible = true;
  Candidate(kColClasses).m_nRepetition = 9;
}

bool CVisibleColumnsChoice::CanAccept() const {
  const int32_t count = CountColumns();
  // A count equal to kMaxLexColumns is already refused.
  if (count < kMaxLexColumns) return true;
  FlashMessage(2000, "Too many visible columns= %d. Maximum is %d", count, kMaxLexColumns);
  return false;
}
