// The grammar's inventory operations: add, rename, sort and delete phrases,
// classes and pseudo-phrases, with the change hooks of the paired lexicon
// and of every procedure; and opening a phrase's network window.
#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/LexiconDat.h"
#include "grammar/AtnDoc.h"
#include "grammar/ProcDoc.h"
#include "platform/docview/DocTemplate.h"
#include "platform/docview/FrameWnd.h"
#include "platform/docview/View.h"
#include "render3d/D3DFsm.h"
#include "shell/app/WorkbenchApp.h"
#include "util/Messages.h"

// Edits the grammar's lists of phrases, classes and pseudo-phrases and renumbers what refers to
// them. A transition label of 0 or more is a class; with P phrases, ~p calls phrase p and ~(P + q)
// calls pseudo-phrase q, so a new phrase count moves every pseudo-phrase call. The larger edits
// test and ask first, then change the tables between MasksToText and MasksFromText, carry the
// old-to-new map to station labels, procedure networks and a coupled lexicon, and finally clear
// the compiled state. Station tables and networks hold the same labels twice, so both must be
// renumbered.
bool CompareNameSortRecords(const NameSortRecord& a, const NameSortRecord& b) {
  const auto& x = a.m_strName;
  const auto& y = b.m_strName;
  // Bytes compare unsigned: where plain char is signed, letters from 0x80 up would otherwise sort
  // before all ASCII.
  return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(), [](char l, char r) {
    return static_cast<unsigned char>(l) < static_cast<unsigned char>(r);
  });
}

namespace {

// Anything but Yes counts as a refusal, and callers then give up the edit.
bool AskDoAnyway() { return PrMessageBox("Confirm", MB_YESNO, "Do anyway? (strongly disadvised!)") == IDYES; }

// Old-to-new map of deleting `index` from `count` entries.
CIntList DeletionMap(int32_t count, int32_t index) {
  // Deleting index 2 of 5 gives 0, 1, -1, 2, 3; callers read -1 as "gone".
  std::vector<int32_t> map(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) map[static_cast<size_t>(i)] = i < index ? i : i == index ? -1 : i - 1;
  return CIntList(std::move(map));
}

// Sorts the names from `first` on (stable, so equal names keep their
// order); the map gives each old index its new one.
CIntList SortMap(const std::vector<std::string>& names, int32_t first) {
  // Old indices are kept relative to `first`, and the offset is added back when the map is filled.
  std::vector<NameSortRecord> records;
  for (size_t i = static_cast<size_t>(first); i < names.size(); ++i)
    records.push_back({static_cast<int32_t>(i) - first, names[i]});
  std::stable_sort(records.begin(), records.end(), CompareNameSortRecords);
  std::vector<int32_t> map(names.size());
  // Entries before `first` map to themselves, so reserved or fundamental ones never move.
  for (int32_t i = 0; i < first && static_cast<size_t>(i) < names.size(); ++i) map[static_cast<size_t>(i)] = i;
  // With first = 1, the names a, z, m, k sort to a, k, m, z, and the map becomes 0, 3, 2, 1: old
  // index 3 (k) now lies at 1.
  for (size_t k = 0; k < records.size(); ++k)
    map[static_cast<size_t>(records[k].m_nOldIndex + first)] = static_cast<int32_t>(k) + first;
  return CIntList(std::move(map));
}

// Moves every element to its new index (a permutation map).
template <class T>
void Permute(std::vector<T>& items, const CIntList& map) {
  // The map must cover every item and name each target once; a repeated target would overwrite an
  // element already moved there.
  std::vector<T> moved(items.size());
  for (size_t i = 0; i < items.size(); ++i) moved[static_cast<size_t>(map[static_cast<int32_t>(i)])] = std::move(items[i]);
  items = std::move(moved);
}

}  // namespace

// Null means no lexicon has to be consulted: either none is paired or the paired one is not
// coupled. The edits take this pointer before they change anything and use the same one
// afterwards.
IGrammarLexicon* CAtnDoc::InvolvedLexicon() const {
  IGrammarLexicon* lexicon = GetPairedLexiconDoc();
  return lexicon && lexicon->LexiconData().m_bCoupled ? lexicon : nullptr;
}

// Sends the class names as they stand now, so call it after the class table has changed. `map` is
// null when no class number moved, as on adding or renaming.
void CAtnDoc::HandClassListTo(IGrammarLexicon* lexicon, int code, const CIntList* map) {
  if (!lexicon) return;
  auto list = std::make_unique<CClassNameList>();
  list->m_names = GetClassNames();
  // The lexicon receives ownership of the name list; the map stays the caller's and is only lent.
  lexicon->PostClassChange(code, map, std::move(list));
  // Sets the flag that InvolvedLexicon tests, but only for a lexicon without a quick feature set
  // of its own.
  if (!lexicon->LexiconData().GetOwnedQuickFeatureSet()) lexicon->LexiconData().m_bCoupled = 1;
}

// Frees the compilation and link base along with their flags, so that neither flag claims a result
// built on the former numbers or names.
void CAtnDoc::ClearCompileFlags() {
  FreeCompilation();
  ResetLinkBase();
  m_bCompiled = 0;
  m_bLinkBase = 0;
}

// Refuses an empty or existing name and tells the user why. The comparison is exact, so names
// differing only in case are distinct. `except` is the entry being renamed, which may keep its own
// name.
bool CAtnDoc::NameIsNew(const std::string& name, const std::vector<std::string>& names, int32_t except) const {
  if (name.empty()) {
    FlashMessage(2000, "No name filled out!");
    return false;
  }
  for (size_t i = 0; i < names.size(); ++i)
    if (static_cast<int32_t>(i) != except && names[i] == name) {
      FlashMessage(2000, "%s exists already", name.c_str());
      return false;
    }
  return true;
}

// Passes every station label through `f`; an empty result removes the transition. It touches the
// station tables only, so callers must bring the networks' arrows into step separately.
void CAtnDoc::RemapStationLabels(const std::function<std::optional<int32_t>(int32_t)>& f) {
  for (AtnPhrase& phrase : m_phrases)
    for (AtnStation& station : phrase.m_stations) {
      auto& ts = station.m_transitions;
      // Runs backwards so that erasing one transition does not shift those still to be visited.
      for (size_t t = ts.size(); t-- > 0;) {
        const std::optional<int32_t> label = f(ts[t].m_nLabel);
        if (!label) ts.erase(ts.begin() + static_cast<std::ptrdiff_t>(t));
        else ts[t].m_nLabel = *label;
      }
    }
}

// Moves pseudo-phrase calls when the phrase count changes, since their labels start right after
// the phrases. Class labels and phrase calls keep their value.
void CAtnDoc::ShiftPseudoCalls(int32_t oldPhrases, int32_t newPhrases, bool networksToo) {
  if (oldPhrases == newPhrases) return;
  auto shift = [&](int32_t label) -> int32_t {
    // Going from 5 phrases to 6, the call of pseudo-phrase 0 changes from ~5 (-6) to ~6 (-7),
    // while ~4, the last phrase, stays.
    return label < 0 && ~label >= oldPhrases ? ~(~label - oldPhrases + newPhrases) : label;
  };
  RemapStationLabels([&](int32_t label) { return std::optional<int32_t>(shift(label)); });
  if (!networksToo) return;
  for (CProcDoc* doc : m_ppProcDocs)
    if (doc && doc->m_pScene)
      for (auto& arrow : doc->m_pScene->m_ppTransitions) arrow->m_nLabel = shift(arrow->m_nLabel);
}

bool CAtnDoc::AppendPhraseEntry(const std::string& name, bool setModified) {
  if (!NameIsNew(name, GetProcNames())) return false;
  MasksToText();
  const int32_t oldCount = GetProcCount();
  // Must precede use of the new phrase's label: ~oldCount has meant pseudo-phrase 0 until now and
  // means the new phrase from here on.
  ShiftPseudoCalls(oldCount, oldCount + 1, true);
  AppendPhrase(name);
  m_phrases.back().m_stations.clear();
  m_phrases.back().m_nHasInit = -1;
  // Gives the document table its slot for the new phrase; without it, back() below would be
  // another phrase's entry.
  ResizePhraseTables();
  if (CProcDoc* doc = CreateProcDoc()) {
    m_ppProcDocs.back() = doc;
    doc->m_procDat.m_strName = name;
    doc->m_bContentValid = 1;
    doc->SetModifiedFlag(true);  // marks the grammar too
  }
  MasksFromText();
  ClearCompileFlags();
  if (setModified) SetModifiedFlag(true);
  return true;
}

// Builds on AppendPhraseEntry, which leaves the phrase without stations, then gives it a starting
// shape and draws its network from that.
bool CAtnDoc::AddPhrase(const std::string& name, bool fundamental, bool setModified) {
  if (!AppendPhraseEntry(name, setModified)) return false;
  const int32_t p = GetProcCount() - 1;
  AtnPhrase& phrase = GetProc(p);
  // A fundamental phrase gets four stations, with begin leading from 0 to 2 and end leading from 3
  // to the exit; any other gets two stations without transitions.
  phrase.m_stations.assign(fundamental ? 4 : 2, AtnStation());
  if (fundamental) {
    phrase.GetStation(0).m_transitions.emplace_back(kClassBegin, 2, 1.0f);
    phrase.GetStation(3).m_transitions.emplace_back(kClassEnd, kExitStation, 1.0f);
  }
  CProcDoc* doc = GetProcDoc(p);
  if (!doc) {
    doc = CreateProcDoc();
    // The phrase is already in the tables, so a missing procedure document does not undo the
    // addition; storing the grammar creates one later.
    if (!doc) return true;
    m_ppProcDocs[static_cast<size_t>(p)] = doc;
  }
  doc->m_procDat.m_strName = name;
  doc->BuildFromPhrase(*this, p);
  return true;
}

bool CAtnDoc::AddClass(const std::string& name, bool setModified) {
  if (!NameIsNew(name, GetClassNames())) return false;
  IGrammarLexicon* lexicon = InvolvedLexicon();
  const int32_t n = GetClassCount();
  if (lexicon) {
    // The call with false only asks whether the lexicon is affected; the call with true follows
    // once the user has agreed. Other class edits use the same pair.
    if (lexicon->PreClassChange(kClassAdded, false, n) &&
        PrMessageBox("Confirm", MB_YESNO, "This Change will affect the corresponding Lexicon too. Ok?") != IDYES)
      return false;
    lexicon->PreClassChange(kClassAdded, true, n);
  }
  MasksToText();
  FreeCompilation();
  AppendClass(name);
  MasksFromText();
  HandClassListTo(lexicon, kClassAdded, nullptr);
  ClearCompileFlags();
  m_bContentValid = 1;
  if (setModified) SetModifiedFlag(true);
  return true;
}

bool CAtnDoc::AddPseudoPhrase(const std::string& name, bool setModified) {
  std::vector<std::string> names;
  for (const AtnPseudoPhrase& pseudo : m_pseudoPhrases) names.push_back(pseudo.m_strName);
  if (!NameIsNew(name, names)) return false;
  // Appending at the end leaves all existing pseudo-phrase labels valid, so no renumbering is
  // needed.
  AppendPseudoPhrase(name);
  m_bContentValid = 1;
  if (setModified) SetModifiedFlag(true);
  return true;
}

bool CAtnDoc::RenameClass(int32_t cls, const std::string& name, bool setModified) {
  // Passing `cls` as the exception lets a class be renamed to its present name.
  if (cls < 0 || cls >= GetClassCount() || !NameIsNew(name, GetClassNames(), cls)) return false;
  IGrammarLexicon* lexicon = InvolvedLexicon();
  if (lexicon) {
    if (lexicon->PreClassChange(kClassRenamed, false, cls) && !AskDoAnyway()) return false;
    lexicon->PreClassChange(kClassRenamed, true, cls);
  }
  MasksToText();
  GetClass(cls).m_term.m_strName = name;
  MasksFromText();
  HandClassListTo(lexicon, kClassRenamed, nullptr);
  ClearCompileFlags();
  if (setModified) SetModifiedFlag(true);
  return true;
}

bool CAtnDoc::RenamePhrase(int32_t phrase, const std::string& name, bool setModified) {
  if (phrase < 0 || phrase >= GetProcCount() || !NameIsNew(name, GetProcNames(), phrase)) return false;
  MasksToText();
  GetProc(phrase).m_strName = name;
  MasksFromText();
  ClearCompileFlags();
  if (setModified) SetModifiedFlag(true);
  return true;
}

// Class and phrase numbers changed: the undo records of the procedure
// views carry labels and arrow indices that no longer fit.
void CAtnDoc::ForgetNetworkEdits() { theApp.m_undo.Reset(); }

bool CAtnDoc::SortClasses(bool setModified) {
  if (GetClassCount() < 3) {
    FlashMessage(200, "Nothing to sort");
    return true;
  }
  // Every procedure is asked about every user class before anything moves, so a No here leaves the
  // grammar as it was. The question can appear more than once.
  for (int32_t p = 0; p < GetProcCount(); ++p)
    if (CProcDoc* doc = GetProcDoc(p))
      for (int32_t j = kFirstUserClass; j < GetClassCount(); ++j)
        if (doc->PreClassChange(*this, kClassesSorted, false, j) && !AskDoAnyway()) return false;
  IGrammarLexicon* lexicon = InvolvedLexicon();
  if (lexicon) {
    for (int32_t i = kFirstUserClass; i < GetClassCount(); ++i)
      if (lexicon->PreClassChange(kClassesSorted, false, i) && !AskDoAnyway()) return false;
    lexicon->PreClassChange(kClassesSorted, true, GetClassCount());
  }
  // Reserved classes below kFirstUserClass keep their numbers; only user classes are sorted.
  const CIntList map = SortMap(GetClassNames(), kFirstUserClass);
  MasksToText();
  Permute(m_classes, map);
  MasksFromText();
  HandClassListTo(lexicon, kClassesSorted, &map);
  for (CProcDoc* doc : m_ppProcDocs)
    if (doc) doc->DropUnfitInstructions(map);
  RemapStationLabels([&](int32_t label) {
    // Negative labels are phrase or pseudo-phrase calls and pass unchanged, as does any number
    // beyond the map.
    return std::optional<int32_t>(label >= 0 && label < map.GetCount() ? map[label] : label);
  });
  for (CProcDoc* doc : m_ppProcDocs)
    if (doc) doc->PostClassChange(*this, kClassesSorted, map);
  ForgetNetworkEdits();
  ClearCompileFlags();
  if (setModified) SetModifiedFlag(true);
  return true;
}

bool CAtnDoc::SortPhrases(bool setModified) {
  for (int32_t p = 0; p < GetProcCount(); ++p)
    if (CProcDoc* doc = GetProcDoc(p))
      for (int32_t j = 1; j < GetProcCount(); ++j)
        if (doc->PrePhraseChange(*this, kPhrasesSorted, false, j) && !AskDoAnyway()) return false;
  // Phrase 0 is the fundamental one and stays in front.
  const CIntList map = SortMap(GetProcNames(), 1);
  MasksToText();
  // Permute looks up a map entry for each element, so all phrase tables need the phrase count as
  // their length first.
  ResizePhraseTables();
  // Phrases, procedure documents and window flags share one index and must move by the same map.
  Permute(m_phrases, map);
  Permute(m_ppProcDocs, map);
  Permute(m_pPhraseWindowOpen, map);
  MasksFromText();
  if (m_nCurrentPhrase >= 0 && m_nCurrentPhrase < map.GetCount()) m_nCurrentPhrase = map[m_nCurrentPhrase];
  for (size_t p = m_ppProcDocs.size(); p-- > 0;)
    if (m_ppProcDocs[p]) m_ppProcDocs[p]->DropUnfitInstructions(map);
  for (AtnPseudoPhrase& pseudo : m_pseudoPhrases)
    if (pseudo.m_entry.m_nProc >= 0 && pseudo.m_entry.m_nProc < map.GetCount())
      pseudo.m_entry.m_nProc = static_cast<int16_t>(map[pseudo.m_entry.m_nProc]);
  const int32_t count = map.GetCount();
  RemapStationLabels([&](int32_t label) {
    // With map[2] = 4, a call ~2 (-3) becomes ~4 (-5). Pseudo-phrase calls lie at or beyond
    // `count` and stay, because sorting keeps the number of phrases.
    return std::optional<int32_t>(label < 0 && ~label < count ? ~map[~label] : label);
  });
  for (CProcDoc* doc : m_ppProcDocs)
    if (doc) doc->PostPhraseChange(*this, kPhrasesSorted, map);
  ForgetNetworkEdits();
  ClearCompileFlags();
  if (setModified) SetModifiedFlag(true);
  return true;
}

bool CAtnDoc::DeleteClass(int32_t cls, bool setModified) {
  if (cls < 0 || cls >= GetClassCount()) return false;
  if (cls < kFirstUserClass) {
    FlashMessage(2000, "Can't remove the reserved class <%s>!", GetClassName(cls).c_str());
    return false;
  }
  for (int32_t p = 0; p < GetProcCount(); ++p)
    if (CProcDoc* doc = GetProcDoc(p))
      if (doc->PreClassChange(*this, kClassDeleted, false, cls) && !AskDoAnyway()) return false;
  IGrammarLexicon* lexicon = InvolvedLexicon();
  if (lexicon) {
    if (lexicon->PreClassChange(kClassDeleted, false, cls) &&
        PrMessageBox("Confirm", MB_YESNO,
                     "This Change will remove Entries, their Class or Cowords in the corresponding Lexicon. Do "
                     "anyway? (strongly disadvised!)") != IDYES)
      return false;
    lexicon->PreClassChange(kClassDeleted, true, cls);
  }
  MasksToText();
  // A second round asks by procedure name, now about the transitions or instructions that would be
  // lost.
  for (int32_t p = 0; p < GetProcCount(); ++p)
    if (CProcDoc* doc = GetProcDoc(p))
      if (doc->PreClassChange(*this, kClassDeleted, false, cls) &&
          PrMessageBox("Confirm", MB_YESNO,
                       "This Change will remove Transitions, or Transition Instructions in Proc <<%s>>. Do anyway? "
                       "(strongly disadvised!)",
                       GetProcName(p).c_str()) != IDYES) {
        // The masks were already turned to text above, so leaving here has to turn them back.
        MasksFromText();
        return false;
      }
  const CIntList map = DeletionMap(GetClassCount(), cls);
  m_classes.erase(m_classes.begin() + cls);
  // Runs after the erase so that the names sent already match the numbers in the map.
  HandClassListTo(lexicon, kClassDeleted, &map);
  RemapStationLabels([&](int32_t label) -> std::optional<int32_t> {
    // Deleting class 5 removes transitions labelled 5 and turns 6 into 5; phrase calls, being
    // negative, are left alone.
    if (label < 0 || label >= map.GetCount()) return label;
    if (map[label] < 0) return std::nullopt;
    return map[label];
  });
  for (CProcDoc* doc : m_ppProcDocs)
    if (doc) doc->PostClassChange(*this, kClassDeleted, map);
  MasksFromText();
  CheckAllPhrases();
  ForgetNetworkEdits();
  ClearCompileFlags();
  if (setModified) SetModifiedFlag(true);
  return true;
}

bool CAtnDoc::DeletePhrase(int32_t phrase, bool setModified) {
  if (phrase < 0 || phrase >= GetProcCount()) return false;
  if (phrase == 0) {
    FlashMessage(2000, "Can't remove the fundamental Proc <%s>!", GetProcName(0).c_str());
    return false;
  }
  ResizePhraseTables();
  // An open window still shows the procedure document that this deletion would close.
  if (m_pPhraseWindowOpen[static_cast<size_t>(phrase)]) {
    FlashMessage(3000, "Can't remove Proc <%s> from grammar while it's still open in a Window!",
                 GetProcName(phrase).c_str());
    return false;
  }
  for (int32_t p = 0; p < GetProcCount(); ++p)
    if (CProcDoc* doc = GetProcDoc(p))
      if (doc->PrePhraseChange(*this, kPhraseDeleted, false, phrase) && !AskDoAnyway()) return false;
  // A pseudo-phrase enters a phrase at a station, so its base phrase cannot go before it does.
  for (int32_t q = GetPseudoProcCount(); q-- > 0;)
    if (m_pseudoPhrases[static_cast<size_t>(q)].m_entry.m_nProc == phrase) {
      FlashMessage(3000, "Can't remove Proc <%s> from grammar. It's still the base for PseudoProc <%s>!",
                   GetProcName(phrase).c_str(), GetPseudoProcName(q).c_str());
      return false;
    }
  MasksToText();
  const int32_t oldCount = GetProcCount();
  const CIntList map = DeletionMap(oldCount, phrase);
  // No entry equals `phrase` any more, as the test above refused that case; later ones move down
  // by one.
  for (AtnPseudoPhrase& pseudo : m_pseudoPhrases)
    if (pseudo.m_entry.m_nProc > phrase) --pseudo.m_entry.m_nProc;
  // The phrase's procedure goes: nothing may stay listed pointing here.
  CProcDoc* gone = m_ppProcDocs[static_cast<size_t>(phrase)];
  m_phrases.erase(m_phrases.begin() + phrase);
  m_ppProcDocs.erase(m_ppProcDocs.begin() + phrase);
  m_pPhraseWindowOpen.erase(m_pPhraseWindowOpen.begin() + phrase);
  if (gone) {
    // The document is unlisted and loses its parent before it is closed, so closing cannot reach
    // back into the grammar through that pointer.
    gone->m_pParentDoc = nullptr;
    CloseProcDoc(gone);
  }
  if (m_nCurrentPhrase >= 0 && m_nCurrentPhrase < map.GetCount()) m_nCurrentPhrase = map[m_nCurrentPhrase];
  // The map gives -1 if the current phrase was the deleted one; the choice then falls back to
  // phrase 0, which always remains.
  if (m_nCurrentPhrase < 0 && GetProcCount() > 0) m_nCurrentPhrase = 0;
  RemapStationLabels([&](int32_t label) -> std::optional<int32_t> {
    if (label >= 0) return label;
    // Deleting phrase 2 of 5 drops calls ~2, turns ~3 into ~2, and turns ~5, the first
    // pseudo-phrase, into ~4.
    const int32_t k = ~label;
    if (k >= oldCount) return ~(k - 1);  // a pseudo-phrase call: one phrase fewer
    if (map[k] < 0) return std::nullopt;
    return ~map[k];
  });
  for (size_t p = m_ppProcDocs.size(); p-- > 0;)
    if (m_ppProcDocs[p]) m_ppProcDocs[p]->PostPhraseChange(*this, kPhraseDeleted, map);
  MasksFromText();
  ForgetNetworkEdits();
  ClearCompileFlags();
  if (setModified) SetModifiedFlag(true);
  return true;
}

bool CAtnDoc::DeletePseudoPhrase(int32_t pseudo, bool setModified) {
  if (pseudo < 0 || pseudo >= GetPseudoProcCount()) return false;
  // With 5 phrases, pseudo-phrase 1 has the label ~6, which is -7.
  const int32_t label = ~(GetProcCount() + pseudo);
  for (int32_t p = GetProcCount(); p-- > 0;) {
    const CProcDoc* doc = GetProcDoc(p);
    if (!doc || !doc->m_pScene) continue;
    // Any network arrow that still calls the pseudo-phrase blocks the deletion, before a label has
    // changed.
    for (size_t a = doc->m_pScene->m_ppTransitions.size(); a-- > 0;)
      if (doc->m_pScene->m_ppTransitions[a]->m_nLabel == label) {
        FlashMessage(3000, "Can't remove PseudoProc <%s> from grammar. It's still used in Proc <%s>!",
                     GetPseudoProcName(pseudo).c_str(), GetProcName(p).c_str());
        return false;
      }
  }
  // Calls of later pseudo-phrases move down one place (label + 1).
  auto shift = [&](int32_t l) -> std::optional<int32_t> {
    if (l == label) return std::nullopt;
    // Later pseudo-phrases have smaller labels: after removing -7, the call -8 becomes -7.
    return l < label ? l + 1 : l;
  };
  RemapStationLabels(shift);
  for (CProcDoc* doc : m_ppProcDocs)
    if (doc && doc->m_pScene)
      for (auto& arrow : doc->m_pScene->m_ppTransitions)
        if (arrow->m_nLabel < label) ++arrow->m_nLabel;
  m_pseudoPhrases.erase(m_pseudoPhrases.begin() + pseudo);
  ForgetNetworkEdits();
  ClearCompileFlags();
  if (setModified) SetModifiedFlag(true);
  return true;
}

// Returns true only when a new window was opened; for a phrase already open it signals the user,
// brings the existing frame forward and returns false.
bool CAtnDoc::OpenPhraseWindow(int32_t phrase) {
  if (phrase < 0 || phrase >= GetProcCount()) return false;
  ResizePhraseTables();
  const size_t p = static_cast<size_t>(phrase);
  if (m_pPhraseWindowOpen[p]) {
    // No portable tone: three display bells 60 ms apart.
    for (int i = 0; i < 3; ++i) {
      if (i) std::this_thread::sleep_for(std::chrono::milliseconds(60));
      Ui().Beep();
    }
    FlashMessage(500, "<%s> is already open.", GetProcName(phrase).c_str());
    if (CProcDoc* doc = GetProcDoc(phrase))
      for (CView* view : doc->GetViews())
        if (CFrameWnd* frame = view->GetParentFrame()) {
          frame->FlashWindow(5, 60);
          frame->BringToTop();
        }
    return false;
  }
  CDocTemplate* tmpl = theApp.m_pProcTemplate;
  CProcDoc* doc = GetProcDoc(phrase);
  if (!doc) {
    doc = CreateProcDoc();
    if (!doc) return false;
    m_ppProcDocs[p] = doc;
    doc->m_procDat.m_strName = GetProcName(phrase);
    doc->BuildFromPhrase(*this, phrase);
  }
  auto empty = [](const CD3DFsm* scene) {
    return scene && scene->GetNodeCount() == 0 && scene->GetTransitionCount() == 0;
  };
  // The `empty` test is false for a null scene, hence the separate check for a missing one. The
  // network is also rebuilt from the tables when the grammar's own scene is empty.
  if (!doc->m_pScene || empty(doc->GetScene()) || empty(GetScene())) doc->BuildFromPhrase(*this, phrase);
  CFrameWnd* frame = tmpl ? tmpl->CreateNewFrame(doc, nullptr) : nullptr;
  if (!frame) return false;
  doc->m_strTitleLanguage = LanguageName();
  tmpl->InitialUpdateFrame(frame, doc, true);
  const std::string title = FormatMessageTextF("%s Finite State Machine", GetProcName(phrase).c_str());
  for (CView* view : doc->GetViews()) {
    view->ShowWindow(true);
    view->SetTitle(title);
    view->RedrawWindow();
  }
  doc->SetShortName(title);
  // Set only once the frame exists, so a failed opening leaves the phrase free to be opened again
  // or deleted.
  m_pPhraseWindowOpen[p] = 1;
  return true;
}
