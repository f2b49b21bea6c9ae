// Damaged files that open settle after one load: what was read stores, reads
// back and stores to the same bytes, so a file saved again does not drift.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "grammar/MorphGramDoc.h"
#include "grammar/SynGramDoc.h"
#include "grammar/TextGrammarWriter.h"
#include "platform/core/Archive.h"
#include "platform/core/Clock.h"
#include "platform/core/FileIO.h"
#include "shell/LanguageDoc.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TempDir.h"
#include "util/Messages.h"

namespace fs = std::filesystem;

namespace {

fs::path Damaged(const std::string& name) {
  const char* data = std::getenv("SX_TEST_DATA");
  return fs::path(data ? data : "tests/data") / "damaged" / name;
}

// The file that saving what `open` read gives, and the file that opening
// that and saving it again gives.
template <class Doc, class Open>
std::pair<std::vector<uint8_t>, std::vector<uint8_t>> SavedTwice(Open open, const fs::path& dir,
                                                                 const std::string& ext, const ScriptedUi& ui) {
  const fs::path first = dir / "1" / ("Saved" + ext), second = dir / "2" / ("Saved" + ext);
  fs::create_directories(first.parent_path());
  fs::create_directories(second.parent_path());
  {
    Doc doc;
    // However damaged, opening shows a few messages at most, and then the
    // offer to show the rest.
    const size_t before = ui.Shown_().size();
    EXPECT_TRUE(open(doc));
    EXPECT_LE(ui.Shown_().size() - before, size_t(kShownProblemsPerFile) + 1);
    EXPECT_TRUE(doc.OnSaveDocument(first.string()));
  }
  {
    Doc doc;
    EXPECT_TRUE(doc.OnOpenDocument(first.string()));
    EXPECT_TRUE(doc.OnSaveDocument(second.string()));
  }
  return {ReadWholeFile(first), ReadWholeFile(second)};
}

// The export of a textual grammar, and the export of that read back.
std::pair<std::string, std::string> ExportTwice(const fs::path& file, const fs::path& dir) {
  CSynGramDoc first;
  EXPECT_TRUE(first.ReadTextGrammar(file.string()));
  const std::string text = FormatTextGrammar(first);
  const fs::path exported = dir / "exported.ogm";
  WriteFileAtomically(exported, text.data(), text.size());
  CSynGramDoc back;
  EXPECT_TRUE(back.ReadTextGrammar(exported.string()));
  return {text, FormatTextGrammar(back)};
}

class DamagedFilesSettle : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    SetClock([] { return int64_t{1700000000}; });
    ui.SetLenient(true);  // the damaged files have their messages
    fs::current_path(dir.path);
  }
  void TearDown() override { SetClock({}); }
  ScriptedUi ui;
  TempDir dir{"sx-settle"};
};

TEST_P(DamagedFilesSettle, StoresReadsBackAndStoresTheSameBytes) {
  const std::string name = GetParam();
  ASSERT_TRUE(fs::exists(Damaged(name))) << Damaged(name);
  // Opened under the name it is saved with: the name is part of what is
  // stored.
  const std::string ext = Damaged(name).extension().string();
  const fs::path file = dir / "0" / ("Saved" + ext);
  fs::create_directories(file.parent_path());
  fs::copy_file(Damaged(name), file);
  const auto opened = [&](auto& doc) { return doc.OnOpenDocument(file.string()); };
  if (ext == ".sgm") {
    const auto [saved, again] = SavedTwice<CSynGramDoc>(opened, dir.path, ext, ui);
    EXPECT_EQ(saved, again);
  } else if (ext == ".lng") {
    const auto [saved, again] = SavedTwice<CLanguageDoc>(opened, dir.path, ext, ui);
    EXPECT_EQ(saved, again);
  } else if (name.find("morph") != std::string::npos) {
    const auto [saved, again] = SavedTwice<CMorphGramDoc>(opened, dir.path, ".mgm", ui);
    EXPECT_EQ(saved, again);
  } else {
    const auto [text, again] = ExportTwice(file, dir.path);
    EXPECT_EQ(text, again);
  }
}

INSTANTIATE_TEST_SUITE_P(Repro, DamagedFilesSettle,
                         ::testing::Values("grammar-saved-twice-1.sgm", "grammar-saved-twice-2.sgm",
                                           "language-saved-twice-1.lng", "language-saved-twice-2.lng",
                                           "text-grammar-unnamed-values-1.ogm", "text-grammar-unnamed-values-2.ogm",
                                           "text-grammar-stored-twice-morph.ogm", "text-grammar-empty-combination.ogm"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string n;
                           for (const char* c = info.param; *c && *c != '.'; ++c)
                             n += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           return n;
                         });

}  // namespace
