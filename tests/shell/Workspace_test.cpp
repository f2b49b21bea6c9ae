// The workspace document and file, its commands without the tree, and the
// rescue saves on a stepped clock.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <functional>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/core/Archive.h"
#include "platform/core/FileIO.h"
#include "platform/core/FileLock.h"
#include "platform/docview/DocTemplate.h"
#include "platform/docview/FileDialog.h"
#include "platform/docview/ProfileStore.h"
#include "platform/docview/Timer.h"
#include "engine/SentenceAnalysis.h"
#include "grammar/MorphGramDoc.h"
#include "grammar/ParseForestDoc.h"
#include "grammar/ParseTreeDoc.h"
#include "grammar/SynGramDoc.h"
#include "shell/CorpStatDoc.h"
#include "shell/DocTemplates.h"
#include "shell/ToParseDocument.h"
#include "shell/LanguageDoc.h"
#include "shell/LingWorkSpaceDoc.h"
#include "shell/RescueSave.h"
#include "shell/WorkspaceCommands.h"
#include "shell/app/WorkbenchApp.h"
#include "tests/grammar/ParseTemplates.h"
#include "tests/grammar/ProcedureFixture.h"
#include "tests/shell/WorkDirFixture.h"
#include "tests/support/ByteBuilder.h"
#include "tests/support/GrammarFixture.h"
#include "tests/support/RunProgram.h"
#include "tests/support/ScriptedUi.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> Store(CLingWorkSpaceDoc& doc) {
  CArchive ar;
  doc.Serialize(ar);
  return ar.TakeBytes();
}

ByteBuilder WorkspaceRecord() { return ByteBuilder().ClassRecord("CLingWorkSpaceDoc", 0x0100); }

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) { WriteFileAtomically(path, bytes); }
void WriteText(const std::string& path, const std::string& text) { WriteBytes(path, {text.begin(), text.end()}); }

bool Contains(const std::vector<std::string>& texts, const std::string& part) {
  return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.find(part) != std::string::npos; });
}

// A tree that records what the commands did to it.
class FakeTree : public IWorkspaceTree {
 public:
  void InsertLanguageItems(int slot) override { inserted.push_back(slot); }
  void DeleteLanguageItems(int slot) override { deleted.push_back(slot); }
  void ExpandRoot() override { ++rootExpanded; }
  std::vector<int> inserted, deleted;
  int rootExpanded = 0;
};

// The file dialog answers with a queued path, or cancels.
class ScriptedFileDialog {
 public:
  ScriptedFileDialog() {
    previous_ = SetFileDialogHook([this](const FileDialogRequest& request, std::string& path) {
      requests.push_back(request);
      if (answers.empty() || answers.front().empty()) {
        if (!answers.empty()) answers.erase(answers.begin());
        return false;
      }
      path = answers.front();
      answers.erase(answers.begin());
      return true;
    });
  }
  ~ScriptedFileDialog() { SetFileDialogHook(previous_); }
  std::vector<std::string> answers;  // "" cancels
  std::vector<FileDialogRequest> requests;

 private:
  FileDialogHook previous_;
};

// A workspace in a working folder of its own (and a state folder, where
// rescue copies may go), beeps counted, no sleeping.
class WorkspaceTest : public WorkDirTest {
 protected:
  WorkspaceTest() : WorkDirTest("sx_shell_ws_") {}
  void SetUp() override {
    WorkDirTest::SetUp();
    if (const char* old = std::getenv("XDG_STATE_HOME")) previousState_ = old;
    ::setenv("XDG_STATE_HOME", (dir_ / "own-state").c_str(), 1);
    theApp.m_szWorkDir = dir_.string();
    previousPlayer_ = SetTonePlayer([this](const Tone& t) { tones_.push_back(t.hz); });
    theApp.m_nSaveEveryNMinutes = 1;
    theApp.m_bTimeBasedSaving = theApp.m_bAutoSaveLanguage = true;
    theApp.m_bImporting = false;
  }
  void TearDown() override {
    if (previousState_) ::setenv("XDG_STATE_HOME", previousState_->c_str(), 1);
    else ::unsetenv("XDG_STATE_HOME");
    SetTonePlayer(previousPlayer_);
    theApp.m_szWorkDir.clear();
    theApp.m_pCurrentLanguage = nullptr;
    WorkDirTest::TearDown();
  }
  // A language file "<name>.lng" with one word (none for an empty one).
  static void MakeLanguageFile(const std::string& name, const std::string& word = "cat") {
    CLanguageDoc lang;
    ASSERT_TRUE(lang.OnNewDocument());
    if (!word.empty()) lang.m_pSynLexDoc->AddWordEntry(word, 0);
    ASSERT_TRUE(lang.OnSaveDocument(name + ".lng"));
  }
  // A started, modified language in the next slot of `doc`.
  static CLanguageDoc* AddModifiedLanguage(CLingWorkSpaceDoc& doc, const std::string& name) {
    CLanguageDoc* lang = doc.m_pLanguageDocs[static_cast<size_t>(doc.AddLanguage(name))];
    EXPECT_TRUE(lang->OnNewDocument());
    lang->m_bContentValid = 1;
    lang->SetModifiedFlag(true);
    return lang;
  }
  TonePlayer previousPlayer_;
  std::optional<std::string> previousState_;
  std::vector<int> tones_;
};

// The names of the workspace's documents (its first language's) that are
// marked modified.
std::vector<std::string> MarkedDocuments(CLingWorkSpaceDoc& doc) {
  CLanguageDoc* lang = doc.m_pLanguageDocs[0];
  const std::pair<const char*, CHieraDocument*> docs[] = {
      {"workspace", &doc},
      {"language", lang},
      {"morphological grammar", lang->m_pMorphGramDoc},
      {"syntactic grammar", lang->m_pSynGramDoc},
      {"word lexicon", lang->m_pSynLexDoc},
      {"morpheme lexicon", lang->m_pMorphLexDoc},
      {"multiword lexicon", lang->m_pMultiwordLexDoc},
  };
  std::vector<std::string> names;
  for (const auto& [name, d] : docs)
    if (d && d->IsModified()) names.push_back(name);
  return names;
}

}  // namespace

TEST(WorkspaceFile, GoldenBytesForNoneAndTwoNames) {
  ScriptedUi ui;
  CLingWorkSpaceDoc doc;
  EXPECT_EQ(Store(doc), WorkspaceRecord().I32(0).bytes());
  ASSERT_EQ(doc.AddLanguage("English"), 0);
  ASSERT_EQ(doc.AddLanguage("Dutch"), 1);
  const std::vector<uint8_t> two = WorkspaceRecord().I32(2).Str("English").Str("Dutch").bytes();
  EXPECT_EQ(Store(doc), two);

  doc.DeleteContents();
  CArchive in(two);
  doc.Serialize(in);
  EXPECT_EQ(in.Remaining(), 0u);
  ASSERT_EQ(doc.m_nLanguages, 2);
  EXPECT_EQ(doc.m_strLanguageNames[1], "Dutch");
  // Loading reads names only: fresh, unloaded languages.
  for (int slot = 0; slot < 2; ++slot) {
    ASSERT_NE(doc.m_pLanguageDocs[static_cast<size_t>(slot)], nullptr);
    EXPECT_FALSE(doc.IsLoaded(slot));
    EXPECT_EQ(doc.m_pLanguageDocs[static_cast<size_t>(slot)]->m_pSynLexDoc, nullptr);
  }
  EXPECT_EQ(doc.m_pLanguageDocs[2], nullptr);
  EXPECT_TRUE(Contains(ui.StatusTexts(), "Loading a CLingWorkSpaceDoc..."));
}

TEST(WorkspaceFile, UnreadableClassRecordLoadsWithTheNotice) {
  ScriptedUi ui;
  CLingWorkSpaceDoc doc;
  CArchive in(ByteBuilder().I32(1).Str("English").bytes());
  doc.Serialize(in);
  ASSERT_EQ(doc.m_nLanguages, 1);
  EXPECT_EQ(doc.m_strLanguageNames[0], "English");
  EXPECT_EQ(ui.Flashes(), std::vector<std::string>{"Loading older CLingWorkSpaceDoc Format Version. Continuing..."});
}

TEST(WorkspaceFile, HostileNamesAndANinthAreDroppedWithOneWarning) {
  ScriptedUi ui;
  CLingWorkSpaceDoc doc;
  // Five refused names, eight good ones and a ninth good one.
  ByteBuilder file = WorkspaceRecord().I32(14);
  file.Strs({"../x", "a/b", "", "L0", "L0", ".."});
  for (int i = 1; i <= 8; ++i) file.Str("L" + std::to_string(i));
  ui.ExpectBox("6 language name(s)");
  CArchive in(file.bytes());
  doc.Serialize(in);
  EXPECT_EQ(in.Remaining(), 0u);
  EXPECT_EQ(doc.m_nLanguages, 8);
  EXPECT_EQ(doc.m_strLanguageNames[0], "L0");
  EXPECT_EQ(doc.m_strLanguageNames[7], "L7");
  (void)ui.Boxes();
}

TEST_F(WorkspaceTest, DamagedFilesFailCleanly) {
  ScriptedUi ui;
  ui.SetLenient(true);
  CLingWorkSpaceDoc doc;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {{"huge count", WorkspaceRecord().I32(0x7FFFFFFF).bytes()},
               {"negative count", WorkspaceRecord().I32(-1).bytes()},
               {"cut name", WorkspaceRecord().I32(1).U8(20).Raw("abc").bytes()}};
  for (const Case& c : cases) {
    WriteBytes("bad.lws", c.bytes);
    EXPECT_FALSE(doc.OnOpenDocument("bad.lws")) << c.what;
    EXPECT_EQ(doc.m_nLanguages, 0) << c.what;
  }
  EXPECT_TRUE(Contains(ui.Boxes(), "Incompatible in submodule CLingWorkSpaceDoc"));
}

TEST_F(WorkspaceTest, OnlyOneWorkspaceAndTheLastOpenedPath) {
  ScriptedUi ui;
  CMultiDocTemplate tmpl(kWorkspaceDocStrings.id, kWorkspaceDocStrings.strings, SX_RUNTIME_CLASS(CLingWorkSpaceDoc));
  {
    CLingWorkSpaceDoc first;
    first.AddLanguage("English");
    ASSERT_TRUE(first.OnSaveDocument("mine.lws"));
    EXPECT_TRUE(theApp.m_bWorkspaceExists);
    ui.ExpectBox("Failed to create empty document.");
    EXPECT_EQ(tmpl.OpenDocumentFile("mine.lws"), nullptr);
    EXPECT_EQ(ui.Flashes(), std::vector<std::string>{CLingWorkSpaceDoc::kOnlyOneText});
    EXPECT_EQ(first.m_nLanguages, 1);
  }
  EXPECT_FALSE(theApp.m_bWorkspaceExists);
  auto* doc = dynamic_cast<CLingWorkSpaceDoc*>(tmpl.OpenDocumentFile("mine.lws"));
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->m_strLanguageNames[0], "English");
  EXPECT_EQ(theApp.GetProfile().GetString(kProfileSection, "LastOpenedWorkspace"), (dir_ / "mine.lws").string());
  doc->OnCloseDocument();
  EXPECT_FALSE(theApp.m_bWorkspaceExists);
}

// The first Save As of a new, changed workspace proposes its untitled
// name with the extension, without the title's marks.
TEST_F(WorkspaceTest, TheFirstSaveAsOfANewWorkspaceProposesUntitledLws) {
  ScriptedUi ui;
  ScriptedFileDialog files;
  CMultiDocTemplate tmpl(kWorkspaceDocStrings.id, kWorkspaceDocStrings.strings, SX_RUNTIME_CLASS(CLingWorkSpaceDoc));
  auto* doc = dynamic_cast<CLingWorkSpaceDoc*>(tmpl.OpenDocumentFile({}, false));
  ASSERT_NE(doc, nullptr);
  doc->AddLanguage("English");
  ASSERT_TRUE(doc->IsModified());
  files.answers = {""};
  EXPECT_FALSE(doc->DoSave({}));
  ASSERT_EQ(files.requests.size(), 1u);
  EXPECT_EQ(files.requests[0].initialName, "Untitled.lws");
  doc->OnCloseDocument();
  (void)ui.Flashes();
}

TEST_F(WorkspaceTest, RemoveAndUnloadAskToSaveAndACancelChangesNothing) {
  ScriptedUi ui;
  ScriptedFileDialog files;
  FakeTree tree;
  CLingWorkSpaceDoc doc;
  doc.AddLanguage("English");
  doc.AddLanguage("Dutch");
  CWorkspaceCommands commands(doc, tree);
  ASSERT_TRUE(commands.OpenLanguage(0));  // no file: a fresh one
  CLanguageDoc* english = doc.m_pLanguageDocs[0];
  EXPECT_TRUE(doc.IsLoaded(0));
  EXPECT_EQ(theApp.m_pCurrentLanguage, english);
  english->m_pSynLexDoc->AddWordEntry("cat", 0);
  english->SetModifiedFlag(true);

  // Yes, then the save dialog is cancelled: for remove and for unload.
  for (bool remove : {true, false}) {
    ui.ExpectBox("Save the Language?", IDYES);
    files.answers = {""};
    EXPECT_FALSE(remove ? doc.RemoveLanguage(0) : doc.UnloadLanguage(0));
    EXPECT_EQ(doc.m_nLanguages, 2);
    EXPECT_EQ(doc.m_pLanguageDocs[0], english);
    EXPECT_TRUE(english->IsModified());
    EXPECT_EQ(english->m_pSynLexDoc->GetEntryCount(), 1);
  }
  // Cancel of the question cancels too (it never ends the program).
  ui.ExpectBox("Save the Language?", IDCANCEL);
  EXPECT_FALSE(doc.UnloadLanguage(0));
  EXPECT_EQ(ui.ExitCode(), -1);

  // No: unloaded; the slot keeps its name with a fresh, unloaded document.
  ui.ExpectBox("Save the Language?", IDNO);
  EXPECT_TRUE(doc.UnloadLanguage(0));
  EXPECT_EQ(doc.m_strLanguageNames[0], "English");
  ASSERT_NE(doc.m_pLanguageDocs[0], nullptr);
  EXPECT_FALSE(doc.IsLoaded(0));
  EXPECT_FALSE(doc.m_pLanguageDocs[0]->IsModified());
  EXPECT_EQ(doc.m_pLanguageDocs[0]->m_pSynLexDoc, nullptr);
  EXPECT_EQ(theApp.m_pCurrentLanguage, nullptr);

  // A language that is not loaded goes without a question; Dutch moves up.
  EXPECT_TRUE(doc.RemoveLanguage(0));
  EXPECT_EQ(doc.m_nLanguages, 1);
  EXPECT_EQ(doc.m_strLanguageNames[0], "Dutch");
  EXPECT_EQ(doc.m_pLanguageDocs[1], nullptr);
  EXPECT_TRUE(doc.IsModified());
  (void)ui.Flashes();
}

TEST_F(WorkspaceTest, AddNewLanguageChecksTheName) {
  ScriptedUi ui;
  FakeTree tree;
  CLingWorkSpaceDoc doc;
  CWorkspaceCommands commands(doc, tree);
  // The insertion question, the name, then `next` (a box expected after
  // the name, answered with `answer`).
  auto add = [&](const std::string& name, int insertion = IDYES, const std::string& next = {}, int answer = IDOK) {
    commands.m_pMenuTarget = &doc;
    ui.ExpectBox("Insert NEW Language model?", insertion);
    if (insertion == IDYES) ui.Answer(name);
    if (!next.empty()) ui.ExpectBox(next, answer);
    commands.OnWorkspaceCommand(ID_WS_ADD_NEW_LANGUAGE);
    EXPECT_EQ(commands.m_pMenuTarget, nullptr);
    EXPECT_TRUE(ui.AllAnswersUsed()) << name;
  };
  add("English", IDCANCEL);
  EXPECT_EQ(doc.m_nLanguages, 0);
  EXPECT_EQ(ui.ExitCode(), -1);
  for (const char* hostile : {"../x", "a/b", ".."}) add(hostile, IDYES, "cannot be used");
  add("");
  EXPECT_TRUE(Contains(ui.Flashes(), "You should specify a name for the language"));
  EXPECT_EQ(doc.m_nLanguages, 0);

  // An existing file: Cancel keeps it and adds nothing, OK deletes it.
  WriteBytes("English.lng", {1, 2, 3});
  add("English", IDYES, "Language File <English.lng> exists already. Delete?", IDCANCEL);
  EXPECT_TRUE(fs::exists("English.lng"));
  EXPECT_EQ(doc.m_nLanguages, 0);
  add("English", IDYES, "exists already. Delete?", IDOK);
  EXPECT_FALSE(fs::exists("English.lng"));
  ASSERT_EQ(doc.m_nLanguages, 1);
  EXPECT_EQ(doc.m_pLanguageDocs[0]->GetPathName(), "English.lng");
  EXPECT_EQ(tree.inserted, std::vector<int>{0});
  EXPECT_EQ(tree.rootExpanded, 1);
  // The same name twice would share one file.
  add("English", IDYES, "another language of the workspace has this name");
  EXPECT_EQ(doc.m_nLanguages, 1);

  for (int i = 1; i < 8; ++i) add("L" + std::to_string(i));
  EXPECT_EQ(doc.m_nLanguages, 8);
  commands.m_pMenuTarget = &doc;
  ui.ExpectBox("Maximally 8 languages simultaneously open in the workspace");
  commands.OnWorkspaceCommand(ID_WS_ADD_NEW_LANGUAGE);
  // Not on a language.
  commands.m_pMenuTarget = doc.m_pLanguageDocs[0];
  commands.OnWorkspaceCommand(ID_WS_ADD_NEW_LANGUAGE);
  EXPECT_EQ(ui.Flashes().back(), "nyet");
}

TEST_F(WorkspaceTest, AddExistingLanguageCopiesIntoTheWorkingDirectoryNeverOverAFile) {
  ScriptedUi ui;
  ScriptedFileDialog files;
  FakeTree tree;
  CLingWorkSpaceDoc doc;
  CWorkspaceCommands commands(doc, tree);
  fs::create_directories("elsewhere");
  WriteBytes("elsewhere/Greek.lng", {1, 2, 3});
  WriteBytes("elsewhere/Dutch.lng", {4});
  WriteBytes("Dutch.lng", {5});
  auto run = [&](const std::string& answer) {
    files.answers = {answer};
    commands.m_pMenuTarget = &doc;
    commands.OnWorkspaceCommand(ID_WS_ADD_EXISTING_LANGUAGE);
  };
  run("");  // cancelled
  EXPECT_EQ(doc.m_nLanguages, 0);
  ASSERT_EQ(files.requests.size(), 1u);
  EXPECT_EQ(files.requests[0].title, "Which Language to add to the Workspace");
  EXPECT_EQ(files.requests[0].initialName, "unknown");
  EXPECT_EQ(files.requests[0].defaultExt, "lng");

  run((dir_ / "elsewhere/Greek.lng").string());
  ASSERT_EQ(doc.m_nLanguages, 1);
  EXPECT_EQ(doc.m_strLanguageNames[0], "Greek");
  EXPECT_EQ(ReadWholeFile("Greek.lng"), (std::vector<uint8_t>{1, 2, 3}));

  ui.ExpectBox("is in the working directory already");
  run((dir_ / "elsewhere/Dutch.lng").string());
  EXPECT_EQ(doc.m_nLanguages, 1);
  EXPECT_EQ(ReadWholeFile("Dutch.lng"), std::vector<uint8_t>{5});
  // From the working directory itself: nothing to copy.
  run((dir_ / "Dutch.lng").string());
  EXPECT_EQ(doc.m_nLanguages, 2);
  EXPECT_TRUE(Contains(ui.Flashes(), "Add Existing Language to WorkSpace"));
}

TEST_F(WorkspaceTest, OpenLanguageLoadsItsFileAndSavesGoToTheSlotsNames) {
  ScriptedUi ui;
  ScriptedFileDialog files;
  FakeTree tree;
  MakeLanguageFile("English", "dog");
  CLingWorkSpaceDoc doc;
  doc.AddLanguage("English");
  CWorkspaceCommands commands(doc, tree);
  EXPECT_TRUE(commands.OnItemExpanding(0, true));
  CLanguageDoc* lang = doc.m_pLanguageDocs[0];
  ASSERT_TRUE(doc.IsLoaded(0));
  ASSERT_EQ(lang->m_pSynLexDoc->GetEntryCount(), 1);
  EXPECT_EQ(lang->m_pSynLexDoc->GetEntry(0).m_strText, "dog");
  EXPECT_EQ(lang->GetPathName(), "English.lng");
  EXPECT_EQ(lang->m_pParentDoc, &doc);
  EXPECT_FALSE(lang->IsModified());
  // Opening it again opens nothing new.
  EXPECT_TRUE(commands.OpenLanguage(0));
  EXPECT_EQ(ui.Flashes().back(), "Already Open");

  // Save of the word lexicon: "<slot>.slx", path and short name.
  commands.m_pMenuTarget = lang->m_pSynLexDoc;
  commands.OnWorkspaceCommand(ID_WS_SAVE);
  EXPECT_TRUE(fs::exists("English.slx"));
  EXPECT_EQ(lang->m_pSynLexDoc->GetPathName(), "English.slx");
  EXPECT_EQ(lang->m_pSynLexDoc->GetShortName(), "English");

  // Save As to a chosen folder keeps the full path; a failed save changes
  // nothing.
  fs::create_directories("out");
  files.answers = {(dir_ / "out/Copy.slx").string()};
  commands.m_pMenuTarget = lang->m_pSynLexDoc;
  commands.OnWorkspaceCommand(ID_WS_SAVE_AS);
  EXPECT_TRUE(fs::exists("out/Copy.slx"));
  EXPECT_EQ(lang->m_pSynLexDoc->GetPathName(), (dir_ / "out/Copy.slx").string());
  EXPECT_EQ(lang->m_pSynLexDoc->GetShortName(), "Copy");
  EXPECT_TRUE(lang->m_pSynLexDoc->IsModified());
  EXPECT_TRUE(lang->IsModified());
  ui.SetLenient(true);  // the failed save's report
  files.answers = {(dir_ / "missing/Copy2.slx").string()};
  commands.m_pMenuTarget = lang->m_pSynLexDoc;
  commands.OnWorkspaceCommand(ID_WS_SAVE_AS);
  EXPECT_EQ(lang->m_pSynLexDoc->GetPathName(), (dir_ / "out/Copy.slx").string());
  ui.SetLenient(false);
  (void)ui.Boxes();

  // Save of the language writes "<slot>.lng".
  fs::remove("English.lng");
  commands.m_pMenuTarget = lang;
  commands.OnWorkspaceCommand(ID_WS_SAVE);
  EXPECT_TRUE(fs::exists("English.lng"));
  EXPECT_FALSE(lang->IsModified());

  // The workspace saves to "sintarix.lws" while it has no path.
  commands.m_pMenuTarget = &doc;
  commands.OnWorkspaceCommand(ID_WS_SAVE);
  EXPECT_TRUE(fs::exists(CLingWorkSpaceDoc::kDefaultFileName));
  EXPECT_EQ(doc.GetPathName(), CLingWorkSpaceDoc::kDefaultFileName);
  (void)ui.Flashes();
}

// A document is marked modified when, and only when, its content differs
// from its file: a load marks nothing, a rescue copy changes no mark, a
// language save clears the components it wrote and the workspace.
TEST_F(WorkspaceTest, ModifiedMarksFollowWhatTheFilesHold) {
  ScriptedUi ui;
  FakeTree tree;
  CManualTimerClock clock;
  {
    CLanguageDoc lang;
    ASSERT_TRUE(lang.OnNewDocument());
    for (const char* cls : {"Det", "Noun"}) ASSERT_TRUE(lang.m_pSynGramDoc->AddClass(cls, true));
    lang.m_pSynLexDoc->AddWordEntry("dog", 4);
    ASSERT_TRUE(lang.OnSaveDocument("English.lng"));
  }
  CLingWorkSpaceDoc doc;
  doc.AddLanguage("English");
  ASSERT_TRUE(doc.OnSaveDocument("sintarix.lws"));
  CWorkspaceCommands commands(doc, tree);
  ASSERT_TRUE(commands.OnItemExpanding(0, true));
  CLanguageDoc* lang = doc.m_pLanguageDocs[0];
  auto marked = [&] { return MarkedDocuments(doc); };
  EXPECT_EQ(marked(), std::vector<std::string>{});

  lang->m_pSynLexDoc->AddWordEntry("cat", 0);
  lang->m_pSynLexDoc->SetModifiedFlag(true);
  // The workspace's file holds only the names: it still fits.
  const std::vector<std::string> edited = {"language", "word lexicon"};
  EXPECT_EQ(marked(), edited);
  // The workspace's own file still fits after its save; a rescue copy of
  // the language marks nothing anew and clears nothing.
  ASSERT_TRUE(doc.OnSaveDocument("sintarix.lws"));
  const std::string title = lang->m_pSynLexDoc->GetTitle();
  EXPECT_EQ(clock.Advance(60000), 0);  // no rescue timer yet
  CWorkspaceRescue rescue(doc);
  ASSERT_TRUE(rescue.StartTimer());
  EXPECT_EQ(clock.Advance(60000), 1);
  ASSERT_TRUE(fs::exists("RescueDir/RescueA_1_English.lng"));
  EXPECT_EQ(marked(), (std::vector<std::string>{"language", "word lexicon"}));
  EXPECT_EQ(lang->m_pSynLexDoc->GetTitle(), title);

  // Language > Save writes the components with the language.
  commands.m_pMenuTarget = lang;
  commands.OnWorkspaceCommand(ID_WS_SAVE);
  EXPECT_EQ(marked(), std::vector<std::string>{});
  // A change of the workspace's own content stays until the workspace is
  // saved.
  doc.AddLanguage("Dutch");
  lang->m_pSynLexDoc->SetModifiedFlag(true);
  commands.m_pMenuTarget = lang;
  commands.OnWorkspaceCommand(ID_WS_SAVE);
  EXPECT_EQ(marked(), std::vector<std::string>{"workspace"});
  (void)ui.Flashes();
}

// The grammar's compile command saves its language to the slot's file so
// that the language file and the compiled files correspond, whether the
// language was read from its file or started fresh.
TEST_F(WorkspaceTest, CompilingAGrammarSavesItsLanguageToTheSlotsFile) {
  for (const bool fromFile : {true, false}) {
    SCOPED_TRACE(fromFile ? "opened from its file" : "started fresh");
    ScriptedUi ui;
    ui.SetLenient(true);  // the compile's and the fresh language's notices
    FakeTree tree;
    if (fromFile) MakeLanguageFile("English", "dog");
    else fs::remove("English.lng");
    CLingWorkSpaceDoc doc;
    doc.AddLanguage("English");
    CWorkspaceCommands commands(doc, tree);
    ASSERT_TRUE(commands.OnItemExpanding(0, true));
    CLanguageDoc* lang = doc.m_pLanguageDocs[0];
    CSynGramDoc* grammar = lang->m_pSynGramDoc;
    ASSERT_NE(grammar, nullptr);
    ASSERT_TRUE(grammar->AddPhrase("Sentence", true, true));
    ASSERT_TRUE(lang->IsModified());
    fs::remove("English.lng");

    EXPECT_TRUE(grammar->OnCmdMsg(32777, nullptr));
    EXPECT_EQ(grammar->m_bCompiled, 1);
    EXPECT_TRUE(Contains(ui.Flashes(), "Saving language to maintain correspondence with compilation"));
    ASSERT_TRUE(fs::exists("English.lng"));
    EXPECT_FALSE(lang->IsModified());
    CLanguageDoc reread;
    ASSERT_TRUE(reread.OnOpenDocument("English.lng"));
    ASSERT_NE(reread.m_pSynGramDoc, nullptr);
    const int32_t phrases = grammar->GetProcCount();
    ASSERT_EQ(reread.m_pSynGramDoc->GetProcCount(), phrases);
    EXPECT_EQ(reread.m_pSynGramDoc->GetProcName(phrases - 1), "Sentence");
    reread.OnCloseDocument();
    doc.OnCloseDocument();
    (void)ui.Boxes();
  }
}

TEST_F(WorkspaceTest, AFailedLoadLeavesTheLanguageUnloaded) {
  ScriptedUi ui;
  ui.SetLenient(true);
  FakeTree tree;
  WriteBytes("Broken.lng", ByteBuilder().ClassRecord("CLanguageDoc", 0x0100).I32(2).U8(9).bytes());
  CLingWorkSpaceDoc doc;
  doc.AddLanguage("Broken");
  CWorkspaceCommands commands(doc, tree);
  EXPECT_FALSE(commands.OnItemExpanding(0, true));
  EXPECT_FALSE(doc.IsLoaded(0));
  EXPECT_EQ(theApp.m_pCurrentLanguage, nullptr);
}

TEST(RescueFiles, LetterAndNumberRotate) {
  const struct {
    uint32_t counter;
    RescueFileChoice choice;
  } cases[] = {{1, {'A', 1}}, {2, {'A', 2}},   {3, {'A', 3}},   {4, {'B', 1}},   {5, {'A', 1}},
               {16, {'C', 1}}, {64, {'D', 1}}, {256, {'E', 1}}, {1024, {'E', 0}}, {8, {'B', 2}}};
  for (const auto& c : cases) EXPECT_EQ(ChooseRescueFile(c.counter), c.choice) << c.counter;
  EXPECT_EQ(RescueFileName(16, "English"), "RescueDir/RescueC_1_English.lng");
}

TEST(RescueFiles, OnlyWellFormedStoredPathsNameALanguage) {
  std::string name;
  EXPECT_TRUE(ParseRescuePath("RescueDir/RescueA_1_English.lng", name));
  EXPECT_EQ(name, "English");
  EXPECT_TRUE(ParseRescuePath("RescueDir\\RescueE_0_Old Dutch.lng", name));
  EXPECT_EQ(name, "Old Dutch");
  for (const char* bad : {"", "x.lng", "RescueDir/RescueA_1_.lng", "RescueDir/RescueF_1_English.lng",
                          "RescueDir/RescueA_4_English.lng", "RescueDir/RescueA_1_../../etc.lng",
                          "RescueDir/RescueA_1_English.txt", "/tmp/RescueA_1_English.lng",
                          "RescueDirXRescueA_1_English.lng", "RescueDir/RescueA_1_a/b.lng"})
    EXPECT_FALSE(ParseRescuePath(bad, name)) << bad;
}

TEST_F(WorkspaceTest, RescueTickSavesModifiedLanguagesUnderOneLetterAndNumber) {
  ScriptedUi ui;
  CManualTimerClock clock;
  CLingWorkSpaceDoc doc;
  doc.AddLanguage("English");
  doc.AddLanguage("Dutch");
  CWorkspaceRescue rescue(doc);
  ASSERT_TRUE(rescue.StartTimer());
  EXPECT_EQ(rescue.Timer().Interval(), 60000);

  // Nothing modified: no save, no beep, the counter stays; the timer runs
  // again.
  EXPECT_EQ(clock.Advance(60000), 1);
  EXPECT_FALSE(fs::exists("RescueDir"));
  EXPECT_TRUE(tones_.empty());
  EXPECT_EQ(rescue.m_nRescueCounter, 1u);
  EXPECT_TRUE(rescue.Timer().IsActive());

  for (CLanguageDoc* lang : {doc.m_pLanguageDocs[0], doc.m_pLanguageDocs[1]}) {
    ASSERT_TRUE(lang->OnNewDocument());
    lang->m_bContentValid = 1;
    lang->SetModifiedFlag(true);
  }
  const std::string title = doc.m_pLanguageDocs[0]->GetTitle();
  EXPECT_EQ(clock.Advance(60000), 1);
  EXPECT_TRUE(fs::exists("RescueDir/RescueA_1_English.lng"));
  EXPECT_TRUE(fs::exists("RescueDir/RescueA_1_Dutch.lng"));
  std::string last;
  ASSERT_TRUE(ReadLastRescueFile(kLastRescueFile, last));
  EXPECT_EQ(last, "RescueDir/RescueA_1_English.lng");  // the lower slot is saved last
  EXPECT_EQ(rescue.m_nRescueCounter, 2u);
  EXPECT_TRUE(doc.m_pLanguageDocs[0]->IsModified());
  EXPECT_EQ(doc.m_pLanguageDocs[0]->GetTitle(), title);
  // Start beeps (three runs of three) then the end pair.
  ASSERT_EQ(tones_.size(), 11u + 2u);
  EXPECT_EQ(tones_.back(), 110);
  EXPECT_TRUE(Contains(ui.StatusTexts(), "Saving RescueDir/RescueA_1_Dutch.lng..."));
  EXPECT_EQ(ui.StatusTexts().back(), "Rescue save of changed languages done.");

  // A held lock or an import skips the tick; the next period tries again.
  tones_.clear();
  for (int skip = 0; skip < 2; ++skip) {
    AppLockGuard held(theApp.m_hMutex);
    theApp.m_bImporting = skip == 1;
    EXPECT_EQ(clock.Advance(60000), 1);
    EXPECT_EQ(rescue.m_nRescueCounter, 2u);
    EXPECT_TRUE(rescue.Timer().IsActive());
  }
  theApp.m_bImporting = false;
  EXPECT_TRUE(tones_.empty());
  // Time-based saving off: no copy.
  theApp.m_bTimeBasedSaving = false;
  clock.Advance(60000);
  EXPECT_EQ(rescue.m_nRescueCounter, 2u);
  theApp.m_bTimeBasedSaving = true;
  clock.Advance(60000);
  EXPECT_TRUE(fs::exists("RescueDir/RescueA_2_Dutch.lng"));
  EXPECT_EQ(rescue.m_nRescueCounter, 3u);
}

TEST_F(WorkspaceTest, ARescueNameHeldByAFolderIsLeftAndTheCopiesGoToTheStateFolder) {
  ScriptedUi ui;
  CManualTimerClock clock;
  CLingWorkSpaceDoc doc;
  doc.AddLanguage("English");
  doc.AddLanguage("Dutch");
  CWorkspaceRescue rescue(doc);
  ASSERT_TRUE(rescue.StartTimer());
  for (CLanguageDoc* lang : {doc.m_pLanguageDocs[0], doc.m_pLanguageDocs[1]}) {
    ASSERT_TRUE(lang->OnNewDocument());
    lang->m_bContentValid = 1;
    lang->SetModifiedFlag(true);
  }
  // English's rescue copy cannot be written there (a folder stands in its
  // place): it is said once, the folder stays, and English's copies go to
  // the state folder from then on.
  fs::create_directories("RescueDir/RescueA_1_English.lng");
  const std::string fallback = RescueFallbackFolder();
  ui.ExpectBox("RescueA_1_English.lng is not a regular file: it is left as it is. The rescue copies of language "
               "English are saved in " + fallback + " from now on");
  for (int tick = 1; tick <= 2; ++tick) EXPECT_EQ(clock.Advance(60000), 1);
  EXPECT_TRUE(ui.AllAnswersUsed());
  EXPECT_EQ(ui.Boxes().size(), 1u);
  EXPECT_TRUE(fs::exists("RescueDir/RescueA_2_Dutch.lng"));
  EXPECT_TRUE(fs::is_directory("RescueDir/RescueA_1_English.lng"));
  EXPECT_TRUE(fs::is_regular_file(fallback + "/RescueA_1_English.lng"));
  EXPECT_TRUE(fs::is_regular_file(fallback + "/RescueA_2_English.lng"));
  // The restore brings back a copy of "RescueDir" that was written.
  std::string last;
  ASSERT_TRUE(ReadLastRescueFile(kLastRescueFile, last));
  EXPECT_EQ(last, "RescueDir/RescueA_2_Dutch.lng");
  EXPECT_EQ(rescue.m_nRescueCounter, 3u);
  EXPECT_TRUE(doc.m_pLanguageDocs[0]->IsModified());
  // The next start offers the newest of the state folder's.
  const auto offers = RescueCopiesToOffer(ListAllRescueCopies());
  ASSERT_EQ(offers.size(), 2u);
  EXPECT_EQ(offers[1].path, fallback + "/RescueA_2_English.lng");
}

static void MakeRescueCopy(const std::string& name, int age, const std::string& word = "copy");

TEST_F(WorkspaceTest, RestoreRefusesBadStoredPathsAndNeverOverwrites) {
  ScriptedUi ui;
  FakeTree tree;
  CLingWorkSpaceDoc doc;
  CWorkspaceCommands commands(doc, tree);
  auto restore = [&] {
    commands.m_pMenuTarget = &doc;
    commands.OnWorkspaceCommand(ID_WS_ADD_RESCUED_LANGUAGE);
  };
  restore();
  EXPECT_EQ(ui.Flashes().back(), "None!");
  fs::create_directories("RescueDir");
  for (const char* bad : {"short", "../../etc/RescueA_1_x.lng", "RescueDir/RescueA_1_../x.lng"}) {
    ASSERT_TRUE(WriteLastRescueFile(kLastRescueFile, bad));
    restore();
    EXPECT_EQ(ui.Flashes().back(), std::string("Couldn't read ") + kLastRescueFile) << bad;
  }
  WriteBytes(kLastRescueFile, {0xFF, 0xFF, 0xFF});  // a damaged file
  restore();
  EXPECT_EQ(ui.Flashes().back(), std::string("Couldn't read ") + kLastRescueFile);

  // A link, a file that is no language or another user's language:
  // nothing copied.
  ASSERT_TRUE(WriteLastRescueFile(kLastRescueFile, "RescueDir\\RescueB_2_Greek.lng"));
  WriteBytes("elsewhere.lng", {7, 7});
  struct Refusal {
    const char* kind;
    const char* reason;  // what the refusal says after the name
  };
  for (const Refusal r : {Refusal{"link", ": Too many levels of symbolic links"},
                          Refusal{"no language", ": it is no language file"},
                          Refusal{"another user's", ": it belongs to another user (owner 12345)"}}) {
    const char* kind = r.kind;
    fs::remove("RescueDir/RescueB_2_Greek.lng");
    MakeRescueCopy("elsewhere-language.lng", 0);
    if (kind[0] == 'l') {
      fs::create_symlink(dir_ / kRescueDir / "elsewhere-language.lng", "RescueDir/RescueB_2_Greek.lng");
    } else if (kind[0] == 'n') {
      WriteBytes("RescueDir/RescueB_2_Greek.lng", {7, 7});
    } else {
      MakeRescueCopy("RescueB_2_Greek.lng", 0);
      // Only root can give a file away; others have no such file to meet.
      if (::chown("RescueDir/RescueB_2_Greek.lng", 12345, 12345) != 0) continue;
    }
    restore();
    EXPECT_EQ(ui.Flashes().back(), std::string("Couldn't read RescueDir/RescueB_2_Greek.lng") + r.reason) << kind;
    EXPECT_FALSE(fs::exists("Greek.lng")) << kind;
  }

  // The language file still in place after OK: nothing copied.
  fs::remove("RescueDir/RescueB_2_Greek.lng");
  MakeRescueCopy("RescueB_2_Greek.lng", 0, "greek");
  const auto greek = ReadWholeFile("RescueDir/RescueB_2_Greek.lng");
  WriteBytes("Greek.lng", {1});
  ASSERT_TRUE(WriteLastRescueFile(kLastRescueFile, "RescueDir\\RescueB_2_Greek.lng"));
  ui.ExpectBox("Rename or move the (old) original Language File <Greek.lng>");
  restore();
  EXPECT_EQ(ui.Flashes().back(), "Can't replace if old file still in place!");
  EXPECT_EQ(ReadWholeFile("Greek.lng"), std::vector<uint8_t>{1});
  EXPECT_EQ(doc.m_nLanguages, 0);

  // Moved away: the copy goes in and the language joins the workspace.
  fs::remove("Greek.lng");
  restore();
  EXPECT_EQ(ReadWholeFile("Greek.lng"), greek);
  ASSERT_EQ(doc.m_nLanguages, 1);
  EXPECT_EQ(doc.m_strLanguageNames[0], "Greek");
  EXPECT_EQ(tree.inserted, std::vector<int>{0});
  EXPECT_TRUE(Contains(ui.Flashes(), "Rescue File is now in place."));

  // A loaded language: refused, checked in code.
  doc.m_pLanguageDocs[0]->m_bContentValid = 1;
  fs::remove("Greek.lng");
  restore();
  EXPECT_TRUE(Contains(ui.Flashes(), "First leave the program"));
  EXPECT_FALSE(fs::exists("Greek.lng"));
}

TEST_F(WorkspaceTest, OpeningAGrammarOrATestTextKeepsTheOldOneOnFailure) {
  ScriptedUi ui;
  ScriptedFileDialog files;
  FakeTree tree;
  CMultiDocTemplate grammars(kMorphGramDocStrings.id, kMorphGramDocStrings.strings, SX_RUNTIME_CLASS(CMorphGramDoc));
  CMultiDocTemplate texts(kToParseDocStrings.id, kToParseDocStrings.strings, SX_RUNTIME_CLASS(CToParseDocument));
  CMultiDocTemplate stats(kCorpStatDocStrings.id, kCorpStatDocStrings.strings, SX_RUNTIME_CLASS(CCorpStatDoc));
  theApp.m_pMorphGramTemplate = &grammars;
  theApp.m_pToParseTemplate = &texts;
  theApp.m_pCorpStatTemplate = &stats;
  {
    CLingWorkSpaceDoc doc;
    doc.AddLanguage("English");
    CWorkspaceCommands commands(doc, tree);
    ASSERT_TRUE(commands.OpenLanguage(0));
    CLanguageDoc* lang = doc.m_pLanguageDocs[0];
    lang->SetModifiedFlag(false);
    fs::create_directories("grammars");
    {
      CMorphGramDoc other;
      ASSERT_TRUE(other.OnSaveDocument("grammars/Other.mgm"));
    }
    WriteBytes("grammars/Broken.mgm", {1, 2, 3});
    CMorphGramDoc* old = lang->m_pMorphGramDoc;

    ui.SetLenient(true);  // the failed open's report
    files.answers = {(dir_ / "grammars/Broken.mgm").string()};
    commands.m_pMenuTarget = old;
    commands.OnWorkspaceCommand(ID_WS_OPEN_OR_IMPORT);
    ui.SetLenient(false);
    (void)ui.Boxes();
    EXPECT_EQ(lang->m_pMorphGramDoc, old);
    EXPECT_FALSE(lang->IsModified());

    files.answers = {(dir_ / "grammars/Other.mgm").string()};
    commands.m_pMenuTarget = old;
    commands.OnWorkspaceCommand(ID_WS_OPEN_OR_IMPORT);
    ASSERT_NE(lang->m_pMorphGramDoc, old);
    EXPECT_EQ(lang->m_pMorphGramDoc->GetPathName(), (dir_ / "grammars/Other.mgm").string());
    EXPECT_EQ(lang->m_pMorphGramDoc->GetShortName(), "Other");
    EXPECT_EQ(lang->m_pMorphGramDoc->m_pParentDoc, lang);
    EXPECT_TRUE(lang->IsModified());

    // A test text from another folder keeps its folder; a missing one
    // changes nothing.
    fs::create_directories("texts");
    { std::ofstream("texts/story.txt") << "The cat sleeps. The dog barks.\n"; }
    files.answers = {(dir_ / "texts/missing.txt").string()};
    commands.m_pMenuTarget = lang;
    commands.OnWorkspaceCommand(ID_WS_ATTACH_TEST_TEXT);
    EXPECT_EQ(lang->m_pCorpusTextDoc, nullptr);
    EXPECT_TRUE(lang->m_strCorpusPath.empty());
    files.answers = {(dir_ / "texts/story.txt").string()};
    commands.m_pMenuTarget = lang;
    commands.OnWorkspaceCommand(ID_WS_ATTACH_TEST_TEXT);
    EXPECT_EQ(lang->m_strCorpusPath, (dir_ / "texts/story.txt").string());
    ASSERT_NE(lang->m_pCorpusTextDoc, nullptr);
    EXPECT_EQ(lang->m_pCorpusTextDoc->m_nSentences, 2);
    EXPECT_EQ(lang->m_pCorpusTextDoc->m_pLanguage, lang);
    ASSERT_NE(lang->m_pCorpStatDoc, nullptr);
    EXPECT_EQ(lang->m_pCorpStatDoc->m_pParentDoc, lang);
    (void)ui.Flashes();
    doc.OnCloseDocument();
  }
  theApp.m_pMorphGramTemplate = nullptr;
  theApp.m_pToParseTemplate = nullptr;
  theApp.m_pCorpStatTemplate = nullptr;
}

// A grammar replaced from a file goes only after the analysis that still
// refers to it: closing a shown parse tree touches the tree's grammar.
TEST_F(WorkspaceTest, OpeningAGrammarDropsTheAnalysisBeforeTheOldGrammarGoes) {
  ScriptedUi ui;
  ScriptedFileDialog files;
  FakeTree tree;
  CMultiDocTemplate grammars(kMorphGramDocStrings.id, kMorphGramDocStrings.strings, SX_RUNTIME_CLASS(CMorphGramDoc));
  theApp.m_pMorphGramTemplate = &grammars;
  {
    CParseForestDoc forest;
    CLingWorkSpaceDoc doc;
    doc.AddLanguage("English");
    CWorkspaceCommands commands(doc, tree);
    ASSERT_TRUE(commands.OpenLanguage(0));
    CLanguageDoc* lang = doc.m_pLanguageDocs[0];
    fs::create_directories("grammars");
    {
      CMorphGramDoc other;
      ASSERT_TRUE(other.OnSaveDocument("grammars/Other.mgm"));
    }
    CMorphGramDoc* old = lang->m_pMorphGramDoc;
    ASSERT_TRUE(grammars.HasDocument(old));  // closing deletes it
    // A word forest of the old grammar with its first tree shown.
    old->m_pParseTreeShown.assign(1, 1);
    CParseTreeDoc* shown = forest.CreateTreeDoc();
    ASSERT_NE(shown, nullptr);
    shown->m_pGrammar = old;
    shown->m_nTreeNumber = 0;
    forest.m_ppParseTreeDocs.assign(1, shown);
    lang->m_pSentenceAnalysis = std::make_unique<CSentenceAnalysis>();
    lang->m_pSentenceAnalysis->SetLastForestDoc(&forest);

    files.answers = {(dir_ / "grammars/Other.mgm").string()};
    commands.m_pMenuTarget = old;
    commands.OnWorkspaceCommand(ID_WS_OPEN_OR_IMPORT);
    ASSERT_NE(lang->m_pMorphGramDoc, old);
    EXPECT_EQ(lang->m_pSentenceAnalysis, nullptr);
    EXPECT_TRUE(forest.m_ppParseTreeDocs.empty());
    (void)ui.Flashes();
    doc.OnCloseDocument();
  }
  theApp.m_pMorphGramTemplate = nullptr;
}

// A lock of `file` held by a live process of this host other than this one.
static void LockByAnotherCopy(const std::string& file) {
  LockOwner init = ThisLockOwner();
  init.pid = 1;
  init.user = "ann";
  WriteBytes(LockFileName(file), [&] {
    const std::string text = LockFileText(init);
    return std::vector<uint8_t>(text.begin(), text.end());
  }());
}

// A file another running copy edits: told who, the user chooses read-only
// (no save over it), editing all the same, or not to open it.
TEST_F(WorkspaceTest, AFileAnotherCopyHoldsOpensReadOnlyUnlessTheUserChooses) {
  struct Case {
    int answer;
    bool opens, saves;
  };
  for (const Case c : {Case{IDYES, true, false}, Case{IDNO, true, true}, Case{IDCANCEL, false, false}}) {
    ScriptedUi ui;
    FakeTree tree;
    MakeLanguageFile("English", "");
    LockByAnotherCopy((dir_ / "English.lng").string());
    const auto before = ReadWholeFile("English.lng");
    {
      CLingWorkSpaceDoc doc;
      doc.AddLanguage("English");
      CWorkspaceCommands commands(doc, tree);
      ui.ExpectBox("English.lng is open in another copy of Sintarix (process 1 of ann on " + ThisLockOwner().host,
                   c.answer);
      EXPECT_EQ(commands.OpenLanguage(0), c.opens) << c.answer;
      (void)ui.Flashes();
      if (c.opens) {
        CLanguageDoc* lang = doc.m_pLanguageDocs[0];
        EXPECT_EQ(lang->m_fileLock.IsReadOnly(), c.answer == IDYES);
        lang->m_strCorpusPath = "changed.txt";
        lang->SetModifiedFlag(true);
        // Its title says which kind of copy it is.
        EXPECT_EQ(lang->GetTitle(), c.answer == IDYES ? " - English.lng [read-only] *" : " - English.lng *");
        if (!c.saves) ui.ExpectBox("English.lng was opened read-only: another copy of Sintarix (process 1 of ann");
        EXPECT_EQ(doc.SaveLanguageFile(0), c.saves) << c.answer;
        EXPECT_EQ(ReadWholeFile("English.lng") != before, c.saves) << c.answer;
        // Save a Copy As under another name goes.
        EXPECT_TRUE(lang->WriteCopy("Other.lng"));
        // Nor is another file the other copy edits written over.
        LockByAnotherCopy((dir_ / "Other.lng").string());
        ui.ExpectBox("Other.lng is open in another copy of Sintarix (process 1 of ann");
        EXPECT_FALSE(lang->WriteCopy("Other.lng"));
        fs::remove("Other.lng.lock");
      } else {
        EXPECT_FALSE(doc.IsLoaded(0));
      }
      doc.OnCloseDocument();
    }
    // The other copy's lock stays as it was.
    EXPECT_EQ(ReadWholeFile("English.lng.lock").size(), LockFileText([] {
                LockOwner o = ThisLockOwner();
                o.pid = 1;
                o.user = "ann";
                return o;
              }()).size());
    EXPECT_TRUE(ui.AllAnswersUsed());
    fs::remove("English.lng.lock");
  }
}

TEST_F(WorkspaceTest, LocksAreTakenWithoutAQuestionAndGoWithTheirDocuments) {
  ScriptedUi ui;
  FakeTree tree;
  MakeLanguageFile("English", "");
  {
    CLingWorkSpaceDoc doc;
    doc.AddLanguage("English");
    ASSERT_TRUE(doc.OnSaveDocument("sintarix.lws"));
  }
  // A lock of a process that has ended is taken over.
  LockOwner gone = ThisLockOwner();
  gone.pid = GonePid();
  const std::string text = LockFileText(gone);
  WriteBytes("English.lng.lock", std::vector<uint8_t>(text.begin(), text.end()));
  const std::string mine = "pid=" + std::to_string(::getpid()) + "\n";
  auto holds = [](const std::string& path, const std::string& part) {
    const auto bytes = ReadWholeFile(path);
    return std::string(bytes.begin(), bytes.end()).find(part) != std::string::npos;
  };
  {
    CLingWorkSpaceDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument("sintarix.lws"));
    EXPECT_TRUE(holds("sintarix.lws.lock", mine));
    CWorkspaceCommands commands(doc, tree);
    ASSERT_TRUE(commands.OpenLanguage(0));
    EXPECT_TRUE(holds("English.lng.lock", mine));
    EXPECT_EQ(doc.m_pLanguageDocs[0]->m_fileLock.GetMode(), CDocumentLock::held);
    EXPECT_TRUE(doc.SaveLanguageFile(0));
    // Unloading lets the file go; closing the workspace lets its file go.
    ASSERT_TRUE(doc.UnloadLanguage(0));
    EXPECT_FALSE(fs::exists("English.lng.lock"));
    doc.OnCloseDocument();
    EXPECT_FALSE(fs::exists("sintarix.lws.lock"));
  }
  (void)ui.Flashes();
  // A workspace another copy holds, opened read-only, is not saved over.
  LockByAnotherCopy((dir_ / "sintarix.lws").string());
  CLingWorkSpaceDoc doc;
  ui.ExpectBox("sintarix.lws is open in another copy of Sintarix", IDYES);
  ASSERT_TRUE(doc.OnOpenDocument("sintarix.lws"));
  doc.AddLanguage("Dutch");
  ui.ExpectBox("sintarix.lws was opened read-only");
  EXPECT_FALSE(doc.OnSaveDocument("sintarix.lws"));
  doc.OnCloseDocument();
  EXPECT_TRUE(fs::exists("sintarix.lws.lock"));  // the other copy's
}

// Rescue copies with their times set: `age` seconds before now.
// A rescue copy: a language whose test text is named `word`.
static void MakeRescueCopy(const std::string& name, int age, const std::string& word) {
  fs::create_directories(kRescueDir);
  const std::string path = std::string(kRescueDir) + "/" + name;
  {
    CLanguageDoc lang;
    ASSERT_TRUE(lang.OnNewDocument());
    lang.m_strCorpusPath = word;
    ASSERT_TRUE(lang.OnSaveDocument(path));
  }
  fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(age));
}

static void SetAge(const std::string& path, int age) {
  fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(age));
}

TEST_F(WorkspaceTest, RescueNumberingGoesOnAfterTheNewestCopy) {
  struct Case {
    const char* newest;
    uint32_t next;
  };
  for (const Case c : {Case{"RescueA_3_English.lng", 4}, Case{"RescueB_1_English.lng", 5},
                       Case{"RescueA_1_Dutch~2.lng", 2}, Case{"RescueC_2_English.lng", 33},
                       Case{"RescueE_0_English.lng", 1025}}) {
    fs::remove_all(kRescueDir);
    MakeRescueCopy("RescueA_2_English.lng", 100);
    MakeRescueCopy(c.newest, 10);
    MakeRescueCopy("RescueA_1_English.lng.tmp-x", 0);  // no rescue copy
    EXPECT_EQ(NextRescueCounter(ListRescueCopies()), c.next) << c.newest;
    // The first tick after it never writes over it.
    EXPECT_NE(RescueFileName(c.next, "English"), std::string(kRescueDir) + "/" + c.newest);
  }
  fs::remove_all(kRescueDir);
  EXPECT_EQ(NextRescueCounter(ListRescueCopies()), 1u);
  // A new rescue timer goes on from there.
  MakeRescueCopy("RescueA_3_English.lng", 10);
  CLingWorkSpaceDoc doc;
  CWorkspaceRescue rescue(doc);
  EXPECT_EQ(rescue.m_nRescueCounter, 4u);
}

TEST_F(WorkspaceTest, RescueCopiesNewerThanTheirFilesAreOfferedAtStartUp) {
  ScriptedUi ui;
  // Copies without a record are judged by their change times first: one
  // fixed second for all, so that the file times decide.
  SetClock([] { return int64_t{1700000000}; });
  struct RestoreClock {
    ~RestoreClock() { SetClock({}); }
  } restoreClock;
  MakeLanguageFile("English", "");
  MakeLanguageFile("Dutch", "");
  SetAge("English.lng", 50);
  SetAge("Dutch.lng", 50);
  MakeRescueCopy("RescueA_1_English.lng", 100);  // older than its file
  MakeRescueCopy("RescueA_1_Dutch.lng", 40, "first");
  MakeRescueCopy("RescueA_2_Dutch~2.lng", 20, "second");  // a second copy's series: its own offer
  WriteText("RescueDir/Dutch~2.rescued", "language\tDutch.lng\n");  // its record names its language
  MakeRescueCopy("RescueA_3_Greek.lng", 30, "greek");             // no file of its own
  MakeRescueCopy("RescueA_3_Welsh.lng", 30);
  LockByAnotherCopy((dir_ / "Welsh.lng").string());  // open in a running copy
  MakeRescueCopy("RescueA_3_Frisian~2.lng", 30);
  LockByAnotherCopy((dir_ / kRescueDir / "Frisian~2").string());  // being written
  // Neither links nor files that are no language are offered.
  fs::create_symlink(dir_ / kRescueDir / "RescueA_1_Dutch.lng", dir_ / kRescueDir / "RescueA_3_Dutch.lng");
  WriteBytes("RescueDir/RescueA_3_Manx.lng", {'t', 'e', 'x', 't'});
  const auto offers = RescueCopiesToOffer(ListRescueCopies());
  ASSERT_EQ(offers.size(), 3u);
  EXPECT_EQ(offers[0].path, "RescueDir/RescueA_1_Dutch.lng");  // the older first
  EXPECT_EQ(offers[1].path, "RescueDir/RescueA_2_Dutch~2.lng");
  EXPECT_EQ(offers[2].language, "Greek");

  // Yes puts the copy in place and keeps the old file; No leaves all.
  const auto dutch = ReadWholeFile("Dutch.lng");
  const auto second = ReadWholeFile("RescueDir/RescueA_2_Dutch~2.lng");
  ui.ExpectBox("Language <Dutch>: the rescue copy RescueDir/RescueA_1_Dutch.lng of ", IDNO);
  ui.ExpectBox("Language <Dutch>: the rescue copy RescueDir/RescueA_2_Dutch~2.lng of ", IDYES);
  ui.ExpectBox("Language <Greek>: the rescue copy RescueDir/RescueA_3_Greek.lng of ", IDNO);
  OfferRescueCopies();
  EXPECT_TRUE(ui.AllAnswersUsed());
  EXPECT_EQ(ReadWholeFile("Dutch.lng"), second);
  EXPECT_EQ(ReadWholeFile("Dutch.lng.bak"), dutch);
  EXPECT_FALSE(fs::exists("Greek.lng"));
  EXPECT_EQ(ui.Flashes(), std::vector<std::string>{"Rescue File is now in place."});
  // Dutch is settled; Greek was declined: neither is asked for again, and
  // Greek's copy stays.
  EXPECT_TRUE(RescueCopiesToOffer(ListRescueCopies()).empty());
  EXPECT_TRUE(fs::exists("RescueDir/RescueA_3_Greek.lng"));
}

// A user that changes the language file while the rescue copy is offered
// (another version put in place) is asked again before the copy replaces
// it: No leaves that version, Yes keeps it as the backup.
TEST_F(WorkspaceTest, ARescueCopyIsNotPutOverAFileChangedSinceItWasOffered) {
  class ChangingUi : public ScriptedUi {
   public:
    int MessageBox(const std::string& caption, unsigned type, const std::string& text) override {
      if (text.rfind("Language <Dutch>", 0) == 0) WriteBytes("Dutch.lng", {'o', 't', 'h', 'e', 'r'});
      return ScriptedUi::MessageBox(caption, type, text);
    }
  };
  for (const int answer : {IDNO, IDYES}) {
    fs::remove_all(kRescueDir);
    fs::remove("Dutch.lng.bak");
    ChangingUi ui;
    MakeLanguageFile("Dutch", "");
    SetAge("Dutch.lng", 50);
    MakeRescueCopy("RescueA_1_Dutch.lng", 40, "rescued");
    const auto rescued = ReadWholeFile(std::string(kRescueDir) + "/RescueA_1_Dutch.lng");
    ui.ExpectBox("Language <Dutch>: the rescue copy RescueDir/RescueA_1_Dutch.lng of ", IDYES);
    ui.ExpectBox("Dutch.lng was changed on disk since the rescue copy RescueDir/RescueA_1_Dutch.lng was offered.",
                 answer);
    OfferRescueCopies();
    EXPECT_TRUE(ui.AllAnswersUsed()) << answer;
    const auto file = ReadWholeFile("Dutch.lng");
    if (answer == IDNO) {
      EXPECT_EQ(std::string(file.begin(), file.end()), "other");
      EXPECT_FALSE(fs::exists("Dutch.lng.bak"));
      EXPECT_EQ(ui.Flashes(), std::vector<std::string>{});
    } else {
      EXPECT_EQ(file, rescued);
      const auto bak = ReadWholeFile("Dutch.lng.bak");
      EXPECT_EQ(std::string(bak.begin(), bak.end()), "other");
      EXPECT_EQ(ui.Flashes(), std::vector<std::string>{"Rescue File is now in place."});
    }
  }
}

// Another version of a language file put in place from outside while the
// language is open: the workspace's Save asks; No keeps that version, Yes
// saves with it as the backup.
TEST_F(WorkspaceTest, SavingALanguageOverAVersionPutInPlaceFromOutsideAsks) {
  ScriptedUi ui;
  FakeTree tree;
  MakeLanguageFile("English", "");
  WriteBytes("Other.lng", {'o', 't', 'h', 'e', 'r'});
  CLingWorkSpaceDoc doc;
  doc.AddLanguage("English");
  CWorkspaceCommands commands(doc, tree);
  ASSERT_TRUE(commands.OpenLanguage(0));
  CLanguageDoc* lang = doc.m_pLanguageDocs[0];
  lang->SetModifiedFlag(true);
  fs::rename("Other.lng", "English.lng");
  const auto other = ReadWholeFile("English.lng");
  ui.ExpectBox("English.lng was changed on disk since it was opened or last saved here", IDNO);
  EXPECT_FALSE(doc.SaveLanguageFile(0));
  EXPECT_EQ(ReadWholeFile("English.lng"), other);
  EXPECT_FALSE(fs::exists("English.lng.bak"));
  EXPECT_TRUE(lang->IsModified());
  ui.ExpectBox("English.lng was changed on disk", IDYES);
  EXPECT_TRUE(doc.SaveLanguageFile(0));
  EXPECT_EQ(ReadWholeFile("English.lng.bak"), other);
  EXPECT_NE(ReadWholeFile("English.lng"), other);
  EXPECT_FALSE(lang->IsModified());
  // Saved once more: its own version, nothing to ask.
  lang->SetModifiedFlag(true);
  EXPECT_TRUE(doc.SaveLanguageFile(0));
  EXPECT_TRUE(ui.AllAnswersUsed());
  doc.OnCloseDocument();
  (void)ui.Flashes();
}

TEST_F(WorkspaceTest, ARescueFolderThatCannotBeWrittenIsToldOnceAndSavingPauses) {
  ScriptedUi ui;
  CManualTimerClock clock;
  CLingWorkSpaceDoc doc;
  AddModifiedLanguage(doc, "English");
  WriteBytes(kRescueDir, {1});  // a file where the folder should be
  CWorkspaceRescue rescue(doc);
  ASSERT_TRUE(rescue.StartTimer());
  ui.ExpectBox("Rescue copies can't be saved in the folder " + (dir_ / kRescueDir).string() +
               ": Not a directory.");
  for (int tick = 0; tick < 3; ++tick) EXPECT_EQ(clock.Advance(60000), 1);
  EXPECT_TRUE(ui.AllAnswersUsed());
  EXPECT_EQ(ui.Boxes().size(), 1u);  // once, not per tick
  EXPECT_TRUE(rescue.IsPaused());
  EXPECT_TRUE(tones_.empty());
  EXPECT_EQ(rescue.m_nRescueCounter, 1u);
  EXPECT_TRUE(rescue.Timer().IsActive());
  // Once the folder can be written, saving goes on.
  fs::remove(kRescueDir);
  EXPECT_EQ(clock.Advance(60000), 1);
  EXPECT_FALSE(rescue.IsPaused());
  EXPECT_TRUE(fs::exists("RescueDir/RescueA_1_English.lng"));
  EXPECT_TRUE(Contains(ui.StatusTexts(), "Rescue saving goes on."));
}

// Two copies rescuing one language write series of their own.
TEST_F(WorkspaceTest, ASecondCopysRescueCopiesHaveNamesOfTheirOwn) {
  ScriptedUi ui;
  CLingWorkSpaceDoc doc;
  doc.AddLanguage("English");
  doc.AddLanguage("Dutch");
  for (CLanguageDoc* l : {doc.m_pLanguageDocs[0], doc.m_pLanguageDocs[1]}) {
    ASSERT_TRUE(l->OnNewDocument());
    l->m_bContentValid = 1;
    l->SetModifiedFlag(true);
  }
  // English is edited in another copy; Dutch's plain series is written by
  // another copy too.
  LockByAnotherCopy((dir_ / "English.lng").string());
  fs::create_directories(kRescueDir);
  LockByAnotherCopy((dir_ / kRescueDir / "Dutch").string());
  CWorkspaceRescue rescue(doc);
  EXPECT_EQ(rescue.RescueNow(), 2);
  EXPECT_TRUE(fs::exists("RescueDir/RescueA_1_English~2.lng"));
  EXPECT_TRUE(fs::exists("RescueDir/RescueA_1_Dutch~2.lng"));
  EXPECT_TRUE(tones_.empty());  // no signals at the end of a session
  // The series stay this copy's; their records name their languages.
  EXPECT_EQ(rescue.RescueNow(), 2);
  EXPECT_TRUE(fs::exists("RescueDir/RescueA_2_English~2.lng"));
  for (const RescueCopy& copy : ListRescueCopies())
    EXPECT_EQ(copy.language, copy.series.substr(0, copy.series.find('~'))) << copy.path;
}

namespace {

// A started language's syntactic grammar and word lexicon, filled by hand:
// the grammar keeps the context the language gave it.
void FillSyntax(CLanguageDoc& lang, sxtest::GrammarBuilder builder,
                std::initializer_list<std::pair<const char*, const char*>> words) {
  CSynGramDoc& syn = *lang.m_pSynGramDoc;
  syn.Copy(*builder.Context(syn.GetContextName()).Build());
  syn.m_bContentValid = 1;
  ASSERT_TRUE(sxtest::AttachProcedures(syn));
  for (auto [word, cls] : words) lang.m_pSynLexDoc->AddWordEntry(word, syn.FindTerm(cls));
  ASSERT_TRUE(syn.CoupleWithLexicon(*lang.m_pSynLexDoc));
  lang.m_pSynLexDoc->m_bContentValid = 1;
}

// The full parses of a sentence, prepared and parsed as the text view does.
int32_t Parses(CLanguageDoc& lang, const std::string& sentence) {
  lang.PrepareForSentence();
  if (!lang.ParseSentence(sentence)) return -1;
  const auto* forest = dynamic_cast<const CParseForestDoc*>(lang.m_pSentenceAnalysis->GetLastForestDoc());
  return forest ? forest->GetCompleteCount() : 0;
}

// The full parses a sentence gives in Alpha and in Beta.
struct TwoLanguageSentence {
  const char* text;
  int32_t alpha, beta;
};

// A workspace of Alpha and Beta in `dir`, the two opened and given their
// grammars by `fill`, parses `sentences` with chains of each language's
// own: in the session (compiled in turn, each before the other parses
// again), after a reopen and in a copy of the working folder made
// elsewhere, the old one's compiled files gone.  `beforeSave` runs before
// the languages are saved.
void ParseInTwoLanguages(ScriptedUi& ui, const fs::path& dir, const std::function<void(CLingWorkSpaceDoc&)>& fill,
                         const std::vector<TwoLanguageSentence>& sentences,
                         const std::function<void(CLingWorkSpaceDoc&)>& beforeSave = {}) {
  constexpr const char* kCompiling = "Grammar not yet compiled. Doing it now.";
  FakeTree tree;
  auto parseAll = [&](CLingWorkSpaceDoc& doc) {
    for (const TwoLanguageSentence& s : sentences) {
      SCOPED_TRACE(s.text);
      EXPECT_EQ(Parses(*doc.m_pLanguageDocs[0], s.text), s.alpha);
      EXPECT_EQ(Parses(*doc.m_pLanguageDocs[1], s.text), s.beta);
    }
  };
  auto open = [&](CLingWorkSpaceDoc& doc, CWorkspaceCommands& commands) {
    for (int slot : {0, 1}) ASSERT_TRUE(commands.OnItemExpanding(slot, true));
    for (int slot : {0, 1})
      for (CAtnDoc* grammar : {static_cast<CAtnDoc*>(doc.m_pLanguageDocs[slot]->m_pSynGramDoc),
                               static_cast<CAtnDoc*>(doc.m_pLanguageDocs[slot]->m_pMorphGramDoc)})
        EXPECT_EQ(grammar->GetContextName(), doc.m_strLanguageNames[static_cast<size_t>(slot)]);
  };
  {
    CLingWorkSpaceDoc doc;
    doc.AddLanguage("Alpha");
    doc.AddLanguage("Beta");
    CWorkspaceCommands commands(doc, tree);
    open(doc, commands);
    fill(doc);
    parseAll(doc);
    for (const char* file : {"Alpha_sgm.blu", "Alpha_sgm.bch", "Beta_sgm.blu", "Beta_sgm.bch"})
      EXPECT_TRUE(fs::exists(dir / "BiSwing" / file)) << file;
    EXPECT_FALSE(fs::exists(dir / "BiSwing" / "UnknownContext_sgm.blu"));
    if (beforeSave) beforeSave(doc);
    for (CHieraDocument* target : {static_cast<CHieraDocument*>(doc.m_pLanguageDocs[0]),
                                   static_cast<CHieraDocument*>(doc.m_pLanguageDocs[1]),
                                   static_cast<CHieraDocument*>(&doc)}) {
      commands.m_pMenuTarget = target;
      commands.OnWorkspaceCommand(ID_WS_SAVE);
    }
    doc.OnCloseDocument();
  }
  auto reopen = [&] {
    CLingWorkSpaceDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(CLingWorkSpaceDoc::kDefaultFileName));
    CWorkspaceCommands commands(doc, tree);
    open(doc, commands);
    ui.Clear();
    parseAll(doc);
    // The files compiled before (taken along by the copy) are each
    // language's own: nothing compiles again.
    EXPECT_FALSE(Contains(ui.Flashes(), kCompiling));
    // A compile there writes into the working folder's own BiSwing.
    for (int slot : {1, 0}) {
      CSynGramDoc& syn = *doc.m_pLanguageDocs[slot]->m_pSynGramDoc;
      EXPECT_TRUE(syn.OnCmdMsg(32777, nullptr));
      EXPECT_EQ(syn.m_bCompiled, 1);
    }
    parseAll(doc);
    doc.OnCloseDocument();
  };
  {
    SCOPED_TRACE("reopened");
    reopen();
  }
  const fs::path copy = dir.string() + "_copy";
  fs::remove_all(copy);
  fs::copy(dir, copy, fs::copy_options::recursive);
  fs::remove_all(dir / "BiSwing");
  fs::current_path(copy);
  theApp.m_szWorkDir = copy.string();
  {
    SCOPED_TRACE("copied");
    reopen();
  }
  EXPECT_TRUE(fs::exists(copy / "BiSwing" / "Alpha_sgm.blu"));
  EXPECT_FALSE(fs::exists(dir / "BiSwing"));
  fs::current_path(dir);
  theApp.m_szWorkDir = dir.string();
  fs::remove_all(copy);
}

}  // namespace

// Two languages of one working folder compile into files of their own and
// each parses with its own chains, in the session, after a reopen and in a
// copy of the working folder made elsewhere.
TEST_F(WorkspaceTest, TwoLanguagesCompileIntoFilesOfTheirOwn) {
  ScriptedUi ui;
  ui.SetLenient(true);  // the fresh languages' and the compiles' notices
  sxtest::ParseTemplates templates;
  theApp.m_bAllowParsingFlashRemarks = false;
  ParseInTwoLanguages(
      ui, dir_,
      [](CLingWorkSpaceDoc& doc) {
        FillSyntax(*doc.m_pLanguageDocs[0],
                   std::move(sxtest::GrammarBuilder().Classes({"Noun", "Verb"}).Phrase("S").Path(
                       {"Begin", "Noun", "Verb", "End"})),
                   {{"dog", "Noun"}, {"barks", "Verb"}});
        FillSyntax(*doc.m_pLanguageDocs[1],
                   std::move(sxtest::GrammarBuilder()
                                 .Classes({"Adj", "Det", "Noun", "Verb"})
                                 .Phrase("S").Path({"Begin", "Verb", "NP", "End"})
                                 .Phrase("NP").Path({"Noun"}).Path({"Adj", "Noun"})),
                   {{"big", "Adj"}, {"dog", "Noun"}, {"barks", "Verb"}});
      },
      {{"dog barks", 1, 0}, {"barks dog", 0, 1}, {"barks big dog", 0, 1}});
  theApp.m_bAllowParsingFlashRemarks = true;
  (void)ui.Boxes();
}

// Each language's syntactic grammar brought in by Import File from a file
// of the same name (grammar.ogm, in two folders): the grammars compile
// under their languages' names, not the files' title, so neither parses
// with the other's chains nor counts the other's files as its own; so too
// after a reopen and in a copied working folder, also when the language
// files hold the files' title as both grammars' context, as files saved
// before did.
TEST_F(WorkspaceTest, TwoLanguagesImportGrammarsOfTheSameFileName) {
  ScriptedUi ui;
  ui.SetLenient(true);  // the fresh languages', the import's and the compiles' notices
  ScriptedFileDialog files;
  sxtest::ParseTemplates templates;
  theApp.m_bAllowParsingFlashRemarks = false;
  struct Source {
    const char* folder;
    sxtest::GrammarBuilder grammar;
    std::vector<std::pair<const char*, const char*>> words;
  };
  std::vector<Source> sources;
  sources.push_back({"a", std::move(sxtest::GrammarBuilder().Classes({"Det", "Noun"}).Phrase("S").Path(
                              {"Begin", "Det", "Noun", "End"})),
                     {{"the", "Det"}, {"dog", "Noun"}}});
  sources.push_back({"b", std::move(sxtest::GrammarBuilder().Classes({"Noun", "Verb"}).Phrase("S").Path(
                              {"Begin", "Noun", "Verb", "End"})),
                     {{"dog", "Noun"}, {"barks", "Verb"}}});
  for (Source& source : sources) {
    fs::create_directories(dir_ / source.folder);
    CSynGramDoc text;
    text.Copy(*source.grammar.Context("grammar").Build());
    ASSERT_TRUE(sxtest::AttachProcedures(text));
    ASSERT_TRUE(text.WriteTextGrammar((dir_ / source.folder / "grammar.ogm").string()));
  }
  auto import = [&](CLingWorkSpaceDoc& doc) {
    for (int slot : {0, 1}) {
      CLanguageDoc& lang = *doc.m_pLanguageDocs[static_cast<size_t>(slot)];
      const Source& source = sources[static_cast<size_t>(slot)];
      CSynGramDoc& syn = *lang.m_pSynGramDoc;
      files.answers = {(dir_ / source.folder / "grammar.ogm").string()};
      ui.ExpectBox("Are you sure you want to replace the present content", IDYES);
      ASSERT_TRUE(syn.OnImportFile());
      EXPECT_EQ(syn.GetContextName(), doc.m_strLanguageNames[static_cast<size_t>(slot)]);
      for (auto [word, cls] : source.words) lang.m_pSynLexDoc->AddWordEntry(word, syn.FindTerm(cls));
      ASSERT_TRUE(syn.CoupleWithLexicon(*lang.m_pSynLexDoc));
      lang.m_pSynLexDoc->m_bContentValid = 1;
    }
    // Alpha compiled and parsed: Beta finds no files of its own.
    EXPECT_EQ(Parses(*doc.m_pLanguageDocs[0], "the dog"), 1);
    CSynGramDoc& beta = *doc.m_pLanguageDocs[1]->m_pSynGramDoc;
    EXPECT_FALSE(beta.IsBluFileCurrent());
    EXPECT_EQ(beta.m_bCompiled, 0);
    EXPECT_EQ(Parses(*doc.m_pLanguageDocs[1], "dog barks"), 1);
    EXPECT_FALSE(fs::exists(dir_ / "BiSwing" / "grammar_sgm.blu"));
  };
  // Stored as an older build stored them, both under the files' title.
  auto storeTitles = [](CLingWorkSpaceDoc& doc) {
    for (int slot : {0, 1}) doc.m_pLanguageDocs[static_cast<size_t>(slot)]->m_pSynGramDoc->m_strContext = "grammar";
  };
  ParseInTwoLanguages(ui, dir_, import, {{"the dog", 1, 0}, {"dog barks", 0, 1}, {"the dog barks", 0, 0}}, storeTitles);
  EXPECT_FALSE(fs::exists(dir_ / "BiSwing" / "grammar_sgm.blu"));
  theApp.m_bAllowParsingFlashRemarks = true;
  (void)ui.Boxes();
}

namespace {

// How the word lexicon is stored.
enum class Words { sorted, inOrder, outOfOrder };

// The workspace "sintarix.lws" with the language "English" of a syntactic
// grammar (S: Begin Noun Verb End) and two words, its morpheme lexicon
// empty; the grammars compiled or not.
void MakeSyntaxWorkspace(bool compiled, Words words) {
  fs::remove("English.lng");
  fs::remove_all("BiSwing");
  FakeTree tree;
  CLingWorkSpaceDoc doc;
  doc.AddLanguage("English");
  CWorkspaceCommands commands(doc, tree);
  ASSERT_TRUE(commands.OnItemExpanding(0, true));
  CLanguageDoc& lang = *doc.m_pLanguageDocs[0];
  sxtest::GrammarBuilder grammar;
  grammar.Classes({"Noun", "Verb"}).Phrase("S").Path({"Begin", "Noun", "Verb", "End"});
  if (words == Words::inOrder) FillSyntax(lang, std::move(grammar), {{"barks", "Verb"}, {"dog", "Noun"}});
  else FillSyntax(lang, std::move(grammar), {{"dog", "Noun"}, {"barks", "Verb"}});
  if (words == Words::sorted) lang.m_pSynLexDoc->SortEntries();
  ASSERT_EQ(lang.m_pSynLexDoc->m_bSorted, words == Words::sorted);
  if (compiled) {
    ASSERT_TRUE(lang.m_pSynGramDoc->CompileGrammar());
    ASSERT_TRUE(lang.m_pMorphGramDoc->CompileGrammar());
  }
  ASSERT_TRUE(doc.SaveLanguageFile(0));
  ASSERT_TRUE(doc.OnSaveDocument(CLingWorkSpaceDoc::kDefaultFileName));
  doc.OnCloseDocument();
  if (!compiled) fs::remove_all("BiSwing");
}

}  // namespace

// A parse changes what the files hold only where it sorts the entries of a
// stored lexicon; only that marks, and a compile on the way saves it.  A
// sort of the empty morpheme lexicon, loading the compiled files or
// compiling an unchanged grammar marks nothing and leaves the file as it
// was.
TEST_F(WorkspaceTest, AParseMarksOnlyWhatChangesTheFiles) {
  struct Case {
    const char* name;
    bool compiled;
    Words words;
    std::vector<std::string> marked;  // after the parse
    bool fileChanged;
  } const cases[] = {
      {"compiled, words sorted", true, Words::sorted, {}, false},
      {"compiled, words in order", true, Words::inOrder, {}, false},
      {"compiled by the parse, words sorted", false, Words::sorted, {}, false},
      {"compiled, words out of order", true, Words::outOfOrder, {"language", "word lexicon"}, false},
      {"compiled by the parse, words out of order", false, Words::outOfOrder, {}, true},
  };
  sxtest::ParseTemplates templates;
  theApp.m_bAllowParsingFlashRemarks = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedUi ui;
    ui.SetLenient(true);  // the fresh language's and the compile's notices
    MakeSyntaxWorkspace(c.compiled, c.words);
    const std::vector<uint8_t> before = ReadWholeFile("English.lng");
    FakeTree tree;
    CLingWorkSpaceDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(CLingWorkSpaceDoc::kDefaultFileName));
    CWorkspaceCommands commands(doc, tree);
    ASSERT_TRUE(commands.OnItemExpanding(0, true));
    CLanguageDoc* lang = doc.m_pLanguageDocs[0];
    ASSERT_EQ(lang->m_pMorphLexDoc->GetEntryCount(), 0);
    EXPECT_EQ(MarkedDocuments(doc), std::vector<std::string>{});
    ui.Clear();
    for (int round = 0; round < 2; ++round) EXPECT_EQ(Parses(*lang, "dog barks"), 1) << round;
    EXPECT_EQ(Contains(ui.Flashes(), "Grammar not yet compiled. Doing it now."), !c.compiled);
    EXPECT_TRUE(lang->m_pMorphLexDoc->m_bSorted);
    EXPECT_TRUE(lang->m_pSynLexDoc->m_bSorted);
    EXPECT_EQ(lang->m_pSynGramDoc->m_bCompiled, 1);
    EXPECT_EQ(MarkedDocuments(doc), c.marked);
    EXPECT_EQ(ReadWholeFile("English.lng") != before, c.fileChanged);
    EXPECT_EQ(lang->m_pMorphLexDoc->GetTitle(), " - English.mlx");
    EXPECT_EQ(lang->GetTitle().find('*') != std::string::npos, !c.marked.empty()) << lang->GetTitle();
    // The workspace's file holds only the names: a parse never marks it.
    EXPECT_EQ(doc.GetTitle().find('*'), std::string::npos) << doc.GetTitle();
    doc.OnCloseDocument();
    fs::remove_all("BiSwing");
  }
  theApp.m_bAllowParsingFlashRemarks = true;
}

// A compile that changes what is stored but cannot save the language (it
// was opened read-only) leaves every mark in place.
TEST_F(WorkspaceTest, ACompileThatCannotSaveItsLanguageKeepsTheMarks) {
  sxtest::ParseTemplates templates;
  theApp.m_bAllowParsingFlashRemarks = false;
  ScriptedUi ui;
  ui.SetLenient(true);
  MakeSyntaxWorkspace(true, Words::sorted);
  const std::vector<uint8_t> before = ReadWholeFile("English.lng");
  LockByAnotherCopy((dir_ / "English.lng").string());
  FakeTree tree;
  CLingWorkSpaceDoc doc;
  ASSERT_TRUE(doc.OnOpenDocument(CLingWorkSpaceDoc::kDefaultFileName));
  CWorkspaceCommands commands(doc, tree);
  ui.SetLenient(false);
  ui.ExpectBox("English.lng is open in another copy of Sintarix", IDYES);
  ASSERT_TRUE(commands.OnItemExpanding(0, true));
  ui.SetLenient(true);
  CLanguageDoc* lang = doc.m_pLanguageDocs[0];
  ASSERT_TRUE(lang->m_fileLock.IsReadOnly());
  ASSERT_TRUE(lang->m_pSynGramDoc->AddPhrase("NP", true, true));
  const std::vector<std::string> edited = {"language", "syntactic grammar"};
  EXPECT_EQ(MarkedDocuments(doc), edited);
  EXPECT_EQ(Parses(*lang, "dog barks"), 1);
  EXPECT_EQ(lang->m_pSynGramDoc->m_bCompiled, 1);
  EXPECT_EQ(MarkedDocuments(doc), edited);
  EXPECT_EQ(ReadWholeFile("English.lng"), before);
  EXPECT_TRUE(Contains(ui.Boxes(), "English.lng was opened read-only"));
  doc.OnCloseDocument();
  fs::remove("English.lng.lock");
  theApp.m_bAllowParsingFlashRemarks = true;
}

// Saving a workspace or a language under a name counts as opening it: the
// next start reopens it.  Copies do not.
TEST_F(WorkspaceTest, SavingUnderANameCountsAsOpening) {
  ScriptedUi ui;
  ScriptedFileDialog files;
  FakeTree tree;
  CProfileStore& profile = theApp.GetProfile();
  auto last = [&](const char* value) { return profile.GetString(kProfileSection, value, ""); };
  profile.WriteString(kProfileSection, "LastOpenedWorkspace", "");
  profile.WriteString(kProfileSection, "LastOpenedLanguage", "");
  fs::remove("English.lng");
  CLingWorkSpaceDoc doc;
  doc.AddLanguage("English");
  CWorkspaceCommands commands(doc, tree);
  ui.SetLenient(true);  // the fresh language's notice
  ASSERT_TRUE(commands.OnItemExpanding(0, true));
  ui.SetLenient(false);
  EXPECT_EQ(last("LastOpenedLanguage"), "");
  commands.m_pMenuTarget = doc.m_pLanguageDocs[0];
  commands.OnWorkspaceCommand(ID_WS_SAVE);
  EXPECT_EQ(last("LastOpenedLanguage"), "English");
  commands.m_pMenuTarget = &doc;
  commands.OnWorkspaceCommand(ID_WS_SAVE);
  EXPECT_EQ(last("LastOpenedWorkspace"), (dir_ / CLingWorkSpaceDoc::kDefaultFileName).string());

  // Save As of the tree writes copies.
  files.answers = {(dir_ / "Other.lws").string(), (dir_ / "Other.lng").string()};
  commands.m_pMenuTarget = &doc;
  commands.OnWorkspaceCommand(ID_WS_SAVE_AS);
  commands.m_pMenuTarget = doc.m_pLanguageDocs[0];
  commands.OnWorkspaceCommand(ID_WS_SAVE_AS);
  EXPECT_TRUE(fs::exists("Other.lws"));
  EXPECT_TRUE(fs::exists("Other.lng"));
  EXPECT_EQ(last("LastOpenedWorkspace"), (dir_ / CLingWorkSpaceDoc::kDefaultFileName).string());
  EXPECT_EQ(last("LastOpenedLanguage"), "English");
  doc.OnCloseDocument();
  (void)ui.Flashes();
}

namespace {

struct stat StatOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st;
}

// A group other than `gid` that this process may give its files.
bool OtherGroup(gid_t gid, gid_t& other) {
  std::vector<gid_t> groups(64);
  const int n = ::getgroups(static_cast<int>(groups.size()), groups.data());
  for (int i = 0; i < n; ++i)
    if (groups[static_cast<size_t>(i)] != gid) {
      other = groups[static_cast<size_t>(i)];
      return true;
    }
  if (::geteuid() != 0) return false;
  other = gid == 1 ? 2 : 1;
  return true;
}

// Gives `path` mode `mode` and, where one may be given, another group; the
// group it has then.
gid_t MakePrivate(const std::string& path, mode_t mode) {
  EXPECT_EQ(::chmod(path.c_str(), mode), 0);
  gid_t group = StatOf(path).st_gid, other = 0;
  if (OtherGroup(group, other) && ::chown(path.c_str(), uid_t(-1), other) == 0) group = other;
  return group;
}

bool HoldsText(const std::string& path, const std::string& part) {
  std::error_code ec;
  if (!fs::exists(path, ec)) return false;
  const auto bytes = ReadWholeFile(path);
  return std::string(bytes.begin(), bytes.end()).find(part) != std::string::npos;
}

std::string Mine() { return "pid=" + std::to_string(::getpid()) + "\n"; }

// XDG_STATE_HOME for one test.
class StateHome {
 public:
  explicit StateHome(const fs::path& path) {
    if (const char* old = std::getenv("XDG_STATE_HOME")) {
      old_ = old;
      hadOld_ = true;
    }
    Set(path);
  }
  ~StateHome() {
    if (hadOld_) ::setenv("XDG_STATE_HOME", old_.c_str(), 1);
    else ::unsetenv("XDG_STATE_HOME");
  }
  void Set(const fs::path& path) { ::setenv("XDG_STATE_HOME", path.c_str(), 1); }

 private:
  std::string old_;
  bool hadOld_ = false;
};

}  // namespace

// Every file written from a language's file (its rescue copies, the note
// that names the last one, the backup a restore keeps, a copy into the
// working folder) is as private as that file: its mode and group, never a
// wider one, whatever older file it replaces.
TEST_F(WorkspaceTest, FilesWrittenFromALanguageAreAsPrivateAsItsFile) {
  ScriptedUi ui;
  ScriptedFileDialog files;
  FakeTree tree;
  MakeLanguageFile("English", "");
  const gid_t group = MakePrivate("English.lng", 0600);
  // The timer goes on after the newest copy, over an older one readable by
  // all.
  MakeRescueCopy("RescueA_2_English.lng", 200);
  ASSERT_EQ(::chmod("RescueDir/RescueA_2_English.lng", 0644), 0);
  MakeRescueCopy("RescueA_1_English.lng", 100);
  auto expectLikeTheFile = [&](const std::string& path, mode_t mode = 0600) {
    const struct stat st = StatOf(path);
    EXPECT_EQ(st.st_mode & 0777, mode) << path;
    EXPECT_EQ(st.st_gid, group) << path;
  };
  {
    CLingWorkSpaceDoc doc;
    doc.AddLanguage("English");
    CWorkspaceCommands commands(doc, tree);
    ASSERT_TRUE(commands.OpenLanguage(0));
    doc.m_pLanguageDocs[0]->SetModifiedFlag(true);
    commands.Rescue().OnRescueTimer();
    expectLikeTheFile("RescueDir/RescueA_2_English.lng");
    expectLikeTheFile(kLastRescueFile);
    // The end of a session writes its copy the same way.
    EXPECT_EQ(commands.Rescue().RescueNow(), 1);
    expectLikeTheFile("RescueDir/RescueA_3_English.lng");
    doc.OnCloseDocument();
  }
  // A restore keeps the old file as the backup, both as private as it.
  const std::vector<RescueCopy> copies = ListRescueCopies();
  ASSERT_EQ(copies.size(), 3u);
  ASSERT_TRUE(RestoreRescueCopy(copies[2]));
  expectLikeTheFile("English.lng.bak");
  expectLikeTheFile("English.lng");
  // Without a file in place the copy's mode and group stand.
  fs::remove("English.lng");
  ASSERT_TRUE(RestoreRescueCopy(copies[1]));
  expectLikeTheFile("English.lng");

  // A language added from elsewhere is copied in as private as it was.
  fs::create_directories("elsewhere");
  {
    CLanguageDoc welsh;
    ASSERT_TRUE(welsh.OnNewDocument());
    ASSERT_TRUE(welsh.OnSaveDocument("elsewhere/Welsh.lng"));
  }
  const gid_t welshGroup = MakePrivate("elsewhere/Welsh.lng", 0640);
  {
    CLingWorkSpaceDoc doc;
    CWorkspaceCommands commands(doc, tree);
    files.answers = {(dir_ / "elsewhere" / "Welsh.lng").string()};
    commands.m_pMenuTarget = &doc;
    commands.OnWorkspaceCommand(ID_WS_ADD_EXISTING_LANGUAGE);
    ASSERT_EQ(doc.m_nLanguages, 1);
    const struct stat st = StatOf("Welsh.lng");
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(st.st_gid, welshGroup);
  }
  (void)ui.Flashes();
}

// A workspace made with File > New or a language saved under a new name
// holds its file's lock from its first save on; a save under another name
// takes the lock along, a copy takes none.
TEST_F(WorkspaceTest, AFileHoldsItsLockFromItsFirstSave) {
  ScriptedUi ui;
  {
    CLingWorkSpaceDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    ASSERT_TRUE(doc.DoSave("First.lws"));
    EXPECT_TRUE(HoldsText("First.lws.lock", Mine()));
    EXPECT_EQ(doc.m_fileLock.GetMode(), CDocumentLock::held);
    ASSERT_TRUE(doc.DoSave("Second.lws"));
    EXPECT_FALSE(fs::exists("First.lws.lock"));
    EXPECT_TRUE(HoldsText("Second.lws.lock", Mine()));
    ASSERT_TRUE(doc.WriteCopy("Copy.lws"));
    EXPECT_FALSE(fs::exists("Copy.lws.lock"));
    doc.OnCloseDocument();
    EXPECT_FALSE(fs::exists("Second.lws.lock"));
  }
  {
    CLanguageDoc lang;
    ASSERT_TRUE(lang.OnNewDocument());
    ASSERT_TRUE(lang.DoSave("Fresh.lng"));
    EXPECT_TRUE(HoldsText("Fresh.lng.lock", Mine()));
    ASSERT_TRUE(lang.DoSave("Renamed.lng"));
    EXPECT_FALSE(fs::exists("Fresh.lng.lock"));
    EXPECT_TRUE(HoldsText("Renamed.lng.lock", Mine()));
    ASSERT_TRUE(lang.WriteCopy("Copy.lng"));
    EXPECT_FALSE(fs::exists("Copy.lng.lock"));
    lang.OnCloseDocument();
    EXPECT_FALSE(fs::exists("Renamed.lng.lock"));
  }
  // A file opened read-only and saved under a name of its own is edited
  // there; the other copy's lock stays.
  ASSERT_TRUE(fs::copy_file("Second.lws", "Shared.lws"));
  LockByAnotherCopy((dir_ / "Shared.lws").string());
  const auto theirs = ReadWholeFile("Shared.lws.lock");
  CLingWorkSpaceDoc doc;
  ui.ExpectBox("Shared.lws is open in another copy of Sintarix", IDYES);
  ASSERT_TRUE(doc.OnOpenDocument("Shared.lws"));
  ASSERT_TRUE(doc.m_fileLock.IsReadOnly());
  EXPECT_NE(doc.GetTitle().find(CHieraDocument::kReadOnlyMark), std::string::npos) << doc.GetTitle();
  ASSERT_TRUE(doc.DoSave("Mine.lws"));
  EXPECT_EQ(doc.m_fileLock.GetMode(), CDocumentLock::held);
  EXPECT_EQ(doc.GetTitle().find(CHieraDocument::kReadOnlyMark), std::string::npos) << doc.GetTitle();
  EXPECT_TRUE(HoldsText("Mine.lws.lock", Mine()));
  EXPECT_EQ(ReadWholeFile("Shared.lws.lock"), theirs);
  doc.OnCloseDocument();
}

// "File in use" answered after the other copy has ended: the lock is free
// now, and the file opens for editing whichever way the user answered
// (but Cancel).
TEST_F(WorkspaceTest, AFileInUseAnsweredAfterTheOtherCopyEndedOpensForEditing) {
  // The other copy quits while the box is open.
  class QuittingUi : public ScriptedUi {
   public:
    int MessageBox(const std::string& caption, unsigned type, const std::string& text) override {
      if (caption == "File in use") fs::remove("English.lng.lock");
      return ScriptedUi::MessageBox(caption, type, text);
    }
  };
  for (const int answer : {IDYES, IDNO, IDCANCEL}) {
    QuittingUi ui;
    FakeTree tree;
    MakeLanguageFile("English", "");
    LockByAnotherCopy((dir_ / "English.lng").string());
    CLingWorkSpaceDoc doc;
    doc.AddLanguage("English");
    CWorkspaceCommands commands(doc, tree);
    ui.ExpectBox("English.lng is open in another copy of Sintarix", answer);
    EXPECT_EQ(commands.OpenLanguage(0), answer != IDCANCEL) << answer;
    if (answer != IDCANCEL) {
      CLanguageDoc* lang = doc.m_pLanguageDocs[0];
      EXPECT_EQ(lang->m_fileLock.GetMode(), CDocumentLock::held) << answer;
      EXPECT_TRUE(HoldsText("English.lng.lock", Mine())) << answer;
      lang->SetModifiedFlag(true);
      EXPECT_TRUE(doc.SaveLanguageFile(0)) << answer;
    } else {
      EXPECT_FALSE(fs::exists("English.lng.lock"));
    }
    doc.OnCloseDocument();
    EXPECT_FALSE(fs::exists("English.lng.lock"));
    (void)ui.Flashes();
  }
}

// A copy's work saved after it, and the saves of later sessions that
// followed that save (with no copy of their own): the file holds the work,
// nothing is offered.  Another version put in place from outside holds
// none of it: the copy is offered, with the change on disk.
TEST_F(WorkspaceTest, ACopyIsSettledByTheSavesThatHoldItsWork) {
  ScriptedUi ui;
  FakeTree tree;
  MakeLanguageFile("English", "");
  for (const char* word : {"dog", "bird", "fish"}) {
    CLingWorkSpaceDoc doc;
    doc.AddLanguage("English");
    CWorkspaceCommands commands(doc, tree);
    ASSERT_TRUE(commands.OpenLanguage(0));
    CLanguageDoc* lang = doc.m_pLanguageDocs[0];
    lang->m_strCorpusPath = word;  // stored in the file
    lang->SetModifiedFlag(true);
    if (std::string(word) == "dog") commands.Rescue().OnRescueTimer();
    ASSERT_TRUE(doc.SaveLanguageFile(0));
    doc.OnCloseDocument();
    EXPECT_TRUE(RescueCopiesToOffer(ListAllRescueCopies()).empty()) << word;
  }
  ASSERT_EQ(ListRescueCopies().size(), 1u);
  {
    CLanguageDoc other;
    ASSERT_TRUE(other.OnNewDocument());
    other.m_strCorpusPath = "owl";
    ASSERT_TRUE(other.OnSaveDocument("Other.lng"));
  }
  fs::rename("Other.lng", "English.lng");
  const auto offers = RescueCopiesToOffer(ListAllRescueCopies());
  ASSERT_EQ(offers.size(), 1u);
  EXPECT_EQ(offers[0].path, "RescueDir/RescueA_1_English.lng");
  EXPECT_NE(offers[0].fileChangedNs, 0);
  (void)ui.Flashes();
}

// Changes the user threw away (No to "Save changes to ...?" or to "Save the
// Language?") and offers the user declined are not offered at a later
// start; the copies stay on disk and in the rotation.  A copy written anew
// holds new changes and is offered again.
TEST_F(WorkspaceTest, ThrownAwayChangesAndDeclinedOffersAreNotOfferedAgain) {
  ScriptedUi ui;
  FakeTree tree;
  MakeLanguageFile("English");
  MakeLanguageFile("Dutch");
  SetAge("English.lng", 50);
  SetAge("Dutch.lng", 50);
  {
    CLingWorkSpaceDoc doc;
    doc.AddLanguage("English");
    doc.AddLanguage("Dutch");
    CWorkspaceCommands commands(doc, tree);
    for (int slot : {0, 1}) {
      ASSERT_TRUE(commands.OpenLanguage(slot));
      doc.m_pLanguageDocs[static_cast<size_t>(slot)]->SetModifiedFlag(true);
    }
    commands.Rescue().OnRescueTimer();
    ASSERT_EQ(ListRescueCopies().size(), 2u);
    ui.ExpectBox("Save the Language?", IDNO);
    ASSERT_TRUE(doc.UnloadLanguage(1));
    ui.ExpectBox("Save changes to English.lng?", IDNO);
    ASSERT_TRUE(doc.m_pLanguageDocs[0]->CanClose());
    doc.OnCloseDocument();
  }
  EXPECT_EQ(ListRescueCopies().size(), 2u);
  EXPECT_TRUE(RescueCopiesToOffer(ListAllRescueCopies()).empty());
  EXPECT_EQ(NextRescueCounter(ListRescueCopies()), 2u);

  // Written anew (a later run that did not end well): offered; declined:
  // not offered at the next start.
  MakeRescueCopy("RescueA_1_English.lng", 5, "newer");
  ui.ExpectBox("Language <English>: the rescue copy RescueDir/RescueA_1_English.lng", IDNO);
  OfferRescueCopies();
  EXPECT_TRUE(ui.AllAnswersUsed());
  OfferRescueCopies();
  const std::vector<std::string> boxes = ui.Boxes();
  EXPECT_EQ(std::count_if(boxes.begin(), boxes.end(),
                          [](const std::string& b) { return b.find("the rescue copy") != std::string::npos; }),
            1);  // no second offer
  EXPECT_TRUE(HoldsText("RescueDir/RescueA_1_English.lng", "newer"));
  (void)ui.Flashes();
}

// The notes of the fallback folder and of the working folder are never
// written through links planted under their names; the links stay, and
// the note of the loss goes beside the fallback folder, from where the
// next start tells of it.
TEST_F(WorkspaceTest, RescueNotesAreNeverWrittenThroughLinks) {
  ScriptedUi ui;
  StateHome state(dir_ / "state");
  CLingWorkSpaceDoc doc;
  AddModifiedLanguage(doc, "English");
  WriteBytes(kRescueDir, {1});  // a file where the folder should be
  const std::string fallback = RescueFallbackFolder();
  fs::create_directories(fallback);
  fs::create_directories(dir_ / "elsewhere");
  const fs::path links[] = {fs::path(fallback) / "WorkingFolder.txt", fs::path(fallback) / kNotRescuedFile,
                            dir_ / kNotRescuedFile};
  for (size_t i = 0; i < std::size(links); ++i) {
    WriteBytes((dir_ / "elsewhere" / std::to_string(i)).string(), {'x'});
    fs::create_symlink(dir_ / "elsewhere" / std::to_string(i), links[i]);
  }
  CWorkspaceRescue rescue(doc);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(rescue.RescueNow(), 0);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(err, ::testing::HasSubstr(fallback + ": not written over " + fallback +
                                        "/WorkingFolder.txt: it is a symbolic link"));
  EXPECT_THAT(err, ::testing::HasSubstr("this is noted in " + fallback + ".NotRescued.txt for the next start"));
  ui.ExpectBox("When the program last ended, the changes to these languages could not be saved as rescue copies; "
               "they are lost:\n\nLanguage <English>, ");
  TellNotRescued();
  EXPECT_TRUE(ui.AllAnswersUsed());
  for (size_t i = 0; i < std::size(links); ++i) {
    EXPECT_TRUE(fs::is_symlink(links[i])) << links[i];
    EXPECT_EQ(ReadWholeFile(dir_ / "elsewhere" / std::to_string(i)), std::vector<uint8_t>{'x'}) << i;
  }
  EXPECT_FALSE(fs::exists(fallback + ".NotRescued.txt"));
}

// At the end of a session (a signal, a logout) a copy that "RescueDir"
// cannot take goes to the fallback folder in the user's state folder, and
// the next start offers it; what no folder takes is said on standard error
// and at the next start.  No box opens.
TEST_F(WorkspaceTest, AtTheSessionsEndCopiesGoWhereTheyCanAndWhatCannotIsTold) {
  ScriptedUi ui;
  StateHome state(dir_ / "state");
  CLingWorkSpaceDoc doc;
  AddModifiedLanguage(doc, "English");
  WriteBytes(kRescueDir, {1});  // a file where the folder should be
  CWorkspaceRescue rescue(doc);

  const std::string fallback = RescueFallbackFolder();
  EXPECT_EQ(fs::path(fallback).parent_path(), dir_ / "state" / "Orvenda" / "Sintarix");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(rescue.RescueNow(), 1);
  std::string err = ::testing::internal::GetCapturedStderr();
  const std::string copy = fallback + "/RescueA_1_English.lng";
  EXPECT_THAT(err, ::testing::HasSubstr("the changes to language English were saved as the rescue copy " + copy +
                                        " (" + (dir_ / kRescueDir).string() + ": Not a directory)"));
  EXPECT_EQ(StatOf(fallback).st_mode & 0777, 0700u);
  const auto offers = RescueCopiesToOffer(ListAllRescueCopies());
  ASSERT_EQ(offers.size(), 1u);
  EXPECT_EQ(offers[0].path, copy);
  // Another working folder's fallback folder is not this one's.
  WriteBytes(fallback + "/WorkingFolder.txt", {'/', 'x', '\n'});
  EXPECT_TRUE(ListAllRescueCopies().empty());

  // No folder takes it: told now, and at the next start.
  WriteBytes((dir_ / "no-state").string(), {1});
  state.Set(dir_ / "no-state");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(rescue.RescueNow(), 0);
  err = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(err, ::testing::HasSubstr("the changes to language English could not be saved as a rescue copy: " +
                                        (dir_ / kRescueDir).string() + ": Not a directory; "));
  EXPECT_TRUE(fs::exists(kNotRescuedFile));
  EXPECT_TRUE(ui.Boxes().empty());
  ui.ExpectBox("When the program last ended, the changes to these languages could not be saved as rescue copies; "
               "they are lost:\n\nLanguage <English>, ");
  TellNotRescued();
  EXPECT_TRUE(ui.AllAnswersUsed());
  EXPECT_FALSE(fs::exists(kNotRescuedFile));
  TellNotRescued();
  EXPECT_EQ(ui.Boxes().size(), 1u);
}
