/*
 * Creates documents of one kind together with their frame and view, and owns them through
 * m_docList until they are closed or removed. Opening runs in a fixed order: the document is made
 * and listed, its frame and view are built, the content is loaded or initialised, and the frame is
 * updated last. A failure on the way takes the document out of the list again, which deletes it.
 * Calls into documents and windows may delete a document or change the list, so the code checks
 * lifetime tokens before it touches a document again.
 */
#include "platform/docview/DocTemplate.h"

#include <algorithm>
#include <exception>

#include "platform/core/UiBackend.h"
#include "platform/docview/DocManager.h"
#include "platform/docview/Document.h"
#include "platform/docview/FrameWnd.h"
#include "platform/docview/RecentFileList.h"
#include "platform/docview/View.h"

SX_IMPLEMENT_DYNAMIC(CDocTemplate, CCmdTarget, 0xFFFF)
SX_IMPLEMENT_DYNAMIC(CMultiDocTemplate, CDocTemplate, 0xFFFF)

namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The length test comes first because the index subtraction below is unsigned and would wrap for a
// tail longer than the string.
bool EndsWithNoCase(const std::string& s, const std::string& tail) {
  if (tail.size() > s.size()) return false;
  for (size_t i = 0; i < tail.size(); ++i)
    if (LowerAscii(s[s.size() - tail.size() + i]) != LowerAscii(tail[i])) return false;
  return true;
}

}  // namespace

CDocTemplate::CDocTemplate(unsigned resourceId, std::string docStrings, DocumentFactory documents,
                           FrameFactory frames, ViewFactory views)
    : m_nResourceId(resourceId),
      m_strDocStrings(std::move(docStrings)),
      m_docFactory(std::move(documents)),
      m_frameFactory(std::move(frames)),
      m_viewFactory(std::move(views)) {}

// The delegated constructor gets an empty factory, which the body then replaces. The lambda keeps
// the raw class pointer, so the class record must outlive the template.
CDocTemplate::CDocTemplate(unsigned resourceId, std::string docStrings, const CRuntimeClass* documentClass,
                           FrameFactory frames, ViewFactory views)
    : CDocTemplate(resourceId, std::move(docStrings), DocumentFactory{}, std::move(frames), std::move(views)) {
  m_pDocClass = documentClass;
  m_docFactory = [documentClass]() -> std::unique_ptr<CDocument> {
    if (!documentClass || !documentClass->IsDerivedFrom(SX_RUNTIME_CLASS(CDocument))) return nullptr;
    CObject* obj = documentClass->CreateObject();
    auto* doc = dynamic_cast<CDocument*>(obj);
    // An object that is no CDocument has no owner yet, so it is deleted here; the factory then
    // returns null.
    if (!doc) delete obj;
    return std::unique_ptr<CDocument>(doc);
  };
}

CDocTemplate::~CDocTemplate() {
  // Newest first, so that documents made later (often from the earlier ones)
  // go before them.
  while (!m_docList.empty()) {
    // The entry leaves the list before the document is destroyed at the end of the round, so a
    // destructor that looks at the list does not find a half-destroyed document.
    std::unique_ptr<CDocument> doc = std::move(m_docList.back());
    m_docList.pop_back();
  }
}

// Skips `index` newlines, then takes the text up to the next one. With "A\n\nB", index 0 gives
// "A", index 1 is empty and returns false, index 2 gives "B", and index 3 finds no further newline
// and returns false.
bool CDocTemplate::GetDocString(std::string& out, DocStringIndex index) const {
  out.clear();
  size_t start = 0;
  for (int i = 0; i < index; ++i) {
    const size_t nl = m_strDocStrings.find('\n', start);
    if (nl == std::string::npos) return false;
    start = nl + 1;
  }
  const size_t nl = m_strDocStrings.find('\n', start);
  out = m_strDocStrings.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
  return !out.empty();
}

std::string CDocTemplate::GetDocString(DocStringIndex index) const {
  std::string s;
  GetDocString(s, index);
  return s;
}

std::vector<CDocument*> CDocTemplate::GetDocuments() const {
  std::vector<CDocument*> docs;
  docs.reserve(m_docList.size());
  for (const auto& d : m_docList) docs.push_back(d.get());
  return docs;
}

bool CDocTemplate::HasDocument(const CDocument* doc) const {
  return std::any_of(m_docList.begin(), m_docList.end(), [doc](const auto& d) { return d.get() == doc; });
}

CDocument* CDocTemplate::AddDocument(std::unique_ptr<CDocument> doc) {
  if (!doc) return nullptr;
  // RemoveDocument leaves m_pDocTemplate set, so the pointer alone does not prove ownership. A
  // document still listed by its other template is refused; one already taken out there may be
  // added here. The release keeps the unique_ptr from deleting what the other list owns.
  if (doc->m_pDocTemplate && doc->m_pDocTemplate != this) {
    // Listed elsewhere: refuse rather than own it twice.
    if (doc->m_pDocTemplate->HasDocument(doc.get())) {
      (void)doc.release();
      return nullptr;
    }
  }
  CDocument* raw = doc.get();
  raw->m_pDocTemplate = this;
  m_docList.push_back(std::move(doc));
  return raw;
}

std::unique_ptr<CDocument> CDocTemplate::RemoveDocument(CDocument* doc) {
  auto it = std::find_if(m_docList.begin(), m_docList.end(), [doc](const auto& d) { return d.get() == doc; });
  if (it == m_docList.end()) return nullptr;
  std::unique_ptr<CDocument> owned = std::move(*it);
  m_docList.erase(it);
  return owned;
}

CDocument* CDocTemplate::CreateNewDocument() {
  if (!m_docFactory) return nullptr;
  // A factory that gives no document needs no check here, since AddDocument passes null through.
  return AddDocument(m_docFactory());
}

CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* doc, CFrameWnd* other) {
  // Cleared at the start so that ViewFailed speaks of this call; OpenDocumentFile uses it to tell
  // a missing view from a refused frame.
  m_bViewFailed = false;
  if (!m_frameFactory) return nullptr;
  std::unique_ptr<CFrameWnd> owned = m_frameFactory(doc, other);
  if (!owned) return nullptr;
  CFrameWnd* frame = owned.release();  // owns itself from here on
  frame->SetDocument(doc);
  if (m_viewFactory) {
    std::unique_ptr<CView> view;
    std::string failure = kViewFailedText;
    try {
      view = m_viewFactory(doc);
    } catch (const std::exception& e) {
      // An exception with an empty text keeps the general message.
      if (*e.what()) failure = e.what();
    }
    if (!view) {
      // The document goes on without this window.
      m_bViewFailed = true;
      frame->CloseForFailedView(failure);
      return nullptr;
    }
    // Keep the document while its first view is added.
    const bool autoDelete = doc ? doc->m_bAutoDelete : false;
    if (doc) doc->m_bAutoDelete = false;
    frame->AddView(std::move(view));
    if (doc) doc->m_bAutoDelete = autoDelete;
  }
  return frame;
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd* frame, CDocument* doc, bool makeVisible) {
  if (frame) frame->InitialUpdateFrame(doc, makeVisible);
}

CDocument* CDocTemplate::OpenDocumentFile(const std::string& path, bool makeVisible) {
  CDocument* doc = CreateNewDocument();
  if (!doc) {
    Ui().MessageBox(GetAppTitle(), MB_OK | MB_ICONERROR, "Failed to create empty document.");
    return nullptr;
  }
  // Destroying the frame can delete the document, so the token, not the pointer, tells whether it
  // still exists.
  const auto alive = doc->GetLifetimeToken();
  const bool autoDelete = doc->m_bAutoDelete;
  doc->m_bAutoDelete = false;  // a failure below must not delete it behind our back
  CFrameWnd* frame = CreateNewFrame(doc, nullptr);
  doc->m_bAutoDelete = autoDelete;
  // A null frame is an error only when a factory refused it. Without a frame factory the document
  // is meant to have no window, and after a view failure the user has already been told and the
  // document stays open.
  if (m_frameFactory && !frame && !m_bViewFailed) {
    if (!m_bFactoryReportsRefusal)
      Ui().MessageBox(GetAppTitle(), MB_OK | MB_ICONERROR, "Failed to create empty document.");
    RemoveDocument(doc);
    return nullptr;
  }
  // Auto-delete is switched off first so that losing its last view does not make the document
  // close itself. The window goes before the document, and dropping the pointer returned by
  // RemoveDocument deletes the document.
  auto discard = [&] {
    doc->m_bAutoDelete = false;
    if (frame) frame->DestroyWindow();
    if (!alive.expired()) RemoveDocument(doc);
  };
  if (path.empty()) {
    SetDefaultTitle(doc);
    if (!doc->OnNewDocument()) {
      discard();
      return nullptr;
    }
    // Counted after success, so a new document that fails leaves its number for the next one.
    ++m_nUntitledCount;
  } else {
    if (!doc->OnOpenDocument(path)) {
      discard();
      return nullptr;
    }
    // The name is set after loading, so a file that failed to open does not enter the recent-file
    // list.
    doc->SetPathName(path);
  }
  if (frame) InitialUpdateFrame(frame, doc, makeVisible);
  return doc;
}

bool CDocTemplate::MatchesExtension(const std::string& path) const {
  const std::string ext = GetDocString(filterExt);
  if (ext.empty()) return false;
  const std::string dotted = ext[0] == '.' ? ext : "." + ext;
  // Something other than '/' must stand before the extension. For ".sgm", "a/b.SGM" matches, while
  // "a/.sgm" and a bare ".sgm" do not.
  return EndsWithNoCase(path, dotted) && path.size() > dotted.size() && path[path.size() - dotted.size() - 1] != '/';
}

// A document already open from the path outranks the extension test. Both sides are normalized
// before comparing, and untitled documents are skipped because they have no path.
CDocTemplate::Confidence CDocTemplate::MatchDocType(const std::string& path, CDocument*& match) const {
  match = nullptr;
  const std::string want = CRecentFileList::Normalize(path);
  for (const auto& d : m_docList) {
    if (!d->GetPathName().empty() && CRecentFileList::Normalize(d->GetPathName()) == want) {
      match = d.get();
      return yesAlreadyOpen;
    }
  }
  return MatchesExtension(path) ? yesAttemptNative : yesAttemptForeign;
}

void CDocTemplate::SetDefaultTitle(CDocument* doc) {
  std::string name;
  // The first untitled document gets number 1, as the count is raised after this call. Without a
  // document name the title is a plain "Untitled" with no number.
  if (GetDocString(name, docName)) name += std::to_string(m_nUntitledCount + 1);
  else name = "Untitled";
  doc->SetTitle(name);
}

void CDocTemplate::CloseAllDocuments(bool) {
  // Each round closes the oldest listed document that is not closing
  // already.  Closing may close (and delete) other documents of any
  // template; whatever stays listed after its own close is deleted here.
  for (;;) {
    CDocument* doc = nullptr;
    for (const auto& d : m_docList)
      if (!d->IsClosing()) {
        doc = d.get();
        break;
      }
    if (!doc) break;
    const auto alive = doc->GetLifetimeToken();
    doc->OnCloseDocument();
    if (!alive.expired()) {
      // Taking the survivor out also ends its part in the loop; left in the list, it would be
      // picked again in the next round.
      std::unique_ptr<CDocument> rest = RemoveDocument(doc);
    }
  }
}

bool CDocTemplate::SaveAllModified() {
  std::vector<std::pair<CDocument*, std::weak_ptr<const void>>> docs;
  // The list is copied with tokens because a save question may lead to documents being closed,
  // which would invalidate iterators into m_docList.
  for (const auto& d : m_docList) docs.emplace_back(d.get(), d->GetLifetimeToken());
  for (const auto& [doc, alive] : docs) {
    if (alive.expired()) continue;  // closed meanwhile
    if (!doc->SaveModified()) return false;
  }
  return true;
}
