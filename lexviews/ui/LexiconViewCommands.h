// The lexicon view's editing commands: insert, edit, delete and search
// entries, edit a selection, add classes, the filter dialog, import, blank
// the lexicon, origins and the column choice.  Every command that moves
// entries keeps every lexicon view of the document on its entries.
#pragma once

#include <vector>

#include "platform/docview/DocTemplate.h"

class CLexiconDoc;
class CLexiconView;

// Sets the view's handlers for 2001 to 2004, 2006, 2008, 2010, 2011, 2013
// to 2015, 2026, 2040 and 2042 to 2045.
void InstallLexiconEditCommands(CLexiconView& view);
// A view factory whose lexicon views get the editing commands.
CDocTemplate::ViewFactory WithLexiconEditCommands(CDocTemplate::ViewFactory factory);

// The lexicon views of a document.
std::vector<CLexiconView*> LexiconViewsOf(CLexiconDoc& doc);

// A quick-feature set in use with bits assigned: a lexicon without a set
// takes its paired grammar's; "Couldn't assign bits in Feature Set" when
// the bits cannot be assigned.  True when bits are assigned.
bool EnsureQuickFeatureBits(CLexiconDoc& doc);
