// Editing a lexicon from its views, without Qt: where an inserted entry
// goes, which entry a new text duplicates, deleting entries, taking an
// edited entry back, searching the shown rows and the task filter text that
// stores a view's filters and task column.
//
// Every change that moves entries returns the old-to-new map of entry
// indexes; each view of the document hands it to CLexRowMap::RemapEntries
// so that its rows and rejection sets keep showing the same entries.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lexviews/LexColumns.h"

class CLexEntry;
class CLexiconDat;
class CLexiconDoc;

// An entry whose text equals `text` without regard to ASCII case, -1 when
// none (an exact match is preferred).
int32_t FindEntryNoCase(const CLexiconDat& lex, std::string_view text);

// The outcome of inserting one entry.
struct LexInsertResult {
  enum Kind { kInserted, kExists, kFull, kEmptyText };
  Kind m_kind = kInserted;
  int32_t m_nEntry = -1;               // the new entry, or the existing one
  std::vector<int32_t> m_oldToNew;     // for kInserted
};

// Inserts a copy of the entry at its place in the lexicon's order
// (CompareLexEntries; a lexicon that is not sorted is sorted first, which
// the map includes).  Refused when an entry differing at most in case
// exists, when the text is empty or the lexicon holds kMaxLexiconEntries.
// Marks the document modified when inserted.
LexInsertResult InsertLexEntry(CLexiconDoc& doc, const CLexEntry& entry);

// Removes the entries (any order, duplicates ignored, bad indexes skipped);
// the rest keep their order.  Returns the old-to-new map; the document is
// marked modified when something went.
std::vector<int32_t> DeleteLexEntries(CLexiconDoc& doc, const std::vector<int32_t>& entries);

// The entry the edited text would unite with: another entry with exactly
// that text, -1 when none.
int32_t FindEditDuplicate(const CLexiconDat& lex, int32_t entry, std::string_view text);

// The outcome of taking an edited entry back.
struct LexEditResult {
  bool m_bResorted = false;     // the text changed: sorted and unified, views rebuild
  bool m_bUnified = false;      // duplicates were found and merged
  int32_t m_nEntry = -1;        // where the edited entry is now (-1 unknown)
};

// The entry at `entry` takes the edited copy; with `textChanged` the
// lexicon is sorted and its duplicates unified.  Marks the document
// modified.
LexEditResult ApplyEntryEdit(CLexiconDoc& doc, int32_t entry, const CLexEntry& edited, bool textChanged);

// The search of the view's rows: the row nearest to the end whose entry
// text starts with `text` (with `wholeWord` is exactly as long), compared
// with or without ASCII case; -1 when none or the text is empty.
int32_t SearchEntryRows(const CLexiconDat& lex, const std::vector<int32_t>& rows, std::string_view text,
                        bool wholeWord, bool caseSensitive);

// A task filter text: items "<column from 1>:<filter>" separated by one
// blank, then " ><task column from 1> ".
struct TaskFilterItem {
  int32_t m_nColumn = -1;  // 0-based
  std::string m_strFilter;
  bool operator==(const TaskFilterItem&) const = default;
};
struct TaskFilterSpec {
  std::vector<TaskFilterItem> m_items;
  int32_t m_nTaskColumn = -1;  // 0-based, -1 when the text names none
};

// Reads a task filter text as the view restores it: an item ends at the
// first blank or '>'; a filter is cut to 127 bytes.
TaskFilterSpec ParseTaskFilterText(std::string_view text);
// Writes the model's non-empty column filters and the task column.
// `lossy` is set when a filter holds a blank or '>' (it cannot be read
// back as it is).
std::string ComposeTaskFilterText(const CLexColumnModel& columns, int32_t taskColumn, bool* lossy = nullptr);

// Deleting task `task` from a task list: every entry drops its state for
// that task and later tasks' states move down one position.
void RemoveTaskStates(CLexiconDoc& doc, int32_t task, int32_t taskCount);
