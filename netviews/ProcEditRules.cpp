/*
 * Turns label numbers, probabilities and scene checks into the texts, menus, shares and list rows
 * the procedure view shows. A label is one signed number: 0 and up index the classes, -1 downward
 * the phrases, and the pseudo-phrases follow directly below them. ProcLabelKindOf decodes that
 * layout for the name, text and row functions, while the label menu and ProcLabelOfMenuPosition
 * write it out themselves, so a change to the layout must touch all of them. The share functions
 * settle unset probabilities first and work in place on the caller's vector.
 */
#include "netviews/ProcEditRules.h"

#include <cstdio>

#include "engine/AtnDat.h"
#include "render3d/D3DFsm.h"

// With 3 phrases and 2 pseudo-phrases, labels -1 to -3 are phrases, -4 and -5 pseudo-phrases, and
// -6 names nothing.
ProcLabelKind ProcLabelKindOf(const CAtnDat* grammar, int32_t label) {
  if (!grammar) return ProcLabelKind::kNone;
  const int32_t p = grammar->GetProcCount(), q = grammar->GetPseudoProcCount();
  if (label >= 0) return label < grammar->GetClassCount() ? ProcLabelKind::kClass : ProcLabelKind::kNone;
  // Widened to 64 bits because the smallest 32-bit label has no positive counterpart and negating
  // it would overflow.
  const int64_t k = -static_cast<int64_t>(label) - 1;
  if (k < p) return ProcLabelKind::kPhrase;
  if (k - p < q) return ProcLabelKind::kPseudoPhrase;
  return ProcLabelKind::kNone;
}

std::string ProcLabelName(const CAtnDat* grammar, int32_t label) {
  switch (ProcLabelKindOf(grammar, label)) {
    case ProcLabelKind::kClass: return grammar->GetClassName(label);
    // The kind has already bounded the label, so the 32-bit negation and the index are in range
    // here and in the next case. With 3 phrases, label -5 gives pseudo-phrase 5 - 1 - 3 = 1.
    case ProcLabelKind::kPhrase: return grammar->GetProcName(-label - 1);
    case ProcLabelKind::kPseudoPhrase: return grammar->GetPseudoProcName(-label - 1 - grammar->GetProcCount());
    case ProcLabelKind::kNone: break;
  }
  return {};
}

ProcLabelTexts ProcLabelTextsOf(const CAtnDat* grammar, int32_t label) {
  const std::string name = ProcLabelName(grammar, label);
  switch (ProcLabelKindOf(grammar, label)) {
    case ProcLabelKind::kClass: return {name, "Class " + name};
    case ProcLabelKind::kPhrase: return {name, "Phrase " + name};
    case ProcLabelKind::kPseudoPhrase: return {name, "PseudoPhrase " + name};
    case ProcLabelKind::kNone: break;
  }
  return {"T", "Transition"};
}

// Commands run on from 2500 without gaps, separators not counted, so that command minus 2500 is
// the position ProcLabelOfMenuPosition decodes. "Cancel" carries value 0 just like "Zero"; the
// command tells them apart.
std::vector<ProcMenuItem> ProcLabelMenu(const CAtnDat& grammar) {
  const int32_t p = grammar.GetProcCount(), q = grammar.GetPseudoProcCount(), c = grammar.GetClassCount();
  std::vector<ProcMenuItem> items;
  items.push_back({"Zero", 0, 2500});
  items.push_back({});
  for (int32_t i = 0; i < p; ++i) items.push_back({grammar.GetProcName(i), -(i + 1), 2501 + i});
  for (int32_t j = 0; j < q; ++j) items.push_back({grammar.GetPseudoProcName(j), -(p + j + 1), 2501 + p + j});
  items.push_back({});
  // Classes 1 and 2 are not offered; they are the labels the deletion refusals treat as essential.
  // With 3 phrases and 2 pseudo-phrases, class 3 gets command 2506.
  for (int32_t k = 3; k < c; ++k) items.push_back({grammar.GetClassName(k), k, 2501 + p + q + (k - 3)});
  items.push_back({});
  items.push_back({"Cancel", 0, 2025});
  return items;
}

std::vector<ProcMenuItem> ProcPseudoEntryMenu(const CAtnDat& grammar) {
  std::vector<ProcMenuItem> items;
  for (int32_t j = 0; j < grammar.GetPseudoProcCount(); ++j) items.push_back({grammar.GetPseudoProcName(j), j, 2700 + j});
  items.push_back({});
  // This item and "Cancel" share the value -1, so a caller has to look at the command to know
  // which was chosen.
  items.push_back({"Not a PseudoProc EntryNode", -1, 2028});
  items.push_back({});
  items.push_back({"Cancel", -1, 2025});
  return items;
}

// Inverse of the numbering in ProcLabelMenu; on false the label is left as it was.
bool ProcLabelOfMenuPosition(int32_t n, int32_t phrases, int32_t pseudoPhrases, int32_t classes, int32_t& label) {
  if (n == 0) {
    label = 0;
    return true;
  }
  if (n >= 1 && n <= phrases + pseudoPhrases) {
    label = -n;
    return true;
  }
  // With 3 phrases, 2 pseudo-phrases and 5 classes, positions 6 and 7 give classes 3 and 4, and 8
  // is outside. With 3 classes or fewer the range is empty.
  if (n > phrases + pseudoPhrases && n < phrases + pseudoPhrases + classes - 2) {
    label = n - phrases - pseudoPhrases + 2;
    return true;
  }
  return false;
}

// {0.5, -1, -1} becomes {0.5, 0.25, 0.25}. Set values are not touched, so when they already reach
// 1 the unset ones get 0 and the total may stay above 1.
void ProcResolveUnset(std::vector<float>& probabilities) {
  if (probabilities.empty()) return;
  float set = 0;
  int unset = 0;
  for (float p : probabilities) {
    if (p < 0)
      ++unset;
    else
      set += p;
  }
  if (unset == 0) return;
  // Unset values share what the set ones leave; all unset: equal shares.
  const float share = unset == static_cast<int>(probabilities.size()) ? 1.0f / static_cast<float>(unset)
                      : set < 1.0f ? (1.0f - set) / static_cast<float>(unset)
                                   : 0.0f;
  for (float& p : probabilities)
    if (p < 0) p = share;
}

// Returns what the halved values leave rather than a fixed half, so the total comes to 1 even if
// the others did not: {0.6, 0.2} becomes {0.3, 0.1} and the new transition gets 0.6.
float ProcAddTransitionShares(std::vector<float>& others) {
  ProcResolveUnset(others);
  float sum = 0;
  for (float& p : others) {
    p *= 0.5f;
    sum += p;
  }
  return others.empty() ? 1.0f : 1.0f - sum;
}

// {0.3, 0.2} becomes {0.6, 0.4}. The sum is complete before the first value is written, so each
// one is divided by the same total.
void ProcRescaleAfterDelete(std::vector<float>& remaining) {
  if (remaining.empty()) return;
  ProcResolveUnset(remaining);
  float sum = 0;
  for (float p : remaining) sum += p;
  for (float& p : remaining) p = sum > 0 ? p / sum : 1.0f / static_cast<float>(remaining.size());
}

float ProcRotationSpeed(int32_t command) {
  switch (command) {
    case 2009: return 0.0003f;
    case 2010: return 0.00008f;
    case 2011: return 0.00002f;
    default: return 0.0f;
  }
}

// The exact float comparison works because the fast value is computed the same way each time. If
// the rotation speed changed since, the old fast spin matches neither test and the next step is
// the new fast value.
float ProcNextNodeSpin(float spin, float rotationSpeed) {
  const float fast = -0.0004f - rotationSpeed;
  if (spin == fast) return 0.0f;
  if (spin == 0.0f) return -0.0001f - rotationSpeed;
  return fast;
}

std::string ProcStationDeleteRefusal(const CD3DFsm& scene, int32_t station) {
  if (station == 0 || station == 1) return "Begin nor End Node can be deleted!";
  for (int32_t t = scene.GetTransitionCount(); t-- > 0;) {
    const CD3DTransition& tr = *scene.m_ppTransitions[static_cast<size_t>(t)];
    if ((tr.m_nLabel == 1 || tr.m_nLabel == 2) && (tr.m_nFrom == station || tr.m_nTo == station))
      return "Can't delete: In S or W, these nodes are essential.";
  }
  return {};
}

// A transition that is not found also gives the empty text, which reads as allowed; DeleteArrow
// rules that case out before asking.
std::string ProcTransitionDeleteRefusal(const CD3DFsm& scene, int32_t transition) {
  const CD3DTransition* t = scene.GetTransition(transition);
  if (t && (t->m_nLabel == 1 || t->m_nLabel == 2)) return "Can't delete: In S or W, this transition is essential.";
  return {};
}

// The column order is the index order of m_texts in ProcListRows, which fills 0 to 13; the
// remaining headers are empty. The array is built on the first call and lives on, so the reference
// stays valid.
const std::array<ProcListColumn, 20>& ProcListColumns() {
  static const std::array<ProcListColumn, 20> columns = {{{"Node", 50},        {"Type", 60},   {"No. Trans.", 50},
                                                          {"Equ Name", 60},    {"PhrasTrNr", 60}, {"Start", 50},
                                                          {"Destin.", 50},     {"Via Class", 80}, {"Via Phrase", 80},
                                                          {"Via", 50},         {"GlobTransNr", 50}, {"Probability", 50},
                                                          {"ListNr", 50},      {"ListId", 50}, {"", 50},
                                                          {"", 50},            {"", 50},       {"", 50},
                                                          {"", 50},            {"", 50}}};
  return columns;
}

std::vector<ProcListRow> ProcListRows(const CAtnDat& grammar, int32_t phrase) {
  std::vector<ProcListRow> rows;
  if (phrase < 0 || phrase >= grammar.GetProcCount()) return rows;
  const AtnPhrase& proc = grammar.GetProc(phrase);
  char buf[64];
  // Numbers the transitions through the whole phrase; it does not restart at each station.
  int32_t k = 0;
  // Station rows are spaced out by the transitions between them, so this remembers where each one
  // landed. If station 0 has two transitions, station 1 is row 3.
  std::vector<int32_t> stationRow(static_cast<size_t>(proc.GetStationCount()), -1);
  for (int32_t s = 0; s < proc.GetStationCount(); ++s) {
    const AtnStation& station = proc.GetStation(s);
    ProcListRow row;
    // Taken before the row is pushed, which makes the key equal to the row's own index.
    row.m_nKey = static_cast<int32_t>(rows.size());
    row.m_nStation = s;
    row.m_nImage = 0;
    std::snprintf(buf, sizeof buf, "  %d", s);
    row.m_texts[0] = buf;
    row.m_texts[1] = s == 0 ? "Entry" : s == 1 ? "Exit" : "intern";
    std::snprintf(buf, sizeof buf, "%d ->", station.GetCount());
    row.m_texts[2] = buf;
    row.m_texts[7] = "-";
    row.m_texts[8] = ".";
    row.m_texts[12] = std::to_string(row.m_nKey);
    row.m_texts[13] = std::to_string(row.m_nKey);
    stationRow[static_cast<size_t>(s)] = row.m_nKey;
    rows.push_back(std::move(row));
    for (const AtnTransition& t : station.m_transitions) {
      ProcListRow tr;
      tr.m_nKey = static_cast<int32_t>(rows.size());
      tr.m_nStation = s;
      tr.m_nImage = 3;
      tr.m_texts[0] = "   ";
      tr.m_texts[4] = std::to_string(k);
      tr.m_texts[5] = std::to_string(s);
      tr.m_texts[6] = std::to_string(t.m_nTarget);
      const ProcLabelKind kind = ProcLabelKindOf(&grammar, t.m_nLabel);
      // At most one of the two name columns is filled; a label that names nothing shows "-" in
      // both, and its raw number still appears in column 9.
      tr.m_texts[7] = kind == ProcLabelKind::kClass ? ProcLabelName(&grammar, t.m_nLabel) : "-";
      tr.m_texts[8] = kind == ProcLabelKind::kPhrase || kind == ProcLabelKind::kPseudoPhrase
                          ? ProcLabelName(&grammar, t.m_nLabel)
                          : "-";
      tr.m_texts[9] = std::to_string(t.m_nLabel);
      tr.m_texts[10] = std::to_string(t.m_nTransId);
      std::snprintf(buf, sizeof buf, "%f", static_cast<double>(t.m_fProbability));
      tr.m_texts[11] = buf;
      tr.m_texts[12] = std::to_string(tr.m_nKey);
      tr.m_texts[13] = std::to_string(tr.m_nKey);
      rows.push_back(std::move(tr));
      ++k;
    }
  }
  // Searched from the last one down, so among several pseudo-phrases of this phrase the highest
  // decides.
  for (int32_t q = grammar.GetPseudoProcCount(); q-- > 0;) {
    const AtnPseudoPhrase& pseudo = grammar.m_pseudoPhrases[static_cast<size_t>(q)];
    if (pseudo.m_entry.m_nProc != phrase) continue;
    const int32_t e = pseudo.m_entry.m_nEntryStation;
    // An entry beyond the stations marks nothing.
    if (e >= 2 && e < proc.GetStationCount()) {
      ProcListRow& row = rows[static_cast<size_t>(stationRow[static_cast<size_t>(e)])];
      row.m_texts[3] = pseudo.m_strName;
      row.m_texts[1] = "PhraseEntry";
    }
    break;
  }
  return rows;
}
