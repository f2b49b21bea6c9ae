// A language cannot be opened through the File menu.
#include <gtest/gtest.h>

#include <memory>

#include "shell/DocTemplates.h"
#include "shell/LanguageDoc.h"
#include "shell/ui/LanguageView.h"
#include "tests/support/ScriptedUi.h"

TEST(LanguageView, RefusesItsWindowAndTheDocumentIsDiscarded) {
  ScriptedUi ui;
  CMultiDocTemplate tmpl(kLanguageDocStrings.id, kLanguageDocStrings.strings, SX_RUNTIME_CLASS(CLanguageDoc));
  tmpl.SetFrameFactory(CLanguageView::Factory(), true);
  // The refusal alone: no further box.
  EXPECT_EQ(tmpl.OpenDocumentFile("English.lng"), nullptr);
  EXPECT_TRUE(ui.Boxes().empty());
  EXPECT_EQ(tmpl.GetDocumentCount(), 0u);
  ASSERT_EQ(ui.Flashes().size(), 1u);
  EXPECT_EQ(ui.Flashes()[0], CLanguageView::kRefusalText);
  EXPECT_EQ(ui.Shown_().front().ms, 3000);
}
