// Grammar and lexicon agree on classes and quick features.
#include <algorithm>

#include "engine/LexiconDat.h"
#include "grammar/AtnDoc.h"
#include "util/Messages.h"

namespace {

constexpr int32_t kMaxCoupledClasses = 100;

const char* KindText(int32_t kind) {
  switch (kind) {
    case 0: return "syntactical";
    case 1: return "morphological";
    case 2: return "multiword";
    default: return "unkowntype";
  }
}

bool IsPlaceholder(const std::string& name) { return !name.empty() && name[0] == ' '; }

uint32_t MaskAt(const CQuickFeatureSet* set, int32_t i, int minCount) {
  if (!set || i < 0 || set->GetClassMaskCount() <= minCount || i >= set->GetClassMaskCount()) return 0;
  return set->m_classMasks[static_cast<size_t>(i)];
}

}  // namespace

bool CAtnDoc::CoupleWithLexicon(IGrammarLexicon& lexicon) {
  lexicon.LexiconData().m_bCoupled = 0;
  if (!CoupleTerms(lexicon)) return false;
  if (!CoupleQuickFeatures(lexicon)) return false;
  lexicon.LexiconData().m_bCoupled = 1;
  return true;
}

bool CAtnDoc::CoupleTerms(IGrammarLexicon& lexicon) {
  CLexiconDat& lex = lexicon.LexiconData();
  if (GetClassCount() >= kMaxCoupledClasses) PrMessageBox("Serious Problem", MB_OK, "Too many Terms (max=100)");
  int32_t lo = INT32_MAX, hi = INT32_MIN;
  for (int32_t e = 0; e < lex.GetEntryCount(); ++e)
    for (const CLexAlternative& alt : lex.GetEntry(e).m_alternatives) {
      lo = std::min(lo, alt.m_nClass);
      hi = std::max(hi, alt.m_nClass);
    }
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
  std::vector<int32_t> origin(names.size(), -1);
  std::vector<int32_t> map;  // lexicon class index -> working index
  const CClassNameList* list = lex.GetClassList();
  const CQuickFeatureSet* lexSet = lex.GetQuickFeatureSet();
  const bool named = list && list->GetCount() > 0;
  const bool keepIndices = !named && lo >= 3 && hi < grammarCount;
  bool placeholders = false;
  auto mapOf = [&](int32_t cls) -> int32_t& {
    if (cls >= static_cast<int32_t>(map.size())) map.resize(static_cast<size_t>(cls) + 1, -1);
    return map[static_cast<size_t>(cls)];
  };
  auto append = [&](std::string name, int32_t cls, uint32_t mask) {
    names.push_back(std::move(name));
    masks.push_back(mask);
    origin.push_back(cls);
    return static_cast<int32_t>(names.size()) - 1;
  };
  for (int32_t e = lex.GetEntryCount(); e-- > 0;) {
    const CLexEntry& entry = lex.GetEntry(e);
    for (size_t a = entry.m_alternatives.size(); a-- > 0;) {
      int32_t cls = entry.m_alternatives[a].m_nClass;
      if (named && (cls < 0 || cls >= list->GetCount())) cls = 2;
      if (cls < 0) cls = 2;
      if (mapOf(cls) >= 0) continue;
      if (named) {
        const std::string& name = list->NameAt(cls);
        int32_t k = static_cast<int32_t>(names.size());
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
        const int32_t k = append(FormatMessageTextF(" %d", static_cast<int>(names.size())), cls,
                                 MaskAt(&m_quickFeatures, cls, 3));
        mapOf(cls) = k;
      }
    }
  }

  if (placeholders) {
    const char* kind = KindText(lex.m_nKind);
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
          if (answer.empty() || answer == "y") continue;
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
  bool same = n == grammarCount;
  for (int32_t c = 0; same && c < n; ++c) same = names[static_cast<size_t>(c)] == GetClassName(c);
  if (!same) {
    for (int32_t c = grammarCount; c < n; ++c) {
      if (!AddClass(names[static_cast<size_t>(c)], true)) continue;
      m_nAppendedClass = GetClassCount() - 1;
      if (m_nAppendedClass < m_quickFeatures.GetClassMaskCount())
        m_quickFeatures.m_classMasks[static_cast<size_t>(m_nAppendedClass)] = masks[static_cast<size_t>(c)];
      UpdateAllViews(nullptr, kHintAppendClassObject);
    }
    UpdateAllViews(nullptr, kHintArrangeHelices);
    if (n > grammarCount) SetModifiedFlag(true);
  }

  // Lexicon side.
  bool lexSame = list && list->GetCount() == n;
  for (int32_t c = 0; lexSame && c < n; ++c)
    lexSame = list->NameAt(c) == names[static_cast<size_t>(c)] &&
              (!lexSet || c >= lexSet->GetClassMaskCount() || MaskAt(lexSet, c, 0) == MaskAt(&m_quickFeatures, c, 0));
  bool renumber = false;
  for (size_t i = 0; i < map.size() && !renumber; ++i) renumber = map[i] >= 0 && map[i] != static_cast<int32_t>(i);
  if (!lexSame || renumber) {
    lexicon.EnsureOwnClassesAndFeatures();
    auto classes = std::make_unique<CClassNameList>();
    for (const std::string& name : names) classes->Add(name);
    lex.SetOwnClassList(std::move(classes));
    m_quickFeatures.m_classMasks.assign(masks.begin(), masks.end());
    if (CQuickFeatureSet* inUse = lex.GetQuickFeatureSet(); inUse && inUse != &m_quickFeatures)
      inUse->m_classMasks.assign(masks.begin(), masks.end());
    for (int32_t e = 0; e < lex.GetEntryCount(); ++e)
      for (CLexAlternative& alt : lex.GetEntry(e).m_alternatives) {
        int32_t cls = alt.m_nClass;
        if (cls < 0 || cls >= static_cast<int32_t>(map.size()) || map[static_cast<size_t>(cls)] < 0) cls = 2;
        alt.m_nClass = cls < static_cast<int32_t>(map.size()) && map[static_cast<size_t>(cls)] >= 0
                           ? map[static_cast<size_t>(cls)]
                           : 2;
      }
    lexicon.LexiconDocument().SetModifiedFlag(true);
  }
  return true;
}

bool CAtnDoc::ReplaceMinimalGrammar(IGrammarLexicon&) {
  // Reading a replacement grammar needs the grammar archive; until then
  // nothing changes.
  return false;
}

bool CAtnDoc::CoupleQuickFeatures(IGrammarLexicon& lexicon) {
  CLexiconDat& lex = lexicon.LexiconData();
  CQuickFeatureSet* owned = lex.GetOwnedQuickFeatureSet();
  if (!owned) {
    lex.UseQuickFeatureSet(&m_quickFeatures);
    return true;
  }
  bool equal = owned->GetFeatureCount() == m_quickFeatures.GetFeatureCount();
  for (int f = m_quickFeatures.GetFeatureCount(); equal && f-- > 0;) {
    const CQuickFeature& a = m_quickFeatures.GetFeature(f);
    const CQuickFeature& b = owned->GetFeature(f);
    equal = a.m_strName == b.m_strName && a.GetValueCount() == b.GetValueCount();
    for (int v = a.GetValueCount(); equal && v-- > 0;) equal = a.GetValue(v).m_strName == b.GetValue(v).m_strName;
  }
  if (!equal) return false;  // uniting differing sets is not done here yet
  lex.DeleteOwnQuickFeatureSet();
  lex.UseQuickFeatureSet(&m_quickFeatures);
  return true;
}
