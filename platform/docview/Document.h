// The document base: path, title, modified flag, the views that show it and
// the new / open / save / close steps.  Headless: documents are created,
// loaded, saved and closed without any window.
//
// Ownership: a document entered in a template's list (CDocTemplate::
// CreateNewDocument, AddDocument) is owned by that list.  Closing it
// (OnCloseDocument) with m_bAutoDelete set removes it from the list and
// deletes it, so the caller must not touch it afterwards (hold a
// GetLifetimeToken() to find out).  A document outside every list belongs
// to whoever made it; the framework never deletes it.  Views and frames are
// not owned by the document (see View.h, FrameWnd.h); it keeps plain lists.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/FileIO.h"
#include "platform/docview/CmdTarget.h"

class CArchive;
class CDocTemplate;
class CFrameWnd;
class CView;

class CDocument : public CCmdTarget {
  SX_DECLARE_DYNAMIC(CDocument)
 public:
  CDocument();
  // Detaches the views and frames that still point here.
  ~CDocument() override;

  // Title and path.  SetPathName stores the path as given, sets the title
  // to the file name (folder dropped) and, with `addToMRU`, enters the path
  // in the recent-file list of the current document manager.
  const std::string& GetTitle() const { return m_strTitle; }
  virtual void SetTitle(const std::string& title);
  const std::string& GetPathName() const { return m_strPathName; }
  virtual void SetPathName(const std::string& path, bool addToMRU = true);
  void ClearPathName() { m_strPathName.clear(); }

  // The modified flag.  Every framework path that changes it calls the
  // virtual, so an override sees every change.
  bool IsModified() const { return m_bModified; }
  virtual void SetModifiedFlag(bool modified = true);

  CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }

  // Views (not owned).  AddView also tells the view its document;
  // RemoveView detaches it and calls OnChangedViewList.
  void AddView(CView* view);
  void RemoveView(CView* view);
  const std::vector<CView*>& GetViews() const { return m_viewList; }
  CView* GetFirstView() const { return m_viewList.empty() ? nullptr : m_viewList.front(); }
  // Calls OnUpdate(sender, hint, pHint) on every view except `sender`.
  void UpdateAllViews(CView* sender, intptr_t hint = 0, CObject* pHint = nullptr);

  // Frames showing this document (not owned), in creation order.
  const std::vector<CFrameWnd*>& GetFrames() const { return m_frameList; }
  // Numbers the frames (":1", ":2" in their titles when there are several)
  // and has each rebuild its title.
  void UpdateFrameCounts();

  // Called when a view was added or removed.  Default: when the last view
  // has gone and m_bAutoDelete is set, OnCloseDocument; otherwise
  // UpdateFrameCounts.
  virtual void OnChangedViewList();

  // The life-cycle steps.
  // New: DeleteContents, empty path, modified flag cleared; true.
  virtual bool OnNewDocument();
  // Open: reads the whole file, DeleteContents, Serialize from a loading
  // archive, modified flag cleared.  The document is not marked modified
  // while it loads.  File and archive errors are reported in a message box;
  // the contents are deleted again and the result is false.
  virtual bool OnOpenDocument(const std::string& path);
  // Save: Serialize into a storing archive and write it atomically (a failed
  // save leaves the old file); clears the modified flag.  Errors are
  // reported; false.  A file written under another name takes the mode and
  // group of the document's own file.
  // The document's file changed on disk since it was opened or saved here:
  // the user is asked; No writes nothing, Yes keeps the other version as
  // "<file>.bak" first.  A file this user may not write is not replaced
  // (the refusal names Save As); one whose owner or group the new
  // file would not keep is replaced only when the user agrees.
  virtual bool OnSaveDocument(const std::string& path);
  // The content hash (ContentHash) of the version of its own file that the
  // document last read or wrote here; false when it holds none (new, or
  // read another way).
  bool DiskContent(uint64_t& hash) const;
  // The content hash of the file last written under another name when that
  // is `path`; false otherwise.
  bool WrittenContent(const std::string& path, uint64_t& hash) const;
  // The failure of the last open or save ("cannot write <path>: <reason>"),
  // empty after one that went.
  const std::string& LastFileError() const { return m_strLastFileError; }
  // Close: destroys every frame (with their views), detaches views without
  // frames, DeleteContents, and with m_bAutoDelete removes the document from
  // its template's list, which deletes it.  Asks nothing.
  virtual void OnCloseDocument();
  virtual void DeleteContents() {}
  // The save question for a modified document: "Save changes to <name>?"
  // with Yes, No, Cancel.  Yes saves (DoFileSave), No discards, Cancel (or
  // a box that could not be shown) keeps the document open.  True when the
  // caller may go on closing.
  virtual bool SaveModified();
  // What a frame adds to a title that its view gives it (a view with a
  // title string of its own); nothing by default.
  virtual std::string FrameTitleMark() const { return {}; }
  // The name the save question gives the document: its file's name (no
  // folder), else its title.
  virtual std::string SaveQuestionName() const;
  // The user answered No to the save question: the changes are thrown away.
  virtual void OnChangesDiscarded() {}
  // One close of the whole program: while it lasts, a document whose save
  // question was answered (Yes and saved, or No) is not asked again.
  class CloseRound {
   public:
    CloseRound();
    ~CloseRound();
    CloseRound(const CloseRound&) = delete;
    CloseRound& operator=(const CloseRound&) = delete;
  };
  // Whether `frame` may close: true when another frame shows this document,
  // else SaveModified.
  virtual bool CanCloseFrame(CFrameWnd* frame);

  // Save to the path (Save As when it has none or the file is read-only).
  bool DoFileSave();
  // Save to `path`; with an empty path asks for one in the save dialog
  // first.  With `replace` the document takes the new path.
  bool DoSave(const std::string& path, bool replace = true);

  // Reports a load or save failure (`what` is the exception text).
  virtual void ReportSaveLoadException(const std::string& path, const std::string& what, bool saving,
                                       bool badFormat);

  // The command handlers for ID_FILE_CLOSE, ID_FILE_SAVE and
  // ID_FILE_SAVE_AS.  Close asks SaveModified first, then closes.
  virtual void OnFileClose();
  virtual void OnFileSave() { DoFileSave(); }
  virtual void OnFileSaveAs() { DoSave({}); }

  // A token that expires when the document is deleted: lets code that walks
  // documents find out whether a call closed one.
  std::weak_ptr<const void> GetLifetimeToken() const { return m_lifetime; }

  bool IsClosing() const { return m_bClosing; }

  // Close (and delete) with the last view.  Set by default.
  bool m_bAutoDelete = true;

 protected:
  // The version of `path` that the document now holds, taken before it was
  // read (an open of its own that does not go through OnOpenDocument).
  void RememberFileVersion(const std::string& path, const FileStamp& stamp);

  std::string m_strTitle;
  std::string m_strPathName;
  bool m_bModified = false;

 private:
  std::string m_strLastFileError;
  // Asks or refuses before `path` is written over (see OnSaveDocument);
  // `keepOther` is set when the version on disk goes to "<file>.bak".
  bool MayWriteOver(const std::string& path, bool& keepOther);
  // The absolute path whose version m_diskStamp holds (the document's own
  // file when none was stamped yet).
  std::string StampedPath() const;
  // The version of the document's file last read or written here (its
  // absolute path), and of a file written under another name, which
  // becomes the document's own once it takes that path.
  std::string m_strStampPath;
  FileStamp m_diskStamp;
  std::string m_strWrittenPath;
  FileStamp m_writtenStamp;
  bool m_bDiskContentKnown = false;
  uint64_t m_nDiskContent = 0;
  uint64_t m_nWrittenContent = 0;
  uint32_t m_nAnsweredRound = 0;  // the close round whose question this document answered
  friend class CDocTemplate;
  friend class CFrameWnd;
  void AddFrame(CFrameWnd* frame);
  void RemoveFrame(CFrameWnd* frame);
  // Takes `view` out of the list without notification.
  bool DetachView(CView* view);

  CDocTemplate* m_pDocTemplate = nullptr;
  std::vector<CView*> m_viewList;
  std::vector<CFrameWnd*> m_frameList;
  bool m_bClosing = false;
  std::shared_ptr<const void> m_lifetime;
};

// Before the existing file `path` is replaced (CheckReplace): one this
// user may not write is refused in a box, "<name> may not be written by you
// (<detail>). <refused>"; one whose owner or group would change is asked
// about, "<name> is not yours alone (<detail>). <question>".  True when it
// may be replaced.
bool AskBeforeReplacing(const std::string& path, const std::string& caption, const std::string& name,
                        const std::string& refused, const std::string& question);
