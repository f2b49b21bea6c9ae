// What the naming conversions dialog does to its copy of a recipe's
// conversion list: From -> To rules, added and deleted.
#pragma once

#include <cstdint>
#include <string>

#include "lexicon/LexImportRecipe.h"

class CNamingConversionsEdit {
 public:
  // "From what???" for an empty From, "From-name %s already in conversion
  // rule!" for a From already in a rule (with case), "To what???" for an
  // empty To; otherwise the rule is appended (true).
  bool Add(const std::string& from, const std::string& to);
  // Removes the rule at `index` (the later ones move up); without one,
  // "No rule selected to delete!".
  bool Delete(int32_t index);
  // A list row: the From name, " -> " and the To name.
  std::string RowText(int32_t index) const;

  CNamingConversionList m_conversions;
  bool m_bChanged = false;
};
