// The application's parse-forest and parse-tree templates, installed for
// one test.
#pragma once

#include "grammar/ParseForestDoc.h"
#include "grammar/ParseTreeDoc.h"
#include "platform/docview/DocTemplate.h"
#include "shell/DocTemplates.h"
#include "shell/app/WorkbenchApp.h"

namespace sxtest {

// Points theApp at templates held in this object, so it must outlive whatever opens documents
// through them. The destructor sets both pointers to null instead of restoring earlier values, so
// two such objects must not overlap.
struct ParseTemplates {
  ParseTemplates()
      : forest(kParseForestDocStrings.id, kParseForestDocStrings.strings, SX_RUNTIME_CLASS(CParseForestDoc)),
        tree(kParseTreeDocStrings.id, kParseTreeDocStrings.strings, SX_RUNTIME_CLASS(CParseTreeDoc)) {
    theApp.m_pParseForestTemplate = &forest;
    theApp.m_pParseTreeTemplate = &tree;
  }
  ~ParseTemplates() {
    theApp.m_pParseForestTemplate = nullptr;
    theApp.m_pParseTreeTemplate = nullptr;
  }
  CMultiDocTemplate forest;
  CMultiDocTemplate tree;
};

}  // namespace sxtest
