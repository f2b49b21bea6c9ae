// The document manager: the application's templates (in registration order:
// the order of File New and of the File Open filters), opening files by
// extension, the recent-file list, saving and closing everything at the
// end, and the File New / Open / recent-file commands.
//
// Ownership: the manager owns its templates, and through them every listed
// document.  A manager installs itself as the current one for its lifetime
// (documents reach the recent-file list and the save dialog through it);
// its destructor closes what is still open and restores the previous one.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/docview/CmdTarget.h"
#include "platform/docview/RecentFileList.h"

class CDocTemplate;
class CDocument;
class CProfileStore;
class CView;

// Caption of the framework's own message boxes ("Sintarix").
const std::string& GetAppTitle();
void SetAppTitle(const std::string& title);

class CDocManager : public CCmdTarget {
  SX_DECLARE_DYNAMIC(CDocManager)
 public:
  CDocManager();
  ~CDocManager() override;

  // The installed manager, or null.
  static CDocManager* Current();

  CDocTemplate* AddDocTemplate(std::unique_ptr<CDocTemplate> tmpl);
  std::vector<CDocTemplate*> GetTemplates() const;
  // The template of resource id `resourceId`, or null.
  CDocTemplate* FindTemplate(unsigned resourceId) const;
  // Gives the template of `resourceId` its view factory (the Qt side does
  // this at start-up for each view kind; without it documents have no
  // window).  False when no such template exists.
  bool SetViewFactory(unsigned resourceId, std::function<std::unique_ptr<CView>(CDocument*)> views);

  // Every listed document, template by template.
  std::vector<CDocument*> GetDocuments() const;
  size_t GetOpenDocumentCount() const;

  // Opens `path` with the template whose extension it has.  A document
  // already open from that path is activated and returned instead.  A file
  // no template claims is refused with a message.  Null on failure.
  CDocument* OpenDocumentFile(const std::string& path);

  // SaveModified on every document; false when one was cancelled.
  bool SaveAllModified();
  // Closes every document; tolerates documents that close others.
  void CloseAllDocuments(bool endSession);

  CRecentFileList& GetRecentFileList() { return m_recentFiles; }
  void AddToRecentFileList(const std::string& path) { m_recentFiles.Add(path); }
  void LoadRecentFileList(const CProfileStore& profile) { m_recentFiles.ReadList(profile); }
  void SaveRecentFileList(CProfileStore& profile) const { m_recentFiles.WriteList(profile); }

  // The file dialog for documents: filters of `tmpl` (or of every template
  // when opening without one), default extension from the template.
  // `fileName` holds the initial name and receives the chosen path.
  virtual bool DoPromptFileName(std::string& fileName, const std::string& title, bool open, CDocTemplate* tmpl);
  // The same with the templates for the filter list given.
  static bool PromptFileName(std::string& fileName, const std::string& title, bool open, CDocTemplate* tmpl,
                             const std::vector<CDocTemplate*>& templates);

  // File New with several templates asks which kind through this chooser
  // (the Qt side shows the list of file-new names); with none installed,
  // or when it returns null, nothing is created.
  using TemplateChooser = std::function<CDocTemplate*(const std::vector<CDocTemplate*>& templates)>;
  void SetNewTemplateChooser(TemplateChooser chooser) { m_chooseTemplate = std::move(chooser); }

  // The commands (ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_MRU_FILE1..16).  A
  // recent file that cannot be opened leaves the list.
  void OnFileNew();
  void OnFileOpen();
  bool OnOpenRecentFile(unsigned id);

 private:
  std::vector<std::unique_ptr<CDocTemplate>> m_templates;
  CRecentFileList m_recentFiles;
  TemplateChooser m_chooseTemplate;
  CDocManager* m_previous = nullptr;
};
