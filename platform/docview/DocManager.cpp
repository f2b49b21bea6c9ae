/*
 * Opens, creates, saves and closes documents through a list of document templates that it owns.
 * The constructor registers the file commands; New picks a template, while Open and the
 * recent-file entries end in OpenDocumentFile, which asks the templates about the path.
 */
#include "platform/docview/DocManager.h"

#include <algorithm>

#include "platform/core/UiBackend.h"
#include "platform/docview/CommandIds.h"
#include "platform/docview/DocTemplate.h"
#include "platform/docview/Document.h"
#include "platform/docview/FileDialog.h"
#include "platform/docview/FrameWnd.h"
#include "platform/docview/View.h"

SX_IMPLEMENT_DYNAMIC(CDocManager, CCmdTarget, 0xFFFF)

namespace {
CDocManager* g_current = nullptr;

std::string& AppTitle() {
  static std::string title = "Sintarix";
  return title;
}
}  // namespace

const std::string& GetAppTitle() { return AppTitle(); }
void SetAppTitle(const std::string& title) { AppTitle() = title; }

// Managers can nest: the one in force before is remembered and comes back when this one goes,
// which relies on destroying them in reverse order of creation.
CDocManager::CDocManager() : m_previous(g_current) {
  g_current = this;
  AddCommand(ID_FILE_NEW, [this] { OnFileNew(); });
  AddCommand(ID_FILE_OPEN, [this] { OnFileOpen(); });
  AddCommandRange(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE16, [this](unsigned id) { OnOpenRecentFile(id); });
  // With three recent files, the entries at offsets 0 to 2 are enabled and those from 3 on
  // disabled.
  AddUpdateRange(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE16,
                 [this](CCmdUI& ui) { ui.Enable(ui.m_nID - ID_FILE_MRU_FILE1 < m_recentFiles.GetSize()); });
}

CDocManager::~CDocManager() {
  // Documents close while the templates and the current manager are still in place; the templates
  // then go from last to first.
  CloseAllDocuments(true);
  while (!m_templates.empty()) m_templates.pop_back();
  if (g_current == this) g_current = m_previous;
}

CDocManager* CDocManager::Current() { return g_current; }

CDocTemplate* CDocManager::AddDocTemplate(std::unique_ptr<CDocTemplate> tmpl) {
  if (!tmpl) return nullptr;
  m_templates.push_back(std::move(tmpl));
  return m_templates.back().get();
}

std::vector<CDocTemplate*> CDocManager::GetTemplates() const {
  std::vector<CDocTemplate*> out;
  for (const auto& t : m_templates) out.push_back(t.get());
  return out;
}

std::vector<CDocument*> CDocManager::GetDocuments() const {
  std::vector<CDocument*> out;
  for (const auto& t : m_templates)
    for (CDocument* d : t->GetDocuments()) out.push_back(d);
  return out;
}

size_t CDocManager::GetOpenDocumentCount() const {
  size_t n = 0;
  for (const auto& t : m_templates) n += t->GetDocumentCount();
  return n;
}

CDocument* CDocManager::OpenDocumentFile(const std::string& path) {
  if (path.empty()) return nullptr;
  CDocTemplate* native = nullptr;
  // The walk goes on past a template that could open the path, because a later one may have it
  // open already. If none has, the first native match in order of registration is used.
  for (const auto& t : m_templates) {
    CDocument* open = nullptr;
    const auto confidence = t->MatchDocType(path, open);
    if (confidence == CDocTemplate::yesAlreadyOpen) {
      const auto& frames = open->GetFrames();
      if (!frames.empty()) {
        frames.front()->ActivateFrame();
      } else if (t->HasFrameFactory()) {
        // Nothing to bring forward: say so rather than show nothing.
        Ui().MessageBox(GetAppTitle(), MB_OK | MB_ICONINFORMATION,
                        path + " is open already, as part of another document, and has no window of its own. Open "
                               "its window from the document it belongs to.");
      }
      return open;
    }
    if (confidence == CDocTemplate::yesAttemptNative && !native) native = t.get();
  }
  if (!native) {
    Ui().MessageBox(GetAppTitle(), MB_OK | MB_ICONWARNING,
                    "Cannot open " + path + ":\nno document kind uses the extension of this file.");
    return nullptr;
  }
  return native->OpenDocumentFile(path);
}

// Stops at the first template that returns false, leaving the later ones unasked.
bool CDocManager::SaveAllModified() {
  for (const auto& t : m_templates)
    if (!t->SaveAllModified()) return false;
  return true;
}

void CDocManager::CloseAllDocuments(bool endSession) {
  // A document may close documents of other templates, even of templates
  // already walked, or make new ones; go round until nothing is left (a
  // bounded number of times, against documents that keep making others).
  bool again = true;
  for (int round = 0; again && round < 100; ++round) {
    again = false;
    for (const auto& t : m_templates) t->CloseAllDocuments(endSession);
    // Documents already closing do not ask for another round; otherwise one that ends later could
    // use up all 100.
    for (const auto& t : m_templates)
      for (CDocument* d : t->GetDocuments()) again |= !d->IsClosing();
  }
}

// With `tmpl` the dialog offers that template's filter, without it those of `templates`,
// duplicates dropped. `fileName` supplies the initial name and changes just when a name was
// chosen.
bool CDocManager::PromptFileName(std::string& fileName, const std::string& title, bool open, CDocTemplate* tmpl,
                                 const std::vector<CDocTemplate*>& templates) {
  FileDialogRequest request;
  request.open = open;
  request.title = title;
  request.initialName = fileName;
  request.overwritePrompt = !open;
  request.fileMustExist = open;
  std::vector<std::string> filters;
  auto addFilter = [&](CDocTemplate* t) {
    const std::string f = t->GetDocString(CDocTemplate::filterName);
    if (!f.empty() && std::find(filters.begin(), filters.end(), f) == filters.end()) filters.push_back(f);
  };
  if (tmpl) {
    addFilter(tmpl);
    const std::string ext = tmpl->GetDocString(CDocTemplate::filterExt);
    // The default extension is passed without its dot: ".txt" becomes "txt", and "txt" stays as it
    // is.
    request.defaultExt = !ext.empty() && ext[0] == '.' ? ext.substr(1) : ext;
  } else {
    for (CDocTemplate* t : templates) addFilter(t);
  }
  if (open) filters.push_back("All Files (*.*)");
  for (size_t i = 0; i < filters.size(); ++i) request.filter += (i ? "\n" : "") + filters[i];
  std::string chosen;
  if (!RunFileDialog(request, chosen) || chosen.empty()) return false;
  fileName = chosen;
  return true;
}

bool CDocManager::DoPromptFileName(std::string& fileName, const std::string& title, bool open, CDocTemplate* tmpl) {
  return PromptFileName(fileName, title, open, tmpl, GetTemplates());
}

void CDocManager::OnFileNew() {
  if (m_templates.empty()) return;
  CDocTemplate* tmpl = m_templates.front().get();
  // A single template needs no choice. With several, nothing is created when no chooser is
  // installed or it returns null.
  if (m_templates.size() > 1) {
    tmpl = m_chooseTemplate ? m_chooseTemplate(GetTemplates()) : nullptr;
    if (!tmpl) return;
  }
  tmpl->OpenDocumentFile({});
}

void CDocManager::OnFileOpen() {
  std::string path;
  if (!DoPromptFileName(path, "Open", true, nullptr)) return;
  OpenDocumentFile(path);
}

bool CDocManager::OnOpenRecentFile(unsigned id) {
  // For an id below the first one this unsigned subtraction wraps to a large number, so the next
  // line tests `id` itself as well.
  const size_t index = id - ID_FILE_MRU_FILE1;
  if (id < ID_FILE_MRU_FILE1 || index >= m_recentFiles.GetSize()) return false;
  // A copy, so that Remove gets the same path whatever opening does to the list.
  const std::string path = m_recentFiles[index];
  if (OpenDocumentFile(path)) return true;
  // The entry goes whatever the reason for the null result, including a path that no template
  // matches.
  m_recentFiles.Remove(path);
  return false;
}

CDocTemplate* CDocManager::FindTemplate(unsigned resourceId) const {
  for (const auto& t : m_templates)
    if (t->GetResourceId() == resourceId) return t.get();
  return nullptr;
}

// The template must have been added before; for an unknown id `views` is dropped.
bool CDocManager::SetViewFactory(unsigned resourceId, std::function<std::unique_ptr<CView>(CDocument*)> views) {
  CDocTemplate* tmpl = FindTemplate(resourceId);
  if (!tmpl) return false;
  tmpl->SetViewFactory(std::move(views));
  return true;
}
