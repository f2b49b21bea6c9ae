/*
 * Reads typed numbers and times of day, applies the add and delete rules of a phrase's variable
 * list to a copy of it, and finds or renumbers variable references in the grammar's trees. Beside
 * the copy the model keeps two index tables, m_origin along the current variables and m_map along
 * the original ones, and each change to the set has to keep them in step. The model leaves the
 * grammar alone: editing comes first, then Renumbering() goes to VarRenumberInTrees once.
 * VarUsedWhere and VarRenumberInTrees pick their nodes through the same walk, so what counts as a
 * use is also what gets renumbered.
 */
#include "netviews/VarEditing.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <functional>
#include <set>

#include "engine/AtnDat.h"
#include "engine/QuickFeature.h"
#include "grammar/AtnDoc.h"
#include "grammar/ProcDoc.h"
#include "render3d/D3DFsm.h"
#include "util/Messages.h"

// Reading stops at the first character that is not a digit, so "12abc" gives 12. With `allowSign`
// a plus sign is accepted too. `value` is written only on success.
bool VarParseNumber(const std::string& text, bool allowSign, int32_t& value) {
  size_t i = 0;
  bool negative = false;
  if (allowSign && i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int64_t n = 0;
  size_t digits = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i, ++digits) {
    n = n * 10 + (text[i] - '0');
    // The limit is one above INT_MAX because the sign is applied later: "-2147483648" has to pass
    // here, while the same digits without a minus fail the range test below. Stopping here also
    // keeps the 64-bit n from overflowing on long input.
    if (n > static_cast<int64_t>(INT_MAX) + 1) return false;
  }
  if (digits == 0) return false;
  if (negative) n = -n;
  if (n > INT_MAX || n < INT_MIN) return false;
  value = static_cast<int32_t>(n);
  return true;
}

bool VarParseTimeOfDay(const std::string& text, int32_t& minutes) {
  if (text.empty()) {
    minutes = 0;
    return true;
  }
  int h = 0, m = 0;
  char tail = 0;
  // The %c catches anything after the minutes: "21:45" converts two items and gives 1305, "21:45x"
  // converts three and is refused. One-digit parts are accepted, so "7:5" gives 425.
  if (std::sscanf(text.c_str(), "%d:%d%c", &h, &m, &tail) != 2) return false;
  if (h < 0 || h > 24 || m < 0 || m > 59 || (h == 24 && m != 0)) return false;
  minutes = h * 60 + m;
  return true;
}

std::string VarTimeText(int32_t minutes) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d", minutes / 60, minutes % 60);
  return buf;
}

// Both tables start as the identity. Without a grammar m_inherent stays empty, which is why Rows
// and Add can use m_pGrammar inside their loops over it without a null test.
CVarPhraseVariablesModel::CVarPhraseVariablesModel(const CAtnDat* grammar, int32_t phrase,
                                                   const CVariableSet& variables)
    : m_pGrammar(grammar), m_nPhrase(phrase) {
  m_variables.Copy(variables);
  if (grammar)
    for (int f = 0; f < grammar->m_quickFeatures.GetFeatureCount(); ++f)
      if (grammar->m_quickFeatures.GetPhraseMask(phrase) & QuickFeatureBit(f)) m_inherent.push_back(f);
  for (int32_t i = 0; i < m_variables.GetCount(); ++i) {
    m_map.push_back(i);
    m_origin.push_back(i);
  }
}

// VariableOfRow depends on this order, as it subtracts the number of inherent rows: with 2
// inherent features, row 3 is variable 1.
std::vector<std::string> CVarPhraseVariablesModel::Rows() const {
  std::vector<std::string> rows;
  for (int32_t f : m_inherent) rows.push_back(m_pGrammar->m_quickFeatures.GetFeature(f).m_strName + " (inherent quick feature)");
  for (const CVariable& v : m_variables.m_variables)
    rows.push_back(v.m_strName + " (" + CAtnDat::GetVariableTypeName(v.m_nType) + ")");
  return rows;
}

std::vector<std::string> CVarPhraseVariablesModel::FeatureValueNames(int32_t feature) const {
  std::vector<std::string> names;
  if (!m_pGrammar || feature < 0 || feature >= m_pGrammar->m_quickFeatures.GetFeatureCount()) return names;
  const CQuickFeature& f = m_pGrammar->m_quickFeatures.GetFeature(feature);
  for (int v = 0; v < f.GetValueCount(); ++v) names.push_back(f.GetValue(v).m_strName);
  return names;
}

std::vector<std::string> CVarPhraseVariablesModel::FeatureNames() const {
  std::vector<std::string> names;
  if (m_pGrammar)
    for (int f = 0; f < m_pGrammar->m_quickFeatures.GetFeatureCount(); ++f)
      names.push_back(m_pGrammar->m_quickFeatures.GetFeature(f).m_strName);
  return names;
}

// The checks work on the arguments and a local variable, so a refusal leaves the set, m_origin and
// the changed flag as they were.
bool CVarPhraseVariablesModel::Add(const std::string& name, int32_t type, int32_t choice, const std::string& text) {
  if (name.empty()) {
    FlashMessage(1000, "Name???");
    return false;
  }
  for (int32_t f : m_inherent)
    if (m_pGrammar->m_quickFeatures.GetFeature(f).m_strName == name) {
      FlashMessage(1000, "%s Exists already as a (inherent) Quick Feature Variable", name.c_str());
      return false;
    }
  if (m_variables.Find(name) >= 0) {
    FlashMessage(1000, "%s Exists already", name.c_str());
    return false;
  }
  CVariable v(type, name.substr(0, 256));
  switch (type) {
    case VAR_BOOLEAN:
      // Without a choice a boolean starts false.
      v.m_nInitValue = choice == 1 ? 1 : 0;
      break;
    case VAR_INTEGER: {
      int32_t n = 0;
      if (!text.empty() && !VarParseNumber(text, true, n)) {
        FlashMessage(3000, "%s is not a valid number. It should be like 65321", text.c_str());
        return false;
      }
      v.m_nInitValue = n;
      break;
    }
    case VAR_STRING:
      v.m_strInitString = text.substr(0, 256);
      break;
    case VAR_QFEATURE:
      // FeatureNames lists the features in index order, so a valid position is the feature index
      // itself. It is stored as the initial value, where the instruction editor looks up which
      // feature the variable ranges over.
      if (choice < 0 || choice >= static_cast<int32_t>(FeatureNames().size())) {
        FlashMessage(1500, "Which Quick Feature?");
        return false;
      }
      v.m_nInitValue = choice;
      break;
    case VAR_TIME: {
      int32_t minutes = 0;
      if (!VarParseTimeOfDay(text, minutes)) {
        FlashMessage(3000, "%s is not a valid time-of-day. It should be like 21:45", text.c_str());
        return false;
      }
      v.m_nInitValue = minutes;
      break;
    }
    default:
      FlashMessage(1000, "Type???");
      return false;
  }
  m_variables.Add(v);
  // Keeps m_origin as long as the set. m_map gets no entry, since its slots are for original
  // variables only.
  m_origin.push_back(-1);
  m_bChanged = true;
  return true;
}

bool CVarPhraseVariablesModel::Delete(int32_t row, const std::string& usedWhere) {
  const int32_t v = row < 0 ? -1 : VariableOfRow(row);
  if (v < 0 || v >= m_variables.GetCount()) {
    FlashMessage(1500, "Can't delete an inherent Quick Feature variable (see remark 1 and 3)");
    return false;
  }
  if (!usedWhere.empty()) {
    FlashMessage(3000, "%s is used in %s and can't be deleted", m_variables.GetVariable(v).m_strName.c_str(),
                 usedWhere.c_str());
    return false;
  }
  const int32_t origin = m_origin[static_cast<size_t>(v)];
  m_variables.m_variables.erase(m_variables.m_variables.begin() + v);
  m_origin.erase(m_origin.begin() + v);
  // Rebuilding m_map from m_origin lets several additions and deletions add up in any order. With
  // three original variables, deleting index 1 leaves m_origin as {0, 2} and m_map as {0, -1, 1}.
  // Added variables have origin -1 and are skipped.
  for (int32_t& m : m_map) m = -1;
  for (int32_t i = 0; i < static_cast<int32_t>(m_origin.size()); ++i)
    if (m_origin[static_cast<size_t>(i)] >= 0) m_map[static_cast<size_t>(m_origin[static_cast<size_t>(i)])] = i;
  (void)origin;
  m_bChanged = true;
  return true;
}

namespace {

bool IsVariableCode(int32_t code) { return code >= 101 && code <= 105; }

// Calls `f` once on every distinct tree that refers to phrase `phrase`'s
// variables: (tree, "T." references count, where).
void ForTreesOf(CAtnDoc& grammar, int32_t phrase,
                const std::function<void(CXuNode&, bool viaT, const std::string& where)>& f) {
  // A tree can be reached through the document as well as through the grammar's stations. A second
  // visit would renumber it again: with the map {0, -1, 1}, index 2 would become 1 and then -1.
  std::set<const CXuNode*> seen;
  auto visit = [&](const XuTreePtr& tree, bool viaT, const std::string& where) {
    if (tree && seen.insert(tree.get()).second) f(*tree, viaT, where);
  };
  const std::string name = grammar.GetProcName(phrase);
  if (CProcDoc* own = grammar.GetProcDoc(phrase)) {
    own->ForEachTree([&](XuTreePtr& tree) { visit(tree, false, "phrase " + name); });
    visit(own->m_procDat.m_pInitTree, false, "phrase " + name);
    visit(own->m_procDat.m_pExitTree, false, "phrase " + name);
  }
  for (const AtnStation& s : grammar.GetProc(phrase).m_stations)
    for (const AtnTransition& t : s.m_transitions) visit(t.m_pTree, false, "phrase " + name);
  // "T." operands of transitions calling the phrase (directly or through a
  // pseudo-phrase based on it).
  auto calls = [&](int32_t label) {
    // Only negative labels stand for phrases, and ~label runs on from phrases into pseudo-phrases.
    // With 10 phrases, label -3 is phrase 2 and label -13 is pseudo-phrase 2, which counts when
    // its m_nProc is `phrase`.
    if (label >= 0) return false;
    const int32_t k = ~label;
    if (k < grammar.GetProcCount()) return k == phrase;
    const int32_t q = k - grammar.GetProcCount();
    return q < grammar.GetPseudoProcCount() && grammar.m_pseudoPhrases[static_cast<size_t>(q)].m_entry.m_nProc == phrase;
  };
  for (int32_t p = 0; p < grammar.GetProcCount(); ++p) {
    const std::string where = "a transition of phrase " + grammar.GetProcName(p);
    if (CProcDoc* doc = grammar.GetProcDoc(p); doc && doc->m_pScene)
      for (auto& arrow : doc->m_pScene->m_ppTransitions)
        if (calls(arrow->m_nLabel)) visit(arrow->m_pTree, true, where);
    for (const AtnStation& s : grammar.GetProc(p).m_stations)
      for (const AtnTransition& t : s.m_transitions)
        if (calls(t.m_nLabel)) visit(t.m_pTree, true, where);
  }
}

template <class Fn>
void ForVariableNodes(CXuNode& node, bool viaT, Fn&& fn) {
  // The same index means different variables on the two sides, so without the IsTarget test a
  // tree's "T." operands would be mixed up with its own variables.
  if (IsVariableCode(node.m_nType) && node.IsTarget() == viaT) fn(node);
  for (CXuNode& child : node.m_children) ForVariableNodes(child, viaT, fn);
}

}  // namespace

// `variable` is an index as the trees hold it. Deletions in the dialog's copy do not reach the
// trees until they are renumbered, so for a current variable the index to pass is OriginOf's.
std::string VarUsedWhere(CAtnDoc& grammar, int32_t phrase, int32_t variable) {
  std::string where;
  if (phrase < 0 || phrase >= grammar.GetProcCount()) return where;
  ForTreesOf(grammar, phrase, [&](CXuNode& tree, bool viaT, const std::string& place) {
    if (!where.empty()) return;
    ForVariableNodes(tree, viaT, [&](CXuNode& n) {
      if (n.m_nIndex == variable) where = place;
    });
  });
  return where;
}

void VarRenumberInTrees(CAtnDoc& grammar, int32_t phrase, const std::vector<int32_t>& map) {
  if (phrase < 0 || phrase >= grammar.GetProcCount()) return;
  ForTreesOf(grammar, phrase, [&](CXuNode& tree, bool viaT, const std::string&) {
    ForVariableNodes(tree, viaT, [&](CXuNode& n) {
      // Indices outside the map, -1 among them, stay as they are.
      if (n.m_nIndex >= 0 && n.m_nIndex < static_cast<int32_t>(map.size())) n.m_nIndex = map[static_cast<size_t>(n.m_nIndex)];
    });
  });
}
