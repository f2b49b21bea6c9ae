// What the origins dialog does to its copy of a lexicon's origin list: the
// row texts, choosing, adding, renaming, deleting and recounting.  Origins
// are referred to by position, so deletions are kept as an old-to-new map
// that the lexicon applies to its entries when it takes the copy back.
#pragma once

#include <cstdint>
#include <string>

#include "engine/IntList.h"
#include "lexicon/EntryOrigin.h"

class CLexiconDoc;
struct EntryOriginsDialogData;

class COriginListEdit {
 public:
  // Takes the copy, the flags, the proposal and the document; nothing
  // changed, nothing chosen.
  void Load(const EntryOriginsDialogData& data);
  // Gives back the copy, the changed flag, the chosen index and the map.
  void Store(EntryOriginsDialogData& data) const;

  // "% 5d" (or "     -     " while not counted), the first and last taps as
  // "<%d %b %Y>" and the text.
  static std::string RowText(const CEntryOrigin& origin);
  // "<%d %b %Y>" in local time with the C locale's month names.
  static std::string TapText(int64_t time);
  int32_t GetCount() const { return m_origins.GetCount(); }
  std::string RowText(int32_t i) const { return RowText(m_origins.GetAt(i)); }

  // A row chosen: it becomes m_nChosen and its text the edit text.
  void Choose(int32_t row);
  // Appends an origin of that text; -1 (nothing) for an empty text or one
  // equal to an existing origin's.  Returns the new row.
  int32_t Add(const std::string& text);
  // Renames the chosen origin; false when nothing is chosen, the text is
  // empty or the same.
  bool Modify(const std::string& text);
  // Removes the origin at `row`; the later ones move up.  Nothing is
  // chosen afterwards.  False without a valid row.
  bool Delete(int32_t row);
  // Counts the entries of every origin of the copy, following the
  // deletions so far; the lexicon's own counts are refreshed too.  Not a
  // change of the copy.
  void Recount();
  // OK: in choose mode the selected row (-1 none) becomes the choice; none
  // flashes "Choose an origin!" and refuses.
  bool Accept(int32_t selectedRow);

  CEntryOriginList m_origins;
  bool m_bChooseMode = false;  // OK needs a choice; the caption says so
  bool m_bNoEditing = false;   // "Add ", "Modify" and "Delete" disabled
  bool m_bChanged = false;
  int32_t m_nChosen = -1;
  std::string m_strProposed;
  std::string m_strOrigin;  // the edit field
  CLexiconDoc* m_pLexDoc = nullptr;
  // Old position to position in the copy (-1 deleted); empty while nothing
  // was deleted.
  CIntList m_oldToNew;

 private:
  int32_t m_nOriginalCount = 0;
};

// The lexicon view's "View Origin": recounts, runs the installed origins
// dialog (choosing off, editing on) on a copy; on OK a changed copy
// replaces the list, entries following moved and deleted origins, and the
// document is marked modified.  True when the list changed.
bool ViewLexiconOrigins(CLexiconDoc& doc);
