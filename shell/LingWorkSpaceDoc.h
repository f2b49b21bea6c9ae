// The workspace: the names of up to eight languages and, for each, its
// language document.  The ".lws" file stores only the names; each language
// lives in "<name>.lng" in the working directory.  Only one workspace exists
// at a time.
//
// Ownership: the slots' language documents belong to the language
// template's list when there is one (then closing one deletes it), else to
// the workspace.  Either way the workspace decides when they go: removing
// or unloading a slot, loading a file and closing destroy them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "grammar/HieraDocument.h"
#include "shell/DocumentLock.h"

class CLanguageDoc;

class CLingWorkSpaceDoc : public CHieraDocument {
  SX_DECLARE_SERIAL(CLingWorkSpaceDoc)
 public:
  static constexpr uint32_t kSchema = 0x80000100u;
  static constexpr int kMaxLanguages = 8;
  static constexpr const char* kDefaultFileName = "sintarix.lws";
  static constexpr const char* kOnlyOneText = "Only one Workspace allowed.";

  // Sets m_bWorkspaceExists of the application; the destructor clears it.
  CLingWorkSpaceDoc();
  ~CLingWorkSpaceDoc() override;

  // The workspace file: class record, int32 count, the names.  Names that
  // are no plain file name, repeat an earlier one or come after the eighth
  // are read and dropped with one warning.
  void Serialize(CArchive& ar) override;
  // The framework's open; on success the path goes to "LastOpenedWorkspace".
  // The file's lock is taken first (another running copy may hold it).
  bool OnOpenDocument(const std::string& path) override;
  // Never over a file that another running copy edits.  Saving under a
  // name counts as opening that file: on success the path goes to
  // "LastOpenedWorkspace" and the file's lock is held from then on (a new
  // name takes the lock from the old one).  A copy (Save As of the tree)
  // does neither.
  bool OnSaveDocument(const std::string& path) override;
  bool WriteCopy(const std::string& path) override;
  // Closes every language (last slot first), then the workspace.
  void OnCloseDocument() override;
  // Destroys every slot's language and empties the slots.
  void DeleteContents() override;
  // The workspace's own changes (its list of languages).
  void SetModifiedFlag(bool modified = true) override;
  // Opened read-only: another running copy edits the file.
  bool IsReadOnlyCopy() const override { return m_fileLock.IsReadOnly(); }
  // The file's name as the title, with the marks (read-only, modified).
  void SetPathName(const std::string& path, bool addToMRU = true) override;

  // Whether every language (last slot first) and then the workspace itself
  // may close; the first refusal gives false.
  bool CanCloseAll();
  // Takes slot `slot` out of the workspace (later slots move down); a
  // loaded, modified language is offered for saving first.  False when the
  // save was cancelled or failed, or the slot is not used.
  bool RemoveLanguage(int slot);
  // Turns a loaded language back into a fresh, unloaded one (the slot keeps
  // its name); a modified language is offered for saving first.  False
  // when that was cancelled or failed.
  bool UnloadLanguage(int slot);

  // Puts `name` into the next free slot with a fresh language document and
  // marks the workspace modified; the slot, or -1 when all are used.  The
  // name must have passed IsUsableLanguageName.
  int AddLanguage(const std::string& name);
  // Whether `name` may name a language: a plain file name that no other
  // slot (but `exceptSlot`) has.  `why` gets the reason of a refusal.
  bool IsUsableLanguageName(const std::string& name, int exceptSlot = -1, std::string* why = nullptr) const;
  // The slot of a language document or of a name (searched from the last
  // slot to the first); -1 for none.
  int FindLanguageSlot(const CHieraDocument* doc) const;
  int FindLanguageSlot(const std::string& name) const;
  // A slot's language is loaded when its content-valid byte is set.
  bool IsLoaded(int slot) const;
  bool AnyLanguageLoaded() const;
  bool IsUsedSlot(int slot) const { return slot >= 0 && slot < m_nLanguages; }
  // "<name>.lng" of a slot.
  std::string LanguageFileName(int slot) const;
  // Saves a used slot's language to its file under the application lock;
  // the file becomes the language's path.  False when the save failed.
  bool SaveLanguageFile(int slot);

  int m_nLanguages = 0;
  std::array<std::string, kMaxLanguages> m_strLanguageNames;
  // The lock of the workspace file while it is open.
  CDocumentLock m_fileLock;
  std::array<CLanguageDoc*, kMaxLanguages> m_pLanguageDocs{};

  // Called when a language was unloaded: the main frame shows "No Language"
  // in its grammar label and empties its grammar boxes.
  std::function<void()> m_pfnLanguageUnloaded;
  // Called when the user threw a slot's language's changes away (No to a
  // save question): its rescue copies are not to be offered.
  std::function<void(int slot)> m_pfnLanguageDiscarded;
  void LanguageDiscarded(const CLanguageDoc& doc);
  // Called when a slot's language was saved to its slot's file with the
  // contents `content` (ContentHash), following the version `followed` of
  // that file (null when unknown): the rescue records keep which saved
  // file holds which copy's work.
  std::function<void(int slot, const uint64_t* followed, uint64_t content)> m_pfnLanguageSaved;
  void LanguageSaved(const CLanguageDoc& doc, const std::string& path, const uint64_t* followed, uint64_t content);
  // Called when a language's title changed from `old` (a save or an edit
  // took or gave it its mark): the grammar label that shows it follows.
  std::function<void(const CLanguageDoc& language, const std::string& old)> m_pfnLanguageRetitled;

 private:
  // A fresh, empty, unloaded language document of this workspace.
  CLanguageDoc* FreshLanguageDoc();
  // Closes and destroys a slot's language document.
  void DestroyLanguageDoc(CLanguageDoc* doc);
  // The save question of remove and unload: true when the command may go
  // on (No, or Yes and the copy was written).
  bool OfferLanguageSave(CLanguageDoc& doc, bool setSlotPath, int slot);

  std::vector<std::unique_ptr<CLanguageDoc>> m_ownedLanguages;  // made without a template
  // Lifetime tokens of the documents made here: a template that closed one
  // behind the workspace's back leaves nothing to close twice.
  std::vector<std::pair<const CLanguageDoc*, std::weak_ptr<const void>>> m_languageTokens;

 protected:
  // A language's edit or save leaves the workspace's mark alone: the mark
  // tells its own file's changes (the names).
  void OnChildModified() override;
  void OnChildSaved() override;
};
