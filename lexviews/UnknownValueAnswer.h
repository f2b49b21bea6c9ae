// What the unknown feature value dialog decides for a quick-feature value
// that the import's feature set does not know: ignore it once or from now
// on, learn it as a binary feature, or learn it as one of several sister
// values of a feature (an existing one or one added in this run).
#pragma once

#include <cstdint>
#include <string>

#include "lexicon/LexImportDialogs.h"

// The four answers, in dialog order.
enum UnknownValueAnswerKind : int32_t {
  kAnswerNone = -1,
  kAnswerIgnoreOnce = 0,    // "Ignore just this occurrence."
  kAnswerIgnoreAlways = 1,  // "Ignore this Value now and further on while importing."
  kAnswerBinary = 2,        // "Learn this as a BINARY Feature/Value ..."
  kAnswerSisterValue = 3,   // "Learn this as one of several (at least 2) sister Values ..."
};

class CUnknownValueAnswer {
 public:
  // Works on the import's record (not owned; outlives this object).
  explicit CUnknownValueAnswer(UnknownFeatureValueDialogData& data) : m_data(data) {}

  // Loading: the first run of a record answers "Ignore just this
  // occurrence." and marks the record initialised; later runs start with
  // no answer.
  void Load();
  // An answer chosen: the ignore answers set the ignore flag, the sister
  // answer its own flag (which enables the feature controls).
  void ChooseAnswer(int32_t answer);
  // A feature chosen in the list; once a feature was added in this run no
  // other can be chosen ("You can't select another Feature than the one you
  // added. If this is a problem, click Retry.").  Returns the feature now
  // chosen.
  int32_t ChooseFeature(int32_t feature);
  // "Combinable" for a feature: its flag; fixed for a combinable feature
  // that was not added in this run.
  bool IsCombinable(int32_t feature) const;
  bool CanChangeCombinable(int32_t feature) const;
  // "Add a Feature" with the typed name: one per run ("Only one Feature can
  // be added. Click Retry if you mistyped!"), not empty ("No Feature chosen
  // or filled out!"), not an existing name ("Feature %s exists already").
  // The new feature is not combinable.  Its index, -1 when refused.
  int32_t AddFeature(const std::string& name);
  // OK: `chosenFeature` is the list's chosen feature (-1 when a name was
  // typed instead), `typedName` the typed text, `combinable` the box.
  // Applies the answer to the record; false keeps the dialog open ("Make a
  // choice!" without an answer).
  bool Accept(int32_t chosenFeature, const std::string& typedName, bool combinable);

  int32_t m_nAnswer = kAnswerNone;
  bool m_bSisterValue = false;

 private:
  bool AcceptSisterValue(int32_t chosenFeature, const std::string& typedName, bool combinable);
  bool AcceptBinary();
  // Appends a feature to the record's set; -1 when the set refuses it.
  int32_t AppendFeature(const std::string& name);

  UnknownFeatureValueDialogData& m_data;
};
