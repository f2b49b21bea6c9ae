// The document base: titles by kind, the close and save rules by parent, the
// modified mark climbing the parent chain, save-a-copy and File > Close.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "grammar/HieraDocument.h"
#include "platform/core/Archive.h"
#include "platform/docview/DocTemplate.h"
#include "platform/docview/FileDialog.h"
#include "platform/docview/View.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TempDir.h"

namespace {

// Documents of a named kind: their run-time class names the kind and has
// CHieraDocument as declared base (like the real kinds, not registered).
class CKindDoc : public CHieraDocument {
 public:
  // Lets a test pick the kind by name and, through base, place a class record between this kind
  // and CHieraDocument.
  explicit CKindDoc(const char* className, const CRuntimeClass* base = &CHieraDocument::classCHieraDocument)
      : m_class{className, 0x80000100, nullptr, base} {}
  // The record is a member of the document itself, so the pointer returned here is good only while
  // the document lives.
  const CRuntimeClass* GetRuntimeClass() const override { return &m_class; }
  const CRuntimeClass m_class;
};

class CPlainView : public CView {};

// A document entered in a template's list, so that closing deletes it.
struct ListedDoc {
  // The document is made by a lambda and not through a run-time class, because CKindDoc's
  // constructor needs the kind name.
  CDocTemplate tmpl{133, "Select a Proc file\n\nProc\nProcs (*.prc)\n.prc\nSintarix.prc\nProc",
                    [] { return std::unique_ptr<CDocument>(new CKindDoc("CProcDoc")); }};
  // Must stay declared after tmpl, since its initialiser calls tmpl. The cast holds because the
  // lambda above makes nothing but CKindDoc. The pointer dangles once the document closes, so
  // tests take a lifetime token first.
  CKindDoc* doc = static_cast<CKindDoc*>(tmpl.CreateNewDocument());
};

// The short name "a.b" has a dot of its own: the kind's extension is appended to it and does not
// replace the part after the dot, hence "a.b.lws".
TEST(HieraDocumentTitle, KindTableWithShortNameAndMark) {
  const CRuntimeClass lexicon = {"CLexiconDoc", 0x80000100, nullptr, &CHieraDocument::classCHieraDocument};
  // The network kinds derive from the network document.
  const CRuntimeClass network = {"CFsmDoc", 0x80000100, nullptr, &CHieraDocument::classCHieraDocument};
  // A null base stands for CHieraDocument itself. The rows with &lexicon or &network give a chain
  // two steps long, where the title must still come from the document's own kind and not from the
  // base: CSynLexDoc gives ".slx", not ".lex".
  struct Row {
    const char* className;
    const CRuntimeClass* base;
    const char* title;
  } rows[] = {
      {"CLingWorkSpaceDoc", nullptr, " - a.b.lws"}, {"CLanguageDoc", nullptr, " - a.b.lng"},
      {"CSynLexDoc", &lexicon, " - a.b.slx"},       {"CMorphLexDoc", &lexicon, " - a.b.mlx"},
      {"CMultiwordLexDoc", &lexicon, " - a.b.mwl"}, {"CLexiconDoc", nullptr, " - a.b.lex"},
      {"CSynGramDoc", nullptr, " - a.b.sgm"},       {"CMorphGramDoc", nullptr, " - a.b.mgm"},
      {"CAtnDoc", &network, " - a.b.atn"},          {"CProcDoc", &network, " - a.b.prc"},
      {"CFsmDoc", nullptr, " - a.b.fsm"},           {"CParseTreeDoc", &network, " - a.b.ptr"},
      {"CParseForestDoc", nullptr, " - a.b.pfr"},   {"CToParseDocument", nullptr, " - a.b.txt"},
      {"CCorpStatDoc", nullptr, " - a.b.cst"},
  };
  for (const Row& row : rows) {
    CKindDoc doc(row.className, row.base ? row.base : &CHieraDocument::classCHieraDocument);
    doc.SetShortName("a.b");
    EXPECT_EQ(doc.GetTitle(), row.title) << row.className;
    doc.SetModifiedFlag(true);
    EXPECT_EQ(doc.GetTitle(), std::string(row.title) + " *") << row.className;
    // Clearing the mark must give back exactly the first title, so " *" is taken off again with
    // nothing left behind.
    doc.SetModifiedFlag(false);
    EXPECT_EQ(doc.GetTitle(), row.title) << row.className;
  }
}

// A read-only copy's title says so before the modified mark, named or
// titled by its file; marks come and go without piling up.
TEST(HieraDocumentTitle, ReadOnlyMarkBeforeTheModifiedMark) {
  struct CReadOnlyDoc : CKindDoc {
    CReadOnlyDoc() : CKindDoc("CLingWorkSpaceDoc") {}
    bool IsReadOnlyCopy() const override { return readOnly; }
    bool readOnly = true;
  };
  // The two ways to a plain title: a short name replaces the title with " - a.b.lws", while an
  // empty one leaves the "w.lws" set by SetTitle.
  for (const char* shortName : {"a.b", ""}) {
    SCOPED_TRACE(shortName);
    const std::string plain = *shortName ? " - a.b.lws" : "w.lws";
    CReadOnlyDoc doc;
    doc.SetTitle("w.lws");
    doc.SetShortName(shortName);
    EXPECT_EQ(doc.GetTitle(), plain + " [read-only]");
    // The second round catches a title built by adding to the previous one, which would by then
    // carry a mark twice.
    for (int round = 0; round < 2; ++round) {
      doc.SetModifiedFlag(true);
      EXPECT_EQ(doc.GetTitle(), plain + " [read-only] *");
      doc.SetModifiedFlag(false);
      EXPECT_EQ(doc.GetTitle(), plain + " [read-only]");
    }
    // Switching the flag tells the document nothing. The title follows at the next
    // SetModifiedFlag, which works it out afresh and so drops " [read-only]".
    doc.readOnly = false;
    doc.SetModifiedFlag(true);
    EXPECT_EQ(doc.GetTitle(), plain + " *");
    // A further update with nothing changed must give the same text.
    doc.UpdateTitle();
    EXPECT_EQ(doc.GetTitle(), plain + " *");
  }
}

// The save question names a document by its file's name, or by its title
// without the marks: never a folder, never " *" inside the question.
TEST(HieraDocumentClose, SaveQuestionNamesTheDocumentWithoutMarks) {
  struct CMarkedDoc : CKindDoc {
    explicit CMarkedDoc(const char* kind) : CKindDoc(kind) {}
    bool IsReadOnlyCopy() const override { return readOnly; }
    bool readOnly = false;
  };
  // The file name wins when there is a path, cut down to its last part: "/work/x/Demo.lws" asks
  // about "Demo.lws". Without a path the title serves, less its leading " - " and its marks: " -
  // Demo.lng [read-only] *" asks about "Demo.lng". With neither, the name is "Untitled".
  struct Row {
    const char* kind;
    const char* path;
    const char* shortName;
    bool readOnly;
    const char* asked;
  } rows[] = {
      {"CLingWorkSpaceDoc", "", "", false, "Save changes to Untitled?"},
      {"CLingWorkSpaceDoc", "/work/x/Demo.lws", "", false, "Save changes to Demo.lws?"},
      {"CLanguageDoc", "", "Demo", true, "Save changes to Demo.lng?"},
      {"CLanguageDoc", "Demo.lng", "Demo", false, "Save changes to Demo.lng?"},
  };
  for (const Row& row : rows) {
    ScriptedUi ui;
    CMarkedDoc doc(row.kind);
    doc.readOnly = row.readOnly;
    if (*row.path) doc.SetPathName(row.path, false);
    doc.SetShortName(row.shortName);
    doc.SetModifiedFlag(true);
    // The answer is queued before the call that asks. Cancel makes SaveModified return false, so
    // the test gets the question's text without any file being written.
    ui.AnswerBox(IDCANCEL);
    EXPECT_FALSE(doc.SaveModified());
    EXPECT_EQ(ui.Boxes(), std::vector<std::string>{row.asked}) << doc.GetTitle();
  }
}

// A plain CHieraDocument has no entry among the titled kinds. Its short name is stored, but
// neither that nor the modified mark reaches the title.
TEST(HieraDocumentTitle, UnknownKindKeepsItsTitle) {
  CHieraDocument doc;
  doc.SetTitle("kept");
  doc.SetShortName("x");
  doc.SetModifiedFlag(true);
  EXPECT_EQ(doc.GetTitle(), "kept");
  EXPECT_EQ(doc.GetShortName(), "x");
}

TEST(HieraDocumentModified, MarkClimbsAndClearingTouchesNoParent) {
  CKindDoc workspace("CLingWorkSpaceDoc"), language("CLanguageDoc"), grammar("CSynGramDoc"), proc("CProcDoc");
  // The chain runs proc, grammar, language, workspace. These pointers alone carry the mark
  // upwards; no templates or views are involved.
  language.m_pParentDoc = &workspace;
  grammar.m_pParentDoc = &language;
  proc.m_pParentDoc = &grammar;
  proc.SetModifiedFlag(true);
  EXPECT_TRUE(workspace.IsModified());
  EXPECT_TRUE(language.IsModified());
  EXPECT_TRUE(grammar.IsModified());
  EXPECT_TRUE(proc.IsModified());
  // Setting climbs the whole chain, but clearing stops at the document it is called on, so grammar
  // needs a call of its own and the two documents above it stay modified.
  proc.SetModifiedFlag(false);
  grammar.SetModifiedFlag(false);
  EXPECT_FALSE(proc.IsModified());
  EXPECT_FALSE(grammar.IsModified());
  EXPECT_TRUE(language.IsModified());
  EXPECT_TRUE(workspace.IsModified());
}

// parent x modified x last view gone: whether the document closes and
// whether the save question comes.
TEST(HieraDocumentClose, LastViewGoneByParent) {
  CKindDoc workspace("CLingWorkSpaceDoc"), language("CLanguageDoc"), grammar("CSynGramDoc");
  // Without a parent, or directly under a workspace, a document closes with its last view and asks
  // first if modified. Under a language or a grammar it stays open without views and asks nothing,
  // whatever its mark.
  struct Row {
    CHieraDocument* parent;
    bool modified;
    bool closes;
    bool asks;
  } rows[] = {
      {nullptr, false, true, false},    {nullptr, true, true, true},       {&workspace, false, true, false},
      {&workspace, true, true, true},   {&language, false, false, false},  {&language, true, false, false},
      {&grammar, false, false, false},  {&grammar, true, false, false},
  };
  for (const Row& row : rows) {
    ScriptedUi ui;
    ListedDoc listed;
    listed.doc->m_pParentDoc = row.parent;
    listed.doc->SetModifiedFlag(row.modified);
    // Taken while the document certainly exists. RemoveView may delete it, and from then on the
    // token is all that may be consulted.
    auto alive = listed.doc->GetLifetimeToken();
    CPlainView view;
    listed.doc->AddView(&view);
    // The frame's close asks the document first, then the view goes.
    if (row.asks) ui.AnswerBox(IDNO);
    // True in every row: No lets the close go ahead without saving, and the rows that do not ask
    // have nothing to stop them.
    EXPECT_TRUE(listed.doc->CanClose());
    EXPECT_EQ(ui.Boxes().size(), row.asks ? 1u : 0u);
    listed.doc->RemoveView(&view);
    EXPECT_EQ(alive.expired(), row.closes) << "parent " << (row.parent ? row.parent->KindExtension() : "none")
                                            << " modified " << row.modified;
    // The document may be touched only if it survived. Losing its last view must neither clear its
    // mark nor take it out of the template's list.
    if (!alive.expired()) {
      EXPECT_EQ(listed.doc->IsModified(), row.modified);
      EXPECT_EQ(listed.tmpl.GetDocumentCount(), 1u);
    }
    ui.Clear();
  }
}

TEST(HieraDocumentClose, SaveQuestionOnlyForTopLevel) {
  CKindDoc workspace("CLingWorkSpaceDoc"), language("CLanguageDoc");
  {
    ScriptedUi ui;
    CKindDoc doc("CLanguageDoc");
    // A workspace as parent still counts as top level, so this language asks, and Cancel blocks
    // the close.
    doc.m_pParentDoc = &workspace;
    doc.SetModifiedFlag(true);
    ui.AnswerBox(IDCANCEL);
    EXPECT_FALSE(doc.CanClose());
    EXPECT_EQ(ui.Boxes().size(), 1u);
  }
  {
    ScriptedUi ui;
    CKindDoc doc("CSynLexDoc");
    doc.m_pParentDoc = &language;
    doc.SetModifiedFlag(true);
    // No question comes although the document is modified. The change is not forgotten, because
    // setting the mark has also marked the language above it.
    EXPECT_TRUE(doc.CanClose());
    EXPECT_TRUE(doc.SaveModified());
    EXPECT_TRUE(ui.Boxes().empty());
  }
}

TEST(HieraDocumentClose, FileCloseAsksForTopLevelOnly) {
  {
    ScriptedUi ui;
    ListedDoc listed;
    listed.doc->SetModifiedFlag(true);
    auto alive = listed.doc->GetLifetimeToken();
    ui.AnswerBox(IDCANCEL);
    listed.doc->OnFileClose();  // Cancel keeps it
    EXPECT_FALSE(alive.expired());
    // The same document is closed a second time, now with No: the changes are dropped and the
    // document is deleted, so listed.doc must not be used after the next call.
    ui.AnswerBox(IDNO);
    listed.doc->OnFileClose();
    EXPECT_TRUE(alive.expired());
    EXPECT_TRUE(ui.AllAnswersUsed());
  }
  {
    ScriptedUi ui;
    CKindDoc language("CLanguageDoc");
    ListedDoc listed;
    // An explicit File > Close differs from losing the last view: a modified document under a
    // language survives the latter, but is deleted here.
    listed.doc->m_pParentDoc = &language;
    listed.doc->SetModifiedFlag(true);
    auto alive = listed.doc->GetLifetimeToken();
    listed.doc->OnFileClose();  // a plain component closes at once
    EXPECT_TRUE(alive.expired());
    EXPECT_TRUE(ui.Boxes().empty());
  }
}

// File > Save: a part of its parent's file saves the parent; a document
// without a parent, or one with a file of its own, saves to its own path.
TEST(HieraDocumentSave, APartSavesItsParentAnyOtherItsOwnFile) {
  // Stands in as the parent and counts the save requests without writing a file or clearing any
  // mark.
  struct CRecordingDoc : CKindDoc {
    CRecordingDoc() : CKindDoc("CLanguageDoc") {}
    void OnFileSave() override { ++saves; }
    int saves = 0;
  };
  // Being a part is not enough to hand the save upwards. The case "a part on its own" has no
  // parent to save it and must write its own file.
  struct CPartDoc : CKindDoc {
    explicit CPartDoc(bool part) : CKindDoc("CSynGramDoc"), m_part(part) {}
    bool SavesWithParent() const override { return m_part; }
    bool m_part;
  };
  const struct {
    const char* name;
    bool part;
    bool parent;
  } cases[] = {{"a part", true, true}, {"a part on its own", true, false}, {"a file of its own", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedUi ui;
    TempDir dir;
    bool asked = false;
    // Notes that a dialog was opened and answers as if cancelled. The document already has a path,
    // so no case should get here. The hook refers to a local of this loop pass, hence its removal
    // at the end of the pass.
    SetFileDialogHook([&](const FileDialogRequest&, std::string&) { return asked = true, false; });
    CRecordingDoc parent;
    CPartDoc doc(c.part);
    if (c.parent) doc.m_pParentDoc = &parent;
    const std::string own = (dir / "own.sgm").string();
    doc.SetPathName(own, false);
    doc.SetModifiedFlag(true);
    doc.OnFileSave();
    // With both part and parent set, the parent gets one save, own.sgm is not created and the
    // document stays modified, as the recording parent clears nothing. In the other two cases the
    // file appears and the mark goes.
    const bool byParent = c.part && c.parent;
    EXPECT_EQ(parent.saves, byParent ? 1 : 0);
    EXPECT_EQ(std::filesystem::exists(own), !byParent);
    EXPECT_EQ(doc.IsModified(), byParent);
    EXPECT_FALSE(asked);
    SetFileDialogHook({});
  }
}

TEST(HieraDocumentArchive, LoadingClearsParent) {
  CKindDoc parent("CLanguageDoc");
  CHieraDocument doc;
  doc.m_pParentDoc = &parent;
  // An archive made from a name alone stores, and one made from bytes loads, even when there are
  // none. The base class writes nothing and reads nothing, so the empty load succeeds and its one
  // effect is to drop the parent.
  CArchive store("x");
  doc.Serialize(store);
  EXPECT_EQ(store.Bytes().size(), 0u);
  EXPECT_EQ(doc.m_pParentDoc, &parent);
  CArchive load(std::vector<uint8_t>{}, "x");
  doc.Serialize(load);
  EXPECT_EQ(doc.m_pParentDoc, nullptr);
}

TEST(HieraDocumentNew, ClearsModified) {
  CKindDoc doc("CProcDoc");
  doc.SetModifiedFlag(true);
  // A document starting afresh counts as unmodified even if it was marked before.
  EXPECT_TRUE(doc.OnNewDocument());
  EXPECT_FALSE(doc.IsModified());
  doc.SetCellSize(300, 200);
  EXPECT_EQ(doc.m_nCellWidth, 300);
  EXPECT_EQ(doc.m_nCellHeight, 200);
}

class SaveCopyAsTest : public ::testing::Test {
 protected:
  // The hooks set below refer to locals of the test body. Removing them here also covers a test
  // that an ASSERT ends early.
  void TearDown() override { SetFileDialogHook({}); }
  TempDir dir;
  ScriptedUi ui;
};

TEST_F(SaveCopyAsTest, CancelledKeepsEverything) {
  ListedDoc listed;
  CKindDoc& doc = *listed.doc;
  doc.SetPathName((dir / "own.prc").string(), false);
  doc.SetShortName("own");
  doc.SetModifiedFlag(true);
  FileDialogRequest seen;
  SetFileDialogHook([&](const FileDialogRequest& r, std::string&) {
    // The request is copied so that it can be checked after SaveCopyAs has returned.
    seen = r;
    return false;
  });
  EXPECT_FALSE(doc.SaveCopyAs());
  EXPECT_FALSE(seen.open);
  // The extension reaches the dialog without the dot it has in the template string, and the filter
  // is the template's filter text.
  EXPECT_EQ(seen.defaultExt, "prc");
  EXPECT_EQ(seen.filter, "Procs (*.prc)");
  EXPECT_EQ(seen.initialName, (dir / "own.prc").string());
  EXPECT_TRUE(seen.overwritePrompt);
  ASSERT_EQ(ui.Flashes().size(), 1u);
  EXPECT_EQ(ui.Flashes()[0], "Saving failed or cancelled");
  // A failure is shown for 1000, twice as long as the 500 of a successful copy.
  EXPECT_EQ(ui.Shown_().back().ms, 1000);
  EXPECT_EQ(doc.GetPathName(), (dir / "own.prc").string());
  EXPECT_EQ(doc.GetTitle(), " - own.prc *");
  EXPECT_TRUE(doc.IsModified());
}

TEST_F(SaveCopyAsTest, ConfirmedWritesCopyAndKeepsOwnFile) {
  ListedDoc listed;
  CKindDoc& doc = *listed.doc;
  doc.SetPathName((dir / "own.prc").string(), false);
  doc.SetShortName("own");
  doc.SetModifiedFlag(true);
  const std::string copy = (dir / "copy.prc").string();
  // The hook plays the user: it writes the chosen path to its second argument and returns true for
  // a confirmed dialog.
  SetFileDialogHook([&](const FileDialogRequest&, std::string& path) {
    path = copy;
    return true;
  });
  EXPECT_TRUE(doc.SaveCopyAs());
  ASSERT_EQ(ui.Flashes().size(), 1u);
  EXPECT_EQ(ui.Flashes()[0], "Saving copy.prc");
  EXPECT_EQ(ui.Shown_().back().ms, 500);
  EXPECT_TRUE(std::filesystem::exists(copy));
  // own.prc has not been on disk at any time, so its absence shows that the copy was not written
  // through the document's own path.
  EXPECT_FALSE(std::filesystem::exists(dir / "own.prc"));
  EXPECT_EQ(doc.GetPathName(), (dir / "own.prc").string());
  EXPECT_EQ(doc.GetShortName(), "own");
  EXPECT_TRUE(doc.IsModified());  // only a copy was written
  EXPECT_EQ(doc.GetTitle(), " - own.prc *");
}

}  // namespace
