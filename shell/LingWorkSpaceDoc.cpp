/*
 * Keeps a workspace's languages in two parallel arrays, names and document pointers, with the
 * first m_nLanguages slots in use. Opening a workspace takes the file lock and then reads the
 * names, and each name kept gets a fresh, unloaded document. Documents are made by
 * FreshLanguageDoc and ended by DestroyLanguageDoc, which share a list of lifetime tokens because
 * a template may delete a document on its own. Removing or unloading a language puts the save
 * question before any slot changes, so a refusal leaves the workspace as it was. Saves and
 * discarded edits are reported by slot through callbacks.
 */
#include "shell/LingWorkSpaceDoc.h"

#include <filesystem>
#include <system_error>

#include "platform/core/AppLock.h"
#include "platform/core/ArchiveConvention.h"
#include "platform/docview/DocTemplate.h"
#include "platform/docview/ProfileStore.h"
#include "shell/LanguageDoc.h"
#include "shell/app/WorkbenchApp.h"
#include "util/FileNameCheck.h"
#include "util/Messages.h"

// The class record's factory refuses a second workspace.
CObject* CLingWorkSpaceDoc::CreateObject() {
  // The constructor sets this flag and the destructor clears it, so the factory works again once
  // the previous workspace is destroyed.
  if (theApp.m_bWorkspaceExists) {
    FlashMessage(2000, "%s", kOnlyOneText);
    return nullptr;
  }
  return new CLingWorkSpaceDoc;
}
const CRuntimeClass CLingWorkSpaceDoc::classCLingWorkSpaceDoc = {
    "CLingWorkSpaceDoc", CLingWorkSpaceDoc::kSchema, &CLingWorkSpaceDoc::CreateObject,
    SX_RUNTIME_CLASS(CHieraDocument)};
static const sx_detail::ClassRegistrar sx_reg_CLingWorkSpaceDoc(&CLingWorkSpaceDoc::classCLingWorkSpaceDoc);

CLingWorkSpaceDoc::CLingWorkSpaceDoc() { theApp.m_bWorkspaceExists = true; }

CLingWorkSpaceDoc::~CLingWorkSpaceDoc() {
  // Languages still here (a workspace deleted without closing) go too.
  DeleteContents();
  // Cleared last, so a new workspace is refused until the languages of this one are gone.
  theApp.m_bWorkspaceExists = false;
}

// Asks the language template for a document first and falls back to one held in m_ownedLanguages.
// The fallback also covers a template that makes nothing or makes another type of document. The
// caller must store the result in a slot.
CLanguageDoc* CLingWorkSpaceDoc::FreshLanguageDoc() {
  CLanguageDoc* doc = nullptr;
  if (CDocTemplate* tmpl = theApp.m_pLanguageTemplate) {
    CDocument* made = tmpl->CreateNewDocument();
    doc = dynamic_cast<CLanguageDoc*>(made);
    // A document of the wrong type is of no use here, so it must not stay in the template's list.
    if (made && !doc) tmpl->RemoveDocument(made);
  }
  if (!doc) {
    m_ownedLanguages.push_back(std::make_unique<CLanguageDoc>());
    doc = m_ownedLanguages.back().get();
  }
  doc->m_pParentDoc = this;
  m_languageTokens.emplace_back(doc, doc->GetLifetimeToken());
  return doc;
}

// The pointer may already dangle when a template closed the document earlier. Until the token has
// been checked it is therefore only compared, never followed.
void CLingWorkSpaceDoc::DestroyLanguageDoc(CLanguageDoc* doc) {
  if (!doc) return;
  if (theApp.m_pCurrentLanguage == doc) theApp.m_pCurrentLanguage = nullptr;
  bool alive = true;
  for (auto it = m_languageTokens.begin(); it != m_languageTokens.end(); ++it) {
    if (it->first != doc) continue;
    alive = !it->second.expired();
    // The entry goes even when the document is already dead. A later document could get the same
    // address, and a stale token would then make it look expired.
    m_languageTokens.erase(it);
    break;
  }
  if (!alive) return;
  // Closing must not mark the workspace modified.
  doc->m_pParentDoc = nullptr;
  for (auto it = m_ownedLanguages.begin(); it != m_ownedLanguages.end(); ++it) {
    if (it->get() != doc) continue;
    // Ownership moves to a local first, so the list no longer holds the document while it closes.
    // It is deleted when this function returns.
    std::unique_ptr<CLanguageDoc> owned = std::move(*it);
    m_ownedLanguages.erase(it);
    owned->OnCloseDocument();
    return;
  }
  // A template's document: closing removes it from the list and deletes it.
  doc->m_bAutoDelete = true;
  doc->OnCloseDocument();
}

void CLingWorkSpaceDoc::DeleteContents() {
  // Walks all the slots, not just the used ones, since empty slots hold null and
  // DestroyLanguageDoc ignores that.
  for (int slot = kMaxLanguages - 1; slot >= 0; --slot) {
    DestroyLanguageDoc(m_pLanguageDocs[static_cast<size_t>(slot)]);
    m_pLanguageDocs[static_cast<size_t>(slot)] = nullptr;
    m_strLanguageNames[static_cast<size_t>(slot)].clear();
  }
  m_nLanguages = 0;
}

void CLingWorkSpaceDoc::Serialize(CArchive& ar) {
  SerializeVersioned(ar, SX_RUNTIME_CLASS(CLingWorkSpaceDoc), [&](uint32_t) {
    if (ar.IsStoring()) {
      ar << static_cast<int32_t>(m_nLanguages);
      for (int slot = 0; slot < m_nLanguages; ++slot) ar << m_strLanguageNames[static_cast<size_t>(slot)];
      return;
    }
    // Every name takes at least its length byte.
    const uint32_t count = ar.ReadInt32Count(1);
    std::vector<std::string> names;
    int dropped = 0;
    // Refused names are still read, which keeps the archive at the right position for what
    // follows. For example, the names a, b, a leave a and b in slots 0 and 1 and count one as
    // dropped.
    for (uint32_t i = 0; i < count; ++i) {
      std::string name = ar.ReadString();
      bool usable = names.size() < static_cast<size_t>(kMaxLanguages) && IsSafeFileName(name);
      for (const std::string& kept : names) usable = usable && kept != name;
      if (usable) names.push_back(std::move(name));
      else ++dropped;
    }
    for (size_t slot = 0; slot < names.size(); ++slot) {
      DestroyLanguageDoc(std::exchange(m_pLanguageDocs[slot], nullptr));
      m_strLanguageNames[slot] = names[slot];
      m_pLanguageDocs[slot] = FreshLanguageDoc();
    }
    m_nLanguages = static_cast<int>(names.size());
    if (dropped > 0)
      PrMessageBox("Sintarix warning", MB_OK | MB_ICONWARNING,
                   "%d language name(s) of the workspace were left out: a workspace holds at most %d languages, "
                   "each named by a plain file name of its own.",
                   dropped, kMaxLanguages);
  });
}

namespace {

// Stores an absolute path so that the entry still holds when the working directory is different.
// If it can't be formed, the path is stored as given.
void RememberLastWorkspace(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path full = std::filesystem::absolute(path, ec);
  theApp.GetProfile().WriteString(kProfileSection, "LastOpenedWorkspace", ec ? path : full.string());
}

}  // namespace

bool CLingWorkSpaceDoc::OnOpenDocument(const std::string& path) {
  if (!m_fileLock.Acquire(path)) return false;
  const bool opened = CHieraDocument::OnOpenDocument(path);
  if (!opened) m_fileLock.Release();
  if (opened) RememberLastWorkspace(path);
  return opened;
}

bool CLingWorkSpaceDoc::OnSaveDocument(const std::string& path) {
  if (!m_fileLock.MaySaveTo(path)) return false;
  const bool saved = CHieraDocument::OnSaveDocument(path);
  if (saved) {
    // Only a successful save moves the lock, so after a failed one the workspace still holds the
    // lock of its old file.
    m_fileLock.Saved(path);
    RememberLastWorkspace(path);
  }
  return saved;
}

bool CLingWorkSpaceDoc::WriteCopy(const std::string& path) {
  if (!m_fileLock.MaySaveTo(path)) return false;
  return CHieraDocument::OnSaveDocument(path);
}

void CLingWorkSpaceDoc::OnCloseDocument() {
  for (int slot = m_nLanguages - 1; slot >= 0; --slot) {
    DestroyLanguageDoc(std::exchange(m_pLanguageDocs[static_cast<size_t>(slot)], nullptr));
  }
  m_fileLock.Release();
  // The base call comes last because closing can delete a document, and the slots and the lock are
  // members of this one.
  CHieraDocument::OnCloseDocument();
}

void CLingWorkSpaceDoc::SetModifiedFlag(bool modified) { CHieraDocument::SetModifiedFlag(modified); }

void CLingWorkSpaceDoc::SetPathName(const std::string& path, bool addToMRU) {
  CHieraDocument::SetPathName(path, addToMRU);
  UpdateTitle();
}

// The workspace's file holds only the languages' names: a language's edit
// leaves it as it is on disk, and the language's own mark and save question
// carry that work.
void CLingWorkSpaceDoc::OnChildModified() {}

void CLingWorkSpaceDoc::OnChildSaved() {}

bool CLingWorkSpaceDoc::CanCloseAll() {
  for (int slot = m_nLanguages - 1; slot >= 0; --slot) {
    CLanguageDoc* doc = m_pLanguageDocs[static_cast<size_t>(slot)];
    if (doc && !doc->CanClose()) return false;
  }
  if (IsModified()) return CDocument::SaveModified();
  return true;
}

bool CLingWorkSpaceDoc::OfferLanguageSave(CLanguageDoc& doc, bool setSlotPath, int slot) {
  // Cancel cancels the command; it never ends the program.
  const int answer = Ui().MessageBox("Save", MB_YESNOCANCEL | MB_ICONQUESTION, "Save the Language?");
  if (answer == IDNO) {
    // Must run while the document is still in its slot, because LanguageDiscarded looks the slot
    // up by pointer.
    LanguageDiscarded(doc);
    return true;
  }
  if (answer != IDYES) return false;
  // Unloading asks for this, so the save starts from the slot's own file name. Removing leaves the
  // document's path alone.
  if (setSlotPath) doc.SetPathName(LanguageFileName(slot), false);
  AppLockGuard lock(theApp.m_hMutex);
  return doc.SaveCopyAs();
}

void CLingWorkSpaceDoc::LanguageDiscarded(const CLanguageDoc& doc) {
  const int slot = FindLanguageSlot(&doc);
  if (slot >= 0 && m_pfnLanguageDiscarded) m_pfnLanguageDiscarded(slot);
}

void CLingWorkSpaceDoc::LanguageSaved(const CLanguageDoc& doc, const std::string& path, const uint64_t* followed,
                                      uint64_t content) {
  const int slot = FindLanguageSlot(&doc);
  if (slot < 0 || !m_pfnLanguageSaved) return;
  std::error_code ec;
  const auto full = [&](const std::string& p) { return std::filesystem::absolute(p, ec).lexically_normal(); };
  // Both paths are made absolute and normalized, so "./x.lng" and "x.lng" count as the same file.
  // A copy saved elsewhere is not reported.
  if (full(path) == full(LanguageFileName(slot))) m_pfnLanguageSaved(slot, followed, content);
}

bool CLingWorkSpaceDoc::RemoveLanguage(int slot) {
  if (!IsUsedSlot(slot)) return false;
  CLanguageDoc* doc = m_pLanguageDocs[static_cast<size_t>(slot)];
  if (doc && IsLoaded(slot) && doc->IsModified() && !OfferLanguageSave(*doc, false, slot)) return false;
  DestroyLanguageDoc(doc);
  // With four languages, removing slot 1 moves slot 2 to 1 and slot 3 to 2, and the count becomes
  // 3.
  for (int i = slot; i + 1 < m_nLanguages; ++i) {
    m_strLanguageNames[static_cast<size_t>(i)] = std::move(m_strLanguageNames[static_cast<size_t>(i) + 1]);
    m_pLanguageDocs[static_cast<size_t>(i)] = m_pLanguageDocs[static_cast<size_t>(i) + 1];
  }
  --m_nLanguages;
  m_strLanguageNames[static_cast<size_t>(m_nLanguages)].clear();
  // After the shift the last pointer exists twice. Without this reset DeleteContents, which visits
  // every slot, would destroy that document a second time.
  m_pLanguageDocs[static_cast<size_t>(m_nLanguages)] = nullptr;
  SetModifiedFlag(true);
  return true;
}

bool CLingWorkSpaceDoc::UnloadLanguage(int slot) {
  if (!IsUsedSlot(slot)) return false;
  CLanguageDoc* doc = m_pLanguageDocs[static_cast<size_t>(slot)];
  if (doc && doc->IsModified() && !OfferLanguageSave(*doc, true, slot)) return false;
  // A document that was never loaded is kept, and only its marks are reset below.
  if (doc && IsLoaded(slot)) {
    DestroyLanguageDoc(doc);
    doc = FreshLanguageDoc();
    m_pLanguageDocs[static_cast<size_t>(slot)] = doc;
  }
  if (m_pfnLanguageUnloaded) m_pfnLanguageUnloaded();
  if (doc) {
    // The qualified call sets the flag in CDocument directly and skips the overrides of derived
    // classes.
    doc->CDocument::SetModifiedFlag(false);
    doc->m_bContentValid = 0;
  }
  return true;
}

int CLingWorkSpaceDoc::AddLanguage(const std::string& name) {
  if (m_nLanguages >= kMaxLanguages) return -1;
  // The old count is the new slot: with three languages the name goes into slot 3 and the count
  // becomes 4.
  const int slot = m_nLanguages++;
  m_strLanguageNames[static_cast<size_t>(slot)] = name;
  m_pLanguageDocs[static_cast<size_t>(slot)] = FreshLanguageDoc();
  SetModifiedFlag(true);
  return slot;
}

bool CLingWorkSpaceDoc::IsUsableLanguageName(const std::string& name, int exceptSlot, std::string* why) const {
  if (!IsSafeFileName(name, why)) return false;
  for (int slot = 0; slot < m_nLanguages; ++slot) {
    if (slot != exceptSlot && m_strLanguageNames[static_cast<size_t>(slot)] == name) {
      if (why) *why = "another language of the workspace has this name";
      return false;
    }
  }
  return true;
}

int CLingWorkSpaceDoc::FindLanguageSlot(const CHieraDocument* doc) const {
  // Closing leaves null in used slots, so a null argument would otherwise match one of them.
  if (!doc) return -1;
  for (int slot = m_nLanguages - 1; slot >= 0; --slot)
    if (m_pLanguageDocs[static_cast<size_t>(slot)] == doc) return slot;
  return -1;
}

int CLingWorkSpaceDoc::FindLanguageSlot(const std::string& name) const {
  for (int slot = m_nLanguages - 1; slot >= 0; --slot)
    if (m_strLanguageNames[static_cast<size_t>(slot)] == name) return slot;
  return -1;
}

bool CLingWorkSpaceDoc::IsLoaded(int slot) const {
  if (!IsUsedSlot(slot)) return false;
  const CLanguageDoc* doc = m_pLanguageDocs[static_cast<size_t>(slot)];
  return doc && doc->m_bContentValid;
}

bool CLingWorkSpaceDoc::AnyLanguageLoaded() const {
  for (int slot = 0; slot < m_nLanguages; ++slot)
    if (IsLoaded(slot)) return true;
  return false;
}

// The slot isn't checked here, so callers must pass one that is in use.
std::string CLingWorkSpaceDoc::LanguageFileName(int slot) const {
  return m_strLanguageNames[static_cast<size_t>(slot)] + ".lng";
}

bool CLingWorkSpaceDoc::SaveLanguageFile(int slot) {
  CLanguageDoc* lang = IsUsedSlot(slot) ? m_pLanguageDocs[static_cast<size_t>(slot)] : nullptr;
  if (!lang) return false;
  const std::string file = LanguageFileName(slot);
  bool saved = false;
  {
    // The application lock covers only the write and is released before the path and name are
    // updated.
    AppLockGuard lock(theApp.m_hMutex);
    saved = lang->OnSaveDocument(file);
  }
  if (saved) {
    // Done only after a successful save, so a failed one leaves the language with its earlier
    // path.
    lang->SetPathName(file, false);
    lang->m_strFileName = file;
  }
  return saved;
}
