// (interface published)
// The bi-chain parser: loads the compiled lookup file and chain groups of a
// grammar and enumerates the chain ways through a word lattice.  The
// operations are members of CAtnDat (LoadLookup, LoadTransIdSet,
// ReadBiChain, JoinChain) and of CWordLattice (ParseByBiChains,
// ExtendChainWaysByRecursion); this header gathers what they need.
#pragma once

#include "engine/AtnDat.h"
#include "engine/BiChain.h"
#include "engine/ParseForestDat.h"
#include "engine/WordChart.h"

// The parse flag that drops ways whose instructions fail.
constexpr uint32_t kParseFlagRejectFailing = 0x400000;

// A parse uses the chain file kept open since the compiled state was made
// or loaded while the file at its path is the same (device, inode, size,
// change time).  It looks at the file again after a compile in this process
// and otherwise at most this often: a file deleted, replaced or rewritten is
// noticed by the parses after that, which open it again (and read groups not
// yet loaded from it as it is now).
constexpr int kChainFileCheckMilliseconds = 20;

// A word's parse as a distribution over the syntactic classes: for every
// root child of every tree, 1 / its child count added to the class of its
// phrase, then normalised.  False with `badPhrase` set when a root child's
// phrase has no syntactic class (out stays null).  Root children without
// children of their own are skipped.
bool ComputeWordClassDistribution(const class CLanguageDat& language, const CParseForestDat& result,
                                  std::unique_ptr<FloatVector>& out, int32_t* badPhrase);
