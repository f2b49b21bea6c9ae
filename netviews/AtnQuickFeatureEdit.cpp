/*
 * Edits a grammar's quick features on a working copy and then carries the result into the
 * document. LoadFrom copies the features and relevance masks, and the edit methods check and
 * change these copies, answering with a refusal text when a rule forbids the change.
 * ConfirmQuickFeatureEdit compares old and edited features, fills the remap and asks the lexicon
 * and the phrases. ApplyQuickFeatureEdit needs that same remap to replace the set, re-encode the
 * lexicon and renumber the instruction trees, and puts the old state back if a step fails or the
 * user cancels.
 */
#include "netviews/AtnQuickFeatureEdit.h"

#include <algorithm>

#include "engine/QuickFeatureRemap.h"
#include "grammar/AtnDoc.h"
#include "grammar/GrammarPeers.h"
#include "grammar/ProcDoc.h"
#include "shell/app/WorkbenchApp.h"
#include "util/Messages.h"

namespace {

// Trailing blanks stay: " Case " becomes "Case ". A text of blanks alone becomes empty, which the
// callers refuse.
std::string TrimLeft(std::string s) {
  const size_t first = s.find_first_not_of(" \t\r\n");
  return first == std::string::npos ? std::string() : s.substr(first);
}

AtnCheck Refuse(const char* text, int ms = 1000) { return {false, text, ms}; }

constexpr const char* kCancelTakesTheEditBack =
    "(Cancel: nothing is repaired and the quick features stay as they were; you return to their dialog.)";

}  // namespace

// Takes bit f out and moves the bits above it down by one. For mask 10110 in binary and f = 1, low
// is 0 and high is 101 shifted left once, giving 01010.
uint32_t RemoveMaskBit(uint32_t mask, int f) {
  if (f < 0 || f > 31) return mask;
  const uint32_t low = f == 0 ? 0u : mask & ((1u << f) - 1u);
  // Bit 31 has nothing above it, and shifting a 32-bit value by 32 would be undefined.
  const uint32_t high = f == 31 ? 0u : (mask >> (f + 1)) << f;
  return low | high;
}

void CAtnQuickFeatureEdit::LoadFrom(const CAtnDat& grammar) {
  const CQuickFeatureSet& set = grammar.m_quickFeatures;
  m_features.clear();
  m_rows.clear();
  // Classes 0 to 2 get no row; ApplyQuickFeatureEdit keeps to the same lower bound. The third
  // field of a row is its kind, 0 for a class and 1 for a phrase, and the fourth the index within
  // that kind.
  for (int c = 3; c < grammar.GetClassCount(); ++c)
    m_rows.push_back({grammar.GetClassName(c), set.GetClassMask(c), 0, c});
  for (int p = 0; p < grammar.GetProcCount(); ++p)
    m_rows.push_back({grammar.GetProcName(p), set.GetPhraseMask(p), 1, p});
  // The features are copied, so the grammar keeps its own until the edit is applied.
  for (int f = 0; f < set.GetFeatureCount(); ++f) m_features.push_back(std::make_unique<CQuickFeature>(set.GetFeature(f)));
  m_bChanged = false;
}

int CAtnQuickFeatureEdit::FindFeature(const std::string& name) const {
  // Counts down without the unsigned index wrapping: the test comes before the decrement takes
  // effect in the body, and an empty list ends at once.
  for (size_t f = m_features.size(); f-- > 0;)
    if (m_features[f]->m_strName == name) return static_cast<int>(f);
  return -1;
}

AtnCheck CAtnQuickFeatureEdit::AddFeature(std::string name) {
  name = TrimLeft(std::move(name));
  if (name.empty()) return Refuse("Empty!");
  // Compared after trimming, so " Case" is refused when "Case" exists. Upper and lower case count
  // as different.
  if (FindFeature(name) >= 0) return Refuse("Already there!");
  // Relevance masks hold 32 features.
  if (FeatureCount() >= kMaxQuickFeatures) return Refuse("No more than 32 Quick Features possible!", 2000);
  auto feature = std::make_unique<CQuickFeature>(name);
  m_features.push_back(std::move(feature));
  m_bChanged = true;
  return {};
}

AtnCheck CAtnQuickFeatureEdit::DeleteFeature(const std::string& name) {
  const int f = FindFeature(name);
  if (f < 0) return Refuse(kSelectFirst);
  // Bit f of a mask belongs to the feature at index f. Erasing feature 2 moves feature 3 to index
  // 2, so the masks have to close the same gap or they would point at the wrong features.
  for (QuickFeatureRelevanceRow& row : m_rows) row.m_nMask = RemoveMaskBit(row.m_nMask, f);
  m_features.erase(m_features.begin() + f);
  m_bChanged = true;
  return {};
}

AtnCheck CAtnQuickFeatureEdit::AddValue(const std::string& feature, std::string value) {
  value = TrimLeft(std::move(value));
  if (value.empty()) return Refuse("Empty!");
  const int f = FindFeature(feature);
  if (f < 0) return Refuse(kSelectFirst);
  if (!Feature(f).AddValue(value)) return Refuse("Value is there already!");
  m_bChanged = true;
  return {};
}

AtnCheck CAtnQuickFeatureEdit::AddBinaryValues(const std::string& feature) {
  const int f = FindFeature(feature);
  if (f < 0) return Refuse(kSelectFirst);
  CQuickFeature& q = Feature(f);
  // Existing values block this, so the feature does not mix other values with the pair.
  if (q.GetValueCount() > 0) return Refuse("Remove existing values first!");
  if (!q.AddValue("false") || !q.AddValue("true")) return Refuse("Value is there already!");
  m_bChanged = true;
  return {};
}

AtnCheck CAtnQuickFeatureEdit::DeleteValue(const std::string& feature, const std::string& value) {
  const int f = FindFeature(feature);
  // An unknown feature also gives -1, so one test covers a missing feature and a missing value.
  const int v = f >= 0 ? Feature(f).FindValue(value) : -1;
  if (v < 0) return Refuse(kSelectFirst);
  CQuickFeature& q = Feature(f);
  // Combinations refer to values by index, so a value still used by one must not disappear.
  for (const CQuickFeatureValueCombination& c : q.m_combinations)
    if (c.m_valueIndices.FindLast(v) >= 0) return Refuse("Can't remove as long as it's in a Combination!", 2000);
  const std::string name = TrimLeft(value);
  if (name.empty()) return Refuse("Empty!");
  if (!q.RemoveValue(name)) return Refuse("Unknown Value ???");
  m_bChanged = true;
  return {};
}

AtnCheck CAtnQuickFeatureEdit::SetCombinable(const std::string& feature, bool combinable) {
  const int f = FindFeature(feature);
  if (f < 0) return Refuse(kSelectFirst);
  CQuickFeature& q = Feature(f);
  // Only switching off is restricted: existing combinations would make no sense for a feature
  // whose values cannot be combined.
  if (!combinable && q.GetCombinationCount() > 0) return Refuse("Combinations exist. First remove them!", 2000);
  q.m_bCombinable = combinable;
  m_bChanged = true;
  return {};
}

// Returns the row's new mask. The 0 for a bad row or feature is also what a row returns when its
// last bit is cleared.
uint32_t CAtnQuickFeatureEdit::ToggleCell(int r, int f) {
  if (r < 0 || r >= static_cast<int>(m_rows.size()) || f < 0 || f > 31) return 0;
  QuickFeatureRelevanceRow& row = m_rows[static_cast<size_t>(r)];
  row.m_nMask ^= QuickFeatureBit(f);
  m_bChanged = true;
  return row.m_nMask;
}

// The results are indices into m_rows, so they remain usable for ToggleCell while rows are hidden.
// Masks {5, 0, 2} with onlyRelevant give {0, 2}.
std::vector<int> CAtnQuickFeatureEdit::VisibleRows(bool onlyRelevant) const {
  std::vector<int> rows;
  for (size_t r = 0; r < m_rows.size(); ++r)
    if (!onlyRelevant || m_rows[r].m_nMask != 0) rows.push_back(static_cast<int>(r));
  return rows;
}

// ---------------------------------------------------------------- combinations

int32_t ValueIndexOfEntry(const CQuickFeature& feature, const std::string& text) {
  for (int v = 0; v < feature.GetValueCount(); ++v)
    if (feature.GetValue(v).m_strName == text) return v;
  return -1;
}

AtnCheck AddNamedCombination(std::vector<CQuickFeatureValueCombination>& list, const std::string& name) {
  // Names identify combinations in this list, so they must be unique; they are compared as given,
  // without trimming.
  for (const CQuickFeatureValueCombination& c : list)
    if (c.m_strName == name) return Refuse("Exists already!", 2000);
  CQuickFeatureValueCombination combination;
  combination.m_strName = name;
  list.push_back(std::move(combination));
  return {};
}

AtnCheck DeleteNamedCombination(std::vector<CQuickFeatureValueCombination>& list, const std::string& name) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].m_strName == name) {
      // Returns right after erasing, so the loop does not go on over the changed list.
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
      return {};
    }
  return Refuse("First select a Combination name!", 2000);
}

void SetCombinationValues(CQuickFeatureValueCombination& combination, const CQuickFeature& feature,
                          const std::vector<bool>& selected) {
  // The selection replaces the former values; nothing selected leaves the combination empty.
  combination.m_valueIndices.RemoveAll();
  // Guards against a selection list of another length: surplus flags are ignored, and values
  // without a flag count as not selected.
  const int n = std::min(static_cast<int>(selected.size()), feature.GetValueCount());
  // Goes from the last value to the first, so flags {true, false, true} add value 2 and then value
  // 0.
  for (int e = n; e-- > 0;)
    if (selected[static_cast<size_t>(e)]) {
      const int32_t v = ValueIndexOfEntry(feature, feature.GetValue(e).m_strName);
      if (v >= 0) combination.m_valueIndices.Add(v, true);
    }
}

// ---------------------------------------------------------------- applying

namespace {

// Takes over the name and the edited features but neither masks nor bit assignment; it serves as
// the target for building the remap.
CQuickFeatureSet EditedSet(const CQuickFeatureSet& base, const std::vector<std::unique_ptr<CQuickFeature>>& edited) {
  CQuickFeatureSet set;
  set.m_strName = base.m_strName;
  for (const auto& f : edited) set.m_features.push_back(std::make_unique<CQuickFeature>(*f));
  return set;
}

}  // namespace

bool ConfirmQuickFeatureEdit(CAtnDoc& doc, const std::vector<std::unique_ptr<CQuickFeature>>& edited,
                             CQuickFeatureRemap& remap) {
  const CQuickFeatureSet& set = doc.m_quickFeatures;
  const CQuickFeatureSet target = EditedSet(set, edited);
  // Starts afresh with one place per old feature, so whatever the caller had in remap is dropped.
  remap = CQuickFeatureRemap(set.GetFeatureCount());
  remap.Build(set, target);
  bool agreed = true;
  // The lexicon's refusal is kept for the end and the phrases are still asked, whereas a refusing
  // phrase ends the function at once.
  if (IGrammarLexicon* lexicon = doc.GetLexiconDoc()) agreed = lexicon->PreQFeatSetChange(remap);
  for (int32_t p = doc.GetProcCount(); p-- > 0;)
    if (CProcDoc* proc = doc.GetProcDoc(p); proc && !proc->ConfirmQuickFeatureRemoval(set, remap)) return false;
  return agreed;
}

bool ApplyQuickFeatureEdit(CAtnDoc& doc, const std::vector<std::unique_ptr<CQuickFeature>>& edited,
                           const std::vector<QuickFeatureRelevanceRow>& rows, const CQuickFeatureRemap& remap) {
  CQuickFeatureSet& set = doc.m_quickFeatures;
  // Taken before the features are cleared: the way back, the lexicon's re-encoding and the Undo
  // record all need the old set.
  const CQuickFeatureSet old(set);
  set.m_features.clear();
  for (const auto& f : edited) set.m_features.push_back(std::make_unique<CQuickFeature>(*f));
  const int32_t classes = doc.GetClassCount(), phrases = doc.GetProcCount();
  // The mask lists grow with zeros where they are too short but are not shortened, so the indices
  // checked below are within them.
  if (static_cast<int32_t>(set.m_classMasks.size()) < classes) set.m_classMasks.resize(static_cast<size_t>(classes), 0);
  if (static_cast<int32_t>(set.m_phraseMasks.size()) < phrases)
    set.m_phraseMasks.resize(static_cast<size_t>(phrases), 0);
  for (const QuickFeatureRelevanceRow& row : rows) {
    if (row.m_nKind == 0 && row.m_nIndex >= 3 && row.m_nIndex < classes)
      set.m_classMasks[static_cast<size_t>(row.m_nIndex)] = row.m_nMask;
    else if (row.m_nKind == 1 && row.m_nIndex >= 0 && row.m_nIndex < phrases)
      set.m_phraseMasks[static_cast<size_t>(row.m_nIndex)] = row.m_nMask;
  }
  // The new layout first: the lexicon re-encodes into it.
  set.m_bBitsAssigned = false;
  // Up to here the set alone has changed, so copying the old one back is enough.
  if (!set.AssignBits()) {
    set = old;
    return false;
  }
  // The lexicon gets both layouts and the remap between them. The trees have not been touched yet,
  // so a refusal needs no restoring of trees.
  if (IGrammarLexicon* lexicon = doc.GetLexiconDoc(); lexicon && !lexicon->PostQFeatSetChange(old, set, remap)) {
    set = old;
    return false;
  }
  // The renumbering, the repairs and their removals are one step of Undo:
  // the trees are renumbered as copies, the old ones kept for Undo.
  struct UndoGroup {
    UndoGroup() { theApp.m_undo.BeginGroup(); }
    ~UndoGroup() { End(); }
    void End() {
      if (open) theApp.m_undo.EndGroup();
      open = false;
    }
    bool open = true;
  } group;
  // The order matters: snapshot, copy, then renumber. Renumbering before the copy would alter the
  // very trees that Undo has to bring back.
  CAtnDoc::TreePlaces treesBefore = doc.SnapshotInstructionTrees();
  doc.CopyInstructionTrees();
  // Every distinct tree once (the station tables and the scenes share them).
  doc.RemapInstructionTrees(remap);
  doc.RecordQuickFeatureChange(old, treesBefore, remap);
  for (int32_t p = phrases; p-- > 0;) {
    CProcDoc* proc = doc.GetProcDoc(p);
    // Phrases without a document and those that pass the check need no question.
    if (!proc || proc->CheckInstructions(doc, p)) continue;
    // Cancel (or Escape) is no abort here: it takes the edit back.
    const std::string question = FormatMessageTextF(
        "Phrase %s has some inconsistencies regarding its variables and transition instructions. I have to repair "
        "them now. Do you want comments on the details?\n\n%s",
        doc.GetProcName(p).c_str(), kCancelTakesTheEditBack);
    const int answer = Ui().MessageBox("Warning and Question", MB_YESNOCANCEL | MB_ICONWARNING, question);
    if (answer == IDCANCEL) {
      // The group has to be closed before Undo, which is to take back the whole of it as one step.
      group.End();
      if (!theApp.m_undo.Undo()) {
        // Nothing recorded (a replay runs): the set and trees directly.
        const CQuickFeatureSet applied(set);
        set = old;
        if (IGrammarLexicon* lexicon = doc.GetLexiconDoc()) {
          // A remap in the opposite direction, from the applied features to the old ones, since
          // the original one leads the other way.
          CQuickFeatureRemap back(applied.GetFeatureCount());
          back.Build(applied, old);
          lexicon->PostQFeatSetChange(applied, set, back);
        }
        doc.RestoreInstructionTrees(treesBefore);
      }
      theApp.m_undo.DropUndone();
      return false;
    }
    // Yes and No both repair the phrase; Yes also asks for the details.
    proc->RepairInstructions(doc, p, answer == IDYES);
  }
  // Reached when no question was cancelled; the failing and cancelled paths return before it.
  doc.SetModifiedFlag(true);
  return true;
}
