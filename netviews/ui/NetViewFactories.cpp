/*
 * Hands the document manager the creator functions for the two network views, each keyed by its
 * document template's id.
 */
#include "netviews/ui/NetViewFactories.h"

#include "netviews/ui/ParseForestView.h"
#include "netviews/ui/ParseTreeView.h"
#include "platform/docview/DocManager.h"
#include "shell/DocTemplates.h"

void AttachNetViews(CDocManager& manager) {
  manager.SetViewFactory(kParseForestDocStrings.id, &CParseForestView::Create);
  manager.SetViewFactory(kParseTreeDocStrings.id, &CParseTreeView::Create);
}
