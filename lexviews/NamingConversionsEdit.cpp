/*
 * Checks and applies edits to a list of naming rules, where a refused edit flashes its reason and
 * leaves both the list and m_bChanged alone.
 */
#include "lexviews/NamingConversionsEdit.h"

#include "util/Messages.h"

bool CNamingConversionsEdit::Add(const std::string& from, const std::string& to) {
  if (from.empty()) {
    FlashMessage(1000, "From what???");
    return false;
  }
  for (const CNamingConversion& c : m_conversions.m_conversions)
    if (c.m_strFrom == from) {
      FlashMessage(1000, "From-name %s already in conversion rule!", from.c_str());
      return false;
    }
  // Tested last, so a From already in use is reported even when To is empty too.
  if (to.empty()) {
    FlashMessage(1000, "To what???");
    return false;
  }
  m_conversions.Add({from, to});
  m_bChanged = true;
  return true;
}

bool CNamingConversionsEdit::Delete(int32_t index) {
  if (index < 0 || index >= m_conversions.GetCount()) {
    FlashMessage(1000, "No rule selected to delete!");
    return false;
  }
  m_conversions.m_conversions.erase(m_conversions.m_conversions.begin() + index);
  m_bChanged = true;
  return true;
}

// The index must name an existing rule, from 0 to the count less one.
std::string CNamingConversionsEdit::RowText(int32_t index) const {
  const CNamingConversion& c = m_conversions.m_conversions[static_cast<size_t>(index)];
  return c.m_strFrom + " -> " + c.m_strTo;
}
