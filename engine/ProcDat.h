// (interface published)
// Procedure data of one phrase: name, optional init and exit instruction
// trees, typed variables.  Also the variable declarations of the textual
// grammar format.
//
// Ownership: the trees are held through XuTreePtr so that a procedure's
// network scene may refer to the same tree; Copy deep-copies them.
#pragma once

#include <cstdint>
#include <string>

#include "engine/Variable.h"
#include "engine/XuNode.h"
#include "platform/core/Archive.h"

// A declared variable of the textual grammar: type code 90 "feat",
// 101 "num" or 92 "semf", initial value, name.
class CProcVarDecl {
 public:
  enum : int32_t { kFeat = 90, kNum = 101, kSemf = 92 };
  CProcVarDecl() = default;
  CProcVarDecl(int32_t type, std::string name, int32_t initValue = 0)
      : m_nType(type), m_nInitValue(initValue), m_strName(std::move(name)) {}
  bool operator==(const CProcVarDecl& other) const = default;

  int32_t m_nType = 0;
  int32_t m_nInitValue = 0;
  std::string m_strName;
};

class CProcDat {
 public:
  CProcDat() = default;
  // Deep copies (CProcDat::Copy).
  CProcDat(const CProcDat& other) { Copy(other); }
  CProcDat& operator=(const CProcDat& other) {
    if (this != &other) Copy(other);
    return *this;
  }

  // Deletes the init and exit trees and empties the name; the variables stay.
  void Clear();
  // Name, variables and deep copies of the trees.
  void Copy(const CProcDat& other);
  // With no source: empty procedure data (no name, trees or variables).
  void Copy(const CProcDat* other);
  // The same name, variables and trees (compared node by node) as `other`:
  // what Copy would leave.
  bool SameContent(const CProcDat& other) const;
  // ProcDatRecord: int32 256, name, has-init + tree, has-exit + tree, the
  // VariableSetRecord.  An archive error shows "Incompatible in submodule
  // CProcDat" under "Format error" and is passed on.
  void Serialize(CArchive& ar);

  // ---- instruction evaluation (VariableFrame.cpp) ----
  // A new frame for phrase `phrase`, every slot at its initial value;
  // rebuilds the variable set's feature-slot maps from the phrase's
  // relevance mask.  The caller owns the frame.
  std::unique_ptr<class CVariableFrame> BuildVariableFrame(const class CAtnDat& grammar, int32_t phrase);
  // The same from the grammar's quick-feature set (frame without grammar).
  std::unique_ptr<class CVariableFrame> BuildVariableFrame(const class CQuickFeatureSet& features, int32_t phrase);
  // ---- end instruction evaluation ----

  std::string m_strName;
  XuTreePtr m_pInitTree;  // null when absent
  XuTreePtr m_pExitTree;  // null when absent
  CVariableSet m_variables;
};
