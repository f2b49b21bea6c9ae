// A syntactic grammar document that parses one word two ways (a word read
// as N or as V, S over X over either), with the forest and tree templates
// of the application.
#pragma once

#include <memory>

#include "engine/WordChart.h"
#include "grammar/ParseForestDoc.h"
#include "grammar/ParseTreeDoc.h"
#include "grammar/SynGramDoc.h"
#include "platform/docview/DocTemplate.h"
#include "shell/DocTemplates.h"
#include "shell/app/WorkbenchApp.h"
#include "tests/engine/ParseTestSupport.h"
#include "tests/grammar/ParseTemplates.h"
#include "tests/grammar/ProcedureFixture.h"
#include "tests/support/GrammarFixture.h"

namespace netviewtest {

using ParseTemplates = sxtest::ParseTemplates;

struct TwoWayGrammar {
  TwoWayGrammar() {
    auto g = sxtest::GrammarBuilder()
                 .Classes({"N", "V"})
                 .Phrase("S").Path({"Begin", "X", "End"})
                 .Phrase("X").Path({"N"}, 0.75f).Path({"V"}, 0.25f)
                 .Build();
    doc.Copy(*g);
    doc.m_bContentValid = 1;
    sxtest::AttachProcedures(doc);
    doc.m_changeTime = 1000000;
  }
  // Parses "N" into a new forest (tree 0 is opened by the parse).
  CParseForestDoc* Parse() {
    if (!doc.PrepareForParsing()) return nullptr;
    auto chart = parsetest::MakeChart(doc, {{{"N"}, {"V"}}});
    std::unique_ptr<CWordLattice> lattice;
    if (!chart->BuildLattice(static_cast<const CMultiwordLexDat*>(nullptr), lattice)) return nullptr;
    theApp.m_bAllowParsingFlashRemarks = false;
    CParseForestDoc* forest = nullptr;
    doc.ParseSentence(*lattice, &forest);
    return forest;
  }
  CSynGramDoc doc;
};

// The grammar parsed in a work folder with the application's templates: the
// forest and its first tree (null where the parse failed).
struct TwoWayTree {
  parsetest::WorkDir dir;
  ParseTemplates templates;
  TwoWayGrammar g;
  CParseForestDoc* forest = g.Parse();
  CParseTreeDoc* doc = forest ? forest->m_ppParseTreeDocs[0] : nullptr;
};

}  // namespace netviewtest
