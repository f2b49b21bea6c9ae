/*
 * Reads whole textual grammars into a CSynGramDoc and checks its tables, the boxes shown and the
 * result of ReadTextGrammar. The text goes through Reading, which writes it to a temporary folder
 * and reads it into its own document, so the expected boxes are queued before Read is called. Most
 * error tests change one piece of a correct small grammar, and the line numbers in their messages
 * count in the changed text. The round trips export what was read, read the export again and
 * compare the second export with the first.
 */
#include "grammar/TextGrammarReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/AtnDat.h"
#include "grammar/ProcDoc.h"
#include "grammar/SynGramDoc.h"
#include "grammar/TextGrammarLines.h"
#include "grammar/TextGrammarWriter.h"
#include "shell/app/WorkbenchApp.h"
#include "tests/support/GrammarFixture.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TempDir.h"

namespace {

// Binary mode keeps the mixed LF and CRLF line ends of the texts. The stream closes on return, so
// the reader finds the complete file.
void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Every section, an equate, initial values, probabilities, a dropped
// station, an undefined phrase, comments, CRLF and blank-separated tokens.
const char* const kFullText =
    "* a textual grammar\n"
    "Procedures:\n"
    "\tS,NP{num a,num b},\n"
    "\tVP{num c},PP;\n"
    "\n"
    "Terminals:\n"
    "\tO,Begin,End,Det,N,V;\r\n"
    "\n"
    "Features:\n"
    "\tNumAttach,HexNumAttach,SemfPresent,Sg,Pl;\n"
    "\n"
    "Feature Combinations:\n"
    "\tNum{Sg,Pl};\n"
    "\n"
    "Agreement Feature Groups:\n"
    "\tAgr{Sg};\n"
    "\n"
    "Default Feature Combinations:\n"
    "\tN{Num},V{Sg};\n"
    "\n"
    "Semantical Features:\n"
    "\tHuman;\n"
    "\n"
    "Equates:\n"
    "\tNP2=NPx;\n"
    "\n"
    "Procedure Definitions:\n"
    "\n"
    "S:0->3\n"
    "0-Begin->1\n"
    "1 NP\t2 // calls NP\n"
    "2-VP->3\n"
    "\n"
    "NP:0->4 {a=5,b=-5}\n"
    "0-Det->1 0.5\n"
    "0-N->1\n"
    "0-NPx->1\n"
    "1-N->3\n"
    "3-V->4\n"
    "\n"
    "VP:0->3 {c=5}\n"
    "0-N->2\n"
    "2-V->3\n"
    "\n"
    "end";

// Members are destroyed in reverse order, so the document goes first, while the folder and the
// scripted answers still exist. A new Reading for each case keeps boxes and tables of one case out
// of the next.
struct Reading {
  ScriptedUi ui;
  TempDir dir;
  CSynGramDoc doc;
  // The file name matters to some tests: the question about problems held back quotes it, as in
  // "96 more problems in g.ogm".
  bool Read(const std::string& text, const char* name = "g.ogm") {
    const auto path = dir / name;
    WriteText(path, text);
    return doc.ReadTextGrammar(path.string());
  }
};

// A transition with its origin station written out, so that a whole phrase compares as one flat
// list. A label is a class number, such as 3 for Det, or a LabelOfCall value for a phrase.
struct T {
  int32_t from, label, to;
  float probability;
};

// The list runs station by station and keeps the stored order within a station, so a comparison
// also fails when transitions are merely reordered.
std::vector<T> Transitions(const AtnPhrase& phrase) {
  std::vector<T> out;
  for (int32_t s = 0; s < phrase.GetStationCount(); ++s)
    for (const AtnTransition& t : phrase.GetStation(s).m_transitions)
      out.push_back({s, t.m_nLabel, t.m_nTarget, t.m_fProbability});
  return out;
}

// Exact comparison of floats works here because the expected shares, such as 1, 0.5 and 0.25, have
// exact binary forms. A share like one third needs EXPECT_FLOAT_EQ instead.
bool operator==(const T& a, const T& b) {
  return a.from == b.from && a.label == b.label && a.to == b.to && a.probability == b.probability;
}
// GoogleTest prints the elements of a failed comparison with this operator; without it they would
// appear as raw bytes.
std::ostream& operator<<(std::ostream& os, const T& t) {
  return os << t.from << "-(" << t.label << ")->" << t.to << " p" << t.probability;
}

TEST(TextGrammarReader, FullGrammar) {
  Reading r;
  // PP is declared but has no block. Phrase numbers count from 0, so the fourth name is 3.
  r.ui.ExpectBox("\nProcedure PP (ProcNr=3) declared but undefined!");
  ASSERT_TRUE(r.Read(kFullText));
  EXPECT_TRUE(r.ui.AllAnswersUsed());
  const CSynGramDoc& g = r.doc;

  EXPECT_EQ(g.GetProcNames(), (std::vector<std::string>{"S", "NP", "VP", "PP"}));
  ASSERT_EQ(g.GetProc(1).m_varDecls.size(), 2u);
  EXPECT_EQ(g.GetProc(1).m_varDecls[1].m_strName, "b");
  EXPECT_EQ(g.GetProc(1).m_varDecls[1].m_nType, CProcVarDecl::kNum);
  EXPECT_EQ(g.GetClassNames(), (std::vector<std::string>{"O", "Begin", "End", "Det", "N", "V"}));
  EXPECT_EQ(g.m_textFeatures, (std::vector<std::string>{"NumAttach", "HexNumAttach", "SemfPresent", "Sg", "Pl"}));
  // A member's bit is its place in the feature list: Sg is 3 and Pl is 4, which gives 8 + 16 = 24.
  EXPECT_EQ(g.m_featureCombinations, (std::vector<AtnNamedBits>{{"Num", (1 << 3) | (1 << 4)}}));
  EXPECT_EQ(g.m_agreements, (std::vector<AtnNamedBits>{{"Agr", 1 << 3}}));
  // Classes count from 0 with O, so N is 4 and V is 5. N names the combination Num and gets both
  // of its bits; V names the single feature Sg; Det has no entry and stays 0.
  EXPECT_EQ(g.GetClass(4).m_nDefaultBits, (1 << 3) | (1 << 4));
  EXPECT_EQ(g.GetClass(5).m_nDefaultBits, 1 << 3);
  EXPECT_EQ(g.GetClass(3).m_nDefaultBits, 0);
  EXPECT_EQ(g.m_semanticFeatures, (std::vector<std::string>{"Human"}));
  ASSERT_EQ(g.GetPseudoProcCount(), 1);
  EXPECT_EQ(g.m_pseudoPhrases[0].m_strName, "NPx");
  // The 2 in NP2 counts in the grammar's numbering, where the entry is 0, the exit 1 and file
  // station 1 is 2. That station is used and keeps its number. Had the 2 meant file station 2,
  // which is dropped, the entry would be unset.
  EXPECT_EQ(g.m_pseudoPhrases[0].m_entry, (PseudoProcEntry{1, 2}));

  // Pseudo-phrases are numbered after the real ones: with phrases 0 to 3, NPx is 4.
  const int32_t npx = LabelOfCall(4);
  // S: every file station used.  NP: file station 2 is dropped, so the
  // grammar stations 0, 1, 2, 4 become 0, 1, 2, 3.  VP: file station 1 goes.
  EXPECT_EQ(Transitions(g.GetProc(0)),
            (std::vector<T>{{0, 1, 2, 1.0f}, {2, LabelOfCall(1), 3, 1.0f}, {3, LabelOfCall(2), 1, 1.0f}}));
  // Det has 0.5 from the file. The two transitions without a value share the remaining 0.5, so
  // each gets 0.25.
  EXPECT_EQ(Transitions(g.GetProc(1)),
            (std::vector<T>{{0, 3, 2, 0.5f}, {0, 4, 2, 0.25f}, {0, npx, 2, 0.25f}, {2, 4, 3, 1.0f}, {3, 5, 1, 1.0f}}));
  // File station 2 starts as grammar station 3, because the exit takes number 1, and moves down to
  // 2 when the unused station before it goes. Entry, exit and this station make 3.
  EXPECT_EQ(g.GetProc(2).GetStationCount(), 3);
  EXPECT_EQ(Transitions(g.GetProc(2)), (std::vector<T>{{0, 4, 2, 1.0f}, {2, 5, 1, 1.0f}}));
  // The undefined phrase keeps an entry and an exit.
  EXPECT_EQ(g.GetProc(3).GetStationCount(), 2);
  EXPECT_EQ(g.GetProc(3).CountTransitions(), 0);

  // Initial values: constants 5 and -5 once each; VP's 5 is constant 0.
  EXPECT_EQ(g.m_procVarConstants, (std::vector<int32_t>{5, -5}));
  EXPECT_EQ(g.GetProc(0).m_nHasInit, 0);
  EXPECT_EQ(g.GetProc(1).m_nHasInit, 1);
  // The expected tree is a sequence with one assignment per variable, holding the variable first
  // and the constant second. Both are indexes, not values: a is variable 0 and 5 is constant 0, b
  // is variable 1 and -5 is constant 1. That is why one loop counter serves for both.
  CXuNode np(XU_SEQUENCE);
  for (int i = 0; i < 2; ++i) {
    CXuNode& assign = np.AddChild(CXuNode(XU_ASSIGN));
    assign.AddChild(CXuNode::Variable(XU_NUM_VAR, i));
    assign.AddChild(CXuNode(XU_INT_CONST, i));
  }
  ASSERT_TRUE(g.GetProc(1).m_pTextInitTree);
  EXPECT_TRUE(*g.GetProc(1).m_pTextInitTree == np);
  ASSERT_TRUE(g.GetProc(2).m_pTextInitTree);
  ASSERT_EQ(g.GetProc(2).m_pTextInitTree->GetChildCount(), 1);
  EXPECT_EQ(g.GetProc(2).m_pTextInitTree->GetChild(0).GetChild(1).m_nIndex, 0);

  // TransIds in reading order, every one in the table.
  EXPECT_EQ(g.m_transIdPhrases.size(), static_cast<size_t>(g.CountTransitions()));
  EXPECT_EQ(g.GetProc(0).GetStation(0).GetTransition(0).m_nTransId, 0);
  // The loop includes PP: a phrase without a definition gets a procedure document too, with its
  // name and parent set.
  for (int32_t p = 0; p < g.GetProcCount(); ++p) {
    ASSERT_NE(g.GetProcDoc(p), nullptr);
    EXPECT_EQ(g.GetProcDoc(p)->m_pParentDoc, &r.doc);
    EXPECT_EQ(g.GetProcDoc(p)->m_procDat.m_strName, g.GetProcName(p));
  }
  EXPECT_EQ(g.GetContextName(), "Simple");
  EXPECT_EQ(g.m_bTextual, 1);
  EXPECT_EQ(g.m_bContentValid, 1);
}

TEST(TextGrammarReader, TracesWhileTheFlagIsSet) {
  Reading r;
  r.ui.SetLenient(true);
  // theApp is shared by all tests of the program, so the flags are saved and put back. The read is
  // checked with EXPECT_TRUE because a failing ASSERT_TRUE would return before the flags are
  // restored.
  const uint32_t flags = theApp.m_nParseFlags;
  theApp.m_nParseFlags |= 8;
  EXPECT_TRUE(r.Read(kFullText));
  theApp.m_nParseFlags = flags;
  const auto& traces = r.ui.Traces();
  auto has = [&](const std::string& text) { return std::find(traces.begin(), traces.end(), text) != traces.end(); };
  EXPECT_TRUE(has("GetProcs...\n"));
  EXPECT_TRUE(has("Proc1: <NP>\n"));
  EXPECT_TRUE(has("Head of ATN-File read finished\n"));
  // The trace shows the label as a number, -5 for pseudo-phrase 4, and the stations as the file
  // numbers them. In the finished grammar the same transition ends at station 2.
  EXPECT_TRUE(has("\n NP0-(-5)->NP1"));
  EXPECT_TRUE(has("CheckCompleteness() finished\n"));
}

// The small grammar the error rows change one line of.
const char* const kBaseText =
    "Procedures:\n\tS,NP{num a,num b};\n\n"
    "Terminals:\n\tO,Begin,End,Det,N,V;\n\n"
    "Features:\n\tNumAttach,HexNumAttach,SemfPresent,Sg,Pl;\n\n"
    "Feature Combinations:\n\tNum{Sg,Pl};\n\n"
    "Agreement Feature Groups:\n\tAgr{Sg};\n\n"
    "Default Feature Combinations:\n\tN{Num};\n\n"
    "Semantical Features:\n\tHuman;\n\n"
    "Equates:\n\tNP2=NPx;\n\n"
    "Procedure Definitions:\n\n"
    "S:0->2\n0-Begin->1\n1-NP->2\n\n"
    "NP:0->4\n0-Det->1\n1-N->4\n\n"
    "end\n";

// Changes the first place where the text occurs and leaves later ones. When nothing is found, the
// returned sentence is read as the grammar, so the row fails with unexpected boxes and does not
// pass on an unchanged text.
std::string Replaced(const std::string& find, const std::string& by) {
  std::string text = kBaseText;
  const size_t at = text.find(find);
  if (at == std::string::npos) return "find text missing: " + find;
  return text.replace(at, find.size(), by);
}

// Each row makes one change to the small grammar and lists the boxes it causes. The result stays
// true for every row but the one without an "end" line: the other problems are reported and
// reading goes on.
TEST(TextGrammarReader, ErrorTable) {
  struct Row {
    const char* what;
    const char* find;
    std::string by;
    std::vector<std::string> messages;
    bool ok;
  };
  const std::string npHeader = "NP:0->4\n";
  const Row rows[] = {
      {"line without comma or semicolon", "\tS,NP{num a,num b};", "\tS\n\tNP{num a,num b};",
       {"Error on ATN-file Line 2 Missing ',' or ';' at end of line"}, true},
      {"f without feat", "NP{num a,num b}", "NP{feata,num b}", {"Line  2:: non existing type in Proc struct definition"},
       true},
      {"n without num", "NP{num a,num b}", "NP{numa,num b}", {"Line  2: non existing type in Proc struct definition"},
       true},
      {"type keyword without a blank", "NP{num a,num b}", "NP{num a,feat}",
       {":: non existing type in Proc struct definition"}, true},
      {"missing brace of declarations", "NP{num a,num b};", "NP{num a,num b;",
       {"Proc Struct definition: Missing '}'"}, true},
      {"reserved class names", "\tO,Begin,End,", "\tX,Begin,End,",
       {"TermName O exspected, not <X> (first three Terms have obligatory names)."}, true},
      {"reserved feature names", "\tNumAttach,", "\tNum,",
       {"FeatName NumAttach exspected, not <Num> (first three Feats have obligatory names)."}, true},
      {"combination without members", "\tNum{Sg,Pl};", "\tNum;", {"List of features exspected for FeatComb Num, not <;>"},
       true},
      {"unknown member", "\tNum{Sg,Pl};", "\tNum{Sg,Xx};", {"unknown Feature <Xx>"}, true},
      {"member list without brace", "\tAgr{Sg};", "\tAgr{Sg;", {"Feat Comb Member Set definition: Missing '}'"}, true},
      {"unknown class with defaults", "\tN{Num};", "\tZz{Num};", {"Unknown TermName <Zz>"}, true},
      {"unknown default member", "\tN{Num};", "\tN{Zz};", {"unknown Feature or FeatCombination <Zz>"}, true},
      {"equate of an unknown phrase", "\tNP2=NPx;", "\tNQ2=NPx;", {"Unknown ProcName <NQ>"}, true},
      {"equate without =", "\tNP2=NPx;", "\tNP2NPx;", {"'=' exspected, not <NPx;>"}, true},
      {"equate name with digits", "\tNP2=NPx;", "\tNP2=NPx3;\n\tNP2=NPy;", {"EquNames shouldn't contain digits!"}, true},
      {"header out of place", "Semantical Features:\n", "Semantic Features:\n",
       {"Error on ATN-file Line 19 Exspected:<Semantical Features:>", "Line 20 Exspected:<Equates:>",
        "Line 22 Exspected:<Procedure Definitions:>", "Unknown Procedure: NP2", "Unknown Procedure: Procedure"},
       true},
      {"unknown phrase block", "NP:0->4\n0-Det->1\n1-N->4\n", "QQ:0->4\n0-Det->1\n1-N->4\n",
       {"Unknown Procedure: QQ", "\nProcedure NP (ProcNr=1) declared but undefined!"}, true},
      {"last station not a number", npHeader.c_str(), "NP:0->x\n",
       {"<NP:0->x> destination station should be number, not <x>",
        "\nProcedure NP (ProcNr=1) declared but undefined!"},
       true},
      {"last station past the limit", npHeader.c_str(), "NP:0->31001\n",
       {"the last station may be at most 31000", "\nProcedure NP (ProcNr=1) declared but undefined!"}, true},
      {"initial values without brace", npHeader.c_str(), "NP:0->4 a=1\n",
       {"ProcVar initialisation should begin with '{' not with 'a'"}, true},
      {"initial values with trailing text", npHeader.c_str(), "NP:0->4 {a=1} x\n",
       {"ProcVar initialisation should end on '}' without trailing characters"}, true},
      {"initial value without =", npHeader.c_str(), "NP:0->4 {a1}\n", {"Missing '=' for initialising ProcVar's"},
       true},
      {"unknown variable", npHeader.c_str(), "NP:0->4 {z=1}\n", {"Cannot Initialise unknown ProcVar <z>"}, true},
      {"no variable name", npHeader.c_str(), "NP:0->4 {5=1}\n",
       {"Cannot find a name in <5=1}>", "Missing '=' for initialising ProcVar's"}, true},
      {"no number", npHeader.c_str(), "NP:0->4 {a=x}\n", {"Error in ATN, no hex number found in <x}>"}, true},
      {"origin not a number", "0-Det->1\n", "x-Det->1\n",
       {"ATN Line 32: Error in ATN-grammar file: <x-Det->1> Origination Station should be number, not <x>"}, true},
      {"unknown label", "0-Det->1\n", "0-Zz->1\n", {"ATN Line 32: Unknown Proc, Term or Equ: Zz n=3, TermNr=6"}, true},
      {"destination not a number", "0-Det->1\n", "0-Det->y\n", {"Destination should be number, not<y>"}, true},
      {"station outside the header", "0-Det->1\n", "0-Det->9\n", {"<0-Det->9> Station 9 is not one of 0 to 4"}, true},
      {"empty transition from entry to exit", "0-Det->1\n", "0-Det->1\n0-O->4\n",
       {"ATN Line 33: Error in NP0: No 0-Transition allowed from first to last Station."}, true},
      {"second probability", "0-Det->1\n", "0-Det->1 0.5 0.2\n", {"ATN Line 32: Error: Probability already given."},
       true},
      {"probabilities above 1", "0-Det->1\n", "0-Det->1 0.7\n0-N->1 0.5\n", {"TotProb=1.200000: Impossible"}, true},
      {"station on lines apart", "1-N->4\n", "1-N->4\n0-V->1\n",
       {"ATN Line 34: The transitions of station 0 of NP do not stand on consecutive lines: they are appended."}, true},
      {"block without transitions", "NP:0->4\n0-Det->1\n1-N->4\n", "NP:0->4\n",
       {"Error on ATN-file Line  32: Procedure must have at least one transition"}, true},
      {"no end line", "end\n", "", {"The file ends before the line \"end\"."}, false},
      {"no definitions header", "Procedure Definitions:\n\n", "",
       {"Line 25 Exspected:<Procedure Definitions:>", "Unknown Procedure: 0",
        "\nProcedure S (ProcNr=0) declared but undefined!"},
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Reading r;
    // A part of the box's text is enough for a match, so rows leave out line numbers where these
    // do not matter.
    for (const std::string& m : row.messages) r.ui.ExpectBox(m);
    EXPECT_EQ(r.Read(Replaced(row.find, row.by)), row.ok);
    EXPECT_TRUE(r.ui.AllAnswersUsed());
    // A failed read leaves no half-read grammar: the phrases read before the end of the file was
    // reached are gone, and so are their procedure documents.
    if (!row.ok) {
      EXPECT_EQ(r.doc.GetProcCount(), 0);
      EXPECT_EQ(r.doc.GetProcDoc(0), nullptr);
    }
  }
}

// A digit in a phrase name: one message on the file's own line (comment
// and blank lines count), not a question, and nothing read.
TEST(TextGrammarReader, DigitInAPhraseNameStopsWithOneMessageOnItsLine) {
  Reading r;
  r.ui.ExpectBox("Error on ATN-file Line  4: ProcNames shouldn't contain digits! <NP2>: a phrase name has letters and "
                 "'_' only. The file was not read.");
  EXPECT_FALSE(r.Read(Replaced("Procedures:\n\tS,NP{num a,num b};", "* a comment\n\nProcedures:\n\tS,NP2,VP;")));
  // Exactly one box shows that reading stopped at the name. Had it gone on, the phrase blocks
  // would have added messages of their own.
  ASSERT_EQ(r.ui.Shown_().size(), 1u);
  EXPECT_EQ(r.ui.Shown_()[0].caption, "Textual grammar");
  EXPECT_EQ(r.doc.GetProcCount(), 0);
  EXPECT_EQ(r.doc.GetClassCount(), 0);
}

// Empty and repeated names are refused, so what is read exports to a text
// that reads back to the same grammar.
TEST(TextGrammarReader, RefusedNamesReadBackTheSame) {
  struct Row {
    const char* what;
    std::string text;
    const char* message;
  };
  const Row rows[] = {
      {"empty phrase name", Replaced("\tS,NP{", "\tS,,NP{"), "Line 2 ProcName exspected, not <,NP{num a,num b};>"},
      {"repeated phrase name", Replaced("\tS,NP{num a,num b};", "\tS,NP{num a,num b},S;"),
       "Line 2 ProcName <S> declared before"},
      {"empty class name", Replaced("\tO,Begin,End,Det,N,V;", "\tO,Begin,End,Det,,N,V;"),
       "Line 5 TermName exspected, not <,N,V;>"},
      {"repeated class name", Replaced("\tO,Begin,End,Det,N,V;", "\tO,Begin,End,Det,N,V,N,O;"),
       "Line 5 TermName <N> declared before"},
      {"a damaged head", "Procedures:\n;V\nV4\nd\ne\n/\ne\ne\nn\n/\nend", "Line 2 ProcName exspected, not <;V>"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Reading first;
    // Lenient, because a refused name can cause further messages that are not the subject here.
    // The one message that matters is searched for among the recorded boxes, and the result of
    // Read is left open.
    first.ui.SetLenient(true);
    first.Read(row.text);
    if (row.message) {
      const std::vector<std::string> boxes = first.ui.Boxes();
      EXPECT_TRUE(std::any_of(boxes.begin(), boxes.end(),
                              [&](const std::string& b) { return b.find(row.message) != std::string::npos; }));
    }
    for (const std::vector<std::string>& list : {first.doc.GetProcNames(), first.doc.GetClassNames()}) {
      // A set drops repeated names, so equal sizes mean that no name occurs twice. Empty lists
      // pass as well, and the export of such a document must still read back to itself.
      std::set<std::string> unique(list.begin(), list.end());
      EXPECT_EQ(unique.size(), list.size());
      EXPECT_EQ(unique.count(""), 0u);
    }
    const std::string written = FormatTextGrammar(first.doc);
    Reading second;
    second.ui.SetLenient(true);
    second.Read(written);
    EXPECT_EQ(FormatTextGrammar(second.doc), written);
    EXPECT_EQ(second.doc.GetProcNames(), first.doc.GetProcNames());
    EXPECT_EQ(second.doc.GetClassNames(), first.doc.GetClassNames());
  }
}

// A section's only entry, unnamed and without members, is exported as the
// empty section "\t;", which reads as none: it reads as none at once, so
// the export reads back to itself.  Unnamed entries beside others are
// written between commas and stay, features keeping their bits.
TEST(TextGrammarReader, ALoneUnnamedEntryReadsAsTheEmptySectionItIsWrittenAs) {
  // The four arguments are whole section bodies and bring their own tab and closing semicolon, so
  // that a row can also leave them out. The rest is fixed: one phrase S with one transition, and
  // four classes.
  const auto text = [](const char* features, const char* combinations, const char* agreements, const char* semfs) {
    return std::string("Procedures:\n\tS;\n\nTerminals:\n\tO,Begin,End,N;\n\nFeatures:\n") + features +
           "\n\nFeature Combinations:\n" + combinations + "\n\nAgreement Feature Groups:\n" + agreements +
           "\n\nDefault Feature Combinations:\n\t;\n\nSemantical Features:\n" + semfs +
           "\n\nEquates:\n\t;\n\nProcedure Definitions:\n\nS:0->1\n0-N->1\n\nend\n";
  };
  // Three reserved names and Sg: the rows that use this list expect 4 features.
  const char* const kFeatures = "\tNumAttach,HexNumAttach,SemfPresent,Sg;";
  struct Row {
    const char* what;
    std::string text;
    size_t features, combinations, agreements, semfs;
  };
  // In the last row the fourth feature is unnamed and still counts, so there are 5 and Sg has bit
  // 4, not 3. The other three sections of that row have one named or filled entry and one unnamed
  // entry each, which gives 2, 2 and 2.
  const Row rows[] = {
      // The features ";P" hold one unnamed feature, which "{" names.
      {"an unnamed feature and a combination of it", text(";P", "{;", "\t;", "\t;"), 0, 0, 0, 0},
      {"an unnamed combination without members", text(kFeatures, "\t{};", "\t;", "\t;"), 4, 0, 0, 0},
      {"an unnamed agreement group without members", text(kFeatures, "\t;", "\t{}; // none", "\t;"), 4, 0, 0, 0},
      {"an unnamed semantical feature", text(kFeatures, "\t;", "\t;", "\t; x"), 4, 0, 0, 0},
      {"unnamed entries beside others", text("\tNumAttach,HexNumAttach,SemfPresent,,Sg;", "\tC{,Sg},{};", "\t{Sg},;",
                                             "\t,Human;"),
       5, 2, 2, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Reading first;
    first.ui.SetLenient(true);
    ASSERT_TRUE(first.Read(row.text));
    EXPECT_EQ(first.doc.m_textFeatures.size(), row.features);
    EXPECT_EQ(first.doc.m_featureCombinations.size(), row.combinations);
    EXPECT_EQ(first.doc.m_agreements.size(), row.agreements);
    EXPECT_EQ(first.doc.m_semanticFeatures.size(), row.semfs);
    const std::string written = FormatTextGrammar(first.doc);
    Reading second;
    second.ui.SetLenient(true);
    ASSERT_TRUE(second.Read(written));
    // The text alone would not prove enough: a lone unnamed entry and an empty section are written
    // alike, so the lists are compared as well.
    EXPECT_EQ(FormatTextGrammar(second.doc), written);
    EXPECT_EQ(second.doc.m_textFeatures, first.doc.m_textFeatures);
    EXPECT_EQ(second.doc.m_featureCombinations, first.doc.m_featureCombinations);
    EXPECT_EQ(second.doc.m_agreements, first.doc.m_agreements);
    EXPECT_EQ(second.doc.m_semanticFeatures, first.doc.m_semanticFeatures);
  }
}

// Looks at the tables after a problem was reported and reading went on, where ErrorTable looks at
// the messages.
TEST(TextGrammarReader, WhatTheErrorsLeave) {
  {
    SCOPED_TRACE("a default of an unknown class stores nothing; an equate of an unknown phrase has no base");
    Reading r;
    r.ui.ExpectBox("Unknown TermName <Zz>");
    r.ui.ExpectBox("Unknown ProcName <NQ>");
    std::string text = Replaced("\tN{Num};", "\tZz{Num};");
    // The 7 is the length of the text that is cut out.
    text.replace(text.find("NP2=NPx"), 7, "NQ2=NPx");
    ASSERT_TRUE(r.Read(text));
    // The change also took away the defaults of N, the only class that had some, so every class
    // must show 0.
    for (int32_t c = 0; c < r.doc.GetClassCount(); ++c) EXPECT_EQ(r.doc.GetClass(c).m_nDefaultBits, 0);
    // The pseudo-phrase itself stays in the list, with neither phrase nor station.
    EXPECT_EQ(r.doc.m_pseudoPhrases[0].m_entry, (PseudoProcEntry{-1, -1}));
  }
  {
    SCOPED_TRACE("unset probabilities next to a sum above 1 get nothing");
    Reading r;
    r.ui.ExpectBox("TotProb=1.200000: Impossible");
    ASSERT_TRUE(r.Read(Replaced("0-Det->1\n", "0-Det->1 0.7\n0-N->1 0.5\n0-V->1\n")));
    // Index 2 is the V transition, the one without a value. 0.7 and 0.5 make 1.2, and sharing out
    // the remainder would give it -0.2; it gets 0.
    EXPECT_EQ(Transitions(r.doc.GetProc(1))[2].probability, 0.0f);
  }
  {
    SCOPED_TRACE("a later group of a station is appended");
    Reading r;
    r.ui.ExpectBox("do not stand on consecutive lines");
    ASSERT_TRUE(r.Read(Replaced("1-N->4\n", "1-N->4\n0-V->1\n")));
    // Station 0 has Det from its first group and V from the later line. The next check makes sure
    // that the appended transition has its place in the TransId table too.
    EXPECT_EQ(r.doc.GetProc(1).GetStation(0).GetCount(), 2);
    EXPECT_EQ(r.doc.m_transIdPhrases.size(), static_cast<size_t>(r.doc.CountTransitions()));
  }
  {
    SCOPED_TRACE("an entry on a dropped station is unset; entry and exit always stay");
    Reading r;
    ASSERT_TRUE(r.Read(Replaced("NP:0->4\n0-Det->1\n1-N->4\n", "NP:0->4\n0-Det->3\n3-Det->0\n")));
    // The equate asks for grammar station 2, which is file station 1, and no line of this block
    // uses that. The phrase number 1 stays and the station becomes -1. File station 3 moves down
    // from 4 to 2.
    EXPECT_EQ(r.doc.m_pseudoPhrases[0].m_entry, (PseudoProcEntry{1, -1}));
    EXPECT_EQ(r.doc.GetProc(1).GetStationCount(), 3);  // entry, exit nobody reaches, file station 3
    EXPECT_EQ(Transitions(r.doc.GetProc(1)), (std::vector<T>{{0, 3, 2, 1.0f}, {2, 3, 0, 1.0f}}));
  }
  {
    SCOPED_TRACE("names with underscores, an empty section and a header name");
    Reading r;
    // The new name has to go in at all four places: declaration, equate, block header and call.
    // One left out would be reported as unknown.
    std::string text = Replaced("\tS,NP{num a,num b};", "\tS,N_P{num a,num b};");
    text = text.replace(text.find("NP2=NPx"), 7, "N_P2=NPx");
    text = text.replace(text.find("NP:0->4"), 7, "N_P:0->4");
    text = text.replace(text.find("1-NP->2"), 7, "1-N_P->2");
    text = text.replace(text.find("\tHuman;"), 7, "\t;");
    ASSERT_TRUE(r.Read(text));
    EXPECT_EQ(r.doc.GetProc(1).CountTransitions(), 2);
    EXPECT_TRUE(r.doc.m_semanticFeatures.empty());
  }
}

TEST(TextGrammarReader, StopsAtFullTables) {
  {
    SCOPED_TRACE("a 33rd transition of one station");
    Reading r;
    std::string lines;
    for (int i = 0; i < 33; ++i) lines += "0-Det->1\n";
    r.ui.ExpectBox("ATN Line 64: Too many transitions: 33>32 !");
    // Here a full table ends the read with false and an empty document, unlike the problems of
    // ErrorTable, which lose one entry at most and let reading go on.
    EXPECT_FALSE(r.Read(Replaced("0-Det->1\n", lines)));
    EXPECT_EQ(r.doc.GetProcCount(), 0);
  }
  {
    SCOPED_TRACE("32 transitions are stored with a warning");
    Reading r;
    std::string lines;
    for (int i = 0; i < 32; ++i) lines += "0-Det->1\n";
    // Reaching 32 brings the warning but loses nothing; only the next transition stops the read.
    r.ui.ExpectBox("Error, you have more transitions than the maximum");
    EXPECT_TRUE(r.Read(Replaced("0-Det->1\n", lines)));
    EXPECT_EQ(r.doc.GetProc(1).GetStation(0).GetCount(), 32);
  }
  {
    SCOPED_TRACE("a 129th constant");
    Reading r;
    std::string decls = "\tS,NP{num a,num b}";
    std::string defs;
    // Equal constants are stored once, so each phrase needs two new values: phrase p uses 2p and
    // 2p + 1. The first 64 phrases fill 128 places with 0 to 127, and the value 128 of the last
    // phrase is the 129th. The names get two letters because digits are refused in phrase names,
    // and a line break after every five keeps the lines under the 512 characters at which the line
    // reader cuts.
    for (int p = 0; p < 65; ++p) {
      std::string name(1, static_cast<char>('A' + p / 26));
      name += static_cast<char>('a' + p % 26);
      decls += std::string(p % 5 == 0 ? ",\n\t" : ",") + "P" + name + "{num a,num b}";
      defs += "P" + name + ":0->1 {a=" + std::to_string(2 * p) + ",b=" + std::to_string(2 * p + 1) + "}\n0-N->1\n\n";
    }
    std::string text = Replaced("\tS,NP{num a,num b};", decls + ";");
    text = text.replace(text.find("end\n"), 4, defs + "end\n");
    r.ui.ExpectBox("Error: ProcVarConstNrMax gets too big 129");
    EXPECT_FALSE(r.Read(text));
  }
  {
    SCOPED_TRACE("a 31001st transition");
    Reading r;
    std::string defs = "S:0->1001\n";
    // 1000 stations with 31 transitions each make 31000, and the line after the loops adds one
    // more. 31 per station stays below the 32 that would bring a box of its own.
    for (int s = 0; s < 1000; ++s)
      for (int i = 0; i < 31; ++i) defs += std::to_string(s) + "-N->" + std::to_string(s + 1) + "\n";
    defs += "1000-N->1001\n\nend\n";
    std::string text = kBaseText;
    text = text.substr(0, text.find("S:0->2")) + defs;
    // The new text ends after S, so NP has no block. No box is expected for it here, because the
    // read stops before the phrases are checked for definitions.
    r.ui.ExpectBox("Error, you have more than the maximal 31000d transitions in your ATN");
    EXPECT_FALSE(r.Read(text));
  }
  {
    SCOPED_TRACE("31000 transitions are read");
    Reading r;
    // The same 31000 transitions without the extra one. Station 1000 is now the exit, and since
    // the read gets to its end, the undefined NP is reported.
    std::string defs = "S:0->1000\n";
    for (int s = 0; s < 1000; ++s)
      for (int i = 0; i < 31; ++i) defs += std::to_string(s) + "-N->" + std::to_string(s + 1) + "\n";
    defs += "\nend\n";
    std::string text = kBaseText;
    text = text.substr(0, text.find("S:0->2")) + defs;
    r.ui.ExpectBox("\nProcedure NP (ProcNr=1) declared but undefined!");
    EXPECT_TRUE(r.Read(text));
    EXPECT_EQ(r.doc.CountTransitions(), kMaxTransIds);
  }
}

TEST(TextGrammarReader, ListLimits) {
  Reading r;
  // S, NP with 17 variables, then 100 more phrases on the next line.
  std::string procs = "\tS,NP{";
  for (int v = 0; v < 17; ++v) procs += std::string(v ? "," : "") + "num v" + std::to_string(v);
  procs += "},\n\t";
  // Two letters make the 100 names different, from Qaa to Qdv, without digits.
  for (int p = 0; p < 100; ++p)
    procs += std::string(p ? ",Q" : "Q") + static_cast<char>('a' + p / 26) + static_cast<char>('a' + p % 26);
  std::string text = Replaced("\tS,NP{num a,num b};", procs + ";");
  std::string members;
  // All 101 members are Sg, so the one cut off cannot change the bits, and the check at the end
  // still expects bit 3 alone.
  for (int m = 0; m < 101; ++m) members += std::string(m ? "," : "") + "Sg";
  text = text.replace(text.find("\tAgr{Sg};"), 9, "\tAgr{" + members + "};");
  r.ui.ExpectBox("Error on ATN-file Line  2:Too many ProcVar's for Proc=NP");
  r.ui.ExpectBox("Error on ATN-file Line  3: too many Procedures.");
  r.ui.ExpectBox("Too many Agr members for Agr=Agr");
  // 98 phrases without definition: the first two are shown, the budget
  // holds back the rest.
  for (int p = 0; p < 2; ++p) r.ui.ExpectBox("declared but undefined!");
  // Five problems of a file are shown: the three list messages and two undefined phrases. Of the
  // 98 undefined ones 96 are left, and IDNO declines to see them one by one.
  r.ui.ExpectBox("96 more problems in g.ogm were not shown.", IDNO);
  // Lists that are too long are cut to their limit and the read still succeeds, unlike the full
  // tables of StopsAtFullTables.
  EXPECT_TRUE(r.Read(text));
  EXPECT_TRUE(r.ui.AllAnswersUsed());
  EXPECT_EQ(r.doc.GetProcCount(), kTextGrammarListLimit);
  EXPECT_EQ(r.doc.m_agreements[0].m_nBits, 1 << 3);
}

TEST(TextGrammarReader, DamagedFilesAreBounded) {
  {
    SCOPED_TRACE("a few problems are shown, the rest offered");
    Reading r;
    std::string lines;
    // A transition with an unknown label is not stored, so 150 of them on one station do not run
    // into the limit of 32. The block keeps its other line, "1-N->4", and therefore gets no
    // message about having no transitions. Of the 150 problems 5 are shown and 145 offered.
    for (int i = 0; i < 150; ++i) lines += "0-Zz->1\n";
    for (int i = 0; i < kShownProblemsPerFile; ++i) r.ui.ExpectBox("Unknown Proc, Term or Equ: Zz");
    r.ui.ExpectBox("145 more problems in g.ogm were not shown.", IDNO);
    EXPECT_TRUE(r.Read(Replaced("0-Det->1\n", lines)));
    EXPECT_TRUE(r.ui.AllAnswersUsed());
  }
  {
    SCOPED_TRACE("a damaged grammar of 56 problems");
    Reading r;
    // The environment variable names the folder of the test data. Without it the test fails here,
    // and the blocks below are not run, since ASSERT_NE leaves the whole test.
    const char* data = std::getenv("SX_TEST_DATA");
    ASSERT_NE(data, nullptr);
    r.ui.SetLenient(true);
    EXPECT_TRUE(r.doc.ReadTextGrammar(std::string(data) + "/damaged/text-grammar-unnamed-values-2.ogm"));
    const std::vector<std::string> boxes = r.ui.Boxes();
    // Lenient mode still records the boxes: five problems and the closing question, which speaks
    // of the remaining 56 - 5 = 51.
    ASSERT_EQ(boxes.size(), size_t(kShownProblemsPerFile) + 1);
    EXPECT_EQ(boxes.back(),
              "51 more problems in text-grammar-unnamed-values-2.ogm were not shown.\n\nShow them one by one?");
  }
  {
    SCOPED_TRACE("missing files, folders and special files are refused");
    Reading r;
    r.ui.ExpectBox("Cannot open");
    EXPECT_FALSE(r.doc.ReadTextGrammar((r.dir / "missing.ogm").string()));
    r.ui.ExpectBox("Cannot open");
    EXPECT_FALSE(r.doc.ReadTextGrammar(r.dir.path.string()));
    r.ui.ExpectBox("Cannot open");
    // The device never ends, so a reader that opened it like a file would not come back.
    EXPECT_FALSE(r.doc.ReadTextGrammar("/dev/zero"));
  }
  {
    SCOPED_TRACE("binary garbage");
    Reading r;
    r.ui.SetLenient(true);
    std::string garbage;
    // A fixed seed and unsigned arithmetic, which wraps at 32 bits, give the same bytes in every
    // run, so a failure can be repeated. The top byte is used because the low bits of such a
    // generator repeat after a few steps.
    uint32_t x = 12345;
    for (int i = 0; i < 200000; ++i) {
      x = x * 1103515245u + 12345u;
      garbage += static_cast<char>(x >> 24);
    }
    EXPECT_FALSE(r.Read(garbage));
    EXPECT_EQ(r.doc.GetProcCount(), 0);
  }
}

// With the flag set the call returns true at once. The file does not exist, so an attempt to open
// it would show "Cannot open" and return false.
TEST(TextGrammarReader, ArchiveGrammarIsNotReadOver) {
  Reading r;
  r.doc.m_nFlags = CAtnDat::kFlagSynFile;
  EXPECT_TRUE(r.doc.ReadTextGrammar((r.dir / "missing.ogm").string()));
  EXPECT_EQ(r.doc.GetProcCount(), 0);
}

TEST(TextGrammarReader, RoundTrip) {
  {
    SCOPED_TRACE("read, write, read");
    Reading first;
    first.ui.ExpectBox("declared but undefined!");
    ASSERT_TRUE(first.Read(kFullText));
    const std::string written = FormatTextGrammar(first.doc);
    Reading second;
    // The undefined phrase is written without transitions.
    second.ui.ExpectBox("Procedure must have at least one transition");
    ASSERT_TRUE(second.Read(written));
    EXPECT_EQ(FormatTextGrammar(second.doc), written);
    EXPECT_EQ(second.doc.GetProcNames(), first.doc.GetProcNames());
    EXPECT_EQ(second.doc.m_featureCombinations, first.doc.m_featureCombinations);
    EXPECT_EQ(second.doc.m_pseudoPhrases[0].m_entry, first.doc.m_pseudoPhrases[0].m_entry);
    // Probabilities come back as equal shares.
    EXPECT_FLOAT_EQ(Transitions(second.doc.GetProc(1))[1].probability, 1.0f / 3.0f);
  }
  {
    SCOPED_TRACE("a grammar made in the workbench");
    auto made = sxtest::GrammarBuilder()
                    .Classes({"Det", "N", "V"})
                    .Phrase("S")
                    .Path({"Begin", "NP", "V", "End"})
                    .Phrase("NP")
                    .Path({"Det", "N"})
                    .Path({"N"})
                    .Build();
    // A pseudo-phrase that belongs to no phrase yet. The export marks it with "?#", and it must
    // come back as {-1, -1} without a box, whereas an equate with an unknown phrase name is
    // reported.
    made->AppendPseudoPhrase("Loose");
    Reading r;
    // Copies the built tables into the document's own data, so that the writer gets a document as
    // it does after a read.
    r.doc.Dat().Copy(*made);
    const std::string written = FormatTextGrammar(r.doc);
    // The built grammar has no textual features, and the section is still written, with a lone
    // semicolon, because the reader expects every header in its place.
    EXPECT_NE(written.find("Features:\n\t;\n"), std::string::npos);
    EXPECT_NE(written.find("?#Loose"), std::string::npos);
    Reading back;
    ASSERT_TRUE(back.Read(written));
    EXPECT_TRUE(back.ui.Boxes().empty());
    EXPECT_EQ(FormatTextGrammar(back.doc), written);
    EXPECT_EQ(back.doc.m_pseudoPhrases[0].m_entry, (PseudoProcEntry{-1, -1}));
  }
  {
    SCOPED_TRACE("phrases without transitions, with no station or one");
    auto made = sxtest::GrammarBuilder().Classes({"N"}).Phrase("S").Path({"Begin", "End"}).Build();
    made->AppendPhrase("NP");
    made->AppendPhrase("VP");
    Reading r;
    r.doc.Dat().Copy(*made);
    // One phrase has no stations and the other an entry but no exit, so the writer cannot count on
    // finding both. Each is exported as a block without transitions, which explains the two boxes
    // on reading back.
    r.doc.GetProc(1).m_stations.clear();
    r.doc.GetProc(2).m_stations.resize(1);
    const std::string written = FormatTextGrammar(r.doc);
    Reading back;
    back.ui.ExpectBox("Procedure must have at least one transition");
    back.ui.ExpectBox("Procedure must have at least one transition");
    ASSERT_TRUE(back.Read(written));
    EXPECT_EQ(FormatTextGrammar(back.doc), written);
  }
}

}  // namespace

