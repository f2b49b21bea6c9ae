/*
 * Implements a document's life: its links to views and frames, loading and saving through an
 * archive, the question about unsaved changes, and closing. To notice changes made by others, it
 * remembers a stamp and content hash of its own file on disk; a save under another name goes into
 * a second, "written" record, which SetPathName turns into the first when the document takes that
 * name. Closing destroys the frames, detaches the views, empties the document and may finally
 * delete it, so callers must not use a document after a call that can close it.
 */
#include "platform/docview/Document.h"

#include <algorithm>
#include <filesystem>
#include <new>
#include <utility>
#include <unistd.h>

#include "platform/core/Archive.h"
#include "platform/core/FileIO.h"
#include "platform/core/UiBackend.h"
#include "platform/docview/CommandIds.h"
#include "platform/docview/DocManager.h"
#include "platform/docview/DocTemplate.h"
#include "platform/docview/FrameWnd.h"
#include "platform/docview/View.h"

SX_IMPLEMENT_DYNAMIC(CDocument, CCmdTarget, 0xFFFF)

namespace {

// Cuts at either kind of slash; a path that ends in one gives an empty name.
std::string FileNameOf(const std::string& path) {
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Works on the text of the path: "/a/../b" becomes "/b", but symbolic links are not resolved and
// the file need not exist. If the absolute form cannot be found, the path comes back unchanged.
std::string AbsoluteOf(const std::string& path) {
  if (path.empty()) return {};
  std::error_code ec;
  const std::filesystem::path full = std::filesystem::absolute(path, ec);
  return ec ? path : full.lexically_normal().string();
}

// Runs one step of an open or a save; a file, archive or memory failure is
// reported (an archive failure while loading as a bad format) and gives
// false.
template <class Step>
bool RunReported(CDocument& doc, std::string& lastError, const std::string& path, bool saving, Step step) {
  // Cleared first, so after a success the last error is empty. Exceptions of types not caught
  // below pass on to the caller.
  lastError.clear();
  try {
    step();
    return true;
  } catch (const CArchiveException& e) {
    lastError = e.what();
    doc.ReportSaveLoadException(path, e.what(), saving, !saving);
  } catch (const CFileException& e) {
    lastError = e.what();
    doc.ReportSaveLoadException(path, e.what(), saving, false);
  } catch (const std::bad_alloc&) {
    lastError = "out of memory";
    doc.ReportSaveLoadException(path, "out of memory", saving, false);
  }
  return false;
}

// Keeps the version on disk of `path` as a backup (BackupNameFor) before
// the user's version goes over it; when that name cannot be written the
// save stops, and the reason says what the user can do.
void KeepOtherVersion(const std::string& path) {
  try {
    KeepBackupCopy(path);
  } catch (const CFileException& e) {
    // Thrown again as the same type, with its error number and file name, so that RunReported
    // around the save catches it and shows the longer text.
    throw CFileException(e.m_errno, e.m_strFileName,
                         std::string(e.what()) +
                             ".\nYour version was not saved and the other version is left as it is. Save your "
                             "changes under another name with Save As, or answer No to \"Write your version over "
                             "it?\" to keep the other version.");
  }
}

}  // namespace

// The shared value carries no information; it expires with the document, and that is what holders
// of a lifetime token test.
CDocument::CDocument() : m_lifetime(std::make_shared<int>(0)) {
  AddCommand(ID_FILE_CLOSE, [this] { OnFileClose(); });
  AddCommand(ID_FILE_SAVE, [this] { OnFileSave(); });
  AddCommand(ID_FILE_SAVE_AS, [this] { OnFileSaveAs(); });
}

// Views and frames are not owned here and may outlive the document, so their back pointers are
// cleared.
CDocument::~CDocument() {
  for (CView* view : m_viewList) view->m_pDocument = nullptr;
  for (CFrameWnd* frame : m_frameList) frame->m_pDocument = nullptr;
}

void CDocument::SetTitle(const std::string& title) {
  m_strTitle = title;
  for (CFrameWnd* frame : m_frameList) frame->OnUpdateFrameTitle();
}

void CDocument::SetPathName(const std::string& path, bool addToMRU) {
  // The file just written under this name is now the document's own.
  if (!path.empty() && !m_strWrittenPath.empty() && AbsoluteOf(path) == m_strWrittenPath) {
    // Emptying the written record as it is taken over keeps a later SetPathName from applying the
    // same old stamp again.
    m_strStampPath = std::exchange(m_strWrittenPath, {});
    m_diskStamp = m_writtenStamp;
    m_bDiskContentKnown = true;
    m_nDiskContent = m_nWrittenContent;
  }
  m_strPathName = path;
  SetTitle(FileNameOf(path));
  if (addToMRU && !path.empty())
    if (CDocManager* manager = CDocManager::Current()) manager->AddToRecentFileList(path);
}

void CDocument::SetModifiedFlag(bool modified) { m_bModified = modified; }

void CDocument::AddView(CView* view) {
  if (!view || std::find(m_viewList.begin(), m_viewList.end(), view) != m_viewList.end()) return;
  // A view belongs to one document at a time. Taking the last view from its old document can close
  // and delete that document if it is set to auto-delete.
  if (view->m_pDocument && view->m_pDocument != this) view->m_pDocument->RemoveView(view);
  m_viewList.push_back(view);
  view->m_pDocument = this;
  OnChangedViewList();
}

// Unlinks the view without telling the document that its list changed. OnCloseDocument relies on
// this quiet form; RemoveView adds the notice, after which the document may be gone.
bool CDocument::DetachView(CView* view) {
  auto it = std::find(m_viewList.begin(), m_viewList.end(), view);
  if (it == m_viewList.end()) return false;
  m_viewList.erase(it);
  view->m_pDocument = nullptr;
  return true;
}

void CDocument::RemoveView(CView* view) {
  if (DetachView(view)) OnChangedViewList();
}

void CDocument::UpdateAllViews(CView* sender, intptr_t hint, CObject* pHint) {
  // Copy: a view may add or remove views while it updates.
  const std::vector<CView*> views = m_viewList;
  // Each view is looked up again before its call, because an earlier one may have removed it, and
  // it may no longer exist. Views added during the round are not called.
  for (CView* view : views)
    if (view != sender && std::find(m_viewList.begin(), m_viewList.end(), view) != m_viewList.end())
      view->OnUpdate(sender, hint, pHint);
}

void CDocument::AddFrame(CFrameWnd* frame) {
  if (std::find(m_frameList.begin(), m_frameList.end(), frame) == m_frameList.end()) m_frameList.push_back(frame);
}

void CDocument::RemoveFrame(CFrameWnd* frame) {
  m_frameList.erase(std::remove(m_frameList.begin(), m_frameList.end(), frame), m_frameList.end());
}

void CDocument::UpdateFrameCounts() {
  const size_t count = m_frameList.size();
  int n = 0;
  for (CFrameWnd* frame : m_frameList) {
    // A single frame gets 0, meaning no number; three frames get 1, 2 and 3 in list order.
    frame->m_nWindow = count > 1 ? ++n : 0;
    frame->OnUpdateFrameTitle();
  }
}

// Losing the last view closes an auto-delete document. The closing flag keeps a close already in
// progress from starting another, and the return is needed because OnCloseDocument may have
// deleted this object.
void CDocument::OnChangedViewList() {
  if (m_viewList.empty() && m_bAutoDelete && !m_bClosing) {
    OnCloseDocument();
    return;
  }
  UpdateFrameCounts();
}

bool CDocument::OnNewDocument() {
  DeleteContents();
  m_strPathName.clear();
  SetModifiedFlag(false);
  return true;
}

bool CDocument::OnOpenDocument(const std::string& path) {
  // Taken before reading: a change while it is read counts as a change.
  const FileStamp stamp = StampOfFile(path);
  std::vector<uint8_t> bytes;
  // The whole file is read before the old contents are dropped, so an unreadable file leaves the
  // document as it was. A failure while parsing, further down, leaves it empty.
  if (!RunReported(*this, m_strLastFileError, path, false, [&] { bytes = ReadWholeFile(path); })) return false;
  // The hash must be taken here, since the bytes are moved into the archive below.
  const uint64_t content = ContentHash(bytes.data(), bytes.size());
  DeleteContents();
  const bool loaded = RunReported(*this, m_strLastFileError, path, false, [&] {
    CArchive ar(std::move(bytes), path);
    Serialize(ar);
  });
  if (!loaded) {
    DeleteContents();
    return false;
  }
  // Comes before the two content fields are set, because it marks the content as unknown. It also
  // drops any written record, so a following SetPathName keeps the stamp taken at reading.
  RememberFileVersion(path, stamp);
  m_bDiskContentKnown = true;
  m_nDiskContent = content;
  SetModifiedFlag(false);
  return true;
}

void CDocument::RememberFileVersion(const std::string& path, const FileStamp& stamp) {
  m_strStampPath = AbsoluteOf(path);
  m_diskStamp = stamp;
  m_bDiskContentKnown = false;
  m_strWrittenPath.clear();
}

// Gives the hash only while the document still bears the name it was recorded for; otherwise
// `hash` is left untouched.
bool CDocument::DiskContent(uint64_t& hash) const {
  if (!m_bDiskContentKnown || AbsoluteOf(m_strPathName) != StampedPath()) return false;
  hash = m_nDiskContent;
  return true;
}

bool AskBeforeReplacing(const std::string& path, const std::string& caption, const std::string& name,
                        const std::string& refused, const std::string& question) {
  std::string detail;
  switch (CheckReplace(path, detail)) {
    case ReplaceProblem::notWritable:
      Ui().MessageBox(caption, MB_OK | MB_ICONWARNING,
                      name + " may not be written by you (" + detail + "). " + refused);
      return false;
    case ReplaceProblem::ownerChanges:
      // Any answer but Yes counts as a refusal.
      return Ui().MessageBox(caption, MB_YESNO | MB_ICONWARNING,
                             name + " is not yours alone (" + detail + "). " + question) == IDYES;
    case ReplaceProblem::none:
      break;
  }
  return true;
}

bool CDocument::WrittenContent(const std::string& path, uint64_t& hash) const {
  if (m_strWrittenPath.empty() || AbsoluteOf(path) != m_strWrittenPath) return false;
  hash = m_nWrittenContent;
  return true;
}

// Falls back to the document's own path when no stamp has been recorded. For an untitled document
// both are empty, so the result matches no real file.
std::string CDocument::StampedPath() const {
  return !m_strStampPath.empty() ? m_strStampPath : AbsoluteOf(m_strPathName);
}

// Permission and ownership are settled first, then whether somebody else changed the file.
// `keepOther` becomes true only when the user agrees to replace a changed version.
bool CDocument::MayWriteOver(const std::string& path, bool& keepOther) {
  keepOther = false;
  const std::string name = FileNameOf(path);
  if (!AskBeforeReplacing(path, GetAppTitle(), name,
                          "It was not saved over; save your changes under another name with Save As.",
                          "Saving puts a new file in its place that belongs to you and your group.\n\n"
                          "Save it all the same?"))
    return false;
  // The version check concerns the document's own file, and only if it existed when last stamped;
  // for other targets there is nothing to compare with.
  if (AbsoluteOf(path) != StampedPath() || !m_diskStamp.exists) return true;
  const FileStamp now = StampOfFile(path);
  // A file that has vanished since has no other version to lose.
  if (!now.exists || now == m_diskStamp) return true;
  if (Ui().MessageBox(GetAppTitle(), MB_YESNO | MB_ICONWARNING,
                      name + " was changed on disk since it was opened or last saved here (another program "
                             "wrote it, or another file was put in its place).\n\nWrite your version over it? "
                             "Yes saves it and keeps the other version as " +
                          BackupNameFor(path).filename().string() +
                          "; No leaves the file as it is and saves nothing.") != IDYES)
    return false;
  keepOther = true;
  return true;
}

bool CDocument::OnSaveDocument(const std::string& path) {
  bool keepOther = false;
  if (!MayWriteOver(path, keepOther)) {
    // Set by hand, since RunReported, which records the other failures, has not run yet.
    m_strLastFileError = "not saved over " + path;
    return false;
  }
  uint64_t content = 0;
  // The order protects the file: Serialize must finish before the backup is made, and the backup
  // must succeed before the file is replaced. An exception at either point ends the step with the
  // write not reached.
  const bool saved = RunReported(*this, m_strLastFileError, path, true, [&] {
    CArchive ar(path);
    Serialize(ar);
    if (keepOther) KeepOtherVersion(path);
    // A save under another name is a copy of the document's own file:
    // never readable by more users than that file.
    AtomicWriteOptions options;
    options.modeFrom = m_strPathName;
    WriteFileAtomically(path, ar.Bytes(), options);
    content = ContentHash(ar.Bytes().data(), ar.Bytes().size());
  });
  if (!saved) return false;
  const std::string full = AbsoluteOf(path);
  // A save over the own file refreshes its stamp, so that this write is not taken for a foreign
  // change at the next save. Other targets, including the first save of an untitled document, go
  // into the written record until SetPathName adopts them.
  if (full == StampedPath()) {
    m_strStampPath = full;
    m_diskStamp = StampOfFile(path);
    m_bDiskContentKnown = true;
    m_nDiskContent = content;
  } else {
    m_strWrittenPath = full;
    m_writtenStamp = StampOfFile(path);
    m_nWrittenContent = content;
  }
  SetModifiedFlag(false);
  return true;
}

void CDocument::ReportSaveLoadException(const std::string& /*path*/, const std::string& what, bool saving,
                                        bool badFormat) {
  std::string text = saving ? "Failed to save document." : badFormat ? "Unexpected file format." : "Failed to open document.";
  if (!what.empty()) text += "\n" + what;
  Ui().MessageBox(GetAppTitle(), MB_OK | MB_ICONERROR, text);
}

void CDocument::OnCloseDocument() {
  // Destroying a frame can lead back here; the nested call must do nothing while the outer one is
  // still at work.
  if (m_bClosing) return;
  m_bClosing = true;
  // Removing the views must not close the document a second time.
  const bool autoDelete = m_bAutoDelete;
  m_bAutoDelete = false;
  while (!m_frameList.empty()) {
    CFrameWnd* frame = m_frameList.back();
    frame->DestroyWindow();
    // Guarantees that the loop ends: the frame leaves the list even if DestroyWindow did not take
    // it out.
    RemoveFrame(frame);  // in case the frame was already on its way out
  }
  while (!m_viewList.empty()) DetachView(m_viewList.back());
  m_bAutoDelete = autoDelete;
  DeleteContents();
  // Reset because a document without auto-delete lives on and may be closed again.
  m_bClosing = false;
  // Only a document its template still lists deletes itself; otherwise it is left to whoever holds
  // it.
  if (m_bAutoDelete && m_pDocTemplate && m_pDocTemplate->HasDocument(this)) {
    std::unique_ptr<CDocument> self = m_pDocTemplate->RemoveDocument(this);
    return;  // `self` deletes this document
  }
}

namespace {
uint32_t g_nCloseRound = 0;     // the current close round, 0 when none
// Kept apart from the current round and not reset, so each round gets a fresh number. An answer
// given in round 1 does not count in round 2, and the user is asked again.
uint32_t g_nLastCloseRound = 0;
}  // namespace

CDocument::CloseRound::CloseRound() { g_nCloseRound = ++g_nLastCloseRound; }

// Rounds are meant to run one at a time, as this sets zero and does not restore an earlier number.
CDocument::CloseRound::~CloseRound() { g_nCloseRound = 0; }

// True means the caller may go on, whether the changes were saved, given up or absent; false means
// stop.
bool CDocument::SaveModified() {
  if (!IsModified()) return true;
  // The test for zero matters: answers given outside a round are stored as 0 and would otherwise
  // match, silencing every later question.
  if (g_nCloseRound != 0 && m_nAnsweredRound == g_nCloseRound) return true;
  const int answer = Ui().MessageBox(GetAppTitle(), MB_YESNOCANCEL | MB_ICONQUESTION,
                                     "Save changes to " + SaveQuestionName() + "?");
  switch (answer) {
    case IDYES:
      // A save that fails, or whose file dialog is cancelled, stops the close just as Cancel does.
      if (!DoFileSave()) return false;
      m_nAnsweredRound = g_nCloseRound;
      return true;
    case IDNO:
      // The document can still count as modified after No, so the round number is what prevents a
      // second question in the same round.
      m_nAnsweredRound = g_nCloseRound;
      OnChangesDiscarded();
      return true;
    default:  // Cancel, or a question that could not be asked: keep the document
      return false;
  }
}

std::string CDocument::SaveQuestionName() const {
  return m_strPathName.empty() ? m_strTitle : FileNameOf(m_strPathName);
}

// The question is put off while another frame still shows the document; frames already being
// destroyed do not count. Only the last one asks.
bool CDocument::CanCloseFrame(CFrameWnd* frame) {
  for (CView* view : m_viewList)
    if (view->GetParentFrame() && view->GetParentFrame() != frame) return true;  // another frame shows it
  for (CFrameWnd* other : m_frameList)
    if (other != frame && !other->IsDestroying()) return true;
  return SaveModified();
}

bool CDocument::DoFileSave() {
  if (m_strPathName.empty()) return DoSave({});
  // Existence is tested first so that a missing file is not taken for a read-only one and is saved
  // under its own name.
  if (::access(m_strPathName.c_str(), F_OK) == 0 && ::access(m_strPathName.c_str(), W_OK) != 0)
    return DoSave({});  // read-only: ask for another name
  return DoSave(m_strPathName);
}

// An empty `path` asks the user for a name. With `replace` the document takes the new name;
// without it, it keeps its old one.
bool CDocument::DoSave(const std::string& path, bool replace) {
  std::string newName = path;
  if (newName.empty()) {
    newName = m_strPathName;
    if (newName.empty()) {
      // A name from the title without its marks, and without characters a
      // file name cannot take or blanks at its ends.
      for (char c : SaveQuestionName())
        if (c != '/' && c != '\\' && c != ':' && c != '*' && c != '?' && c != '"' && c != '<' && c != '>' &&
            c != '|')
          newName += c;
      const size_t first = newName.find_first_not_of(' ');
      // A title of blanks alone leaves no name. Otherwise "  ab " has its first other character at
      // 2 and its last at 3, so 3 + 1 - 2 = 2 characters remain, "ab".
      if (first == std::string::npos) newName.clear();
      else newName = newName.substr(first, newName.find_last_not_of(' ') + 1 - first);
      // The template's extension is added only to a name without a dot: "Rules" becomes
      // "Rules.sgm" for ".sgm", while "v1.2" stays as it is.
      std::string ext;
      if (m_pDocTemplate && m_pDocTemplate->GetDocString(ext, CDocTemplate::filterExt) &&
          newName.find('.') == std::string::npos)
        newName += ext;
    }
    const char* title = replace ? "Save As" : "Save a Copy As";
    CDocManager* manager = CDocManager::Current();
    const bool chosen = manager ? manager->DoPromptFileName(newName, title, false, m_pDocTemplate)
                                : CDocManager::PromptFileName(newName, title, false, m_pDocTemplate, {});
    if (!chosen) return false;
  }
  if (!OnSaveDocument(newName)) return false;
  // Must follow the save, as SetPathName adopts the written record that OnSaveDocument has just
  // made.
  if (replace) SetPathName(newName);
  return true;
}

void CDocument::OnFileClose() {
  if (!SaveModified()) return;
  // Has to stay the last statement, because the document may no longer exist when it returns.
  OnCloseDocument();
}
