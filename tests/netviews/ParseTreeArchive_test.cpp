// The ".ptr" archive: byte-exact with and without its grammar, the older
// version, damaged and hostile files.
#include <gtest/gtest.h>

#include "engine/GramTreeNode.h"
#include "grammar/MorphGramDoc.h"
#include "grammar/ParseTreeDoc.h"
#include "grammar/SynGramDoc.h"
#include "platform/core/Archive.h"
#include "shell/app/WorkbenchApp.h"
#include "tests/grammar/ProcedureFixture.h"
#include "tests/support/ByteBuilder.h"
#include "tests/support/GrammarFixture.h"
#include "tests/support/ScriptedUi.h"

namespace {

// S over two leaves of classes 3 and 4 at positions 1 and 2.
std::unique_ptr<GramTreeNode> SmallTree() {
  // A leaf's class and position both come from the loop index: i = 0 gives class 3 at position 1,
  // i = 1 gives class 4 at position 2. The root gets no position. TreeRecord spells out the same
  // values by hand, so the two must change together.
  auto root = std::make_unique<GramTreeNode>();
  root->m_nSymbol = 0;
  for (int i = 0; i < 2; ++i) {
    auto leaf = std::make_unique<GramTreeNode>();
    leaf->m_nSymbol = 3 + i;
    leaf->m_nPosition = 1 + i;
    root->AddChild(std::move(leaf));
  }
  return root;
}

ByteBuilder TreeRecord() {
  ByteBuilder b;
  // A node is its symbol, three integers, a float and its child count, with the children following
  // at once. Only the leaves, whose count is 0, carry one more integer, their position; the root
  // with count 2 goes straight on to its first child.
  b.I32(0).I32(-1).I32(0).I32(-1).F32(-1.0f).I32(2);
  b.I32(3).I32(-1).I32(0).I32(-1).F32(-1.0f).I32(0).I32(1);
  b.I32(4).I32(-1).I32(0).I32(-1).F32(-1.0f).I32(0).I32(2);
  return b;
}

// The file of SmallTree without grammar: 4 words, depth 1, kept 7, valid.
std::vector<uint8_t> FileWithoutGrammar(uint16_t schema = 0x101) {
  ByteBuilder b;
  b.ClassRecord("CParseTreeDoc", schema).I32(0).Add(TreeRecord()).I32(4).I32(1);
  // The kept value sits between the depth and the valid flag, and only from 0x101 on, so a 0x100
  // file is one integer shorter.
  if (schema > 0x100) b.I32(7);
  b.I32(1);
  return b;
}

std::vector<uint8_t> Store(CParseTreeDoc& doc) {
  CArchive ar;
  doc.Serialize(ar);
  return ar.TakeBytes();
}

// The same Serialize loads here because the archive is built over bytes; Store starts from an
// empty one. An exception from a damaged file passes through to the caller.
void Load(CParseTreeDoc& doc, std::vector<uint8_t> bytes) {
  CArchive ar(std::move(bytes));
  doc.Serialize(ar);
}

// The nested fixture grammar as read from its own file (a grammar built in
// memory orders its stations' transitions apart from a read one).
template <class Doc>
std::unique_ptr<CAtnDoc> ReadGrammar() {
  Doc built;
  // The kind is saved before Copy and put back after it, so the stored grammar has the kind that
  // Doc's constructor set, whatever the copied fixture holds.
  const int32_t kind = built.m_nKind;
  built.Copy(*sxtest::MakeNestedGrammar());
  built.m_nKind = kind;
  built.m_bContentValid = 1;
  sxtest::AttachProcedures(built);
  CArchive out;
  built.Serialize(out);
  auto doc = std::make_unique<Doc>();
  CArchive in(out.TakeBytes());
  doc->Serialize(in);
  return doc;
}

}  // namespace

TEST(ParseTreeArchive, WithoutGrammarMatchesTheHandBuiltFile) {
  ScriptedUi ui;
  auto tree = SmallTree();
  CParseTreeDoc doc;
  // The document gets a bare pointer while the unique_ptr keeps the tree. Being declared later,
  // the document is destroyed first and never outlives its tree.
  doc.m_pTree = tree.get();
  doc.m_nWordCount = 4;
  doc.m_nTreeDepth = 1;
  doc.m_nKeptValue = 7;
  doc.m_bContentValid = 1;
  EXPECT_EQ(Store(doc), FileWithoutGrammar());

  CParseTreeDoc loaded;
  Load(loaded, FileWithoutGrammar());
  ASSERT_NE(loaded.m_pTree, nullptr);  // the document's own tree
  EXPECT_EQ(loaded.m_pTree->GetChildCount(), 2);
  EXPECT_EQ(loaded.m_pGrammar, nullptr);
  EXPECT_EQ(loaded.m_pOwnerForestDoc, nullptr);
  EXPECT_EQ(loaded.m_nKeptValue, 7);
  EXPECT_EQ(loaded.m_bContentValid, 1);
  EXPECT_FALSE(loaded.IsModified());
  EXPECT_EQ(Store(loaded), FileWithoutGrammar());
  EXPECT_EQ(ui.StatusTexts(), (std::vector<std::string>{"Loading a CParseTreeDoc...", "Done"}));
}

TEST(ParseTreeArchive, OlderVersionLoadsWithoutTheKeptValue) {
  ScriptedUi ui;
  CParseTreeDoc loaded;
  Load(loaded, FileWithoutGrammar(0x100));
  EXPECT_EQ(loaded.m_nKeptValue, 0);
  EXPECT_EQ(loaded.m_nWordCount, 4);
  EXPECT_EQ(loaded.m_bContentValid, 1);
  // Stored again it is a current file.
  ByteBuilder current;
  // The third integer after the tree is the kept value, now written as 0 although the file that
  // was read had none.
  current.ClassRecord("CParseTreeDoc", 0x101).I32(0).Add(TreeRecord()).I32(4).I32(1).I32(0).I32(1);
  EXPECT_EQ(Store(loaded), current.bytes());

  // A record of another class: the fallback takes its version.
  const std::vector<uint8_t> other =
      ByteBuilder().ClassRecord("CFsmDoc", 0x100).I32(0).Add(TreeRecord()).I32(4).I32(1).I32(1);
  CParseTreeDoc fallback;
  Load(fallback, other);
  EXPECT_EQ(ui.Flashes(), (std::vector<std::string>{"Loading older CParseTreeDoc Format Version. Continuing..."}));
  EXPECT_EQ(fallback.m_nWordCount, 4);
  EXPECT_EQ(fallback.m_nKeptValue, 0);
}

TEST(ParseTreeArchive, WithGrammarStoresLoadsAndStoresTheSameBytes) {
  for (int kind : {1, 2}) {
    ScriptedUi ui;
    ui.SetLenient(true);
    std::unique_ptr<CAtnDoc> grammar = kind == 1 ? ReadGrammar<CSynGramDoc>() : ReadGrammar<CMorphGramDoc>();
    auto tree = SmallTree();
    CParseTreeDoc doc;
    doc.m_pTree = tree.get();
    doc.m_pGrammar = grammar.get();
    doc.m_nWordCount = 4;
    doc.m_nTreeDepth = 1;
    doc.m_bContentValid = 1;
    const std::vector<uint8_t> first = Store(doc);
    const std::vector<uint8_t> head = ByteBuilder().ClassRecord("CParseTreeDoc", 0x101).I32(1).I32(kind);
    // The head must be shorter than the file before std::equal may walk its whole length.
    ASSERT_GT(first.size(), head.size());
    EXPECT_TRUE(std::equal(head.begin(), head.end(), first.begin())) << kind;
    ByteBuilder tail;
    tail.Add(TreeRecord()).I32(4).I32(1).I32(0).I32(1);
    // The grammar's length is not known here, so the tail is compared backwards from the end of
    // both.
    EXPECT_TRUE(std::equal(tail.b.rbegin(), tail.b.rend(), first.rbegin())) << kind;

    // Reading the fixture grammar may have set these, so they are cleared to let the checks below
    // speak for the tree's load alone.
    theApp.LastLoadedSynGramDoc = nullptr;
    theApp.LastLoadedMorphGramDoc = nullptr;
    CParseTreeDoc loaded;
    Load(loaded, first);
    ASSERT_NE(loaded.m_pGrammar, nullptr);
    EXPECT_EQ(loaded.m_bOwnsGrammar, 1);
    EXPECT_EQ(loaded.m_pGrammar->m_nKind, kind);
    EXPECT_EQ(loaded.m_pGrammar->GetProcName(1), "NP");
    // The owned grammar is nobody's last loaded grammar.
    EXPECT_EQ(theApp.LastLoadedSynGramDoc, nullptr);
    EXPECT_EQ(theApp.LastLoadedMorphGramDoc, nullptr);
    const std::vector<uint8_t> second = Store(loaded);
    // The four-iterator form stops at the shorter range, so differing lengths are fine; the offset
    // serves only the failure message.
    const auto diff = std::mismatch(first.begin(), first.end(), second.begin(), second.end());
    EXPECT_EQ(second, first) << kind << " at " << (diff.first - first.begin()) << " of " << first.size();

    loaded.DeleteContents();
    EXPECT_EQ(loaded.m_pGrammar, nullptr);
  }
}

TEST(ParseTreeArchive, DamagedFilesFailCleanly) {
  ScriptedUi ui;
  ui.SetLenient(true);
  const std::vector<uint8_t> good = FileWithoutGrammar();
  // Every cut short of the whole file.
  for (size_t n = 0; n < good.size(); ++n) {
    CParseTreeDoc doc;
    EXPECT_THROW(Load(doc, std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n))),
                 CArchiveException)
        << n;
    // This holds also for cuts in the last integers, where the tree record itself is complete.
    EXPECT_EQ(doc.m_pTree, nullptr) << n;
  }
  // A grammar kind the format does not know, a has-grammar flag that is
  // neither 0 nor 1.
  for (const std::vector<uint8_t>& bad :
       {std::vector<uint8_t>(ByteBuilder().ClassRecord("CParseTreeDoc", 0x101).I32(1).I32(3).Add(TreeRecord())),
        std::vector<uint8_t>(ByteBuilder().ClassRecord("CParseTreeDoc", 0x101).I32(5).Add(TreeRecord()))}) {
    CParseTreeDoc doc;
    EXPECT_THROW(Load(doc, bad), CArchiveException);
    EXPECT_EQ(doc.m_pGrammar, nullptr);
  }
  // A tree nested 100 deep, and a child count that promises more than the
  // file holds.
  ByteBuilder deep;
  deep.ClassRecord("CParseTreeDoc", 0x101).I32(0);
  // Each record counts one child, so the next nests inside it, and the hundredth still promises
  // one more.
  for (int i = 0; i < 100; ++i) deep.I32(0).I32(-1).I32(0).I32(-1).F32(-1.0f).I32(1);
  CParseTreeDoc doc;
  EXPECT_THROW(Load(doc, deep), CArchiveException);
  ByteBuilder wide;
  // The count is the largest 32-bit signed value, with no child bytes behind it. The document is
  // the one whose load has just failed.
  wide.ClassRecord("CParseTreeDoc", 0x101).I32(0).I32(0).I32(-1).I32(0).I32(-1).F32(-1.0f).I32(0x7fffffff);
  EXPECT_THROW(Load(doc, wide), CArchiveException);
  EXPECT_FALSE(ui.Boxes().empty());
  EXPECT_NE(ui.Boxes().back().find("Incompatible in submodule CParseTreeDoc"), std::string::npos);
}
