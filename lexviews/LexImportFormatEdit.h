// What the import format dialog does to its copy of a recipe's field
// table: the escaped forms of separators and prefixes, the display form of
// the example line, the guessed sub-delimiters of host fields and the
// example line itself.
#pragma once

#include <cstdint>
#include <string>

#include "lexicon/LexImportRecipe.h"

// Reads an edited text: "\\" a backslash, "\t" a TAB, "\s" a space; a
// backslash at the very end is dropped.  Another escape flashes "Illegal
// escape sequence" and ends the text there (false).
bool ReadEscapedText(const std::string& escaped, std::string& text);
// The edited form: TAB "\t", space "\s", backslash "\\".
std::string EscapedText(const std::string& text);
// The example line's form: TAB "<TAB>", space "<SPACE>", the rest as it is.
std::string DisplayText(const std::string& text);

// The controls of the slots that have them (0 to 24): edits for the
// prefix, the quote characters (slots 0 to 5) and the order or column, the
// "Fixed Column" box and the "Class embedded" box (slots 3 to 5); 0 where
// a slot has none.
struct LexImportSlotControls {
  int prefix;
  int quote;
  int order;
  int fixed;
  int embedded;
};
constexpr int kImportSlotsWithControls = 25;
constexpr int kImportQuotedSlots = 6;
const LexImportSlotControls& ImportSlotControls(int slot);
// The slot's samples in the example line ("flower", ...; "blabla..." for
// the fields to ignore); the second one for the embeddable slots 3 to 5.
const char* ImportSlotSample(int slot, int which = 0);

// The Class slot, whose delimiters and sub-separator the dialog shows.
constexpr int kImportClassSlot = 1;

class CLexImportFormatEdit {
 public:
  // Opening: an empty separator set becomes one TAB and 6 fields are
  // importable.
  void PrepareTable();
  // Whether another of the slots 0 to 5 is embedded in `slot`.
  bool HostsEmbedded(int slot) const;
  // Every slot 0 to 24 that hosts an embedded field and lacks a left or
  // right delimiter or a sub-separator gets "(", ")" or "," with the
  // flashes "Left SubDelimiter lacking: Corrected by guess.", "Right ..."
  // and "Sub Separator ...".  True when anything was guessed.
  bool GuessSubDelimiters();
  // The example line of the table (flower<TAB>NOUN(NEUTER,PAST) ...).
  std::string ExampleLine() const;

  CLexImportFieldTable m_fieldTable;
  std::string m_strFirstLine;
  bool m_bChanged = false;
};
