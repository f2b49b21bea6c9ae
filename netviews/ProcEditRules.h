// Rules of the procedure view that need no window: the names a transition
// label shows, the label and pseudo-phrase menus (each item carries what it
// stands for, so grammars of any size fit), the probability rules of added
// and deleted transitions, the node-spin cycle, the rotation speeds, the
// list face's rows and the refusals of deletions.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CAtnDat;
class CD3DFsm;

// What a label value names.
enum class ProcLabelKind { kClass, kPhrase, kPseudoPhrase, kNone };
ProcLabelKind ProcLabelKindOf(const CAtnDat* grammar, int32_t label);

struct ProcLabelTexts {
  std::string m_strLabel;      // drawn on the arrow
  std::string m_strFullLabel;  // "Class %s", "Phrase %s", "PseudoPhrase %s", "Transition"
};
// Without a grammar, or for a label that names nothing: "T" / "Transition".
ProcLabelTexts ProcLabelTextsOf(const CAtnDat* grammar, int32_t label);
// The name a label names ("" when none).
std::string ProcLabelName(const CAtnDat* grammar, int32_t label);

// One entry of a second menu: a separator has an empty text.
struct ProcMenuItem {
  std::string m_strText;
  int32_t m_nValue = 0;   // label value / pseudo-phrase index
  int32_t m_nCommand = 0; // 2500 + n / 2700 + j, or 2025 (Cancel), 2028
};
// "Zero", the phrases, the pseudo-phrases, the classes from 3 on, "Cancel".
std::vector<ProcMenuItem> ProcLabelMenu(const CAtnDat& grammar);
// The pseudo-phrases, "Not a PseudoProc EntryNode", "Cancel".
std::vector<ProcMenuItem> ProcPseudoEntryMenu(const CAtnDat& grammar);
// Label value of label-menu position n (command 2500 + n) with P phrases, Q
// pseudo-phrases and C classes; false outside the menu.
bool ProcLabelOfMenuPosition(int32_t n, int32_t phrases, int32_t pseudoPhrases, int32_t classes, int32_t& label);

// Probabilities of the transitions leaving one station; unset values
// (below 0) count as equal shares first.
void ProcResolveUnset(std::vector<float>& probabilities);
// A transition joins the station: the others are halved; returns the new
// one's share (1 when alone).
float ProcAddTransitionShares(std::vector<float>& others);
// A transition left the station: the others are scaled to sum 1 (equal
// shares when their sum is 0 or less).
void ProcRescaleAfterDelete(std::vector<float>& remaining);

// Scene rotation speeds of commands 2009, 2010, 2011.
float ProcRotationSpeed(int32_t command);
// The node spin after command 2013: none -> slow -> fast -> none.
float ProcNextNodeSpin(float spin, float rotationSpeed);

// The refusal text of deleting station S (empty when allowed).
std::string ProcStationDeleteRefusal(const CD3DFsm& scene, int32_t station);
// The refusal text of deleting transition T (empty when allowed).
std::string ProcTransitionDeleteRefusal(const CD3DFsm& scene, int32_t transition);

// The list face: one row per station, followed by its transitions, from the
// phrase's station tables.
struct ProcListRow {
  int32_t m_nKey = 0;      // item data; equals the row number after a fill
  int32_t m_nStation = 0;  // the station the row stands for
  int32_t m_nImage = 0;    // 0 station, 3 transition
  std::array<std::string, 20> m_texts;
};
struct ProcListColumn {
  const char* m_pszHeader;
  int m_nWidth;
};
const std::array<ProcListColumn, 20>& ProcListColumns();
// Rows of phrase `phrase`; empty when the phrase does not exist.  The
// entry marker goes on the station row of the highest pseudo-phrase based
// on the phrase with an entry station of 2 or more.
std::vector<ProcListRow> ProcListRows(const CAtnDat& grammar, int32_t phrase);
