// The procedure template installed for a test, and a fixture for storing
// grammar documents to bytes and loading them back at a fixed clock.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "grammar/AtnDoc.h"
#include "grammar/ProcDoc.h"
#include "platform/core/Archive.h"
#include "platform/core/Clock.h"
#include "platform/docview/DocTemplate.h"
#include "shell/app/WorkbenchApp.h"
#include "tests/support/ScriptedUi.h"

namespace sxtest {

// The procedure template, in theApp for the object's lifetime.
struct ProcTemplate {
  ProcTemplate() { theApp.m_pProcTemplate = &procs; }
  ~ProcTemplate() { theApp.m_pProcTemplate = nullptr; }
  size_t ProcCount() const { return procs.GetDocuments().size(); }
  CDocTemplate procs{133, "Select a Proc file\n\nProc State Machine\nProcs (*.prc)\n.prc\nSintarix.prc\nProc",
                     SX_RUNTIME_CLASS(CProcDoc)};
};

class GrammarArchiveFixture : public ::testing::Test {
 protected:
  void SetUp() override { SetClock([] { return int64_t{1700000000}; }); }
  void TearDown() override { SetClock({}); }

  static std::vector<uint8_t> Store(CAtnDoc& doc) {
    CArchive ar(std::string("g.sgm"));
    doc.Serialize(ar);
    return ar.Bytes();
  }
  static void Load(CAtnDoc& doc, std::vector<uint8_t> bytes) {
    CArchive ar(std::move(bytes), "g.sgm");
    doc.Serialize(ar);
  }

  ScriptedUi ui;
  ProcTemplate templates;
};

}  // namespace sxtest
