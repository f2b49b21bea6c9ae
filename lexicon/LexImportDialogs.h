// What the lexicon import exchanges with its four dialogs: the merge
// dialog (source kind and merging formula), the import format dialog (the
// recipe's field table), the naming conversions dialog and the unknown
// feature value dialog.  The lexicon views install the Qt dialogs; tests
// install scripted ones.  Each dialog edits the data it is given and the
// import takes the result only after OK.
//
// Ownership: the data records own their copies; the pointers in them
// (lexicon document, ignore list) belong to the import, which outlives the
// dialog run.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/QuickFeature.h"
#include "lexicon/LexImportRecipe.h"

class CLexiconDoc;

// Source kinds of the merge dialog ("Import From:").
enum LexImportSourceKind : int32_t {
  kImportSlxFile = 1,        // "SLX File (Syntactic Lexicon)"
  kImportMlxFile = 2,        // "MLX File (Morphologic Lexicon)"
  kImportLexFile = 3,        // "LEX File (General Lexicon)"
  kImportMwlFile = 4,        // "MWL File (MultiWord Lexicon)" (disabled)
  kImportAsciiWordList = 5,  // "ASCII WORD LIST (1 entry per line) with ..."
  kImportDeriveMorph = 6,    // "Deriving a Morphological Lexicon ..." (disabled)
  kImportAsciiText = 7,      // "ASCII TEXT EXTRACTION (just unformatted sentences)"
};

// Merging formulas ("Merging Formula"), 1 to 8 in dialog order.
enum LexMergeFormula : int32_t {
  kMergeClearAndAdd = 1,         // "Clear Original Entries and Add New."
  kMergeAddImportFirst = 2,      // "Add New Entries ... priority for Import ..."
  kMergeAddOriginalFirst = 3,    // "Add New Entries ... priority for Original ..."
  kMergePropsImportFirst = 4,    // "Add Properties ... priority for Import ..."
  kMergePropsBoth = 5,           // "Add Properties ..., but merge both properties."
  kMergeSubtract = 6,            // "Subtract imported entries from original ..."
  kMergeTakeFrequencies = 7,     // "Take Corpus Frequencies From Import."
  kMergeAddFrequencies = 8,      // "Merge Corpus Frequencies With Import."
};

// CLexImportMergeDlg (dialog 164 "Lexicon Importing/Merging").
struct LexImportMergeDialogData {
  int32_t m_nSourceKind = -1;    // out: 1 to 7; -1 while none is checked
  int32_t m_nMergeFormula = -1;  // out: 1 to 8; -1 while none is checked
  // In: formula k+1 may be chosen when m_abFormulaEnabled[k] is set.
  std::array<bool, 8> m_abFormulaEnabled{};
};

// CLexImportFormatDlg (dialog 179 "Lexicon Import Format (ASCII/txt)").
struct LexImportFormatDialogData {
  CLexImportFieldTable m_fieldTable;  // in and out: a copy of the recipe's table
  CLexiconDoc* m_pLexDoc = nullptr;   // in
  std::string m_strPath;              // in: the entry list
  std::string m_strFirstLine;         // in: its first non-empty line ("" for none)
  bool m_bChanged = false;            // out: the user edited the table
};

// CLexNamingConversionsDlg (dialog 180 "Lexicon Import Naming Conversions").
struct LexNamingConversionsDialogData {
  CNamingConversionList m_conversions;  // in and out: a copy of the recipe's list
  bool m_bChanged = false;              // out: the list was edited
};

// CUnknownFeatureValueDlg (dialog 182 "As yet Unknown Feature Value
// found").  One record serves every run of one import: before each run the
// import sets the inputs and clears the results; m_bInitialised stays, so
// the default answer is chosen on the first run only.
struct UnknownFeatureValueDialogData {
  // In (and out): a copy of the import's working set; a feature the dialog
  // adds and a value it learns go into it, with the feature's combinable
  // flag as the user left it.
  CQuickFeatureSet m_quickFeatures;
  std::string m_strFoundValue;  // in: the value; emptied by "Ignore just this occurrence."
  std::string m_strImportLine;  // in: the line it stands in
  // In: the import's ignore list; "Ignore this Value now and further on
  // while importing." appends the value to it.
  std::vector<std::string>* m_pIgnoredValues = nullptr;
  bool m_bIgnore = false;        // out: an ignore answer
  bool m_bFeatureAdded = false;  // out: a feature was added (at most one per run)
  int32_t m_nFeature = -1;       // out: the feature that takes the value, -1 none
  int32_t m_nValue = -1;         // out: the value's index in it
  bool m_bInitialised = false;   // the dialog's own: the first run has happened
};

// The dialogs.  Each Run returns true for OK; the defaults cancel.  The
// import runs the unknown-value dialog again until it ends with OK
// ("Retry" cancels a run).
class LexImportDialogs {
 public:
  virtual ~LexImportDialogs() = default;
  virtual bool RunMergeDialog(LexImportMergeDialogData& data) {
    (void)data;
    return false;
  }
  virtual bool RunFormatDialog(LexImportFormatDialogData& data) {
    (void)data;
    return false;
  }
  virtual bool RunNamingConversionsDialog(LexNamingConversionsDialogData& data) {
    (void)data;
    return false;
  }
  virtual bool RunUnknownFeatureValueDialog(UnknownFeatureValueDialogData& data) {
    (void)data;
    return false;
  }
};

// Installs the dialogs (null for none); returns the previous ones.
// Without dialogs every command that needs one is cancelled, and an
// unknown feature value is ignored where it stands.
LexImportDialogs* SetLexImportDialogs(LexImportDialogs* dialogs);
LexImportDialogs* InstalledLexImportDialogs();
