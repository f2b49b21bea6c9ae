/*
 * Produces the text of one lexicon view cell from an entry and a column. GetCellText chooses by
 * the column's type and leaves the longer cases to TaskCell, ValueCell and
 * GetAlternativeClassName. The numbers in the column's path select the item: first the class
 * possibility or task position, then the feature, then the value or coword. The text is cleared at
 * the start, so a helper that returns without writing leaves the cell empty.
 */
#include "lexviews/LexCells.h"

#include <cstdio>
#include <ctime>

#include "lexicon/LexiconDoc.h"
#include "lexviews/LexColumns.h"
#include "lexviews/QuickFeatureValues.h"

namespace {

// A step missing from the path counts as 0: path {2} gives 2 for step 0 and 0 for step 1.
int32_t PathAt(const CLexColumn& col, size_t i) { return i < col.m_path.size() ? col.m_path[i] : 0; }

// Null when the entry has no possibility i, so callers must test the result.
const CLexAlternative* Possibility(const CLexEntry& entry, int32_t i) {
  return i >= 0 && i < entry.GetAlternativeCount() ? &entry.GetAlternative(i) : nullptr;
}

// Index among all features of the p-th feature relevant to the class, -1.
int32_t RelevantFeature(const CQuickFeatureSet& set, int32_t cls, int32_t p) {
  // p counts the features in the class mask, not all features: with 0, 2 and 5 in the mask, p = 1
  // gives 2 and p = 3 gives -1.
  const uint32_t mask = set.GetClassMask(cls);
  int32_t seen = 0;
  for (int32_t f = 0; f < set.GetFeatureCount(); ++f) {
    if ((mask & QuickFeatureBit(f)) == 0) continue;
    if (seen++ == p) return f;
  }
  return -1;
}

// Expects a value already in percent; 5 becomes " 5.000%", padded to six characters before the
// sign.
void AppendPercent(std::string& out, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%6.3f%%", v);
  out += buf;
}

void TaskCell(const CLexiconDoc& doc, const CLexEntry& entry, const CLexColumn& col, std::string& out) {
  const int32_t p0 = PathAt(col, 0);
  const EntryTaskStates& states = entry.m_taskStates;
  // The order of the tests matters: p0 is a position in the entry's own states and must be in
  // range before GetTaskId is asked, and the id it gives must exist in the document's list before
  // GetAt.
  if (doc.m_tasks.GetCount() == 0 || states.GetCount() == 0 || p0 < 0 || p0 >= states.GetCount() ||
      !doc.m_tasks.IsIndex(states.GetTaskId(p0))) {
    out = "-";
    return;
  }
  const TaskReadiness& r = states.GetReadiness(p0);
  if (col.m_nType == kColTask) {
    out = doc.m_tasks.GetAt(states.GetTaskId(p0)).m_strName;
  } else if (col.m_nType == kColReadiness) {
    // Same order as CLexiconTask::m_readinessCounts.
    static const char* const kNames[] = {"Not done", "Partial", "Unchecked", "Ready"};
    out = r.m_nReadiness >= 0 && r.m_nReadiness <= 3 ? kNames[r.m_nReadiness] : "??? (Illegal)";
  } else {
    out = r.m_tLastReadinessChangeTime == 0 ? std::string("Never") : FormatLastChangeTime(r.m_tLastReadinessChangeTime);
  }
}

void ValueCell(const CLexiconDoc& doc, const CLexEntry& entry, const CLexColumn& col, std::string& out) {
  const CLexAlternative* alt = Possibility(entry, PathAt(col, 0));
  const CQuickFeatureSet* set = doc.GetQuickFeatureSet();
  if (!alt || !set) return;
  const int32_t f = RelevantFeature(*set, alt->m_nClass, PathAt(col, 1));
  if (f < 0) return;
  const CQuickFeature& feature = set->GetFeature(f);
  if (col.m_nType == kColQuickFeature) {
    out = feature.m_strName;
    return;
  }
  const uint32_t bits = static_cast<uint32_t>(alt->m_nQFeatBits);
  // Tested before the values are searched, as this pattern stands for no choice made. The text
  // appears in the first value column alone; the repeated ones stay empty.
  if (bits == kUnsetQuickFeatureBits) {
    if (PathAt(col, 2) == 0) out = kUnsetQuickFeatureText;
    return;
  }
  int32_t seen = 0;
  for (int v = 0; v < feature.GetValueCount(); ++v) {
    // The counter moves only for values that are held: if values 1 and 4 are held, path step 1
    // selects value 4.
    if (HoldsQuickFeatureValue(feature, v, bits) && seen++ == PathAt(col, 2)) {
      out = feature.GetValue(v).m_strName;
      return;
    }
  }
}

// A null possibility counts as having no cowords, so after a false result the caller may use alt.
bool NoCowords(const CLexiconDoc& doc, const CLexAlternative* alt) {
  return !alt || alt->GetCowordCount() == 0 || doc.GetClassCount() <= 0;
}

}  // namespace

std::string FormatLastChangeTime(int64_t t) {
  static const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  static const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};
  const std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  // localtime_r returns null for a time it cannot convert; the range tests guard the two name
  // tables.
  if (!localtime_r(&tt, &tm) || tm.tm_wday < 0 || tm.tm_wday > 6 || tm.tm_mon < 0 || tm.tm_mon > 11) return "Never";
  char buf[96];
  // tm_year counts from 1900 and the day has two digits, as in "Friday, March 05, 2021".
  std::snprintf(buf, sizeof buf, "%s, %s %02d, %d", kDays[tm.tm_wday], kMonths[tm.tm_mon], tm.tm_mday,
                tm.tm_year + 1900);
  return buf;
}

std::string GetAlternativeClassName(const CLexiconDoc& doc, const CLexEntry& entry, int32_t i) {
  const CLexAlternative* alt = Possibility(entry, i);
  if (!alt) return {};
  const CClassNameList* classes = doc.GetClassList();
  if (!classes) return "???";
  const int32_t x = alt->m_nClass;
  if (x < 0) return "No Entry";
  if (x >= classes->GetCount()) return std::to_string(x);
  return classes->NameAt(x);
}

void GetCellText(const CLexiconDoc& doc, const CLexColumn& col, int32_t e, std::string& out) {
  out.clear();
  if (!doc.IsEntryIndex(e)) return;
  const CLexEntry& entry = doc.GetEntry(e);
  switch (col.m_nType) {
    case kColEntry:
      out = entry.m_strText;
      return;
    case kColIndex:
      out = std::to_string(e);
      return;
    case kColAbsFreq:
      // A frequency not counted yet (-1) shows empty.
      if (entry.m_nAbsFreq >= 0) out = std::to_string(entry.m_nAbsFreq);
      return;
    case kColRelFreq:
      // The relative frequency is printed as it stands, while the class probability below is a
      // fraction and is multiplied by 100.
      if (entry.m_fRelFreq >= 0) AppendPercent(out, entry.m_fRelFreq);
      return;
    case kColOrigin:
      out = doc.m_origins.IsIndex(entry.m_origin.m_nIndex) ? doc.m_origins.GetAt(entry.m_origin.m_nIndex).m_strText
                                                           : std::string("Unknown Origin");
      return;
    case kColTask:
    case kColReadiness:
    case kColLastChange:
      TaskCell(doc, entry, col, out);
      return;
    case kColClass:
      out = GetAlternativeClassName(doc, entry, PathAt(col, 0));
      return;
    case kColClassProb:
      if (const CLexAlternative* alt = Possibility(entry, PathAt(col, 0)))
        AppendPercent(out, static_cast<double>(alt->m_fProbability) * 100.0);
      return;
    case kColQuickFeature:
    case kColValue:
      ValueCell(doc, entry, col, out);
      return;
    case kColCowordclass:
      // When there are cowords the cell stays empty; their text is in the kColCoword columns.
      if (NoCowords(doc, Possibility(entry, PathAt(col, 0)))) out = "-";
      return;
    case kColCoword: {
      const CLexAlternative* alt = Possibility(entry, PathAt(col, 0));
      // The cowords form one list per possibility, shown under the first coword class; repetitions
      // of that group get a dash.
      if (PathAt(col, 1) != 0 || NoCowords(doc, alt)) {
        out = "-";
        return;
      }
      const int32_t p2 = PathAt(col, 2);
      // A column past the last coword stays empty, unlike the dash for no cowords at all.
      if (p2 < 0 || p2 >= alt->GetCowordCount()) return;
      const Coword& w = alt->Cowords()[static_cast<size_t>(p2)];
      const CClassNameList* classes = doc.GetClassList();
      // A class outside the list shows as its number, giving for example "house (12)".
      std::string cls = w.m_nClass >= 0 && w.m_nClass < classes->GetCount() ? classes->NameAt(w.m_nClass)
                                                                              : std::to_string(w.m_nClass);
      out = w.m_strText + " (" + cls + ")";
      return;
    }
    case kColRoot:
    case kColTasks:
    case kColClasses:
    case kColQuickFeatures:
    case kColValues:
    case kColInterpretations:
    case kColSemContexts:
    case kColTranslations:
    case kColCowordclasses:
    case kColMembers:
      out = "*";
      return;
    default:
      return;
  }
}
