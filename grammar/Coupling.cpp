// Grammar and lexicon agree on classes and quick features.
#include <algorithm>
#include <map>
#include <memory>

#include "engine/LexiconDat.h"
#include "engine/ProcDat.h"
#include "engine/QuickFeatureRemap.h"
#include "engine/XuNode.h"
#include "grammar/AtnDoc.h"
#include "grammar/MorphGramDoc.h"
#include "grammar/ProcDoc.h"
#include "grammar/SynGramDoc.h"
#include "platform/docview/DocTemplate.h"
#include "platform/docview/FileDialog.h"
#include "platform/docview/View.h"
#include "render3d/D3DFsm.h"
#include "shell/app/WorkbenchApp.h"
#include "util/Messages.h"

namespace {

constexpr int32_t kMaxCoupledClasses = 100;

// The words for the questions in CoupleTerms; of these kinds, ReplaceMinimalGrammar can load a
// grammar for 0 and 1 only.
const char* KindText(int32_t kind) {
  switch (kind) {
    case 0: return "syntactical";
    case 1: return "morphological";
    case 2: return "multiword";
    default: return "unkowntype";
  }
}

// A leading blank marks a name that CoupleTerms made up from a number, such as " 12".
bool IsPlaceholder(const std::string& name) { return !name.empty() && name[0] == ' '; }

// Gives 0 for a missing set, an index out of range, or a set with no more than `minCount` masks.
// With minCount 3, a set of three masks counts as having none, while one of five answers for index
// 2 as well.
uint32_t MaskAt(const CQuickFeatureSet* set, int32_t i, int minCount) {
  if (!set || i < 0 || set->GetClassMaskCount() <= minCount || i >= set->GetClassMaskCount()) return 0;
  return set->m_classMasks[static_cast<size_t>(i)];
}

// Equal relevance masks; a mask one of them lacks counts as 0.
bool SameMasks(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  // Runs over the longer list, so {5} equals {5, 0} but not {5, 1}.
  for (size_t i = 0; i < std::max(a.size(), b.size()); ++i)
    if ((i < a.size() ? a[i] : 0) != (i < b.size() ? b[i] : 0)) return false;
  return true;
}

}  // namespace

// The flag is cleared first, so a coupling that stops halfway leaves the lexicon uncoupled. Terms
// come before features because CoupleQuickFeatures sizes and reads its masks by the class numbers
// settled here.
bool CAtnDoc::CoupleWithLexicon(IGrammarLexicon& lexicon) {
  lexicon.LexiconData().m_bCoupled = 0;
  if (!CoupleTerms(lexicon)) return false;
  if (!CoupleQuickFeatures(lexicon)) return false;
  lexicon.LexiconData().m_bCoupled = 1;
  return true;
}

// Builds one working table of class names and masks, starting with the grammar's classes, and maps
// each class number the lexicon uses to an index in it: by name, by equal index or by a made-up
// name. Only then is the table written to the grammar and the lexicon, so the questions in between
// come before those changes.
bool CAtnDoc::CoupleTerms(IGrammarLexicon& lexicon) {
  CLexiconDat& lex = lexicon.LexiconData();
  if (GetClassCount() >= kMaxCoupledClasses) PrMessageBox("Serious Problem", MB_OK, "Too many Terms (max=100)");
  // A lexicon without alternatives keeps these start values; the range test below then passes, but
  // there is nothing to map.
  int32_t lo = INT32_MAX, hi = INT32_MIN;
  for (int32_t e = 0; e < lex.GetEntryCount(); ++e)
    for (const CLexAlternative& alt : lex.GetEntry(e).m_alternatives) {
      lo = std::min(lo, alt.m_nClass);
      hi = std::max(hi, alt.m_nClass);
    }
  // Fills a grammar of fewer than three classes up to three, since the working table writes its
  // first three slots without a test.
  for (const char* reserved : {"O", "Begin", "End"})
    if (GetClassCount() < 3) AddClass(reserved, false);
  const int32_t grammarCount = GetClassCount();

  // Working tables; they grow with the lexicon's classes.
  std::vector<std::string> names = GetClassNames();
  names[0] = "O";
  names[1] = "Begin";
  names[2] = "End";
  std::vector<uint32_t> masks(names.size(), 0);
  for (int32_t c = 0; c < grammarCount; ++c) masks[static_cast<size_t>(c)] = MaskAt(&m_quickFeatures, c, 0);
  // The lexicon class behind each working index, or -1; the manual naming below needs it to find
  // example words.
  std::vector<int32_t> origin(names.size(), -1);
  // Lexicon class index -> working index.  Keyed, not indexed: the class
  // numbers come from a file and may be anything.
  std::map<int32_t, int32_t> map;
  const CClassNameList* list = lex.GetClassList();
  const CQuickFeatureSet* lexSet = lex.GetQuickFeatureSet();
  const bool named = list && list->GetCount() > 0;
  // Without names, the lexicon's numbers are taken for the grammar's own only if all of them fit.
  // With 10 grammar classes, numbers 3 to 9 do; a single 2 or 10 sends every class to a made-up
  // name instead.
  const bool keepIndices = !named && lo >= 3 && hi < grammarCount;
  bool placeholders = false;
  // A number not seen before enters the map as -1, which means not mapped yet.
  auto mapOf = [&](int32_t cls) -> int32_t& { return map.try_emplace(cls, -1).first->second; };
  auto append = [&](std::string name, int32_t cls, uint32_t mask) {
    names.push_back(std::move(name));
    masks.push_back(mask);
    origin.push_back(cls);
    return static_cast<int32_t>(names.size()) - 1;
  };
  // The walk runs from the last entry to the first, and this fixes the order of appended classes:
  // with 5 names so far and entries of the new classes 7 and then 9, class 9 gets index 5 and
  // class 7 index 6.
  for (int32_t e = lex.GetEntryCount(); e-- > 0;) {
    const CLexEntry& entry = lex.GetEntry(e);
    for (size_t a = entry.m_alternatives.size(); a-- > 0;) {
      int32_t cls = entry.m_alternatives[a].m_nClass;
      // Numbers outside the list count as class 2: with 6 names, both -1 and 6 do.
      if (named && (cls < 0 || cls >= list->GetCount())) cls = 2;
      if (cls < 0) cls = 2;
      if (mapOf(cls) >= 0) continue;
      if (named) {
        const std::string& name = list->NameAt(cls);
        int32_t k = static_cast<int32_t>(names.size());
        // Searches from the end and leaves k at -1 when no name matches. Appended names are
        // searched too, so two lexicon classes of the same name end in one working class.
        while (k-- > 0 && names[static_cast<size_t>(k)] != name) {}
        if (k >= 0) {
          mapOf(cls) = k;
          origin[static_cast<size_t>(k)] = cls;
          masks[static_cast<size_t>(k)] = MaskAt(lexSet, cls, 3) ? MaskAt(lexSet, cls, 3) : MaskAt(&m_quickFeatures, cls, 3);
        } else {
          mapOf(cls) = append(name, cls, MaskAt(lexSet, cls, 0));
        }
      } else if (keepIndices) {
        mapOf(cls) = cls;
      } else {
        placeholders = true;
        // The number in the name is the index the class is about to get: with 10 names in the
        // table, " 10" lands at index 10.
        const int32_t k = append(FormatMessageTextF(" %d", static_cast<int>(names.size())), cls,
                                 MaskAt(&m_quickFeatures, cls, 3));
        mapOf(cls) = k;
      }
    }
  }

  if (placeholders) {
    const char* kind = KindText(lex.m_nKind);
    // Three classes mean a grammar with nothing but the reserved ones. A yes gives up this working
    // table, because the loaded grammar is coupled from the start; a no leads on to naming by
    // hand.
    if (grammarCount == 3 &&
        PrMessageBox("Sintarix Question", MB_YESNO,
                     "Lexicon TermNames can't be found in the %s Lexicon nor in the %s Grammar. Load a non-minimal %s "
                     "grammar in Language instead and extract TermNames from it?",
                     kind, kind, kind) == IDYES)
      return ReplaceMinimalGrammar(lexicon);
    if (PrMessageBox("Sintarix Question", MB_YESNO,
                     "Lexicon ClassNames can't be found in the %s Lexicon nor in the %s Grammar. Name %d Terminals "
                     "manually by example?",
                     kind, kind, grammarCount) == IDYES) {
      bool stop = false;
      for (size_t k = 0; k < names.size() && !stop; ++k) {
        if (!IsPlaceholder(names[k])) continue;
        std::string prompt = "ClassName for entries like:";
        for (const std::string& word : lexicon.GetClassExamples(origin[k])) prompt += " " + word;
        for (;;) {
          std::string answer;
          // A cancelled question stops naming; the placeholders left stay.
          if (Ui().Question(prompt, answer) != 1) {
            stop = true;
            break;
          }
          // An empty answer or a bare "y" is not taken as a name, and the question comes again.
          if (answer.empty() || answer == "y") continue;
          // Names must stay distinct, since classes are matched by name.
          if (std::find(names.begin(), names.end(), answer) != names.end()) {
            PrMessageBox("Sintarix User Error", MB_RETRYCANCEL, "%s already used before. Take another name.",
                         answer.c_str());
            continue;
          }
          names[k] = answer;
          break;
        }
      }
    }
  }

  // Grammar side.
  const int32_t n = static_cast<int32_t>(names.size());
  // Equal length and equal names mean that the grammar side needs no change and its views no
  // update.
  bool same = n == grammarCount;
  for (int32_t c = 0; same && c < n; ++c) same = names[static_cast<size_t>(c)] == GetClassName(c);
  if (!same) {
    bool added = false;
    // Only the classes behind the grammar's own are added; those it had keep their indices, so the
    // labels in its stations stay valid.
    for (int32_t c = grammarCount; c < n; ++c) {
      if (!AddClass(names[static_cast<size_t>(c)], true)) continue;
      added = true;
      m_nAppendedClass = GetClassCount() - 1;
      if (m_nAppendedClass < m_quickFeatures.GetClassMaskCount())
        m_quickFeatures.m_classMasks[static_cast<size_t>(m_nAppendedClass)] = masks[static_cast<size_t>(c)];
      UpdateAllViews(nullptr, kHintAppendClassObject);
    }
    UpdateAllViews(nullptr, kHintArrangeHelices);
    if (added) SetModifiedFlag(true);
  }

  // Lexicon side.
  bool lexSame = list && list->GetCount() == n;
  // Masks are compared only as far as the lexicon's set has them; a class beyond its end counts as
  // equal.
  for (int32_t c = 0; lexSame && c < n; ++c)
    lexSame = list->NameAt(c) == names[static_cast<size_t>(c)] &&
              (!lexSet || c >= lexSet->GetClassMaskCount() || MaskAt(lexSet, c, 0) == MaskAt(&m_quickFeatures, c, 0));
  bool renumber = false;
  // An entry of the map that leads to another index means the alternatives must be rewritten: 4 to
  // 4 does not count, 6 to 5 does.
  for (const auto& [from, to] : map) renumber |= to >= 0 && to != from;
  if (!lexSame || renumber) {
    // What a document holds changes when an entry gets another class, a
    // name the lexicon listed is replaced or a class mask changes.  Names
    // appended behind the lexicon's list are the grammar's own, which every
    // coupling gives it again: they change nothing a file would hold.
    bool lexiconChanged = false;
    for (int32_t c = 0; list && c < list->GetCount() && c < n; ++c)
      lexiconChanged |= list->NameAt(c) != names[static_cast<size_t>(c)];
    // A list longer than the table loses names: with 7 listed and 6 in the table, the last one
    // goes.
    lexiconChanged |= list && list->GetCount() > n;
    lexicon.EnsureOwnClassesAndFeatures();
    auto classes = std::make_unique<CClassNameList>();
    for (const std::string& name : names) classes->Add(name);
    lex.SetOwnClassList(std::move(classes));
    // Compared before the assignment below, which would make the two lists equal.
    const bool grammarMasksChanged = !SameMasks(m_quickFeatures.m_classMasks, masks);
    m_quickFeatures.m_classMasks.assign(masks.begin(), masks.end());
    // A lexicon with a set of its own is compared and written separately. One that uses the
    // grammar's set has just been changed along with it, so the answer from before the assignment
    // counts.
    if (CQuickFeatureSet* inUse = lex.GetQuickFeatureSet(); inUse && inUse != &m_quickFeatures) {
      lexiconChanged |= !SameMasks(inUse->m_classMasks, masks);
      inUse->m_classMasks.assign(masks.begin(), masks.end());
    } else {
      lexiconChanged |= grammarMasksChanged;
    }
    // Each alternative is rewritten once, from its old number, so even an exchange of 4 and 5
    // comes out right.
    for (int32_t e = 0; e < lex.GetEntryCount(); ++e)
      for (CLexAlternative& alt : lex.GetEntry(e).m_alternatives) {
        // An index the mapping counted as class 2 takes class 2's place.
        auto at = map.find(alt.m_nClass);
        // With class 2 mapped to 8, an entry of class -1 gets 8 as well; if class 2 has no mapping
        // either, the entry gets 2.
        if (at == map.end() || at->second < 0) at = map.find(2);
        const int32_t cls = at != map.end() && at->second >= 0 ? at->second : 2;
        lexiconChanged |= cls != alt.m_nClass;
        alt.m_nClass = cls;
      }
    if (grammarMasksChanged) SetModifiedFlag(true);
    if (lexiconChanged) lexicon.LexiconDocument().SetModifiedFlag(true);
  }
  return true;
}

// Loads a grammar file chosen by the user into this same document and couples again. It returns
// false, and the coupling fails, when the lexicon is neither syntactical nor morphological, when
// its kind differs from the grammar's, when the dialog is cancelled or when the file does not
// load.
bool CAtnDoc::ReplaceMinimalGrammar(IGrammarLexicon& lexicon) {
  const int32_t lexKind = lexicon.LexiconData().m_nKind;
  const int32_t kind = lexKind == 0 ? kKindSyntactic : lexKind == 1 ? kKindMorphological : -1;
  if (kind < 0 || kind != m_nKind) return false;
  const char* ext = kind == kKindSyntactic ? "sgm" : "mgm";
  IGrammarLanguage* language = GetLanguage();
  FileDialogRequest request;
  request.open = true;
  request.defaultExt = ext;
  request.initialName = FormatMessageTextF("%s.%s", language ? language->LanguageDocument().GetShortName().c_str() : "",
                                           ext);
  request.overwritePrompt = true;
  if (CDocTemplate* tmpl = GetDocTemplate()) request.filter = tmpl->GetDocString(CDocTemplate::filterName);
  std::string path;
  if (!RunFileDialog(request, path) || path.empty()) return false;
  FlashMessage(3000, "%s", path.c_str());

  // The file is read into a scratch document first: a file that does not
  // load leaves this grammar (and every caller holding it) as it was.
  {
    // Opening or dropping the scratch document may change these two pointers. They are put back
    // after the reset, so that neither is left pointing at the deleted document.
    CSynGramDoc* lastSyn = theApp.LastLoadedSynGramDoc;
    CMorphGramDoc* lastMorph = theApp.LastLoadedMorphGramDoc;
    std::unique_ptr<CAtnDoc> scratch;
    if (kind == kKindSyntactic) scratch = std::make_unique<CSynGramDoc>();
    else scratch = std::make_unique<CMorphGramDoc>();
    const bool readable = scratch->OnOpenDocument(path);
    scratch.reset();
    theApp.LastLoadedSynGramDoc = lastSyn;
    theApp.LastLoadedMorphGramDoc = lastMorph;
    if (!readable) return false;
  }
  if (!OnOpenDocument(path)) return false;
  SetPathName(path, true);
  SetModifiedFlag(true);
  for (CView* view : GetViews()) {
    view->ShowWindow(true);
    view->RedrawWindow();
  }
  UpdateAllViews(nullptr);
  // Starts again from the first step, because the class table built before the load describes the
  // grammar that was replaced. A file that again holds only the reserved classes can bring the
  // same question once more.
  return CoupleWithLexicon(lexicon);
}

namespace {

constexpr size_t kMaxUnitedNames = 64;  // the 64th distinct name is refused

// Compares names and values position by position, so the same features in another order count as
// different. Flags and masks are left out; SameSet adds them.
bool SameFeatures(const CQuickFeatureSet& a, const CQuickFeatureSet& b) {
  bool equal = a.GetFeatureCount() == b.GetFeatureCount();
  for (int f = a.GetFeatureCount(); equal && f-- > 0;) {
    const CQuickFeature& x = a.GetFeature(f);
    const CQuickFeature& y = b.GetFeature(f);
    equal = x.m_strName == y.m_strName && x.GetValueCount() == y.GetValueCount();
    for (int v = x.GetValueCount(); equal && v-- > 0;) equal = x.GetValue(v).m_strName == y.GetValue(v).m_strName;
  }
  return equal;
}

// Equal sets as a file holds them: features, flags, values and masks.
bool SameSet(const CQuickFeatureSet& a, const CQuickFeatureSet& b) {
  // The bit layout is not compared: sets that differ only in having one are equal here.
  // SameFeatures comes first, so the loop below can use the feature numbers of `a` for `b`.
  if (!SameFeatures(a, b) || !SameMasks(a.m_classMasks, b.m_classMasks) || !SameMasks(a.m_phraseMasks, b.m_phraseMasks))
    return false;
  for (int f = 0; f < a.GetFeatureCount(); ++f)
    if (a.GetFeature(f).m_bCombinable != b.GetFeature(f).m_bCombinable) return false;
  return true;
}

// Adds `name` once; false (after the box) when it would be the 64th.
bool AddUnitedName(std::vector<std::string>& names, const std::string& name, const char* limitText) {
  if (std::find(names.begin(), names.end(), name) != names.end()) return true;
  // 63 names fit, since 63 + 1 reaches the limit; a name already in the list passes even then.
  if (names.size() + 1 >= kMaxUnitedNames) {
    PrMessageBox("Error while Coupling Grammar and Lexicon", MB_OK | MB_ICONERROR, "%s", limitText);
    return false;
  }
  names.push_back(name);
  return true;
}

// A working copy with its bit layout, for decoding and encoding readings.
CQuickFeatureSet WithBits(const CQuickFeatureSet& set) {
  // Works on a copy, so a set without a layout stays without one.
  CQuickFeatureSet copy(set);
  if (!copy.m_bBitsAssigned) copy.AssignBits();
  return copy;
}

}  // namespace

void CAtnDoc::RemapInstructionTrees(const CQuickFeatureRemap& remap) {
  // Arrows of the grammar and of an open scene share their trees: every
  // distinct tree is renumbered once and dropped everywhere when it no
  // longer fits.
  std::vector<XuTreePtr*> refs;
  // Collects the addresses of the slots, not the trees, so that a tree can be dropped from every
  // slot that holds it. No station or phrase may be added until the last loop is through, or the
  // addresses would go stale.
  for (int32_t p = 0; p < GetProcCount(); ++p) {
    AtnPhrase& phrase = GetProc(p);
    if (phrase.m_pProcDat) {
      refs.push_back(&phrase.m_pProcDat->m_pInitTree);
      refs.push_back(&phrase.m_pProcDat->m_pExitTree);
    }
    for (AtnStation& station : phrase.m_stations)
      for (int32_t t = 0; t < station.GetCount(); ++t) refs.push_back(&station.GetTransition(t).m_pTree);
    if (CProcDoc* doc = GetProcDoc(p)) {
      doc->ForEachTree([&](XuTreePtr& tree) { refs.push_back(&tree); });
      // The network's init and exit trees are the ones saved back.
      if (doc->m_pScene) {
        refs.push_back(&doc->m_pScene->m_pInitTree);
        refs.push_back(&doc->m_pScene->m_pExitTree);
      }
    }
  }
  std::vector<CXuNode*> done, dropped;
  for (XuTreePtr* ref : refs) {
    CXuNode* tree = ref->get();
    if (!tree || std::find(done.begin(), done.end(), tree) != done.end()) continue;
    done.push_back(tree);
    bool fits = true;
    // Values go first because their maps are found by the old feature number. If feature 2 became
    // 0 beforehand, its values could no longer be looked up under 2.
    for (int32_t i = remap.GetCount(); fits && i-- > 0;) fits = tree->RemapFeatureValues(i, remap.ValueMap(i));
    if (fits) fits = tree->RemapFeatures(remap.FeatureMap());
    // A tree that fails halfway may be partly renumbered, so it must not stay in any slot.
    // Dropping waits for the second loop, when the verdict on every tree is known.
    if (!fits) dropped.push_back(tree);
  }
  for (XuTreePtr* ref : refs)
    if (ref->get() && std::find(dropped.begin(), dropped.end(), ref->get()) != dropped.end()) ref->reset();
}

// Ends with the lexicon using the grammar's own set by address. That takes no further work when
// the lexicon owns no set or one with the same features; otherwise both sets are united, and the
// trees and readings are renumbered for the union.
bool CAtnDoc::CoupleQuickFeatures(IGrammarLexicon& lexicon) {
  CLexiconDat& lex = lexicon.LexiconData();
  CQuickFeatureSet* owned = lex.GetOwnedQuickFeatureSet();
  if (!owned) {
    lex.UseQuickFeatureSet(&m_quickFeatures);
    return true;
  }
  // Flags and masks may still differ here; the grammar's are the ones that remain.
  if (SameFeatures(m_quickFeatures, *owned)) {
    lex.DeleteOwnQuickFeatureSet();
    lex.UseQuickFeatureSet(&m_quickFeatures);
    return true;
  }
  // The set in use need not be the owned one. The lexicon's readings are decoded with the set in
  // use.
  CQuickFeatureSet* inUse = lex.GetQuickFeatureSet() ? lex.GetQuickFeatureSet() : owned;

  // The united feature names, in byte order.
  std::vector<std::string> names;
  for (const CQuickFeatureSet* set : {static_cast<const CQuickFeatureSet*>(owned), static_cast<const CQuickFeatureSet*>(&m_quickFeatures)})
    for (int f = set->GetFeatureCount(); f-- > 0;)
      if (!AddUnitedName(names, set->GetFeature(f).m_strName, "Too many Quick features (max=64)")) return false;
  // A set holds at most kMaxQuickFeatures features (their bits stand in
  // one 32-bit word).
  if (names.size() > static_cast<size_t>(kMaxQuickFeatures)) {
    PrMessageBox("Error while Coupling Grammar and Lexicon", MB_OK | MB_ICONERROR, "Too many Quick features (max=%d)",
                 kMaxQuickFeatures);
    return false;
  }
  // The sorted position becomes the feature number: Num and Case from one set with Case and Gen
  // from the other give Case 0, Gen 1, Num 2.
  std::sort(names.begin(), names.end());

  // Per united feature: flag, values and relevance, the grammar's first.
  const int32_t classes = GetClassCount();
  const int32_t phrases = GetProcCount();
  CQuickFeatureSet united;
  std::vector<std::vector<std::string>> values(names.size());
  std::vector<bool> combinable(names.size(), false);
  std::vector<uint32_t> classMasks(static_cast<size_t>(classes), 0), phraseMasks(static_cast<size_t>(phrases), 0);
  for (size_t u = names.size(); u-- > 0;) {
    const uint32_t bit = QuickFeatureBit(static_cast<int>(u));
    const int g = m_quickFeatures.FindFeature(names[u]);
    // Values come from one set only. If the grammar has Num with sg and pl and the lexicon has it
    // with du as well, du is not in the union. A name the grammar lacks came from the owned set,
    // so the search ends there at the latest.
    const CQuickFeatureSet& from = g >= 0 ? m_quickFeatures : (inUse->FindFeature(names[u]) >= 0 ? *inUse : *owned);
    const int f = g >= 0 ? g : from.FindFeature(names[u]);
    const CQuickFeature& feature = from.GetFeature(f);
    const int flagIndex = owned->FindFeature(names[u]);
    // For a feature the grammar lacks, the owned set decides the flag, even where the values come
    // from the set in use.
    combinable[u] = g >= 0 || flagIndex < 0 ? feature.m_bCombinable : owned->GetFeature(flagIndex).m_bCombinable;
    for (int v = feature.GetValueCount(); v-- > 0;)
      if (!AddUnitedName(values[u], feature.GetValue(v).m_strName, "Too many Quick features Values(max=64)"))
        return false;
    std::sort(values[u].begin(), values[u].end());
    // Relevance moves with the feature: if it was number 2 in its source and is 0 in the union, a
    // class mask with the bit of feature 2 gets the bit of feature 0.
    const uint32_t fromBit = QuickFeatureBit(f);
    for (int32_t c = 0; c < classes; ++c)
      if (from.GetClassMask(c) & fromBit) classMasks[static_cast<size_t>(c)] |= bit;
    // Phrase masks are read from the grammar alone, so a feature only the lexicon has starts out
    // relevant to no phrase.
    if (g >= 0)
      for (int32_t p = 0; p < phrases; ++p)
        if (m_quickFeatures.GetPhraseMask(p) & fromBit) phraseMasks[static_cast<size_t>(p)] |= bit;
  }
  // Added in ascending order, so that feature u of the set is names[u], as the masks above assume.
  for (size_t u = 0; u < names.size(); ++u) {
    united.AddFeature(names[u]);
    CQuickFeature& feature = united.GetFeature(static_cast<int>(u));
    feature.m_bCombinable = combinable[u];
    for (const std::string& value : values[u]) feature.AddValue(value);
  }
  united.m_classMasks = classMasks;
  united.m_phraseMasks = phraseMasks;

  // Nothing changes until the lexicon agreed to lose what the union drops
  // and its readings could be encoded for the united set.
  CQuickFeatureRemap grammarRemap, lexiconRemap;
  // Both maps must be built while the old sets still stand, since each leads from an old numbering
  // to the united one.
  grammarRemap.Build(m_quickFeatures, united);
  lexiconRemap.Build(*inUse, united);
  if (!inUse->m_bBitsAssigned) inUse->AssignBits();
  // A refusal here leaves the grammar's set and its trees untouched.
  if (!lexicon.PreQFeatSetChange(lexiconRemap)) return false;
  const CQuickFeatureSet oldBits = WithBits(*inUse);
  // Only the copy gets the layout; `united` itself stays without one unless it is copied back
  // below.
  const CQuickFeatureSet newBits = WithBits(united);
  if (!lexicon.PostQFeatSetChange(oldBits, newBits, lexiconRemap)) return false;

  // The readings were encoded anew for the united set: they changed only
  // when the set did.
  const bool grammarChanged = !SameSet(m_quickFeatures, united);
  // Both comparisons must come before `united` is moved away and the grammar's set is cleared.
  const bool lexiconChanged = !SameSet(oldBits, united);
  RemapInstructionTrees(grammarRemap);
  // Read before Clear, as the old set is not there to ask afterwards.
  const bool hadBits = m_quickFeatures.m_bBitsAssigned;
  m_quickFeatures.Clear();
  m_quickFeatures = std::move(united);
  // A set that had its layout keeps one: the layout the lexicon's readings
  // were just encoded with.  Stored without it, the file would change again
  // at the next load, which lays the bits out.
  if (hadBits && newBits.m_bBitsAssigned) m_quickFeatures.Copy(newBits);
  // `inUse` may point to the set deleted here, so it must not be read from this point on.
  lex.DeleteOwnQuickFeatureSet();
  lex.UseQuickFeatureSet(&m_quickFeatures);
  if (grammarChanged) SetModifiedFlag(true);
  if (lexiconChanged) lexicon.LexiconDocument().SetModifiedFlag(true);
  return true;
}
