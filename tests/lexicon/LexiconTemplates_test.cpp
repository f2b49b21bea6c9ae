// The workbench registers the three lexicon kinds as document templates.
#include <gtest/gtest.h>

#include <algorithm>

#include "lexicon/LexiconDoc.h"
#include "platform/docview/DocManager.h"
#include "platform/docview/DocTemplate.h"
#include "platform/docview/FrameWnd.h"
#include "platform/docview/ProfileStore.h"
#include "shell/app/WorkbenchApp.h"
#include "tests/shell/WorkDirFixture.h"
#include "tests/support/ScriptedUi.h"

namespace {

// Hands the application a plain frame object it holds itself and shows nothing, so InitInstance
// can run without a display. In the test it is declared before the application and therefore
// destroyed after it.
class HeadlessWindows : public CStartupWindows {
 public:
  CFrameWnd* CreateMainFrame() override { return &frame; }
  void ShowMainFrame() override {}
  CFrameWnd frame;
};

class LexiconTemplates : public WorkDirTest {
 protected:
  LexiconTemplates() : WorkDirTest("sx_lexicon_") {}
};

}  // namespace

TEST_F(LexiconTemplates, RegisteredAndMakeEmptyLexicons) {
  ScriptedUi ui;
  CMemoryProfile profile;
  HeadlessWindows windows;
  CWorkbenchApp app;
  ASSERT_TRUE(app.InitInstance(profile, windows));

  // The table copies the template pointers out of the application, so it has to be built after
  // InitInstance has filled them.
  struct Case {
    CDocTemplate* tmpl;
    unsigned id;
    const char* ext;
    int32_t kind;
  } cases[] = {{app.m_pSynLexTemplate, 139, ".slx", 0},
               {app.m_pMorphLexTemplate, 140, ".mlx", 1},
               {app.m_pMultiwordLexTemplate, 141, ".mwl", 2}};
  for (const Case& c : cases) {
    ASSERT_NE(c.tmpl, nullptr) << c.id;
    EXPECT_EQ(c.tmpl->GetResourceId(), c.id);
    EXPECT_EQ(c.tmpl->GetDocString(CDocTemplate::filterExt), c.ext);
    CDocument* doc = c.tmpl->CreateNewDocument();
    // The cast proves that the template makes a lexicon document at all; m_nKind then tells which
    // of the three kinds it is.
    auto* lex = dynamic_cast<CLexiconDoc*>(doc);
    ASSERT_NE(lex, nullptr) << c.id;
    ASSERT_TRUE(lex->OnNewDocument());
    EXPECT_EQ(lex->m_nKind, c.kind);
    EXPECT_EQ(lex->GetEntryCount(), 0);
    EXPECT_FALSE(lex->IsModified());
    // Kind 2 has its fixed kMultiwordKindCount classes from the start, while a new lexicon of kind
    // 0 or 1 reports -1.
    EXPECT_EQ(lex->GetClassCount(), c.kind == 2 ? kMultiwordKindCount : -1);
  }
  // Their templates follow the workspace's in File New order.
  const std::vector<CDocTemplate*> all = app.GetDocManager()->GetTemplates();
  const auto at = std::find(all.begin(), all.end(), app.m_pSynLexTemplate);
  // Guards the two reads below: had find returned end, the distance would be 0 and at[1] and at[2]
  // would lie outside the vector.
  ASSERT_GE(all.end() - at, 3);
  EXPECT_EQ(at[1], app.m_pMorphLexTemplate);
  EXPECT_EQ(at[2], app.m_pMultiwordLexTemplate);
  app.ExitInstance();
}
