/*
 * Checks the language data and the archive object that stores it. The first tests cover the
 * components a language owns, the presence bits that follow them, and the lookup from phrase to
 * word class. The rest compare the stored record with a handmade one, then load damaged records
 * and files. FillLanguage and ObjectFixture describe the same language, once as fields and once as
 * bytes, so a change to one needs the same change in the other. A ScriptedUi collects the status
 * texts and boxes that loading produces.
 */
#include "engine/LanguageDat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "engine/LexiconDat.h"
#include "tests/engine/QfTestBytes.h"
#include "tests/support/GrammarFixture.h"
#include "tests/support/ScriptedUi.h"

namespace {

using Bytes = std::vector<uint8_t>;

using ByteFixture = qftest::ByteWriter;

TEST(LanguageDat, NewLanguageDefaults) {
  CLanguageDat lang;
  EXPECT_EQ(lang.m_nPresence, 0);
  EXPECT_EQ(lang.m_pMorphGrammar, nullptr);
  EXPECT_EQ(lang.m_pSynGrammar, nullptr);
  EXPECT_EQ(lang.m_pWordLexicon, nullptr);
  EXPECT_EQ(lang.m_pMorphLexicon, nullptr);
  EXPECT_EQ(lang.m_pMultiwordLexicon, nullptr);
  EXPECT_EQ(lang.m_nSynClassCount, 0);
  EXPECT_EQ(lang.GetPhraseCount(), 0);
  EXPECT_EQ(lang.m_bLoaded, 0);
  // The loop below indexes this table up to kSwitchCount, so it needs one entry for each switch.
  const int32_t switches[] = {1, 0, 1, 0, 0, 1, 1};
  for (int i = 0; i < LanguageProperties::kSwitchCount; ++i) EXPECT_EQ(lang.m_properties.Switch(i), switches[i]);
  for (int i = 0; i < LanguageProperties::kCharSetCount; ++i)
    EXPECT_EQ(lang.m_properties.CharSet(i), i == 2 ? "?" : "") << i;
}

TEST(LanguageDat, ComponentsSetPresenceAndAreFreedOnce) {
  // The constructor sets the presence bits itself, as the setters do for components added later.
  CLanguageDat lang(CAtnDat::ConstructMorphological(), CAtnDat::ConstructSyntactic());
  EXPECT_EQ(lang.m_nPresence, CLanguageDat::kHasMorphGrammar | CLanguageDat::kHasSynGrammar);
  EXPECT_EQ(lang.m_pMorphGrammar->m_nKind, CAtnDat::kKindMorphological);

  lang.SetWordLexicon(OwnComponent(new CSynLexDat));
  lang.SetMorphLexicon(OwnComponent(new CMorphLexDat));
  // Four components, four bits: 0x10 + 0x08 + 0x02 + 0x01.
  EXPECT_EQ(lang.m_nPresence, 0x1B);
  // Setting null takes the component away and clears its bit, 0x01, so 0x1B becomes 0x1A.
  lang.SetMorphLexicon(ComponentPtr<CMorphLexDat>(nullptr, nullptr));
  EXPECT_EQ(lang.m_nPresence, 0x1A);

  lang.m_nSynClassCount = 5;
  lang.m_phraseClassMap = {3, -1};
  // Besides the components this resets the class count and the phrase map, which were filled just
  // above for that reason.
  lang.FreeComponents();
  EXPECT_EQ(lang.m_nPresence, 0);
  EXPECT_EQ(lang.m_nSynClassCount, 0);
  EXPECT_EQ(lang.GetPhraseCount(), 0);
  EXPECT_EQ(lang.m_pSynGrammar, nullptr);
  EXPECT_EQ(lang.m_pWordLexicon, nullptr);

  // Destroying a language with its components present releases them.
  CLanguageDat other(nullptr, sxtest::MakeSimpleGrammar());
  other.SetWordLexicon(OwnComponent(new CSynLexDat));
  EXPECT_EQ(other.m_nPresence, CLanguageDat::kHasSynGrammar | CLanguageDat::kHasWordLexicon);
}

TEST(LanguageDat, WordClassOfPhraseIsMinusOneOutsideTheMap) {
  CLanguageDat lang;
  lang.m_nSynClassCount = 6;
  // The position is the phrase and the value its word class; -1 in the map means that the phrase
  // has none. Callers get the same -1 for a phrase outside the map.
  lang.m_phraseClassMap = {4, -1, 5};
  EXPECT_EQ(lang.GetWordClassOfPhrase(0), 4);
  EXPECT_EQ(lang.GetWordClassOfPhrase(1), -1);
  EXPECT_EQ(lang.GetWordClassOfPhrase(2), 5);
  EXPECT_EQ(lang.GetWordClassOfPhrase(3), -1);  // a phrase added since the map was built
  EXPECT_EQ(lang.GetWordClassOfPhrase(-1), -1);
}

// Writes the class record, the version 256, the class count and the map with its length in front,
// then seven switches and seven strings. The arguments are not checked, so the damage tests can
// use it to make invalid maps.
Bytes ObjectFixture(int32_t classCount, std::vector<int32_t> map) {
  ByteFixture f;
  f.ClassRecord("CLanguageDatObject", 0x0101).I32(256).I32(classCount).I32(static_cast<int32_t>(map.size()));
  for (int32_t m : map) f.I32(m);
  // A new language has 1, 0, 1, 0, 0, 1, 1. The fifth and seventh values are the same here, as
  // FillLanguage sets only five switches.
  f.I32(0).I32(1).I32(0).I32(1).I32(0).I32(0).I32(1);
  f.Str("'").Str("").Str("?!").Str("-").Str("(").Str(")").Str("~");
  return f.bytes();
}

// Picks values that differ from the defaults, so a field skipped in storing or loading is noticed.
void FillLanguage(CLanguageDat& d) {
  d.m_nSynClassCount = 7;
  d.m_phraseClassMap = {3, -1, 6};
  LanguageProperties& p = d.m_properties;
  p.m_bQuotingSentencesAllowed = 0;
  p.m_bRightToLeft = 1;
  p.m_bCapitalAtSentenceBegin = 0;
  p.m_bSpecialCharsSurelyBegin = 1;
  p.m_bSpacesSeparateWordforms = 0;
  p.m_strIgnoreChars = "'";
  p.m_strSentenceEndChars = "?!";
  p.m_strOwnWordChars = "-";
  p.m_strLeftCollatingChars = "(";
  p.m_strRightCollatingChars = ")";
  p.m_strVanishingChars = "~";
}

TEST(LanguageDatObject, RecordMatchesFixtureAndRoundTrips) {
  ScriptedUi ui;
  CLanguageDatObject obj;
  FillLanguage(obj.m_data);
  CArchive out;
  obj.Serialize(out);
  const Bytes expected = ObjectFixture(7, {3, -1, 6});
  EXPECT_EQ(out.Bytes(), expected);

  CLanguageDatObject back;
  CArchive in(expected);
  back.Serialize(in);
  EXPECT_EQ(in.Remaining(), 0u);
  EXPECT_EQ(back.m_data.m_phraseClassMap, obj.m_data.m_phraseClassMap);
  EXPECT_EQ(back.m_data.m_nSynClassCount, 7);
  EXPECT_EQ(back.m_data.m_properties, obj.m_data.m_properties);
  // Both texts come from the load; the store above ran under the same ui and added none.
  EXPECT_EQ(ui.StatusTexts(), (std::vector<std::string>{"Loading a CLanguageDatObject...", "Done"}));

  CArchive again;
  back.Serialize(again);
  EXPECT_EQ(again.Bytes(), expected);
}

TEST(LanguageDatObject, DamagedRecordsFailAndLeaveTheDataAsItWas) {
  const Bytes good = ObjectFixture(7, {3, -1, 6});
  struct Case {
    const char* name;
    Bytes bytes;
  };
  // With 7 classes a map entry may be -1 to 6, so 7 and -2 each lie just outside. The huge map
  // count has no entries behind it and must be refused without reserving space for them.
  std::vector<Case> cases = {
      {"class out of range", ObjectFixture(7, {3, 7})},
      {"class below -1", ObjectFixture(7, {-2})},
      {"negative class count", ObjectFixture(-1, {})},
      {"huge map count",
       ByteFixture().ClassRecord("CLanguageDatObject", 0x0101).I32(256).I32(7).I32(0x7FFFFFF0).bytes()},
      {"version below 256", ByteFixture().ClassRecord("CLanguageDatObject", 0x0101).I32(17).bytes()},
  };
  // Samples the cuts at 30, 37, 44 and so on instead of trying each length.
  for (size_t n = 30; n < good.size(); n += 7)
    cases.push_back({"truncated", Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n))});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedUi ui;
    ui.SetLenient(true);
    CLanguageDatObject obj;
    // These values differ from those in the records, so a load that changed the data before the
    // whole record was accepted would be caught below.
    obj.m_data.m_nSynClassCount = 2;
    obj.m_data.m_phraseClassMap = {1};
    CArchive ar(c.bytes);
    EXPECT_THROW(obj.Serialize(ar), CArchiveException);
    // A refused record gives exactly one box in addition to the exception.
    EXPECT_EQ(ui.Boxes(), (std::vector<std::string>{"Incompatible in submodule CLanguageDatObject"}));
    EXPECT_EQ(obj.m_data.m_nSynClassCount, 2);
    EXPECT_EQ(obj.m_data.m_phraseClassMap, (std::vector<int32_t>{1}));
  }
}

TEST(LanguageDatObject, SavesAndLoadsFiles) {
  // The process id keeps test runs at the same time out of each other's directory.
  const auto dir = std::filesystem::temp_directory_path() / ("sx_langdat_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto path = dir / "demo.ldt";
  ScriptedUi ui;
  CLanguageDatObject obj;
  FillLanguage(obj.m_data);
  ASSERT_TRUE(obj.SaveToFile(path));

  CLanguageDatObject back;
  ASSERT_TRUE(back.LoadFromFile(path));
  EXPECT_EQ(back.m_data.m_properties, obj.m_data.m_properties);
  // Loading from a file sets this flag, which is 0 in a new language.
  EXPECT_EQ(back.m_data.m_bLoaded, 1);

  // A damaged file fails with the report; a missing one with a box.
  {
    // The stream is a temporary that closes at the end of the statement, so both bytes are in the
    // file before the load below opens it.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "xx";
  }
  ui.SetLenient(true);
  CLanguageDatObject damaged;
  // LoadFromFile reports failure by its result; the archive exception does not reach the caller.
  EXPECT_FALSE(damaged.LoadFromFile(path));
  EXPECT_FALSE(damaged.LoadFromFile(dir / "missing.ldt"));
  // One box for each of the two failed loads.
  EXPECT_EQ(ui.Boxes().size(), 2u);
  std::filesystem::remove_all(dir);
}

}  // namespace
