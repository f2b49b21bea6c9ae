/*
 * Edits a copy of an origin list while recording how deletions shift the positions by which
 * entries refer to origins. Load starts a session and Store hands back the list together with the
 * map. ViewLexiconOrigins makes the round trip: it copies the list out, runs the dialog, then
 * remaps the entries and replaces the list.
 */
#include "lexviews/OriginListEdit.h"

#include <ctime>

#include "lexicon/LexiconDoc.h"
#include "platform/core/Clock.h"
#include "util/Messages.h"

void COriginListEdit::Load(const EntryOriginsDialogData& data) {
  m_origins.Copy(data.m_origins);
  m_bChooseMode = data.m_bProposalGiven;
  m_bNoEditing = data.m_bChooseOnly;
  m_strProposed = data.m_strProposal;
  m_pLexDoc = data.m_pLexDoc;
  m_bChanged = false;
  m_nChosen = -1;
  m_strOrigin.clear();
  m_oldToNew.Free();
  // Fixes the size of the map: origins added later have no old position and so no place in it.
  m_nOriginalCount = m_origins.GetCount();
}

void COriginListEdit::Store(EntryOriginsDialogData& data) const {
  data.m_origins.Copy(m_origins);
  data.m_bChanged = m_bChanged;
  data.m_nChosen = m_nChosen;
  data.m_oldToNew = m_oldToNew;
}

std::string COriginListEdit::TapText(int64_t time) {
  static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t t = static_cast<std::time_t>(time);
  std::tm local{};
  // A time that cannot be converted reads "<>", and the month test protects the index into
  // kMonths.
  if (!::localtime_r(&t, &local) || local.tm_mon < 0 || local.tm_mon > 11) return "<>";
  return FormatMessageTextF("<%02d %s %d>", local.tm_mday, kMonths[local.tm_mon], local.tm_year + 1900);
}

std::string COriginListEdit::RowText(const CEntryOrigin& origin) {
  std::string row = origin.m_bCounted ? FormatMessageTextF("% 5d", origin.m_nEntryCount) : "     -     ";
  row += "  " + TapText(origin.m_tFirstTap) + "   " + TapText(origin.m_tLastTap) + ":   " + origin.m_strText;
  return row;
}

void COriginListEdit::Choose(int32_t row) {
  if (!m_origins.IsIndex(row)) return;
  m_nChosen = row;
  m_strOrigin = m_origins.GetAt(row).m_strText;
}

int32_t COriginListEdit::Add(const std::string& text) {
  if (text.empty()) return -1;
  for (const CEntryOrigin& o : m_origins.m_origins)
    if (o.m_strText == text) return -1;
  CEntryOrigin origin;
  origin.m_strText = text;
  // A new origin is first and last used now.
  origin.m_tFirstTap = origin.m_tLastTap = NowSeconds();
  m_bChanged = true;
  return m_origins.Add(std::move(origin));
}

// A rename keeps the position, so entries and map need no change.
bool COriginListEdit::Modify(const std::string& text) {
  if (!m_origins.IsIndex(m_nChosen) || text.empty() || m_origins.GetAt(m_nChosen).m_strText == text) return false;
  m_origins.GetAt(m_nChosen).m_strText = text;
  m_bChanged = true;
  return true;
}

bool COriginListEdit::Delete(int32_t row) {
  if (!m_origins.IsIndex(row)) return false;
  if (m_oldToNew.IsEmpty()) m_oldToNew = CIntList::Identity(m_nOriginalCount);
  // With four origins, deleting row 1 gives 0, -1, 1, 2, and deleting row 1 again gives 0, -1, -1,
  // 1. Entries already at -1 stay there, as a valid row is never below 0.
  for (int32_t i = 0; i < m_oldToNew.GetCount(); ++i) {
    int32_t& to = m_oldToNew[i];
    if (to == row) to = -1;
    else if (to > row) --to;
  }
  m_origins.m_origins.erase(m_origins.m_origins.begin() + row);
  m_nChosen = -1;
  m_strOrigin.clear();
  m_bChanged = true;
  return true;
}

void COriginListEdit::Recount() {
  // Done before the document is looked for, so without one the rows show 0 instead of the dash.
  for (CEntryOrigin& o : m_origins.m_origins) {
    o.m_nEntryCount = 0;
    o.m_bCounted = 1;
  }
  if (!m_pLexDoc) return;
  m_pLexDoc->RecountOrigins();
  for (int32_t e = 0; e < m_pLexDoc->GetEntryCount(); ++e) {
    int32_t i = m_pLexDoc->GetEntry(e).m_origin.m_nIndex;
    if (!m_oldToNew.IsEmpty()) i = m_oldToNew.MapIndex(i);
    // While nothing is deleted, the bound keeps an entry whose index lies past the loaded list
    // from counting for an origin added since.
    if (m_origins.IsIndex(i) && i < m_nOriginalCount) ++m_origins.GetAt(i).m_nEntryCount;
  }
}

bool COriginListEdit::Accept(int32_t selectedRow) {
  if (!m_bChooseMode) return true;
  if (!m_origins.IsIndex(selectedRow)) {
    FlashMessage(1400, "Choose an origin!");
    return false;
  }
  m_nChosen = selectedRow;
  return true;
}

bool ViewLexiconOrigins(CLexiconDoc& doc) {
  doc.RecountOrigins();
  // The setter hands back the dialog installed before, so setting null reads it and the next call
  // puts it back.
  EntryOriginsDialog* dialog = SetEntryOriginsDialog(nullptr);
  SetEntryOriginsDialog(dialog);
  if (!dialog) return false;
  EntryOriginsDialogData data;
  data.m_origins.Copy(doc.m_origins);
  data.m_pLexDoc = &doc;
  if (!dialog->Run(data) || !data.m_bChanged) return false;
  // Entries and list have to change together, or entries would point at the wrong origins.
  if (!data.m_oldToNew.IsEmpty()) doc.RemapEntryOrigins(data.m_oldToNew);
  doc.m_origins.Copy(data.m_origins);
  doc.SetModifiedFlag(true);
  return true;
}
