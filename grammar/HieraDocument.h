// The base of every document of the workbench: a parent document (the
// workspace for a language, the language for its components, the grammar
// for its procedures), the modified mark climbing that chain, the rule that
// only top-level documents (no parent, or the workspace as parent) close
// with their last view and ask the save question, a short name from which
// the title " - name.ext *" is built, a tiling cell size and save-a-copy.
//
// Ownership: the parent is not owned.  Whoever sets m_pParentDoc keeps it
// valid (a parent outlives its components: it closes them first).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/docview/Document.h"

class CHieraDocument : public CDocument {
  SX_DECLARE_SERIAL(CHieraDocument)
 public:
  CHieraDocument();
  ~CHieraDocument() override;

  // A set flag marks the parent first (so the mark climbs the whole chain);
  // then the flag is stored and the title rebuilt.  A cleared flag lets the
  // parent look again whether it still differs from its file.
  void SetModifiedFlag(bool modified = true) override;
  // The document's own flag and title, the parent untouched.
  void SetOwnModifiedFlag(bool modified);

  void SetShortName(const std::string& name);
  const std::string& GetShortName() const { return m_strShortName; }
  void SetCellSize(int32_t width, int32_t height) {
    m_nCellWidth = width;
    m_nCellHeight = height;
  }
  // " - " short name "." kind extension, kReadOnlyMark for a read-only
  // copy, " *" while modified; a document of no known kind keeps its title.
  void UpdateTitle();
  // Whether the document was opened read-only (another running copy edits
  // its file): its title, tree item and label say so.  A document stored in
  // its parent's file is read-only with that file.
  virtual bool IsReadOnlyCopy() const {
    return m_pParentDoc && SavesWithParent() && m_pParentDoc->IsReadOnlyCopy();
  }
  static constexpr const char* kReadOnlyMark = " [read-only]";
  // The frames' titles carry the language named in m_strTitleLanguage
  // (" (English)") and kReadOnlyMark also where a view names them.
  std::string FrameTitleMark() const override {
    std::string mark = m_strTitleLanguage.empty() ? std::string() : " (" + m_strTitleLanguage + ")";
    if (IsReadOnlyCopy()) mark += kReadOnlyMark;
    return mark;
  }
  // The language whose window this is, for windows of a fixed title (a
  // parse forest, a phrase) that would look alike in two languages.
  std::string m_strTitleLanguage;
  // The extension of the document's kind ("sgm", "prc", ...), empty for
  // none.  The kind is found by class name along the declared bases.
  std::string KindExtension() const;

  // Its file's name; without a file the title without its marks and
  // leading " - " ("Untitled" when not named yet).
  std::string SaveQuestionName() const override;
  // True when the document has no parent or the workspace as parent.
  bool IsTopLevel() const;
  // Whether the document may go: true when it is not modified or is a
  // component; otherwise the save question decides.
  bool CanClose();
  // The save question for top-level documents; true at once for the rest.
  bool SaveModified() override;
  // With the last view gone a top-level document closes (unless it is kept
  // alive by an owner, KeptWithoutViews); every other one stays.
  void OnChangedViewList() override;
  // The framework's new-document step; the modified flag ends up clear.
  bool OnNewDocument() override;
  // Opens as any document, its problems within one message budget.
  bool OnOpenDocument(const std::string& path) override;
  // Ends every frame and view of the document; the document stays.  True.
  bool RemoveAllViews();
  // Saves a copy under a name chosen in the save dialog; the document keeps
  // its path, short name and modified flag.  True when a copy was written.
  bool SaveCopyAs();
  // Writes the document to `path` as a copy: what counts as saved stays as
  // it was.  True when it was written.
  virtual bool WriteCopy(const std::string& path);
  // Loading clears the parent; nothing is written.
  void Serialize(CArchive& ar) override;
  // File > Close: a top-level document asks the save question first; a
  // component that its parent keeps (KeepsDocumentOnFileClose) only loses
  // its windows; any other closes at once.
  void OnFileClose() override;
  // File > Save: a part of its parent's file (SavesWithParent) saves the
  // parent; any other document the framework's way.
  void OnFileSave() override;

  // True when the run-time class or one of its declared bases is named
  // `className`.
  static bool IsKindOfName(const CObject* object, std::string_view className);

  uint8_t m_bContentValid = 0;
  CHieraDocument* m_pParentDoc = nullptr;  // not owned
  std::string m_strFileName;               // kept by the workspace for a language
  std::string m_strShortName;
  int32_t m_nCellWidth = 0;
  int32_t m_nCellHeight = 0;

 protected:
  // A child's content changed: by default that is a change of this
  // document's own content (its file holds the child).
  virtual void OnChildModified() { SetModifiedFlag(true); }
  // A child was saved or loaded.
  virtual void OnChildSaved() {}
  // A document whose last view went but that an owner keeps (a parse tree
  // of a forest).
  virtual bool KeptWithoutViews() const { return false; }
  // A component whose parent needs it alive: File > Close ends its windows
  // only.
  virtual bool KeepsDocumentOnFileClose() const { return false; }
  // A document stored in its parent's file: File > Save saves the parent.
  virtual bool SavesWithParent() const { return false; }
  // The documents stored in this one's file rebuild their titles (this
  // one's read-only state changed).
  virtual void UpdateChildTitles() {}

 private:
  bool m_bTitledReadOnly = false;  // the read-only state the title shows
};
