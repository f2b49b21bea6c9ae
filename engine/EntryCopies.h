// (interface published)
// Shared immutable copies of lexicon entries, for the results that must own
// the entries they show (chart positions, lattice arcs and the parse ways
// made from them).  The copy last made of an entry is handed out again
// while that entry still holds the same content, so charts and lattices
// built again from unchanged entries copy nothing; an entry edited since
// gets a new copy, and a copy handed out never changes.
#pragma once

#include <memory>

#include "engine/LexiconDat.h"

// A copy of `entry` as CLexEntry::Copy makes it, shared.
std::shared_ptr<const CLexEntry> SharedEntryCopy(const CLexEntry& entry);

// True when `copy` holds everything CLexEntry::Copy takes from `entry`.
bool HoldsCopyOf(const CLexEntry& copy, const CLexEntry& entry);
