#include "netviews/AtnViewModel.h"

#include <algorithm>
#include <cmath>

#include "engine/LexiconDat.h"
#include "grammar/AtnDoc.h"
#include "grammar/GrammarPeers.h"
#include "grammar/ProcDoc.h"
#include "render3d/D3DFsm.h"
#include "util/Messages.h"

// ---------------------------------------------------------------- helices

int32_t HelixTurns(int32_t items) { return std::max(items, 3) / 12 + 1; }

namespace {

// Angle and rise of slot `slot` of `count` slots.
void HelixAngle(int32_t slot, int32_t count, int32_t turns, float& angle, float& rise) {
  const float t = static_cast<float>(turns);
  angle = 2.0f * kAtnPi * t * static_cast<float>(slot) / static_cast<float>(count + 1);
  rise = turns >= 2 ? angle / (kAtnPi * t) : 0.0f;
}

}  // namespace

HelixPlace UpperHelixPlace(int32_t slot, int32_t items, int32_t turns) {
  float a = 0, h = 0;
  HelixAngle(slot, items, turns, a, h);
  return {kHelixRadius * std::sin(a), 0.3f + h, kHelixRadius * std::cos(a)};
}

HelixPlace LowerHelixPlace(int32_t k, int32_t classes, int32_t turns) {
  float a = 0, h = 0;
  HelixAngle(k, classes, turns, a, h);
  return {kHelixRadius * std::sin(-a), -0.3f - h, kHelixRadius * std::cos(-a)};
}

// ---------------------------------------------------------------- items

AtnItemCounts CountItems(const CAtnDat& grammar) {
  return {grammar.GetProcCount(), grammar.GetPseudoProcCount(), grammar.GetClassCount()};
}

int32_t AtnItemKind(int32_t index, const AtnItemCounts& c) {
  if (index < 0 || index >= c.Total()) return kAtnNothing;
  if (index < c.phrases) return kAtnPhrase;
  if (index < c.phrases + c.pseudoPhrases) return kAtnPseudoPhrase;
  return kAtnClass;
}

int32_t AtnIndexInKind(int32_t index, const AtnItemCounts& c) {
  switch (AtnItemKind(index, c)) {
    case kAtnPhrase: return index;
    case kAtnPseudoPhrase: return index - c.phrases;
    case kAtnClass: return index - c.phrases - c.pseudoPhrases;
    default: return -1;
  }
}

int32_t AtnItemLabelValue(int32_t index, const AtnItemCounts& c) {
  switch (AtnItemKind(index, c)) {
    case kAtnPhrase: return -index - 1;
    case kAtnPseudoPhrase: return -index - 1;  // -(P + j) - 1
    case kAtnClass: return index - c.phrases - c.pseudoPhrases;
    default: return 0;
  }
}

std::string AtnItemName(const CAtnDat& grammar, int32_t index) {
  const AtnItemCounts c = CountItems(grammar);
  const int32_t k = AtnIndexInKind(index, c);
  switch (AtnItemKind(index, c)) {
    case kAtnPhrase: return grammar.GetProcName(k);
    case kAtnPseudoPhrase: return grammar.GetPseudoProcName(k);
    case kAtnClass: return grammar.GetClassName(k);
    default: return {};
  }
}

std::string AtnFullLabel(int32_t kind, const std::string& name) {
  switch (kind) {
    case kAtnPhrase: return "Phrase " + name;
    case kAtnPseudoPhrase: return "Pseudo Phrase " + name;
    case kAtnClass: return "Class " + name;
    default: return {};
  }
}

const char* AtnKindWord(int32_t kind) {
  switch (kind) {
    case kAtnPhrase: return "Phrase";
    case kAtnPseudoPhrase: return "PseudoPhrase";
    case kAtnClass: return "Class";
    default: return "";
  }
}

std::vector<AtnListRow> AtnListRows(const CAtnDat& grammar) {
  const AtnItemCounts c = CountItems(grammar);
  std::vector<AtnListRow> rows;
  rows.reserve(static_cast<size_t>(c.Total()));
  for (int32_t r = 0; r < c.Total(); ++r) {
    const int32_t kind = AtnItemKind(r, c);
    AtnListRow row;
    row.name = AtnItemName(grammar, r);
    row.type = AtnKindWord(kind);
    row.image = kind == kAtnPhrase ? 0 : kind == kAtnPseudoPhrase ? 1 : 2;
    row.inKind = AtnIndexInKind(r, c);
    row.row = r;
    rows.push_back(std::move(row));
  }
  return rows;
}

std::string AtnHoverText(int32_t kind, const std::string& fullLabel, const std::string& label, int32_t index,
                         bool& tip) {
  tip = false;
  if (kind == kAtnNothing || index < 0) return "Mouse not pointing to a 3D object";
  const char* word = kind == kAtnPhrase ? "Phrase" : kind == kAtnClass ? "Class" : kind == kAtnPseudoPhrase ? "Pseudo Phrase" : nullptr;
  if (!word) return "Mouse pointing to an unknown 3D object";
  tip = true;
  return FormatMessageTextF("%s %s (%s) [%d]", word, fullLabel.c_str(), label.c_str(), index);
}

// ---------------------------------------------------------------- menus

void AppendAtnItemGroup(CContextMenu& m, int32_t kind) {
  switch (kind) {
    case kAtnPhrase:
      m.Append(2016, "&Edit Phrase").Append(148, "&Occurs in which Phrases?").Append(2017, "&Delete Phrase");
      m.Append(2019, "&Change Phrase Name");
      break;
    case kAtnPseudoPhrase:
      m.Append(2037, "&Edit PseudoPhrase").Append(150, "&Occurs in which Phrases?");
      m.Append(2036, "&Delete PseudoPhrase").Append(2035, "&Change PseudoPhrase Name");
      break;
    case kAtnClass:
      m.Append(2020, "&Change Class Name").Append(149, "&Occurs in which Phrases?").Append(2018, "&Delete Class");
      m.Append(143, "&Edit Class Quick Features");
      break;
    default:
      break;
  }
}

namespace {

void AppendTail(CContextMenu& m) {
  m.AppendSeparator()
      .Append(151, "Sort Classes alphabetically")
      .Append(152, "Sort Phrases alphabetically")
      .Append(153, "Sort PseudoPhrases alphabetically")
      .AppendSeparator()
      .Append(2049, "Force Transition Probabilities Everywhere To Defaults")
      .AppendSeparator()
      .Append(2025, "Cancel");
}

}  // namespace

CContextMenu AtnListMenu(int32_t kind) {
  CContextMenu m;
  AppendAtnItemGroup(m, kind);
  m.AppendSeparator().Append(2033, "&Add Item").Append(143, "&Edit Quick Features");
  m.AppendSeparator().Append(2026, "&Import File").Append(144, "&Export File");
  m.AppendSeparator().Append(156, "&Parse Engine Parameters").Append(157, "Force to Modified").Append(136, "&Compile");
  m.AppendSeparator().Append(2034, "&Toggle List View Style").Append(2030, "Show 3&D View");
  AppendTail(m);
  return m;
}

CContextMenu Atn3DMenu(int32_t kind) {
  CContextMenu m;
  if (kind == kAtnPhrase || kind == kAtnPseudoPhrase || kind == kAtnClass) {
    AppendAtnItemGroup(m, kind);
    m.AppendSeparator().Append(2025, "Cancel");
    return m;
  }
  m.Append(2033, "&Add Item").Append(143, "&Edit Quick Features");
  m.AppendSeparator().Append(156, "&Parse Engine Parameters").Append(157, "Force to Modified").Append(136, "&Compile");
  m.AppendSeparator().Append(2029, "Show &Text View");
  m.AppendSeparator()
      .Append(2015, "&3D Properties")
      .Append(2008, "&Move/Freeze")
      .Append(2009, "&Fast Rotation")
      .Append(2011, "&Slow Rotation")
      .Append(2012, "&Wobble");
  AppendTail(m);
  return m;
}

// ---------------------------------------------------------------- names

AtnNameCheck CheckAtnItemName(const CAtnDat& grammar, const std::string& name, bool isClass, bool isPseudo,
                              int32_t skipClass, int32_t skipPhrase, int32_t skipPseudo) {
  if (name.empty()) return {false, "No Name!", 1000};
  auto taken = [&](int32_t count, int32_t skip, auto nameOf) {
    for (int32_t i = 0; i < count; ++i)
      if (i != skip && nameOf(i) == name) return true;
    return false;
  };
  bool duplicate = false;
  const char* word = "Phrase";
  if (isClass) {
    word = "Class";
    duplicate = taken(grammar.GetClassCount(), skipClass, [&](int32_t i) { return grammar.GetClassName(i); });
  } else if (isPseudo) {
    word = "PseudoPhrase";
    duplicate =
        taken(grammar.GetPseudoProcCount(), skipPseudo, [&](int32_t i) { return grammar.GetPseudoProcName(i); });
  } else {
    duplicate = taken(grammar.GetProcCount(), skipPhrase, [&](int32_t i) { return grammar.GetProcName(i); });
  }
  if (duplicate) return {false, FormatMessageTextF("%s %s exists already!", word, name.c_str()), 2000};
  return {};
}

// ---------------------------------------------------------------- occurrences

std::vector<AtnOccurrence> CountArrowOccurrences(const CAtnDoc& grammar, int32_t value) {
  std::vector<AtnOccurrence> found;
  for (int32_t p = grammar.GetProcCount(); p-- > 0;) {
    int32_t count = 0;
    const CProcDoc* proc = grammar.GetProcDoc(p);
    if (const CD3DFsm* scene = proc ? proc->GetScene() : nullptr) {
      for (const auto& t : scene->m_ppTransitions)
        if (t && t->m_nLabel == value) ++count;
    } else {
      for (const AtnStation& station : grammar.GetProc(p).m_stations)
        for (const AtnTransition& t : station.m_transitions)
          if (t.m_nLabel == value) ++count;
    }
    if (count > 0) found.push_back({p, count});
  }
  return found;
}

int32_t CountLexiconOccurrences(IGrammarLexicon& lexicon, int32_t cls) {
  const CLexiconDat& lex = lexicon.LexiconData();
  int32_t count = 0;
  for (int32_t e = 0; e < lex.GetEntryCount(); ++e) {
    const CLexEntry& entry = lex.GetEntry(e);
    for (int32_t a = 0; a < entry.GetAlternativeCount(); ++a)
      if (entry.GetAlternative(a).m_nClass == cls) ++count;
  }
  return count;
}
