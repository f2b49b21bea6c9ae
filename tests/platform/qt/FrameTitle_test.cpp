#include "platform/qt/FrameTitle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every character one unit wide.
int Chars(const QString& text) { return static_cast<int>(text.size()); }

std::string Cut(const char* title, int room) {
  return ElideFrameTitle(QString::fromUtf8(title), room, Chars).toStdString();
}

}  // namespace

TEST(FrameTitle, ACutTitleKeepsWhatTellsItsWindowApart) {
  const struct {
    const char* title;
    int room;
    const char* shown;
  } cases[] = {
      // Fits: as it is.
      {"S Finite State Machine (Alpha)", 40, "S Finite State Machine (Alpha)"},
      // A phrase window: the phrase and the language stay.
      {"S Finite State Machine (Alpha)", 20, "S Finite St\u2026 (Alpha)"},
      {"S Finite State Machine (Beta):2", 11, "S\u2026 (Beta):2"},
      // The filler goes before the language, the language before the
      // phrase, whose name is never cut.
      {"NG Finite State Machine (Dutch)", 11, "NG\u2026 (Dutch)"},
      {"NG Finite State Machine (Dutch)", 9, "NG\u2026 (Du\u2026)"},
      {"NP Finite State Machine (Alpha)", 9, "NP\u2026 (Al\u2026)"},
      {"NP Finite State Machine (Dutch)", 7, "NP (D\u2026)"},
      {"NounPhrase Finite State Machine (Alpha)", 15, "NounPhrase (A\u2026)"},
      {"NP Finite State Machine (Alpha):2", 10, "NP\u2026 (A\u2026):2"},
      {"NP Finite State Machine (Alpha):2", 9, "NP (A\u2026):2"},
      {"NP Finite State Machine (Alpha) [read-only]", 8, "NP (A\u2026)"},
      {"NP Finite State Machine (Alpha)", 3, "NP\u2026"},
      {"NP Finite State Machine (A)", 6, "NP (A)"},
      // Not even the phrase fits: it is what stays, whole.
      {"NounPhrase Finite State Machine (Alpha)", 6, "NounPhrase"},
      {"NP Finite State Machine (Alpha)", 1, "NP"},
      // A forest: its language.
      {"Parse Forest (Gamma)", 11, "Pa\u2026 (Gamma)"},
      // A tree: its language and number.
      {"SyntParseTree_Gamma-0", 12, "Synt\u2026Gamma-0"},
      {"SyntParseTree_Gamma-12 *", 13, "Sy\u2026Gamma-12 *"},
      // A lexicon or grammar: its file's name as far as it goes, and its
      // extension.
      {" - Alpha.slx", 9, " - A\u2026.slx"},
      {" - Alpha.mgm", 10, " - Al\u2026.mgm"},
      // A text: the folders go first.
      {" - /tmp/work/Beta.txt", 16, " - \u2026ork/Beta.txt"},
      // No room even for the telling parts: their middle goes.
      {"SyntParseTree_Gamma-0", 5, "Ga\u2026-0"},
      {"Parse Forest (Gamma)", 1, "\u2026"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.title) + " in " + std::to_string(c.room));
    const std::string shown = Cut(c.title, c.room);
    EXPECT_EQ(shown, c.shown);
    // Only a phrase's whole name may be wider than the room.
    if (std::string(c.title).rfind(shown + " Finite State Machine", 0) != 0) {
      EXPECT_LE(Chars(QString::fromStdString(shown)), std::max(c.room, 1));
    }
  }
}

// The windows of two languages, and the trees of one sentence, stay apart
// in every width down to a few characters.
TEST(FrameTitle, TitlesOfOneKindStayDistinctWhenCut) {
  const std::vector<std::vector<const char*>> kinds = {
      {"S Finite State Machine (Alpha)", "S Finite State Machine (Beta)"},
      {"NG Finite State Machine (Dutch)", "NP Finite State Machine (Dutch)", "NG Finite State Machine (English)",
       "N Finite State Machine (Dutch)"},
      {"Parse Forest (Alpha)", "Parse Forest (Beta)"},
      {"SyntParseTree_Alpha-0", "SyntParseTree_Alpha-1", "SyntParseTree_Alpha-2", "SyntParseTree_Beta-0"},
      {" - Alpha.slx", " - Alpha.mlx", " - Alpha.mwl"},
      {" - Alpha.mgm", " - Beta.mgm", " - Alpha.sgm", " - Beta.sgm"},
  };
  for (const auto& titles : kinds)
    for (int room = 9; room <= 40; ++room) {
      std::vector<std::string> shown;
      for (const char* t : titles) shown.push_back(Cut(t, room));
      for (size_t a = 0; a < shown.size(); ++a)
        for (size_t b = a + 1; b < shown.size(); ++b)
          EXPECT_NE(shown[a], shown[b]) << titles[a] << " and " << titles[b] << " in " << room;
    }
}
