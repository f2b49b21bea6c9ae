// The models behind the entry and selection dialogs, without Qt: gliding a
// class probability, adding and removing classes, quick-feature values per
// class possibility, summary rows, the readiness cycle, cowords, the checks
// of OK (CLexEntryEditModel); the short form for unknown words
// (AddEntryClasses); the collective actions on a selection
// (CEditSelectionModel).
//
// Every function that refuses returns the text to flash and its duration;
// a null text means it was done.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/LexiconDat.h"

class CLexiconDoc;
class CQuickFeature;
class CQuickFeatureSet;

// A refusal: the text to flash (null when none) and how long.
struct LexEditMessage {
  const char* m_pText = nullptr;
  int m_nMs = 0;
  explicit operator bool() const { return m_pText != nullptr; }
};

// Does nothing: the target of controls and commands accepted without effect.
inline void EmptyHandler() {}

// The probability scroll bar's actions.
enum class GlideAction { kLineLeft, kLineRight, kPageLeft, kPageRight, kThumb, kLeft, kRight, kEnd };

class CLexEntryEditModel {
 public:
  static constexpr int32_t kGlideRange = 1000;

  CLexEntryEditModel(CLexiconDoc& doc, const CLexEntry& entry);

  CLexEntry m_entry;

  // The new scroll position for gliding class possibility `alt` from
  // `position` (`thumb` for kThumb), and the probabilities shared out:
  // the rest goes to the others in proportion (not-a-number counts as 0;
  // evenly when they sum to nothing).  -1 when nothing happens (no valid
  // row, fewer than two classes, end of scrolling).
  int32_t Glide(int32_t alt, GlideAction action, int32_t position, int32_t thumb = 0);

  // Adds the class at probability 0.5, the others scaled to share 0.5
  // (unset ones counting as equal shares).  `added` gets its position.
  LexEditMessage AddClass(int32_t cls, int32_t* added = nullptr);
  // Removes a class possibility; the button and the Delete key both keep
  // the reserved classes and the last class.
  LexEditMessage RemoveClass(int32_t alt);

  // The features relevant to the class (set order), none without a set.
  std::vector<int32_t> RelevantFeatures(int32_t cls) const;
  // Which values of the feature show selected for class possibility `alt`.
  std::vector<bool> SelectedValues(int32_t alt, int32_t feature) const;
  // A click on value `value` of the feature, `selection` the list's
  // selection after the click: combinable values set or clear their
  // patterns; otherwise only the clicked value stays selected and becomes
  // the field (cleared when it was deselected).
  LexEditMessage ClickValue(int32_t alt, int32_t feature, int32_t value, std::vector<bool>& selection);

  // "% 5.2f%% %s    % 8X %s": probability, class name, bits, features.
  std::string SummaryRow(int32_t alt) const;
  std::string FeaturesText(const CLexAlternative& alt) const;

  // The readiness lines and the double-click cycle 0 -> 2 -> 1 -> 3 -> 0.
  static int32_t NextReadiness(int32_t readiness);
  std::vector<std::string> ReadinessLines() const;
  void CycleReadiness(int32_t line);

  // Appends a coword; the word must be an entry (looked up without sorting).
  LexEditMessage AddCoword(int32_t alt, const std::string& text, int32_t cls);
  // The associated number of a class possibility (its stored check value).
  void SetAssociatedNumber(int32_t alt, int32_t value);

  // "Syntactic" or "Morphologic".
  std::string LexiconTypeText() const;
  // The origin's text, "Unknown" when none.
  std::string OriginText() const;

  // OK's checks on the text typed (cut to 1024 bytes into the entry).
  LexEditMessage Validate(const std::string& text);

  const CQuickFeatureSet* FeatureSet() const;
  std::string ClassName(int32_t cls) const;

 private:
  CLexiconDoc& m_doc;
};

// The Add Entry dialog's OK: the text and the chosen classes into the entry.
LexEditMessage AddEntryClasses(CLexEntry& entry, const std::string& text, const std::vector<int32_t>& classes);

// The collective actions on working copies of selected entries.
class CEditSelectionModel {
 public:
  enum Action { kChange, kDelete, kAdd, kSetFeature };

  CEditSelectionModel(CLexiconDoc& doc, const std::vector<int32_t>& entries);

  std::vector<int32_t> m_entryIndexes;
  std::vector<CLexEntry> m_entries;       // working copies, same order
  std::vector<int32_t> m_occurringClasses;  // first occurrence order

  // The features listed for a chosen occurring class (all without one).
  std::vector<int32_t> ListedFeatures(int32_t cls) const;
  // Value names, "DEFAULT", then the combinations of a combinable feature.
  std::vector<std::string> ValueRows(int32_t feature) const;

  // class1: an occurring class (-1 none); class2: a class index (-1 none);
  // feature by name ("" none); valueRow a row of ValueRows (-1 none).
  LexEditMessage DoAction(Action action, int32_t class1, int32_t class2, const std::string& feature = {},
                          int32_t valueRow = -1);
  // The copies over their entries (OK).
  void WriteBack();

 private:
  CLexiconDoc& m_doc;
};
