/*
 * Checks the stored form and the copy rules of terms, variables, variable sets and procedure data.
 * Expected bytes are put together by hand, compared with what Store writes, and in most tests
 * loaded and stored again, so that reading and writing are held to one layout. The records nest: a
 * procedure holds its optional trees and then its variable set, which holds its variables. The
 * copy tests change the source afterwards to show that nothing is shared, and the last test feeds
 * in cut or corrupt records and checks the message boxes too.
 */
#include "engine/Variable.h"

#include <gtest/gtest.h>

#include "engine/ProcDat.h"
#include "engine/Term.h"
#include "tests/engine/QfTestBytes.h"
#include "tests/support/ScriptedUi.h"

namespace {

using qftest::ByteWriter;
using qftest::Bytes;
using qftest::Load;
using qftest::Store;

TEST(Term, Record) {
  CTerm term;
  EXPECT_EQ(term.m_strName, "Invalid");
  EXPECT_TRUE(term.IsKindOf(SX_RUNTIME_CLASS(CTerm)));
  EXPECT_EQ(Load(term, ByteWriter().I32(300).Str("Noun")), 0u);  // the version is ignored
  EXPECT_EQ(term.m_strName, "Noun");
  // The 300 read above is not kept: storing writes 256 again.
  EXPECT_EQ(Store(term), (Bytes(ByteWriter().I32(256).Str("Noun"))));
  CTerm copy;
  copy.Copy(term);
  EXPECT_EQ(copy.m_strName, "Noun");
}

CVariable StringVariable(const std::string& name, const std::string& init) {
  CVariable v(VAR_STRING, name);
  v.m_strInitString = init;
  return v;
}

TEST(VariableSet, EveryTypeStoresItsInitField) {
  struct Case {
    CVariable variable;
    Bytes bytes;
  };
  // Each record is 256, the type and the name, then an init field whose form depends on the type.
  // The time 12 * 60 + 30 is stored as 750. Types 7 and -1 end after the name, so their 9 is lost.
  const Case cases[] = {
      {CVariable(VAR_BOOLEAN, "b", 1), ByteWriter().I32(256).I32(0).Str("b").I32(1)},
      {CVariable(VAR_INTEGER, "n", -5), ByteWriter().I32(256).I32(1).Str("n").I32(-5)},
      {StringVariable("s", "abc"), ByteWriter().I32(256).I32(2).Str("s").Str("abc")},
      {CVariable(VAR_STRING, "e"), ByteWriter().I32(256).I32(2).Str("e").Str("")},
      {CVariable(VAR_QFEATURE, "q", 2), ByteWriter().I32(256).I32(3).Str("q").I32(2)},
      {CVariable(VAR_TIME, "t", 12 * 60 + 30), ByteWriter().I32(256).I32(4).Str("t").I32(750)},
      {CVariable(7, "odd", 9), ByteWriter().I32(256).I32(7).Str("odd")},
      {CVariable(VAR_UNSET, "unset", 9), ByteWriter().I32(256).I32(-1).Str("unset")},
  };
  CVariableSet set;
  ByteWriter expected;
  // The set's record is 256 and the count, here 8, followed directly by the variables' records.
  expected.I32(256).I32(static_cast<int>(std::size(cases)));
  for (const Case& c : cases) {
    set.Add(c.variable);
    expected.Raw(c.bytes);
  }
  EXPECT_EQ(Store(set), expected.bytes());

  CVariableSet loaded;
  // Loading must replace this variable; if it appended, the count would be 9 and the indexes below
  // would shift.
  loaded.Add(CVariable(VAR_INTEGER, "old"));
  EXPECT_EQ(Load(loaded, expected), 0u);
  ASSERT_EQ(loaded.GetCount(), static_cast<int>(std::size(cases)));
  EXPECT_EQ(loaded.GetVariable(2).m_strInitString, "abc");
  EXPECT_EQ(loaded.GetVariable(5).m_nInitValue, 750);
  EXPECT_EQ(loaded.GetVariable(6).m_nInitValue, 0);  // an unknown type stores no init field
  EXPECT_EQ(loaded.Find("q"), 4);
  // Names are matched with case, and -1 means not found.
  EXPECT_EQ(loaded.Find("Q"), -1);
  EXPECT_EQ(Store(loaded), expected.bytes());
}

TEST(VariableSet, CopyTakesTheVariablesNotTheSlotMaps) {
  CVariable str = StringVariable("s", "text");
  str.m_nInitValue = 5;  // not part of a string variable
  CVariable copy;
  copy.Copy(str);
  EXPECT_EQ(copy.m_strInitString, "text");
  // Copying takes only the init field that belongs to the type, so the 5 is dropped.
  EXPECT_EQ(copy.m_nInitValue, 0);
  CVariable odd(9, "odd", 4);
  copy.Copy(odd);
  EXPECT_EQ(copy.m_nType, 9);
  // An unknown type keeps its number but neither init field; the text left by the previous copy is
  // emptied as well.
  EXPECT_EQ(copy.m_nInitValue, 0);
  EXPECT_TRUE(copy.m_strInitString.empty());
  copy.Clear();
  EXPECT_EQ(copy, CVariable());

  CVariableSet set;
  set.Add(str);
  // The maps are filled by hand with the kind of values that building a frame leaves behind.
  set.m_nMaskedFeatureCount = 1;
  set.m_featureToSlot = {-1, 0};
  set.m_slotToFeature = {1};
  CVariableSet other;
  other.Copy(set);
  set.GetVariable(0).m_strInitString = "changed";
  EXPECT_EQ(other.GetVariable(0).m_strInitString, "text");
  EXPECT_EQ(other.m_nMaskedFeatureCount, 0);
  EXPECT_TRUE(other.m_featureToSlot.empty());
  EXPECT_TRUE(other.m_slotToFeature.empty());
  set.Clear();
  EXPECT_EQ(set.GetCount(), 0);
  EXPECT_TRUE(set.m_featureToSlot.empty());
}

// Builds a new tree on each call, an assignment of 3 to variable 0 inside a sequence, so a test
// can compare against it after changing another instance.
CXuNode InitTree() {
  CXuNode seq(XU_SEQUENCE);
  // The reference is to the child held by the sequence, so the operands added through it end up in
  // the returned tree.
  CXuNode& set = seq.AddChild(CXuNode(XU_ASSIGN));
  set.AddChild(CXuNode::Variable(XU_NUM_VAR, 0));
  set.AddChild(CXuNode(XU_INT_CONST, 3));
  return seq;
}

TEST(ProcDat, RecordWithAndWithoutTrees) {
  CProcDat proc;
  proc.m_strName = "NP";
  proc.m_variables.Add(CVariable(VAR_INTEGER, "n", 0));
  const Bytes variables = ByteWriter().I32(256).I32(1).I32(256).I32(1).Str("n").I32(0);
  // The two zero words after the name say that there is no init tree and no exit tree.
  EXPECT_EQ(Store(proc), (Bytes(ByteWriter().I32(256).Str("NP").I32(0).I32(0).Raw(variables))));

  CXuNode tree = InitTree();
  proc.m_pInitTree = tree.Share();
  // A tree follows its own presence word at once, so the exit tree's word comes after the whole
  // init tree.
  const Bytes withInit = ByteWriter().I32(256).Str("NP").I32(1).Raw(Store(tree)).I32(0).Raw(variables);
  EXPECT_EQ(Store(proc), withInit);

  CProcDat loaded;
  // The record has no exit tree, so loading must drop this one.
  loaded.m_pExitTree = InitTree().Share();
  EXPECT_EQ(Load(loaded, withInit), 0u);
  EXPECT_EQ(loaded.m_strName, "NP");
  ASSERT_TRUE(loaded.m_pInitTree);
  EXPECT_EQ(*loaded.m_pInitTree, InitTree());
  EXPECT_FALSE(loaded.m_pExitTree);
  EXPECT_EQ(loaded.m_variables.GetCount(), 1);
  EXPECT_EQ(Store(loaded), withInit);

  // Any non-zero presence word means a tree follows.
  Bytes flagged = ByteWriter().I32(256).Str("X").I32(0).I32(5).Raw(Store(tree)).Raw(variables);
  // The object still holds the init tree of the previous load; the zero word must remove it.
  EXPECT_EQ(Load(loaded, flagged), 0u);
  EXPECT_FALSE(loaded.m_pInitTree);
  ASSERT_TRUE(loaded.m_pExitTree);
}

TEST(ProcDat, CopySharesNothing) {
  CProcDat source;
  source.m_strName = "VP";
  source.m_pInitTree = InitTree().Share();
  source.m_pExitTree = InitTree().Share();
  source.m_variables.Add(StringVariable("s", "x"));
  source.m_variables.m_featureToSlot = {0};
  CProcDat copy;
  // A different tree is already in place, so the copy has to replace it and not merely fill an
  // empty pointer.
  copy.m_pInitTree = CXuNode(XU_SUM).Share();
  copy.Copy(source);
  EXPECT_NE(copy.m_pInitTree, source.m_pInitTree);
  EXPECT_NE(copy.m_pExitTree, source.m_pExitTree);
  // Changing the source in place would show in the copy if the two shared nodes or variables.
  source.m_pInitTree->Clear();
  source.m_variables.GetVariable(0).m_strInitString = "changed";
  EXPECT_EQ(*copy.m_pInitTree, InitTree());
  EXPECT_EQ(copy.m_variables.GetVariable(0).m_strInitString, "x");
  EXPECT_TRUE(copy.m_variables.m_featureToSlot.empty());

  CProcDat bare;
  copy.Copy(bare);
  EXPECT_FALSE(copy.m_pInitTree);
  EXPECT_FALSE(copy.m_pExitTree);
  EXPECT_EQ(copy.m_strName, "");

  // Fills the copy again, so that copying from null has something to empty.
  copy.Copy(source);
  copy.Copy(static_cast<const CProcDat*>(nullptr));  // no source: empty procedure data
  EXPECT_FALSE(copy.m_pInitTree);
  EXPECT_EQ(copy.m_variables.GetCount(), 0);

  // Unlike a copy from null, which empties the variables too, this drops the trees only as far as
  // the set is concerned.
  source.Clear();  // the variables stay
  EXPECT_FALSE(source.m_pInitTree);
  EXPECT_EQ(source.m_variables.GetCount(), 1);
}

TEST(ProcDat, DamagedRecordsReportAndFail) {
  CProcDat proc;
  proc.m_strName = "NP";
  proc.m_pExitTree = InitTree().Share();
  proc.m_variables.Add(StringVariable("s", "x"));
  const Bytes stored = Store(proc);
  {
    ScriptedUi ui;
    // The expected count is one failure for each possible cut, from an empty record to one that
    // lacks its last byte.
    EXPECT_EQ(qftest::CountCleanTruncationFailures<CProcDat>(stored), static_cast<int>(stored.size()));
    // Only the start of the message is compared, since the class named after it depends on where
    // the cut falls.
    for (const std::string& box : ui.Boxes()) EXPECT_EQ(box.rfind("Incompatible in submodule C", 0), 0u) << box;
  }
  struct Case {
    const char* what;
    Bytes bytes;
    std::vector<std::string> boxes;
  };
  // Boxes are listed from the inside out: the variable set reports before the procedure that
  // contains it. A bad tree adds no box of its own, so only the procedure reports.
  const Case cases[] = {
      {"huge variable count", ByteWriter().I32(256).Str("NP").I32(0).I32(0).I32(256).I32(0x7FFFFFFF),
       {"Incompatible in submodule CVariableSet", "Incompatible in submodule CProcDat"}},
      {"huge child count in the init tree",
       ByteWriter().I32(256).Str("NP").I32(1).I32(259).I32(4).I16(0).I32(-1).I32(-1).I32(0x10000000),
       {"Incompatible in submodule CProcDat"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedUi ui;
    CProcDat loaded;
    EXPECT_THROW(Load(loaded, c.bytes), CArchiveException);
    EXPECT_EQ(ui.Boxes(), c.boxes);
    for (const auto& shown : ui.Shown_()) {
      EXPECT_EQ(shown.caption, "Format error");
      // The mask keeps the icon bits and ignores the button bits of the box type.
      EXPECT_EQ(shown.type & MB_ICONMASK, static_cast<unsigned>(MB_ICONWARNING));
    }
  }
}

}  // namespace
