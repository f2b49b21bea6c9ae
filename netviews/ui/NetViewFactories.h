// The view factories of the network views' templates: the parse-forest
// (135) and parse-tree (134) windows.
#pragma once

class CDocManager;

void AttachNetViews(CDocManager& manager);
