// Documents, templates, frames and views run with no window: a document kind
// defined here is created, edited, saved, reopened and closed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <iterator>

#include "platform/core/Archive.h"
#include "platform/core/FileIO.h"
#include "platform/docview/CommandIds.h"
#include "platform/docview/DocManager.h"
#include "platform/docview/DocTemplate.h"
#include "platform/docview/Document.h"
#include "platform/docview/FileDialog.h"
#include "platform/docview/FrameWnd.h"
#include "platform/docview/View.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// A list of numbers with a name, stored as: string name, int32 count, the
// numbers.  `failAfter` makes storing throw after that many numbers.
class CNumbersDoc : public CDocument {
  SX_DECLARE_SERIAL(CNumbersDoc)
 public:
  std::string name;
  std::vector<int32_t> numbers;
  int failAfter = -1;
  int deleteContentsCalls = 0;
  std::vector<bool>* modifiedLog = nullptr;

  void SetModifiedFlag(bool modified = true) override {
    if (modifiedLog) modifiedLog->push_back(modified);
    CDocument::SetModifiedFlag(modified);
  }
  void DeleteContents() override {
    ++deleteContentsCalls;
    name.clear();
    numbers.clear();
  }
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring()) {
      ar << name << static_cast<int32_t>(numbers.size());
      for (size_t i = 0; i < numbers.size(); ++i) {
        if (failAfter >= 0 && static_cast<int>(i) == failAfter) ar.Fail(CArchiveException::generic, "test");
        ar << numbers[i];
      }
    } else {
      ar >> name;
      const uint32_t n = ar.ReadInt32Count(4);
      numbers.resize(n);
      for (auto& v : numbers) ar >> v;
    }
  }
};
SX_IMPLEMENT_SERIAL(CNumbersDoc, CDocument, 1)

int g_viewsAlive = 0;
int g_framesAlive = 0;

class CCountingView : public CView {
 public:
  CCountingView() { ++g_viewsAlive; }
  ~CCountingView() override { --g_viewsAlive; }
  int initialUpdates = 0;
  int updates = 0;
  intptr_t lastHint = 0;
  void OnInitialUpdate() override { ++initialUpdates; }
  void OnUpdate(CView*, intptr_t hint, CObject*) override {
    ++updates;
    lastHint = hint;
  }
};

class CTestFrame : public CFrameWnd {
 public:
  CTestFrame() { ++g_framesAlive; }
  ~CTestFrame() override { --g_framesAlive; }
};

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

const char* kStrings = "Select a Numbers file\n\nNumbers\nNumbers (*.num)\n.num\nSintarix.num\nNumbers Document";

class DocViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_viewsAlive = g_framesAlive = 0;
    numbers = manager.AddDocTemplate(
        std::make_unique<CMultiDocTemplate>(200, kStrings, SX_RUNTIME_CLASS(CNumbersDoc)));
  }
  void WithWindows() {
    numbers->SetFrameFactory([](CDocument*, CFrameWnd*) { return std::make_unique<CTestFrame>(); });
    numbers->SetViewFactory([](CDocument*) { return std::make_unique<CCountingView>(); });
  }
  ScriptedUi ui;
  TempDir dir{"sx-docview"};
  CDocManager manager;
  CDocTemplate* numbers = nullptr;
};

TEST_F(DocViewTest, DocStringFields) {
  struct Case { CDocTemplate::DocStringIndex index; const char* text; };
  const Case cases[] = {
      {CDocTemplate::windowTitle, "Select a Numbers file"}, {CDocTemplate::docName, ""},
      {CDocTemplate::fileNewName, "Numbers"},             {CDocTemplate::filterName, "Numbers (*.num)"},
      {CDocTemplate::filterExt, ".num"},                   {CDocTemplate::regFileTypeId, "Sintarix.num"},
      {CDocTemplate::regFileTypeName, "Numbers Document"},
  };
  for (const auto& c : cases) {
    std::string s = "junk";
    EXPECT_EQ(numbers->GetDocString(s, c.index), *c.text != '\0') << c.index;
    EXPECT_EQ(s, c.text) << c.index;
  }
  CMultiDocTemplate shortOne(1, "Title\n\nNew", SX_RUNTIME_CLASS(CNumbersDoc));
  EXPECT_EQ(shortOne.GetDocString(CDocTemplate::fileNewName), "New");
  EXPECT_EQ(shortOne.GetDocString(CDocTemplate::regFileTypeName), "");
}

TEST_F(DocViewTest, CreateModifySaveReopenClose) {
  std::vector<bool> log;
  auto* doc = static_cast<CNumbersDoc*>(numbers->CreateNewDocument());
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->GetDocTemplate(), numbers);
  EXPECT_TRUE(doc->GetFrames().empty());
  doc->modifiedLog = &log;
  ASSERT_TRUE(doc->OnNewDocument());
  doc->name = "primes";
  doc->numbers = {2, 3, 5, 7};
  doc->SetModifiedFlag();

  const std::string path = (dir.path / "primes.num").string();
  ASSERT_TRUE(doc->DoSave(path));
  EXPECT_FALSE(doc->IsModified());
  EXPECT_EQ(doc->GetPathName(), path);
  EXPECT_EQ(doc->GetTitle(), "primes.num");
  EXPECT_EQ(log, (std::vector<bool>{false, true, false}));  // every change went through the virtual
  EXPECT_EQ(manager.GetRecentFileList().Entries(), std::vector<std::string>{path});

  // The bytes are exactly the archive of the contents.
  CArchive expected;
  expected << std::string("primes") << int32_t(4) << int32_t(2) << int32_t(3) << int32_t(5) << int32_t(7);
  const auto stored = ReadWholeFile(path);
  EXPECT_EQ(stored, expected.Bytes());

  numbers->CloseAllDocuments(false);
  EXPECT_EQ(numbers->GetDocumentCount(), 0u);

  // Reopened through the manager by its extension; not marked modified while loading.
  auto* again = static_cast<CNumbersDoc*>(manager.OpenDocumentFile(path));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->name, "primes");
  EXPECT_EQ(again->numbers, (std::vector<int32_t>{2, 3, 5, 7}));
  EXPECT_FALSE(again->IsModified());
  // Opening the same path again gives the same document.
  EXPECT_EQ(manager.OpenDocumentFile(path), again);
  EXPECT_EQ(numbers->GetDocumentCount(), 1u);

  // Store again: identical bytes.
  ASSERT_TRUE(again->OnSaveDocument(path));
  EXPECT_EQ(ReadWholeFile(path), stored);

  // Close with the question: Yes saves the change.
  again->numbers.push_back(11);
  again->SetModifiedFlag();
  ui.AnswerBox(IDYES);
  again->OnFileClose();
  EXPECT_EQ(ui.Boxes(), std::vector<std::string>{"Save changes to primes.num?"});
  EXPECT_EQ(ui.Shown_().back().type, MB_YESNOCANCEL | MB_ICONQUESTION);
  EXPECT_EQ(numbers->GetDocumentCount(), 0u);
  auto* third = static_cast<CNumbersDoc*>(manager.OpenDocumentFile(path));
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(third->numbers.size(), 5u);
}

// Opening a file whose document is open with its window activates that
// window; a document of it kept without a window (part of another one) is
// not shown silently as nothing: the user is told.
TEST_F(DocViewTest, OpeningAFileOpenWithoutAWindowSaysSo) {
  WithWindows();
  const std::string path = (dir.path / "kept.num").string();
  {
    CNumbersDoc file;
    file.numbers = {1};
    ASSERT_TRUE(file.OnSaveDocument(path));
  }
  auto* doc = static_cast<CNumbersDoc*>(manager.OpenDocumentFile(path));
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(doc->GetFrames().size(), 1u);
  EXPECT_EQ(manager.OpenDocumentFile(path), doc);
  EXPECT_TRUE(ui.Boxes().empty());

  doc->m_bAutoDelete = false;  // kept by its owner when its window goes
  doc->GetFrames().front()->DestroyWindow();
  ASSERT_TRUE(doc->GetFrames().empty());
  ASSERT_EQ(numbers->GetDocumentCount(), 1u);
  EXPECT_EQ(manager.OpenDocumentFile(path), doc);
  const std::vector<std::string> told = ui.Boxes();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find(path + " is open already"), std::string::npos) << told[0];
  EXPECT_NE(told[0].find("no window of its own"), std::string::npos) << told[0];
}

TEST_F(DocViewTest, SaveQuestionAnswers) {
  const std::string path = (dir.path / "a.num").string();
  struct Case { int answer; bool closes; bool saved; };
  // A question that could not be shown (0) keeps the document like Cancel.
  const Case cases[] = {{IDYES, true, true}, {IDNO, true, false}, {IDCANCEL, false, false}, {0, false, false}};
  for (const auto& c : cases) {
    fs::remove(path);
    auto* doc = static_cast<CNumbersDoc*>(numbers->CreateNewDocument());
    doc->SetPathName(path, false);
    doc->numbers = {1};
    doc->SetModifiedFlag();
    const auto alive = doc->GetLifetimeToken();
    ui.AnswerBox(c.answer);
    doc->OnFileClose();
    EXPECT_EQ(alive.expired(), c.closes) << c.answer;
    EXPECT_EQ(fs::exists(path), c.saved) << c.answer;
    if (!alive.expired()) {
      EXPECT_TRUE(doc->IsModified());
      numbers->RemoveDocument(doc);
    }
  }
  EXPECT_TRUE(ui.AllAnswersUsed());
  // Unmodified: no question at all.
  auto* clean = numbers->CreateNewDocument();
  clean->OnFileClose();
  EXPECT_EQ(numbers->GetDocumentCount(), 0u);
}

TEST_F(DocViewTest, FailedSaveLeavesTheOldFile) {
  auto* doc = static_cast<CNumbersDoc*>(numbers->CreateNewDocument());
  doc->name = "old";
  doc->numbers = {1, 2, 3};
  const std::string path = (dir.path / "keep.num").string();
  ASSERT_TRUE(doc->DoSave(path));
  const std::string before = ReadText(path);

  // The archive fails half-way: nothing reaches the file.
  doc->name = "new";
  doc->numbers = {9, 9, 9, 9};
  doc->failAfter = 2;
  doc->SetModifiedFlag();
  EXPECT_FALSE(doc->DoFileSave());
  EXPECT_TRUE(doc->IsModified());
  EXPECT_EQ(ReadText(path), before);
  ASSERT_EQ(ui.Boxes().size(), 1u);
  EXPECT_EQ(ui.Boxes()[0].rfind("Failed to save document.", 0), 0u) << ui.Boxes()[0];

  // The target cannot be replaced (it is a folder), and a missing folder.
  doc->failAfter = -1;
  const fs::path folder = dir.path / "folder.num";
  fs::create_directory(folder);
  fs::path hostage = folder / "inside";
  std::ofstream(hostage) << "x";
  EXPECT_FALSE(doc->OnSaveDocument(folder.string()));
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(ReadText(hostage), "x");
  EXPECT_FALSE(doc->OnSaveDocument((dir.path / "missing" / "x.num").string()));
  EXPECT_EQ(ui.Boxes().size(), 3u);
  // No temporary file is left behind.
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(dir.path)) files += e.is_regular_file();
  EXPECT_EQ(files, 1u);
  EXPECT_EQ(doc->GetPathName(), path);
}

TEST_F(DocViewTest, DamagedOrMissingFileFailsCleanly) {
  const fs::path damaged = dir.path / "bad.num";
  {
    CArchive ar;
    ar << std::string("x") << int32_t(1000000);  // a count far beyond the bytes
    WriteFileAtomically(damaged, ar.Bytes());
  }
  EXPECT_EQ(manager.OpenDocumentFile(damaged.string()), nullptr);
  EXPECT_EQ(manager.OpenDocumentFile((dir.path / "none.num").string()), nullptr);
  EXPECT_EQ(numbers->GetDocumentCount(), 0u);
  ASSERT_EQ(ui.Boxes().size(), 2u);
  EXPECT_EQ(ui.Boxes()[0].rfind("Unexpected file format.", 0), 0u) << ui.Boxes()[0];
  EXPECT_EQ(ui.Boxes()[1].rfind("Failed to open document.", 0), 0u) << ui.Boxes()[1];
  // Failed opens do not enter the recent-file list.
  EXPECT_TRUE(manager.GetRecentFileList().IsEmpty());
  // A file no template claims.
  EXPECT_EQ(manager.OpenDocumentFile((dir.path / "x.other").string()), nullptr);
  EXPECT_EQ(ui.Boxes().size(), 3u);
}

TEST_F(DocViewTest, SaveAsAsksForTheName) {
  FileDialogRequest seen;
  const std::string chosen = (dir.path / "chosen.num").string();
  int asked = 0;
  SetFileDialogHook([&](const FileDialogRequest& r, std::string& path) {
    seen = r;
    ++asked;
    if (asked == 2) return false;  // the second time: cancelled
    path = chosen;
    return true;
  });
  auto* doc = numbers->OpenDocumentFile({});
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->GetTitle(), "Untitled");
  doc->SetModifiedFlag();
  ASSERT_TRUE(doc->DoFileSave());  // no path yet: Save As
  EXPECT_FALSE(seen.open);
  EXPECT_TRUE(seen.overwritePrompt);
  EXPECT_EQ(seen.defaultExt, "num");
  EXPECT_EQ(seen.filter, "Numbers (*.num)");
  EXPECT_EQ(seen.initialName, "Untitled.num");
  EXPECT_EQ(doc->GetPathName(), chosen);
  EXPECT_TRUE(fs::exists(chosen));
  doc->SetModifiedFlag();
  EXPECT_FALSE(doc->DoSave({}));  // cancelled
  EXPECT_TRUE(doc->IsModified());
  EXPECT_EQ(doc->GetPathName(), chosen);
  SetFileDialogHook({});
}

TEST_F(DocViewTest, FramesViewsAndAutoDelete) {
  WithWindows();
  auto* doc = numbers->OpenDocumentFile({});
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(doc->GetFrames().size(), 1u);
  CFrameWnd* frame = doc->GetFrames()[0];
  auto* view = static_cast<CCountingView*>(frame->GetActiveView());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->GetDocument(), doc);
  EXPECT_EQ(view->GetParentFrame(), frame);
  EXPECT_EQ(view->initialUpdates, 1);
  EXPECT_TRUE(frame->IsWindowVisible());
  EXPECT_EQ(frame->GetWindowText(), "Untitled");

  // A second frame: the titles are numbered, updates reach both views.
  CFrameWnd* second = numbers->CreateNewFrame(doc, frame);
  numbers->InitialUpdateFrame(second, doc);
  EXPECT_EQ(frame->GetWindowText(), "Untitled:1");
  EXPECT_EQ(second->GetWindowText(), "Untitled:2");
  doc->UpdateAllViews(view, 7);
  auto* view2 = static_cast<CCountingView*>(second->GetActiveView());
  EXPECT_EQ(view->updates, 0);
  EXPECT_EQ(view2->updates, 1);
  EXPECT_EQ(view2->lastHint, 7);
  view2->SetTitle("Numbers view");
  EXPECT_EQ(second->GetWindowText(), "Numbers view:2");  // numbered as the document title is

  // Closing one of two frames asks nothing, even when modified.
  doc->SetModifiedFlag();
  EXPECT_TRUE(second->OnClose());
  EXPECT_EQ(g_framesAlive, 1);
  EXPECT_EQ(frame->GetWindowText(), "Untitled");
  // The last frame: the save question; Cancel vetoes the close.
  ui.AnswerBox(IDCANCEL);
  EXPECT_FALSE(frame->OnClose());
  EXPECT_EQ(g_framesAlive, 1);
  // No: the frame, its view and the document go.
  ui.AnswerBox(IDNO);
  const auto alive = doc->GetLifetimeToken();
  EXPECT_TRUE(frame->OnClose());
  EXPECT_TRUE(alive.expired());
  EXPECT_EQ(g_framesAlive, 0);
  EXPECT_EQ(g_viewsAlive, 0);
  EXPECT_EQ(ui.Boxes().size(), 2u);
}

// Keeps itself alive without views, as a component of another document does.
class CComponentDoc : public CNumbersDoc {
 public:
  void OnChangedViewList() override {
    if (GetViews().empty()) {
      UpdateFrameCounts();
      return;
    }
    CNumbersDoc::OnChangedViewList();
  }
};

TEST_F(DocViewTest, OverriddenViewListRuleKeepsTheDocument) {
  CMultiDocTemplate* comp = static_cast<CMultiDocTemplate*>(manager.AddDocTemplate(std::make_unique<CMultiDocTemplate>(
      201, "\n\nComponent\n\n.cmp", [] { return std::make_unique<CComponentDoc>(); },
      [](CDocument*, CFrameWnd*) { return std::make_unique<CTestFrame>(); },
      [](CDocument*) { return std::make_unique<CCountingView>(); })));
  CDocument* doc = comp->CreateNewDocument();
  CFrameWnd* frame = comp->CreateNewFrame(doc, nullptr);
  comp->InitialUpdateFrame(frame, doc);
  frame->DestroyWindow();
  EXPECT_EQ(comp->GetDocumentCount(), 1u);
  EXPECT_TRUE(doc->GetViews().empty());
  EXPECT_TRUE(doc->GetFrames().empty());
  // A view deleted directly (as a toolkit may) also detaches cleanly.
  CFrameWnd* again = comp->CreateNewFrame(doc, nullptr);
  delete again->GetActiveView();
  EXPECT_TRUE(doc->GetViews().empty());
  EXPECT_TRUE(again->GetViews().empty());
  doc->OnCloseDocument();  // destroys the empty frame and deletes the document
  EXPECT_EQ(comp->GetDocumentCount(), 0u);
  EXPECT_EQ(g_framesAlive, 0);
}

// A document that closes its dependants when it closes; the dependants
// report when they are deleted.
class COwnerDoc : public CNumbersDoc {
 public:
  std::vector<CDocument*> dependants;
  void DeleteContents() override {
    std::vector<CDocument*> deps;
    deps.swap(dependants);
    for (CDocument* d : deps) d->OnCloseDocument();
    CNumbersDoc::DeleteContents();
  }
};
class CDependantDoc : public CNumbersDoc {
 public:
  int* gone = nullptr;
  ~CDependantDoc() override { ++*gone; }
};

TEST_F(DocViewTest, CloseAllToleratesDocumentsClosingOthers) {
  int gone = 0;
  auto* mixed = manager.AddDocTemplate(std::make_unique<CMultiDocTemplate>(
      202, "\n\nMixed\n\n.mix", [] { return std::make_unique<COwnerDoc>(); }));
  auto* deps = manager.AddDocTemplate(std::make_unique<CMultiDocTemplate>(
      203, "\n\nDep\n\n.dep", [] { return std::make_unique<CDependantDoc>(); }));
  auto dependant = [&](CDocTemplate* t) {
    auto d = std::make_unique<CDependantDoc>();
    d->gone = &gone;
    return t->AddDocument(std::move(d));
  };
  // Owners and their dependants interleaved in one list, plus dependants in
  // a template of their own, listed before and after.
  CDocument* before = dependant(deps);
  auto* ownerA = static_cast<COwnerDoc*>(mixed->CreateNewDocument());
  CDocument* a1 = dependant(mixed);
  auto* ownerB = static_cast<COwnerDoc*>(mixed->CreateNewDocument());
  CDocument* b1 = dependant(mixed);
  CDocument* a2 = dependant(mixed);
  CDocument* after = dependant(deps);
  ownerA->dependants = {a1, a2, after};
  ownerB->dependants = {b1, before};
  numbers->CreateNewDocument();

  mixed->CloseAllDocuments(true);
  EXPECT_EQ(mixed->GetDocumentCount(), 0u);
  EXPECT_EQ(deps->GetDocumentCount(), 0u);
  EXPECT_EQ(gone, 5);
  EXPECT_EQ(manager.GetOpenDocumentCount(), 1u);
  manager.CloseAllDocuments(true);
  EXPECT_EQ(manager.GetOpenDocumentCount(), 0u);
}

TEST_F(DocViewTest, SaveAllModifiedStopsAtCancel) {
  auto* a = numbers->CreateNewDocument();
  auto* b = numbers->CreateNewDocument();
  a->SetPathName((dir.path / "a.num").string(), false);
  b->SetPathName((dir.path / "b.num").string(), false);
  a->SetModifiedFlag();
  b->SetModifiedFlag();
  ui.AnswerBox(IDYES);
  ui.AnswerBox(IDCANCEL);
  EXPECT_FALSE(manager.SaveAllModified());
  EXPECT_TRUE(fs::exists(dir.path / "a.num"));
  EXPECT_FALSE(a->IsModified());
  EXPECT_TRUE(b->IsModified());
  ui.AnswerBox(IDNO);
  EXPECT_TRUE(manager.SaveAllModified());
  EXPECT_EQ(ui.Boxes().size(), 3u);
}

TEST_F(DocViewTest, FileCommandsThroughTheManager) {
  const std::string path = (dir.path / "r.num").string();
  {
    auto* doc = numbers->CreateNewDocument();
    ASSERT_TRUE(doc->DoSave(path));
    numbers->CloseAllDocuments(false);
  }
  FileDialogRequest seen;
  SetFileDialogHook([&](const FileDialogRequest& r, std::string& p) {
    seen = r;
    p = path;
    return true;
  });
  EXPECT_TRUE(manager.OnCmdMsg(ID_FILE_OPEN, nullptr));
  EXPECT_TRUE(seen.open);
  EXPECT_TRUE(seen.fileMustExist);
  EXPECT_EQ(seen.filter, "Numbers (*.num)\nAll Files (*.*)");
  EXPECT_EQ(numbers->GetDocumentCount(), 1u);
  SetFileDialogHook({});
  numbers->CloseAllDocuments(false);

  // Recent files: an entry that opens moves to the front; one that fails leaves.
  manager.AddToRecentFileList((dir.path / "gone.num").string());
  ASSERT_EQ(manager.GetRecentFileList().GetSize(), 2u);
  EXPECT_TRUE(manager.OnCmdMsg(ID_FILE_MRU_FILE1 + 1, nullptr));
  EXPECT_EQ(manager.GetRecentFileList()[0], path);
  EXPECT_EQ(numbers->GetDocumentCount(), 1u);
  ui.ExpectBox("Failed to open document.");  // the missing file is reported, then dropped
  EXPECT_TRUE(manager.OnCmdMsg(ID_FILE_MRU_FILE1 + 1, nullptr));  // gone.num
  EXPECT_EQ(manager.GetRecentFileList().Entries(), std::vector<std::string>{path});
  CCmdUI second(ID_FILE_MRU_FILE1 + 1), first(ID_FILE_MRU_FILE1);
  manager.OnCmdMsg(second.m_nID, &second);
  manager.OnCmdMsg(first.m_nID, &first);
  EXPECT_FALSE(second.m_bEnabled);
  EXPECT_TRUE(first.m_bEnabled);

  // File New with one template makes an untitled document.
  EXPECT_TRUE(manager.OnCmdMsg(ID_FILE_NEW, nullptr));
  EXPECT_EQ(numbers->GetDocumentCount(), 2u);
}

// Another program changes the document's file after it was opened or saved
// (in place, in size, or another file put in its place): Save asks; No
// writes nothing and leaves the other version alone, Yes writes and keeps
// it as "<file>.bak".  Saving again asks nothing.
TEST_F(DocViewTest, AFileChangedOnDiskIsNotWrittenOverUnasked) {
  const std::string path = (dir.path / "d.num").string();
  const std::string bak = path + ".bak";
  struct Case {
    const char* what;
    bool opened;  // the document was opened from the file, else saved there
    void (*change)(const std::string& path);
  };
  const Case cases[] = {
      {"time", true,
       [](const std::string& p) {
         const auto was = fs::last_write_time(p);
         std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(-1, std::ios::end);
         f.put('\x7f');  // same size, same file
         f.close();
         fs::last_write_time(p, was + std::chrono::seconds(5));
       }},
      {"size", false, [](const std::string& p) { std::ofstream(p, std::ios::app | std::ios::binary) << "more"; }},
      {"identity", false,
       [](const std::string& p) {
         // Same size and time, another file.
         const auto was = fs::last_write_time(p);
         std::vector<uint8_t> bytes = ReadWholeFile(p);
         bytes.back() ^= 0x55;
         const std::string other = p + ".other";
         std::ofstream(other, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                      static_cast<std::streamsize>(bytes.size()));
         fs::last_write_time(other, was);
         fs::rename(other, p);
       }},
  };
  for (const auto& c : cases) {
    fs::remove(path);
    fs::remove(bak);
    auto* doc = static_cast<CNumbersDoc*>(numbers->CreateNewDocument());
    doc->numbers = {1, 2};
    ASSERT_TRUE(doc->DoSave(path)) << c.what;
    if (c.opened) {
      numbers->CloseAllDocuments(false);
      doc = static_cast<CNumbersDoc*>(manager.OpenDocumentFile(path));
      ASSERT_NE(doc, nullptr) << c.what;
    }
    c.change(path);
    const std::string other = ReadText(path);
    doc->numbers.push_back(3);
    doc->SetModifiedFlag();

    ui.ExpectBox("d.num was changed on disk since it was opened or last saved here", IDNO);
    EXPECT_FALSE(doc->DoFileSave()) << c.what;
    EXPECT_EQ(ReadText(path), other) << c.what;
    EXPECT_FALSE(fs::exists(bak)) << c.what;
    EXPECT_TRUE(doc->IsModified()) << c.what;

    ui.ExpectBox("Yes saves it and keeps the other version as d.num.bak", IDYES);
    EXPECT_TRUE(doc->DoFileSave()) << c.what;
    EXPECT_EQ(ReadText(bak), other) << c.what;
    EXPECT_FALSE(doc->IsModified()) << c.what;
    auto* again = static_cast<CNumbersDoc*>(manager.OpenDocumentFile(path));
    ASSERT_EQ(again, doc) << c.what;  // the same document: reread it alongside
    CNumbersDoc reread;
    ASSERT_TRUE(reread.OnOpenDocument(path)) << c.what;
    EXPECT_EQ(reread.numbers, (std::vector<int32_t>{1, 2, 3})) << c.what;

    // Now the file is the document's own version again.
    doc->SetModifiedFlag();
    EXPECT_TRUE(doc->DoFileSave()) << c.what;
    EXPECT_TRUE(ui.AllAnswersUsed()) << c.what;
    numbers->CloseAllDocuments(false);
  }
  EXPECT_EQ(ui.Boxes().size(), 6u);
}

// The backup of a version changed on disk is a name of the program's own:
// a link planted under it is not written through but passed over, and the
// version goes under the next free name.
TEST_F(DocViewTest, TheBackupOfAChangedFileIsNeverWrittenThroughALink) {
  const std::string path = (dir.path / "l.num").string();
  const std::string elsewhere = (dir.path / "elsewhere").string();
  std::ofstream(elsewhere) << "keep";
  auto* doc = static_cast<CNumbersDoc*>(numbers->CreateNewDocument());
  doc->numbers = {1};
  ASSERT_TRUE(doc->DoSave(path));
  std::ofstream(path, std::ios::app | std::ios::binary) << "more";
  const std::string other = ReadText(path);
  fs::create_symlink(elsewhere, path + ".bak");
  doc->numbers.push_back(2);
  doc->SetModifiedFlag();
  // The link is passed over: the box names the backup that is written.
  ui.ExpectBox("l.num was changed on disk since it was opened or last saved here", IDYES);
  EXPECT_TRUE(doc->DoFileSave());
  EXPECT_NE(ui.Boxes().back().find("keeps the other version as l.num.2.bak;"), std::string::npos);
  EXPECT_EQ(ReadText(elsewhere), "keep");
  EXPECT_EQ(ReadText(path + ".2.bak"), other);
  EXPECT_TRUE(fs::is_symlink(path + ".bak"));
  EXPECT_FALSE(doc->IsModified());
  EXPECT_TRUE(ui.AllAnswersUsed());
  numbers->CloseAllDocuments(false);
}

// A file that its permissions do not let this user write is not replaced,
// also by root, and the refusal names Save As; a file root may
// write keeps its owner and group.
TEST_F(DocViewTest, AFileNotTheUsersToWriteIsNotReplaced) {
  const std::string path = (dir.path / "o.num").string();
  auto* doc = static_cast<CNumbersDoc*>(numbers->CreateNewDocument());
  doc->numbers = {1};
  ASSERT_TRUE(doc->DoSave(path));
  const passwd* nobody = ::getpwnam("nobody");
  const group* nogroup = ::getgrnam("nogroup");
  const bool root = ::geteuid() == 0 && nobody && nogroup;
  struct stat before {};
  auto refused = [&](const char* what, const std::string& detail) {
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    const std::string text = ReadText(path);
    doc->numbers.push_back(2);
    doc->SetModifiedFlag();
    ui.ExpectBox("o.num may not be written by you (" + detail);
    EXPECT_FALSE(doc->OnSaveDocument(path)) << what;
    EXPECT_NE(ui.Boxes().back().find("save your changes under another name with Save As."), std::string::npos);
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << what;
    EXPECT_EQ(after.st_uid, before.st_uid) << what;
    EXPECT_EQ(after.st_gid, before.st_gid) << what;
    EXPECT_EQ(ReadText(path), text) << what;
    EXPECT_TRUE(doc->IsModified()) << what;
  };
  // Read-only for its owner.
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  refused("0444", "owner " + std::string(::getpwuid(::geteuid())->pw_name));
  if (!root) GTEST_SKIP() << "the cases of another owner need root";
  ASSERT_EQ(::chown(path.c_str(), nobody->pw_uid, nogroup->gr_gid), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  refused("nobody:nogroup 0640", "owner nobody, group nogroup, mode 0640");
  // Others may write it: it is saved, and stays nobody's.
  ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
  ui.Clear();
  EXPECT_TRUE(doc->OnSaveDocument(path));
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_uid, nobody->pw_uid);
  EXPECT_EQ(after.st_gid, nogroup->gr_gid);
  EXPECT_EQ(after.st_mode & 0777, 0666u);
  EXPECT_EQ(ui.Boxes(), std::vector<std::string>{});
}

}  // namespace
