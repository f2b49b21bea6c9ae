// Scripted import dialogs and small helpers for the lexicon import tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "lexicon/LexImportDialogs.h"
#include "lexicon/LexiconDoc.h"
#include "platform/docview/FileDialog.h"
#include "shell/app/WorkbenchApp.h"

namespace sxtest {

// The import dialogs with scripted answers; installed for their life.
class ScriptedImportDialogs : public LexImportDialogs {
 public:
  // The previous dialogs are kept and put back by the destructor, so nested instances must end in
  // reverse order. Copying is deleted because the installed pointer is the address of this one
  // object.
  ScriptedImportDialogs() : m_previous(SetLexImportDialogs(this)) {}
  ~ScriptedImportDialogs() override { SetLexImportDialogs(m_previous); }
  ScriptedImportDialogs(const ScriptedImportDialogs&) = delete;
  ScriptedImportDialogs& operator=(const ScriptedImportDialogs&) = delete;

  bool RunMergeDialog(LexImportMergeDialogData& data) override {
    // The enabled formulas are recorded before the answers go in. The answers are written even
    // when mergeOk is false, so a test can check that a cancelled dialog has no effect.
    mergeEnabled = data.m_abFormulaEnabled;
    data.m_nSourceKind = sourceKind;
    data.m_nMergeFormula = formula;
    return mergeOk;
  }
  bool RunFormatDialog(LexImportFormatDialogData& data) override {
    ++formatRuns;
    // The document pointer is tested first, so a missing document reads as false. Each run
    // overwrites the flag, which therefore tells of the last run only.
    importingSeen = theApp.m_bImporting && data.m_pLexDoc && data.m_pLexDoc->m_bImporting;
    firstLine = data.m_strFirstLine;
    // The offered table has to be saved before the scripted one replaces it.
    tableGiven = data.m_fieldTable;
    data.m_fieldTable = table;
    data.m_bChanged = formatChanged;
    return formatOk;
  }
  bool RunNamingConversionsDialog(LexNamingConversionsDialogData& data) override {
    data.m_bChanged = namingChanged;
    return namingOk;
  }
  bool RunUnknownFeatureValueDialog(UnknownFeatureValueDialogData& data) override {
    ++unknownRuns;
    // Recorded before the answer, since the default answer below clears the string.
    foundValues.push_back(data.m_strFoundValue);
    if (!unknown) {
      // Ignores this one occurrence: nothing goes into the ignored list, unlike IgnoreAlways, so
      // the same value can be asked about again.
      data.m_bIgnore = true;
      data.m_strFoundValue.clear();
      return true;
    }
    return unknown(data);
  }

  int sourceKind = kImportAsciiWordList;
  int formula = kMergeClearAndAdd;
  bool mergeOk = true;
  std::array<bool, 8> mergeEnabled{};
  CLexImportFieldTable table;
  CLexImportFieldTable tableGiven;
  bool formatOk = true;
  bool formatChanged = false;
  bool namingOk = true;
  bool namingChanged = false;
  int formatRuns = 0;
  bool importingSeen = false;  // both import flags were up in the format dialog
  std::string firstLine;
  std::function<bool(UnknownFeatureValueDialogData&)> unknown;  // null: ignore once
  int unknownRuns = 0;
  std::vector<std::string> foundValues;

 private:
  LexImportDialogs* m_previous;
};

// The answers of the unknown-value dialog, as the dialog applies them.
inline void IgnoreAlways(UnknownFeatureValueDialogData& d) {
  d.m_bIgnore = true;
  d.m_pIgnoredValues->push_back(d.m_strFoundValue);
}
// Makes the unknown value a feature of its own with the values False (0) and True (1), then
// answers with value 1, so the reading being imported gets True.
inline void LearnBinary(UnknownFeatureValueDialogData& d) {
  CQuickFeatureSet& set = d.m_quickFeatures;
  set.AddFeature(d.m_strFoundValue);
  CQuickFeature& f = set.GetFeature(set.GetFeatureCount() - 1);
  f.AddValue("False");
  f.AddValue("True");
  d.m_bFeatureAdded = true;
  d.m_nFeature = set.GetFeatureCount() - 1;
  d.m_nValue = 1;
}
// Appends the unknown value to an existing feature and answers with its index: a feature with two
// values gets the new one as value 2. The feature index must be valid, and m_bFeatureAdded is left
// alone.
inline void LearnSister(UnknownFeatureValueDialogData& d, int feature, bool combinable) {
  CQuickFeature& f = d.m_quickFeatures.GetFeature(feature);
  f.AddValue(d.m_strFoundValue);
  f.m_bCombinable = combinable;
  d.m_nFeature = feature;
  d.m_nValue = f.GetValueCount() - 1;
}

// The file dialog answers with the queued paths ("" cancels), in order.
class ScriptedFileDialog {
 public:
  // m_previous is declared after both vectors, so they already exist when the hook that uses them
  // is installed.
  ScriptedFileDialog()
      : m_previous(SetFileDialogHook([this](const FileDialogRequest& r, std::string& path) {
          requests.push_back(r);
          // A dialog that no answer was queued for fails the test and acts as cancelled, so the
          // code under test can still return.
          if (answers.empty()) {
            ADD_FAILURE() << "unexpected file dialog " << r.title;
            return false;
          }
          path = answers.front();
          answers.erase(answers.begin());
          return !path.empty();
        })) {}
  ~ScriptedFileDialog() { SetFileDialogHook(std::move(m_previous)); }

  std::vector<std::string> answers;
  std::vector<FileDialogRequest> requests;

 private:
  FileDialogHook m_previous;
};

// Binary mode keeps line ends exactly as given. The temporary stream closes at the end of the
// statement, so the file is complete on return.
inline void WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A field table: separators, and slots placed by column (fixed) or order.
inline CLexImportFieldTable FixedColumns(const std::string& separators, std::initializer_list<int> slotsByColumn) {
  CLexImportFieldTable t;
  t.m_strSeparators = separators;
  // Columns count from 1: {0, 2, 1} gives slot 0 order 1, slot 2 order 2 and slot 1 order 3. Slots
  // not listed keep their defaults.
  int column = 1;
  for (int s : slotsByColumn) {
    t.m_fields[static_cast<size_t>(s)].m_bFixedColumn = 1;
    t.m_fields[static_cast<size_t>(s)].m_nOrder = column++;
  }
  return t;
}

// The class embeds feature values between "(" and ")", separated by ",".
inline void EmbedFeatures(CLexImportFieldTable& t) {
  t.m_fields[1].m_strLeftDelimiters = "(";
  t.m_fields[1].m_strRightDelimiters = ")";
  t.m_fields[1].m_strSubSeparator = ",";
  t.m_fields[3].m_bEmbedded = 1;
  t.m_fields[3].m_nHostField = 1;
}

// The lexicon's texts, class names and weights, for comparisons.
inline std::string Describe(const CLexiconDat& lex, const CLexEntry& e) {
  // An entry "cat" with frequency 2 and one reading of class Noun gives "cat/2 Noun". Readings
  // follow in stored order, duplicates included.
  std::string out = e.m_strText + "/" + std::to_string(e.m_nAbsFreq);
  for (const CLexAlternative& a : e.m_alternatives) {
    out += " ";
    // The index is checked before the name lookup. A class outside the list shows as its number,
    // so a reading of class -1 gives "cat/2 -1".
    out += a.m_nClass >= 0 && a.m_nClass < lex.GetClassCount() ? lex.GetClassList()->NameAt(a.m_nClass)
                                                                : std::to_string(a.m_nClass);
  }
  return out;
}

}  // namespace sxtest
