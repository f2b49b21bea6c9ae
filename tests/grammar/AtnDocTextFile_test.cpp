// The grammar document's textual grammar commands: export, import, opening
// an ".ogm" through template 144, and saving what was read from text.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "grammar/ProcDoc.h"
#include "grammar/SynGramDoc.h"
#include "grammar/TextGrammarTemplate.h"
#include "grammar/TextGrammarWriter.h"
#include "platform/docview/FileDialog.h"
#include "platform/docview/View.h"
#include "shell/DocTemplates.h"
#include "shell/app/WorkbenchApp.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TempDir.h"

namespace {

// Checks the text form of a syntactic grammar against real files in a temporary folder: writing
// it, reading it over an existing document, and opening it through the text template, which leaves
// the result with the syntactic one. Message boxes are scripted through ScriptedUi, file dialogs
// are answered by DialogHook, and Templates lends theApp its two template pointers while a test
// runs. kSmallText is both input and expected output, so reading and writing are held to one
// format.
void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Import followed by FormatTextGrammar must give this back byte for byte, tabs and blank lines
// included. The lower-case "end" occurs nowhere before the last line ("Begin,End" has a capital),
// and the import test relies on that when it cuts the text there.
const char* const kSmallText =
    "Procedures:\n\tS,NP;\n\n"
    "Terminals:\n\tO,Begin,End,Det,N;\n\n"
    "Features:\n\t;\n\n"
    "Feature Combinations:\n\t;\n\n"
    "Agreement Feature Groups:\n\t;\n\n"
    "Default Feature Combinations:\n\t;\n\n"
    "Semantical Features:\n\t;\n\n"
    "Equates:\n\t;\n\n"
    "Procedure Definitions:\n\n"
    "S:0->2\n0-Begin->1\n1-NP->2\n\n"
    "NP:0->2\n0-Det->1\n1-N->2\n\n"
    "end\n";

// Answers the file dialog with `answer` (cancelled when empty) and keeps
// the request.
struct DialogHook {
  explicit DialogHook(std::string answerPath = {}) : answer(std::move(answerPath)) {
    // The hook keeps a pointer to this object, so a DialogHook must stay where it was built and
    // end before another is installed: the destructor empties the hook, whoever set it.
    SetFileDialogHook([this](const FileDialogRequest& request, std::string& path) {
      last = request;
      ++asked;
      if (answer.empty()) return false;
      path = answer;
      return true;
    });
  }
  ~DialogHook() { SetFileDialogHook({}); }
  std::string answer;
  FileDialogRequest last;
  int asked = 0;
};

class CountingView : public CView {
 public:
  void OnInitialUpdate() override { ++m_nUpdates; }
  int m_nUpdates = 0;
};

// Template 144 next to a syntactic-grammar template, as at start-up.
struct Templates {
  Templates() : syn(kSynGramDocStrings.id, kSynGramDocStrings.strings, SX_RUNTIME_CLASS(CSynGramDoc)),
                text(kTextGramDocStrings.id, kTextGramDocStrings.strings, &syn) {
    theApp.m_pSynGramTemplate = &syn;
    theApp.m_pTextGramTemplate = &text;
  }
  ~Templates() {
    theApp.m_pSynGramTemplate = nullptr;
    theApp.m_pTextGramTemplate = nullptr;
  }
  // Has to stay ahead of text: members are built in declaration order, and text is constructed
  // with the address of syn.
  CMultiDocTemplate syn;
  CTextGrammarDocTemplate text;
};

constexpr const char* kQuestion = "Are you sure you want to replace the present content and lose it?";

TEST(AtnDocTextFile, ExportAsksForAnOgmNameAndWritesTheText) {
  ScriptedUi ui;
  TempDir dir;
  Templates templates;
  CSynGramDoc doc;
  ASSERT_TRUE(doc.OnNewDocument());
  ASSERT_TRUE(doc.AddClass("N", false));
  {
    DialogHook hook;
    EXPECT_FALSE(doc.OnExportFile());
    EXPECT_EQ(hook.asked, 1);
    EXPECT_FALSE(hook.last.open);
    EXPECT_EQ(hook.last.initialName, "*.ogm");
    EXPECT_EQ(hook.last.defaultExt, "ogm");
    EXPECT_EQ(hook.last.filter, "Old Syntax Grammars (*.ogm)");
    EXPECT_TRUE(hook.last.overwritePrompt);
  }
  const auto path = dir / "out.ogm";
  DialogHook hook(path.string());
  EXPECT_TRUE(doc.OnExportFile());
  EXPECT_EQ(ReadText(path), FormatTextGrammar(doc));
  EXPECT_FALSE(doc.IsModified());
}

TEST(AtnDocTextFile, ImportReplacesTheContentOnlyOnSuccess) {
  ScriptedUi ui;
  TempDir dir;
  Templates templates;
  const auto good = dir / "small.ogm";
  const auto bad = dir / "bad.ogm";
  WriteText(good, kSmallText);
  // The copy stops just before "end", with the sections ahead of it intact. The failure thus comes
  // at the very end of reading, which shows that import replaces nothing until the read is
  // complete.
  WriteText(bad, std::string(kSmallText).substr(0, std::string(kSmallText).find("end")));

  CSynGramDoc other;
  CountingView otherView;
  CSynGramDoc doc;
  CountingView view;
  ASSERT_TRUE(doc.OnNewDocument());
  ASSERT_TRUE(doc.AddClass("Kept", false));
  doc.SetModifiedFlag(false);
  CProcDoc* const oldProc = doc.GetProcDoc(0);
  other.AddView(&otherView);
  doc.AddView(&view);
  theApp.m_AtnViews.Clear();
  // view belongs to doc and stands first, otherView to another grammar. A successful import must
  // take out view alone, leaving a count of 1 with otherView at index 0.
  theApp.m_AtnViews.Add(&view);
  theApp.m_AtnViews.Add(&otherView);

  {
    SCOPED_TRACE("answered No: no dialog, nothing changes");
    DialogHook hook(good.string());
    ui.ExpectBox(kQuestion, IDNO);
    EXPECT_FALSE(doc.OnImportFile());
    EXPECT_EQ(hook.asked, 0);
  }
  {
    SCOPED_TRACE("a file that does not read through: nothing changes");
    DialogHook hook(bad.string());
    ui.ExpectBox(kQuestion, IDYES);
    ui.ExpectBox("The file ends before the line \"end\".");
    EXPECT_FALSE(doc.OnImportFile());
    EXPECT_TRUE(hook.last.open);
    EXPECT_TRUE(hook.last.fileMustExist);
    EXPECT_EQ(hook.last.filter, "Syntax Grammars (*.sgm)\nOld Syntax Grammars (*.ogm)\nAll Files (*.*)");
    // O, Begin and End hold indices 0 to 2, so the first class added has index 3.
    EXPECT_EQ(doc.GetClassName(3), "Kept");
    // The same pointer shows that the old procedure document itself survived, not an equal one
    // rebuilt after the failure.
    EXPECT_EQ(doc.GetProcDoc(0), oldProc);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(view.m_nUpdates, 0);
  }
  {
    SCOPED_TRACE("a textual grammar");
    DialogHook hook(good.string());
    ui.ExpectBox(kQuestion, IDYES);
    EXPECT_TRUE(doc.OnImportFile());
    EXPECT_EQ(doc.GetProcNames(), (std::vector<std::string>{"S", "NP"}));
    EXPECT_EQ(doc.GetClassNames(), (std::vector<std::string>{"O", "Begin", "End", "Det", "N"}));
    EXPECT_EQ(doc.m_bTextual, 1);
    EXPECT_EQ(doc.GetContextName(), "small");
    EXPECT_TRUE(doc.IsModified());
    for (int32_t p = 0; p < doc.GetProcCount(); ++p) {
      ASSERT_NE(doc.GetProcDoc(p), nullptr);
      EXPECT_EQ(doc.GetProcDoc(p)->m_pParentDoc, &doc);
      EXPECT_EQ(doc.GetProcDoc(p)->GetPhraseIndex(doc), p);
    }
    EXPECT_EQ(FormatTextGrammar(doc), kSmallText);
    // The view left the list by its own entry and ran its initial update.
    EXPECT_EQ(view.m_nUpdates, 1);
    EXPECT_EQ(theApp.m_AtnViews.m_nCount, 1);
    EXPECT_EQ(theApp.m_AtnViews.GetAt(0), &otherView);
  }
  {
    SCOPED_TRACE("a grammar archive");
    const auto archive = dir / "stored.sgm";
    {
      CSynGramDoc stored;
      ASSERT_TRUE(stored.OnNewDocument());
      ASSERT_TRUE(stored.AddClass("Adj", false));
      ASSERT_TRUE(stored.OnSaveDocument(archive.string()));
    }
    // Reset so that the pointer checked below must come from this import. The block also builds on
    // the textual import before it, which left m_bTextual at 1; reading an archive must bring it
    // back to 0.
    theApp.LastLoadedSynGramDoc = nullptr;
    DialogHook hook(archive.string());
    ui.ExpectBox(kQuestion, IDYES);
    EXPECT_TRUE(doc.OnImportFile());
    EXPECT_EQ(doc.GetClassName(3), "Adj");
    EXPECT_EQ(doc.m_bTextual, 0);
    EXPECT_EQ(doc.GetContextName(), "stored");
    EXPECT_EQ(theApp.LastLoadedSynGramDoc, &doc);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(doc.GetProcDoc(0)->m_pParentDoc, &doc);
  }
  // The list and the documents refer to views on this stack. Each view was declared after its
  // document and so ends first; it has to be detached before that.
  theApp.m_AtnViews.Clear();
  theApp.LastLoadedSynGramDoc = nullptr;
  doc.RemoveView(&view);
  other.RemoveView(&otherView);
}

TEST(AtnDocTextFile, OgmOpensAsASyntacticGrammarWithoutPath) {
  ScriptedUi ui;
  TempDir dir;
  Templates templates;
  const auto path = dir / "Small.ogm";
  WriteText(path, kSmallText);

  CDocument* opened = templates.text.OpenDocumentFile(path.string());
  ASSERT_NE(opened, nullptr);
  EXPECT_TRUE(templates.syn.HasDocument(opened));
  EXPECT_EQ(templates.text.GetDocumentCount(), 0u);
  auto* doc = dynamic_cast<CSynGramDoc*>(opened);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->m_bTextual, 1);
  EXPECT_EQ(doc->GetProcCount(), 2);
  EXPECT_EQ(doc->GetContextName(), "Small");
  // With no path, the first save asks for a name instead of writing an archive over the .ogm. The
  // context name still comes from the file.
  EXPECT_TRUE(doc->GetPathName().empty());
  EXPECT_TRUE(doc->IsModified());
  EXPECT_EQ(doc->GetTitle(), " - Small.sgm *");

  // No archive over the text, also when the name is typed.
  ui.ExpectBox("is a textual grammar");
  EXPECT_FALSE(doc->OnSaveDocument(path.string()));
  EXPECT_EQ(ReadText(path), kSmallText);

  // Saving asks for a syntactic-grammar name.
  const auto saved = dir / "Small.sgm";
  {
    DialogHook hook(saved.string());
    EXPECT_TRUE(doc->DoFileSave());
    EXPECT_EQ(hook.last.defaultExt, "sgm");
  }
  EXPECT_EQ(doc->GetPathName(), saved.string());
  EXPECT_FALSE(doc->IsModified());
  CSynGramDoc reread;
  ASSERT_TRUE(reread.OnOpenDocument(saved.string()));
  EXPECT_EQ(reread.GetProcNames(), doc->GetProcNames());

  // A damaged text opens nothing.
  const auto bad = dir / "bad.OGM";
  // An upper-case extension, and a text that stops after its first section. The failed open must
  // leave no half-read grammar in the syntactic template: the count stays at 1, the document
  // opened above.
  WriteText(bad, "Procedures:\n\tS;\n");
  ui.ExpectBox("The file ends before the line \"end\".");
  EXPECT_EQ(templates.text.OpenDocumentFile(bad.string()), nullptr);
  EXPECT_EQ(templates.syn.GetDocumentCount(), 1u);
}

}  // namespace
