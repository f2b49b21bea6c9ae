// Document templates: one per document kind.  A template holds the kind's
// document strings, its document list and the factories of its documents,
// frames and views.  The frame and view factories may be empty: then
// documents live without windows (headless runs and tests).
//
// Ownership: the template's list owns its documents.  Frames and views made
// by the factories own themselves / belong to their frame (FrameWnd.h).
// Templates are owned by the document manager (DocManager.h) or, in tests,
// by whoever made them.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/docview/CmdTarget.h"

class CDocument;
class CFrameWnd;
class CView;

class CDocTemplate : public CCmdTarget {
  SX_DECLARE_DYNAMIC(CDocTemplate)
 public:
  // The fields of the document string, split at '\n' in this order.
  enum DocStringIndex {
    windowTitle,      // "Select a Syntactical Grammar file"
    docName,          // base of "Untitled" names; often empty
    fileNewName,      // the File New list entry
    filterName,       // "Syntax Grammars (*.sgm)"
    filterExt,        // ".sgm"
    regFileTypeId,    // "Sintarix.sgm"
    regFileTypeName,  // "Syntax Grammar Document"
  };

  using DocumentFactory = std::function<std::unique_ptr<CDocument>()>;
  // Makes an empty frame for `doc`; `other` is a frame to copy (may be null).
  using FrameFactory = std::function<std::unique_ptr<CFrameWnd>(CDocument* doc, CFrameWnd* other)>;
  using ViewFactory = std::function<std::unique_ptr<CView>(CDocument* doc)>;

  // `docStrings` is the seven fields joined with '\n' (missing trailing
  // fields are empty).
  CDocTemplate(unsigned resourceId, std::string docStrings, DocumentFactory documents,
               FrameFactory frames = {}, ViewFactory views = {});
  // The document class's run-time record provides the factory (its
  // CreateObject must make a CDocument).
  CDocTemplate(unsigned resourceId, std::string docStrings, const CRuntimeClass* documentClass,
               FrameFactory frames = {}, ViewFactory views = {});
  // Deletes the documents still listed (without closing them).
  ~CDocTemplate() override;

  unsigned GetResourceId() const { return m_nResourceId; }
  const CRuntimeClass* GetDocumentClass() const { return m_pDocClass; }  // may be null

  // One field of the document string; false (and empty) when it is empty.
  bool GetDocString(std::string& out, DocStringIndex index) const;
  std::string GetDocString(DocStringIndex index) const;

  // The factories; the Qt side installs frames and views at start-up.
  // `reportsRefusal`: a factory that refuses a frame has told the user why,
  // so opening a document says nothing more.
  void SetFrameFactory(FrameFactory frames, bool reportsRefusal = false) {
    m_frameFactory = std::move(frames);
    m_bFactoryReportsRefusal = reportsRefusal;
  }
  void SetViewFactory(ViewFactory views) { m_viewFactory = std::move(views); }
  bool HasFrameFactory() const { return static_cast<bool>(m_frameFactory); }

  // The document list.
  std::vector<CDocument*> GetDocuments() const;
  size_t GetDocumentCount() const { return m_docList.size(); }
  bool HasDocument(const CDocument* doc) const;
  CDocument* AddDocument(std::unique_ptr<CDocument> doc);
  // Takes `doc` out of the list and hands it to the caller (null when it is
  // not listed).
  std::unique_ptr<CDocument> RemoveDocument(CDocument* doc);

  // A new document in the list, with no frame; null when the factory gives
  // none.
  virtual CDocument* CreateNewDocument();
  // A new frame for `doc` with the template's view in it; null when the
  // template has no frame factory.  A view factory that gives no view (or
  // throws, its text then being the message) has its failure shown and
  // the frame closed; the result is null, the document stays, and
  // OpenDocumentFile opens the document without a window.
  virtual CFrameWnd* CreateNewFrame(CDocument* doc, CFrameWnd* other);
  // Whether the last CreateNewFrame failed for want of a view.
  bool ViewFailed() const { return m_bViewFailed; }
  static constexpr const char* kViewFailedText = "The window of this document could not be made.";
  virtual void InitialUpdateFrame(CFrameWnd* frame, CDocument* doc, bool makeVisible = true);

  // Opens `path` as a new document of this kind (an empty path makes a new
  // untitled document): document, frame, OnOpenDocument / OnNewDocument,
  // path name (entered in the recent-file list), initial update.  On
  // failure everything made is removed again and the result is null.
  virtual CDocument* OpenDocumentFile(const std::string& path, bool makeVisible = true);

  // How well `path` fits this template.
  enum Confidence { noAttempt, maybeAttemptForeign, maybeAttemptNative, yesAttemptForeign, yesAttemptNative,
                    yesAlreadyOpen };
  virtual Confidence MatchDocType(const std::string& path, CDocument*& match) const;
  // True when `path` ends in the filter extension (ASCII case ignored).
  bool MatchesExtension(const std::string& path) const;

  // "Untitled" or the document name with a running number.
  virtual void SetDefaultTitle(CDocument* doc);

  // Closes every document (OnCloseDocument); documents may close other
  // documents meanwhile.  Whatever is still listed afterwards is deleted.
  void CloseAllDocuments(bool endSession);
  // SaveModified on every document; false as soon as one says no.
  bool SaveAllModified();

 protected:
  unsigned m_nResourceId;
  std::string m_strDocStrings;
  const CRuntimeClass* m_pDocClass = nullptr;
  DocumentFactory m_docFactory;
  FrameFactory m_frameFactory;
  ViewFactory m_viewFactory;
  unsigned m_nUntitledCount = 0;
  bool m_bViewFailed = false;
  bool m_bFactoryReportsRefusal = false;

 private:
  std::vector<std::unique_ptr<CDocument>> m_docList;
};

// The template of a kind whose documents each have frames of their own (the
// only kind the workbench uses).
class CMultiDocTemplate : public CDocTemplate {
  SX_DECLARE_DYNAMIC(CMultiDocTemplate)
 public:
  using CDocTemplate::CDocTemplate;
};
